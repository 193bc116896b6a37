#pragma once
// `tevo score --watch`: the summary of the workspace, then again after each change to it,
// until interrupted.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "engine/score/report.hpp"

namespace tevo::cli {

struct Watching {
  std::optional<std::filesystem::path> config_file;
  bool as_json = false;  // the report as one line of JSON instead of the summary
  unsigned threads = 0;
  score::Listing listing = score::Listing::first;
};

// Scores `root` and prints the summary, then again after each burst of changes to the tree,
// each scan parsing only the files that changed. Returns 0 on SIGINT or SIGTERM; 2 when the
// tree cannot be watched.
int watch_score(const std::string& root, const Watching& watching, std::ostream& out, std::ostream& err);

}  // namespace tevo::cli
