// Baselines through the command line: what counts as a new finding, and what is refused.
#include "cli/baseline.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/run_tevo.hpp"
#include "tests/support/test_repo.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;
using testing_support::Repo;

// A whole line with its newline, so the line numbers the tests expect can be counted by hand.
constexpr const char* spawn_sh = "    std::process::Command::new(\"/bin/sh\");\n";

// A one-package workspace in "ws" whose library is `source`, and a baseline file beside it.
class Baselined {
 public:
  // Only the sources are written here. Until record() runs there is no baseline, and compare()
  // meets a missing file or whatever the test has put at that path.
  explicit Baselined(const std::string& source) {
    repo_.write("ws/Cargo.toml", "[package]\nname = \"p\"\n").write("ws/src/lib.rs", source);
  }
  std::string workspace() const { return (repo_.root() / "ws").string(); }
  // Kept out of the workspace so that recording does not change the tree being scored.
  std::string baseline() const { return (repo_.root() / "baseline.json").string(); }
  void edit(const std::string& source) { repo_.write("ws/src/lib.rs", source); }
  Outcome record() const { return tevo({"score", "--write-baseline", baseline(), workspace()}); }
  // `form` picks the output: "--json" for shells_listed, "--all" for the text summary.
  Outcome compare(const std::string& form = "--json") const { return tevo({"score", form, "--baseline", baseline(), workspace()}); }

 private:
  Repo repo_;
};

// The `what` of each finding a JSON report lists for shell-invocation.
std::vector<std::string> shells_listed(const Outcome& outcome) {
  std::vector<std::string> listed;
  // A refused run prints nothing, and parse throws on empty text, so the test fails here rather
  // than seeing an empty list.
  const json report = json::parse(outcome.out);
  for (const json& rule : report["rules"]) {
    if (rule["rule"] != "shell-invocation") continue;
    for (const json& finding : rule["findings"]) {
      // The line is joined to the text because two spawns of the same shell have the same `what`.
      listed.push_back(finding["what"].get<std::string>() + " at line " + finding["line"].dump());
    }
  }
  return listed;
}

// Each case records one finding, edits the source and compares. The fingerprint has to survive a
// shift in lines but not a move to another function, which counts as one finding new and one
// fixed.
TEST(Baseline, AFindingIsKnownWhereverItMovesInItsFunction) {
  const std::string before = "pub fn run() {\n" + std::string(spawn_sh) + "}\n";
  const struct {
    std::string edit;
    std::string source;
    std::vector<std::string> listed;  // the new findings
    // The `{}` stands for the baseline's path, which is known only once the case has made its
    // workspace.
    std::string said;                 // the comparison on stderr
    std::string fixed;                // the text summary's closing lines
  } cases[] = {
      {"moved down ten lines", std::string(10, '\n') + before, {}, "No finding new since the baseline {} (0 fixed)\n", ""},
      {"a new finding beside it", before + "pub fn more() {\n    std::process::Command::new(\"/bin/bash\");\n}\n",
       {"spawns /bin/bash at line 5"}, "1 finding new since the baseline {} (0 fixed)\n", ""},
      {"moved into another function", "pub fn run() {}\npub fn other() {\n" + std::string(spawn_sh) + "}\n",
       {"spawns /bin/sh at line 3"}, "1 finding new since the baseline {} (1 fixed)\n",
       "\nfixed since the baseline:\n  shell-invocation: spawns /bin/sh (src/lib.rs)\n"},
      {"removed", "pub fn run() {}\n", {}, "No finding new since the baseline {} (1 fixed)\n",
       "\nfixed since the baseline:\n  shell-invocation: spawns /bin/sh (src/lib.rs)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    // A new workspace for each case, so no edit or baseline carries over to the next.
    Baselined repo(before);
    const Outcome recorded = repo.record();
    // Without a recorded baseline the comparisons below mean nothing, so this one stops the test.
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(recorded.err, "Recorded 1 finding in the baseline " + repo.baseline() + "\n");
    repo.edit(c.source);

    const Outcome compared = repo.compare();
    // Only new findings make the status 1; a fixed one leaves it at 0.
    EXPECT_EQ(compared.status, c.listed.empty() ? 0 : 1);
    EXPECT_EQ(shells_listed(compared), c.listed);
    // The format comes from the table at run time, so fmt::runtime is needed to get past the
    // compile-time check of format strings.
    const std::string said = fmt::format(fmt::runtime(c.said), repo.baseline());
    EXPECT_EQ(compared.err, said);
    const Outcome text = repo.compare("--all");
    EXPECT_EQ(text.err, said);
    // The time before " ms" differs from run to run, so only the end is compared. When `fixed` is
    // empty this also shows that nothing follows the time.
    EXPECT_THAT(text.out, testing::EndsWith(" ms\n" + c.fixed));
  }
}

// Equal spawns in one function share their rule, file, text and function, yet need fingerprints of
// their own: if these fell together, a third spawn would pass as known.
TEST(Baseline, IdenticalFindingsInOneFunctionStayTwo) {
  const auto spawning = [](int times) {
    std::string body = "pub fn run() {\n";
    for (int i = 0; i < times; ++i) body += spawn_sh;
    return body + "}\n";
  };
  Baselined repo(spawning(2));
  const json sarif = json::parse(tevo({"score", "--sarif", repo.workspace()}).out);
  const json& results = sarif["runs"][0]["results"];
  // Stops the test before the two indexes below could run past the list.
  ASSERT_EQ(results.size(), 2U);
  EXPECT_NE(results[0]["partialFingerprints"], results[1]["partialFingerprints"]);
  // Recorded once, with two spawns, and used by all the cases: three spawns leave one new, one
  // spawn leaves one fixed.
  ASSERT_EQ(repo.record().status, 0);

  const struct {
    int spawns;
    std::vector<std::string> listed;
    std::string counts;
  } cases[] = {
      {3, {"spawns /bin/sh at line 5"}, "1 finding new since the baseline {} (0 fixed)\n"},
      {1, {}, "No finding new since the baseline {} (1 fixed)\n"},
      {2, {}, "No finding new since the baseline {} (0 fixed)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spawns);
    repo.edit("// moved down a line\n" + spawning(c.spawns));
    const Outcome compared = repo.compare();
    EXPECT_EQ(compared.status, c.listed.empty() ? 0 : 1);
    EXPECT_EQ(shells_listed(compared), c.listed);
    EXPECT_EQ(compared.err, fmt::format(fmt::runtime(c.counts), repo.baseline()));
  }
}

// Each case puts a text where the baseline belongs and expects status 2, an empty stdout and the
// exact message. The message for another version differs from the rest because that file is a
// baseline, only not one this reader takes.
TEST(Baseline, RefusesWhatIsNotABaselineOfThisVersion) {
  Baselined repo("pub fn run() {}\n");
  const std::string path = repo.baseline();
  const std::string not_one = path + " is not a tevo baseline; `tevo score --write-baseline " + path + "` writes one\n";
  const struct {
    std::string name;
    std::string text;
    std::string said;
  } cases[] = {
      {"another format", R"({"format": "sarif", "version": 1, "findings": []})", not_one},
      {"another version", R"({"format": "tevo-baseline", "version": 2, "findings": []})",
       path + " is a tevo baseline of version 2, and this tevo reads version 1 only; `tevo score --write-baseline " +
           path + "` writes it anew\n"},
      {"no version", R"({"format": "tevo-baseline", "findings": []})", not_one},
      {"a finding without its fingerprint", R"({"format": "tevo-baseline", "version": 1, "findings": [{"rule": "x"}]})",
       not_one},
      {"not JSON", "format: tevo-baseline\n", not_one},
      {"nested too deep", std::string(100, '[') + std::string(100, ']'), not_one},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the comparison reads it. Opening it also empties the file of the case before.
    std::ofstream(path) << c.text;
    const Outcome refused = repo.compare();
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, c.said);
  }

  std::filesystem::remove(path);
  // A file that cannot be read gives the system's reason, not the advice on how to write a
  // baseline.
  EXPECT_EQ(repo.compare().err, path + ": No such file or directory\n");
  // A folder where the baseline would go: the write fails with the system's reason and
  // leaves nothing beside it.
  std::filesystem::create_directory(path);
  const Outcome unwritable = repo.record();
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_EQ(unwritable.out, "");
  EXPECT_EQ(unwritable.err, path + ": Is a directory\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".tevo-new"));
}

}  // namespace
}  // namespace tevo::cli
