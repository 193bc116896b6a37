/*
 * Turns the files an agent leaves on disk into one Usage answer. Reader::read picks the files for
 * the provider, gets the Reading of each from cache_ or by parsing it, and answers with the one
 * observed last; a file that cannot be read or parsed counts as no reading, and with none left the
 * answer is "unavailable". The cache is keyed by path and a result holds only for the Stamp it was
 * stored with, which is taken before the file is opened. Observation times are milliseconds inside
 * and become seconds in the answer.
 */
#include "app/core/usage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "app/core/rfc3339.hpp"
#include "engine/base/json_fault.hpp"
#include "engine/base/json_member.hpp"
#include "engine/base/utf8.hpp"

namespace tevo::app::usage {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Whether an optional member is absent, null, or of the kind `fits` accepts; a member of
// another kind makes the whole document unreadable.
template <class Fits>
bool optional_member_fits(const json* value, Fits fits) {
  return value == nullptr || value->is_null() || fits(*value);
}

// The JSON library counts unsigned values as integers too. One above 9223372036854775807 would not
// survive the conversion to a signed integer, so it is refused before a caller converts it.
bool is_signed_64(const json& value) {
  return value.is_number_integer() &&
         (!value.is_number_unsigned() ||
          value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

// One JSON object, with nothing but white space around it.
std::optional<json> object_of(std::string_view text) {
  if (json_fault(text, 256)) return std::nullopt;
  // With exceptions off, text that does not parse comes back as a discarded value, which the next
  // check turns into nothing.
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// One window of a Codex event, or nothing when a member has the wrong kind.
std::optional<Window> codex_window(const json& window, bool primary) {
  const json* used = member(window, "used_percent");
  const json* minutes = member(window, "window_minutes");
  const json* resets = member(window, "resets_at");
  // A wrong kind rejects the window and with it the event, while a number out of range only leaves
  // its field empty: 120 as used_percent keeps the window without a share, but "120" in quotes
  // gives nothing.
  if (!optional_member_fits(used, [](const json& v) { return v.is_number(); }) ||
      !optional_member_fits(minutes, [](const json& v) { return whole_number(v, UINT64_MAX).has_value(); }) ||
      !optional_member_fits(resets, [](const json& v) { return is_signed_64(v); })) {
    return std::nullopt;
  }
  // A null member passes the check above, so null is tested for again before each conversion here.
  Window built{codex_label(minutes && !minutes->is_null() ? whole_number(*minutes, UINT64_MAX) : std::nullopt, primary),
               std::nullopt, std::nullopt};
  if (used != nullptr && used->is_number()) {
    const double share = used->get<double>();
    if (std::isfinite(share) && share >= 0 && share <= 100) built.used_percent = share;
  }
  if (resets != nullptr && !resets->is_null() && resets->get<std::int64_t>() > 0) built.resets_at = resets->get<std::int64_t>();
  return built;
}

// The reading of one line of a Codex session log: a "token_count" event with rate limits and
// an RFC 3339 time. Nothing for any other line.
std::optional<Reading> event_reading(std::string_view line) {
  const auto event = object_of(line);
  if (!event) return std::nullopt;
  const json* time = member(*event, "timestamp");
  const json* type = member(*event, "type");
  const json* payload = member(*event, "payload");
  const auto is_text = [](const json& v) { return v.is_string(); };
  const auto is_object = [](const json& v) { return v.is_object(); };
  if (time == nullptr || !optional_member_fits(type, is_text) || !optional_member_fits(payload, is_object)) return std::nullopt;
  // A null type or payload passes the check above but cannot make a usage event, so it ends here.
  if (type == nullptr || *type != "event_msg" || payload == nullptr || !payload->is_object()) return std::nullopt;
  const json* payload_type = member(*payload, "type");
  const json* limits = member(*payload, "rate_limits");
  if (!optional_member_fits(payload_type, is_text) || !optional_member_fits(limits, is_object)) return std::nullopt;
  if (payload_type == nullptr || *payload_type != "token_count" || limits == nullptr || !limits->is_object()) return std::nullopt;

  Reading reading;
  for (const bool primary : {true, false}) {
    const json* window = member(*limits, primary ? "primary" : "secondary");
    // One window of the wrong kind throws away the whole event, even when the other is good. An
    // absent or null one is just left out, so a reading may have no windows.
    if (!optional_member_fits(window, is_object)) return std::nullopt;
    if (window == nullptr || window->is_null()) continue;
    auto built = codex_window(*window, primary);
    if (!built) return std::nullopt;
    reading.windows.push_back(std::move(*built));
  }
  if (!time->is_string()) return std::nullopt;
  const auto instant = parse_rfc3339(time->get_ref<const std::string&>());
  if (!instant) return std::nullopt;
  reading.observed = instant->milliseconds();
  return reading;
}

// The bytes of an open file from `offset` to its end, read 8 KiB at a time; nothing on a
// read error.
std::optional<std::string> bytes_from(int descriptor, off_t offset) {
  std::string bytes;
  char buffer[8192];
  while (true) {
    // pread takes the offset as an argument and leaves the descriptor's own position alone, so
    // session_reading can read the same file again from an earlier point.
    const ssize_t got = ::pread(descriptor, buffer, sizeof buffer, offset);
    if (got < 0) {
      // A signal came before anything was read; `offset` has not moved, so the same read is tried
      // again.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
}

// An open regular file, never through a link, never waiting on a FIFO put in its place.
int open_file(const fs::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) return -1;
  struct stat status {};
  // The check is made on the open descriptor, so it holds for the very file that will be read,
  // even if the path is replaced meanwhile. On success the caller must close the descriptor.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

Stamp stamp_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_size), status.st_mtim.tv_sec, static_cast<std::uint32_t>(status.st_mtim.tv_nsec)};
}

// The time is cut to whole seconds: 1735689601999 ms is answered as 1735689601.
Usage answered(Provider provider, std::string source, const Reading& reading) {
  return {provider, std::move(source), reading.observed / 1000, reading.windows};
}

Usage unavailable(Provider provider) { return {provider, "unavailable", std::nullopt, {}}; }

}  // namespace

// Members keep the order given here, and an empty optional is written as null rather than left
// out.
nlohmann::ordered_json to_json(const Usage& usage) {
  using nlohmann::ordered_json;
  ordered_json windows = ordered_json::array();
  for (const Window& window : usage.windows) {
    windows.push_back({{"label", window.label},
                       {"used_percent", window.used_percent ? ordered_json(*window.used_percent) : ordered_json(nullptr)},
                       {"resets_at", window.resets_at ? ordered_json(*window.resets_at) : ordered_json(nullptr)}});
  }
  return {{"provider", to_text(usage.provider)},
          {"source", usage.source},
          {"observed_at", usage.observed_at ? ordered_json(*usage.observed_at) : ordered_json(nullptr)},
          {"windows", std::move(windows)}};
}

std::optional<Reading> status_reading(std::string_view text, std::int64_t observed) {
  const auto document = object_of(text);
  if (!document) return std::nullopt;
  const json* limits = member(*document, "rate_limits");
  if (limits == nullptr || !limits->is_object()) return std::nullopt;
  return Reading{observed, claude_windows(*limits, "used_percentage")};
}

std::optional<Reading> config_reading(std::string_view text) {
  const auto document = object_of(text);
  if (!document) return std::nullopt;
  const json* cache = member(*document, "cachedUsageUtilization");
  if (cache == nullptr || !cache->is_object()) return std::nullopt;
  const json* fetched = member(*cache, "fetchedAtMs");
  const json* utilization = member(*cache, "utilization");
  if (fetched == nullptr || !is_signed_64(*fetched) || utilization == nullptr || !utilization->is_object()) return std::nullopt;
  // A time of zero or below gives no reading, which leaves the choice in read to the status line.
  if (fetched->get<std::int64_t>() < 1) return std::nullopt;
  return Reading{fetched->get<std::int64_t>(), claude_windows(*utilization, "utilization")};
}

// Reads a growing tail of the log until it holds a usage event or is the whole file. With 100000
// bytes, the first pass starts at 100000 - 65536 - 1 = 34463. The second window, 131072, covers
// the file, so that pass starts at 0 and its result is final, found or not.
std::optional<Reading> session_reading(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return std::nullopt;
  const auto length = static_cast<std::uint64_t>(status.st_size);
  for (std::uint64_t window = 65536;; window *= 2) {
    // Starting one byte early tells whether the first line is whole: then that byte is a
    // line feed, and only it is dropped.
    const bool inside = window < length;
    const auto bytes = bytes_from(descriptor, inside ? static_cast<off_t>(length - window - 1) : 0);
    if (!bytes) return std::nullopt;
    std::string_view rest = *bytes;
    if (inside) {
      const auto end = rest.find('\n');
      // Without any line feed the tail lies inside one unfinished line, so nothing is parsed and
      // the window doubles.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::optional<Reading> kept;
    // A last line without its line feed is still being written.
    for (auto end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      auto reading = event_reading(rest.substr(0, end));
      rest.remove_prefix(end + 1);
      // Within the window the event's time decides, not its place; of equal times the later line
      // wins. Once the window holds an event, earlier parts of the log are not looked at.
      if (reading && (!kept || reading->observed >= kept->observed)) kept = std::move(reading);
    }
    if (kept || !inside) return kept;
  }
}

// Depths 0 to 2 only descend into folders and depth 3 only takes files, so the recursion ends
// there. When a folder cannot be listed, or fails midway, what was found so far stays in `found`.
void walk(const fs::path& folder, int depth, std::vector<std::pair<fs::path, Stamp>>& found) {
  std::error_code error;
  for (fs::directory_iterator listing(folder, error), end; !error && listing != end; listing.increment(error)) {
    const fs::directory_entry& entry = *listing;
    std::error_code type_error;
    // symlink_status reports a link as a link, so a linked folder is not entered and a linked log
    // fails the regular-file test.
    const fs::file_status kind = entry.symlink_status(type_error);
    if (type_error) continue;
    const std::string name = lossy_utf8(entry.path().filename().string());
    if (depth < 3) {
      if (fs::is_directory(kind) && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) {
        walk(entry.path(), depth + 1, found);
      }
      continue;
    }
    if (!fs::is_regular_file(kind) || !name.starts_with("rollout-") || !name.ends_with(".jsonl")) continue;
    struct stat status {};
    if (::lstat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode)) found.emplace_back(entry.path(), stamp_of(status));
  }
}

// The caller's stamp is older than the open below. If the log grows in between, the newer content
// is stored under the older stamp; the next walk then brings a different stamp and the log is
// parsed again.
std::optional<Reading> Reader::cached(const fs::path& path, const Stamp& stamp) {
  const std::string key = path.string();
  if (const auto held = cache_.find(key); held != cache_.end() && held->second.first == stamp) return held->second.second;
  std::optional<Reading> reading;
  if (const int descriptor = open_file(path); descriptor >= 0) {
    reading = session_reading(descriptor);
    ::close(descriptor);
  }
  // A missing reading is stored as well, so a log without usage events is not read again until its
  // stamp changes.
  cache_[key] = {stamp, reading};
  return reading;
}

std::optional<Reading> Reader::document(const fs::path& path, Document kind) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const Stamp stamp = stamp_of(status);
  std::int64_t modified_ms = 0;
  // Only the status line is dated by its file; the configuration carries its own time. The limit
  // keeps the sum in range, since the nanoseconds add at most 999 ms: 1735000000 s and 999000000
  // ns make 1735000000999.
  if (kind == Document::status_line) {
    if (stamp.seconds < 0 || stamp.seconds > (std::numeric_limits<std::int64_t>::max() - 999) / 1000) return std::nullopt;
    modified_ms = stamp.seconds * 1000 + stamp.nanoseconds / 1'000'000;
  }
  const std::string key = path.string();
  if (const auto held = cache_.find(key); held != cache_.end() && held->second.first == stamp) return held->second.second;
  std::optional<Reading> reading;
  if (const int descriptor = open_file(path); descriptor >= 0) {
    const auto text = bytes_from(descriptor, 0);
    ::close(descriptor);
    if (text) reading = kind == Document::status_line ? status_reading(*text, modified_ms) : config_reading(*text);
  }
  cache_[key] = {stamp, reading};
  return reading;
}

// Drops readings of files that read no longer looks at, so the cache cannot grow with the number
// of logs. The search through `paths` is linear, which suits the lists read passes: two files, or
// at most sixteen.
void Reader::keep_only(const std::vector<std::string>& paths) {
  std::erase_if(cache_, [&](const auto& entry) { return std::ranges::find(paths, entry.first) == paths.end(); });
}

Usage Reader::read(const fs::path& home, Provider provider) {
  if (provider == Provider::claude) {
    const fs::path status_line = home / ".config" / "tevo" / "usage" / "claude.json";
    const fs::path configuration = home / ".claude.json";
    keep_only({status_line.string(), configuration.string()});
    const auto from_status = document(status_line, Document::status_line);
    const auto from_cache = document(configuration, Document::configuration);
    // Both times are in milliseconds; when they are equal the status line wins.
    if (from_status && (!from_cache || from_status->observed >= from_cache->observed)) {
      return answered(provider, "status_line", *from_status);
    }
    return from_cache ? answered(provider, "cache", *from_cache) : unavailable(provider);
  }
  if (provider != Provider::codex) return unavailable(provider);

  std::vector<std::pair<fs::path, Stamp>> logs;
  walk(home / ".codex" / "sessions", 0, logs);
  // Newest file first, with the path settling equal times, so the cut below does not depend on the
  // order of the listing.
  std::ranges::sort(logs, [](const auto& a, const auto& b) {
    if (a.second.seconds != b.second.seconds) return a.second.seconds > b.second.seconds;
    if (a.second.nanoseconds != b.second.nanoseconds) return a.second.nanoseconds > b.second.nanoseconds;
    return a.first > b.first;
  });
  // A log past the sixteenth is not opened, even if it holds the newest event.
  if (logs.size() > 16) logs.resize(16);
  std::vector<std::string> kept;
  for (const auto& log : logs) kept.push_back(log.first.string());
  keep_only(kept);
  std::optional<Reading> newest;
  for (const auto& [path, stamp] : logs) {
    auto reading = cached(path, stamp);
    // Between logs the event's time decides, not the file's. At equal times the log later in the
    // list replaces the one before it.
    if (reading && (!newest || reading->observed >= newest->observed)) newest = std::move(reading);
  }
  return newest ? answered(provider, "session", *newest) : unavailable(provider);
}

}  // namespace tevo::app::usage
