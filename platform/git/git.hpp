#pragma once
// The one way tevo asks git anything. Every command runs through platform/process with the
// repository's fsmonitor switched off (a cloned repository must not run code on our behalf)
// and without GIT_DIR, GIT_WORK_TREE or GIT_INDEX_FILE; git's folders, HEAD and refs are found
// here, so that nobody else joins ".git" by hand.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.hpp"
#include "platform/process/process.hpp"

namespace tevo::platform::git {

// Runs `git <args>` in `folder`, hardened as above.
Result<Ran> run(const std::filesystem::path& folder, const std::vector<std::string>& args,
                std::chrono::milliseconds time_out = std::chrono::seconds(30));

// The standard output of `git <args>` in `folder` when git succeeds; else a sentence with
// the first line git wrote on its standard error.
Result<std::string> output(const std::filesystem::path& folder, const std::vector<std::string>& args,
                           std::chrono::milliseconds time_out = std::chrono::seconds(30));

// A repository's folders, all absolute: its working tree's top, its git folder (a linked
// worktree's own), and the common folder that holds refs, config and info/exclude.
struct Folders {
  std::filesystem::path top;
  std::filesystem::path git_dir;
  std::filesystem::path common_dir;
};

// The folders of the repository `path` lies in, or nothing outside any repository. Read from
// the ".git" folder or file itself, so it answers without git installed and costs no process.
std::optional<Folders> folders(const std::filesystem::path& path);

// The repository's exclude file: "<common folder>/info/exclude" (it may not exist).
std::filesystem::path exclude_file(const Folders& repository);

// The user's global excludes file: core.excludesFile as git reads it in `folder`, else
// $XDG_CONFIG_HOME/git/ignore, else $HOME/.config/git/ignore; nothing when none can be named.
std::optional<std::filesystem::path> global_excludes(const std::filesystem::path& folder);

// What HEAD names: the branch's reference ("refs/heads/main"), or nothing when HEAD is
// detached. A reference that does not start with "refs/" or has a ".." part is refused.
Result<std::optional<std::string>> head_reference(const Folders& repository);

// The commit id HEAD stands on (40 hex digits), or nothing in a repository without commits.
Result<std::optional<std::string>> head_commit(const Folders& repository);

}  // namespace tevo::platform::git
