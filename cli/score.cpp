/*
 * Runs `tevo score` from arguments to exit status. Options are parsed and checked against each
 * other, then --explain and --watch branch off before anything is scanned here. Otherwise the
 * review is prepared, the tree scanned, the findings fingerprinted, and report and fingerprints
 * narrowed together before one of three formats is printed. The verdicts come last, so a failing
 * run still prints its report: status 1 means a minimum, baseline or --strict check failed, 2 that
 * the command could not do its work.
 */
#include <cstdlib>

#include <fmt/format.h>

#include "cli/commands.hpp"
#include "cli/fingerprint.hpp"
#include "cli/options.hpp"
#include "cli/progress.hpp"
#include "cli/report_text.hpp"
#include "cli/review.hpp"
#include "cli/sarif.hpp"
#include "cli/usage.hpp"
#include "cli/warnings.hpp"
#include "cli/watch.hpp"
#include "cli/workspace.hpp"
#include "engine/scan/tree.hpp"
#include "engine/score/config.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;

// Every rule in force, one block each, for people choosing what to change.
void explain(const score::Config& config, std::ostream& out) {
  for (const auto& [id, rule] : config.rules) {
    out << fmt::format("{} ({}, {}): weight {:g}, free {:g}, full {:g}\n", id, rule.category,
                       rule.enabled ? "enabled" : "disabled", rule.weight, rule.free, rule.full);
    out << "  " << rule.describes << "\n  " << rule.remedy << "\n";
  }
}

// One line on `err` per category under the configured minimum; whether any was.
bool below_minimum(const json& report, std::ostream& err) {
  const json& minimum = report["config"]["min_score"];
  // Anything but an unsigned number, such as null, means that no minimum is set, and no category
  // can then fail.
  if (!minimum.is_number_unsigned()) return false;
  bool below = false;
  for (const auto& [category, points] : report["scores"].items()) {
    // Reaching the minimum is enough: 80 passes a minimum of 80. The loop goes on after a failure
    // so that each category below it gets its line.
    if (points.get<std::uint64_t>() >= minimum.get<std::uint64_t>()) continue;
    err << fmt::format("{} scored {}, below the minimum score of {}\n", category, points.get<std::uint64_t>(),
                       minimum.get<std::uint64_t>());
    below = true;
  }
  return below;
}

// Options that make no sense together, as a complaint for the usage text.
std::optional<std::string> conflict(const Options& options) {
  // The first pair found is the one reported, so the order matters when several clash: --watch
  // --json --sarif complains of --json and --sarif. --json is left free to go with --explain and
  // --watch, which both honour it.
  static constexpr std::pair<std::string_view, std::string_view> pairs[] = {
      {"--watch", "--explain"},          {"--json", "--sarif"},          {"--baseline", "--write-baseline"},
      {"--write-baseline", "--changed"}, {"--watch", "--sarif"},         {"--watch", "--changed"},
      {"--watch", "--baseline"},         {"--watch", "--write-baseline"}, {"--explain", "--sarif"},
      {"--explain", "--changed"},        {"--explain", "--baseline"},    {"--explain", "--write-baseline"},
  };
  // Switches and options with a value are looked up in different places, and the pairs mix both
  // kinds.
  const auto given = [&options](std::string_view flag) { return options.has(flag) || options.values.contains(flag); };
  for (const auto& [first, second] : pairs) {
    if (given(first) && given(second)) return fmt::format("{} and {} cannot be used together", first, second);
  }
  return std::nullopt;
}

}  // namespace

int score(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  auto options = parse(args, {.switches = {"--json", "--sarif", "--explain", "--all", "--strict", "--watch", "--changed"},
                              .valued = {"--config", "--threads", "--baseline", "--write-baseline"}});
  if (!options) return bad_usage(err, "score", "score: " + options.error());
  auto threads = thread_option(*options);
  if (!threads) return bad_usage(err, "score", "score: " + threads.error());
  if (const auto complaint = conflict(*options)) return bad_usage(err, "score", "score: " + *complaint);

  const auto found = workspace_root(options->positional(0));
  if (!found) {
    err << found.error() << "\n";
    return 2;
  }
  const std::string& root = *found;
  std::optional<std::filesystem::path> config_file;
  if (auto given = options->values.find("--config"); given != options->values.end()) config_file = given->second;

  // Needs only the configuration, so it answers without a scan.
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

  const score::Listing listing = options->has("--all") ? score::Listing::every : score::Listing::first;
  // Leaves before the review is prepared; conflict() has already refused --watch with a baseline,
  // --changed or --sarif, so none of them is silently dropped.
  if (options->has("--watch")) return watch_score(root, {config_file, options->has("--json"), *threads, listing}, out, err);

  auto review = Review::prepare(*options, root);
  if (!review) {
    err << review.error() << "\n";
    return 2;
  }
  // Wider than what --all asks for: SARIF shows every finding, and a review has to see them all
  // before it can narrow the lists.
  const bool every = listing == score::Listing::every || options->has("--sarif") || review->needs_every_finding();

  ProgressLine progress(err, stderr_is_terminal());
  const scan::Options scanning{*threads, progress.reporter(), every ? score::Listing::every : score::Listing::first};
  auto scanned = scan::tree(root, config_file, scan::Quoting::findings, scanning);
  // The progress line shares `err` with the messages below, so it is ended before any of them, the
  // scan's own error included.
  progress.finish();
  if (!scanned) {
    err << scanned.error() << "\n";
    return 2;
  }
  warn(scanned->warnings, err);
  warn_left_out(scanned->left_out, err);
  warn_partly_read(scanned->partly_read, err);

  json& report = scanned->report;
  // Taken before apply() narrows the lists, since a fingerprint counts among all of its rule's
  // findings. apply() then cuts both, keeping them in step.
  Fingerprints prints = fingerprints(report);
  if (auto applied = review->apply(report, prints, err); !applied) {
    err << applied.error() << "\n";
    return 2;
  }
  if (options->has("--sarif")) {
    out << sarif(report, prints, root).dump(2) << "\n";
  } else if (options->has("--json")) {
    out << report.dump(2) << "\n";
  } else {
    // NO_COLOR turns colour off by being set at all, even to an empty value.
    const Colour colour = stdout_is_terminal() && std::getenv("NO_COLOR") == nullptr ? Colour::on : Colour::off;
    if (review->narrows()) {
      print_selected(*scanned, colour, review->unlisted_because(), out);
    } else {
      print_report(*scanned, colour, out);
    }
    review->print_fixed(out);
  }
  // Each check is run into its own variable, as joining the calls with || would skip the
  // baseline's line whenever a score is too low. any_new() looks at the narrowed fingerprints, so
  // with --changed it counts new findings in changed files only.
  const bool below = below_minimum(report, err);
  const bool grown = review->any_new(prints, err);
  // Both said when both hold.
  const bool incomplete = options->has("--strict") &&
                          (refuse_left_out(scanned->left_out, err) | refuse_partly_read(scanned->partly_read, err));
  return below || grown || incomplete ? 1 : 0;
}

}  // namespace tevo::cli
