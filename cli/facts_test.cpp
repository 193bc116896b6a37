#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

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

// The report names each file left out with its reason, for readers of the JSON alone.
TEST(LeftOut, TheReportListsThemWithTheirReasons) {
  LeftOutRepo repo;
  const Outcome outcome = tevo({"score", "--json", repo.path()});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const nlohmann::json report = nlohmann::json::parse(outcome.out);
  ASSERT_EQ(report["left_out"].size(), 3U);
  EXPECT_EQ(report["left_out"][0], nlohmann::json({{"path", "app/src/latin.rs"}, {"reason", "not valid UTF-8"}}));
  EXPECT_EQ(report["left_out"][1]["path"], "app/src/nul.rs");
  EXPECT_EQ(report["left_out"][2]["path"], "broken/Cargo.toml");
  EXPECT_EQ(report["partly_read"], nlohmann::json::array());
}

// A file whose items hold `broken` errors, one a function, beside one that spawns a shell.
class PartlyReadRepo {
 public:
  explicit PartlyReadRepo(int broken) {
    std::string local;
    for (int i = 0; i < broken; ++i) local += "pub fn parse" + std::to_string(i) + "() {\n    let x = ;\n}\n";
    repo_.write("Cargo.toml", "[package]\nname = \"app\"\n")
        .write("src/lib.rs", "mod local;\npub fn f() {\n    std::process::Command::new(\"/bin/sh\");\n}\n")
        .write("src/local.rs", local);
  }
  std::string path() const { return repo_.root().string(); }

 private:
  testing_support::Repo repo_;
};

// A file kept with an error inside an item is said on every command, as a compiler would place
// it, and the report lists each such item; the rest is read.
TEST(PartlyRead, ScoreAndFactsWarnOfEachItemReadInPart) {
  PartlyReadRepo repo(1);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"facts", repo.path()}, {"score", repo.path()}, {"score", "--json", repo.path()}}) {
    const Outcome outcome = tevo(args);
    EXPECT_EQ(outcome.status, 0) << args[0];
    EXPECT_EQ(outcome.err, "warning: src/local.rs:2:12: part of an item could not be read; fn parse0 was read without it\n");
    EXPECT_THAT(outcome.out, HasSubstr("/bin/sh"));
  }
  const nlohmann::json report = nlohmann::json::parse(tevo({"score", "--json", repo.path()}).out);
  EXPECT_EQ(report["partly_read"],
            nlohmann::json::array({{{"column", 11}, {"item", "fn parse0"}, {"line", 2}, {"path", "src/local.rs"}}}));
  EXPECT_EQ(report["left_out"], nlohmann::json::array());
}

TEST(PartlyRead, WarningsStopAtTwentyAndTheReportListsThemAll) {
  PartlyReadRepo repo(22);
  const Outcome warned = tevo({"score", "--json", repo.path()});
  const auto lines = lines_of(warned.err);
  ASSERT_EQ(lines.size(), 21U) << warned.err;
  EXPECT_EQ(lines[19], "warning: src/local.rs:59:12: part of an item could not be read; fn parse19 was read without it");
  EXPECT_EQ(lines[20], "… and 2 more (`tevo score --json` lists them)");
  EXPECT_EQ(nlohmann::json::parse(warned.out)["partly_read"].size(), 22U);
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
