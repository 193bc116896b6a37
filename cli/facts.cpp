#include <set>

#include <fmt/format.h>

#include "cli/commands.hpp"
#include "cli/options.hpp"
#include "cli/progress.hpp"
#include "cli/usage.hpp"
#include "cli/warnings.hpp"
#include "cli/workspace.hpp"
#include "engine/rust/extract.hpp"
#include "engine/scan/tree.hpp"
#include "engine/vfs/vfs.hpp"

namespace tevo::cli {

int facts(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  auto options = parse(args, {.switches = {"--stats", "--strict"}, .valued = {"--threads"}});
  if (!options) return bad_usage(err, "facts", "facts: " + options.error());
  auto threads = thread_option(*options);
  if (!threads) return bad_usage(err, "facts", "facts: " + threads.error());

  const auto root = workspace_root(options->positional(0));
  if (!root) {
    err << root.error() << "\n";
    return 2;
  }
  const vfs::Vfs files = vfs::Vfs::from_dir(*root);
  ProgressLine progress(err, stderr_is_terminal());
  // Written out as it comes: the stream of a large workspace runs to hundreds of megabytes.
  const auto print = [&](std::string_view lines) -> Result<void> {
    progress.finish();
    out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    if (!out) return fail("could not write the facts to standard output");
    return {};
  };
  auto stats = rust::extract::run_to(files, print, scan::extraction_options({*threads, progress.reporter()}));
  progress.finish();
  if (!stats) {
    err << stats.error() << "\n";
    return 2;
  }
  // With --strict, files left out or partly read fail the run, each kind said (both when both).
  const auto status = [&] {
    const bool refused = options->has("--strict") &&
                         (refuse_left_out(stats->left_out, err) | refuse_partly_read(stats->partly_read, err));
    return refused ? 1 : 0;
  };
  if (!options->has("--stats")) {
    warn_left_out(stats->left_out, err);
    warn_partly_read(stats->partly_read, err);
    return status();
  }
  err << fmt::format("{} packages, {} files, {} nodes, {} edges, {} parse errors, {} files left out\n", stats->packages,
                     stats->files, stats->nodes, stats->edges, stats->errors.size(), stats->left_out.size());
  for (const auto& error : stats->errors) err << "  " << error << "\n";
  // Files that failed to parse are listed with the errors already; the others here.
  const std::set<std::string, std::less<>> listed(stats->errors.begin(), stats->errors.end());
  for (const auto& [path, reason] : stats->left_out) {
    if (std::string line = path + ": " + reason; !listed.contains(line)) err << "  " << line << "\n";
  }
  return status();
}

}  // namespace tevo::cli
