#include "platform/ignore/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <ranges>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/base/text_file.hpp"
#include "platform/ignore/rules.hpp"

namespace tevo::platform::ignore {
namespace {

// What an entry of a folder is, from the folder's listing when it says, else from the entry
// itself (never through a link); nothing for kinds the walk leaves out.
std::optional<Kind> kind_of(DIR* folder, const dirent& entry) {
  unsigned char type = entry.d_type;
  if (type == DT_UNKNOWN) {
    struct stat about {};
    if (::fstatat(::dirfd(folder), entry.d_name, &about, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    type = S_ISREG(about.st_mode) ? DT_REG : S_ISDIR(about.st_mode) ? DT_DIR : S_ISLNK(about.st_mode) ? DT_LNK : DT_UNKNOWN;
  }
  switch (type) {
    case DT_REG: return Kind::file;
    case DT_DIR: return Kind::folder;
    case DT_LNK: return Kind::link;
    default: return std::nullopt;
  }
}

struct Named {
  std::string name;
  Kind kind;
};

// The entries of the folder `folder` below the root open as `root`, in byte order of their
// names, without ".git"; nothing when it cannot be read. The folder is opened without
// following a link, so a folder swapped for a link after it was listed is not entered.
std::vector<Named> list(int root, const std::string& folder) {
  const int fd = ::openat(root, folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return {};
  }
  std::vector<Named> entries;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || name == ".git") continue;
    if (const std::optional<Kind> kind = kind_of(listing, *entry)) entries.push_back({std::string(name), *kind});
  }
  ::closedir(listing);
  std::ranges::sort(entries, {}, &Named::name);
  return entries;
}

}  // namespace

Result<std::vector<Entry>> walk(const std::filesystem::path& root) {
  const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) {
    return fail(fmt::format("Could not read {}: {}", shown(root), std::generic_category().message(errno)));
  }
  Rules rules(root);
  struct Folder {
    std::string path;
    Ancestry ancestry;  // down to the folder above it
  };
  std::vector<Folder> pending{{"", rules.above_root()}};
  std::vector<Entry> entries;
  while (!pending.empty()) {
    Folder folder = std::move(pending.back());
    pending.pop_back();
    const std::vector<Named> listed = list(root_fd, folder.path);
    folder.ancestry.push_back(&rules.load(folder.path));
    const std::size_t first_subfolder = pending.size();
    for (const Named& named : listed) {
      std::string path = folder.path.empty() ? named.name : fmt::format("{}/{}", folder.path, named.name);
      if (rules.verdict(folder.ancestry, path, named.kind) == Verdict::ignored) continue;
      if (named.kind == Kind::folder) pending.push_back({path, folder.ancestry});
      entries.push_back({std::move(path), named.kind});
    }
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first_subfolder), pending.end());
  }
  ::close(root_fd);
  return entries;
}

}  // namespace tevo::platform::ignore
