/*
 * Splits an ignore file's text into patterns and judges paths by them from the last line back,
 * each pattern holding offsets into `text_`, not views, so that a Matcher can be moved or copied.
 */
#include "platform/ignore/matcher.hpp"

#include <optional>
#include <ranges>
#include <utility>

namespace tevo::platform::ignore {

Matcher Matcher::parse(std::string text) {
  Matcher matcher;
  matcher.text_ = std::move(text);
  const std::string_view all = matcher.text_;
  std::size_t start = all.starts_with("\xef\xbb\xbf") ? 3 : 0;
  while (start < all.size()) {
    const std::size_t end = std::min(all.find('\n', start), all.size());
    if (const std::optional<Pattern> pattern = pattern_of_line(all, start, end - start)) {
      matcher.patterns_.push_back(*pattern);
    }
    // After a last line with no line feed this steps past the text's size, which ends the loop.
    start = end + 1;
  }
  return matcher;
}

Verdict Matcher::verdict(std::string_view path, Kind kind) const {
  // Without a "/", `rfind` gives npos and adding 1 wraps to 0: the name is the whole path.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  for (const Pattern& pattern : std::views::reverse(patterns_)) {
    if (pattern.matches(text_, path, name, kind)) return pattern.negated ? Verdict::kept : Verdict::ignored;
  }
  return Verdict::none;
}

}  // namespace tevo::platform::ignore
