#include "engine/scan/tree.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/base/version.hpp"
#include "engine/store/facts.hpp"
#include "engine/vfs/vfs.hpp"
#include "tests/support/test_repo.hpp"

namespace tevo::scan {
namespace {

using ::testing::ElementsAre;

using testing_support::Repo;

TEST(Scan, ReportsWithScanFiguresAndQuotes) {
  Repo repo;
  repo.write("Cargo.toml", "[package]\nname = \"p\"\n")
      .write("src/lib.rs", "pub fn run() {\n    std::process::Command::new(\"/bin/sh\");   \r\n}\n")
      .write("tests/it.rs", "#[test]\nfn t() {}\n");

  for (const Quoting quoting : {Quoting::none, Quoting::findings}) {
    auto scanned = tree(repo.root(), std::nullopt, quoting);
    ASSERT_TRUE(scanned.has_value()) << scanned.error();
    EXPECT_EQ(scanned->files, 3U);  // test files count here, not in the lines
    EXPECT_THAT(scanned->paths, ElementsAre("Cargo.toml", "src/lib.rs", "tests/it.rs"));
    EXPECT_EQ(scanned->lines, 3U);
    const auto& report = scanned->report;
    EXPECT_EQ(report["scan"]["files"], 3);
    EXPECT_EQ(report["scan"]["lines"], report["lines"]);
    EXPECT_EQ(report["scan"]["tevo"], engine_version);
    EXPECT_EQ(report["scan"]["ms"], scanned->ms);

    const auto shell = std::ranges::find(report["rules"], "shell-invocation", [](const auto& rule) { return rule["rule"]; });
    ASSERT_NE(shell, report["rules"].end());
    const auto& finding = (*shell)["findings"][0];
    EXPECT_EQ(finding["file"], "src/lib.rs");
    EXPECT_EQ(finding["line"], 2);
    if (quoting == Quoting::findings) {
      EXPECT_EQ(finding["text"], "    std::process::Command::new(\"/bin/sh\");");
    } else {
      EXPECT_FALSE(finding.contains("text"));
    }
  }
}

// What the report could not take in is in it: each file left out with its reason, and each
// item read in part with the place of its error (the column 0-based, as the findings' are).
TEST(Scan, ReportsTheFilesLeftOutAndTheItemsReadInPart) {
  Repo repo;
  repo.write("Cargo.toml", "[package]\nname = \"p\"\n")
      .write("src/lib.rs", "mod a;\nmod b;\n")
      .write("src/a.rs", "fn (\n")
      .write("src/b.rs", "impl Holder {\n    fn parse(&self) { g(; }\n}\n\nstruct Holder { a: , }\n");
  auto scanned = tree(repo.root(), std::nullopt, Quoting::none);
  ASSERT_TRUE(scanned.has_value()) << scanned.error();
  EXPECT_EQ(scanned->report["left_out"], nlohmann::json::parse(R"([{"path": "src/a.rs", "reason": "syntax error at 2:1"}])"));
  EXPECT_EQ(scanned->report["partly_read"], nlohmann::json::parse(R"([
    {"column": 24, "item": "fn parse", "line": 2, "path": "src/b.rs"},
    {"column": 18, "item": "struct Holder", "line": 5, "path": "src/b.rs"}])"));
  EXPECT_EQ(scanned->partly_read.size(), 2U);
}

TEST(Scan, FailuresAreTheSentencesOfTheStepThatFailed) {
  auto missing = tree(std::filesystem::path(testing::TempDir()) / "tevo-scan-nowhere", std::nullopt, Quoting::findings);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "cargo metadata: no Cargo.toml anywhere in the snapshot");

  Repo repo;
  repo.write("Cargo.toml", "[package]\nname = \"p\"\n").write("src/lib.rs", "").write("tevo.json", R"({"version": 2})");
  auto newer = tree(repo.root(), std::nullopt, Quoting::findings);
  ASSERT_FALSE(newer.has_value());
  EXPECT_EQ(newer.error(), (repo.root() / "tevo.json").string() +
                               ": config version 2 is newer than this build understands (1)");

  // An explicit rule file wins over the one in the repository.
  repo.write("other.json", R"({"rules": {"shell-invocation": {"free": 3, "full": 3}}})");
  auto invalid = tree(repo.root(), repo.root() / "other.json", Quoting::none);
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error(), "rule 'shell-invocation': full (3) must be greater than free (3)");
}

// The scan keeps the extractor's records instead of writing the stream and reading it back:
// the two must be the very same records, on any number of threads.
TEST(Scan, KeptRecordsAreTheStreamReadBack) {
  for (const char* fixture : {"every-fact", "every-rule"}) {
    const vfs::Vfs files = vfs::Vfs::from_dir(std::filesystem::path(TEVO_FIXTURES) / fixture);
    std::string lines;
    ASSERT_TRUE(rust::extract::run(files, lines).has_value()) << fixture;
    const facts::Stream read_back = facts::Stream::from_ndjson(lines);
    ASSERT_GT(read_back.edges.size(), 10U) << fixture;
    for (const unsigned threads : {1U, 3U}) {
      schema::Records records;
      ASSERT_TRUE(rust::extract::run_records(files, records, {.threads = threads, .on_total = nullptr, .on_file = nullptr})
                      .has_value());
      EXPECT_EQ(records.nodes, read_back.nodes) << fixture << ", " << threads << " threads";
      EXPECT_EQ(records.edges, read_back.edges) << fixture << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace tevo::scan
