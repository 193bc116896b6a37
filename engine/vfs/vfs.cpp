#include "engine/vfs/vfs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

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

// Calls `visit(path, key)` for every interesting regular file under `root`, in no particular
// order, skipping the folders the set never holds, until `visit` answers false.
template <class Visit>
void walk_interesting(const fs::path& root, Visit visit) {
  // Folders still to list, each with its path relative to the root ("" for the root).
  std::vector<std::pair<fs::path, std::string>> pending = {{root, ""}};
  while (!pending.empty()) {
    auto [folder, relative] = std::move(pending.back());
    pending.pop_back();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const fs::path& path = it->path();
      const std::string name = lossy_utf8(path.filename().native());
      std::string child = relative.empty() ? name : relative + "/" + name;
      std::error_code status_error;
      const fs::file_status status = it->symlink_status(status_error);
      if (status_error) continue;
      if (fs::is_directory(status)) {
        if (!is_skipped_folder(name)) pending.emplace_back(path, std::move(child));
        continue;
      }
      if (!fs::is_regular_file(status)) continue;  // links, devices, sockets
      std::ranges::replace(child, '\\', '/');
      if (is_interesting(child) && !visit(path, normalise(child))) return;
    }
  }
}

}  // namespace

Vfs Vfs::from_dir(const fs::path& root) { return from_dir(root, Vfs()); }

Vfs Vfs::from_dir(const fs::path& root, Vfs&& before) {
  std::vector<std::pair<fs::path, std::string>> found;
  walk_interesting(root, [&found](const fs::path& path, std::string key) {
    found.emplace_back(path, std::move(key));
    return true;
  });
  // A file written after this is stamped later than it, even on a file system that keeps whole
  // seconds; one written since might be written again unseen in the same tick.
  const std::int64_t settled_before = now_ns() - 1'000'000'000;
  // Read and checked on every core: a large workspace is thousands of files. Each file's
  // entry in `before` is touched by one thread only.
  struct Read {
    std::optional<std::string> bytes;
    bool utf8 = false;
    std::optional<Stamp> stamp;
    bool carried = false;
  };
  const auto work = [&](std::size_t i) {
    Read read;
    struct stat info {};
    if (::lstat(found[i].first.c_str(), &info) == 0) read.stamp = stamp_of(info);
    if (read.stamp) {
      auto kept = before.files_.find(found[i].second);
      if (kept != before.files_.end() && kept->second.stamp == read.stamp) {
        kept->second.stamp.reset();  // its text is gone from there
        return Read{std::move(kept->second.text), true, read.stamp, true};
      }
      if (read.stamp->changed_ns >= settled_before) read.stamp.reset();
    }
    read.bytes = read_file(found[i].first);
    read.utf8 = read.bytes && is_utf8(*read.bytes);
    return read;
  };
  Files files;
  std::vector<std::string> not_utf8;
  const auto take = [&](std::size_t i, Read read) {
    if (!read.bytes) return;
    if (!read.utf8) {
      not_utf8.push_back(found[i].second);
      return;
    }
    files.insert_or_assign(found[i].second, FileEntry{std::move(*read.bytes), read.stamp, read.carried});
  };
  constexpr std::size_t stack_bytes = std::size_t{1} << 20;
  try {
    in_order<Read>(found.size(), std::max(1U, std::thread::hardware_concurrency()), found.size(), stack_bytes, work, take);
  } catch (const std::system_error&) {
    // No thread could start: read them here, as the set never fails.
    files.clear();
    not_utf8.clear();
    for (std::size_t i = 0; i < found.size(); ++i) take(i, work(i));
  }
  std::ranges::sort(not_utf8);
  Vfs set(lossy_utf8(root.native()), std::move(files));
  set.not_utf8_ = std::move(not_utf8);
  return set;
}

bool holds_manifest(const fs::path& root) {
  bool found = false;
  walk_interesting(root, [&found](const fs::path&, const std::string& key) {
    found = key == "Cargo.toml" || key.ends_with("/Cargo.toml");
    return !found;
  });
  return found;
}

Fingerprint fingerprint(const fs::path& root) {
  std::vector<std::string> lines;
  bool settled = true;
  const auto now = std::chrono::system_clock::now();
  walk_interesting(root, [&](const fs::path& path, std::string key) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return true;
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
