/*
 * Checks rule edits from the request to the written file. The first tests hand a JSON document and
 * a configuration to `propose_from` through `propose_on`, without touching the disk, and compare
 * the document, the changes and the error texts that come back. The later ones put rule files in a
 * temporary `Repo` and call `propose`, which must find the file in force before it can judge the
 * edit. Error texts are compared whole or by their start, so a message reworded in the engine
 * needs the same change here.
 */
#include "engine/score/edit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "engine/base/text_file.hpp"

namespace tevo::score {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Equal to what `propose` starts from when no rule file is in force, so expected documents differ
// from it by the edited rule alone.
const json skeleton = {{"version", 1}, {"rules", json::object()}};

// The path is just a label, as no test using this helper calls write(). `current` does not follow
// from `document`: unless a case passes its own, edits are judged against the built-in rules
// whatever the document says.
Result<Proposal> propose_on(const json& document, const std::string& rule, const std::string& field,
                            const std::string& value, const std::optional<std::string>& why = std::nullopt,
                            const Config& current = Config::built_in()) {
  return propose_from("tevo.json", document, current, rule, field, value, why);
}

TEST(Edit, ProposesTheDocumentAndItsChanges) {
  const struct {
    const char* name;
    std::string rule, field, value;
    std::optional<std::string> why;
    json document;
    // Empty when the value equals the one in force: weight 20 is the built-in, so the document
    // gains the field but no change is reported.
    std::vector<Direction> directions;
  } cases[] = {
      {"a heavier weight", "shell-invocation", "weight", "25", std::nullopt,
       json::parse(R"({"version":1,"rules":{"shell-invocation":{"weight":25}}})"), {Direction::tighter}},
      {"the same weight", "shell-invocation", "weight", "20", std::nullopt,
       json::parse(R"({"version":1,"rules":{"shell-invocation":{"weight":20}}})"), {}},
      {"a parameter goes under params", "oversized-files", "max_lines", "1500", std::nullopt,
       json::parse(R"({"version":1,"rules":{"oversized-files":{"params":{"max_lines":1500}}}})"), {Direction::unclear}},
      {"a fraction stays a float", "oversized-files", "free", "2.5", std::nullopt,
       json::parse(R"({"version":1,"rules":{"oversized-files":{"free":2.5}}})"), {Direction::tighter}},
      {"enabling", "unbounded-send-sync", "enabled", "yes", "  we hold no Rc  ",
       json::parse(R"({"version":1,"rules":{"unbounded-send-sync":{"enabled":true,"why":"we hold no Rc"}}})"),
       {Direction::tighter}},
      {"a why of spaces is left out", "shell-invocation", "enabled", "0", "   ",
       json::parse(R"({"version":1,"rules":{"shell-invocation":{"enabled":false}}})"), {Direction::looser}},
  };
  for (const auto& c : cases) {
    auto proposal = propose_on(skeleton, c.rule, c.field, c.value, c.why);
    // ASSERT, since the lines below dereference the proposal. The streamed text is evaluated on
    // failure alone, so error() is not called on a proposal that succeeded.
    ASSERT_TRUE(proposal.has_value()) << c.name << ": " << proposal.error();
    EXPECT_EQ(proposal->document, c.document) << c.name;
    std::vector<Direction> directions;
    for (const auto& change : proposal->changes) directions.push_back(change.direction);
    EXPECT_EQ(directions, c.directions) << c.name;
    // An edit that changes nothing is expected to give false here: there must be a tighter change,
    // not merely no looser one.
    EXPECT_EQ(proposal->only_tightens, c.directions == std::vector{Direction::tighter}) << c.name;
    // An unclear change counts as an objection just like a looser one: max_lines 1500 gives one,
    // weight 25 none.
    EXPECT_EQ(proposal->objections().size(), std::ranges::count(c.directions, Direction::unclear) +
                                                 std::ranges::count(c.directions, Direction::looser))
        << c.name;
  }
}

TEST(Edit, RefusesWhatItCannotWrite) {
  // The extra parameter is in force but not built in, and the case using it still expects a
  // refusal, so the accepted names must not be taken from the configuration in force.
  Config with_extra = Config::built_in();
  with_extra.rules["shell-invocation"].params["extra"] = 1;  // a parameter a rule file added
  // Values count exactly as typed. The test above takes "yes" and "0" as booleans, but "True" is
  // refused here, and " 25" fails for its leading space although a why is trimmed.
  const struct {
    std::string rule, field, value;
    Config current;
    const char* message;
  } cases[] = {
      {"no-such-rule", "weight", "1", Config::built_in(), "no rule named 'no-such-rule'. `tevo config show` lists them."},
      {"shell-invocation", "enabled", "True", Config::built_in(), "enabled expects true or false, got 'True'"},
      {"shell-invocation", "weight", "heavy", Config::built_in(), "weight expects a number, got 'heavy'"},
      {"shell-invocation", "weight", " 25", Config::built_in(), "weight expects a number, got ' 25'"},
      {"shell-invocation", "weight", "inf", Config::built_in(), "weight expects a number, got 'inf'"},
      {"shell-invocation", "extra", "2", with_extra,
       "rule has no field 'extra'. It accepts weight, free, full, enabled."},
      {"oversized-files", "colour", "2", Config::built_in(),
       "rule has no field 'colour'. It accepts weight, free, full, enabled, max_lines."},
      // Lowering full to free would read as tighter, yet make every later scan fail.
      {"shell-invocation", "full", "0", Config::built_in(), "rule 'shell-invocation': full (0) must be greater than free (0)"},
      {"oversized-files", "free", "12.5", Config::built_in(),
       "rule 'oversized-files': full (12) must be greater than free (12.5)"},
  };
  for (const auto& c : cases) {
    auto proposal = propose_on(skeleton, c.rule, c.field, c.value, std::nullopt, c.current);
    ASSERT_FALSE(proposal.has_value()) << c.message;
    EXPECT_EQ(proposal.error(), c.message);
  }
}

TEST(Edit, LeavesDocumentsOfAnotherShapeAlone) {
  // Each document has a wrong type somewhere between its root and the rule. Indexing an array or a
  // number by name makes nlohmann::json throw, and indexing a null silently turns it into an
  // object, so the types must be checked before descending.
  for (const json& document : {json::parse(R"({"rules": []})"), json::parse(R"({"rules": {"shell-invocation": 3}})"),
                               json::parse(R"({"rules": null})"), json::parse(R"({"rules": {"shell-invocation": null}})"),
                               json::parse("[1, {}]")}) {
    auto proposal = propose_on(document, "shell-invocation", "weight", "25");
    ASSERT_TRUE(proposal.has_value()) << proposal.error();
    EXPECT_EQ(proposal->document, document);
    // The verdict comes from the configurations, not the document: 25 against the built-in 20 is
    // tighter even though the document stays as it was.
    EXPECT_TRUE(proposal->only_tightens);
  }
  auto params = propose_on(json::parse(R"({"rules": {"oversized-files": {"params": 7}}})"), "oversized-files",
                           "max_lines", "10");
  ASSERT_TRUE(params.has_value());
  EXPECT_EQ(params->document["rules"]["oversized-files"]["params"], 7);
}

// A repository folder of its own for each test, removed afterwards.
class Repo {
 public:
  // Must be constructed inside a running test, as current_test_info() is null elsewhere. Naming
  // the folder after the test keeps tests that run at the same time apart.
  Repo() : root_(fs::path(testing::TempDir()) / (std::string("tevo-edit-") +
                                                 testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // Clears what a run that died before its destructor may have left behind.
    fs::remove_all(root_);
    fs::create_directories(root_ / "repo");
  }
  ~Repo() { fs::remove_all(root_); }
  fs::path root() const { return root_ / "repo"; }
  // The parent of the repository, where a test can place a rule file that is found from above yet
  // still removed with the rest.
  fs::path outside() const { return root_; }
  // The temporary stream closes at the end of the statement, so the text is on disk for the next
  // read. A file that cannot be opened goes unreported, so the folder must exist.
  void write(const fs::path& path, const std::string& text) const { std::ofstream(path) << text; }

 private:
  fs::path root_;
};

// Passed in place of the default process environment, so a TEVO_CONFIG set in the shell that runs
// the tests cannot change their outcome.
const Environment no_variables = environment_of({});

TEST(Edit, ProposeStartsFromTheFileInForceAndWritesIt) {
  Repo repo;
  const fs::path target = repo.root() / "tevo.json";

  auto fresh = propose(target, repo.root(), "shell-invocation", "weight", "25", std::nullopt, no_variables);
  ASSERT_TRUE(fresh.has_value()) << fresh.error();
  EXPECT_EQ(fresh->document, json::parse(R"({"version":1,"rules":{"shell-invocation":{"weight":25}}})"));
  EXPECT_FALSE(fs::exists(target));  // nothing is written before write()
  ASSERT_TRUE(fresh->write().has_value());
  // Compared as text to pin the layout as well. nlohmann::json keeps object keys sorted, which
  // puts "rules" before "version".
  EXPECT_EQ(read_text(target, rule_file_bytes), "{\n  \"rules\": {\n    \"shell-invocation\": {\n      \"weight\": 25\n    }\n  },\n"
                               "  \"version\": 1\n}\n");

  // The next proposal edits the file it finds, keeping everything else in it.
  repo.write(target, R"({"version": 1, "min_score": 70, "rules": {"shell-invocation": {"weight": 25}}, "editor": {"x": 1}})");
  auto next = propose(target, repo.root(), "oversized-files", "max_lines", "1500", std::nullopt, no_variables);
  ASSERT_TRUE(next.has_value()) << next.error();
  // On a missing key this operator[] adds a null, so a lost setting shows as a failed comparison
  // rather than an exception.
  EXPECT_EQ(next->document["min_score"], 70);
  EXPECT_EQ(next->document["editor"], json({{"x", 1}}));
  EXPECT_EQ(next->document["rules"]["shell-invocation"]["weight"], 25);
  EXPECT_EQ(next->document["rules"]["oversized-files"]["params"]["max_lines"], 1500);
}

TEST(Edit, ANewFileKeepsTheSettingsOfTheRuleFileInForce) {
  Repo repo;
  const fs::path target = repo.root() / "tevo.json";
  const std::string in_force = R"({"version": 1, "exclude": ["vendor/"], "rules": {"shell-invocation": {"weight": 25}}})";
  // Removes the file after each proposal so that the next call finds just its own. ASSERT needs a
  // function returning void, so a failure is noted with EXPECT and yields a null document, which
  // then fails the comparison too.
  const auto starts_from = [&](const fs::path& file, const Environment& env) {
    repo.write(file, in_force);
    auto proposal = propose(target, repo.root(), "unbounded-send-sync", "enabled", "true", std::nullopt, env);
    fs::remove(file);
    EXPECT_TRUE(proposal.has_value()) << proposal.error();
    return proposal ? proposal->document : json();
  };
  json expected = json::parse(in_force);
  expected["rules"]["unbounded-send-sync"] = {{"enabled", true}};

  EXPECT_EQ(starts_from(repo.root() / ".tevo.json", no_variables), expected);
  EXPECT_EQ(starts_from(repo.outside() / "tevo.json", no_variables), expected);  // a parent folder's
  const fs::path named = repo.outside() / "named.json";
  EXPECT_EQ(starts_from(named, environment_of({{"TEVO_CONFIG", named.string()}})), expected);
}

// An override in the environment is no standard of the repository: with the file at 30 and
// the variable at 5, setting 10 lowers the file's weight and must read as looser.
TEST(Edit, ProposalsAreJudgedAgainstTheFileNotTheEnvironment) {
  Repo repo;
  const fs::path target = repo.root() / "tevo.json";
  repo.write(target, R"({"version": 1, "rules": {"shell-invocation": {"weight": 30}}})");
  const Environment lowered = environment_of({{"TEVO_RULE_SHELL_INVOCATION_WEIGHT", "5"},
                                              {"TEVO_RULE_SHELL_INVOCATION_ENABLED", "false"}});
  auto proposal = propose(target, repo.root(), "shell-invocation", "weight", "10", std::nullopt, lowered);
  ASSERT_TRUE(proposal.has_value()) << proposal.error();
  ASSERT_EQ(proposal->changes.size(), 1u);
  EXPECT_EQ(proposal->changes[0].direction, Direction::looser);
  // Tells which value was compared: 30 is the file's, while 5 would be the variable's and 20 the
  // built-in.
  EXPECT_EQ(proposal->changes[0].before, "30");
  EXPECT_FALSE(proposal->only_tightens);

  // Nor does a disabling variable make enabling the rule look like a change.
  auto enable = propose(target, repo.root(), "shell-invocation", "enabled", "true", std::nullopt, lowered);
  ASSERT_TRUE(enable.has_value()) << enable.error();
  // The file does not mention enabled and the built-in rule is on, so this goes from true to true.
  EXPECT_TRUE(enable->changes.empty());
}

// Values a rule file cannot hold are refused before anything is written.
TEST(Edit, RefusesValuesOutsideTheirRange) {
  Repo repo;
  const fs::path target = repo.root() / "tevo.json";
  const struct {
    const char* field;
    const char* value;
    // Only the start, because 1e300 is written out in digits. It is finite, so it passes the
    // number check that stops "inf" and fails on the range instead.
    const char* starts;
  } cases[] = {
      {"weight", "1e300", "rule 'shell-invocation': weight (1000000000"},
      {"weight", "-30", "rule 'shell-invocation': weight (-30) must be a number from 0 to 100"},
      {"free", "-1", "rule 'shell-invocation': free (-1) must be a number of 0 or more"},
  };
  for (const auto& c : cases) {
    auto proposal = propose(target, repo.root(), "shell-invocation", c.field, c.value, std::nullopt, no_variables);
    ASSERT_FALSE(proposal.has_value()) << c.value;
    EXPECT_THAT(proposal.error(), StartsWith(c.starts));
  }
}

TEST(Edit, ProposeReportsUnreadableFiles) {
  Repo repo;
  const fs::path other = repo.root() / "other.json";
  repo.write(other, "{ not json");
  auto broken = propose(other, repo.root(), "shell-invocation", "weight", "25", std::nullopt, no_variables);
  ASSERT_FALSE(broken.has_value());
  // The reader takes the n for the start of null and stops at the o, the fourth character.
  EXPECT_THAT(broken.error(), StartsWith(other.string() + " is not valid JSON: parse error at line 1, column 4"));

  // A rule file nested 10 000 deep once made the writer produce 200 MB; 100 000 crashed it.
  const fs::path deep = repo.root() / "deep.json";
  repo.write(deep, R"({"version": 1, "x": )" + std::string(10000, '[') + std::string(10000, ']') + "}");
  auto nested = propose(deep, repo.root(), "shell-invocation", "weight", "25", std::nullopt, no_variables);
  ASSERT_FALSE(nested.has_value());
  // The object is level 1 and 20 characters precede the brackets, so the 64th bracket opens level
  // 65 at column 20 + 64 = 84.
  EXPECT_EQ(nested.error(), deep.string() + " is not valid JSON: nesting deeper than 64 levels at line 1, column 84");

  const fs::path in_folder = repo.root() / "missing" / "tevo.json";
  // Succeeds because a missing file is no error when proposing, even in a missing folder; write()
  // does not create the folder, so the failure appears there.
  auto proposal = propose(in_folder, repo.root(), "shell-invocation", "weight", "25", std::nullopt, no_variables);
  ASSERT_TRUE(proposal.has_value()) << proposal.error();
  auto written = proposal->write();
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), in_folder.string() + ": No such file or directory");
}

}  // namespace
}  // namespace tevo::score
