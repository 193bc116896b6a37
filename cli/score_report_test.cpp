// The end-to-end report of a workspace that triggers every rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/run_tevo.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;
using ::testing::EndsWith;

// One listed finding. `text` is the quoted source line ("" when the finding has no line and so
// no quote); `item` is the innermost symbol around the line ("" for none).
struct Found {
  std::string what;
  std::string file;
  std::uint64_t line;
  std::string text;
  std::string item;
};

struct Expected {
  std::string rule;
  std::string category;
  double value;
  double deducted;
  bool capped;
  std::uint64_t total;
  std::vector<Found> findings;
};

// The fixture counts 140 lines: app/src/lib.rs 93, shell.rs 28, main.rs 8, gamma 7, alpha 2,
// beta 2; app/tests/it.rs (20) is test code and not counted. per_10k = max(140 / 10000, 0.05)
// = 0.05, so each finding of a counting rule is worth 20 per 10k lines, at or above every such
// rule's `full`: those rules deduct their whole weight and are capped.
// A deduction is round(weight * min((value - free) / (full - free), 1) * 10) / 10.
const std::vector<Expected>& expected_rules() {
  static const std::vector<Expected> rules = {
      // 5 of the 16 parameters outside test files are &str or String: 0.3125, shown as 0.313
      // (halves away from zero); 20 * (0.3125 - 0.12) / (0.35 - 0.12) = 16.739 -> 16.7.
      {"bare-string-params", "legibility", 0.313, 16.7, false, 0, {}},
      {"broad-lint-silencing", "quality", 40.0, 25.0, true, 2,
       {{"crate-wide allow(warnings)", "app/src/lib.rs", 3, "#![allow(warnings)]", ""},
        {"crate-wide allow(clippy::all)", "app/tests/it.rs", 2, "#![allow(clippy::all)]", ""}}},
      // app: own types 6 (Job x4, Action, Holder), foreign 10 (7 in lib.rs, 3 in tests/it.rs)
      // from alpha, beta and gamma: 100 * 10 / 16 = 62.5, rounded half to even.
      {"crate-type-scatter", "modularity", 20.0, 10.0, true, 1,
       {{"62% of its signature types belong to 3 other crates", "app", 0, "", ""}}},
      {"default-allow-dispatch", "security", 20.0, 25.0, true, 1,
       {{"2 arms check; the catch-all does nothing", "app/src/lib.rs", 62, "    match action {", "handle"}}},
      {"discarded-check", "security", 20.0, 30.0, true, 1,
       {{"enforce_read(..) called, answer discarded", "app/src/lib.rs", 56, "    let _ = enforce_read(path);",
         "open"}}},
      {"duplicated-bodies", "quality", 20.0, 10.0, true, 1, {{"copy of app::checksum_a", "app::checksum_b", 0, "", ""}}},
      {"env-controlled-spawn", "security", 20.0, 30.0, true, 1,
       {{"spawn target from $TOOL", "app/src/shell.rs", 16, "    Command::new(tool()).spawn();", "launch"}}},
      // app has a binary, so only gamma's exit counts.
      {"exit-in-library", "containment", 20.0, 30.0, true, 1,
       {{"library ends the process", "gamma/src/lib.rs", 6, "    std::process::exit(2);", "bail"}}},
      {"hand-built-json", "quality", 20.0, 10.0, true, 1,
       {{"format! builds the object", "app/src/lib.rs", 73, R"q(    format!("{{\"name\": \"{}\"}}", job.name))q",
         "describe"}}},
      // Its own max_lines (50): only lib.rs.
      {"oversized-files", "modularity", 20.0, 25.0, true, 1,
       {{"93 lines, over the 50-line standard", "app/src/lib.rs", 0, "", ""}}},
      // Its own max_lines (20): lib.rs and shell.rs, (93 + 28) / 140 = 0.8643;
      // 15 * (0.8643 - 0.7) / (0.95 - 0.7) = 9.857 -> 9.9.
      {"oversized-line-share", "modularity", 0.864, 9.9, false, 0, {}},
      {"permission-granting-argument", "security", 20.0, 25.0, true, 1,
       {{"passes --no-verify", "app/src/shell.rs", 27,
         R"q(    Command::new(GIT).arg("commit").arg("--no-verify").status();)q", "commit"}}},
      {"result-string-density", "quality", 20.0, 30.0, true, 1,
       {{"returns Result<_, String>", "app/src/lib.rs", 45, "pub fn home() -> Result<String, String> {", "home"}}},
      {"shell-argument-unchecked", "security", 20.0, 30.0, true, 1,
       {{"a shell, handed an argument that was not resolved", "app/src/shell.rs", 21,
         R"q(    Command::new("/bin/sh").arg("-c").arg(line).status();)q", "script"}}},
      {"shell-invocation", "security", 20.0, 20.0, true, 1,
       {{"spawns /bin/sh", "app/src/shell.rs", 21, R"q(    Command::new("/bin/sh").arg("-c").arg(line).status();)q",
         "script"}}},
      // Enabled by the fixture's tevo.json; the Sync impl bounded by T: Sync is no finding.
      {"unbounded-send-sync", "security", 20.0, 30.0, true, 1,
       {{"unsafe impl Send with no Send or Sync bound", "app/src/lib.rs", 23, "unsafe impl<T> Send for Holder<T> {}",
         "<Holder as Send>"}}},
      // shell.rs documents its allow, so it is not here.
      {"undocumented-suppressions", "quality", 60.0, 10.0, true, 3,
       {{"allow(warnings) with no reason", "app/src/lib.rs", 3, "#![allow(warnings)]", ""},
        {"allow(dead_code) with no reason", "app/src/main.rs", 2, "#![allow(dead_code)]", ""},
        {"allow(clippy::all) with no reason", "app/tests/it.rs", 2, "#![allow(clippy::all)]", ""}}},
      // Candidates outside tests: env reads of HOME, APP_JOB and TOOL and spawns of /bin/sh
      // (all literal), of $TOOL (env) and of GIT (const): 2 / 6 = 0.333;
      // 30 * (0.3333 - 0.2) / (0.8 - 0.2) = 6.667 -> 6.7.
      {"unproven-spawn-targets", "legibility", 0.333, 6.7, false, 2,
       {{"target unproven (env)", "app/src/shell.rs", 16, "    Command::new(tool()).spawn();", "launch"},
        {"target unproven (const)", "app/src/shell.rs", 27,
         R"q(    Command::new(GIT).arg("commit").arg("--no-verify").status();)q", "commit"}}},
  };
  return rules;
}

TEST(ScoreReport, EveryRuleOfAWorkspaceThatTriggersThemAll) {
  const Outcome outcome = tevo({"score", "--json", TEVO_FIXTURES "/every-rule"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  json report = json::parse(outcome.out);

  // security: 25 + 30 + 30 + 25 + 30 + 20 + 30 = 190, floored at 0; quality: 25 + 10 + 10 + 30 + 10 = 85;
  // modularity: 10 + 25 + 9.9 = 44.9 -> 55.1 -> 55; legibility: 16.7 + 6.7 = 23.4 -> 76.6 -> 77.
  EXPECT_EQ(report["scores"],
            json({{"containment", 70}, {"legibility", 77}, {"modularity", 55}, {"quality", 15}, {"security", 0}}));
  EXPECT_EQ(report["lines"], 140);
  // Twelve files: five Cargo.toml and seven .rs, the test file included; tevo.json is not a source.
  ASSERT_TRUE(report["scan"].is_object());
  report["scan"].erase("ms");
  EXPECT_EQ(report["scan"], json({{"files", 12}, {"lines", 140}, {"tevo", "0.1.22"}}));

  // The fixture's rule file is the one in force.
  const json& config = report["config"];
  EXPECT_THAT(config["config_path"].get<std::string>(), EndsWith("/every-rule/tevo.json"));
  EXPECT_EQ(config["rules"]["unbounded-send-sync"]["enabled"], true);
  EXPECT_EQ(config["rules"]["oversized-files"]["params"], json({{"max_lines", 50.0}}));
  EXPECT_EQ(config["rules"]["oversized-line-share"]["params"], json({{"max_lines", 20.0}}));

  const json& rules = report["rules"];
  const auto& want = expected_rules();
  ASSERT_EQ(rules.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Expected& rule = want[i];
    const json& got = rules[i];
    SCOPED_TRACE(rule.rule);
    EXPECT_EQ(got["rule"], rule.rule);
    EXPECT_EQ(got["category"], rule.category);
    EXPECT_DOUBLE_EQ(got["value"].get<double>(), rule.value);
    EXPECT_DOUBLE_EQ(got["deducted"].get<double>(), rule.deducted);
    EXPECT_EQ(got["capped"], rule.capped);
    EXPECT_EQ(got["total_findings"], rule.total);
    ASSERT_EQ(got["findings"].size(), rule.findings.size());
    for (std::size_t j = 0; j < rule.findings.size(); ++j) {
      const Found& finding = rule.findings[j];
      const json& listed = got["findings"][j];
      SCOPED_TRACE(finding.what);
      EXPECT_EQ(listed["what"], finding.what);
      EXPECT_EQ(listed["file"], finding.file);
      EXPECT_EQ(listed["line"], finding.line);
      EXPECT_EQ(listed.value("text", ""), finding.text);
      EXPECT_EQ(listed.contains("item") ? listed["item"]["name"].get<std::string>() : "", finding.item);
    }
  }
}

}  // namespace
}  // namespace tevo::cli
