/*
 * Checks `parse` and `thread_option` on argument lists written out by hand: accepted ones by the
 * parts they are split into, refused ones by the exact complaint. The thread cases run through
 * both functions, since `parse` accepts values that `thread_option` then refuses.
 */
#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tevo::cli {
namespace {

// `positionals` keeps its default of 1, which is why a second path is refused below.
const Grammar grammar{.switches = {"--json"}, .valued = {"--config"}};

TEST(Options, ReadsPathSwitchesAndValuesInAnyOrder) {
  const std::vector<std::string> args = {"--json", "repo", "--config", "rules.json"};
  auto options = parse(args, grammar);
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_EQ(options->positional(0), "repo");
  EXPECT_TRUE(options->has("--json"));
  EXPECT_EQ(options->values.at("--config"), "rules.json");

  auto bare = parse({}, grammar);
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->positional(0).has_value());

  const Grammar two{.switches = {}, .valued = {"--why"}, .positionals = 2};
  // `-1.5` is a positional because a digit follows its dash; `-x` would be an unknown option, but
  // it stands right after `--why` and so becomes its value.
  auto negative = parse(std::vector<std::string>{"a.weight", "-1.5", "--why", "-x"}, two);
  ASSERT_TRUE(negative.has_value()) << negative.error();
  EXPECT_EQ(negative->positionals, (std::vector<std::string>{"a.weight", "-1.5"}));
  EXPECT_EQ(negative->values.at("--why"), "-x");
  EXPECT_FALSE(bare->has("--json"));
}

TEST(Options, ComplainsAboutWhatItCannotRead) {
  const struct {
    std::vector<std::string> args;
    const char* complaint;
  } cases[] = {
      {{"--jsn"}, "unknown option '--jsn'"},
      {{"-x", "repo"}, "unknown option '-x'"},
      {{"repo", "--config"}, "--config needs a value"},
      {{"one", "two"}, "unexpected argument 'two'"},
  };
  for (const auto& c : cases) {
    auto options = parse(c.args, grammar);
    ASSERT_FALSE(options.has_value()) << c.complaint;
    EXPECT_EQ(options.error(), c.complaint);
  }
}

TEST(Options, ThreadsAreAWholeNumberFromOneTo256) {
  const Grammar threads{.switches = {}, .valued = {"--threads"}};
  // The eleven-digit case is longer than three characters, so it is refused without being
  // converted.
  const std::pair<std::vector<std::string>, Result<unsigned>> cases[] = {
      {{}, 0U},
      {{"--threads", "1"}, 1U},
      {{"--threads", "256"}, 256U},
      {{"--threads", "0"}, fail("--threads takes a whole number from 1 to 256, not '0'")},
      {{"--threads", "257"}, fail("--threads takes a whole number from 1 to 256, not '257'")},
      {{"--threads", "two"}, fail("--threads takes a whole number from 1 to 256, not 'two'")},
      {{"--threads", "99999999999"}, fail("--threads takes a whole number from 1 to 256, not '99999999999'")},
      {{"--threads", ""}, fail("--threads takes a whole number from 1 to 256, not ''")},
  };
  for (const auto& [args, expected] : cases) {
    auto options = parse(args, threads);
    // `parse` checks only that a value is there, so even `two` and the empty text get past it.
    ASSERT_TRUE(options.has_value());
    // Compares value with value or complaint with complaint; 0 is the answer when `--threads` is
    // not given.
    EXPECT_EQ(thread_option(*options), expected) << (args.empty() ? "(none)" : args[1]);
  }
}

}  // namespace
}  // namespace tevo::cli
