// Holds our parser to real code: every .rs file under the folders given is parsed in its crate's
// edition, timed on its own, and fails on any error anywhere in its tree.
//   tevo_bench_parse_check [--times FILE] FOLDER...
// Prints "files N bytes B failures F seconds S", then "slowest SECONDS PATH". Each failed file
// goes to stderr as "PATH:LINE:COLUMN: edition E: SOURCE LINE" at its first error (1-based, the
// column in characters); --times writes "SECONDS PATH" for every file. A file whose parse runs
// past 10 s is named on stderr and ends the run at once with exit 1: a hang must not hang the
// check.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <toml++/toml.h>

#include "bench/timing.hpp"
#include "engine/base/lines.hpp"
#include "engine/parse/parser.hpp"
#include "engine/vfs/vfs.hpp"

namespace {

using tevo::bench::Clock;
using tevo::parse::Edition;

constexpr auto hang_limit = std::chrono::seconds(10);

// Names the file being parsed once its parse has run past `hang_limit`, and ends the process:
// the parse itself cannot be interrupted.
class Watchdog {
 public:
  Watchdog() : thread_([this](std::stop_token stop) { watch(stop); }) {}

  void parsing(const std::string& path) {
    const std::scoped_lock lock(mutex_);
    path_ = path;
    since_ = Clock::now();
  }
  void done() {
    const std::scoped_lock lock(mutex_);
    since_.reset();
  }

 private:
  void watch(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      if (since_ && Clock::now() - *since_ > hang_limit) {
        fmt::print(stderr, "{}: our parser has run for more than {} s on this file; stopped\n", path_,
                   hang_limit.count());
        std::fflush(stderr);
        std::_Exit(1);
      }
      wake_.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
    }
  }

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::string path_;
  std::optional<Clock::time_point> since_;
  std::jthread thread_;  // last: it starts once the members it reads exist
};

// The edition a manifest declares: `package.edition`, 2015 when absent or unreadable (cargo's
// default). Debian's registry writes each crate's edition out, but `edition.workspace = true`
// is read as 2021, the edition of most workspaces that inherit one.
Edition edition_of_manifest(std::string_view text) {
  toml::table manifest;
  try {
    manifest = toml::parse(text);
  } catch (const toml::parse_error&) {
    return Edition::rust2015;
  }
  const auto edition = manifest["package"]["edition"];
  if (edition.is_table()) return Edition::rust2021;
  return tevo::parse::edition_named(edition.value_or(std::string_view()));
}

// Each file's edition from the nearest Cargo.toml at or above it inside the folder read.
class Editions {
 public:
  explicit Editions(const tevo::vfs::Vfs& files) : files_(files) {}

  Edition of(std::string_view path) {
    std::string_view folder = up_from(path);
    while (true) {
      if (const auto known = by_folder_.find(folder); known != by_folder_.end()) return known->second;
      const std::string manifest = folder.empty() ? "Cargo.toml" : fmt::format("{}/Cargo.toml", folder);
      if (const auto text = files_.read(manifest)) {
        return by_folder_.emplace(std::string(folder), edition_of_manifest(*text)).first->second;
      }
      if (folder.empty()) return Edition::rust2015;
      folder = up_from(folder);
    }
  }

 private:
  // The folder holding `path` ("" for the top).
  static std::string_view up_from(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  }

  const tevo::vfs::Vfs& files_;
  std::map<std::string, Edition, std::less<>> by_folder_;
};

// The byte of the first error in the tree, or nothing when it has none.
std::optional<std::uint32_t> first_error(const tevo::parse::Parsed& parsed) {
  std::optional<std::uint32_t> at;
  for (const auto byte : {parsed.error_at, parsed.too_deep_at}) {
    if (byte && (!at || *byte < *at)) at = byte;
  }
  const tevo::parse::Tree& tree = parsed.tree;
  if (at || !tree.root().has_error) return at;
  // An error node the parser did not record as its first: follow the marks down to it.
  const tevo::parse::Node* node = &tree.root();
  while (node->kind != tevo::parse::Kind::ERROR && !node->missing) {
    const tevo::parse::Node* below = nullptr;
    for (std::uint32_t i = 0; i < node->child_count && below == nullptr; ++i) {
      if (tree.child(*node, i).has_error) below = &tree.child(*node, i);
    }
    if (below == nullptr) break;
    node = below;
  }
  return node->start;
}

// Whether a UTF-8 byte continues a character rather than starting one.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// "PATH:LINE:COLUMN: edition E: SOURCE LINE" for an error at `byte`: line and column 1-based,
// the column in characters, the source line trimmed and cut short ("(end of file)" when the
// error is where the text ends).
std::string failure_line(std::string_view path, std::string_view text, std::uint32_t byte, Edition edition) {
  const std::size_t line_start = text.rfind('\n', byte == 0 ? 0 : byte - 1);
  const std::size_t first = byte == 0 || line_start == std::string_view::npos ? 0 : line_start + 1;
  std::size_t line = 1;
  for (std::size_t i = 0; i < first; ++i) line += text[i] == '\n';
  std::size_t column = 1;
  for (std::size_t i = first; i < byte && i < text.size(); ++i) column += !is_continuation(text[i]);
  std::string_view source = "(end of file)";
  if (byte < text.size()) {
    constexpr std::size_t shown = 120;
    source = tevo::trimmed(text.substr(first, text.find('\n', first) - first));
    std::size_t cut = std::min(shown, source.size());
    while (cut > 0 && cut < source.size() && is_continuation(source[cut])) --cut;
    source = source.substr(0, cut);
  }
  return fmt::format("{}:{}:{}: edition {}: {}", path, line, column, tevo::parse::name_of(edition), source);
}

struct Totals {
  std::size_t files = 0;
  std::size_t bytes = 0;
  std::size_t failures = 0;
  double seconds = 0;
  double slowest_seconds = -1;
  std::string slowest;
};

void check_folder(std::string_view folder, Watchdog& watchdog, std::FILE* times, Totals& totals) {
  const tevo::vfs::Vfs files = tevo::vfs::Vfs::from_dir(std::string(folder));
  Editions editions(files);
  const std::string_view prefix = folder.ends_with('/') ? folder.substr(0, folder.size() - 1) : folder;
  for (const auto& [key, entry] : files.files()) {
    if (!key.ends_with(".rs")) continue;
    const std::string path = fmt::format("{}/{}", prefix, key);
    const Edition edition = editions.of(key);
    watchdog.parsing(path);
    const auto start = Clock::now();
    const tevo::parse::Parsed parsed = tevo::parse::parse_file(entry.text, edition);
    const double seconds = tevo::bench::seconds_since(start);
    watchdog.done();

    ++totals.files;
    totals.bytes += entry.text.size();
    totals.seconds += seconds;
    if (seconds > totals.slowest_seconds) {
      totals.slowest_seconds = seconds;
      totals.slowest = path;
    }
    if (times != nullptr) fmt::print(times, "{:.4f} {}\n", seconds, path);
    if (const auto error = first_error(parsed)) {
      ++totals.failures;
      fmt::print(stderr, "{}\n", failure_line(path, entry.text, *error, edition));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  std::FILE* times = nullptr;
  if (arguments.size() >= 2 && arguments[0] == "--times") {
    times = std::fopen(std::string(arguments[1]).c_str(), "w");
    if (times == nullptr) {
      fmt::print(stderr, "Could not write the file times to {}.\n", arguments[1]);
      return 2;
    }
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  if (arguments.empty()) {
    std::fputs("usage: tevo_bench_parse_check [--times FILE] FOLDER...\n", stderr);
    return 2;
  }
  for (const std::string_view folder : arguments) {
    std::error_code error;
    if (!std::filesystem::is_directory(std::string(folder), error)) {
      fmt::print(stderr, "There is no folder at {}.\n", folder);
      return 2;
    }
  }

  Watchdog watchdog;
  Totals totals;
  for (const std::string_view folder : arguments) check_folder(folder, watchdog, times, totals);
  if (times != nullptr) std::fclose(times);
  fmt::print("files {} bytes {} failures {} seconds {:.3f}\n", totals.files, totals.bytes, totals.failures,
             totals.seconds);
  if (totals.files > 0) fmt::print("slowest {:.3f} {}\n", totals.slowest_seconds, totals.slowest);
  return 0;
}
