#pragma once
// Which changes under a watched tree can alter its listing: a file git would not ignore, the
// rules file "tevo.json" at the root (even when excluded), and git's record of the current
// commit ("HEAD", "packed-refs" and the branches under "refs/heads", in the repository's git
// folders). The watcher asks it, too, which folders are worth a watch.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.hpp"
#include "platform/git/git.hpp"
#include "platform/ignore/rules.hpp"
#include "platform/watcher/watcher.hpp"

namespace tevo::app {

class NoticeFilter {
 public:
  // `root` is canonical; `wake` is called once for each notice that counts.
  NoticeFilter(std::filesystem::path root, const std::optional<platform::git::Folders>& repository,
               std::function<void()> wake);

  // The git folders whose files tell of the current commit, canonical; they may lie outside
  // the root (a linked worktree's).
  const std::vector<std::string>& git_folders() const { return git_folders_; }

  // From now on, folders whose ignore rules change are walked again with `watcher`, so that
  // a folder no longer ignored gets its watch.
  void attach(platform::watcher::Watcher* watcher);

  // Whether a folder found below a watched one is watched: not ignored, not inside ".git",
  // and in a git folder only "refs/heads" and what is below it.
  bool descend(const std::filesystem::path& folder);

  // Takes one notice from the watcher (on its thread): keeps the cached ignore rules fresh,
  // and wakes when the notice counts. A failure is only logged.
  void receive(const Result<platform::watcher::Notice>& notice);

 private:
  bool counts(const std::string& path, const platform::watcher::Notice& notice);

  std::mutex mutex_;  // one notice, or one question, at a time
  std::string root_;
  std::vector<std::string> git_folders_;
  platform::ignore::Rules rules_;
  std::function<void()> wake_;
  platform::watcher::Watcher* watcher_ = nullptr;
};

}  // namespace tevo::app
