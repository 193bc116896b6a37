/*
 * Runs repository scans so that a later one can reuse the file reads of an earlier one, and bounds
 * how many repositories and bytes stay in memory. A scan takes its entry from the list under
 * `mutex_`, works on it under the entry's own `scanning`, then goes back to the list to settle
 * what stays. The two locks are never held together, so a long scan blocks neither the list nor
 * other repositories.
 */
#include "engine/scan/kept.hpp"

#include <system_error>
#include <utility>

namespace tevo::scan {

namespace fs = std::filesystem;

std::shared_ptr<KeptScans::Root> KeptScans::root_for(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto found = std::ranges::find(roots_, path, &Root::path);
  std::shared_ptr<Root> root;
  if (found != roots_.end()) {
    root = *found;
    roots_.erase(found);
  } else {
    root = std::make_shared<Root>();
    root->path = path;
  }
  // The list may exceed the limit from here on; trimming waits for `settle`, when the outcome is
  // known.
  roots_.push_front(root);
  return root;
}

void KeptScans::settle(const std::shared_ptr<Root>& root, bool scanned) {
  std::lock_guard lock(mutex_);
  // A repository that could not be scanned holds nothing: it takes no other's place. One
  // scanned meanwhile by another caller that failed is put back.
  const bool listed = std::ranges::find(roots_, root) != roots_.end();
  if (!scanned && listed) std::erase(roots_, root);
  if (scanned && !listed) roots_.push_front(root);
  // A scan still running on a dropped entry finishes with it; its reads go when it does.
  while (roots_.size() > limits_.roots) roots_.pop_back();
}

Result<Scanned> KeptScans::tree(const fs::path& root, const std::optional<fs::path>& config, Quoting quoting,
                                const Options& options) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(root, error);
  // When canonicalising fails, the normalised path as given serves as the key.
  const std::shared_ptr<Root> kept = root_for(error ? root.lexically_normal().string() : canonical.string());
  auto scanned = [&]() -> Result<Scanned> {
    std::lock_guard scanning(kept->scanning);
    // An entry over the limit stays listed only to remember that, so later scans do not fill
    // memory again.
    if (kept->too_large != 0) return scan::tree(root, config, quoting, options);
    auto result = scan::tree(root, config, quoting, kept->reads, options);
    if (kept->reads.bytes > limits_.bytes) {
      kept->too_large = kept->reads.bytes;
      kept->reads = {};
    }
    return result;
  }();
  settle(kept, scanned.has_value());
  return scanned;
}

Scanner KeptScans::scanner() {
  return [this](const fs::path& root, const std::optional<fs::path>& rule_file) {
    return tree(root, rule_file, Quoting::findings);
  };
}

std::vector<KeptScans::Held> KeptScans::held() const {
  std::vector<std::shared_ptr<Root>> roots;
  {
    // Pointers are copied out first: waiting for a running scan with `mutex_` held would stall
    // every other caller.
    std::lock_guard lock(mutex_);
    roots.assign(roots_.begin(), roots_.end());
  }
  std::vector<Held> held;
  for (const auto& root : roots) {
    std::lock_guard scanning(root->scanning);
    held.push_back({root->path, root->too_large != 0 ? root->too_large : root->reads.bytes, root->reads.files.size(),
                    root->too_large != 0});
  }
  return held;
}

KeptScans& kept_scans() {
  static KeptScans scans;
  return scans;
}

}  // namespace tevo::scan
