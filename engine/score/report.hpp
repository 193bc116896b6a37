#pragma once
// Deductions, category scores and the report document built from them.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/score/config.hpp"
#include "engine/score/metrics.hpp"

namespace tevo::score {

// One enabled rule's charge against its category.
struct Deduction {
  std::string rule;
  std::string category;  // the rule's category when it was scored
  double value = 0;      // the measure's value
  double weight = 0;
  double deducted = 0;  // a multiple of 0.1
  bool capped = false;  // the whole (non-zero) weight was taken

  bool operator==(const Deduction&) const = default;
};

// Category name -> score out of 100.
using CategoryScores = std::map<std::string, std::uint32_t>;

// Charges every enabled rule that has a measure, in rule id order, and scores each category
// any rule names (100 when nothing is deducted there). Scores stay between 0 and 100.
std::pair<CategoryScores, std::vector<Deduction>> score(const Config& config,
                                                        const Metrics& metrics);

// Which findings of each rule the report lists: the first 25, or every one (for people and
// tools that must see all; `total_findings` is the same either way).
enum class Listing : bool { first, every };

// The report: config, lines, rules (one per deduction, with its findings as `listing` says and
// total_findings) and scores. Keys sorted; floats written with a decimal point.
nlohmann::json build_report(const Config& config, const CategoryScores& scores,
                            const std::vector<Deduction>& deductions, const Metrics& metrics,
                            Listing listing = Listing::first);

// `build_report` of the configuration, its `score` and the metrics.
nlohmann::json report_json(const Config& config, const Metrics& metrics, Listing listing = Listing::first);

}  // namespace tevo::score
