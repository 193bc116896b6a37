#pragma once
// The measures of one repository: for every catalogue rule a value and the findings that make
// it up, computed from the fact stream and the resolved configuration.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/schema/fact.hpp"
#include "engine/schema/writer.hpp"
#include "engine/score/config.hpp"

namespace tevo::score {

// The symbol whose line span encloses a finding.
struct Item {
  std::string name;
  std::string kind;
  std::uint32_t from = 0;
  std::uint32_t to = 0;

  bool operator==(const Item&) const = default;
};

// One located observation. `line` 0 means no line; `col` (0, 0) means no columns.
struct Finding {
  std::string what;
  std::string file;  // a path from evidence, or the locator a rule names (symbol, crate)
  std::string text;  // an excerpt of the source line; empty until quoting fills it
  std::optional<Item> item;
  std::pair<std::uint32_t, std::uint32_t> col{0, 0};
  std::uint32_t line = 0;

  bool operator==(const Finding&) const = default;
};

// One rule's value and its findings, in the rule's order.
struct Measure {
  std::vector<Finding> findings;
  double value = 0;
};

// Every rule's measure over one stream, with the line count its rates are based on.
struct Metrics {
  std::map<std::string, Measure> measures;  // one per catalogue rule id
  double per_10k = 0.05;  // the divisor of rates: counted lines / 10 000, at least 0.05
  std::uint64_t lines = 0;  // lines of the counted files: not tests, not excluded

  // Measures every rule, enabled or not. Never fails: a missing or mistyped attribute only
  // fails the test that reads it. Excluded code is not scored: edges whose first evidence
  // lies under an excluded prefix, and bodies of symbols placed there, count for no rule.
  static Metrics compute(const schema::RecordRefs& records, const Config& config);
};

// A finding at the edge's first evidence (file, start line, columns); without evidence the
// file is empty and the line 0.
Finding finding(std::string what, const schema::Edge& edge);

// The edge's attribute `key` when it is a string, else the empty text. The view lives as long
// as the edge.
std::string_view attr(const schema::Edge& edge, std::string_view key);

}  // namespace tevo::score
