#pragma once
// The words for an exception caught where it must go no further.

#include <exception>
#include <string>

namespace tevo {

// What `thrown` says of itself, or "an unknown failure" when it is not a std::exception.
std::string exception_text(const std::exception_ptr& thrown);

}  // namespace tevo
