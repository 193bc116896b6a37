// Times watching a committed copy of the bench corpus: starting the watch (time, the folders
// watched, the memory it adds) and, for a burst of writes, the time from the last write to
// the event, which waits out the 250 ms quiet period by design:
//   tevo_bench_watch REPOSITORY [RUNS]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/timing.hpp"

#include "app/core/watch.hpp"

namespace {

namespace fs = std::filesystem;
using tevo::bench::Clock;
using tevo::bench::Stats;
using tevo::bench::stats_of;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// A line's number from /proc/self/status, such as VmRSS in kB.
long status_kb(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
  }
  return 0;
}

// The inotify watches this process holds.
std::size_t watches_held() {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fdinfo")) {
    std::ifstream info(entry.path());
    for (std::string line; std::getline(info, line);) count += line.starts_with("inotify wd:") ? 1 : 0;
  }
  return count;
}

class Announced {
 public:
  tevo::app::Emit emit() {
    return [this](std::string_view, const tevo::app::Answer&) {
      const std::lock_guard lock(mutex_);
      when_.push_back(Clock::now());
      arrived_.notify_all();
    };
  }
  // When the next event came, waiting up to 5 s; nothing when none did.
  std::optional<Clock::time_point> next(std::size_t seen) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return when_.size() > seen; })) return std::nullopt;
    return when_[seen];
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Clock::time_point> when_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: tevo_bench_watch REPOSITORY [RUNS]\n");
    return 2;
  }
  const fs::path root = argv[1];
  const int runs = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
  std::size_t folders = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == ".git") it.disable_recursion_pending();
    folders += it->is_directory() && !it->is_symlink() ? 1 : 0;
  }

  std::vector<double> start_ms;
  std::vector<double> event_ms;
  std::size_t watched = 0;
  long added_kb = 0;
  Announced announced;
  std::size_t seen = 0;
  // The burst's folder goes however the run ends: the tree benchmark wants a clean tree.
  struct Scratch {
    fs::path folder;
    ~Scratch() { fs::remove_all(folder); }
  } scratch{root / "bench-burst"};
  const fs::path& burst_folder = scratch.folder;
  fs::remove_all(burst_folder);
  fs::create_directories(burst_folder);
  for (int run = 0; run < runs; ++run) {
    tevo::app::WatchState state;
    const long before_kb = status_kb("VmRSS");
    const auto start = Clock::now();
    if (auto watching = tevo::app::watch_tree(state, root.string(), announced.emit()); !watching) {
      fmt::print(stderr, "bench: {}\n", watching.error());
      return 1;
    }
    start_ms.push_back(milliseconds(Clock::now() - start));
    added_kb = std::max(added_kb, status_kb("VmRSS") - before_kb);
    watched = watches_held();

    // An editor's save or a small build: 100 writes over 20 files, as fast as they go.
    Clock::time_point last_write;
    for (int write = 0; write < 100; ++write) {
      std::ofstream(burst_folder / fmt::format("f{}.rs", write % 20)) << write;
      last_write = Clock::now();
    }
    const auto event = announced.next(seen);
    if (!event) {
      fmt::print(stderr, "bench: no event came for the burst\n");
      return 1;
    }
    ++seen;
    event_ms.push_back(milliseconds(*event - last_write));
  }

  const Stats start = stats_of(start_ms);
  const Stats event = stats_of(event_ms);
  fmt::print("watch: {} folders below the root, {} watched (with git's); {} runs each\n", folders, watched, runs);
  fmt::print("{:<30} {:<10} {:<10} {}\n", "", "min", "median", "memory added");
  fmt::print("{:<30} {:<10} {:<10} {} kB RSS\n", "start watching", fmt::format("{:.1f} ms", start.min),
             fmt::format("{:.1f} ms", start.median), added_kb);
  fmt::print("{:<30} {:<10} {}\n", "last write of a burst → event", fmt::format("{:.1f} ms", event.min),
             fmt::format("{:.1f} ms", event.median));
  fmt::print("(the event waits 250 ms of quiet by design; the rest is the watch's own delay)\n");
  return 0;
}
