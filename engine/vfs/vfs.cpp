#include "engine/vfs/vfs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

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

Vfs Vfs::from_dir(const fs::path& root) {
  Files files;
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
      if (!is_interesting(child)) continue;
      auto bytes = read_file(path);
      if (!bytes || !is_utf8(*bytes)) continue;
      files.insert_or_assign(normalise(child), FileEntry{std::move(*bytes)});
    }
  }
  return Vfs(lossy_utf8(root.native()), std::move(files));
}

std::optional<std::string_view> Vfs::read(std::string_view path) const {
  auto found = files_.find(normalise(path));
  if (found == files_.end()) return std::nullopt;
  return std::string_view(found->second.text);
}

bool Vfs::contains(std::string_view path) const { return files_.contains(normalise(path)); }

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
