// Times the project tree's listing of a committed copy of the bench corpus, cold (every file
// hashed) and warm (the cache vouches for every file), beside `git status --porcelain` on the
// same tree, run for run side by side; then a cached score of it:
//   tevo_bench_tree REPOSITORY [RUNS]
// REPOSITORY must be a git repository with a commit (bench/tree.sh makes it).

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/timing.hpp"

#include "app/core/scoring.hpp"
#include "app/core/tree.hpp"
#include "platform/git/git.hpp"

namespace {

using tevo::bench::Clock;
using tevo::bench::seconds_since;
using tevo::bench::Stats;
using tevo::bench::stats_of;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: tevo_bench_tree REPOSITORY [RUNS]\n");
    return 2;
  }
  const std::string root = argv[1];
  const int runs = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
  std::vector<double> cold;
  std::vector<double> warm;
  std::vector<double> git;
  std::size_t entries = 0;
  for (int run = 0; run < runs; ++run) {
    tevo::app::tree::forget();
    auto start = Clock::now();
    const auto first = tevo::app::tree::scan(root);
    cold.push_back(seconds_since(start));
    start = Clock::now();
    const auto second = tevo::app::tree::scan(root);
    warm.push_back(seconds_since(start));
    if (!first || !second || first->id != second->id || !second->clean) {
      fmt::print(stderr, "bench: the listings differ or the tree is not clean\n");
      return 1;
    }
    entries = second->entries.size();
    start = Clock::now();
    const auto status = tevo::platform::git::output(root, {"status", "--porcelain"});
    git.push_back(seconds_since(start));
    if (!status || !status->empty()) {
      fmt::print(stderr, "bench: git status failed or found changes\n");
      return 1;
    }
  }

  const auto listed = tevo::app::tree::scan(root);
  const auto scored = tevo::app::scoring::of(root, listed->id);
  if (!scored) {
    fmt::print(stderr, "bench: {}\n", scored.error());
    return 1;
  }
  std::vector<double> cached;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    const auto again = tevo::app::scoring::of(root, listed->id);
    cached.push_back(seconds_since(start));
    if (!again || !again->cached) return 1;
  }

  const auto row = [](const char* name, const Stats& s, const char* unit, double scale) {
    fmt::print("{:<26} {:>8.3f} {} {:>8.3f} {}\n", name, s.min * scale, unit, s.median * scale, unit);
  };
  fmt::print("tree: {} source files listed, {} runs each\n", entries, runs);
  fmt::print("{:<26} {:>10} {:>10}\n", "", "min", "median");
  row("listing, cold", stats_of(cold), "s ", 1);
  row("listing, warm", stats_of(warm), "s ", 1);
  row("git status --porcelain", stats_of(git), "s ", 1);
  row("score_tree, cached", stats_of(cached), "ms", 1000);
  fmt::print("{:<26} {:>8.2f}\n", "warm / git status", stats_of(warm).min / stats_of(git).min);
  fmt::print("(the first score, scanned: {} ms)\n", scored->ms);
  return 0;
}
