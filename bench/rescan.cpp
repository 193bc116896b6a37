// Times a scan after a one-file edit, with the reads of the scan before it kept, beside a
// full scan of the same repository in the same run, and checks both give the same report:
//   tevo_bench_rescan REPOSITORY FILE [RUNS]
// FILE (inside REPOSITORY) gets a new function appended before each rescan; it is put back at
// the end. REPOSITORY should be a copy made for the purpose (bench/rescan.sh makes it).

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "bench/timing.hpp"

#include "engine/base/text_file.hpp"
#include "engine/scan/kept.hpp"
#include "engine/scan/tree.hpp"

namespace {

using tevo::bench::Clock;
using tevo::bench::seconds_since;
using tevo::bench::stats_of;

// The report without the scan's own figures, which differ from scan to scan.
std::string comparable(nlohmann::json report) {
  report.erase("scan");
  return report.dump();
}

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Resident memory now, once the allocator has had time to give back what was freed.
double rss_mb() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fmt::print(stderr, "usage: tevo_bench_rescan REPOSITORY FILE [RUNS]\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::filesystem::path edited = root / argv[2];
  const int runs = argc > 3 ? std::max(1, std::stoi(argv[3])) : 5;
  const auto read = tevo::read_text(edited, std::size_t{1} << 20);
  if (!read) {
    fmt::print(stderr, "bench: {}: {}\n", edited.string(), read.error());
    return 1;
  }
  const std::string& original = *read;

  const auto edit = [&](int run) {
    (void)tevo::write_replacing(edited, original + fmt::format("\nfn tevo_bench_edit() -> u32 {{\n    {}\n}}\n", run));
  };
  // The full scans first, each edit's report kept: the rescans then follow each other as an
  // editor's saves do, none of them paying for giving back the memory a full scan freed.
  std::vector<double> full;
  std::vector<std::string> reports;
  for (int run = 0; run < runs; ++run) {
    edit(run);
    auto start = Clock::now();
    auto whole = tevo::scan::tree(root, std::nullopt, tevo::scan::Quoting::findings);
    full.push_back(seconds_since(start));
    if (!whole) {
      (void)tevo::write_replacing(edited, original);
      fmt::print(stderr, "bench: {}\n", whole.error());
      return 1;
    }
    reports.push_back(comparable(whole->report));
  }
  (void)tevo::write_replacing(edited, original);
  const double peak_full_mb = static_cast<double>(peak_rss_kb()) * 1024 / 1e6;

  const double rss_before = rss_mb();
  tevo::scan::KeptScans kept;
  auto start = Clock::now();
  auto first = kept.tree(root, std::nullopt, tevo::scan::Quoting::findings);
  const double first_seconds = seconds_since(start);
  const double rss_kept = rss_mb() - rss_before;
  if (!first) {
    fmt::print(stderr, "bench: {}\n", first.error());
    return 1;
  }

  std::vector<double> rescans;
  std::size_t parsed = 0;
  for (int run = 0; run < runs; ++run) {
    edit(run);
    start = Clock::now();
    auto rescanned = kept.tree(root, std::nullopt, tevo::scan::Quoting::findings);
    rescans.push_back(seconds_since(start));
    if (!rescanned || comparable(rescanned->report) != reports[static_cast<std::size_t>(run)]) {
      (void)tevo::write_replacing(edited, original);
      fmt::print(stderr, "bench: the rescan's report differs from the full scan's\n");
      return 1;
    }
    parsed = rescanned->parsed;
  }
  (void)tevo::write_replacing(edited, original);

  const auto held = kept.held();
  const auto full_stats = stats_of(full);
  const auto rescan_stats = stats_of(rescans);
  fmt::print("rescan: {} files, one edited ({} parsed again); {} runs each\n", first->files, parsed, runs);
  fmt::print("{:<34} {:<10} {:<10}\n", "", "min", "median");
  fmt::print("{:<34} {:<10} {:<10}\n", "full scan", fmt::format("{:.0f} ms", full_stats.min * 1000),
             fmt::format("{:.0f} ms", full_stats.median * 1000));
  fmt::print("{:<34} {:<10} {:<10} ({:.1f}% of the full scan)\n", "rescan after a one-file edit",
             fmt::format("{:.0f} ms", rescan_stats.min * 1000), fmt::format("{:.0f} ms", rescan_stats.median * 1000),
             100 * rescan_stats.median / full_stats.median);
  fmt::print("first scan, keeping its reads        {:.0f} ms\n", first_seconds * 1000);
  fmt::print("reads kept                          {:.0f} MB resident after the first scan ({:.0f} MB estimated)\n",
             rss_kept, held.empty() ? 0.0 : static_cast<double>(held.front().bytes) / 1e6);
  fmt::print("peak RSS of the full scans           {:.0f} MB\n", peak_full_mb);
  fmt::print("peak RSS, the kept scans' included   {:.0f} MB\n", static_cast<double>(peak_rss_kb()) * 1024 / 1e6);
  return 0;
}
