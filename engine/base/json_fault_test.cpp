#include "engine/base/json_fault.hpp"

#include <gtest/gtest.h>

namespace tevo {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonFault, FindsNulBytesAndDeepNesting) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::optional<std::string> fault;
  };
  const Case cases[] = {
      {R"({"version": 1, "rules": {"a": {"params": {"x": [1, 2]}}}})", std::nullopt},
      {nested(64), std::nullopt},
      {nested(65), "nesting deeper than 64 levels at line 1, column 65"},
      // The object holding the arrays is a level too.
      {"{\n  \"a\":\n" + nested(65), "nesting deeper than 64 levels at line 3, column 64"},
      // Brackets inside strings, escaped quotes included, are text, not nesting.
      {"[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]", std::nullopt},
      {R"({"version":1})"s + '\0' + "garbage", "a NUL byte at line 1, column 14"},
      {"[\"a"s + '\0' + "\"]", "a NUL byte at line 1, column 4"},
      // Closing more than was opened is the reader's fault to report, not a negative depth.
      {"]]]]" + nested(64), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(json_fault(c.text, 64), c.fault) << c.text.substr(0, 80);
}

}  // namespace
}  // namespace tevo
