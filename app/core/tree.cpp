/*
 * Lists a folder's source files and marks each against the current commit. scan walks the folder,
 * takes a git blob id for each file from the cache or by hashing its content, and only then reads
 * the commit's own path-to-blob listing to compare with. Two process-wide caches, each behind its
 * own mutex, carry file hashes and one commit's listing from one scan to the next, and forget
 * empties both. The two locks are never held together, so their order cannot cause a deadlock.
 */
#include "app/core/tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>
#include <mutex>

#include <fmt/format.h>

#include "app/core/sha1.hpp"
#include "engine/base/text_file.hpp"
#include "platform/git/git.hpp"
#include "platform/ignore/walk.hpp"

namespace tevo::app::tree {
namespace {

namespace fs = std::filesystem;
namespace git = platform::git;
// Looked up by the text of a path, without building a string for it.
struct PathHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
};
// Looking up by string_view needs the transparent PathHash and std::equal_to<> together; with the
// default equality, find would accept only a std::string.
template <class T>
using ByPath = std::unordered_map<std::string, T, PathHash, std::equal_to<>>;
using Blobs = ByPath<std::string>;

// A file's modification time in nanoseconds since the epoch.
using Stamp = std::int64_t;

// What the last listing learnt of a file.
struct Seen {
  std::string blob;
  std::uint64_t size = 0;
  std::optional<Stamp> modified;
  // False for a file modified so near the listing that an edit of the same size within the
  // same timestamp could still follow unseen (git's racy-clean rule): it is hashed again.
  bool trusted = false;
};

// Holds the hashes of one root at a time: scanning another root drops them. The mutex guards both
// fields below it.
struct SeenCache {
  std::mutex mutex;
  std::string root;
  ByPath<Seen> files;
};

// Keeps the listing of a single commit, under its short id. An empty head means nothing is cached,
// and it matches no real id because short_id yields exactly 8 characters.
struct ListedCache {
  std::mutex mutex;
  std::string head;
  Blobs blobs;
};

SeenCache& seen_cache() {
  static SeenCache cache;
  return cache;
}

ListedCache& listed_cache() {
  static ListedCache cache;
  return cache;
}

// Git's blob id: the SHA-1 of "blob <length>", a zero byte and the content.
std::string blob_id(std::string_view content) {
  // The extra byte taken from the header is the terminating zero that std::string guarantees after
  // its text. For 13 bytes of content the header is "blob 13", so 8 bytes are hashed before the
  // content.
  const std::string header = fmt::format("blob {}", content.size());
  return Sha1().update(std::string_view(header.data(), header.size() + 1)).update(content).hex();
}

// The content git stores for the working file: a link's target text, a regular file's bytes;
// nothing for anything else, or when it cannot be read. Never waits on a FIFO or a device.
std::optional<std::string> stored_content(const fs::path& path, const struct stat& about) {
  if (S_ISLNK(about.st_mode)) {
    // One byte more than lstat reported, so that a completely filled buffer shows the target may
    // have grown and been cut short; such a link is given up rather than hashed in part.
    std::string target(static_cast<std::size_t>(about.st_size) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    return target;
  }
  if (!S_ISREG(about.st_mode)) return std::nullopt;
  // The path may have changed since the lstat: O_NOFOLLOW refuses a link now in its place,
  // O_NONBLOCK keeps the open from waiting on a FIFO, and the fstat below checks the type of what
  // was really opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat opened {};
  std::string content;
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
    content.resize(static_cast<std::size_t>(opened.st_size));
    std::size_t filled = 0;
    for (;;) {
      // A full buffer does not prove the end of the file, so it grows until read returns 0. A
      // 13-byte file is read whole, the buffer grows to 65549 bytes, the next read gives 0 and the
      // content is cut back to 13. This also covers an empty file and one that grows while being
      // read.
      if (filled == content.size()) content.resize(content.size() + 64 * 1024);
      const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // npos marks a read error, so that the descriptor is closed below before the function
        // returns nothing.
        if (got < 0) filled = std::string::npos;
        break;
      }
      filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (filled == std::string::npos) return std::nullopt;
    content.resize(filled);
    return content;
  }
  ::close(fd);
  return std::nullopt;
}

// A file as it was hashed. The vector of these feeds both the fingerprint and the comparison with
// the commit.
struct Working {
  std::string path;
  std::string blob;
  std::uint64_t bytes = 0;
};

// Status of the files of one folder at a time, each asked by its name within the folder: the
// walk lists a folder's files together, and a whole path would be looked up part by part.
class FolderStatus {
 public:
  explicit FolderStatus(const fs::path& root) : root_(root) {}
  ~FolderStatus() { close_folder(); }
  FolderStatus(const FolderStatus&) = delete;
  FolderStatus& operator=(const FolderStatus&) = delete;

  // lstat of `path` (relative to the root); false when it cannot be had.
  bool status(std::string_view path, struct stat& about) {
    const auto slash = path.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    // The open descriptor is reused while the folder stays the same, and an open that failed is
    // tried again for the next file. For "src/main.rs" the folder is "src" and the name "main.rs";
    // for "a.rs" the folder is empty, which means the root.
    if (fd_ < 0 || folder != folder_) {
      close_folder();
      folder_ = folder;
      fd_ = ::open((root_ / folder_).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    const std::string name(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
    return fd_ >= 0 && ::fstatat(fd_, name.c_str(), &about, AT_SYMLINK_NOFOLLOW) == 0;
  }

 private:
  void close_folder() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  fs::path root_;
  std::string folder_;
  int fd_ = -1;
};

// The branch and short commit id of the repository whose top is `root`.
struct Commit {
  std::optional<std::string> head;
  std::optional<std::string> branch;
};

// Drops trailing blanks and a carriage return but keeps leading ones. Text without a newline is
// taken whole, and a blank line gives an empty string.
std::string first_line(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  const auto end = text.find_last_not_of(" \t\r");
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

// Ids are cut to 8 characters wherever they come from, so that a loose reference and git's own
// answer compare equal. Shorter text counts as no id, which sends commit_of on to its next source.
std::optional<std::string> short_id(std::string_view id) {
  if (id.size() < 8) return std::nullopt;
  return std::string(id.substr(0, 8));
}

Commit commit_of(const fs::path& root) {
  // A root below the repository's top is listed as a plain folder.
  const auto repository = git::folders(root);
  std::error_code error;
  // Compares the folders themselves rather than their spelling, so a root reached through a link
  // still counts as the top. An error makes equivalent return false, and the commit stays empty.
  if (!repository || !fs::equivalent(repository->top, root, error)) return {};
  const auto reference = git::head_reference(*repository);
  if (!reference) return {};
  Commit commit;
  // The outer optional is empty when HEAD could not be read, the inner one when HEAD names no
  // branch. In that second case the id comes from HEAD itself and branch stays empty.
  if (!*reference) {
    const auto id = git::head_commit(*repository);
    if (id && *id) commit.head = short_id(**id);
    return commit;
  }
  const std::string& name = **reference;
  // 11 is the length of "refs/heads/", so "refs/heads/main" becomes "main". A reference outside
  // that prefix keeps its full name.
  commit.branch = name.starts_with("refs/heads/") ? name.substr(11) : name;
  // The loose reference when there is one; git itself for a packed one.
  for (const fs::path& folder : {repository->git_dir, repository->common_dir}) {
    if (const auto loose = read_text(folder / name, 4096)) {
      commit.head = short_id(first_line(*loose));
      if (commit.head) return commit;
    }
  }
  if (const auto said = git::output(root, {"rev-parse", "--short=8", "HEAD"})) commit.head = short_id(first_line(*said));
  return commit;
}

// The source files of the commit, path → blob id; nothing when git cannot list them. Read
// NUL-separated, so that no path comes back quoted.
std::optional<Blobs> commit_listing(const fs::path& root) {
  const auto said = git::output(root, {"ls-tree", "-r", "-z", "HEAD"});
  if (!said) return std::nullopt;
  Blobs blobs;
  std::string_view rest = *said;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    const std::string_view record = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // A record reads "<mode> <type> <id>", a tab, then the path. Only the first tab separates, so
    // a tab inside the path survives. The two spaces found next bound the type.
    const auto tab = record.find('\t');
    const std::string_view fields = record.substr(0, tab);
    const auto first = fields.find(' ');
    const auto second = first == std::string_view::npos ? first : fields.find(' ', first + 1);
    // One malformed record rejects the whole listing, since a partial one would make committed
    // files look added.
    if (tab == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
    const std::string_view path = record.substr(tab + 1);
    // Submodules come with the type "commit" and are passed over. The filter must be the same
    // is_source that scan applies to the walk, or files left out there would be reported as
    // deleted.
    if (fields.substr(first + 1, second - first - 1) == "blob" && is_source(path)) {
      blobs.emplace(path, fields.substr(second + 1));
    }
  }
  return blobs;
}

// The lock is released while git runs, so two scans may both ask for the same listing; the later
// one simply stores it again. A failure is not cached, so the next scan asks git anew.
std::optional<Blobs> commit_listing_cached(const fs::path& root, const std::string& head) {
  {
    std::lock_guard lock(listed_cache().mutex);
    if (listed_cache().head == head) return listed_cache().blobs;
  }
  auto blobs = commit_listing(root);
  if (blobs) {
    std::lock_guard lock(listed_cache().mutex);
    listed_cache().head = head;
    listed_cache().blobs = *blobs;
  }
  return blobs;
}

// Needs its input sorted by path, since the order goes into the digest. The zero byte and the
// newline keep neighbouring fields from running together. Deleted files and modification times
// have no part in it, so equal files give an equal id.
std::string fingerprint(const std::vector<Working>& working) {
  Sha1 digest;
  for (const auto& file : working) {
    digest.update(std::string_view(file.path.data(), file.path.size() + 1)).update(file.blob).update("\n");  // zero byte after the path
  }
  return "tree:" + digest.hex().substr(0, 16);
}

Stamp stamp_of(const struct stat& about) {
  // The cast comes before the multiplication so that it is done in 64 bits: 1'600'000'000 seconds
  // become 1.6e18, well below the limit of about 9.2e18.
  return static_cast<Stamp>(about.st_mtim.tv_sec) * 1'000'000'000 + about.st_mtim.tv_nsec;
}

}  // namespace

bool is_source(std::string_view path) {
  static constexpr std::array<std::string_view, 12> extensions = {"rs", "toml", "json", "md",  "ts", "tsx",
                                                                  "js", "jsx",  "cjs",  "mjs", "go", "ds"};
  // Without a dot the whole path is compared, folders included: "rs" is a source file but "src/rs"
  // is not.
  const auto dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  return std::ranges::any_of(extensions, [extension](std::string_view known) {
    return known.size() == extension.size() &&
           std::ranges::equal(known, extension, [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  });
}

Result<Tree> scan(const std::string& root) {
  std::error_code error;
  if (!fs::is_directory(root, error)) return fail(fmt::format("{} is not a folder", root));
  const auto started = std::chrono::steady_clock::now();
  // Wall-clock time, since it is compared with file times, whereas the duration uses the steady
  // clock. A scan starting at second 100 trusts a file modified at 98.9 but not one modified at 99
  // or later.
  const Stamp racy_from = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch() - std::chrono::seconds(1))
                              .count();

  std::vector<Working> working;
  {
    SeenCache& cache = seen_cache();
    // Held through the whole walk and all hashing, so scans in different threads take turns here.
    std::lock_guard lock(cache.mutex);
    // The cache is rebuilt from the files met in this walk, which lets entries of vanished files
    // go with the old map.
    auto old = std::move(cache.files);
    cache.files.clear();
    if (cache.root != root) old.clear();
    FolderStatus folders(root);
    const auto walked = platform::ignore::walk(root);
    for (const auto& entry : walked ? *walked : std::vector<platform::ignore::Entry>{}) {
      if (entry.kind == platform::ignore::Kind::folder || !is_source(entry.path)) continue;
      struct stat about {};
      if (!folders.status(entry.path, about)) continue;
      Seen seen{"", static_cast<std::uint64_t>(about.st_size), stamp_of(about), false};
      seen.trusted = *seen.modified < racy_from;
      const auto known = old.find(entry.path);
      // The flag checked is the one from the earlier listing: what matters is whether that hash
      // was taken long enough after the file's last change.
      if (known != old.end() && known->second.trusted && known->second.size == seen.size &&
          known->second.modified == seen.modified) {
        seen.blob = known->second.blob;
      } else {
        const auto content = stored_content(fs::path(root) / entry.path, about);
        // A file that cannot be read is left out of the listing, so if the commit has it, it is
        // reported below as deleted.
        if (!content) continue;
        seen.blob = blob_id(*content);
        // The size of what was really hashed, which can differ from the lstat when the file
        // changed in between.
        seen.size = content->size();
      }
      // Copies the blob id before the next line moves it into the cache.
      working.push_back({entry.path, seen.blob, seen.size});
      cache.files.emplace(entry.path, std::move(seen));
    }
    cache.root = root;
  }
  std::ranges::sort(working, {}, &Working::path);

  Tree tree;
  tree.root = shown(root);
  tree.id = fingerprint(working);
  const Commit commit = commit_of(root);
  tree.head = commit.head;
  tree.branch = commit.branch;
  const auto listed = tree.head ? commit_listing_cached(root, *tree.head) : std::nullopt;
  tree.entries.reserve(working.size());
  for (const auto& file : working) {
    // Without a commit listing there is nothing to compare with, so files stay "same", and clean
    // is false further down.
    std::string change = "same";
    if (listed) {
      const auto committed = listed->find(file.path);
      change = committed == listed->end() ? "added" : committed->second == file.blob ? "same" : "modified";
    }
    // Counted before change is moved into the entry.
    tree.added += change == "added";
    tree.modified += change == "modified";
    tree.entries.push_back({file.path, file.blob, std::move(change), file.bytes});
  }
  if (listed) {
    // Holds views into the paths of working, which must stay unchanged while the set is in use.
    std::unordered_set<std::string_view> present;
    for (const auto& file : working) present.insert(file.path);
    for (const auto& [path, blob] : *listed) {
      if (present.contains(path)) continue;
      tree.entries.push_back({path, std::nullopt, "deleted", 0});
      ++tree.deleted;
    }
  }
  // Deleted entries were appended in hash-map order, so the whole list is sorted again.
  std::ranges::stable_sort(tree.entries, {}, &Entry::path);
  tree.clean = listed && tree.added == 0 && tree.modified == 0 && tree.deleted == 0;
  tree.ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  return tree;
}

// Takes the two locks one after the other, so a scan running meanwhile may already refill the
// first cache before the second is emptied.
void forget() {
  {
    std::lock_guard lock(seen_cache().mutex);
    seen_cache().root.clear();
    seen_cache().files.clear();
  }
  std::lock_guard lock(listed_cache().mutex);
  listed_cache().head.clear();
  listed_cache().blobs.clear();
}

nlohmann::ordered_json to_json(const Tree& tree) {
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const auto& entry : tree.entries) {
    entries.push_back({{"path", entry.path},
                       {"blob", entry.blob ? nlohmann::ordered_json(*entry.blob) : nullptr},
                       {"change", entry.change},
                       {"bytes", entry.bytes}});
  }
  // Missing values are written as null rather than left out, so the object has the same ten keys
  // every time.
  const auto text_or_null = [](const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
  };
  return {{"root", tree.root},       {"id", tree.id},       {"head", text_or_null(tree.head)},
          {"branch", text_or_null(tree.branch)}, {"entries", std::move(entries)}, {"added", tree.added},
          {"modified", tree.modified}, {"deleted", tree.deleted}, {"clean", tree.clean}, {"ms", tree.ms}};
}

}  // namespace tevo::app::tree
