#include "app/core/notice_filter.hpp"

#include <sys/stat.h>

#include <optional>
#include <ranges>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/base/warning.hpp"

namespace tevo::app {
namespace {

namespace fs = std::filesystem;
using platform::ignore::Kind;
using platform::watcher::Change;
using platform::watcher::Notice;

// `path` relative to `folder`: "" for the folder itself, nothing outside it.
std::optional<std::string_view> relative(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return std::nullopt;
  if (path.size() == folder.size()) return std::string_view();
  if (path[folder.size()] != '/') return std::nullopt;
  return path.substr(folder.size() + 1);
}

bool inside_git_folder(std::string_view relative_path) {
  for (const auto part : std::views::split(relative_path, '/')) {
    if (std::string_view(part.begin(), part.end()) == ".git") return true;
  }
  return false;
}

// Whether a file of a git folder tells of the current commit: a lock file does not, since
// git renames it into place when done.
bool moves_the_commit(std::string_view in_git_folder) {
  if (in_git_folder.ends_with(".lock")) return false;
  return in_git_folder == "HEAD" || in_git_folder == "packed-refs" || in_git_folder.starts_with("refs/heads/");
}

// What a path names now, as the ignore rules match it; a missing path as a file.
Kind kind_now(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return Kind::file;
  if (S_ISDIR(status.st_mode)) return Kind::folder;
  return S_ISLNK(status.st_mode) ? Kind::link : Kind::file;
}

std::string canonical_text(const fs::path& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  return error ? path.lexically_normal().string() : canonical.string();
}

}  // namespace

NoticeFilter::NoticeFilter(fs::path root, const std::optional<platform::git::Folders>& repository,
                           std::function<void()> wake)
    : root_(root.string()), rules_(std::move(root)), wake_(std::move(wake)) {
  if (!repository) return;
  for (const fs::path& folder : {repository->git_dir, repository->common_dir}) {
    std::string text = canonical_text(folder);
    if (std::ranges::find(git_folders_, text) == git_folders_.end()) git_folders_.push_back(std::move(text));
  }
}

void NoticeFilter::attach(platform::watcher::Watcher* watcher) {
  const std::lock_guard lock(mutex_);
  watcher_ = watcher;
}

bool NoticeFilter::descend(const fs::path& folder) {
  const std::lock_guard lock(mutex_);
  const std::string path = folder.string();
  for (const std::string& git_folder : git_folders_) {
    if (const auto inside = relative(path, git_folder)) {
      return *inside == "refs" || *inside == "refs/heads" || inside->starts_with("refs/heads/");
    }
  }
  const auto inside = relative(path, root_);
  if (!inside || inside->empty() || inside_git_folder(*inside)) return false;
  return !rules_.ignored(*inside, Kind::folder);
}

bool NoticeFilter::counts(const std::string& path, const Notice& notice) {
  for (const std::string& git_folder : git_folders_) {
    if (const auto inside = relative(path, git_folder)) return moves_the_commit(*inside);
  }
  const auto inside = relative(path, root_);
  if (!inside || inside->empty()) return false;
  // The rules file changes the score, and a user may keep it out of git and still edit it.
  if (*inside == "tevo.json") return true;
  if (inside_git_folder(*inside)) return false;
  // A path that is gone, or came, as a folder is judged as one; otherwise as it is now.
  const bool said_folder = notice.folder && notice.change != Change::modified;
  return !rules_.ignored(*inside, said_folder ? Kind::folder : kind_now(path));
}

void NoticeFilter::receive(const Result<Notice>& notice) {
  if (!notice) {
    warn("app::watch", "Could not watch the tree: " + notice.error());
    return;
  }
  bool relevant = notice->change == Change::rescan;
  std::vector<std::string> walk_again;
  platform::watcher::Watcher* watcher = nullptr;
  {
    const std::lock_guard lock(mutex_);
    for (const fs::path& changed : notice->paths) {
      const std::string path = changed.string();
      if (const auto inside = relative(path, root_)) {
        if (notice->change == Change::removed || notice->change == Change::renamed) rules_.forget(*inside);
        const std::string name = changed.filename().string();
        if (!inside->empty() && (name == ".ignore" || name == ".gitignore") && !inside_git_folder(*inside)) {
          const std::string_view parent = inside->substr(0, inside->size() - std::min(inside->size(), name.size() + 1));
          rules_.forget(parent);
          walk_again.push_back(changed.parent_path().string());
        }
      }
      relevant = relevant || counts(path, *notice);
    }
    watcher = watcher_;
  }
  if (relevant) wake_();
  if (watcher == nullptr) return;
  for (const std::string& folder : walk_again) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error))) continue;  // gone with its ignore file
    if (auto walked = watcher->watch(folder); !walked) warn("app::watch", "Could not watch the tree: " + walked.error());
  }
}

}  // namespace tevo::app
