#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/run_tevo.hpp"

namespace tevo::cli {
namespace {

using ::testing::HasSubstr;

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

TEST(FactsCommand, StatsGoToStandardErrorWithEachParseError) {
  const std::filesystem::path repo = std::filesystem::path(testing::TempDir()) / "tevo-facts-stats";
  std::filesystem::remove_all(repo);
  std::filesystem::create_directories(repo / "src");
  std::ofstream(repo / "Cargo.toml") << "[package]\nname = \"p\"\n";
  std::ofstream(repo / "src/lib.rs") << "pub fn f() {}\n";
  std::ofstream(repo / "src/bad.rs") << "fn (\n";

  const Outcome outcome = tevo({"facts", repo.string(), "--stats"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_THAT(outcome.out, HasSubstr(R"j("id":"file:src/lib.rs")j"));
  EXPECT_THAT(outcome.err, ::testing::StartsWith("1 packages, 1 files, "));
  EXPECT_THAT(outcome.err, HasSubstr(" edges, 1 parse errors\n  src/bad.rs: syntax error at "));
  std::filesystem::remove_all(repo);
}

TEST(FactsCommand, FailuresAreASentenceOnStandardErrorWithStatus2) {
  const Outcome missing = tevo({"facts", "/nonexistent/tevo-repo"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "cargo metadata: no Cargo.toml anywhere in the snapshot\n");

  const Outcome bad = tevo({"facts", "--stat"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.err, ::testing::StartsWith("tevo: facts: unknown option '--stat'\n\nusage: tevo"));
}

}  // namespace
}  // namespace tevo::cli
