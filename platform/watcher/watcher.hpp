#pragma once
// Watching folder trees with inotify: a watch on every folder, added as folders appear, and
// the kernel's events turned into notices of what changed where. Reads and opens are never
// asked for, and symbolic links are never followed into.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/result.hpp"

namespace tevo::platform::watcher {

enum class Change : std::uint8_t {
  created,
  modified,  // contents or metadata
  removed,
  renamed,
  rescan,  // the kernel dropped events: anything may have changed
};

// One change. Paths are absolute. A rename has its old path then its new one, or only one of
// them when the other lies outside the watched folders; a rescan has none.
struct Notice {
  Change change = Change::modified;
  bool folder = false;  // the kernel said the path is a folder
  std::vector<std::filesystem::path> paths;
};

// Gets each notice, or a sentence when watching went wrong; runs on the watcher's thread.
using Receive = std::function<void(const Result<Notice>&)>;

// Whether a folder found below a watched one is watched too.
using Descend = std::function<bool(const std::filesystem::path& folder)>;

struct Options {
  // Adding a watch fails as at the system's limit once this many are held: for tests.
  std::optional<std::size_t> most_watches;
};

class Watcher {
 public:
  // Fails with a sentence when the system gives no watcher (the per-user limit of them named).
  static Result<std::unique_ptr<Watcher>> create(Receive receive, Descend descend, Options options = {});
  // No notice is delivered once this returns.
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Watches `folder` and the folders below it that `descend` lets in. Again for a watched
  // folder, it adds what is not watched yet. Fails when the folder cannot be watched, or when
  // the system's limit of watches is reached, with how to raise it.
  Result<void> watch(const std::filesystem::path& folder);

  struct Parts;

 private:
  explicit Watcher(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace tevo::platform::watcher
