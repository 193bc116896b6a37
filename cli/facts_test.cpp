#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/run_tevo.hpp"
#include "tests/support/test_repo.hpp"

namespace tevo::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The stream of a small workspace that touches every kind of fact, compared line by line
// with the reviewed expectation (the root depends on where the test runs).
TEST(FactsCommand, PrintsTheWholeStreamOfAWorkspace) {
  const Outcome outcome = tevo({"facts", TEVO_FIXTURES "/every-fact"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");

  std::ifstream file(TEVO_FIXTURES "/every-fact.facts.ndjson");
  std::stringstream expected;
  expected << file.rdbuf();
  const auto want = lines_of(expected.str());
  auto got = lines_of(outcome.out);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], R"j({"t":"header","schema":"0.1.0","extractor":"rust","root":")j" TEVO_FIXTURES R"j(/every-fact"})j");
  got[0] = std::regex_replace(got[0], std::regex(R"j("root":"[^"]*")j"), R"j("root":"<root>")j");
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    EXPECT_EQ(i < got.size() ? got[i] : "(missing)", i < want.size() ? want[i] : "(none)") << "line " << i + 1;
  }
}

// A workspace with one file of each kind a scan cannot use: a NUL byte outside a comment, a
// file that is not UTF-8, and a member whose manifest is not TOML. Each once removed its
// findings without a word. A Rust 2024 extern block, which an earlier parser could not read,
// is read.
class LeftOutRepo {
 public:
  explicit LeftOutRepo(int more_broken = 0) {
    repo_.write("Cargo.toml", "[workspace]\nmembers = [\"app\", \"broken\"]\n")
        .write("app/Cargo.toml", "[package]\nname = \"app\"\n")
        .write("app/src/ffi.rs", "unsafe extern \"C\" {\n    fn f();\n}\n")
        .write("app/src/nul.rs", std::string("// a\0b\nfn g() {}\n", 18))
        .write("app/src/latin.rs", "// caf\xe9\n")
        .write("broken/Cargo.toml", "[package");
    std::string modules = "mod ffi;\nmod nul;\nmod latin;\n";
    for (int i = 0; i < more_broken; ++i) {
      repo_.write("app/src/m" + std::to_string(i) + ".rs", "fn (\n");
      modules += "mod m" + std::to_string(i) + ";\n";
    }
    repo_.write("app/src/lib.rs", modules + "pub fn f() {\n    std::process::Command::new(\"/bin/sh\");\n}\n");
  }
  std::string path() const { return repo_.root().string(); }

 private:
  testing_support::Repo repo_;
};

TEST(LeftOut, ScoreAndFactsWarnOfEachFileLeftOut) {
  LeftOutRepo repo;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"facts", repo.path()}, {"score", repo.path()}, {"score", "--json", repo.path()}}) {
    const Outcome outcome = tevo(args);
    EXPECT_EQ(outcome.status, 0) << args[0];
    const auto lines = lines_of(outcome.err);
    ASSERT_EQ(lines.size(), 3U) << outcome.err;
    EXPECT_EQ(lines[0], "warning: app/src/latin.rs left out: not valid UTF-8");
    EXPECT_THAT(lines[1], StartsWith("warning: app/src/nul.rs left out: "));
    EXPECT_THAT(lines[2], StartsWith("warning: broken/Cargo.toml left out: "));
    EXPECT_THAT(outcome.out, HasSubstr("/bin/sh"));  // the rest is read
  }
}

TEST(LeftOut, WarningsStopAtTwentyAndStatsListThemAll) {
  LeftOutRepo repo(21);
  const Outcome warned = tevo({"score", repo.path()});
  const auto lines = lines_of(warned.err);
  ASSERT_EQ(lines.size(), 21U);
  EXPECT_EQ(lines[20], "… and 4 more (`tevo facts --stats` lists them)");

  const Outcome stats = tevo({"facts", repo.path(), "--stats"});
  EXPECT_EQ(stats.status, 0);
  EXPECT_THAT(stats.out, HasSubstr(R"j("id":"file:app/src/lib.rs")j"));
  EXPECT_THAT(stats.out, HasSubstr(R"j("id":"file:app/src/ffi.rs")j"));
  EXPECT_THAT(stats.err, StartsWith("1 packages, 2 files, "));
  EXPECT_THAT(stats.err, HasSubstr(" edges, 22 parse errors, 24 files left out\n  app/src/m0.rs: syntax error at "));
  EXPECT_THAT(stats.err, HasSubstr("\n  app/src/m20.rs: syntax error at "));
  EXPECT_THAT(stats.err, HasSubstr("\n  app/src/latin.rs: not valid UTF-8\n"));
  EXPECT_THAT(stats.err, HasSubstr("\n  broken/Cargo.toml: "));
  EXPECT_EQ(lines_of(stats.err).size(), 1U + 24U);  // each once
}

TEST(FactsCommand, FailuresAreASentenceOnStandardErrorWithStatus2) {
  const Outcome missing = tevo({"facts", "/nonexistent/tevo-repo"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "/nonexistent/tevo-repo: No such file or directory\n");

  const Outcome bad = tevo({"facts", "--stat"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "tevo: facts: unknown option '--stat'\nRun `tevo facts --help` for usage.\n");
}

}  // namespace
}  // namespace tevo::cli
