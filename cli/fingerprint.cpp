/*
 * Hashes each finding of a JSON report into a stable name, then filters the findings and their
 * names together. The hash input is the finding's identity plus a count of the equal ones before
 * it, so list order matters only among identical findings. `keep_findings` pairs the two
 * structures by position alone: `prints` must come from the same report, with no list changed in
 * between.
 */
#include "cli/fingerprint.hpp"

#include <openssl/evp.h>

#include <array>
#include <map>

#include <fmt/format.h>

namespace tevo::cli {
namespace {

using nlohmann::json;

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// What a finding is, wherever it sits: a JSON array, so that no two different sets of values
// can run together into the same text.
std::string identity(const std::string& rule, const json& finding) {
  json values = json::array({rule, finding.value("file", ""), finding.value("what", "")});
  if (const auto item = finding.find("item"); item != finding.end()) {
    values.push_back(item->value("kind", ""));
    values.push_back(item->value("name", ""));
  }
  return values.dump();
}

}  // namespace

Fingerprints fingerprints(const json& report) {
  Fingerprints prints;
  for (const json& rule : report["rules"]) {
    const std::string id = rule["rule"].get<std::string>();
    std::map<std::string, std::size_t> seen;
    std::vector<std::string>& names = prints.emplace_back();
    for (const json& finding : rule["findings"]) {
      const std::string what = identity(id, finding);
      // The counter starts at 0 for each rule, so two identical findings hash the same array
      // followed by a newline and 0, then 1, and get different names.
      names.push_back(sha256_hex(fmt::format("{}\n{}", what, seen[what]++)));
    }
  }
  return prints;
}

void keep_findings(json& report, Fingerprints& prints, const KeepFinding& keep) {
  json& rules = report["rules"];
  for (std::size_t r = 0; r < rules.size(); ++r) {
    json kept = json::array();
    std::vector<std::string> kept_prints;
    json& findings = rules[r]["findings"];
    for (std::size_t f = 0; f < findings.size(); ++f) {
      if (!keep(findings[f], prints[r][f])) continue;
      // `keep` has already read both values, so they can be moved out; the lists they leave are
      // replaced below.
      kept.push_back(std::move(findings[f]));
      kept_prints.push_back(std::move(prints[r][f]));
    }
    findings = std::move(kept);
    prints[r] = std::move(kept_prints);
  }
}

}  // namespace tevo::cli
