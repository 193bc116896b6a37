#include <fmt/format.h>

#include "cli/commands.hpp"
#include "cli/options.hpp"
#include "cli/progress.hpp"
#include "cli/usage.hpp"
#include "cli/warnings.hpp"
#include "cli/workspace.hpp"
#include "engine/scan/tree.hpp"
#include "engine/score/config.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;

std::string number(const json& value) { return value.is_number_float() ? fmt::format("{:g}", value.get<double>()) : value.dump(); }

// Every rule in force, one block each, for people choosing what to change.
void explain(const score::Config& config, std::ostream& out) {
  for (const auto& [id, rule] : config.rules) {
    out << fmt::format("{} ({}, {}): weight {:g}, free {:g}, full {:g}\n", id, rule.category,
                       rule.enabled ? "enabled" : "disabled", rule.weight, rule.free, rule.full);
    out << "  " << rule.describes << "\n  " << rule.remedy << "\n";
  }
}

// The scores, then what each rule found, quoted, for a person at a terminal.
void summarise(const scan::Scanned& scanned, std::ostream& out) {
  const json& report = scanned.report;
  for (const auto& [category, points] : report["scores"].items()) {
    out << fmt::format("{:<14}{:>3}\n", category, points.get<std::uint32_t>());
  }
  for (const json& rule : report["rules"]) {
    const auto total = rule["total_findings"].get<std::uint64_t>();
    if (total == 0 && rule["deducted"].get<double>() == 0) continue;
    out << fmt::format("\n{} ({}): -{} points\n", rule["rule"].get<std::string>(), rule["category"].get<std::string>(),
                       number(rule["deducted"]));
    if (total == 0) out << "  measured " << number(rule["value"]) << ": " << rule["describes"].get<std::string>() << "\n";
    for (const json& finding : rule["findings"]) {
      const auto line = finding["line"].get<std::uint64_t>();
      const std::string where = finding["file"].get<std::string>() + (line > 0 ? fmt::format(":{}", line) : "");
      out << "  " << where << "  " << finding["what"].get<std::string>() << "\n";
      if (finding.contains("text")) {
        const auto& text = finding["text"].get_ref<const std::string&>();
        out << "      " << text.substr(std::min(text.find_first_not_of(" \t"), text.size())) << "\n";
      }
    }
    if (total > rule["findings"].size()) out << fmt::format("  and {} more\n", total - rule["findings"].size());
  }
  out << fmt::format("\n{} files · {} lines · {} ms\n", scanned.files, scanned.lines, scanned.ms);
}

// One line on `err` per category under the configured minimum; whether any was.
bool below_minimum(const json& report, std::ostream& err) {
  const json& minimum = report["config"]["min_score"];
  if (!minimum.is_number_unsigned()) return false;
  bool below = false;
  for (const auto& [category, points] : report["scores"].items()) {
    if (points.get<std::uint64_t>() >= minimum.get<std::uint64_t>()) continue;
    err << fmt::format("{} scored {}, below the minimum score of {}\n", category, points.get<std::uint64_t>(),
                       minimum.get<std::uint64_t>());
    below = true;
  }
  return below;
}

}  // namespace

int score(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  auto options = parse(args, {.switches = {"--json", "--explain"}, .valued = {"--config", "--threads"}});
  if (!options) return bad_usage(err, "score", "score: " + options.error());
  auto threads = thread_option(*options);
  if (!threads) return bad_usage(err, "score", "score: " + threads.error());

  const auto found = workspace_root(options->positional(0));
  if (!found) {
    err << found.error() << "\n";
    return 2;
  }
  const std::string& root = *found;
  std::optional<std::filesystem::path> config_file;
  if (auto given = options->values.find("--config"); given != options->values.end()) config_file = given->second;

  if (options->has("--explain")) {
    auto config = score::Config::resolve(config_file, root);
    if (!config) {
      err << config.error() << "\n";
      return 2;
    }
    warn(config->warnings, err);
    if (options->has("--json")) {
      out << score::config_json(*config)["rules"].dump(2) << "\n";
    } else {
      explain(*config, out);
    }
    return 0;
  }

  ProgressLine progress(err, stderr_is_terminal());
  auto scanned = scan::tree(root, config_file, scan::Quoting::findings, {*threads, progress.reporter()});
  progress.finish();
  if (!scanned) {
    err << scanned.error() << "\n";
    return 2;
  }
  warn(scanned->warnings, err);
  warn_left_out(scanned->left_out, err);
  if (options->has("--json")) {
    out << scanned->report.dump(2) << "\n";
  } else {
    summarise(*scanned, out);
  }
  return below_minimum(scanned->report, err) ? 1 : 0;
}

}  // namespace tevo::cli
