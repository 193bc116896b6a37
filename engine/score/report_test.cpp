/*
 * Pins down the arithmetic of score and the exact JSON that report_json writes. The helpers build
 * metrics from bare values and a built-in configuration with one rule's numbers replaced, so that
 * a test states the figures it depends on. The Score tests look at deductions and category scores
 * directly; the Report tests mostly compare dumped text, which also fixes key order and the way
 * numbers are written.
 */
#include "engine/score/report.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tevo::score {
namespace {

using ::testing::ElementsAre;

// Metrics holding only the given values; rules without one are not charged.
Metrics measured(std::map<std::string, double> values) {
  // Indexing creates the measure, so its other fields keep their defaults and its findings start
  // out empty.
  Metrics metrics;
  for (const auto& [id, value] : values) metrics.measures[id].value = value;
  return metrics;
}

// The rule keeps its built-in category and enabled flag. An id that is not built in makes at()
// throw, so a misspelt one fails the test instead of adding a rule nobody charges.
Config with_rule(std::string_view id, double weight, double free, double full) {
  Config config = Config::built_in();
  Rule& rule = config.rules.at(std::string(id));
  rule.weight = weight;
  rule.free = free;
  rule.full = full;
  return config;
}

TEST(Score, DeductsLinearlyBetweenFreeAndFullToOneDecimal) {
  // Each row gives the rule's numbers, the measured value and what must come out. For example,
  // free 1, full 20 and value 10.5 reach 9.5 / 19 = 0.5 of weight 30, so 15 is deducted and 85 is
  // left. The score is rounded separately from the charge: a deduction of 0.3 leaves 99.7, which
  // shows as 100.
  const struct {
    const char* name;
    double weight, free, full, value;
    double deducted;
    bool capped;
    std::uint32_t security;
  } cases[] = {
      {"at free", 25, 0, 1, 0, 0, false, 100},
      {"below free", 25, 0.5, 1, -3, 0, false, 100},
      {"at full", 25, 0, 1, 1, 25, true, 75},
      {"above full", 25, 0, 1, 40, 25, true, 75},
      {"seven and a half", 25, 0, 1, 0.3, 7.5, false, 93},
      {"8.325 keeps one decimal", 25, 0, 1, 0.333, 8.3, false, 92},
      {"a half tenth rounds away from zero", 1, 0, 1, 0.25, 0.3, false, 100},
      {"free above zero", 30, 1, 20, 10.5, 15, false, 85},
      {"a weight of 0 is never capped", 0, 0, 1, 5, 0, false, 100},
  };
  for (const auto& c : cases) {
    const Config config = with_rule("shell-invocation", c.weight, c.free, c.full);
    const auto [scores, deductions] = score(config, measured({{"shell-invocation", c.value}}));
    // This has to stop the test on failure, because the next check reads the first element.
    ASSERT_EQ(deductions.size(), 1u) << c.name;
    // Comparing doubles exactly works here because a charge is a whole number of tenths divided by
    // 10, which gives the same double as the literal: 83 / 10.0 is 8.3.
    EXPECT_EQ(deductions[0], (Deduction{"shell-invocation", "security", c.value, c.weight,
                                        c.deducted, c.capped}))
        << c.name;
    EXPECT_EQ(scores.at("security"), c.security) << c.name;
  }
}

TEST(Score, EveryCategoryIsScoredAndNoneGoesBelowZero) {
  // The charges in security together pass 100, so its score shows the floor at 0. The value of 0
  // is there to show that a rule which costs nothing is still listed as a deduction, unlike the
  // disabled one, which is measured but left out.
  const auto [scores, deductions] =
      score(Config::built_in(), measured({{"env-controlled-spawn", 100},
                                          {"shell-argument-unchecked", 100},
                                          {"discarded-check", 100},
                                          {"default-allow-dispatch", 100},
                                          {"shell-invocation", 100},
                                          {"unbounded-send-sync", 100},  // disabled
                                          {"hand-built-json", 0}}));
  // Categories nobody charged here are present at 100, in name order because the scores are a
  // sorted map.
  EXPECT_THAT(scores, ElementsAre(std::pair{"containment", 100u}, std::pair{"legibility", 100u},
                                  std::pair{"modularity", 100u}, std::pair{"quality", 100u},
                                  std::pair{"security", 0u}));
  std::vector<std::string> charged;
  for (const Deduction& deduction : deductions) charged.push_back(deduction.rule);
  EXPECT_THAT(charged, ElementsAre("default-allow-dispatch", "discarded-check",
                                   "env-controlled-spawn", "hand-built-json",
                                   "shell-argument-unchecked", "shell-invocation"));
}

TEST(Score, CategoriesFollowTheConfiguration) {
  // The text sets no weight, free or full, so the 80 and 91 expected below rest on the built-in
  // numbers of these two rules and move if those are changed.
  auto config = Config::from_text(
      R"({"rules": {"shell-invocation": {"category": "danger"},
                    "unbounded-send-sync": {"enabled": true}}})",
      environment_of({}));
  ASSERT_TRUE(config.has_value()) << config.error();
  const auto [scores, deductions] =
      score(*config, measured({{"shell-invocation", 1}, {"unbounded-send-sync", 0.3}}));
  EXPECT_EQ(scores.at("danger"), 80u);
  EXPECT_EQ(scores.at("security"), 91u);
  ASSERT_EQ(deductions.size(), 2u);
  EXPECT_EQ(deductions[0].category, "danger");

  // With its rules all switched off, security must still be scored, at 100, and the measured
  // shell-invocation must leave no deduction behind.
  Config disabled = Config::built_in();
  for (auto& [id, rule] : disabled.rules) {
    if (rule.category == "security") rule.enabled = false;
  }
  const auto [untouched, none] = score(disabled, measured({{"shell-invocation", 5}}));
  EXPECT_EQ(untouched.at("security"), 100u);
  EXPECT_TRUE(none.empty());
}

TEST(Score, ANegativeWeightCannotLiftAScoreAbove100) {
  const auto [scores, deductions] =
      score(with_rule("shell-invocation", -10, 0, 1), measured({{"shell-invocation", 1}}));
  ASSERT_EQ(deductions.size(), 1u);
  // The negative charge stays visible in the deduction; it is the score, 100 + 10 = 110, that is
  // held at 100.
  EXPECT_EQ(deductions[0].deducted, -10);
  EXPECT_EQ(scores.at("security"), 100u);
}

// Leaves text, item and col at their defaults, so the JSON of such a finding has just file, line
// and what.
Finding located(std::string what, std::string file, std::uint32_t line) {
  Finding finding;
  finding.what = std::move(what);
  finding.file = std::move(file);
  finding.line = line;
  return finding;
}

Finding numbered(int i) {
  return located("finding " + std::to_string(i), "src/lib.rs", static_cast<std::uint32_t>(i + 1));
}

TEST(Report, ListsRulesScoresAndTheFirst25Findings) {
  // The numbers are fixed here so that the charge can be worked out: 25 * 0.0625 = 1.5625, kept as
  // 1.6, which leaves 98.4 and a score of 98.
  Config config = with_rule("shell-invocation", 25, 0, 1);
  Metrics metrics = measured({{"shell-invocation", 0.0625}, {"hand-built-json", 2.0 / 3.0}});
  metrics.lines = 1234;
  for (int i = 0; i < 40; ++i) metrics.measures["shell-invocation"].findings.push_back(numbered(i));
  auto& json_findings = metrics.measures["hand-built-json"].findings;
  Finding quoted = located("format! builds the object", "src/lib.rs", 5);
  // Holds quotes and backslashes, so the dump below also shows that they are escaped.
  quoted.text = "let s = format!(\"{{\\\"a\\\":{}}}\", a);";
  quoted.item = Item{"run", "fn", 3, 9};
  quoted.col = {4, 40};
  json_findings.push_back(quoted);

  const auto report = report_json(config, metrics);
  EXPECT_EQ(report["lines"].dump(), "1234");
  EXPECT_EQ(report["scores"].dump(),
            R"({"containment":100,"legibility":100,"modularity":100,"quality":97,"security":98})");
  EXPECT_EQ(report["config"], config_json(config));
  ASSERT_EQ(report["rules"].size(), 2u);

  // Rows follow rule id order, which puts hand-built-json before shell-invocation.
  const auto& json_rule = report["rules"][0];
  EXPECT_EQ(json_rule["rule"], "hand-built-json");
  EXPECT_EQ(json_rule["value"].dump(), "0.667");
  EXPECT_EQ(json_rule["findings"].dump(),
            R"([{"col":[4,40],"file":"src/lib.rs","item":{"from":3,"kind":"fn","name":"run","to":9},)"
            R"("line":5,"text":"let s = format!(\"{{\\\"a\\\":{}}}\", a);",)"
            R"("what":"format! builds the object"}])");

  // A copy, since keys are erased from it below.
  auto shell = report["rules"][1];
  EXPECT_EQ(shell["total_findings"].dump(), "40");
  ASSERT_EQ(shell["findings"].size(), 25u);
  EXPECT_EQ(shell["findings"][24].dump(), R"({"file":"src/lib.rs","line":25,"what":"finding 24"})");
  // The findings were checked above and the remedy is long wording; without them the remaining
  // keys can be compared as one string.
  shell.erase("findings");
  shell.erase("remedy");
  EXPECT_EQ(shell.dump(),
            R"({"capped":false,"category":"security","deducted":1.6,)"
            R"("describes":"spawning a shell, which turns an argument into a command, per 10k lines",)"
            R"("language":"rust","rule":"shell-invocation","total_findings":40,"value":0.063,)"
            R"("weight":25.0})");
}

TEST(Report, WritesWholeFloatsWithAPointAndCountsWithout) {
  Config config = Config::built_in();
  // 100 is past the full mark of exit-in-library, so its whole weight of 30 goes and containment
  // drops to 70. Neither rule has findings, and the list must then be written as [] rather than
  // null.
  Metrics metrics = measured({{"exit-in-library", 100}, {"bare-string-params", 0}});
  metrics.lines = 0;
  const auto report = report_json(config, metrics);
  ASSERT_EQ(report["rules"].size(), 2u);
  EXPECT_EQ(report["rules"][0]["rule"], "bare-string-params");
  EXPECT_EQ(report["rules"][0]["deducted"].dump(), "0.0");
  EXPECT_EQ(report["rules"][0]["value"].dump(), "0.0");
  EXPECT_EQ(report["rules"][0]["total_findings"].dump(), "0");
  EXPECT_EQ(report["rules"][0]["findings"].dump(), "[]");
  EXPECT_EQ(report["rules"][1]["deducted"].dump(), "30.0");
  EXPECT_EQ(report["rules"][1]["weight"].dump(), "30.0");
  EXPECT_EQ(report["rules"][1]["value"].dump(), "100.0");
  EXPECT_EQ(report["rules"][1]["capped"], true);
  EXPECT_EQ(report["scores"]["containment"].dump(), "70");
  EXPECT_EQ(report["lines"].dump(), "0");
}

TEST(Report, RepairsTextThatIsNotUtf8) {
  Metrics metrics = measured({{"hand-built-json", 1}});
  // The byte E9 followed by a dot is not valid UTF-8; the expected path has U+FFFD, three bytes
  // long, in its place.
  metrics.measures["hand-built-json"].findings.push_back(located("w", "src/caf\xE9.rs", 1));
  const auto report = report_json(Config::built_in(), metrics);
  EXPECT_EQ(report["rules"][0]["findings"][0]["file"], "src/caf\xEF\xBF\xBD.rs");
  // dump() throws on ill-formed UTF-8 by default, so this covers the strings of the whole report.
  EXPECT_NO_THROW((void)report.dump());
}

}  // namespace
}  // namespace tevo::score
