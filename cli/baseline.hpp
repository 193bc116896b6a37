#pragma once
// Baselines: the findings a repository already had, recorded by fingerprint, so that a check
// fails on new findings only.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/fingerprint.hpp"
#include "engine/base/result.hpp"

namespace tevo::cli {

// One finding as a baseline records it; the rule, file and text are there for people reading
// the file and for naming a fixed finding.
struct Recorded {
  std::string fingerprint;
  std::string rule;
  std::string file;
  std::string what;
};

// Writes every listed finding of `report` to `path` as a baseline document
// ({"format": "tevo-baseline", "version": 1, "findings": [...]}), replacing it whole or not
// at all. Answers how many were recorded; fails with "<path>: <reason>".
Result<std::size_t> write_baseline(const std::filesystem::path& path, const nlohmann::json& report,
                                   const Fingerprints& prints);

// The findings recorded at `path`. Fails with "<path>: <reason>" when it cannot be read, and
// with a sentence when it is not a baseline of this format and version.
Result<std::vector<Recorded>> read_baseline(const std::filesystem::path& path);

// Leaves in the report's lists only the findings `baseline` does not hold; answers those of the
// baseline that the report no longer has (fixed), in the baseline's order.
std::vector<Recorded> keep_new(nlohmann::json& report, Fingerprints& prints, const std::vector<Recorded>& baseline);

}  // namespace tevo::cli
