/*
 * Exercises rule management against real git repositories in a sandbox, checking both the answers
 * and the bytes left on disk. The fixture gives each test a repository and helpers that list the
 * rules in force and look up one rule's origin. Several tests are sequences in which each step
 * builds on the files and records left by the one before, so their order matters. The last test
 * also goes through the command dispatcher, which ties the command names to these functions.
 */
#include "app/core/rules.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/core/config.hpp"
#include "app/core/operations.hpp"
#include "tests/support/git_sandbox.hpp"
#include "tests/support/test_repo.hpp"

namespace tevo::app::rules {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::GitSandbox;

// Spelled out again instead of shared with the code under test, so an accidental change to the
// written lines fails here.
constexpr std::string_view exclude_lines = "# added by tevo \u2014 settings that are yours, not the project's\ntevo.json\n";

// Binary mode keeps CR LF as it is, which the exclude file checks depend on. A file that cannot be
// opened reads as empty.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Member order matters: `clean_` is built first and destroyed last, around the sandbox, and
// `repo_` is initialised from `sandbox_`, so it has to come after it.
class Rules : public testing::Test {
 protected:
  Rules() : repo_(sandbox_.repository("repo")) {}
  std::string root() const { return repo_.string(); }
  // A failure is reported and gives null, so the calling test carries on without dereferencing an
  // empty result.
  json in_force() {
    auto list = rules_in_force(root());
    EXPECT_TRUE(list.has_value()) << list.error();
    return list ? json(*list) : json();
  }
  // Gives "" for a rule that is not listed, which matches none of the origin names.
  std::string origin(const json& list, std::string_view rule) {
    for (const auto& entry : list) {
      if (entry.at("name") == rule) return entry.at("origin");
    }
    return "";
  }

  testing_support::WithoutTevoVariables clean_;
  GitSandbox sandbox_;
  fs::path repo_;
};

TEST_F(Rules, ShowsWhereTheRulesComeFrom) {
  EXPECT_EQ(json(rules(root())), json::parse(R"({"path": ")" + (repo_ / "tevo.json").string() +
                                             R"(", "present": false, "source": "default", "value": null, "trouble": null})"));
  const json defaults = in_force();
  // The number of built-in rules; it changes when one is added or removed, here and in the last
  // test.
  EXPECT_EQ(defaults.size(), 18U);
  for (const auto& entry : defaults) EXPECT_EQ(entry.at("origin"), "default") << entry.at("name");
  // Eleven members: the name, nine keys copied from the report, and the origin.
  EXPECT_EQ(defaults.at(0).size(), 11U);

  const json global = {{"version", 1}, {"rules", {{"shell-invocation", {{"weight", 40}}}}}};
  ASSERT_TRUE(save_global_rules(global).has_value());
  EXPECT_EQ(rules(root())["source"], "global");
  EXPECT_EQ(json(rules(root())["value"]), global);
  const json with_global = in_force();
  EXPECT_EQ(origin(with_global, "shell-invocation"), "global");
  // A rule the global document does not mention keeps the default origin, even though that
  // document is in force.
  EXPECT_EQ(origin(with_global, "oversized-files"), "default");

  // JSON cut off halfway separates the two calls: `rules` still answers and carries the reason,
  // while `rules_in_force` fails.
  sandbox_.write(repo_ / "tevo.json", "{\"rules\": ");
  const Answer broken = rules(root());
  EXPECT_EQ(broken["present"], true);
  EXPECT_EQ(broken["value"], nullptr);
  EXPECT_THAT(broken["trouble"].get<std::string>(), testing::HasSubstr("parse error"));
  EXPECT_THAT(rules_in_force(root()).error(), testing::StartsWith((repo_ / "tevo.json").string() + " is not valid JSON: "));
}

TEST_F(Rules, SetsOneSettingFromTheDocumentInForce) {
  ASSERT_TRUE(save_global_rules({{"version", 1}, {"rules", {{"shell-invocation", {{"weight", 40}}}}}}).has_value());
  const struct {
    const char* field;
    json value;
    std::optional<std::string> error;
  } cases[] = {
      {"enabled", true, std::nullopt},
      {"weight", 12, std::nullopt},
      {"weight", "text", "weight expects a number, got 'text'"},
      {"enabled", nullptr, "enabled cannot be null"},
      {"enabled", {{"a", 1}}, R"(enabled cannot be {"a":1})"},
  };
  // The cases share one repository. The first accepted edit creates tevo.json and later ones start
  // from it, so the weight of 12 must also survive the refused edits after it. The text weight is
  // refused by the proposal, null and the object by `set_rule` itself.
  for (const auto& c : cases) {
    const auto moved = set_rule(root(), "oversized-files", c.field, c.value, std::nullopt);
    if (c.error) {
      ASSERT_FALSE(moved.has_value()) << c.field << " " << c.value;
      EXPECT_THAT(moved.error(), testing::HasSubstr(*c.error)) << c.value;
    } else {
      ASSERT_TRUE(moved.has_value()) << moved.error();
      EXPECT_EQ(moved->at("source"), "project");
      EXPECT_TRUE(moved->at("tightens").is_boolean());
    }
  }
  // The file was made from the global rules, with the edits applied.
  const json written = json::parse(read(repo_ / "tevo.json"));
  EXPECT_EQ(written["rules"]["shell-invocation"]["weight"], 40);
  EXPECT_EQ(written["rules"]["oversized-files"]["weight"], 12);
  EXPECT_EQ(rules(root())["source"], "project");
  EXPECT_EQ(origin(in_force(), "oversized-files"), "project");
}

TEST_F(Rules, RefusesEditsWhileTheEnvironmentOverridesARule) {
  testing_support::Environment env;
  env.set("TEVO_RULE_SHELL_INVOCATION_WEIGHT", "5");
  EXPECT_EQ(origin(in_force(), "shell-invocation"), "env");
  // The edit names a different rule from the overridden one, which shows that a single override
  // blocks every edit.
  EXPECT_EQ(set_rule(root(), "oversized-files", "weight", 12, "why not"),
            fail("'shell-invocation' is overridden by an environment variable, which beats the file. Unset it before "
                 "editing rules here."));
  EXPECT_FALSE(fs::exists(repo_ / "tevo.json"));
}

TEST_F(Rules, KeepsTheFileOutOrCommitsItThroughTheExcludeFile) {
  const fs::path exclude = repo_ / ".git" / "info" / "exclude";
  sandbox_.write(exclude, "target/\r\n*.log");  // CR LF lines, no last line feed
  // The second pass must change nothing: the lines are added only when the name is not yet
  // excluded.
  for (int twice = 0; twice < 2; ++twice) {
    const auto kept_out = set_tracked(root(), false);
    ASSERT_TRUE(kept_out.has_value()) << kept_out.error();
    EXPECT_EQ(json(*kept_out), json::parse(R"({"present": false, "tracked": false, "excluded": true, "decided": true})"));
  }
  // Adding only appends, so the CR LF of the first line is still there.
  EXPECT_EQ(read(exclude), "target/\r\n*.log\n" + std::string(exclude_lines));
  EXPECT_TRUE(project(root()).rules_decided);
  EXPECT_FALSE(project(root()).rules_tracked);

  const auto let_in = set_tracked(root(), true);
  ASSERT_TRUE(let_in.has_value()) << let_in.error();
  // Removal rebuilds the file line by line, which turns CR LF into a plain line feed.
  EXPECT_EQ(read(exclude), "target/\n*.log\n");
  EXPECT_EQ(let_in->at("excluded"), false);
  EXPECT_TRUE(project(root()).rules_tracked);

  ASSERT_TRUE(undecide(root()).has_value());
  EXPECT_FALSE(project(root()).rules_decided);
  EXPECT_TRUE(project(root()).rules_tracked);

  // A committed file is the repository's business.
  sandbox_.write(repo_ / "tevo.json", "{}\n");
  // Works because the name was let in again above; git refuses to add an ignored file unless
  // forced.
  sandbox_.git(repo_, {"add", "tevo.json"});
  sandbox_.git(repo_, {"commit", "-q", "-m", "rules"});
  EXPECT_THAT(set_tracked(root(), false).error(), testing::StartsWith("tevo.json is already committed."));
  // The refusal comes before any write, so the exclude file is as it was.
  EXPECT_EQ(read(exclude), "target/\n*.log\n");
  EXPECT_EQ(tracking(root())["tracked"], true);
}

// The exclude file is where git reads it: a linked worktree's is in the common folder.
TEST_F(Rules, KeepsTheFileOutOfALinkedWorktree) {
  sandbox_.write(repo_ / "a.rs", "fn a() {}\n");
  sandbox_.git(repo_, {"add", "."});
  // A linked worktree needs a commit to check out, so the repository gets one first.
  sandbox_.git(repo_, {"commit", "-q", "-m", "first"});
  const fs::path linked = sandbox_.root() / "linked";
  sandbox_.git(repo_, {"worktree", "add", "-q", linked.string()});
  sandbox_.write(linked / "tevo.json", "{}\n");
  ASSERT_TRUE(set_tracked(linked.string(), false).has_value());
  sandbox_.git(linked, {"check-ignore", "-q", "tevo.json"});  // fails the test unless ignored
  EXPECT_EQ(tracking(linked.string())["excluded"], true);
}

// Outside a repository only the decision is kept: no ".git" appears to make the folder look
// like one.
TEST_F(Rules, RecordsOnlyTheDecisionOutsideARepository) {
  const fs::path plain = sandbox_.root() / "plain";
  fs::create_directories(plain);
  const auto kept_out = set_tracked(plain.string(), false);
  ASSERT_TRUE(kept_out.has_value()) << kept_out.error();
  // `excluded` stays false although the user chose to keep the file out: there is no exclude file
  // to hold the entry.
  EXPECT_EQ(json(*kept_out), json::parse(R"({"present": false, "tracked": false, "excluded": false, "decided": true})"));
  EXPECT_FALSE(fs::exists(plain / ".git"));
}

// A link planted at the exclude file's path is replaced, never written through.
TEST_F(Rules, NeverWritesThroughALinkAtTheExcludeFile) {
  const fs::path exclude = repo_ / ".git" / "info" / "exclude";
  // The link cannot be created while a file is at that path.
  fs::remove(exclude);
  sandbox_.write(sandbox_.root() / "victim", "precious\n");
  fs::create_symlink(sandbox_.root() / "victim", exclude);
  ASSERT_TRUE(set_tracked(root(), false).has_value());
  EXPECT_EQ(read(sandbox_.root() / "victim"), "precious\n");
  EXPECT_FALSE(fs::is_symlink(exclude));
  // The old text is read through the link, then a regular file with that text and the new lines
  // takes the link's place.
  EXPECT_EQ(read(exclude), "precious\n" + std::string(exclude_lines));
}

TEST_F(Rules, CreatesTheProjectFileOnlyWhenThereIsNone) {
  ASSERT_TRUE(save_global_rules({{"version", 1}, {"rules", json::object()}}).has_value());
  const auto created = create_project_rules(root());
  ASSERT_TRUE(created.has_value()) << created.error();
  // The members come out sorted by name, "rules" before "version", because `json` keeps its
  // objects ordered by key.
  EXPECT_EQ(read(repo_ / "tevo.json"), "{\n  \"rules\": {},\n  \"version\": 1\n}\n");
  EXPECT_EQ(created->at("source"), "project");

  // An existing file is shown and left byte for byte, even though it differs from the global
  // rules.
  sandbox_.write(repo_ / "tevo.json", "{\"min_score\": 50}");
  EXPECT_EQ(create_project_rules(root())->at("value"), json({{"min_score", 50}}));
  EXPECT_EQ(read(repo_ / "tevo.json"), "{\"min_score\": 50}");

  // Through the commands, as the page calls them.
  Dispatcher dispatcher;
  register_commands(dispatcher);
  const auto call = [&](std::string_view name, const json& args) { return *dispatcher.dispatch(name, args, Call{"main", nullptr}); };
  EXPECT_EQ(call("repo_rules", {{"path", root()}})->at("present"), true);
  EXPECT_EQ(call("set_rules_tracked", {{"path", root()}, {"tracked", true}})->at("decided"), true);
  EXPECT_EQ(call("defer_rules_tracking", {{"path", root()}}), Answer(nullptr));
  EXPECT_EQ(call("rules_tracking", {{"path", root()}})->at("decided"), false);
  // Switching a rule off loosens the rules, so `tightens` must be false.
  EXPECT_EQ(call("set_rule", {{"path", root()}, {"rule", "oversized-files"}, {"field", "enabled"}, {"value", false},
                              {"why", nullptr}})
                ->at("tightens"),
            false);
  // The rule just disabled is still listed, so the count does not drop.
  EXPECT_EQ(call("rules_in_force", {{"path", root()}})->size(), 18U);
}

}  // namespace
}  // namespace tevo::app::rules
