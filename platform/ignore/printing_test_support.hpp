#pragma once
// How the tests print kinds and walk entries when an expectation fails.

#include <ostream>
#include <string_view>

#include "platform/ignore/kind.hpp"
#include "platform/ignore/walk.hpp"

namespace tevo::platform::ignore {

inline void PrintTo(Kind kind, std::ostream* out) {
  constexpr std::string_view names[] = {"file", "folder", "link"};
  *out << names[static_cast<int>(kind)];
}

inline void PrintTo(const Entry& entry, std::ostream* out) {
  PrintTo(entry.kind, out);
  *out << " " << entry.path;
}

}  // namespace tevo::platform::ignore
