#pragma once
// The patterns of one ignore file, and their verdict on a path.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ignore/kind.hpp"
#include "platform/ignore/pattern.hpp"

namespace tevo::platform::ignore {

// One ignore file's opinion of a path: ignored, kept by a negated pattern, or none.
enum class Verdict { none, ignored, kept };

// The patterns of one ignore file; of those matching a path, the last decides.
class Matcher {
 public:
  // No patterns: no opinion on anything.
  Matcher() = default;

  // The patterns of an ignore file's bytes, one a line; a leading UTF-8 byte order mark is
  // skipped. No text is refused: a malformed pattern matches nothing, as in git.
  static Matcher parse(std::string text);

  // The verdict on `path`, relative to the ignore file's folder ("/"-separated, no leading
  // "/"), naming a `kind`. Only the path itself is judged, not the folders it lies in.
  Verdict verdict(std::string_view path, Kind kind) const;

  bool empty() const { return patterns_.empty(); }

 private:
  std::string text_;
  std::vector<Pattern> patterns_;
};

}  // namespace tevo::platform::ignore
