/*
 * Scans the text once, tracking strings and bracket depth in plain counters rather than by
 * recursion, and stops at the first fault.
 */
#include "engine/base/json_fault.hpp"

namespace tevo {

std::optional<std::string> json_fault(std::string_view text, std::size_t most_depth) {
  std::size_t depth = 0;
  std::size_t line = 1;
  std::size_t column = 0;
  bool in_string = false;
  bool escaped = false;
  const auto at = [&] { return " at line " + std::to_string(line) + ", column " + std::to_string(column); };
  for (const char c : text) {
    // Counted before the checks, so the first byte of a line is column 1; columns count bytes, not
    // characters.
    ++column;
    // Tested ahead of the string handling, so a NUL inside a string is found too.
    if (c == '\0') return "a NUL byte" + at();
    if (c == '\n') {
      ++line;
      column = 0;
    }
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > most_depth) return "nesting deeper than " + std::to_string(most_depth) + " levels" + at();
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace tevo
