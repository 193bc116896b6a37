#pragma once
// Fallible operations return their value or a sentence for the user.

#include <expected>
#include <string>

namespace tevo {

template <class T>
using Result = std::expected<T, std::string>;

// A failure carrying `message`, for `return fail("...")` in any Result-returning function.
inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace tevo
