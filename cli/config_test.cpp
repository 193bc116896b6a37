/*
 * Runs `tevo config` on a small Cargo package and checks the status, the printed lines and the
 * tevo.json left behind. The fixture gives each test its own directory without a rule file, so the
 * first edit starts from the built-in defaults. Within a test the commands build on one another,
 * so their order matters. Environment variables are cleared straight after the command that needs
 * them, before an ASSERT can leave the test and let them leak into later ones.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/run_tevo.hpp"

namespace tevo::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class ConfigCommand : public testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so tests run at the same time do not share a rule file.
    root_ = fs::path(testing::TempDir()) /
            (std::string("tevo-config-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that stopped before TearDown may have left; an old tevo.json would change
    // the expected "before" values.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // The temporary stream closes at the end of the statement, so the manifest is complete on disk
    // before a command runs.
    std::ofstream(root_ / "Cargo.toml") << "[package]\nname = \"p\"\n";
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string root() const { return root_.string(); }
  // Returns the raw text, so a comparison also notices a rewrite that changes just the layout. A
  // missing file gives an empty string.
  std::string rules() const {
    std::ifstream file(root_ / "tevo.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  fs::path root_;
};

TEST_F(ConfigCommand, SetWritesTheFileAndPrintsEachChange) {
  const Outcome heavier = tevo({"config", "set", "shell-invocation.weight", "25", "--why", "we ship to servers", root()});
  ASSERT_EQ(heavier.status, 0) << heavier.err;
  EXPECT_EQ(heavier.out, "tighter: shell-invocation.weight 20 → 25: more points are at stake\n");
  // Compared as parsed JSON, so layout and key order do not matter. The file holds just the edited
  // field and its reason; the defaults are not copied into it.
  EXPECT_EQ(json::parse(rules()),
            json::parse(R"({"version":1,"rules":{"shell-invocation":{"weight":25,"why":"we ship to servers"}}})"));

  // A person may loosen: written, and printed as what it is.
  const Outcome longer = tevo({"config", "set", "oversized-files.max_lines", "1500", root()});
  ASSERT_EQ(longer.status, 0) << longer.err;
  // The field was given as max_lines but is reported, and stored, under params.
  EXPECT_EQ(longer.out, "unclear: oversized-files.params.max_lines 1000 → 1500: "
                        "which way a parameter tightens depends on what it measures\n");
  EXPECT_EQ(json::parse(rules())["rules"]["oversized-files"]["params"]["max_lines"], 1500);
  // The second edit must keep what the first one wrote.
  EXPECT_EQ(json::parse(rules())["rules"]["shell-invocation"]["weight"], 25);

  const std::string before = rules();
  // The same value without --why counts as no change, and the reason recorded earlier stays in the
  // file.
  const Outcome same = tevo({"config", "set", "shell-invocation.weight", "25", root()});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "shell-invocation.weight is already that. Nothing to change.\n");
  EXPECT_EQ(rules(), before);
}

TEST_F(ConfigCommand, EnableDisableAndShow) {
  ASSERT_EQ(tevo({"config", "enable", "unbounded-send-sync", root()}).out,
            "tighter: unbounded-send-sync.enabled false → true: a rule that was off is now on\n");
  ASSERT_EQ(tevo({"config", "disable", "shell-invocation", root()}).out,
            "looser: shell-invocation.enabled true → false: a rule that was on is now off\n");

  const Outcome shown = tevo({"config", "show", root()});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // The leading newline ties the match to the start of a line. The last column reads "config" for
  // a rule the file touches and "default" for oversized-files, which it does not mention.
  EXPECT_THAT(shown.out, HasSubstr("\nunbounded-send-sync  security  true  30  0  1  -  config\n"));
  EXPECT_THAT(shown.out, HasSubstr("\nshell-invocation  security  false  20  0  1  -  config\n"));
  EXPECT_THAT(shown.out, HasSubstr("\noversized-files  modularity  true  25  3.5  12  max_lines=1000  default\n"));
  EXPECT_THAT(shown.out, testing::EndsWith("\nrule file: " + root() + "/tevo.json\n"));

  // Without the file both the origin column and the closing line fall back to the defaults, even
  // though the edits above were never undone.
  fs::remove(fs::path(root()) / "tevo.json");
  EXPECT_THAT(tevo({"config", "show", root()}).out, testing::EndsWith("  default\nbuilt-in defaults\n"));
}

TEST_F(ConfigCommand, RefusalsAreSentencesAndWriteNothing) {
  // ROOT is replaced by the test's directory before each run. Setting full to 0 is refused because
  // free is also 0 and full must be strictly greater. The usage errors start with "tevo: " and
  // carry a help hint after the first line, hence the match on the start alone.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err_start;
  } cases[] = {
      {{"config", "set", "shell-invocation.enabled", "True", "ROOT"}, 2, "enabled expects true or false, got 'True'\n"},
      {{"config", "set", "shell-invocation.weight", "heavy", "ROOT"}, 2, "weight expects a number, got 'heavy'\n"},
      {{"config", "set", "shell-invocation.full", "0", "ROOT"}, 2,
       "rule 'shell-invocation': full (0) must be greater than free (0)\n"},
      {{"config", "enable", "no-such-rule", "ROOT"}, 2, "no rule named 'no-such-rule'. `tevo config show` lists them.\n"},
      {{"config", "set", "shell-invocation", "25", "ROOT"}, 2, "tevo: config set: expected RULE.FIELD, got 'shell-invocation'\n"},
      {{"config", "set", "shell-invocation.weight"}, 2, "tevo: config set: expected RULE.FIELD VALUE\n"},
      {{"config", "frob"}, 2, "tevo: config: unknown action 'frob'\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    std::ranges::replace(args, std::string("ROOT"), root());
    const Outcome outcome = tevo(args);
    EXPECT_EQ(outcome.status, c.status) << c.err_start;
    EXPECT_THAT(outcome.err, StartsWith(c.err_start));
    EXPECT_EQ(outcome.out, "");
  }
  // Checking once is enough: no case removes the file, so a write by any of them would still be
  // here.
  EXPECT_FALSE(fs::exists(fs::path(root()) / "tevo.json"));
}

// A variable overriding the weight is no standard of the repository: with the file at 30 and
// the variable at 5, setting 10 lowers the file and says so.
TEST_F(ConfigCommand, ChangesAreJudgedAgainstTheFileNotTheEnvironment) {
  std::ofstream(fs::path(root()) / "tevo.json") << R"({"version": 1, "rules": {"shell-invocation": {"weight": 30}}})";
  ::setenv("TEVO_RULE_SHELL_INVOCATION_WEIGHT", "5", 1);
  const Outcome lowered = tevo({"config", "set", "shell-invocation.weight", "10", root()});
  ::unsetenv("TEVO_RULE_SHELL_INVOCATION_WEIGHT");
  ASSERT_EQ(lowered.status, 0) << lowered.err;
  // Judged against the variable, the change would read 5 → 10 and count as tighter.
  EXPECT_EQ(lowered.out, "looser: shell-invocation.weight 30 → 10: fewer points are at stake\n");
}

TEST_F(ConfigCommand, WritesAreRefusedWhileTevoConfigNamesTheFile) {
  // This file is not created: the variable being set is enough for the refusal.
  const std::string named = root() + "/named.json";
  ::setenv("TEVO_CONFIG", named.c_str(), 1);
  const Outcome refused = tevo({"config", "set", "shell-invocation.weight", "25", root()});
  ::unsetenv("TEVO_CONFIG");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "TEVO_CONFIG names the rule file in force (" + named + "): edit that file, or unset it.\n");
  EXPECT_FALSE(fs::exists(fs::path(root()) / "tevo.json"));
}

}  // namespace
}  // namespace tevo::cli
