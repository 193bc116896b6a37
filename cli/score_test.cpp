/*
 * Runs command lines through tevo() and checks the exit status, standard output and error text
 * that come back in an Outcome. Each test builds a ShellRepo, writes a tevo.json into it with
 * rules() where the test needs one, and passes path() as the workspace. Between them the tests pin
 * the three statuses: 0 for a pass, 1 for a score under the minimum, 2 for a failure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/run_tevo.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A one-package repository that spawns a shell, in a fresh temporary folder.
class ShellRepo {
 public:
  // The running test's name becomes part of the folder, so two tests never share one. Build it
  // inside a test body only, since current_test_info() is null when no test is running.
  ShellRepo()
      : root_(std::filesystem::path(testing::TempDir()) /
              (std::string("tevo-score-") + testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // Clears what a run that died before its destructor may have left, such as an old tevo.json
    // that would change the score.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "src");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // tevo() reads it.
    std::ofstream(root_ / "Cargo.toml") << "[package]\nname = \"p\"\n";
    std::ofstream(root_ / "src/lib.rs") << "pub fn run() {\n    std::process::Command::new(\"/bin/sh\");\n}\n";
  }
  ~ShellRepo() { std::filesystem::remove_all(root_); }
  // Opening the stream truncates the file, so a second call in one test replaces the earlier rules
  // whole.
  void rules(const std::string& text) const { std::ofstream(root_ / "tevo.json") << text; }
  std::string path() const { return root_.string(); }

 private:
  std::filesystem::path root_;
};

TEST(ScoreCommand, JsonIsTheQuotedReport) {
  ShellRepo repo;
  const Outcome outcome = tevo({"score", "--json", repo.path()});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Parsing throws on text before or after the JSON, so this also shows that nothing else is
  // printed to standard output.
  const json report = json::parse(outcome.out);
  EXPECT_EQ(report["scores"]["security"], 80);
  EXPECT_EQ(report["scan"]["tevo"], "0.1.22");
  EXPECT_THAT(outcome.out, StartsWith("{\n  \"config\": {\n"));
}

TEST(ScoreCommand, MinimumScoreMakesItACheck) {
  ShellRepo repo;
  repo.rules(R"({"min_score": 90})");
  const Outcome below = tevo({"score", repo.path(), "--json"});
  EXPECT_EQ(below.status, 1);
  EXPECT_EQ(below.err, "security scored 80, below the minimum score of 90\n");
  EXPECT_EQ(json::parse(below.out)["config"]["min_score"], 90);  // the report is still printed

  // The repository scores exactly 80, so this pins the boundary: a score equal to the minimum
  // passes.
  repo.rules(R"({"min_score": 80})");
  EXPECT_EQ(tevo({"score", repo.path()}).status, 0);
}

// A typo in the minimum's variable once switched the gate off without a word.
TEST(ScoreCommand, ConfigurationMistakesAreWarnedOf) {
  ShellRepo repo;
  // The valid 90 matters: 80 is below it, so the status of 0 expected further down shows that the
  // unreadable variable displaces the file's minimum instead of falling back to it.
  repo.rules(R"({"min_score": 90, "min_scor": 95})");
  ::setenv("TEVO_MIN_SCORE", "nintey", 1);
  ::setenv("TEVO_RULE_SHELL_INVOKATION_WEIGHT", "5", 1);
  const Outcome scored = tevo({"score", repo.path()});
  const Outcome explained = tevo({"score", repo.path(), "--explain"});
  const Outcome shown = tevo({"config", "show", repo.path()});
  ::unsetenv("TEVO_MIN_SCORE");
  ::unsetenv("TEVO_RULE_SHELL_INVOKATION_WEIGHT");
  const std::string warnings = "warning: " + repo.path() + "/tevo.json: `min_scor` means nothing to tevo, so it is ignored\n"
                               "warning: TEVO_MIN_SCORE='nintey' is not a whole number, so no minimum score applies\n"
                               "warning: TEVO_RULE_SHELL_INVOKATION_WEIGHT names no rule, so it is ignored\n";
  EXPECT_EQ(scored.status, 0);  // no minimum applies, as the warning says
  for (const Outcome* outcome : {&scored, &explained, &shown}) EXPECT_EQ(outcome->err, warnings);
}

TEST(ScoreCommand, ExplainListsTheRulesInForce) {
  ShellRepo repo;
  repo.rules(R"({"rules": {"shell-invocation": {"enabled": false, "weight": 12.5}}})");
  const Outcome text = tevo({"score", repo.path(), "--explain"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("shell-invocation (security, disabled): weight 12.5, free 0, full 1\n"));

  const Outcome as_json = tevo({"score", "--explain", "--json", repo.path()});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  const json rules = json::parse(as_json.out);
  // This counts every rule, the disabled one included, so adding or removing a rule means changing
  // the number.
  EXPECT_EQ(rules.size(), 18U);
  EXPECT_EQ(rules["shell-invocation"]["source"], "config");
  EXPECT_EQ(rules["shell-invocation"]["weight"], 12.5);
}

TEST(ScoreCommand, FailuresAreASentenceWithStatus2) {
  ShellRepo repo;
  repo.rules(R"({"version": 2})");
  const Outcome newer = tevo({"score", repo.path()});
  EXPECT_EQ(newer.status, 2);
  EXPECT_EQ(newer.out, "");
  EXPECT_EQ(newer.err, repo.path() + "/tevo.json: config version 2 is newer than this build understands (1)\n");

  // The tevo.json with version 2 is still in place, so an error that starts with none.json shows
  // that --config is used instead of the file found in the workspace.
  const Outcome missing = tevo({"score", repo.path(), "--config", repo.path() + "/none.json"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_THAT(missing.err, StartsWith(repo.path() + "/none.json: "));

  EXPECT_EQ(tevo({"score", "--config"}).status, 2);
}

}  // namespace
}  // namespace tevo::cli
