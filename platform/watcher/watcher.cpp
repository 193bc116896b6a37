#include "platform/watcher/watcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "engine/base/exception_text.hpp"

namespace tevo::platform::watcher {
namespace {

// What each folder's watch reports: no reads or opens, and never through a link.
constexpr std::uint32_t watched_events = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Batches of events read before the notices so far are handed on, so that a long burst is
// still delivered as it goes.
constexpr int reads_per_batch = 16;

std::size_t system_limit(const char* name) {
  std::size_t limit = 0;
  std::ifstream(std::string("/proc/sys/fs/inotify/") + name) >> limit;
  return limit;
}

// The sentence for a per-user limit reached, with the setting that raises it.
std::string limit_reached(const std::string& what, std::size_t limit, const char* setting) {
  const std::size_t raised = std::max<std::size_t>(524288, limit * 2);
  return fmt::format("{}: this user has reached the system's limit of {} ({} = {}); raise it with "
                     "`sudo sysctl {}={}`",
                     what, limit == 0 ? std::string("unknown") : std::to_string(limit), setting, limit, setting, raised);
}

bool lies_in(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

std::string joined(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path != "/") path.push_back('/');
  path.append(name);
  return path;
}

std::string folder_text(const std::filesystem::path& folder) {
  std::string text = folder.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The half of a rename seen first, waiting for its other half.
struct Moved {
  std::string path;
  bool folder = false;
};

}  // namespace

struct Watcher::Parts {
  int inotify = -1;
  int wake = -1;  // written once to end the thread
  Receive receive;
  Descend descend;
  Options options;

  // Guards what follows. The walk asks `descend` while holding it; notices are delivered
  // after letting it go, so that their receiver may call `watch`.
  std::mutex mutex;
  std::unordered_map<int, std::string> path_of;     // watch descriptor → folder
  std::map<std::string, int, std::less<>> watch_of;  // folder → watch descriptor
  std::vector<std::string> tops;                     // the folders given to `watch`
  std::thread thread;

  ~Parts() {
    if (inotify >= 0) ::close(inotify);
    if (wake >= 0) ::close(wake);
  }

  // Adds one folder's watch; fails with the errno, or ENOSPC at the limit.
  std::expected<void, int> add(const std::string& folder) {
    if (options.most_watches && path_of.size() >= *options.most_watches && !watch_of.contains(folder)) {
      return std::unexpected(ENOSPC);
    }
    const int descriptor = ::inotify_add_watch(inotify, folder.c_str(), watched_events);
    if (descriptor < 0) return std::unexpected(errno);
    if (const auto old = path_of.find(descriptor); old != path_of.end() && old->second != folder) watch_of.erase(old->second);
    if (const auto other = watch_of.find(folder); other != watch_of.end() && other->second != descriptor) {
      path_of.erase(other->second);
    }
    path_of[descriptor] = folder;
    watch_of[folder] = descriptor;
    return {};
  }

  std::string add_failure(const std::string& folder, int error) const {
    if (error != ENOSPC) return fmt::format("{}: {}", folder, std::strerror(error));
    const std::size_t limit = options.most_watches ? *options.most_watches : system_limit("max_user_watches");
    return limit_reached(folder + " cannot be watched", limit, "fs.inotify.max_user_watches");
  }

  // Watches `top` and the folders below it that `descend` lets in; with `found`, notices
  // every entry met, since files can appear in a new folder before its watch does. A
  // subfolder that vanished or cannot be read is passed over; the limit ends the walk.
  Result<void> add_tree(const std::string& top, std::vector<Result<Notice>>* found) {
    std::vector<std::string> stack{top};
    while (!stack.empty()) {
      const std::string folder = std::move(stack.back());
      stack.pop_back();
      if (const auto added = add(folder); !added) {
        if (folder == top || added.error() == ENOSPC) return fail(add_failure(folder, added.error()));
        continue;
      }
      const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (descriptor < 0) continue;
      DIR* listing = ::fdopendir(descriptor);
      if (listing == nullptr) {
        ::close(descriptor);
        continue;
      }
      while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool is_folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
          struct stat status {};
          is_folder = ::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
        }
        std::string path = joined(folder, name);
        if (found != nullptr) found->push_back(Notice{Change::created, is_folder, {path}});
        if (is_folder && descend(path)) stack.push_back(std::move(path));
      }
      ::closedir(listing);
    }
    return {};
  }

  // The folders at or below `folder` that are watched, with their descriptors.
  std::vector<std::pair<std::string, int>> subtree(const std::string& folder) const {
    std::vector<std::pair<std::string, int>> found;
    for (auto at = watch_of.lower_bound(folder); at != watch_of.end(); ++at) {
      if (at->first != folder && !lies_in(at->first, folder)) {
        if (at->first.compare(0, folder.size(), folder) != 0) break;
        continue;  // a sibling sharing the prefix, such as "a-b" after "a"
      }
      found.emplace_back(at->first, at->second);
    }
    return found;
  }

  void drop_subtree(const std::string& folder) {
    for (const auto& [path, descriptor] : subtree(folder)) {
      ::inotify_rm_watch(inotify, descriptor);
      path_of.erase(descriptor);
      watch_of.erase(path);
    }
    std::erase(tops, folder);
  }

  void rename_subtree(const std::string& from, const std::string& to) {
    for (const auto& [path, descriptor] : subtree(from)) {
      std::string moved = to + path.substr(from.size());
      watch_of.erase(path);
      watch_of[moved] = descriptor;
      path_of[descriptor] = std::move(moved);
    }
  }

  void walk_new(const std::string& folder, std::vector<Result<Notice>>& notices) {
    if (!descend(folder)) return;
    if (auto walked = add_tree(folder, &notices); !walked) notices.push_back(fail(walked.error()));
  }

  void handle(const inotify_event& event, std::map<std::uint32_t, Moved>& moved, std::vector<Result<Notice>>& notices) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      notices.push_back(Notice{Change::rescan, false, {}});
      // Folders made while events were lost have no watch yet.
      for (const std::string& top : std::vector(tops)) {
        if (auto walked = add_tree(top, nullptr); !walked) notices.push_back(fail(walked.error()));
      }
      return;
    }
    const auto where = path_of.find(event.wd);
    if (where == path_of.end()) return;  // a watch already dropped
    const std::string folder = where->second;
    if ((event.mask & IN_IGNORED) != 0) {
      if (const auto held = watch_of.find(folder); held != watch_of.end() && held->second == event.wd) watch_of.erase(held);
      path_of.erase(where);
      return;
    }
    if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
      // Below a top, the parent's own event tells of it.
      if (std::ranges::find(tops, folder) == tops.end()) return;
      notices.push_back(fail(fmt::format("{} was moved or deleted; changes in it are no longer seen", folder)));
      drop_subtree(folder);
      return;
    }
    const bool is_folder = (event.mask & IN_ISDIR) != 0;
    const std::string path = event.len > 0 ? joined(folder, event.name) : folder;
    if ((event.mask & IN_CREATE) != 0) {
      notices.push_back(Notice{Change::created, is_folder, {path}});
      if (is_folder) walk_new(path, notices);
    } else if ((event.mask & IN_DELETE) != 0) {
      notices.push_back(Notice{Change::removed, is_folder, {path}});
    } else if ((event.mask & (IN_MODIFY | IN_ATTRIB)) != 0) {
      notices.push_back(Notice{Change::modified, is_folder, {path}});
    } else if ((event.mask & IN_MOVED_FROM) != 0) {
      moved[event.cookie] = Moved{path, is_folder};
    } else if ((event.mask & IN_MOVED_TO) != 0) {
      const auto from = moved.find(event.cookie);
      if (from == moved.end()) {
        notices.push_back(Notice{Change::renamed, is_folder, {path}});
        if (is_folder) walk_new(path, notices);
        return;
      }
      notices.push_back(Notice{Change::renamed, is_folder, {from->second.path, path}});
      if (is_folder) {
        rename_subtree(from->second.path, path);
        if (descend(path)) {
          if (auto walked = add_tree(path, nullptr); !walked) notices.push_back(fail(walked.error()));
        } else {
          drop_subtree(path);
        }
      }
      moved.erase(from);
    }
  }

  // Serves batches until woken to end.
  void run() {
    alignas(inotify_event) char buffer[64 * 1024];
    std::map<std::uint32_t, Moved> moved;
    pollfd waiting[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
    while (true) {
      if (::poll(waiting, 2, -1) < 0) {
        if (errno == EINTR) continue;
        receive(fail(fmt::format("waiting for file changes failed: {}", std::strerror(errno))));
        return;
      }
      if (waiting[1].revents != 0) return;
      try {
        serve_batch(buffer, sizeof buffer, moved);
      } catch (...) {
        // One bad batch must not end the process; the watch goes on with the next.
        moved.clear();
        try {
          receive(fail("handling file changes failed: " + exception_text(std::current_exception())));
        } catch (...) {
        }
      }
    }
  }

  // Reads what the kernel has, up to a few buffers, and delivers the notices.
  void serve_batch(char* buffer, std::size_t size, std::map<std::uint32_t, Moved>& moved) {
    std::vector<Result<Notice>> notices;
    {
      const std::lock_guard lock(mutex);
      for (int reads = 0; reads < reads_per_batch; ++reads) {
        const ssize_t got = ::read(inotify, buffer, size);
        if (got <= 0) break;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          handle(*event, moved, notices);
          at += sizeof(inotify_event) + event->len;
        }
      }
      // A move whose other half never came: the thing left the watched folders.
      for (const auto& [cookie, from] : moved) {
        notices.push_back(Notice{Change::renamed, from.folder, {from.path}});
        if (from.folder) drop_subtree(from.path);
      }
      moved.clear();
    }
    for (const Result<Notice>& notice : notices) receive(notice);
  }
};

Watcher::Watcher(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

Result<std::unique_ptr<Watcher>> Watcher::create(Receive receive, Descend descend, Options options) {
  auto parts = std::make_unique<Parts>();
  parts->receive = std::move(receive);
  parts->descend = std::move(descend);
  parts->options = options;
  parts->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (parts->inotify < 0) {
    if (errno == EMFILE) {
      return fail(limit_reached("no more file watchers can be made", system_limit("max_user_instances"),
                                "fs.inotify.max_user_instances"));
    }
    return fail(fmt::format("no file watcher can be made: {}", std::strerror(errno)));
  }
  parts->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (parts->wake < 0) return fail(fmt::format("no file watcher can be made: {}", std::strerror(errno)));
  try {
    parts->thread = std::thread([raw = parts.get()] { raw->run(); });
  } catch (...) {
    return fail("the file watcher's thread did not start: " + exception_text(std::current_exception()));
  }
  ::pthread_setname_np(parts->thread.native_handle(), "file-watcher");
  return std::unique_ptr<Watcher>(new Watcher(std::move(parts)));
}

Watcher::~Watcher() {
  // An eventfd write fails only when its counter is full, and then it is readable anyway.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(parts_->wake, &one, sizeof one);
  parts_->thread.join();
}

Result<void> Watcher::watch(const std::filesystem::path& folder) {
  const std::lock_guard lock(parts_->mutex);
  const std::string top = folder_text(folder);
  if (auto walked = parts_->add_tree(top, nullptr); !walked) return walked;
  const bool inside_a_top = std::ranges::any_of(parts_->tops, [&](const std::string& held) {
    return held == top || lies_in(top, held);
  });
  if (!inside_a_top) parts_->tops.push_back(top);
  return {};
}

}  // namespace tevo::platform::watcher
