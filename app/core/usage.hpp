#pragma once
// How much of its plan's limits the agent in a terminal has used, read from the files the
// agent leaves in the home folder: Claude Code's status-line file and its configuration,
// Codex's session logs. Nothing is asked of any service, and nothing here fails: an
// unreadable file only gives no reading.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/provider.hpp"
#include "app/core/usage_windows.hpp"

namespace tevo::app::usage {

// A file's version: a cached reading holds while this stays the same.
struct Stamp {
  std::uint64_t length = 0;
  std::int64_t seconds = 0;  // modification time
  std::uint32_t nanoseconds = 0;

  bool operator==(const Stamp&) const = default;
};

// What one file says: when the figures were observed, and the windows.
struct Reading {
  std::int64_t observed = 0;  // milliseconds since the Unix epoch
  std::vector<Window> windows;

  bool operator==(const Reading&) const = default;
};

// The answer for the interface.
struct Usage {
  Provider provider = Provider::claude;
  std::string source;  // "session", "status_line", "cache" or "unavailable"
  std::optional<std::int64_t> observed_at;  // seconds since the Unix epoch
  std::vector<Window> windows;
};

nlohmann::ordered_json to_json(const Usage& usage);

// The reading of Claude Code's status-line document, observed when the file was modified.
std::optional<Reading> status_reading(std::string_view text, std::int64_t observed);

// The reading of Claude Code's configuration document: its cached figures.
std::optional<Reading> config_reading(std::string_view text);

// The newest usage event of an open Codex session log, read back from its end: 64 KiB
// first, twice as much each time while no usage event turns up.
std::optional<Reading> session_reading(int descriptor);

// Adds the Codex session logs below `folder`, at `depth` 0 to 3: digit-named folders three
// levels down, then files named "rollout-*.jsonl"; links are never followed.
void walk(const std::filesystem::path& folder, int depth, std::vector<std::pair<std::filesystem::path, Stamp>>& found);

// The usage files of one terminal session, each parsed once for each version of it.
class Reader {
 public:
  // The usage of `provider` from the files below `home`.
  Usage read(const std::filesystem::path& home, Provider provider);

  // The reading of one session log at the version `stamp` the walk found.
  std::optional<Reading> cached(const std::filesystem::path& path, const Stamp& stamp);

 private:
  enum class Document : std::uint8_t { status_line, configuration };
  std::optional<Reading> document(const std::filesystem::path& path, Document kind);
  void keep_only(const std::vector<std::string>& paths);

  std::unordered_map<std::string, std::pair<Stamp, std::optional<Reading>>> cache_;
};

}  // namespace tevo::app::usage
