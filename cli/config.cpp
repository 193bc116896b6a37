/*
 * Prints the rules in force for a workspace and edits its tevo.json one field at a time. config()
 * picks the action and parses the remaining arguments; set, enable and disable all end in edit(),
 * which proposes a change, writes it and then prints it. Mistakes in the command line go through
 * bad_usage, which points to the help, while failures met in doing the work go through failed().
 * Both paths leave standard output empty for a refused edit.
 */
#include <cstdlib>

#include <fmt/format.h>

#include "cli/commands.hpp"
#include "cli/options.hpp"
#include "cli/usage.hpp"
#include "cli/warnings.hpp"
#include "cli/workspace.hpp"
#include "engine/base/numbers.hpp"
#include "engine/base/text_file.hpp"
#include "engine/score/config.hpp"
#include "engine/score/edit.hpp"

namespace tevo::cli {
namespace {

// Returns the status so that callers can write `return failed(...)`. Unlike bad_usage it adds
// neither a prefix nor a help hint.
int failed(std::ostream& err, const std::string& message) {
  err << message << "\n";
  return 2;
}

// Every rule in force on one line, then where the rules came from.
int show(const Options& options, std::ostream& out, std::ostream& err) {
  const auto root = workspace_root(options.positional(0));
  if (!root) return failed(err, root.error());
  auto config = score::Config::resolve(std::nullopt, *root);
  if (!config) return failed(err, config.error());
  warn(config->warnings, err);
  for (const auto& [id, rule] : config->rules) {
    std::string params;
    // The comma goes before each parameter but the first, as params is still empty just then; a
    // lone max_lines of 1000 gives "max_lines=1000".
    for (const auto& [name, value] : rule.params) params += (params.empty() ? "" : ",") + name + "=" + decimal_text(value);
    const auto origin = config->origins.find(id);
    // Eight columns, two spaces apart. A rule without parameters prints "-", so its origin stays
    // in the eighth column for anything that splits the line.
    out << fmt::format("{}  {}  {}  {}  {}  {}  {}  {}\n", id, rule.category, rule.enabled, decimal_text(rule.weight),
                       decimal_text(rule.free), decimal_text(rule.full), params.empty() ? "-" : params,
                       origin == config->origins.end() ? "" : score::to_string(origin->second));
  }
  out << (config->config_path ? "rule file: " + shown(*config->config_path) : std::string("built-in defaults")) << "\n";
  return 0;
}

// Proposes the edit for PATH/tevo.json, writes it, and prints what it changes.
int edit(const std::string& rule, const std::string& field, const std::string& value,
         const std::optional<std::string>& why, const std::optional<std::string>& path, std::ostream& out,
         std::ostream& err) {
  // With TEVO_CONFIG set, a write to the repository's file would be silently ignored.
  if (const char* named = std::getenv("TEVO_CONFIG")) {
    return failed(err, fmt::format("TEVO_CONFIG names the rule file in force ({}): edit that file, or unset it.", named));
  }
  const auto found = workspace_root(path);
  if (!found) return failed(err, found.error());
  const std::filesystem::path root = *found;
  auto proposal = score::propose(root / "tevo.json", root, rule, field, value, why);
  if (!proposal) return failed(err, proposal.error());
  // Returning here skips write(), so an edit that changes nothing leaves the file untouched and
  // still succeeds.
  if (proposal->changes.empty()) {
    out << rule << "." << field << " is already that. Nothing to change.\n";
    return 0;
  }
  // Written before anything is printed, so the lines below report changes that were made.
  if (auto written = proposal->write(); !written) return failed(err, written.error());
  for (const auto& change : proposal->changes) {
    // change.why explains the direction, as in "more points are at stake"; it is not the user's
    // --why text, which goes to the file.
    out << fmt::format("{}: {}.{} {} → {}: {}\n", score::to_string(change.direction), change.rule, change.field,
                       change.before, change.after, change.why);
  }
  return 0;
}

int set(const Options& options, std::ostream& out, std::ostream& err) {
  const auto target = options.positional(0);
  const auto value = options.positional(1);
  if (!target || !value) return bad_usage(err, "config", "config set: expected RULE.FIELD VALUE");
  // Splits at the first dot: "oversized-files.max_lines" has it at 15, giving rule
  // "oversized-files" and field "max_lines". Later dots stay in the field. ".weight" (dot at 0),
  // "rule." (nothing after the dot) and a target without a dot are refused.
  const auto dot = target->find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == target->size()) {
    return bad_usage(err, "config", "config set: expected RULE.FIELD, got '" + *target + "'");
  }
  std::optional<std::string> why;
  if (auto given = options.values.find("--why"); given != options.values.end()) why = given->second;
  return edit(target->substr(0, dot), target->substr(dot + 1), *value, why, options.positional(2), out, err);
}

}  // namespace

int config(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  const std::string action = args.empty() ? "" : args[0];
  // subspan(1) on an empty span is undefined, so empty arguments are passed on as they are and end
  // at the last return.
  const auto rest = args.empty() ? args : args.subspan(1);
  if (action == "show") {
    auto options = parse(rest, {.switches = {}, .valued = {}, .positionals = 1});
    if (!options) return bad_usage(err, "config", "config show: " + options.error());
    return show(*options, out, err);
  }
  if (action == "set") {
    // The three positionals are RULE.FIELD, VALUE and an optional PATH; set() itself checks that
    // the first two are there.
    auto options = parse(rest, {.switches = {}, .valued = {"--why"}, .positionals = 3});
    if (!options) return bad_usage(err, "config", "config set: " + options.error());
    return set(*options, out, err);
  }
  if (action == "enable" || action == "disable") {
    auto options = parse(rest, {.switches = {}, .valued = {}, .positionals = 2});
    if (!options) return bad_usage(err, "config", "config " + action + ": " + options.error());
    const auto rule = options->positional(0);
    if (!rule) return bad_usage(err, "config", "config " + action + ": expected RULE");
    // Same as setting RULE.enabled, but the rule name is passed whole, not split at a dot, and no
    // reason is recorded.
    return edit(*rule, "enabled", action == "enable" ? "true" : "false", std::nullopt, options->positional(1), out, err);
  }
  return bad_usage(err, "config", action.empty() ? "config: expected show, set, enable or disable"
                                       : "config: unknown action '" + action + "'");
}

}  // namespace tevo::cli
