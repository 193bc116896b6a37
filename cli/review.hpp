#pragma once
// What `tevo score` does for CI and code review: records a baseline (--write-baseline FILE),
// lists only the findings new since one (--baseline FILE), lists only the findings in files
// changed since the last commit (--changed). The scores are the whole workspace's either way.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/baseline.hpp"
#include "cli/fingerprint.hpp"
#include "cli/options.hpp"
#include "engine/base/result.hpp"

namespace tevo::cli {

class Review {
 public:
  // Reads the baseline and learns the changed files that `options` ask for, before any scan,
  // so that a refusal comes at once. Fails with their sentence.
  static Result<Review> prepare(const Options& options, const std::string& root);

  // Whether the scan must list every finding: fingerprints count among all of a rule's, and the
  // narrowed lists hold all they keep.
  bool needs_every_finding() const;

  // Records the baseline when asked (a line on `err` says how many), then narrows the report's
  // lists and `prints` with them. Fails with the write's sentence.
  Result<void> apply(nlohmann::json& report, Fingerprints& prints, std::ostream& err);

  // Whether the lists were narrowed, and why the findings left out are: "already in the
  // baseline", "in files not changed since the last commit", or both.
  bool narrows() const;
  std::string unlisted_because() const;

  // The findings of the baseline that the scan no longer has, one line each; nothing when none.
  void print_fixed(std::ostream& out) const;

  // With a baseline, one line on `err` saying how many listed findings are new and how many
  // fixed; whether any is new. Without one, nothing and false.
  bool any_new(const Fingerprints& prints, std::ostream& err) const;

 private:
  std::optional<std::filesystem::path> baseline_file_;
  std::optional<std::filesystem::path> record_file_;
  std::optional<std::vector<Recorded>> baseline_;
  std::optional<std::set<std::string, std::less<>>> changed_;
  std::vector<Recorded> fixed_;
};

}  // namespace tevo::cli
