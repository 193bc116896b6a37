#pragma once
// The scan pipeline: a repository folder in, its scored report out.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"
#include "engine/rust/extract.hpp"
#include "engine/score/report.hpp"

namespace tevo::scan {

struct Scanned {
  // With its `scan`, `left_out` and `partly_read` members, and quotes when asked for.
  nlohmann::json report;
  std::uint64_t ms = 0;            // whole milliseconds the scan took
  std::uint64_t files = 0;         // files in the source file set, tests and excluded ones too
  std::uint64_t lines = 0;         // the counted source lines
  std::vector<std::string> paths;  // every file of the set, sorted
  std::vector<rust::LeftOut> left_out;  // the files the report could not take in, by path
  std::vector<rust::PartlyRead> partly_read;  // the items of files taken in that it read in part
  std::vector<std::string> warnings;    // the configuration's (`score::Config::warnings`)
  std::uint64_t parsed = 0;             // source files parsed; the others' reads were kept
};

enum class Quoting : bool { none, findings };

struct Options {
  unsigned threads = 0;  // parsing threads; 0 means one per core
  // Hears how many files are parsed, out of how many; called from the parsing threads.
  std::function<void(std::size_t done, std::size_t total)> progress;
  score::Listing listing = score::Listing::first;  // findings listed per rule, each quoted
};

// Reads the repository at `root`, extracts its facts in memory, resolves the rules (from
// `config` when given, else searching from `root`), scores and reports. Fails with the
// extraction's or the configuration's own sentence, leaving nothing behind.
Result<Scanned> tree(const std::filesystem::path& root, const std::optional<std::filesystem::path>& config,
                     Quoting quoting, const Options& options = {});

// As `tree`, parsing only the files whose reads `reads` do not hold as they are now, and
// leaving this scan's reads there for the next scan of the same repository.
Result<Scanned> tree(const std::filesystem::path& root, const std::optional<std::filesystem::path>& config,
                     Quoting quoting, rust::extract::Reads& reads, const Options& options = {});

// What a service scans a repository with: its root and the rule file that applies, if any.
// The engine's own is `tree` with quoted findings; tests put in their own.
using Scanner = std::function<Result<Scanned>(const std::filesystem::path& root,
                                              const std::optional<std::filesystem::path>& rule_file)>;

// The extraction's options for a scan's: its threads, and its progress as done/total counts.
rust::extract::Options extraction_options(const Options& options);

}  // namespace tevo::scan
