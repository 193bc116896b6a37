/*
 * Runs `tevo call` from its arguments to its status, stdout and stderr, with a home folder made
 * for each test. Commands that store something are followed by calls that read it back from that
 * home, so the order of calls within a test matters. The environment is set before the first call,
 * and the folder is removed at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cli/run_tevo.hpp"
#include "tests/support/environment.hpp"

namespace tevo::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A fresh HOME with no configuration in it.
class Call : public testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs the tests of this fixture side by side.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    home_ = fs::path(testing::TempDir()) / ("tevo-call-" + std::string(test->name()));
    // A run that was cut short may have left its folder, and old settings in it would change the
    // answers.
    fs::remove_all(home_);
    fs::create_directories(home_);
    env_.set("HOME", home_.c_str());
    // A value taken over from the developer's shell would lead the configuration away from
    // ".config" under the test's home.
    env_.set("XDG_CONFIG_HOME", nullptr);
  }
  void TearDown() override { fs::remove_all(home_); }

  fs::path home_;
  testing_support::Environment env_;
};

TEST_F(Call, AnswersTheStoreCommandsAsJson) {
  const Outcome settings = tevo({"call", "settings"});
  EXPECT_EQ(settings.status, 0) << settings.err;
  // Nothing has been saved yet, so this is the default.
  EXPECT_EQ(json::parse(settings.out).at("terminal_dock"), "bottom");

  const Outcome remembered = tevo({"call", "remember_project", R"({"path": "/src/app"})"});
  EXPECT_EQ(remembered.status, 0) << remembered.err;
  const Outcome listed = tevo({"call", "recent_projects"});
  // remember_project answers with the list itself, so the two outputs have to agree byte for byte.
  EXPECT_EQ(listed.out, remembered.out);
  EXPECT_EQ(json::parse(listed.out).at(0).at("name"), "app");
  EXPECT_TRUE(fs::is_regular_file(home_ / ".config" / "tevo" / "recent.json"));

  const Outcome saved = tevo({"call", "save_settings", R"({"settings": {"theme": "dark", "extra": 1}})"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, "null\n");
  // A key saved beside `theme` has to come back in a later call, not just be accepted.
  EXPECT_EQ(json::parse(tevo({"call", "settings"}).out).at("extra"), 1);
}

TEST_F(Call, ListsATree) {
  std::ofstream(home_ / "main.rs") << "fn main() {}\n";
  // The path is pasted into the JSON as it is, which works as long as it holds no quote or
  // backslash.
  const Outcome listed = tevo({"call", "scan_tree", R"({"path": ")" + home_.string() + R"(", "fresh": true})"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const json tree = json::parse(listed.out);
  // The file is 12 characters and a newline, hence 13 bytes. The blob depends on the content too,
  // so changing the text written above means changing both values.
  EXPECT_EQ(tree.at("entries"), json::parse(R"([{"path": "main.rs", "blob": "f328e4d9d04c31d0d70d16d21a07d1613be9d577",
                                                 "change": "same", "bytes": 13}])"));
  // The home folder is not a repository, so there is no head to name, and the tree does not count
  // as clean.
  EXPECT_EQ(tree.at("head"), nullptr);
  EXPECT_EQ(tree.at("clean"), false);

  const Outcome read = tevo({"call", "read_file", R"({"root": ")" + home_.string() + R"(", "path": "main.rs"})"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(json::parse(read.out).at("text"), "fn main() {}\n");
  const Outcome editor = tevo({"call", "editor_settings", R"({"path": ")" + home_.string() + R"("})"});
  EXPECT_EQ(json::parse(editor.out).at("wrap"), "prose");
}

TEST_F(Call, ShowsAndKeepsOutTheRules) {
  const Outcome shown = tevo({"call", "repo_rules", R"({"path": ")" + home_.string() + R"("})"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  // The home holds no rules of its own, so the answer names the default ones.
  EXPECT_EQ(json::parse(shown.out).at("source"), "default");
  const Outcome decided = tevo({"call", "set_rules_tracked", R"({"path": ")" + home_.string() + R"(", "tracked": false})"});
  EXPECT_EQ(decided.status, 0) << decided.err;
  // The decision is accepted even though there is no repository to apply it to.
  EXPECT_EQ(json::parse(decided.out).at("decided"), true);
  EXPECT_FALSE(fs::exists(home_ / ".git"));  // not a repository: nothing made
}

// A fake agent on a PATH of the test's own: the real tools are never run.
TEST_F(Call, RegistersTheEndpointWithAFakeAgent) {
  fs::create_directories(home_ / "bin");
  std::ofstream(home_ / "bin" / "codex") << "#!/bin/sh\nexit 0\n";
  // A newly written file is not executable, and the fake has to be one to pass for an installed
  // tool.
  fs::permissions(home_ / "bin" / "codex", fs::perms::owner_all);
  // PATH is replaced, not extended, so `claude` is missing even on a machine that has it; the
  // second result below depends on that.
  env_.set("PATH", (home_ / "bin").c_str());
  const Outcome found = tevo({"call", "local_agents"});
  EXPECT_EQ(json::parse(found.out).at(1).at("path"), (home_ / "bin" / "codex").string());
  const Outcome configured = tevo({"call", "configure_mcp", R"({"commands": ["codex", "claude"]})"});
  // One agent that cannot be configured does not fail the call: the status stays 0 and each result
  // says how its agent fared.
  EXPECT_EQ(configured.status, 0) << configured.err;
  const json results = json::parse(configured.out);
  EXPECT_EQ(results.at(0).at("said"), "configured");
  EXPECT_EQ(results.at(1).at("said"), "claude is not on this machine any more.");
  // The braces make an array of one string. Only the agent that was configured is stored, not the
  // one that was missing.
  EXPECT_EQ(json::parse(tevo({"call", "settings"}).out).at("mcp"), json({"codex"}));
}

// Every case ends with status 2, an empty stdout and the exact message. Mistakes in the call
// itself add a line pointing to the help, while errors from a known command stand alone. The
// commands that need a window are refused by name, whatever their arguments hold.
TEST_F(Call, FailsWithOneSentence) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"call"}, "tevo: call: name the command to run\nRun `tevo call --help` for usage.\n"},
      {{"call", "Settings"}, "tevo: call: the app has no command named 'Settings'\nRun `tevo call --help` for usage.\n"},
      {{"call", "is_repo", "[1]"}, "tevo: call: the arguments must be one JSON object\nRun `tevo call --help` for usage.\n"},
      {{"call", "is_repo", "{"}, "tevo: call: the arguments must be one JSON object\nRun `tevo call --help` for usage.\n"},
      {{"call", "is_repo", "{}", "{}"},
       "tevo: call: the arguments must be one JSON object, in one word\nRun `tevo call --help` for usage.\n"},
      {{"call", "is_repo"}, "command is_repo needs the argument `path`\n"},
      {{"call", "save_settings", R"({"settings": {"terminal_dock": "top"}})"},
       "command save_settings: `settings.terminal_dock` must be \"bottom\" or \"right\"\n"},
      {{"call", "term_open", R"({"id": "t"})"}, "term_open needs the app window\n"},
      {{"call", "watch_tree", R"({"path": "/src"})"}, "watch_tree needs the app window\n"},
      {{"call", "account_poll"}, "account_poll needs the app window\n"},
      {{"call", "score_tree", R"({"path": ")" + home_.string() + R"(", "id": "tree:1"})"},
       "cargo metadata: no Cargo.toml anywhere in the snapshot\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = tevo(c.args);
    // The last word labels the case, and EXPECT lets the remaining cases run after one fails.
    EXPECT_EQ(outcome.status, 2) << c.args.back();
    EXPECT_EQ(outcome.out, "") << c.args.back();
    EXPECT_EQ(outcome.err, c.err) << c.args.back();
  }
  // The refused `terminal_dock` must be caught before anything is written, so no settings file may
  // exist after the whole table has run.
  EXPECT_FALSE(fs::exists(home_ / ".config" / "tevo" / "settings.json"));
}

}  // namespace
}  // namespace tevo::cli
