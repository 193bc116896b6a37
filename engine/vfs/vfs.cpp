#include "engine/vfs/vfs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/base/parallel.hpp"
#include "engine/base/utf8.hpp"

namespace tevo::vfs {
namespace fs = std::filesystem;
namespace {

bool is_skipped_folder(std::string_view name) {
  return name == ".git" || name == "target" || name == "node_modules" ||
         name.starts_with(".target");
}

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count == 0) break;
    if (count < 0) {
      ::close(fd);
      return std::nullopt;
    }
    bytes.append(chunk, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return bytes;
}

std::int64_t ns_of(const timespec& time) { return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

std::int64_t now_ns() {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return ns_of(now);
}

Stamp stamp_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_size), ns_of(info.st_mtim), ns_of(info.st_ctim)};
}

}  // namespace

bool is_interesting(std::string_view path) {
  return (path.size() >= 3 && path.ends_with(".rs")) ||
         (path.size() > 10 && (path.ends_with("/Cargo.toml") || path.ends_with("/Cargo.lock"))) ||
         path == "Cargo.toml" || path == "Cargo.lock";
}

std::string normalise(std::string_view path) {
  std::string text(path);
  std::ranges::replace(text, '\\', '/');
  std::string_view rest = text;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  while (rest.starts_with('/')) rest.remove_prefix(1);
  return std::string(rest);
}

namespace {

// Calls `visit(path, key, status)` for every interesting regular file under `root`, in no
// particular order, skipping the folders the set never holds, until `visit` answers false.
// The listing's own file types spare a status call for all but the files kept.
template <class Visit>
void walk_interesting(const fs::path& root, Visit visit) {
  // Folders still to list, each with its path relative to the root ("" for the root).
  std::vector<std::pair<std::string, std::string>> pending = {{root.native(), ""}};
  while (!pending.empty()) {
    auto [folder, relative] = std::move(pending.back());
    pending.pop_back();
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) continue;
    const auto folder_below = [&](std::string path, const std::string& name, std::string child) {
      if (!is_skipped_folder(name)) pending.emplace_back(std::move(path), std::move(child));
    };
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view raw = entry->d_name;
      if (raw == "." || raw == ".." || (entry->d_type != DT_DIR && entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)) {
        continue;  // links, devices, sockets
      }
      const std::string name = lossy_utf8(raw);
      std::string child = relative.empty() ? name : fmt::format("{}/{}", relative, name);
      std::string path = fmt::format("{}/{}", folder, raw);
      if (entry->d_type == DT_DIR) {
        folder_below(std::move(path), name, std::move(child));
        continue;
      }
      std::ranges::replace(child, '\\', '/');
      if (entry->d_type == DT_REG && !is_interesting(child)) continue;
      struct stat status {};
      if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(status.st_mode)) {
        folder_below(std::move(path), name, std::move(child));
      } else if (S_ISREG(status.st_mode) && is_interesting(child) && !visit(fs::path(std::move(path)), normalise(child), status)) {
        ::closedir(listing);
        return;
      }
    }
    ::closedir(listing);
  }
}

}  // namespace

Vfs Vfs::from_dir(const fs::path& root) { return from_dir(root, Vfs()); }

Vfs Vfs::from_dir(const fs::path& root, Vfs&& before) {
  // A file written after this is stamped later than it, even on a file system that keeps whole
  // seconds; one written since might be written again unseen in the same tick.
  const std::int64_t settled_before = now_ns() - 1'000'000'000;
  Files files;
  // The files to read, each with its stamp if it had settled; the others' texts are taken over.
  struct Found {
    fs::path path;
    std::string key;
    std::optional<Stamp> stamp;
  };
  std::vector<Found> found;
  walk_interesting(root, [&](const fs::path& path, std::string key, const struct stat& status) {
    const Stamp stamp = stamp_of(status);
    if (auto kept = before.files_.find(key); kept != before.files_.end() && kept->second.stamp == stamp) {
      files.insert_or_assign(std::move(key), FileEntry{std::move(kept->second.text), stamp, true});
      return true;
    }
    found.push_back({path, std::move(key), stamp.changed_ns < settled_before ? std::optional(stamp) : std::nullopt});
    return true;
  });
  // Read and checked on every core: a large workspace is thousands of files.
  struct Read {
    std::optional<std::string> bytes;
    bool utf8 = false;
  };
  const auto work = [&found](std::size_t i) {
    Read read{read_file(found[i].path), false};
    read.utf8 = read.bytes && is_utf8(*read.bytes);
    return read;
  };
  std::vector<std::string> not_utf8;
  const auto take = [&](std::size_t i, Read read) {
    if (!read.bytes) return;
    if (!read.utf8) {
      not_utf8.push_back(found[i].key);
      return;
    }
    files.insert_or_assign(found[i].key, FileEntry{std::move(*read.bytes), found[i].stamp});
  };
  constexpr std::size_t stack_bytes = std::size_t{1} << 20;
  try {
    in_order<Read>(found.size(), std::max(1U, std::thread::hardware_concurrency()), found.size(), stack_bytes, work, take);
  } catch (const std::system_error&) {
    // No thread could start: read them here, as the set never fails.
    for (std::size_t i = 0; i < found.size(); ++i) take(i, work(i));
  }
  std::ranges::sort(not_utf8);
  Vfs set(lossy_utf8(root.native()), std::move(files));
  set.not_utf8_ = std::move(not_utf8);
  return set;
}

bool holds_manifest(const fs::path& root) {
  bool found = false;
  walk_interesting(root, [&found](const fs::path&, const std::string& key, const struct stat&) {
    found = key == "Cargo.toml" || key.ends_with("/Cargo.toml");
    return !found;
  });
  return found;
}

Fingerprint fingerprint(const fs::path& root) {
  std::vector<std::string> lines;
  bool settled = true;
  const auto now = std::chrono::system_clock::now();
  walk_interesting(root, [&](const fs::path&, std::string key, const struct stat& info) {
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    // Timestamps are coarse: a file changed this last second may change again unseen.
    if (now - modified < std::chrono::seconds(1)) settled = false;
    // A NUL byte ends each field: no key holds one.
    lines.push_back(key.append(1, '\0').append(std::to_string(info.st_size)).append(" ")
                        .append(std::to_string(info.st_mtim.tv_sec)).append(".").append(std::to_string(info.st_mtim.tv_nsec))
                        .append(1, '\0'));
    return true;
  });
  std::ranges::sort(lines);
  Fingerprint print{"", settled};
  for (const std::string& line : lines) print.listing += line;
  return print;
}

std::optional<std::string_view> Vfs::read(std::string_view path) const {
  auto found = files_.find(normalise(path));
  if (found == files_.end()) return std::nullopt;
  return std::string_view(found->second.text);
}

bool Vfs::contains(std::string_view path) const { return files_.contains(normalise(path)); }

bool Vfs::carried(std::string_view path) const {
  auto found = files_.find(normalise(path));
  return found != files_.end() && found->second.carried;
}

std::size_t Vfs::bytes() const {
  std::size_t bytes = 0;
  for (const auto& [path, entry] : files_) bytes += entry.text.size();
  return bytes;
}

std::pair<Vfs::Files::const_iterator, Vfs::Files::const_iterator> Vfs::under_range(
    std::string_view folder) const {
  std::string prefix = normalise(folder);
  while (prefix.ends_with('/')) prefix.pop_back();
  if (prefix.empty() || prefix == ".") return {files_.begin(), files_.end()};
  // Keys below the folder start with "<folder>/" and so sort in ["<folder>/", "<folder>0").
  prefix.push_back('/');
  auto first = files_.lower_bound(prefix);
  prefix.back() = '/' + 1;
  return {first, files_.lower_bound(prefix)};
}

}  // namespace tevo::vfs
