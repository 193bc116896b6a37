/*
 * Carries `--baseline`, `--write-baseline` and `--changed` through one run. `prepare` reads the
 * old baseline and the list of changed files, `apply` records the new baseline and then narrows
 * the report and its fingerprints together, and the remaining methods tell how the lists were
 * narrowed and what was fixed or is new. `print_fixed` and `any_new` draw on the results of
 * `apply`, so they come after it.
 */
#include "cli/review.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli/changed.hpp"
#include "cli/report_text.hpp"
#include "engine/base/text_file.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;

std::optional<std::filesystem::path> path_option(const Options& options, std::string_view flag) {
  const auto given = options.values.find(flag);
  return given == options.values.end() ? std::nullopt : std::optional<std::filesystem::path>(given->second);
}

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

}  // namespace

Result<Review> Review::prepare(const Options& options, const std::string& root) {
  Review review;
  review.baseline_file_ = path_option(options, "--baseline");
  review.record_file_ = path_option(options, "--write-baseline");
  if (review.baseline_file_) {
    auto read = read_baseline(*review.baseline_file_);
    if (!read) return fail(read.error());
    // Read here, before `apply` writes, so both options can name the same file and the comparison
    // still uses the old contents.
    review.baseline_ = std::move(*read);
  }
  if (options.has("--changed")) {
    auto changed = changed_files(root);
    if (!changed) return fail(changed.error());
    review.changed_ = std::move(*changed);
  }
  return review;
}

// Fingerprints count the identical findings before each one, and a filter can keep only what is
// listed, so a shortened list would give wrong results.
bool Review::needs_every_finding() const { return baseline_ || record_file_ || changed_; }

Result<void> Review::apply(json& report, Fingerprints& prints, std::ostream& err) {
  // Recorded first, while the report is whole; after the filters below, the new baseline would
  // lack the findings they drop.
  if (record_file_) {
    const auto recorded = write_baseline(*record_file_, report, prints);
    if (!recorded) return fail(recorded.error());
    err << fmt::format("Recorded {} in the baseline {}\n", counted(*recorded, "finding", "findings"), shown(*record_file_));
  }
  // Compared while findings in unchanged files are still listed; dropped first, they would be
  // missing from the comparison.
  if (baseline_) fixed_ = keep_new(report, prints, *baseline_);
  if (changed_) {
    keep_findings(report, prints, [this](const json& finding, const std::string&) {
      return changed_->contains(finding["file"].get<std::string>());
    });
  }
  return {};
}

bool Review::narrows() const { return baseline_ || changed_; }

std::string Review::unlisted_because() const {
  std::vector<std::string_view> reasons;
  if (baseline_) reasons.emplace_back("already in the baseline");
  if (changed_) reasons.emplace_back("in files not changed since the last commit");
  return fmt::format("{}", fmt::join(reasons, " or "));
}

void Review::print_fixed(std::ostream& out) const {
  if (fixed_.empty()) return;
  out << "\nfixed since the baseline:\n";
  for (const Recorded& finding : fixed_) {
    out << fmt::format("  {}: {} ({})\n", escaped(finding.rule), escaped(finding.what), escaped(finding.file));
  }
}

bool Review::any_new(const Fingerprints& prints, std::ostream& err) const {
  // With `--changed` alone, nothing counts as new.
  if (!baseline_file_) return false;
  std::size_t listed = 0;
  // Counts the names left by `apply`, so with `--changed` too, only new findings in changed files
  // count.
  for (const auto& names : prints) listed += names.size();
  const std::string fixed = fmt::format("{} fixed", fixed_.size());
  if (listed == 0) {
    err << fmt::format("No finding new since the baseline {} ({})\n", shown(*baseline_file_), fixed);
  } else {
    err << fmt::format("{} new since the baseline {} ({})\n", counted(listed, "finding", "findings"),
                       shown(*baseline_file_), fixed);
  }
  return listed > 0;
}

}  // namespace tevo::cli
