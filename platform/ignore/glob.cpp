#include "platform/ignore/glob.hpp"

#include <cstddef>
#include <optional>

namespace tevo::platform::ignore {
namespace {

// Whether `c` is in the class `name` of "[[:name:]]", in ASCII whatever the locale; nothing
// when no class has that name.
std::optional<bool> in_class(std::string_view name, unsigned char c) {
  const bool lower = c >= 'a' && c <= 'z';
  const bool upper = c >= 'A' && c <= 'Z';
  const bool digit = c >= '0' && c <= '9';
  const bool graph = c > ' ' && c < 0x7f;
  if (name == "alnum") return lower || upper || digit;
  if (name == "alpha") return lower || upper;
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return c < ' ' || c == 0x7f;
  if (name == "digit") return digit;
  if (name == "graph") return graph;
  if (name == "lower") return lower;
  if (name == "print") return graph || c == ' ';
  if (name == "punct") return graph && !lower && !upper && !digit;
  if (name == "space") return c == ' ' || (c >= '\t' && c <= '\r');
  if (name == "upper") return upper;
  if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  return std::nullopt;
}

// A bracket expression's answer for one character, and where the expression ends.
struct Bracket {
  bool matches = false;
  std::size_t end = 0;  // just past its closing "]"
};

// The bracket expression opening at pattern[at] asked about `c`, or nothing when it never
// closes or names an unknown class. A "]" right after the opening (or its "!"/"^") is a member;
// "[:" without a closing ":]" is a plain "[".
std::optional<Bracket> bracket(std::string_view pattern, std::size_t at, unsigned char c) {
  std::size_t i = at + 1;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  bool matched = false;
  int previous = -1;  // the last single member, which a "-" turns into a range's start
  for (bool first = true;; first = false) {
    if (i >= pattern.size()) return std::nullopt;
    auto member = static_cast<unsigned char>(pattern[i]);
    if (member == ']' && !first) break;
    if (member == '\\') {
      if (++i >= pattern.size()) return std::nullopt;
      member = static_cast<unsigned char>(pattern[i++]);
      matched |= member == c;
      previous = member;
    } else if (member == '-' && previous >= 0 && i + 1 < pattern.size() && pattern[i + 1] != ']') {
      auto last = static_cast<unsigned char>(pattern[++i]);
      if (last == '\\') {
        if (++i >= pattern.size()) return std::nullopt;
        last = static_cast<unsigned char>(pattern[i]);
      }
      ++i;
      matched |= previous <= c && c <= last;
      previous = -1;
    } else if (member == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
      const std::size_t close = pattern.find(']', i + 2);
      if (close == std::string_view::npos) return std::nullopt;
      if (close > i + 2 && pattern[close - 1] == ':') {
        const std::optional<bool> in = in_class(pattern.substr(i + 2, close - 1 - (i + 2)), c);
        if (!in) return std::nullopt;
        matched |= *in;
        previous = -1;
        i = close + 1;
      } else {
        matched |= c == '[';
        previous = '[';
        ++i;
      }
    } else {
      matched |= member == c;
      previous = member;
      ++i;
    }
  }
  return Bracket{matched != negated && c != '/', i + 1};
}

// Where the matching resumes after "*" or "**/" takes more of the text.
struct Resume {
  std::size_t pattern = 0;
  std::size_t text = 0;
};

}  // namespace

// Greedy matching with two places to go back to instead of recursion: the latest "*" takes one
// more character; when it would have to take a "/", only the latest "**/" can help, by taking
// one more folder. Earlier stars never need revisiting, so the work stays bounded.
bool glob_matches(std::string_view pattern, std::string_view text) {
  std::optional<Resume> star;
  std::optional<Resume> stars;
  std::size_t p = 0;
  std::size_t t = 0;
  // Goes back to the latest place where more text can be taken; false when there is none.
  const auto retreat = [&] {
    if (star && star->text < text.size() && text[star->text] != '/') {
      t = ++star->text;
      p = star->pattern;
      return true;
    }
    const std::size_t slash = stars ? text.find('/', stars->text) : std::string_view::npos;
    if (slash == std::string_view::npos) return false;
    t = stars->text = slash + 1;
    p = stars->pattern;
    star.reset();
    return true;
  };

  while (true) {
    if (p == pattern.size()) {
      if (t == text.size()) return true;
      if (!retreat()) return false;
      continue;
    }
    if (pattern[p] == '*') {
      std::size_t run = p;
      while (run < pattern.size() && pattern[run] == '*') ++run;
      if (run - p >= 2 && (p == 0 || pattern[p - 1] == '/')) {
        if (run == pattern.size()) return true;  // a trailing "/**" takes everything inside
        // "**/" stands for no folder or more; "**\/" (as git reads it) for one or more.
        if (pattern.substr(run, 1) == "/") {
          p = run + 1;
          stars = Resume{p, t};
          star.reset();
          continue;
        }
        if (pattern.substr(run, 2) == "\\/") {
          stars = Resume{run + 2, t};
          star.reset();
          if (!retreat()) return false;
          continue;
        }
      }
      p = run;  // first as nothing
      star = Resume{p, t};
      continue;
    }
    if (t == text.size()) return false;  // taking more text earlier cannot help: it ends here either way

    const auto c = static_cast<unsigned char>(text[t]);
    bool same = false;
    switch (pattern[p]) {
      case '?':
        same = c != '/';
        ++p;
        break;
      case '[': {
        const std::optional<Bracket> found = bracket(pattern, p, c);
        if (!found) return false;
        same = found->matches;
        p = found->end;
        break;
      }
      case '\\':
        if (p + 1 == pattern.size()) return false;
        same = static_cast<unsigned char>(pattern[p + 1]) == c;
        p += 2;
        break;
      default:
        same = static_cast<unsigned char>(pattern[p]) == c;
        ++p;
    }
    if (same) {
      ++t;
    } else if (!retreat()) {
      return false;
    }
  }
}

}  // namespace tevo::platform::ignore
