#include "platform/ignore/pattern.hpp"

#include <algorithm>

#include "platform/ignore/glob.hpp"

namespace tevo::platform::ignore {
namespace {

constexpr std::string_view wildcards = "*?[\\";

// `line` without its trailing spaces; a backslash keeps the character after it, space or not.
std::string_view without_trailing_spaces(std::string_view line) {
  std::optional<std::size_t> spaces;  // where the trailing run of spaces starts
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      if (!spaces) spaces = i;
    } else {
      spaces.reset();
      if (line[i] == '\\') ++i;
    }
  }
  return spaces ? line.substr(0, *spaces) : line;
}

}  // namespace

std::optional<Pattern> pattern_of_line(std::string_view text, std::size_t start, std::size_t size) {
  std::string_view line = text.substr(start, size);
  if (line.empty() || line.front() == '#') return std::nullopt;
  if (line.back() == '\r') line.remove_suffix(1);
  line = without_trailing_spaces(line);

  Pattern pattern;
  pattern.negated = line.starts_with('!');
  if (pattern.negated) line.remove_prefix(1);
  pattern.folders_only = line.ends_with('/');
  if (pattern.folders_only) line.remove_suffix(1);
  pattern.by_name = line.find('/') == std::string_view::npos;
  if (line.starts_with('/')) line.remove_prefix(1);  // anchored already by holding a "/"
  if (line.empty()) return std::nullopt;

  pattern.start = static_cast<std::size_t>(line.data() - text.data());
  pattern.size = line.size();
  pattern.literal = std::min(line.find_first_of(wildcards), line.size());
  pattern.by_suffix =
      pattern.by_name && line.front() == '*' && line.find_first_of(wildcards, 1) == std::string_view::npos;
  return pattern;
}

// As git does, the literal head is compared first and only the rest is matched as a wildcard.
bool Pattern::matches(std::string_view text, std::string_view path, std::string_view name, Kind kind) const {
  if (folders_only && kind != Kind::folder) return false;
  const std::string_view glob = text.substr(start, size);
  const std::string_view subject = by_name ? name : path;
  if (by_suffix) return subject.ends_with(glob.substr(1));
  if (literal == size) return subject == glob;
  if (subject.substr(0, literal) != glob.substr(0, literal)) return false;
  return glob_matches(glob.substr(literal), subject.substr(literal));
}

}  // namespace tevo::platform::ignore
