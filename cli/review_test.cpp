// Scoring for review: findings of changed files only, and the exit status of each combination
// of a baseline, a minimum score and --changed, on real git repositories.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "cli/run_tevo.hpp"
#include "tests/support/environment.hpp"
#include "tests/support/git_sandbox.hpp"
#include "tests/support/test_repo.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;
using testing_support::GitSandbox;
using ::testing::HasSubstr;
using ::testing::Not;

// A committed workspace at `below` inside a repository, then edited: src/kept.rs, unchanged,
// spawns /bin/sh; src/edited.rs, modified, spawns /bin/bash; src/added.rs, new, spawns /bin/zsh.
class Reviewed {
 public:
  // Lays down the committed state first and edits afterwards, so git has a last commit to compare
  // with. With `below` empty, top_ / "" names the repository's own folder with a trailing
  // separator; with "crates/ws" the workspace sits two folders deeper.
  explicit Reviewed(const std::string& below = "") : top_(sandbox_.repository("repo")), workspace_(top_ / below) {
    write("Cargo.toml", "[package]\nname = \"p\"\n");
    write("src/lib.rs", "mod kept;\nmod edited;\n");
    write("src/kept.rs", "pub fn kept() {\n    std::process::Command::new(\"/bin/sh\");\n}\n");
    write("src/edited.rs", "pub fn edited() {}\n");
    // Run from the repository's top, so that "." takes in the workspace at whatever depth it lies.
    sandbox_.git(top_, {"add", "."});
    sandbox_.git(top_, {"commit", "-q", "-m", "the workspace"});
    // Comes after the commit and is never staged. The committed version spawns nothing, so this
    // file's finding exists only in the working tree.
    write("src/edited.rs", "pub fn edited() {\n    std::process::Command::new(\"/bin/bash\");\n}\n");
  }
  // Leaves added.rs untracked, since nothing runs `git add` again. lib.rs is rewritten too and so
  // counts as changed, but it spawns nothing and adds no finding to the expected lists.
  void add_file() {
    write("src/lib.rs", "mod kept;\nmod edited;\nmod added;\n");
    write("src/added.rs", "pub fn added() {\n    std::process::Command::new(\"/bin/zsh\");\n}\n");
  }
  std::string workspace() const { return workspace_.string(); }
  // A file outside the repository, so that it is no change of it.
  std::string outside(const std::string& name) const { return (sandbox_.root() / name).string(); }

 private:
  void write(const std::string& path, const std::string& text) const { sandbox_.write(workspace_ / path, text); }
  // Members are initialised in the order declared here, whatever the constructor's list says: top_
  // calls sandbox_.repository() and workspace_ is built from top_, so these three must keep their
  // order.
  GitSandbox sandbox_;
  std::filesystem::path top_;
  std::filesystem::path workspace_;
};

// "<what> in <file>" of each finding a JSON report lists.
std::vector<std::string> listed(const json& report) {
  // Filled in the report's own order, rule by rule, so comparing two of these lists checks the
  // order of findings as well as their presence. A rule without findings adds nothing.
  std::vector<std::string> found;
  for (const json& rule : report["rules"]) {
    for (const json& finding : rule["findings"]) {
      found.push_back(fmt::format("{} in {}", finding["what"].get<std::string>(), finding["file"].get<std::string>()));
    }
  }
  return found;
}

TEST(Changed, ListsOnlyTheFindingsOfFilesAddedOrModified) {
  // The second round puts the workspace below the repository's top while the expected names stay
  // the same, relative to the workspace. A changed path counted from the repository's top, such as
  // crates/ws/src/edited.rs, would match none of them.
  for (const std::string below : {"", "crates/ws"}) {
    SCOPED_TRACE("workspace at '" + below + "'");
    Reviewed repo(below);
    repo.add_file();
    const Outcome whole = tevo({"score", "--json", repo.workspace()});
    const Outcome changed = tevo({"score", "--json", "--changed", repo.workspace()});
    ASSERT_EQ(changed.status, 0) << changed.err;
    const json whole_report = json::parse(whole.out);
    const json changed_report = json::parse(changed.out);
    EXPECT_EQ(changed_report["scores"], whole_report["scores"]);
    // Expected in alphabetical order of file, not in the order in which lib.rs declares the
    // modules.
    EXPECT_EQ(listed(whole_report),
              (std::vector<std::string>{"spawns /bin/zsh in src/added.rs", "spawns /bin/bash in src/edited.rs",
                                        "spawns /bin/sh in src/kept.rs"}));
    EXPECT_EQ(listed(changed_report),
              (std::vector<std::string>{"spawns /bin/zsh in src/added.rs", "spawns /bin/bash in src/edited.rs"}));
    for (const json& rule : changed_report["rules"]) {
      // Narrowing shortens the list but not the count: the rule lists two findings here and still
      // reports 3, with the one in kept.rs.
      if (rule["rule"] == "shell-invocation") {
        EXPECT_EQ(rule["total_findings"], 3);
      }
    }

    // The same narrowing must reach the SARIF output, which is built from the report and the
    // fingerprints after Review::apply has cut them.
    const json sarif = json::parse(tevo({"score", "--sarif", "--changed", repo.workspace()}).out);
    std::vector<std::string> located;
    for (const json& result : sarif["runs"][0]["results"]) {
      located.push_back(result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"].get<std::string>());
    }
    EXPECT_EQ(located, (std::vector<std::string>{"src/added.rs", "src/edited.rs"}));

    const Outcome text = tevo({"score", "--changed", repo.workspace()});
    EXPECT_THAT(text.out, HasSubstr("warning[shell-invocation]: spawns /bin/bash\n"));
    EXPECT_THAT(text.out, Not(HasSubstr("spawns /bin/sh\n")));
    // Three findings less the two listed leaves 1 more; the reason in brackets is the one that
    // Review::unlisted_because gives for --changed alone.
    EXPECT_THAT(text.out, HasSubstr("\n… and 1 more (in files not changed since the last commit)\n"));
  }
}

// Two ways to have nothing to compare with: no repository at all, and a repository without a
// commit. Both are refused by Review::prepare before the scan, hence status 2, the one for a
// command that could not do its work, and no report on stdout.
TEST(Changed, NeedsTheLastCommitOfAGitRepository) {
  testing_support::Repo plain;
  testing_support::write_shell_package(plain);
  const std::string folder = plain.root().string();
  const Outcome outside = tevo({"score", "--changed", folder});
  EXPECT_EQ(outside.status, 2);
  EXPECT_EQ(outside.out, "");
  EXPECT_EQ(outside.err, folder + " is not in a git repository, so --changed has no last commit to compare with\n");

  const GitSandbox sandbox;
  const auto fresh = sandbox.repository("fresh");
  // Written but not committed, so the folder is a workspace in a repository that still has no last
  // commit.
  sandbox.write(fresh / "Cargo.toml", "[package]\nname = \"p\"\n");
  const Outcome uncommitted = tevo({"score", "--changed", fresh.string()});
  EXPECT_EQ(uncommitted.status, 2);
  EXPECT_EQ(uncommitted.err, fresh.string() + " has no commit yet, so --changed has nothing to compare with\n");
}

// A baseline that knows every finding, or all but the modified file's (new in a changed file),
// or all but the unchanged file's (new outside the changes).
enum class Base { none, every, all_but_edited, all_but_kept };

// Runs every mix of four baselines, three minimum settings and --changed on or off, 24 rows in
// all. add_file() is not called, so the workspace has two findings: one in kept.rs, unchanged, and
// one in edited.rs, modified.
TEST(Review, ExitStatusOfEachCombination) {
  Reviewed repo;
  const std::string every = repo.outside("every.json");
  ASSERT_EQ(tevo({"score", "--write-baseline", every, repo.workspace()}).status, 0);
  const json recorded = json::parse(std::ifstream(every));
  // Cuts a narrower baseline out of the one tevo recorded: everything else in the file is kept as
  // written, and only the findings of `file` are dropped, which makes them new to the next run.
  const auto all_but = [&](const std::string& file, const std::string& name) {
    json kept = recorded;
    kept["findings"] = json::array();
    for (const json& finding : recorded["findings"]) {
      if (finding["file"] != file) kept["findings"].push_back(finding);
    }
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before its name is handed out.
    std::ofstream(repo.outside(name)) << kept.dump();
    return repo.outside(name);
  };
  const std::map<Base, std::string> baselines = {{Base::every, every},
                                                 {Base::all_but_edited, all_but("src/edited.rs", "no-edited.json")},
                                                 {Base::all_but_kept, all_but("src/kept.rs", "no-kept.json")}};

  // Security scores 80 (two shells); {below} and the baseline lines are the stderr lines.
  const std::string below = "security scored 80, below the minimum score of 90\n";
  // {b} is filled in for each row, as the path is known only at run time. Both lines expect 0
  // fixed, even with --changed: the finding in kept.rs is then unlisted, but the scan still has
  // it, so it is not fixed.
  const std::string known = "No finding new since the baseline {b} (0 fixed)\n";
  const std::string fresh = "1 finding new since the baseline {b} (0 fixed)\n";
  // A score equal to the minimum passes, so 80 gives no line and 90 gives `below`, which comes
  // first because score() checks the minimum before the baseline. The all_but_kept rows show how
  // the options meet: its new finding lies in an unchanged file, so --changed drops it before new
  // ones are counted, and status 1 becomes 0 unless the score itself is too low.
  const struct {
    Base base;
    const char* min_score;  // TEVO_MIN_SCORE, or none
    bool changed;
    int status;
    std::string err;
  } rows[] = {
      {Base::none, nullptr, false, 0, ""},
      {Base::none, nullptr, true, 0, ""},
      {Base::none, "80", false, 0, ""},
      {Base::none, "80", true, 0, ""},
      {Base::none, "90", false, 1, below},
      {Base::none, "90", true, 1, below},
      {Base::every, nullptr, false, 0, known},
      {Base::every, nullptr, true, 0, known},
      {Base::every, "80", false, 0, known},
      {Base::every, "80", true, 0, known},
      {Base::every, "90", false, 1, below + known},
      {Base::every, "90", true, 1, below + known},
      {Base::all_but_edited, nullptr, false, 1, fresh},
      {Base::all_but_edited, nullptr, true, 1, fresh},
      {Base::all_but_edited, "80", false, 1, fresh},
      {Base::all_but_edited, "80", true, 1, fresh},
      {Base::all_but_edited, "90", false, 1, below + fresh},
      {Base::all_but_edited, "90", true, 1, below + fresh},
      {Base::all_but_kept, nullptr, false, 1, fresh},
      {Base::all_but_kept, nullptr, true, 0, known},
      {Base::all_but_kept, "80", false, 1, fresh},
      {Base::all_but_kept, "80", true, 0, known},
      {Base::all_but_kept, "90", false, 1, below + fresh},
      {Base::all_but_kept, "90", true, 1, below + known},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args = {"score", "--json", repo.workspace()};
    // Base::none has no entry in the map, and at() would throw for it.
    const std::string baseline = row.base == Base::none ? "" : baselines.at(row.base);
    if (!baseline.empty()) args.insert(args.end(), {"--baseline", baseline});
    if (row.changed) args.emplace_back("--changed");
    SCOPED_TRACE(fmt::format("{} with TEVO_MIN_SCORE={}", fmt::join(args, " "), row.min_score ? row.min_score : "(none)"));
    // tevo runs inside the test's own process and sees this process's environment, so the variable
    // has to be set before the call below.
    testing_support::Environment environment;
    environment.set("TEVO_MIN_SCORE", row.min_score);
    const Outcome outcome = tevo(args);
    EXPECT_EQ(outcome.status, row.status);
    // The expected text is a format string chosen at run time, which fmt accepts only through
    // fmt::runtime. Rows without {b} leave the argument unused, which fmt allows.
    EXPECT_EQ(outcome.err, fmt::format(fmt::runtime(row.err), fmt::arg("b", baseline)));
  }
}

// Each command line is refused while its options are being read, before a workspace is looked for
// or a file opened, so a.json and b.json need not exist. The last case fails in the parser, the
// others in conflict().
TEST(Review, OptionsThatCannotGoTogether) {
  const struct {
    std::vector<std::string> args;
    std::string complaint;
  } cases[] = {
      {{"--json", "--sarif"}, "--json and --sarif cannot be used together"},
      {{"--baseline", "a.json", "--write-baseline", "b.json"}, "--baseline and --write-baseline cannot be used together"},
      {{"--write-baseline", "b.json", "--changed"}, "--write-baseline and --changed cannot be used together"},
      {{"--watch", "--changed"}, "--watch and --changed cannot be used together"},
      {{"--explain", "--sarif"}, "--explain and --sarif cannot be used together"},
      {{"--baseline"}, "--baseline needs a value"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"score"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome refused = tevo(args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "tevo: score: " + c.complaint + "\nRun `tevo score --help` for usage.\n");
  }
}

}  // namespace
}  // namespace tevo::cli
