/*
 * Keeps a user's settings, recent list, project records and rules as JSON files in one folder.
 * Reads go through read_json without the lock and fall back to a default or to nothing when a file
 * does not read. Each change finds the folder with home(), takes the StoreLock, and hands the new
 * record to replace, which moves an unreadable file aside before put writes the new one. The lock
 * is not re-entrant, since every take opens its own descriptor: a callback that runs under it must
 * not call another function that takes it, or it would wait for itself.
 */
#include "app/core/config.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <system_error>

#include <fmt/format.h>

#include "app/core/sha1.hpp"
#include "engine/base/json_fault.hpp"
#include "engine/base/text_file.hpp"
#include "engine/base/warning.hpp"

namespace tevo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Applied by remember after it inserts, so the list holds 13 entries for a moment before the
// oldest is cut.
constexpr std::size_t most_recent = 12;
constexpr std::size_t largest_file = 16 * 1024 * 1024;
constexpr std::size_t deepest_nesting = 512;

const char* const no_home = "no home directory";

std::string os_reason(int error) { return std::generic_category().message(error); }

// The JSON in `path`, or nothing when it is missing, unreadable or not JSON.
std::optional<json> read_json(const fs::path& path) {
  const auto text = read_text(path, largest_file);
  // json_fault runs first, so text it objects to, such as nesting it finds too deep, never reaches
  // the parser.
  if (!text || json_fault(*text, deepest_nesting)) return std::nullopt;
  // The false turns exceptions off: bad text gives a discarded value, which the next line turns
  // into nothing.
  json parsed = json::parse(*text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// Holds the store's lock: one read-modify-write at a time across every tevo process.
class StoreLock {
 public:
  // Creates the folder first, because the lock file lives in it, then waits without a time limit
  // until the lock is free.
  static Result<StoreLock> take(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fail(fmt::format("{}: {}", shown(folder), error.message()));
    const fs::path path = folder / ".lock";
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and holding the
    // lock after this process closes its own. O_NOFOLLOW makes the open fail when ".lock" is a
    // symbolic link.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(fmt::format("{}: {}", shown(path), os_reason(errno)));
    // A signal can interrupt the wait with EINTR; that is no failure, so the wait starts again.
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        // Saved before close, which may overwrite errno.
        const int reason = errno;
        ::close(fd);
        return fail(fmt::format("{}: {}", shown(path), os_reason(reason)));
      }
    }
    return StoreLock(fd);
  }
  // The source is left with -1, so its destructor closes nothing and the lock lasts as long as the
  // new owner.
  StoreLock(StoreLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  StoreLock& operator=(StoreLock&&) = delete;
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }

 private:
  explicit StoreLock(int fd) : fd_(fd) {}
  int fd_;
};

// A regular file at `target` that does not read as its record would be lost to the write
// about to replace it: it is kept beside it as "<name>.unreadable" first.
Result<void> keep_if_unreadable(const fs::path& target, const std::function<bool(const json&)>& reads) {
  std::error_code error;
  // symlink_status does not follow links, so a link, a folder or a missing file is left where it
  // is and counts as success.
  if (!fs::is_regular_file(fs::symlink_status(target, error))) return {};
  const auto parsed = read_json(target);
  // JSON that parses can still be refused here: a recent list with a score of -1 is valid JSON but
  // not a valid record.
  if (parsed && reads(*parsed)) return {};
  fs::path kept = target;
  kept += ".unreadable";
  // A rename replaces an earlier ".unreadable" file, so at most one is kept per record. When it
  // fails, the caller gives up before writing and the old bytes stay at the target.
  if (std::rename(target.c_str(), kept.c_str()) != 0) return fail(fmt::format("{}: {}", shown(kept), os_reason(errno)));
  warn("app::config", fmt::format("{} could not be read; kept it as {} and wrote a new one", shown(target), shown(kept)));
  return {};
}

// Replaces the record file `target` with `value`, keeping an unreadable one first.
Result<void> replace(const fs::path& target, const nlohmann::ordered_json& value,
                     const std::function<bool(const json&)>& reads) {
  if (auto kept = keep_if_unreadable(target, reads); !kept) return kept;
  return put(target, value.dump(2));
}

// A clock set before 1970 gives 0; converting a negative count to unsigned would give a huge time
// instead.
std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

bool reads_as_recent(const json& value) { return recent_from(value).has_value(); }

// Takes no lock, so it serves both recent() and change_recent, which already holds it.
std::vector<Recent> recent_in(const fs::path& folder) {
  const auto parsed = read_json(folder / "recent.json");
  if (!parsed) return {};
  auto list = recent_from(*parsed);
  return list ? std::move(*list) : std::vector<Recent>{};
}

// Changes the recent list under the lock: `change` edits it and says whether to write it.
Result<std::vector<Recent>> change_recent(const std::function<bool(std::vector<Recent>&)>& change) {
  const auto folder = home();
  if (!folder) return fail(no_home);
  auto lock = StoreLock::take(*folder);
  if (!lock) return fail(lock.error());
  // Read only once the lock is held; an entry another process wrote between an earlier read and
  // this write would be lost.
  std::vector<Recent> list = recent_in(*folder);
  if (!change(list)) return list;
  if (auto written = replace(*folder / "recent.json", to_json(list), reads_as_recent); !written) {
    return fail(written.error());
  }
  return list;
}

// The folder's last component ("b" for "/a/b/" too), or the whole path when it has none.
std::string folder_name(const std::string& path) {
  // A trailing slash gives an empty filename, so the loop steps up to the parent. "/" has no
  // relative part, which ends the loop there and makes the whole path the name.
  fs::path folder(path);
  while (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
  const fs::path last = folder.filename();
  return last.empty() || last == ".." || last == "." ? path : shown(last);
}

void drop(std::vector<Recent>& list, const std::string& path) {
  std::erase_if(list, [&path](const Recent& entry) { return entry.path == path; });
}

}  // namespace

std::optional<fs::path> home() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') return fs::path(xdg) / "tevo";
  if (const char* user = std::getenv("HOME")) return fs::path(user) / ".config" / "tevo";
  return std::nullopt;
}

// Does not lock. The sibling's name is fixed by the target ("recent.json" goes through
// "recent.writing"), so two writers of one file must be kept apart by the caller, as the store's
// functions do with StoreLock.
Result<void> put(const fs::path& path, std::string_view bytes) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return fail("no parent directory");
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return fail(fmt::format("{}: {}", shown(parent), error.message()));
  fs::path sibling = path;
  sibling.replace_extension("writing");
  auto written = write_through(path, sibling, bytes);
  if (written) return {};
  return fail(fmt::format("{}: {}", shown(written.error().at_sibling ? sibling : path), written.error().reason));
}

Settings settings() {
  const auto folder = home();
  const auto parsed = folder ? read_json(*folder / "settings.json") : std::nullopt;
  // One bad member costs the whole record: with {"theme": "dark", "watch": "yes"} the theme falls
  // back to its default too.
  auto read = parsed ? settings_from(*parsed) : Result<Settings>(Settings{});
  return read ? std::move(*read) : Settings{};
}

// Replaces every member with the caller's copy, so a change stored since that copy was read is
// overwritten. To change single members, use update_settings.
Result<void> save_settings(const Settings& settings) {
  return update_settings([&settings](Settings& stored) { stored = settings; });
}

Result<void> update_settings(const std::function<void(Settings&)>& change) {
  const auto folder = home();
  if (!folder) return fail(no_home);
  auto lock = StoreLock::take(*folder);
  if (!lock) return fail(lock.error());
  Settings current = app::settings();
  change(current);
  return replace(*folder / "settings.json", to_json(current),
                 [](const json& value) { return settings_from(value).has_value(); });
}

std::vector<Recent> recent() {
  const auto folder = home();
  return folder ? recent_in(*folder) : std::vector<Recent>{};
}

Result<std::vector<Recent>> remember(const std::string& path) {
  return change_recent([&path](std::vector<Recent>& list) {
    Recent entry{path, now_seconds(), folder_name(path), std::nullopt, std::nullopt};
    // The scores are copied before drop, which erases the entry `old` points at.
    if (const auto old = std::ranges::find(list, path, &Recent::path); old != list.end()) {
      entry.scores = old->scores;
      entry.scored_at = old->scored_at;
    }
    drop(list, path);
    list.insert(list.begin(), std::move(entry));
    if (list.size() > most_recent) list.resize(most_recent);
    return true;
  });
}

// Writes the list even when the path was not on it.
Result<std::vector<Recent>> forget(const std::string& path) {
  return change_recent([&path](std::vector<Recent>& list) {
    drop(list, path);
    return true;
  });
}

// The entry keeps its place in the list; only its scores and their time change.
Result<std::vector<Recent>> remember_score(const std::string& path, const std::map<std::string, std::uint32_t>& scores) {
  return change_recent([&](std::vector<Recent>& list) {
    const auto entry = std::ranges::find(list, path, &Recent::path);
    if (entry == list.end()) return false;
    entry->scores = scores;
    entry->scored_at = now_seconds();
    return true;
  });
}

// The hash gives any path a short name without slashes: "/src/a" becomes
// "projects/2f879b19b5ff28a1.json".
std::optional<fs::path> project_file(const std::string& path) {
  const auto folder = home();
  if (!folder) return std::nullopt;
  return *folder / "projects" / (sha1_hex(path).substr(0, 16) + ".json");
}

Project project(const std::string& path) {
  const auto file = project_file(path);
  if (const auto parsed = file ? read_json(*file) : std::nullopt) {
    if (auto read = project_from(*parsed)) return std::move(*read);
  }
  Project fresh;
  fresh.path = path;
  return fresh;
}

Result<void> save_project(const Project& project) {
  const auto folder = home();
  if (!folder) return fail(no_home);
  auto lock = StoreLock::take(*folder);
  if (!lock) return fail(lock.error());
  // project_file is empty only when home() is, which was checked above. The "projects" folder is
  // created by put, as the lock creates only the folder above it.
  return replace(*project_file(project.path), to_json(project),
                 [](const json& value) { return project_from(value).has_value(); });
}

std::optional<json> global_rules() {
  const auto folder = home();
  return folder ? read_json(*folder / "rules.json") : std::nullopt;
}

Result<void> save_global_rules(const json& rules) {
  const auto folder = home();
  if (!folder) return fail(no_home);
  auto lock = StoreLock::take(*folder);
  if (!lock) return fail(lock.error());
  // Any JSON value passes as rules, so only a file read_json cannot read is moved aside.
  return replace(*folder / "rules.json", nlohmann::ordered_json(rules), [](const json&) { return true; });
}

}  // namespace tevo::app
