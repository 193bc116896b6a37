#pragma once
// The source file set: every Rust source, Cargo manifest and lock file under a repository
// folder, read once into memory, so one analysis sees one consistent snapshot.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevo::vfs {

// What tells a file's content changed without reading it: a write moves the change time,
// which no user can set back.
struct Stamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const Stamp&) const = default;
};

struct FileEntry {
  FileEntry(std::string whole, std::optional<Stamp> read_at = std::nullopt, bool taken_over = false)
      : text(std::move(whole)), stamp(read_at), carried(taken_over) {}

  std::string text;  // the whole content, valid UTF-8
  // The file's stamp when it was read, if it had not changed in the second before: a later
  // reading may take the text over while the stamp holds.
  std::optional<Stamp> stamp;
  bool carried = false;  // taken over from the set read before, not read again
};

// Whether a path names a file the set keeps: "*.rs", "Cargo.toml" and "Cargo.lock" files.
bool is_interesting(std::string_view path);

// The key form of a path: "/" separators, no leading "./" or "/" (possibly empty).
std::string normalise(std::string_view path);

class Vfs {
 public:
  using Files = std::map<std::string, FileEntry, std::less<>>;

  // Reads every interesting regular file under `root`, skipping ".git", "target",
  // "node_modules" and ".target*" folders below it. Never fails: what cannot be read or is
  // not UTF-8 is left out (the latter listed in `not_utf8`), and a missing root gives an
  // empty set.
  static Vfs from_dir(const std::filesystem::path& root);
  // As `from_dir`, taking over the text of each file of `before` whose stamp still holds
  // instead of reading it again.
  static Vfs from_dir(const std::filesystem::path& root, Vfs&& before);

  Vfs() = default;
  Vfs(std::string root, Files files) : root_(std::move(root)), files_(std::move(files)) {}

  // The root folder as text; non-UTF-8 bytes are replaced.
  const std::string& root() const { return root_; }
  // Every file by key, in byte-wise path order.
  const Files& files() const { return files_; }

  // The keys of the files `from_dir` left out because they are not UTF-8, in path order.
  const std::vector<std::string>& not_utf8() const { return not_utf8_; }

  // The text stored under the normalised path, or nothing.
  std::optional<std::string_view> read(std::string_view path) const;
  bool contains(std::string_view path) const;
  // Whether the file's text was taken over from the set read before.
  bool carried(std::string_view path) const;
  // The bytes of all the texts held.
  std::size_t bytes() const;

  // The paths below `folder` in ascending order; "", "." and "/" name the root (every path).
  // Lazy: a view over the set, valid while the set lives.
  auto under(std::string_view folder) const {
    auto [first, last] = under_range(folder);
    return std::ranges::subrange(first, last) | std::views::keys;
  }

 private:
  std::pair<Files::const_iterator, Files::const_iterator> under_range(std::string_view folder) const;

  std::string root_;
  Files files_;
  std::vector<std::string> not_utf8_;
};

// Whether `from_dir` would find a Cargo.toml under `root`; stops at the first.
bool holds_manifest(const std::filesystem::path& root);

// What `from_dir` would read under `root`, without reading it: each interesting file's key,
// size and modification time, in path order. Equal listings name the same set
// unless a file changed within a second of the listing; `settled` is false when one did.
struct Fingerprint {
  std::string listing;
  bool settled = true;
};
Fingerprint fingerprint(const std::filesystem::path& root);

}  // namespace tevo::vfs
