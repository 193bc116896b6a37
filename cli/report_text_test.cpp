/*
 * Runs whole `tevo` commands on small repositories and compares what they print and return, and
 * calls `escaped` directly on single strings. `write_spawns` builds a crate with a chosen number
 * of equal findings, so that warnings can be counted exactly. The full layout is held in a fixture
 * file, which has to change together with the printing code.
 */
#include "cli/report_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/run_tevo.hpp"
#include "tests/support/test_repo.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t found = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++found;
  return found;
}

// The layout of every rule's findings, checked by hand once; only the time changes.
TEST(ReportText, EveryRuleInTheCompilersLayout) {
  const Outcome outcome = tevo({"score", TEVO_FIXTURES "/every-rule"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::ifstream file(TEVO_FIXTURES "/every-rule.score.txt");
  std::stringstream expected;
  expected << file.rdbuf();
  // The time differs from run to run, so it is replaced by the `<ms>` that the fixture holds.
  EXPECT_EQ(std::regex_replace(outcome.out, std::regex("· [0-9]+ ms\n$"), "· <ms> ms\n"), expected.str());
  EXPECT_EQ(count(outcome.out, "\x1b["), 0U);  // no colour when not on a terminal
}

// A repository whose main spawns a shell `spawns` times, one line each.
void write_spawns(testing_support::Repo& repo, int spawns) {
  std::string body = "pub fn f() {\n";
  for (int i = 0; i < spawns; ++i) body += "    std::process::Command::new(\"/bin/sh\");\n";
  repo.write("Cargo.toml", "[package]\nname = \"p\"\n").write("src/lib.rs", body + "}\n");
}

TEST(ReportText, AllListsEveryFindingTheReportCounts) {
  testing_support::Repo repo;
  write_spawns(repo, 30);
  const std::string path = repo.root().string();
  const Outcome first = tevo({"score", path});
  // Without `--all` the rule lists 25 findings, so 30 spawns leave 5 for the closing line.
  EXPECT_EQ(count(first.out, "warning[shell-invocation]"), 25U);
  EXPECT_THAT(first.out, HasSubstr("\n… and 5 more (`--all` lists them)\n"));

  const Outcome every = tevo({"score", "--all", path});
  EXPECT_EQ(count(every.out, "warning[shell-invocation]"), 30U);
  EXPECT_THAT(every.out, Not(HasSubstr("more (`--all`")));

  const json report = json::parse(tevo({"score", "--all", "--json", path}).out);
  for (const json& rule : report["rules"]) {
    EXPECT_EQ(rule["findings"].size(), rule["total_findings"].get<std::size_t>()) << rule["rule"];
    for (const json& finding : rule["findings"]) EXPECT_TRUE(finding.contains("text")) << rule["rule"];  // all quoted
  }
}

TEST(ReportText, ARuleWithinItsFreeAllowanceSaysSo) {
  testing_support::Repo repo;
  write_spawns(repo, 1);
  // One spawn is far below the 100 free ones, so the rule deducts nothing but still shows its
  // finding.
  repo.write("tevo.json", R"({"rules": {"shell-invocation": {"free": 100, "full": 200}}})");
  const Outcome outcome = tevo({"score", repo.root().string()});
  EXPECT_THAT(outcome.out, HasSubstr("\nshell-invocation (security): within its free allowance (0 points)\n"
                                     "warning[shell-invocation]: spawns /bin/sh\n"));
  // A deduction of zero must not come out as `-0 points`.
  EXPECT_THAT(outcome.out, Not(HasSubstr("-0")));
}

TEST(ReportText, StrictFailsARunThatLeftFilesOutOrReadThemInPart) {
  // `fn (` costs the whole file, while `let x = ;` costs only a part of it; each has its own
  // refusal.
  const struct {
    const char* bad;
    std::string refusal;
  } cases[] = {
      {"fn (\n", "\n1 file was left out of the analysis, which --strict does not allow\n"},
      {"fn f() { let x = ; }\n", "\n1 file was partly read, which --strict does not allow\n"},
  };
  for (const auto& c : cases) {
    testing_support::Repo repo;
    write_spawns(repo, 1);
    repo.write("src/bad.rs", c.bad);
    const std::string path = repo.root().string();
    // Without `--strict` the same file does not fail the run.
    EXPECT_EQ(tevo({"score", path}).status, 0) << c.bad;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"score", "--strict", path},
                                                  {"facts", "--strict", path},
                                                  {"facts", "--strict", "--stats", path}}) {
      const Outcome strict = tevo(args);
      EXPECT_EQ(strict.status, 1) << args[0] << " " << c.bad;
      // Only the end of the error text is compared, so other messages may come before the refusal.
      EXPECT_THAT(strict.err, testing::EndsWith(c.refusal)) << args[0] << " " << c.bad;
    }
    // Replacing the bad file with a readable one shows that the refusal was due to it.
    repo.write("src/bad.rs", "fn ok() {}\n");
    EXPECT_EQ(tevo({"score", "--strict", path}).status, 0) << c.bad;
  }
}

TEST(ReportText, ControlCharactersAreShownEscaped) {
  // The NUL case passes its length, 7, since a plain literal would end at the zero. `\xc2\x9b` is
  // U+009B in UTF-8, and the lone `\xff` comes out as U+FFFD.
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain é text", "plain é text"},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {"line\r", "line\\x0d"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"tab\tkept", "tab\tkept"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b", "c1 \\u{9b}"},
      {"broken \xff", "broken \xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.text), c.shown) << c.shown;

  // A repository cannot forge lines or clear the screen through a file name or a source line.
  testing_support::Repo repo;
  repo.write("Cargo.toml", "[package]\nname = \"p\"\n")
      .write("src/ev\x1b[31mil\r.rs", "pub fn g() {\n    std::process::Command::new(\"/bin/sh\"); // \x1b[2J\rok\n}\n");
  const Outcome outcome = tevo({"score", repo.root().string()});
  EXPECT_EQ(count(outcome.out, "\x1b"), 0U);
  EXPECT_EQ(count(outcome.out, "\r"), 0U);
  // The spawn follows four spaces on the second line, so its column 4, counted from 0, is printed
  // as 5.
  EXPECT_THAT(outcome.out, HasSubstr(" --> src/ev\\x1b[31mil\\x0d.rs:2:5\n"));
  EXPECT_THAT(outcome.out, HasSubstr("Command::new(\"/bin/sh\"); // \\x1b[2J\\x0dok\n"));
}

}  // namespace
}  // namespace tevo::cli
