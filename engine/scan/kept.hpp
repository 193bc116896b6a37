#pragma once
// Scans that keep each file's read for the next scan of the same repository, so that a scan
// after an edit parses only what changed. The report is the full scan's, byte for byte.

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.hpp"
#include "engine/rust/extract.hpp"
#include "engine/scan/tree.hpp"

namespace tevo::scan {

class KeptScans {
 public:
  struct Limits {
    std::size_t roots = 2;                        // repositories kept at once
    std::size_t bytes = std::size_t{768} << 20;  // what one repository's reads may hold, estimated: about 1 GB resident
  };
  // What is kept for one repository.
  struct Held {
    std::string root;
    std::size_t bytes = 0;  // roughly
    std::size_t files = 0;
    bool too_large = false;  // its reads held more than the limit: it is scanned in full
  };

  KeptScans() : KeptScans(Limits{}) {}
  explicit KeptScans(Limits limits) : limits_(limits) {}

  // As `scan::tree`, keeping the reads of `root` (by its canonical path) for the next scan of
  // it, and dropping those of the repository scanned least recently when more than the limit's
  // number are kept; a failed scan keeps nothing and drops no other. Scans of one repository
  // wait for each other; of two, they run side by side.
  Result<Scanned> tree(const std::filesystem::path& root, const std::optional<std::filesystem::path>& config,
                       Quoting quoting, const Options& options = {});

  // What a service scans with: these kept scans, with quoted findings.
  Scanner scanner();

  // The repositories kept, the most recently scanned first.
  std::vector<Held> held() const;

 private:
  struct Root {
    std::string path;
    std::mutex scanning;  // held for a whole scan; then guards the members below
    rust::extract::Reads reads;
    std::size_t too_large = 0;  // the estimate that went over the limit; 0 while within it
  };
  // The entry of `path`, moved to the front, made when missing.
  std::shared_ptr<Root> root_for(const std::string& path);
  // After a scan of `root`: dropped when it failed, and the least recently scanned dropped
  // beyond the limit.
  void settle(const std::shared_ptr<Root>& root, bool scanned);

  Limits limits_;
  mutable std::mutex mutex_;  // guards `roots_`
  std::list<std::shared_ptr<Root>> roots_;
};

// The process's kept scans, shared by the app's scoring and its MCP session.
KeptScans& kept_scans();

}  // namespace tevo::scan
