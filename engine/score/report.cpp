/*
 * Charges each enabled rule that has a measure, sums the charges by category into scores out of
 * 100, and lays the result out as JSON. score makes the deductions; build_report goes back to the
 * configuration and the metrics by rule id for the wording and findings a deduction does not
 * carry, so it needs the same two objects that score saw. report_json runs the two in that order,
 * and nothing is kept between calls.
 */
#include "engine/score/report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/base/numbers.hpp"
#include "engine/base/utf8.hpp"

namespace tevo::score {
namespace {

using nlohmann::json;

constexpr std::size_t findings_shown = 25;

// Points taken for value `v`: none up to `free`, the whole weight from `full`, linear between,
// kept to one decimal.
double deduction_for(const Rule& rule, double v) {
  if (v <= rule.free) return 0.0;
  // With full equal to free, a v above free divides to infinity, which fmin brings down to 1, so
  // the rule acts as a step: nothing up to free, the whole weight past it.
  const double reached = std::fmin((v - rule.free) / (rule.full - rule.free), 1.0);
  // Weight 25 at 0.333 of the span: 25 * 0.333 * 10 = 83.25 rounds to 83 and gives 8.3.
  return round_half_away(rule.weight * reached * 10.0) / 10.0;
}

// Texts in a finding come from the stream; the JSON writer refuses ill-formed UTF-8, so any
// that slipped in is repaired rather than allowed to fail the whole report.
std::string clean(const std::string& text) { return is_utf8(text) ? text : lossy_utf8(text); }

json finding_json(const Finding& finding) {
  json out = {{"what", clean(finding.what)}, {"file", clean(finding.file)}, {"line", finding.line}};
  // A col of {0, 0} stands for no column, so the key is left out.
  if (finding.col != std::pair<std::uint32_t, std::uint32_t>{0, 0}) {
    out["col"] = json::array({finding.col.first, finding.col.second});
  }
  if (!finding.text.empty()) out["text"] = clean(finding.text);
  if (finding.item) {
    out["item"] = {{"name", clean(finding.item->name)},
                   {"kind", clean(finding.item->kind)},
                   {"from", finding.item->from},
                   {"to", finding.item->to}};
  }
  return out;
}

}  // namespace

std::pair<CategoryScores, std::vector<Deduction>> score(const Config& config,
                                                        const Metrics& metrics) {
  std::map<std::string, double> sums;
  std::vector<Deduction> deductions;
  for (const auto& [id, rule] : config.rules) {
    // Taken before the two skips below, so a category whose rules are all disabled or unmeasured
    // still gets a sum of 0 and a score of 100.
    double& sum = sums[rule.category];
    if (!rule.enabled) continue;
    const auto measure = metrics.measures.find(id);
    if (measure == metrics.measures.end()) continue;
    const double v = measure->second.value;
    const double d = deduction_for(rule, v);
    sum += d;
    // The rounded charge decides `capped`: weight 25 at 0.999 of the span is 24.975, which rounds
    // to 25.0 and counts as the whole weight.
    deductions.push_back(Deduction{id, rule.category, v, rule.weight, d,
                                   d >= rule.weight && rule.weight > 0});
  }
  CategoryScores scores;
  for (const auto& [category, sum] : sums) {
    // A negative weight would otherwise lift a score above 100; fmax also maps a sum that is
    // not a number to 0, as a broken weight takes the category with it.
    const double left = std::clamp(std::fmax(100.0 - sum, 0.0), 0.0, 100.0);
    // Whole points are made once, from the total: 100 - 7.5 = 92.5 becomes 93.
    scores.emplace(category, static_cast<std::uint32_t>(round_half_away(left)));
  }
  return {std::move(scores), std::move(deductions)};
}

json build_report(const Config& config, const CategoryScores& scores,
                  const std::vector<Deduction>& deductions, const Metrics& metrics, Listing listing) {
  const std::size_t shown = listing == Listing::every ? SIZE_MAX : findings_shown;
  json rules = json::array();
  for (const Deduction& deduction : deductions) {
    const auto rule = config.rules.find(deduction.rule);
    const auto measure = metrics.measures.find(deduction.rule);
    json findings = json::array();
    std::size_t total = 0;
    if (measure != metrics.measures.end()) {
      const auto& all = measure->second.findings;
      total = all.size();
      for (std::size_t i = 0; i < std::min(total, shown); ++i) {
        findings.push_back(finding_json(all[i]));
      }
    }
    // A deduction whose rule is not in the configuration keeps its row, with empty texts.
    const bool known = rule != config.rules.end();
    // The value is rounded for display here, after the charge was worked out from the full one:
    // 0.0625 is written as 0.063.
    rules.push_back({
        {"rule", deduction.rule},
        {"category", deduction.category},
        {"language", known ? rule->second.language : std::string()},
        {"describes", known ? rule->second.describes : std::string()},
        {"remedy", known ? rule->second.remedy : std::string()},
        {"value", round_half_away(deduction.value, 3)},
        {"weight", deduction.weight},
        {"deducted", deduction.deducted},
        {"capped", deduction.capped},
        {"total_findings", total},
        {"findings", std::move(findings)},
    });
  }
  json scores_json = json::object();
  for (const auto& [category, points] : scores) scores_json[category] = points;
  json report = json::object();
  report["config"] = config_json(config);
  report["lines"] = metrics.lines;
  report["rules"] = std::move(rules);
  report["scores"] = std::move(scores_json);
  return report;
}

json report_json(const Config& config, const Metrics& metrics, Listing listing) {
  const auto [scores, deductions] = score(config, metrics);
  return build_report(config, scores, deductions, metrics, listing);
}

}  // namespace tevo::score
