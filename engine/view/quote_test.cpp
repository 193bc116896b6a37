/*
 * Checks quoting in two halves: `quote` on reports built in memory, with a Reader that serves
 * fixed texts and counts its calls, and `files_below` on a real temporary folder. The counts show
 * both that a file is read once and that unusable findings cause no read.
 */
#include "engine/view/quote.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tevo::view {
namespace {

using nlohmann::json;

// A reader over fixed files that counts how often each is read.
struct Files {
  std::map<std::string, std::string> texts;
  std::map<std::string, int> reads;

  // The Reader holds a pointer to this object, which must outlive it and stay in place.
  Reader reader() {
    return [this](const std::string& path) -> std::optional<std::string> {
      // Counted before the lookup, so requests for absent files show up too.
      ++reads[path];
      auto found = texts.find(path);
      return found == texts.end() ? std::nullopt : std::optional(found->second);
    };
  }
};

json report_citing(const std::vector<json>& findings) {
  return {{"rules", json::array({{{"rule", "r"}, {"findings", findings}}})}};
}

TEST(Quote, CopiesEachCitedLineWithoutTrailingSpace) {
  Files files{{{"src/a.rs", "fn a() {}\n  let x = 1;   \r\n    call();\n"}, {"src/b.rs", "one\ntwo"}}, {}};
  json report = report_citing({
      {{"file", "src/a.rs"}, {"line", 2}},
      {{"file", "src/a.rs"}, {"line", 3}},
      {{"file", "src/a.rs"}, {"line", 4}},   // the empty piece after the last line feed
      {{"file", "src/a.rs"}, {"line", 5}},   // past the end
      {{"file", "src/b.rs"}, {"line", 2}},   // a last line without a line feed
      {{"file", "src/gone.rs"}, {"line", 1}},
      {{"file", "src/gone.rs"}, {"line", 2}},
      {{"file", "my-crate"}, {"line", 0}},   // a locator, not a path
      {{"file", 7}, {"line", 1}},
      {{"file", "src/b.rs"}, {"line", -1}},
      {{"file", "src/b.rs"}, {"line", "1"}},
  });
  report["rules"].push_back({{"rule", "no findings"}});
  quote(report, files.reader());

  const json& quoted = report["rules"][0]["findings"];
  EXPECT_EQ(quoted[0]["text"], "  let x = 1;");
  EXPECT_EQ(quoted[1]["text"], "    call();");
  EXPECT_EQ(quoted[2]["text"], "");
  EXPECT_EQ(quoted[4]["text"], "two");
  for (int i : {3, 5, 6, 7, 8, 9, 10}) EXPECT_FALSE(quoted[i].contains("text")) << i;
  EXPECT_EQ(files.reads, (std::map<std::string, int>{{"src/a.rs", 1}, {"src/b.rs", 1}, {"src/gone.rs", 1}}));
}

TEST(Quote, LeavesReportsWithoutRulesAlone) {
  Files files;
  // The shapes go wrong one level deeper each time: no rules, rules that are not an array, then an
  // array with a number and a rule whose findings are a number.
  for (json report : {json::object(), json{{"rules", "none"}}, json{{"rules", {1, json{{"findings", 2}}}}}}) {
    const json before = report;
    quote(report, files.reader());
    EXPECT_EQ(report, before);
  }
}

TEST(Quote, FilesBelowReadsOnlyText) {
  const auto root = std::filesystem::path(testing::TempDir()) / "tevo-quote";
  std::filesystem::create_directories(root / "src");
  std::ofstream(root / "src/ok.rs") << "fn ok() {}\n";
  // The byte FF never occurs in valid UTF-8.
  std::ofstream(root / "src/bin.rs") << std::string("\xff\xfe", 2);
  const Reader read = files_below(root);
  EXPECT_EQ(read("src/ok.rs"), "fn ok() {}\n");
  EXPECT_EQ(read("src/bin.rs"), std::nullopt);
  EXPECT_EQ(read("src/missing.rs"), std::nullopt);
  EXPECT_EQ(read("src"), std::nullopt);  // a folder
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tevo::view
