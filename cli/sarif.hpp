#pragma once
// The report in SARIF 2.1.0, the format code scanning services and review tools read.

#include <string>

#include <nlohmann/json.hpp>

#include "cli/fingerprint.hpp"

namespace tevo::cli {

// One run of tevo: a rule for each rule of the configuration in force (its `describes` as the
// short description, its `remedy` as help, its category as a property and as the default
// level), then one result per listed finding, in the report's order, located in its file
// relative to %SRCROOT% (`root`), with the line, the 1-based column and the quoted line when
// the finding has them, and its fingerprint.
nlohmann::ordered_json sarif(const nlohmann::json& report, const Fingerprints& prints, const std::string& root);

}  // namespace tevo::cli
