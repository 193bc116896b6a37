#pragma once
// Names for a report's findings that survive moving code, so that CI can tell a finding it has
// seen before from a new one: the one naming used by the SARIF output and by baselines.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tevo::cli {

// One fingerprint per listed finding, parallel to the report: `[r][f]` names
// `report["rules"][r]["findings"][f]`.
using Fingerprints = std::vector<std::vector<std::string>>;

// The fingerprint of every listed finding of `report`: SHA-256, in hexadecimal, of its rule id,
// file, `what`, its item's kind and name when it has one, and how many findings of the rule with
// those same values come before it. Lines and columns take no part, so moving code keeps the
// name; two identical findings in one function stay two. Name the findings of a report that
// lists every one (`score::Listing::every`), before leaving any out.
Fingerprints fingerprints(const nlohmann::json& report);

// Leaves out of the report's lists every finding `keep` refuses, and its fingerprint with it.
// The rules and their `total_findings` stay as they are.
using KeepFinding = std::function<bool(const nlohmann::json& finding, const std::string& fingerprint)>;
void keep_findings(nlohmann::json& report, Fingerprints& prints, const KeepFinding& keep);

}  // namespace tevo::cli
