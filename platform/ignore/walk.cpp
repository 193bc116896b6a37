#include "platform/ignore/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/base/text_file.hpp"
#include "platform/ignore/rules.hpp"

namespace tevo::platform::ignore {
namespace {

// One entry of a folder's listing; its name lies in the listing's buffer.
struct Named {
  std::string_view name;
  Kind kind;
};

// What an entry is, from the listing when it says, else from the entry itself (never through
// a link); nothing for the kinds the walk leaves out.
std::optional<Kind> kind_of(int folder, const dirent64& entry) {
  unsigned char type = entry.d_type;
  if (type == DT_UNKNOWN) {
    struct stat about {};
    if (::fstatat(folder, entry.d_name, &about, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    type = S_ISREG(about.st_mode) ? DT_REG : S_ISDIR(about.st_mode) ? DT_DIR : S_ISLNK(about.st_mode) ? DT_LNK : DT_UNKNOWN;
  }
  switch (type) {
    case DT_REG: return Kind::file;
    case DT_DIR: return Kind::folder;
    case DT_LNK: return Kind::link;
    default: return std::nullopt;
  }
}

// The entries of `folder` below the root open as `root`, without ".", ".." and ".git", in
// byte order of their names, which are kept in `buffer`; nothing when it cannot be read. The
// folder is opened without following a link, so a folder swapped for a link after it was
// listed is not entered. The listing is read whole with getdents64: fewer calls than readdir
// makes through its own stream.
std::vector<Named> list(int root, const std::string& folder, std::vector<char>& buffer) {
  const int fd = ::openat(root, folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  constexpr std::size_t chunk = 32 * 1024;
  std::size_t used = 0;  // the buffer only grows, so that it is cleared once, not per folder
  while (true) {
    if (buffer.size() < used + chunk) buffer.resize(used + chunk);
    const ssize_t got = ::getdents64(fd, buffer.data() + used, chunk);
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
  std::vector<Named> entries;
  for (std::size_t at = 0; at < used;) {
    const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
    at += entry->d_reclen;
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || name == ".git") continue;
    if (const std::optional<Kind> kind = kind_of(fd, *entry)) entries.push_back({name, *kind});
  }
  ::close(fd);
  std::ranges::sort(entries, {}, &Named::name);
  return entries;
}

// Which ignore files the listing of a folder holds.
IgnoreFiles ignore_files_in(const std::vector<Named>& entries) {
  const auto holds = [&](std::string_view name) {
    return std::ranges::any_of(entries, [&](const Named& entry) { return entry.name == name; });
  };
  return {holds(".ignore"), holds(".gitignore")};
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
  std::vector<char> buffer;
  while (!pending.empty()) {
    Folder folder = std::move(pending.back());
    pending.pop_back();
    const std::vector<Named> listed = list(root_fd, folder.path, buffer);
    folder.ancestry.push_back(&rules.load(folder.path, ignore_files_in(listed)));
    const std::size_t first_subfolder = pending.size();
    for (const Named& named : listed) {
      std::string path;
      path.reserve(folder.path.size() + 1 + named.name.size());
      if (!folder.path.empty()) path.append(folder.path).push_back('/');
      path.append(named.name);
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
