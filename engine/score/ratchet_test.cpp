/*
 * Checks the comparison by editing copies of the built-in configuration and matching the complete
 * list of changes, reasons included. One table drives most of it: each row holds a before, an
 * after and the expected changes, and a single loop at the end runs them all. Expected old values
 * are those of the built-in configuration, so changing its defaults can require changing rows
 * here. Separate tests cover a configuration compared with itself and the spelling of directions.
 */
#include "engine/score/ratchet.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace tevo::score {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The built-in configuration after `edit`.
Config edited(const std::function<void(Config&)>& edit) {
  // Each call starts from its own copy, so an edit in one row cannot leak into another.
  Config config = Config::built_in();
  edit(config);
  return config;
}

// The floor and an exclusion are filled in so that present, equal values are compared too, not
// only absent ones.
TEST(Ratchet, ComparingAConfigurationWithItselfFindsNothing) {
  const Config config = edited([](Config& c) {
    c.min_score = 80;
    c.exclude = {"vendor/"};
  });
  EXPECT_THAT(compare(config, config), IsEmpty());
}

TEST(Ratchet, JudgesEachSettingWithItsReason) {
  // Serves as the untouched side of most rows. Rows about a changed or removed floor, or about
  // exclusions, edit both sides instead, because the setting has to exist beforehand.
  const Config base = Config::built_in();
  const struct {
    const char* name;
    Config before;
    Config after;
    std::vector<Change> changes;
  } cases[] = {
      {"a larger line limit cannot be judged", base,
       edited([](Config& c) { c.rules["oversized-files"].params["max_lines"] = 1500; }),
       {{"oversized-files", "params.max_lines", "1000", "1500", Direction::unclear,
         "which way a parameter tightens depends on what it measures"}}},
      {"free above full runs the ramp backwards", base, edited([](Config& c) { c.rules["shell-invocation"].free = 2; }),
       {{"shell-invocation", "free", "0", "2", Direction::looser, "more is tolerated for free"},
        {"shell-invocation", "free", "0 ≤ 1", "2 > 1", Direction::unclear,
         "free must not exceed full; the ramp would run backwards"}}},
      {"a lower floor", edited([](Config& c) { c.min_score = 80; }), edited([](Config& c) { c.min_score = 70; }),
       {{"", "min_score", "80", "70", Direction::looser, "a lower floor refuses less"}}},
      {"a higher floor", edited([](Config& c) { c.min_score = 70; }), edited([](Config& c) { c.min_score = 80; }),
       {{"", "min_score", "70", "80", Direction::tighter, "a higher floor refuses more"}}},
      {"a new floor", base, edited([](Config& c) { c.min_score = 80; }),
       {{"", "min_score", "none", "80", Direction::tighter, "a run that could not fail on score now can"}}},
      {"no floor", edited([](Config& c) { c.min_score = 80; }), base,
       {{"", "min_score", "80", "none", Direction::looser, "removing the floor means no score can fail a run"}}},
      {"exclusions added and removed", edited([](Config& c) { c.exclude = {"old/", "kept/"}; }),
       edited([](Config& c) { c.exclude = {"kept/", "new/"}; }),
       {{"", "exclude", "measured", "new/", Direction::looser, "excluded code is not scored, so nothing in it can fail"},
        {"", "exclude", "old/", "measured", Direction::tighter, "code that was not scored now is"}}},
      {"enabling a rule", base, edited([](Config& c) { c.rules["unbounded-send-sync"].enabled = true; }),
       {{"unbounded-send-sync", "enabled", "false", "true", Direction::tighter, "a rule that was off is now on"}}},
      {"every number of a rule, in order", base,
       edited([](Config& c) {
         // Taken by reference, so the assignments reach the configuration; a copy would leave it
         // unedited and the row would find no changes. The max_lines parameter is left alone and
         // therefore does not appear among the expected entries.
         Rule& rule = c.rules["oversized-files"];
         rule.enabled = false;
         rule.weight = 2.5;
         rule.free = 4;
         // Kept above the new free value: 4 does not exceed 4000, so the row expects no entry
         // about the ramp.
         rule.full = 4000;
         // A name the built-in rule does not have, which exercises the one-sided case: the old
         // value must read "unset".
         rule.params["extra"] = 1;
         rule.category = "legibility";
       }),
       {{"oversized-files", "enabled", "true", "false", Direction::looser, "a rule that was on is now off"},
        {"oversized-files", "weight", "25", "2.5", Direction::looser, "fewer points are at stake"},
        {"oversized-files", "free", "3.5", "4", Direction::looser, "more is tolerated for free"},
        {"oversized-files", "full", "12", "4000", Direction::looser, "the full deduction arrives later"},
        {"oversized-files", "params.extra", "unset", "1", Direction::unclear,
         "which way a parameter tightens depends on what it measures"},
        {"oversized-files", "category", "modularity", "legibility", Direction::unclear,
         "the deduction moves to a different score"}}},
      {"stricter numbers", base,
       edited([](Config& c) {
         Rule& rule = c.rules["shell-invocation"];
         rule.weight = 25;
         // Free stays at 0, still below 0.35, so only the weight and full entries are expected.
         // The two numbers move in opposite directions, 20 up to 25 and 1 down to 0.35, yet both
         // must come out as tighter.
         rule.full = 0.35;
       }),
       {{"shell-invocation", "weight", "20", "25", Direction::tighter, "more points are at stake"},
        {"shell-invocation", "full", "1", "0.35", Direction::tighter, "the full deduction arrives sooner"}}},
      {"a rule only before", base, edited([](Config& c) { c.rules.erase("shell-invocation"); }),
       {{"shell-invocation", "rule", "present", "absent", Direction::unclear,
         "a removed rule falls back to a default this cannot see"}}},
      {"a new enabled rule", edited([](Config& c) { c.rules.erase("shell-invocation"); }), base,
       {{"shell-invocation", "rule", "absent", "enabled", Direction::tighter, "a rule that was not being applied now is"}}},
      {"a new disabled rule", edited([](Config& c) { c.rules.erase("unbounded-send-sync"); }), base, {}},
  };
  // Vector equality checks the order and count of changes as well as every field, so an extra
  // entry fails a row. EXPECT_EQ lets the loop go on after a mismatch, and the streamed name tells
  // which row failed.
  for (const auto& c : cases) EXPECT_EQ(compare(c.before, c.after), c.changes) << c.name;
}

// These spellings also end up in the JSON output, since to_json writes the direction through
// to_string.
TEST(Ratchet, DirectionsAreSpelledInLowerCase) {
  EXPECT_EQ(to_string(Direction::tighter), "tighter");
  EXPECT_EQ(to_string(Direction::looser), "looser");
  EXPECT_EQ(to_string(Direction::unclear), "unclear");
}

}  // namespace
}  // namespace tevo::score
