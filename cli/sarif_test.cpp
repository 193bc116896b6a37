// The SARIF of the workspace that triggers every rule, checked against its JSON report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/run_tevo.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;

// Checks the envelope and hands back its single run. The checks are EXPECT, as gtest's ASSERT
// macros return without a value and cannot be used in a function that returns one. Output that is
// not JSON makes the parser throw, which fails the test.
json run_of(const Outcome& outcome) {
  const json sarif = json::parse(outcome.out);
  EXPECT_EQ(sarif["version"], "2.1.0");
  EXPECT_EQ(sarif["$schema"], "https://json.schemastore.org/sarif-2.1.0.json");
  EXPECT_EQ(sarif["runs"].size(), 1U);
  return sarif["runs"][0];
}

TEST(Sarif, DescribesEveryRuleOfTheCatalogue) {
  const Outcome outcome = tevo({"score", "--sarif", TEVO_FIXTURES "/every-rule"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const json run = run_of(outcome);
  EXPECT_EQ(run["tool"]["driver"]["name"], "tevo");
  EXPECT_EQ(run["tool"]["driver"]["version"], "0.1.0");
  EXPECT_EQ(run["columnKind"], "unicodeCodePoints");
  EXPECT_EQ(run["originalUriBaseIds"]["%SRCROOT%"]["uri"], "file://" TEVO_FIXTURES "/every-rule/");

  // With --explain, --json prints the configuration's rules alone, as an object keyed by id.
  // nlohmann::json keeps keys sorted, so walking it gives the same order as the descriptors, which
  // sarif() makes from the same kind of object.
  const json rules = json::parse(tevo({"score", "--explain", "--json", TEVO_FIXTURES "/every-rule"}).out);
  const std::map<std::string, std::string> levels = {{"security", "error"},   {"containment", "warning"},
                                                      {"quality", "note"},     {"modularity", "note"},
                                                      {"legibility", "note"}};
  const json& described = run["tool"]["driver"]["rules"];
  // Fatal on a mismatch, because the loop indexes `described` by position and reading a const
  // array past its end is undefined.
  ASSERT_EQ(described.size(), 18U);
  std::size_t i = 0;
  for (const auto& [id, rule] : rules.items()) {
    SCOPED_TRACE(id);
    const json& descriptor = described[i++];
    EXPECT_EQ(descriptor["id"], id);
    EXPECT_EQ(descriptor["shortDescription"]["text"], rule["describes"]);
    EXPECT_EQ(descriptor["help"]["text"], rule["remedy"]);
    EXPECT_EQ(descriptor["properties"]["category"], rule["category"]);
    EXPECT_EQ(descriptor["defaultConfiguration"]["level"], levels.at(rule["category"].get<std::string>()));
  }
}

// One result for every finding the report counts, in its order, located as the report says
// with columns counted from 1, and each named apart from all others.
TEST(Sarif, OneResultForEveryFinding) {
  const json run = run_of(tevo({"score", "--sarif", TEVO_FIXTURES "/every-rule"}));
  // --sarif lists every finding unasked, while --json does so only with --all; without it the two
  // could differ in length.
  const json report = json::parse(tevo({"score", "--json", "--all", TEVO_FIXTURES "/every-rule"}).out);
  const json& results = run["results"];
  const json& descriptors = run["tool"]["driver"]["rules"];
  std::set<std::string> fingerprints;
  std::size_t next = 0;
  for (const json& rule : report["rules"]) {
    for (const json& finding : rule["findings"]) {
      SCOPED_TRACE(finding.dump());
      // Stops at the first missing result instead of indexing past the end; surplus results are
      // caught after the loops.
      ASSERT_LT(next, results.size());
      const json& result = results[next++];
      EXPECT_EQ(result["ruleId"], rule["rule"]);
      EXPECT_EQ(descriptors[result["ruleIndex"].get<std::size_t>()]["id"], rule["rule"]);
      EXPECT_EQ(result["level"], descriptors[result["ruleIndex"].get<std::size_t>()]["defaultConfiguration"]["level"]);
      EXPECT_EQ(result["message"]["text"], finding["what"]);
      const json& physical = result["locations"][0]["physicalLocation"];
      EXPECT_EQ(physical["artifactLocation"]["uriBaseId"], "%SRCROOT%");
      // Findings without a line are not compared by file name, since what they name may be a
      // symbol whose colons the URI escapes.
      if (finding["line"] == 0) {
        EXPECT_FALSE(physical.contains("region"));
      } else {
        EXPECT_EQ(physical["artifactLocation"]["uri"], finding["file"]);
        EXPECT_EQ(physical["region"]["startLine"], finding["line"]);
        // `col` starts with the first column, counted from 0: a finding at 4 must be shown at 5.
        EXPECT_EQ(physical["region"]["startColumn"], finding["col"][0].get<int>() + 1);
        EXPECT_EQ(physical["region"]["snippet"]["text"], finding["text"]);
      }
      fingerprints.insert(result["partialFingerprints"]["tevoFinding/v1"].get<std::string>());
    }
  }
  EXPECT_EQ(next, results.size());
  // The set drops duplicates, so equal sizes mean that no two results share a fingerprint.
  EXPECT_EQ(fingerprints.size(), results.size());

  // A locator that is not a path stays a relative reference: its colons cannot read as a scheme.
  const auto copy = std::ranges::find(results, json("duplicated-bodies"), [](const json& r) { return r["ruleId"]; });
  // Must hold before the iterator is followed below.
  ASSERT_NE(copy, results.end());
  EXPECT_EQ((*copy)["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "app%3A%3Achecksum_b");
}

}  // namespace
}  // namespace tevo::cli
