/*
 * Turns a finished report into one SARIF run. The rules of the configuration are described first,
 * and the position of each is remembered so that results can point back to it. Then the report's
 * rules are walked in step with the fingerprints, and each listed finding becomes a result with a
 * level, a message, a location and its fingerprint. The report and the fingerprints must therefore
 * have been narrowed alike before they come here.
 */
#include "cli/sarif.hpp"

#include <cctype>
#include <cstdint>
#include <map>

#include <fmt/format.h>

#include "engine/base/version.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Each location names this as its base and the run defines it once as the workspace's folder; the
// two must be the same string, or readers cannot resolve the files.
constexpr std::string_view source_root = "%SRCROOT%";

// How loudly a code scanning service shows a rule's findings: security ones fail a review,
// containment ones warn, the rest inform. A category a rule file made up warns.
std::string_view level_of(std::string_view category) {
  if (category == "security") return "error";
  if (category == "quality" || category == "modularity" || category == "legibility") return "note";
  return "warning";
}

// `path` as the path of a URI: every byte but the unreserved characters and "/"
// percent-encoded, so that a ":" or a space cannot turn it into something else.
std::string uri_path(std::string_view path) {
  std::string out;
  for (const char c : path) {
    // std::isalnum is undefined for negative values, which a plain char can hold for bytes above
    // 127.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    // "app::checksum_b" becomes "app%3A%3Achecksum_b"; a character of several UTF-8 bytes gives
    // one escape for each byte.
    out += plain ? std::string(1, c) : fmt::format("%{:02X}", byte);
  }
  return out;
}

ordered_json rule_descriptor(const std::string& id, const json& rule) {
  const std::string category = rule.value("category", "");
  return {{"id", id},
          {"shortDescription", {{"text", rule.value("describes", "")}}},
          {"help", {{"text", rule.value("remedy", "")}}},
          {"defaultConfiguration", {{"level", level_of(category)}}},
          {"properties", {{"category", category}}}};
}

ordered_json location(const json& finding) {
  ordered_json physical = {
      {"artifactLocation", {{"uri", uri_path(finding.value("file", ""))}, {"uriBaseId", source_root}}}};
  const auto line = finding.value("line", std::uint64_t{0});
  if (line > 0) {
    ordered_json region = {{"startLine", line}};
    // Our columns count characters from 0; the run counts code points from 1.
    if (const auto col = finding.find("col"); col != finding.end()) region["startColumn"] = (*col)[0].get<std::uint64_t>() + 1;
    if (const auto text = finding.find("text"); text != finding.end()) region["snippet"] = {{"text", *text}};
    physical["region"] = std::move(region);
  }
  return {{"physicalLocation", std::move(physical)}};
}

}  // namespace

ordered_json sarif(const json& report, const Fingerprints& prints, const std::string& root) {
  ordered_json rules = ordered_json::array();
  std::map<std::string, std::size_t, std::less<>> index_of;
  for (const auto& [id, rule] : report["config"]["rules"].items()) {
    // The size before the push is the index that the new descriptor will have.
    index_of.emplace(id, rules.size());
    rules.push_back(rule_descriptor(id, rule));
  }

  ordered_json results = ordered_json::array();
  // prints[r][f] belongs to finding f of the report's rule r; the two are matched by position
  // alone.
  for (std::size_t r = 0; r < prints.size(); ++r) {
    const json& rule = report["rules"][r];
    const std::string id = rule["rule"].get<std::string>();
    const auto index = index_of.find(id);
    for (std::size_t f = 0; f < prints[r].size(); ++f) {
      const json& finding = rule["findings"][f];
      ordered_json result = {{"ruleId", id}};
      // A rule that the configuration does not hold still gets its results, named by ruleId only.
      if (index != index_of.end()) result["ruleIndex"] = index->second;
      result["level"] = level_of(rule.value("category", ""));
      result["message"] = {{"text", finding.value("what", "")}};
      result["locations"] = ordered_json::array({location(finding)});
      result["partialFingerprints"] = {{"tevoFinding/v1", prints[r][f]}};
      results.push_back(std::move(result));
    }
  }

  ordered_json driver = {{"name", "tevo"}, {"version", app_version}, {"semanticVersion", app_version}, {"rules", std::move(rules)}};
  ordered_json run = {{"tool", {{"driver", std::move(driver)}}},
                      {"originalUriBaseIds", {{source_root, {{"uri", "file://" + uri_path(root) + (root.ends_with('/') ? "" : "/")}}}}},
                      {"columnKind", "unicodeCodePoints"},
                      {"results", std::move(results)}};
  return {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
          {"version", "2.1.0"},
          {"runs", ordered_json::array({std::move(run)})}};
}

}  // namespace tevo::cli
