/*
 * Calls the tools directly, without the JSON-RPC layer, on small Rust packages written to
 * temporary folders. The listing is pinned word for word, since its text is what an agent goes by
 * when it picks a tool. The reading tools are compared with the report that the same session
 * gives. For `propose_rule` the tests look at the reply and also at `tevo.json` on disk, because a
 * refusal has to leave the folder without a new or changed rule file. Most calls go through
 * `call_tool`, which separates a failure's sentence from a success's JSON.
 */
#include "engine/mcp/tools.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/base/text_file.hpp"
#include "engine/score/config.hpp"
#include "tests/support/test_repo.hpp"

namespace tevo::mcp {
namespace {

using testing_support::Repo;
using testing_support::WithoutTevoVariables;
using testing_support::write_shell_package;

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Calls `tool` on the repository with `arguments`; a success gives its JSON, a failure its text.
struct Called {
  // Taken from the result's `isError`. When it is true, `value` stays null and `text` holds the
  // sentence.
  bool failed = false;
  json value;        // the parsed result, on success
  std::string text;  // the result text as sent
};

Called call_tool(Session& session, const std::string& tool, json arguments) {
  const json result = call(session, {{"name", tool}, {"arguments", std::move(arguments)}});
  Called out;
  // A success leaves `isError` out, so its absence has to read as false.
  out.failed = result.value("isError", false);
  out.text = result.at("content").at(0).at("text").get<std::string>();
  // A failure's text is a sentence and no JSON, so parsing it would throw.
  if (!out.failed) out.value = json::parse(out.text);
  return out;
}

json at(const Repo& repo, json arguments = json::object()) {
  // This overwrites a `path` already in the arguments. A case that needs another path has to set
  // it afterwards or build its arguments without this helper.
  arguments["path"] = repo.root().string();
  return arguments;
}

// The order is part of what is checked, and the tests below rely on it when they pick tools by
// position, such as 3 for `propose_rule` and 4 for `explain`.
TEST(List, NamesTheFiveToolsInOrder) {
  const json tools = list();
  std::vector<std::string> names;
  for (const json& tool : tools.at("tools")) names.push_back(tool.at("name"));
  EXPECT_THAT(names, ElementsAre("score", "findings", "rules", "propose_rule", "explain"));
}

TEST(List, DescribesEachToolWordForWord) {
  // In the order of `list()`, because the loop below compares by position. The neighbouring
  // literals in the fourth entry join into one string.
  const char* descriptions[] = {
      "Category scores for the tree on disk, plus how long the scan took.",
      "The findings. Optional rule and file filters. Each finding includes its rule and category.",
      "Every rule in force: what it measures, what to do about it, its weight, and whether it is deducting anything.",
      "Raise the standard: change a rule, but only in the direction that makes it stricter. A change that would "
      "lower it is refused and the reason is returned — only a person may loosen a rule. Say why; the reason is kept "
      "beside the rule in tevo.json.",
      "One rule, named, in full, plus its findings in this repository.",
  };
  const json tools = list().at("tools");
  for (std::size_t i = 0; i < std::size(descriptions); ++i) EXPECT_EQ(tools.at(i).at("description"), descriptions[i]);
  EXPECT_EQ(tools.at(1).at("inputSchema").at("properties").at("file"),
            json({{"type", "string"}, {"description", "Only findings in this file."}}));
  EXPECT_EQ(tools.at(4).at("inputSchema").at("properties").at("rule"),
            json({{"type", "string"}, {"description", "The rule to explain, for example exit-in-library."}}));
}

// Compares the whole tool object, so an added or missing member fails as well as a changed word.
// The order of the keys does not matter, as both sides are parsed JSON. `value` has a description
// but no type, since it may be a number or a boolean.
TEST(List, GivesProposeRuleInFull) {
  const json expected = json::parse(R"({
    "name": "propose_rule",
    "description": "Raise the standard: change a rule, but only in the direction that makes it stricter. A change that would lower it is refused and the reason is returned — only a person may loosen a rule. Say why; the reason is kept beside the rule in tevo.json.",
    "inputSchema": {
      "type": "object",
      "properties": {
        "path": {"type": "string", "description": "Repository root. Defaults to the current working directory."},
        "rule": {"type": "string", "description": "The rule to change, for example oversized-files."},
        "field": {"type": "string", "description": "weight, free, full, enabled, or one of the rule's own parameters. Call explain to see them."},
        "value": {"description": "The new value. A number, or true/false for enabled."},
        "because": {"type": "string", "description": "Why this rule should be stricter. Kept in tevo.json beside the rule, for whoever reads it next."}
      },
      "required": ["rule", "field", "value", "because"]
    },
    "annotations": {"readOnlyHint": false, "destructiveHint": false, "idempotentHint": true}
  })");
  EXPECT_EQ(list().at("tools").at(3), expected);
  // `path` is not required, because the working directory stands in for it. For `explain` that
  // leaves the rule as the one required argument.
  EXPECT_EQ(list().at("tools").at(4).at("inputSchema").at("required"), json::array({"rule"}));
  EXPECT_EQ(list().at("tools").at(0).at("annotations"), json({{"readOnlyHint", true}}));
}

// The name is checked before the report is fetched, so these calls need no repository. A name that
// is a number is treated like a missing one.
TEST(Call, NamesTheToolItCannotFind) {
  const struct {
    json params;
    const char* message;
  } cases[] = {
      {json::object(), "tools/call needs the name of a tool."},
      {{{"name", ""}}, "tools/call needs the name of a tool."},
      {{{"name", 5}}, "tools/call needs the name of a tool."},
      {{{"name", "lint"}}, "there is no tool named 'lint'. tevo mcp has score, findings, rules, explain and propose_rule."},
  };
  for (const auto& c : cases) {
    Session session;
    // The extra braces around the text item make `content` a list of one object, which is the
    // shape `call` returns.
    EXPECT_EQ(call(session, c.params),
              json({{"content", {{{"type", "text"}, {"text", c.message}}}}, {"isError", true}}))
        << c.params;
  }
}

TEST(Call, ReadToolsReportAnUnreadablePath) {
  WithoutTevoVariables clean;
  // A path under the temporary folder that the test does not create.
  const fs::path missing = fs::path(testing::TempDir()) / "tevo-mcp-nowhere";
  for (const char* tool : {"score", "findings", "rules", "explain", "propose_rule"}) {
    Session session;
    // `propose_rule` gets neither a field nor a value here and still reports the path: the report
    // is fetched before its own arguments are looked at.
    const auto called = call_tool(session, tool, {{"path", missing.string()}, {"rule", "shell-invocation"}});
    EXPECT_TRUE(called.failed);
    EXPECT_EQ(called.text, "could not read " + missing.string() + ": No such file or directory") << tool;
  }
}

// The system cuts a name at its NUL byte: "<repo>\0junk" would scan <repo>, and ".\0" once
// listed the same folder without end.
TEST(Call, RefusesAPathHoldingANulByte) {
  WithoutTevoVariables clean;
  Repo repo;
  // With a manifest in place the folder can be scanned. If the path were cut at its NUL byte, the
  // calls would find a real repository, so the failure can be put down to the path.
  repo.write("Cargo.toml", "[package]\nname = \"a\"\nversion = \"0.1.0\"\n");
  using namespace std::string_literals;
  // The `s` suffix keeps the bytes after the NUL. As a plain literal, "\0junk" would be taken for
  // an empty string and the case would test an ordinary path.
  for (const std::string& path : {".\0"s, repo.root().string() + "\0junk"s}) {
    for (const char* tool : {"score", "findings", "rules", "explain", "propose_rule"}) {
      Session session;
      const auto called = call_tool(session, tool, {{"path", path}, {"rule", "shell-invocation"}, {"field", "weight"},
                                                    {"value", 25}, {"because", "servers"}});
      EXPECT_TRUE(called.failed) << tool;
      // Both sides are `std::string`, so the comparison goes on past the NUL byte, and the message
      // must repeat the whole path as given.
      EXPECT_EQ(called.text, path + " is not a valid path") << tool;
    }
  }
  // The arguments were complete for `propose_rule`, which would raise the weight from 20 to 25 and
  // create this file if it accepted the path.
  EXPECT_FALSE(fs::exists(repo.root() / "tevo.json"));
}

// The whole disk is no repository: scanning it would hold the server for minutes, and a rule
// file there would govern every repository on the machine.
TEST(Call, RefusesTheFileSystemsRoot) {
  WithoutTevoVariables clean;
  // The machine may already have such a file, so its presence is compared before and after instead
  // of being ruled out.
  const bool had_rules = fs::exists("/tevo.json");
  // On a POSIX system the parent of the root is the root itself, so going up further than the
  // temporary folder is deep still ends at "/".
  const std::string up_to_root = fs::path(testing::TempDir()).lexically_normal().string() + "/../../../../../../../..";
  for (const std::string& path : {std::string("/"), std::string("//."), up_to_root}) {
    for (const char* tool : {"score", "findings", "rules", "explain", "propose_rule"}) {
      Session session;
      const auto called = call_tool(session, tool, {{"path", path}, {"rule", "shell-invocation"}, {"field", "weight"},
                                                    {"value", 25}, {"because", "servers"}});
      EXPECT_TRUE(called.failed) << tool;
      // The message repeats the path as the agent wrote it, not the "/" that it resolves to.
      EXPECT_EQ(called.text, path + " is the file system's root; name a repository") << tool;
    }
  }
  EXPECT_EQ(fs::exists("/tevo.json"), had_rules);
}

TEST(Call, NoToolWorksOnAFolderThatCannotBeScanned) {
  WithoutTevoVariables clean;
  Repo repo;  // no Cargo.toml
  Session session;
  // The proposal itself is complete and would tighten the rule. It still fails, with the scan's
  // own message, because `call` gets the report before it turns to `propose_rule`.
  const auto called = call_tool(session, "propose_rule",
                                {{"path", repo.root().string()}, {"rule", "shell-invocation"}, {"field", "weight"},
                                 {"value", 25}, {"because", "servers"}});
  EXPECT_TRUE(called.failed);
  EXPECT_EQ(called.text, "cargo metadata: no Cargo.toml anywhere in the snapshot");
  EXPECT_FALSE(fs::exists(repo.root() / "tevo.json"));
}

TEST(Score, GivesTheScoresAndTheScanIndented) {
  WithoutTevoVariables clean;
  Repo repo;
  write_shell_package(repo);
  repo.settle();  // so that both calls read the one cached report
  Session session;
  const auto called = call_tool(session, "score", at(repo));
  ASSERT_FALSE(called.failed) << called.text;
  // Asked from the same session, so it is the report that the tool read. The scan part includes
  // how long the scan took, which a second scan would hardly repeat to the digit.
  const auto report = session.report_for(at(repo));
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(called.value, json({{"scores", report->at("scores")}, {"scan", report->at("scan")}}));
  // Parsing the text and writing it out again with an indent of two must give the same bytes,
  // which pins the layout of the text.
  EXPECT_EQ(called.text, called.value.dump(2));
  // The package has one shell call, found by `shell-invocation` at its weight of 20.
  EXPECT_EQ(called.value.at("scores").at("security"), 80);
}

// Three files in two crates hold the same shell call, so a rule filter alone finds all three, and
// the file filter then has to tell them apart by path.
TEST(Findings, FiltersByRuleAndFile) {
  WithoutTevoVariables clean;
  Repo repo;
  // The four leading spaces matter, because a finding quotes its source line with the indentation.
  const std::string spawn = "    std::process::Command::new(\"/bin/sh\").status().ok();\n";
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"crates/app\", \"crates/tool\"]\n")
      .write("crates/app/Cargo.toml", "[package]\nname = \"app\"\nversion = \"0.1.0\"\n")
      .write("crates/app/src/main.rs", "mod domain;\nfn main() {\n" + spawn + "}\n")
      .write("crates/app/src/domain.rs", "pub fn run() {\n" + spawn + "}\n")
      .write("crates/tool/Cargo.toml", "[package]\nname = \"tool\"\nversion = \"0.1.0\"\n")
      .write("crates/tool/src/main.rs", "fn main() {\n" + spawn + "}\n");
  const std::string app_main = "crates/app/src/main.rs";
  const std::string domain = "crates/app/src/domain.rs";
  const std::string tool_main = "crates/tool/src/main.rs";

  // Backslashes count as slashes, so "app\\src\\main.rs" finds crates/app/src/main.rs. A filter
  // has to cover whole path parts: "main.rs" finds two files and leaves domain.rs out, and "rs"
  // finds none. In the same way "shell" is no rule name, while the security/ prefix is accepted.
  // The number 3 is ignored, so that case gives the same three files as no file filter.
  const struct {
    json filters;
    // In the order the findings must come, here by path: domain.rs stands before main.rs, and app
    // before tool.
    std::vector<std::string> files;
  } cases[] = {
      {{{"rule", "shell-invocation"}}, {domain, app_main, tool_main}},
      {{{"rule", "security/shell-invocation"}}, {domain, app_main, tool_main}},
      {{{"rule", "shell"}}, {}},
      {{{"rule", "shell-invocation"}, {"file", "app\\src\\main.rs"}}, {app_main}},
      {{{"rule", "shell-invocation"}, {"file", "src\\main.rs"}}, {app_main, tool_main}},
      {{{"rule", "shell-invocation"}, {"file", "main.rs"}}, {app_main, tool_main}},
      {{{"rule", "shell-invocation"}, {"file", "crates/app/src/domain.rs"}}, {domain}},
      {{{"rule", "shell-invocation"}, {"file", "rs"}}, {}},
      {{{"rule", "shell-invocation"}, {"file", 3}}, {domain, app_main, tool_main}},  // not a filter
  };
  Session session;
  for (const auto& c : cases) {
    const auto called = call_tool(session, "findings", at(repo, c.filters));
    ASSERT_FALSE(called.failed) << called.text;
    std::vector<std::string> files;
    for (const json& finding : called.value.at("findings")) {
      EXPECT_EQ(finding.at("rule"), "shell-invocation");
      EXPECT_EQ(finding.at("category"), "security");
      // The quoted line comes without its line feed, which `substr` takes off the written one.
      EXPECT_EQ(finding.at("text"), spawn.substr(0, spawn.size() - 1));
      files.push_back(finding.at("file"));
    }
    // The matcher checks order and count, so a repeated finding fails too.
    EXPECT_THAT(files, ElementsAreArray(c.files)) << c.filters;
  }
}

TEST(Findings, WithoutFiltersListsEveryRulesFindings) {
  WithoutTevoVariables clean;
  Repo repo;
  write_shell_package(repo);
  Session session;
  const auto called = call_tool(session, "findings", at(repo));
  ASSERT_FALSE(called.failed) << called.text;
  const json report = session.report_for(at(repo)).value();
  std::size_t listed = 0;
  // The tool flattens the findings of the listed rules into one list, so its length must be the
  // sum of theirs.
  for (const json& rule : report.at("rules")) listed += rule.at("findings").size();
  EXPECT_EQ(called.value.at("findings").size(), listed);
  // Without this, a report with no findings would pass as 0 equal to 0.
  EXPECT_GE(listed, 1U);
}

TEST(Rules, SumsUpEachEnabledRule) {
  WithoutTevoVariables clean;
  Repo repo;
  write_shell_package(repo);
  Session session;
  const auto called = call_tool(session, "rules", at(repo));
  ASSERT_FALSE(called.failed) << called.text;
  const json& rules = called.value.at("rules");
  // The projection reads each rule's name, and the wanted name is wrapped in `json` so that both
  // sides have the same type.
  const auto shell = std::ranges::find(rules, json("shell-invocation"), [](const json& r) { return r.at("name"); });
  // Stops the test here, because the lines below dereference the iterator.
  ASSERT_NE(shell, rules.end());
  EXPECT_EQ(shell->at("category"), "security");
  EXPECT_EQ(shell->at("weight"), 20.0);
  EXPECT_EQ(shell->at("deducting"), true);
  // A count of six keeps the summary short: a member such as `findings` slipping in would fail
  // here.
  EXPECT_EQ(shell->size(), 6U);  // name, category, describes, remedy, weight, deducting
  // This rule is disabled unless configured otherwise, so it appears in the configuration but not
  // among the listed rules.
  EXPECT_EQ(std::ranges::count(rules, json("unbounded-send-sync"), [](const json& r) { return r.at("name"); }), 0);
}

TEST(Explain, AnswersForListedAndDisabledRules) {
  WithoutTevoVariables clean;
  Repo repo;
  write_shell_package(repo);
  Session session;
  // Copied out, because the report is a temporary that is gone at the end of this statement.
  const json configured = session.report_for(at(repo))->at("config").at("rules");

  // Spaces around the name are trimmed and the prefix is accepted. For a listed rule the answer
  // gives the report's own id, not the spelling that was asked for.
  const auto listed = call_tool(session, "explain", at(repo, {{"rule", " security/shell-invocation "}}));
  ASSERT_FALSE(listed.failed) << listed.text;
  EXPECT_EQ(listed.value.at("name"), "shell-invocation");
  EXPECT_EQ(listed.value.at("deducting"), true);
  ASSERT_EQ(listed.value.at("findings").size(), 1U);
  // The shell call is on the second line of the package's source file.
  EXPECT_EQ(listed.value.at("findings").at(0).at("line"), 2);

  const json& sync = configured.at("unbounded-send-sync");
  // The cases below are about a disabled rule. Were it enabled, they would take the path for
  // listed rules and check something else.
  ASSERT_EQ(sync.at("enabled"), false);
  // The plain name is found as a key of the configuration. The prefixed one has no such key and is
  // matched by comparing it with each id.
  for (const char* name : {"unbounded-send-sync", "security/unbounded-send-sync"}) {
    const auto disabled = call_tool(session, "explain", at(repo, {{"rule", name}}));
    ASSERT_FALSE(disabled.failed) << disabled.text;
    // The answer repeats the name as asked, so the prefixed call gets the prefix back. The
    // remaining values come from the configuration, with nothing deducted and no findings.
    EXPECT_EQ(disabled.value, json({{"name", name},
                                    {"category", sync.at("category")},
                                    {"describes", sync.at("describes")},
                                    {"remedy", sync.at("remedy")},
                                    {"weight", sync.at("weight")},
                                    {"deducting", false},
                                    {"findings", json::array()}}));
  }
}

TEST(Explain, FailsWithoutAKnownRule) {
  WithoutTevoVariables clean;
  Repo repo;
  write_shell_package(repo);
  // A blank name counts as no name, and a name that matches nothing gets a message of its own,
  // which repeats it.
  const struct {
    json arguments;
    const char* message;
  } cases[] = {
      {json::object(), "explain needs the name of a rule."},
      {{{"rule", "  "}}, "explain needs the name of a rule."},
      {{{"rule", "no-such-rule"}}, "there is no rule named 'no-such-rule' in this tree. Call rules to see the ones in force."},
  };
  Session session;
  for (const auto& c : cases) {
    const auto called = call_tool(session, "explain", at(repo, c.arguments));
    EXPECT_TRUE(called.failed);
    EXPECT_EQ(called.text, c.message) << c.arguments;
  }
}

// A complete proposal for `shell-invocation`. The reason is padded with spaces, so that its
// trimming shows in the reply and in the file.
json raise_shell_weight(const Repo& repo, json value) {
  return at(repo, {{"rule", "shell-invocation"}, {"field", "weight"}, {"value", std::move(value)},
                   {"because", "  Shelling out hides what runs.  "}});
}

TEST(ProposeRule, WritesATighterRuleAndRescansAfterwards) {
  WithoutTevoVariables clean;
  Repo repo;
  write_shell_package(repo);
  Session session;
  ASSERT_FALSE(call_tool(session, "score", at(repo)).failed);  // fills the cache

  const auto raised = call_tool(session, "propose_rule", raise_shell_weight(repo, 25));
  ASSERT_FALSE(raised.failed) << raised.text;
  // The tool resolves the root before it names the file, and a temporary folder may be reached
  // through a symbolic link, so the expected path is resolved as well.
  const fs::path file = fs::canonical(repo.root()) / "tevo.json";
  // The value comes back as a number, while `before` and `after` are texts. The 20 is the rule's
  // weight without a rule file.
  EXPECT_EQ(raised.value, json({{"written", file.string()},
                                {"rule", "shell-invocation"},
                                {"field", "weight"},
                                {"value", 25},
                                {"because", "Shelling out hides what runs."},
                                {"changes", {{{"rule", "shell-invocation"},
                                              {"field", "weight"},
                                              {"before", "20"},
                                              {"after", "25"},
                                              {"direction", "tighter"},
                                              {"why", "more points are at stake"}}}},
                                {"note", "The standard is now stricter. Re-run score to see what it cost."}}));
  // Compared as parsed JSON, so the layout of the file is left open. The reason is stored under
  // `why`, and no other rule or field is written.
  EXPECT_EQ(json::parse(read_text(file, score::rule_file_bytes).value()),
            json::parse(R"({"version": 1, "rules": {"shell-invocation":
                              {"weight": 25, "why": "Shelling out hides what runs."}}})"));

  // The cache was emptied: the next tool call scans with the new weight.
  const auto explained = call_tool(session, "explain", at(repo, {{"rule", "shell-invocation"}}));
  // `explain` reads the weight from the report, so 25 means that the report was made after the
  // write.
  EXPECT_EQ(explained.value.at("weight"), 25.0);

  // The text "25" is the same value as the number written before. Proposing a rule that is already
  // in force is a failure, not a silent success.
  const auto again = call_tool(session, "propose_rule", raise_shell_weight(repo, "25"));
  EXPECT_TRUE(again.failed);
  EXPECT_EQ(again.text, "shell-invocation.weight is already that. Nothing to change.");
}

// Without a rule file the weight is 20 and `max_lines` is 1000, and the cases move away from
// those. Going from 20 to 10 or switching the rule off is a known loosening. For 1000 to 1500 the
// direction is unknown, so the message says that the change cannot be shown to raise the standard.
// Proposing 20 again changes nothing.
TEST(ProposeRule, RefusesWhatDoesNotProvablyTighten) {
  WithoutTevoVariables clean;
  const struct {
    const char* rule;
    const char* field;
    json value;
    std::string message;
  } cases[] = {
      {"shell-invocation", "weight", 20, "shell-invocation.weight is already that. Nothing to change."},
      {"shell-invocation", "weight", 10,
       "Refused: this would lower the standard, and only a person may do that.\n"
       "  shell-invocation.weight 20 → 10: fewer points are at stake\n"
       "You may make shell-invocation stricter. If this change is the right one, say so to the person you are "
       "working with and let them run: tevo config set shell-invocation.weight <value>"},
      {"shell-invocation", "enabled", false,
       "Refused: this would lower the standard, and only a person may do that.\n"
       "  shell-invocation.enabled true → false: a rule that was on is now off\n"
       "You may make shell-invocation stricter. If this change is the right one, say so to the person you are "
       "working with and let them run: tevo config set shell-invocation.enabled <value>"},
      {"oversized-files", "max_lines", 1500,
       "Refused: this cannot be shown to raise the standard, so only a person may make it.\n"
       "  oversized-files.params.max_lines 1000 → 1500: which way a parameter tightens depends on what it measures\n"
       "You may make oversized-files stricter. If this change is the right one, say so to the person you are "
       "working with and let them run: tevo config set oversized-files.max_lines <value>"},
  };
  for (const auto& c : cases) {
    // A new repository for each case, so that a file written by one could not change what the next
    // is measured against.
    Repo repo;
    write_shell_package(repo);
    Session session;
    const auto called = call_tool(session, "propose_rule",
                                  at(repo, {{"rule", c.rule}, {"field", c.field}, {"value", c.value}, {"because", "x"}}));
    EXPECT_TRUE(called.failed);
    EXPECT_EQ(called.text, c.message);
    // The refusal has to come before the write: the folder still has no rule file.
    EXPECT_FALSE(fs::exists(repo.root() / "tevo.json")) << c.message;
  }
}

// An agent whose server runs with a variable lowering a rule may not write that lowering into
// the file: the file's 30 is the standard, not the variable's 5.
TEST(ProposeRule, TheFileIsTheStandardNotTheEnvironment) {
  WithoutTevoVariables clean;
  Repo repo;
  write_shell_package(repo);
  repo.write("tevo.json", R"({"version": 1, "rules": {"shell-invocation": {"weight": 30}}})");
  ::setenv("TEVO_RULE_SHELL_INVOCATION_WEIGHT", "5", 1);
  Session session;
  // Against the variable's 5 a weight of 10 would look like a raise. Against the 30 in the file it
  // is a drop, and that is what it must be judged by.
  const auto called = call_tool(session, "propose_rule",
                                at(repo, {{"rule", "shell-invocation"}, {"field", "weight"}, {"value", 10}, {"because", "x"}}));
  ::unsetenv("TEVO_RULE_SHELL_INVOCATION_WEIGHT");
  EXPECT_TRUE(called.failed);
  // The message quotes 30 as the old weight, which shows where the comparison started.
  EXPECT_THAT(called.text, HasSubstr("  shell-invocation.weight 30 → 10: fewer points are at stake\n"));
  // The refused proposal left the number in the file as it was.
  EXPECT_EQ(json::parse(read_text(repo.root() / "tevo.json", score::rule_file_bytes).value())["rules"]["shell-invocation"]["weight"], 30);
}

TEST(ProposeRule, NeedsEveryArgument) {
  WithoutTevoVariables clean;
  Repo repo;
  write_shell_package(repo);
  // Complete and acceptable as it stands. Each case spoils one member of a copy, so the message
  // can be put down to that member.
  const json full = raise_shell_weight(repo, 25);
  const std::string because =
      "propose_rule needs `because`: why this rule should be stricter. It is kept in tevo.json beside the rule.";
  const std::string value = "propose_rule needs a value: a number, or true/false for enabled.";
  const fs::path missing = repo.root() / "missing";
  // Most cases fail on the tool's own argument checks. "25 points" and the rule "shell" pass those
  // and are refused when the proposal is built, so their messages come from there. The missing
  // path fails earlier, when the report is fetched.
  const struct {
    const char* member;
    json replacement;  // null removes the member
    std::string message;
  } cases[] = {
      {"rule", nullptr, "propose_rule needs the name of a rule."},
      {"rule", " ", "propose_rule needs the name of a rule."},
      {"field", 1, "propose_rule needs the name of a field."},
      {"because", nullptr, because},
      {"because", "   ", because},
      {"value", nullptr, value},
      {"value", json::array({25}), value},
      {"value", json::object(), value},
      {"value", "25 points", "weight expects a number, got '25 points'"},
      {"rule", "shell", "no rule named 'shell'. `tevo config show` lists them."},
      {"path", missing.string(), "could not read " + missing.string() + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    json arguments = full;
    // Null marks a member to remove, so a member that is itself null cannot be put in this table
    // and is tried after the loop.
    if (c.replacement.is_null()) {
      arguments.erase(c.member);
    } else {
      arguments[c.member] = c.replacement;
    }
    // The repository is shared by the cases, the session is not.
    Session session;
    const auto called = call_tool(session, "propose_rule", arguments);
    EXPECT_TRUE(called.failed);
    EXPECT_EQ(called.text, c.message) << arguments;
  }
  // A null value is no value either.
  json null_value = full;
  null_value["value"] = nullptr;
  Session session;
  EXPECT_EQ(call_tool(session, "propose_rule", null_value).text, value);
  // Checked once at the end, which covers each call above, since they all worked on this one
  // repository or on a missing folder inside it.
  EXPECT_FALSE(fs::exists(repo.root() / "tevo.json"));
}

// A prefix may stand on either side and may have several parts. Two different prefixes do not
// match even when the last parts agree, and "shell" is not enough for shell-invocation. A name
// ending in "/" has an empty last part, so it does not match the name without the slash.
TEST(SameRule, MatchesAcrossAPrefix) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"shell-invocation", "shell-invocation", true},
      {"security/shell-invocation", "shell-invocation", true},
      {"shell-invocation", "rust/security/shell-invocation", true},
      {"security/shell-invocation", "quality/shell-invocation", false},
      {"shell-invocation", "shell", false},
      {"shell-invocation/", "shell-invocation", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_rule(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace tevo::mcp
