/*
 * Runs tables of byte strings through the check, the repair and the white space folding, comparing
 * exact bytes. The ill-formed rows pin how many replacements each fault yields.
 */
#include "engine/base/utf8.hpp"

#include <gtest/gtest.h>

namespace tevo {
namespace {

// The surrogate ED A0 80 yields three replacements because A0 is refused after ED, leaving each
// byte to fail alone; the truncated E2 9C fails as one piece and yields one.
TEST(Utf8, ChecksAndRepairsTheWayRustReadsBytes) {
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    const char* name;
    std::string bytes;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"empty", "", true, ""},
      {"ascii and multi-byte", "a\xC3\xA9\xE2\x9C\x93\xF0\x9F\xA6\x80", true,
       "a\xC3\xA9\xE2\x9C\x93\xF0\x9F\xA6\x80"},
      {"Latin-1 e acute", "caf\xE9!", false, "caf" + replacement + "!"},
      {"overlong slash", "\xC0\xAF", false, replacement + replacement},
      {"surrogate", "\xED\xA0\x80", false, replacement + replacement + replacement},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false,
       replacement + replacement + replacement + replacement},
      {"truncated sequence is one subpart", "\xE2\x9C", false, replacement},
      {"truncated before ascii", "\xF0\x9F\xA6x", false, replacement + "x"},
      {"stray continuation", "\x80", false, replacement},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_utf8(c.bytes), c.valid) << c.name;
    EXPECT_EQ(lossy_utf8(c.bytes), c.lossy) << c.name;
  }
}

TEST(Utf8, CollapsesUnicodeWhiteSpace) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\xA0" joined
  // to "b" would read as one longer escape.
  const struct {
    std::string text;
    std::string collapsed;
  } cases[] = {
      {"", ""},
      {"  a \t\n b  ", "a b"},
      {"a\xC2\xA0" "b\xE2\x80\x83" "c\xE3\x80\x80" "d\xC2\x85" "e", "a b c d e"},
      {"x\xE2\x80\x8B" "y", "x\xE2\x80\x8B" "y"},  // a zero-width space is not white space
      {"caf\xC3\xA9  \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},
  };
  for (const auto& c : cases) EXPECT_EQ(collapse_whitespace(c.text), c.collapsed) << c.text;
}

}  // namespace
}  // namespace tevo
