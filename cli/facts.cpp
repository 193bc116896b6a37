#include <fmt/format.h>

#include "cli/commands.hpp"
#include "cli/options.hpp"
#include "cli/usage.hpp"
#include "engine/rust/extract.hpp"
#include "engine/vfs/vfs.hpp"

namespace tevo::cli {

int facts(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  auto options = parse(args, {.switches = {"--stats"}, .valued = {}});
  if (!options) return bad_usage(err, "facts: " + options.error());

  const vfs::Vfs files = vfs::Vfs::from_dir(repository_root(options->positional(0)));
  std::string stream;
  auto stats = rust::extract::run(files, stream);
  if (!stats) {
    err << stats.error() << "\n";
    return 2;
  }
  out << stream;
  if (options->has("--stats")) {
    err << fmt::format("{} packages, {} files, {} nodes, {} edges, {} parse errors\n", stats->packages, stats->files,
                       stats->nodes, stats->edges, stats->errors.size());
    for (const auto& error : stats->errors) err << "  " << error << "\n";
  }
  return 0;
}

}  // namespace tevo::cli
