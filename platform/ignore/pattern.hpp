#pragma once
// One line of an ignore file, read the way git reads a gitignore line.

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/ignore/kind.hpp"

namespace tevo::platform::ignore {

// A pattern: where its wildcard text lies in its file's text, and how it applies.
struct Pattern {
  std::size_t start = 0;
  std::size_t size = 0;
  std::size_t literal = 0;  // how many leading characters hold no wildcard
  bool negated = false;     // "!": a match keeps the path
  bool folders_only = false;  // a trailing "/"
  bool by_name = false;     // no "/" before the end: matched against the last component
  bool by_suffix = false;   // by name, "*" and then no wildcard: matched by the name's end

  // Whether `path` (relative to the ignore file's folder, "/"-separated), a `kind`, matches,
  // where `text` is the file's text and `name` is the path's last component.
  bool matches(std::string_view text, std::string_view path, std::string_view name, Kind kind) const;
};

// The pattern of the line at `text[start, start + size)` (its line feed excluded), or nothing
// for a blank line or a comment. A carriage return before the line feed and trailing spaces
// are dropped, unless a backslash keeps the space.
std::optional<Pattern> pattern_of_line(std::string_view text, std::size_t start, std::size_t size);

}  // namespace tevo::platform::ignore
