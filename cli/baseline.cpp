/*
 * Turns a report's findings into a JSON baseline, reads one back, and takes its findings out of a
 * later report. The fingerprint alone decides whether a finding is known. Writing relies on the
 * prints lying parallel to the report: prints[r][f] belongs to finding f of rule r. Reading
 * refuses the whole document at the first fault, so a caller gets either the full list or an
 * error.
 */
#include "cli/baseline.hpp"

#include <set>

#include <fmt/format.h>

#include "engine/base/json_fault.hpp"
#include "engine/base/json_member.hpp"
#include "engine/base/text_file.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view format_name = "tevo-baseline";
constexpr int format_version = 1;
// Some 200 bytes a finding: room for a few hundred thousand.
constexpr std::size_t largest_baseline = 64 * 1024 * 1024;

// A missing key and a value that is not a string both give an empty string; the reader below
// refuses that for the format and the fingerprint, and lets it pass for the rule, file and text.
std::string text_of(const json& value, std::string_view key) {
  const json* found = member(value, key);
  return found != nullptr && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

Result<std::size_t> write_baseline(const std::filesystem::path& path, const json& report, const Fingerprints& prints) {
  ordered_json findings = ordered_json::array();
  // The const operator[] of nlohmann::json does not check keys or indexes, so `prints` must never
  // run past the report's lists.
  for (std::size_t r = 0; r < prints.size(); ++r) {
    const json& rule = report["rules"][r];
    for (std::size_t f = 0; f < prints[r].size(); ++f) {
      const json& finding = rule["findings"][f];
      findings.push_back({{"fingerprint", prints[r][f]},
                          {"rule", rule["rule"]},
                          {"file", finding["file"]},
                          {"what", finding["what"]}});
    }
  }
  // Counted here because the next line moves `findings` away.
  const std::size_t recorded = findings.size();
  const ordered_json document = {{"format", format_name}, {"version", format_version}, {"findings", std::move(findings)}};
  if (auto written = write_replacing(path, document.dump(2) + "\n"); !written) {
    return fail(fmt::format("{}: {}", shown(path), written.error()));
  }
  return recorded;
}

Result<std::vector<Recorded>> read_baseline(const std::filesystem::path& path) {
  const auto text = read_text(path, largest_baseline);
  if (!text) return fail(fmt::format("{}: {}", shown(path), text.error()));
  const std::string refused = fmt::format("{} is not a tevo baseline; `tevo score --write-baseline {}` writes one",
                                          shown(path), shown(path));
  if (json_fault(*text, 64)) return fail(refused);
  // Exceptions are off, so parse would answer a discarded value rather than throw; faulty text has
  // been turned away just above.
  const json document = json::parse(*text, nullptr, false);
  if (text_of(document, "format") != format_name) return fail(refused);
  const json* version = member(document, "version");
  const json* findings = member(document, "findings");
  if (version == nullptr || findings == nullptr || !findings->is_array()) return fail(refused);
  // A version written as the text "1" ends here too, since a JSON string never equals a number;
  // dump() then shows it with its quotes.
  if (*version != format_version) {
    return fail(fmt::format("{} is a tevo baseline of version {}, and this tevo reads version {} only; "
                            "`tevo score --write-baseline {}` writes it anew",
                            shown(path), version->dump(), format_version, shown(path)));
  }
  std::vector<Recorded> recorded;
  for (const json& finding : *findings) {
    Recorded one{text_of(finding, "fingerprint"), text_of(finding, "rule"), text_of(finding, "file"), text_of(finding, "what")};
    // An entry without a fingerprint has nothing to be matched by, so it spoils the file instead
    // of being skipped.
    if (one.fingerprint.empty()) return fail(refused);
    recorded.push_back(std::move(one));
  }
  return recorded;
}

std::vector<Recorded> keep_new(json& report, Fingerprints& prints, const std::vector<Recorded>& baseline) {
  std::set<std::string, std::less<>> known;
  for (const Recorded& finding : baseline) known.insert(finding.fingerprint);
  std::set<std::string, std::less<>> present;
  // Gathered before the known findings are dropped; afterwards each of them would look fixed. With
  // a baseline of a and b and a report of b and c, the report keeps c and a is answered as fixed.
  for (const auto& names : prints) present.insert(names.begin(), names.end());
  keep_findings(report, prints, [&known](const json&, const std::string& fingerprint) { return !known.contains(fingerprint); });
  std::vector<Recorded> fixed;
  for (const Recorded& finding : baseline) {
    if (!present.contains(finding.fingerprint)) fixed.push_back(finding);
  }
  return fixed;
}

}  // namespace tevo::cli
