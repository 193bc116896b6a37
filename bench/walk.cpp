// Times our ignore-aware walk beside `git ls-files --cached --others --exclude-standard` on
// the same committed tree, run for run side by side:
//   tevo_bench_walk FOLDER [RUNS]
// The tree (100 100 files in 10 010 folders, a few dozen ignore rules, some of them in nested
// ".gitignore" files and the exclude file) is made in FOLDER/tree and committed the first time.
// Prints the minimum and median of each and whether both list the same files.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "bench/timing.hpp"

#include "platform/git/git.hpp"
#include "platform/ignore/walk.hpp"

namespace {

namespace fs = std::filesystem;
using tevo::bench::Clock;
using tevo::bench::seconds_since;
using tevo::bench::Stats;
using tevo::bench::stats_of;

constexpr std::string_view top_rules =
    "# build output and tools' leftovers\n"
    "target/\nnode_modules/\nbuild/\n**/gen/**\n/dist\ncoverage/\n**/cache/\n"
    "*.o\n*.[ab]\n*.so\n*.log\n*.tmp\n!keep.tmp\n*.bak\n*~\n*.swp\n.DS_Store\n*.profraw\n"
    "doc/**/*.html\n/c9/m9/\nc8/**/s9?/\n[Tt]humbs.db\n*.py[cod]\n";
constexpr std::string_view nested_rules = "mod3.rs\n!s5/mod3.rs\n*.json\n/s1?/notes.md\n";
constexpr std::string_view exclude_rules = "s7/\n*.orig\n";
constexpr std::string_view file_names[] = {"lib.rs",    "mod0.rs",   "mod1.rs", "mod2.rs",   "mod3.rs",
                                           "notes.md",  "data.json", "out.o",   "trace.log", "scratch.tmp"};

void write(const fs::path& file, std::string_view text) { std::ofstream(file, std::ios::binary) << text; }

// The name of the `index`th subfolder: a few of them are the usual ignored ones.
std::string subfolder_name(int index) {
  constexpr std::string_view ignored[] = {"target", "node_modules", "gen", "build"};
  return index < 4 ? std::string(ignored[index]) : fmt::format("s{}", index);
}

// 10 top folders of 10 folders of 99 subfolders, 10 files in each folder.
void make_tree(const fs::path& tree) {
  write(tree / ".gitignore", top_rules);
  for (int c = 0; c < 10; ++c) {
    for (int m = -1; m < 10; ++m) {
      const fs::path middle = tree / fmt::format("c{}", c) / (m < 0 ? "" : fmt::format("m{}", m));
      for (int s = (m < 0 ? 99 : -1); s < 99; ++s) {
        const fs::path folder = s < 0 ? middle : middle / subfolder_name(s);
        fs::create_directories(folder);
        for (std::string_view name : file_names) write(folder / name, fmt::format("// {}\n", name));
      }
      if (m >= 0) write(middle / ".gitignore", nested_rules);
    }
  }
}

bool git(const fs::path& folder, const std::vector<std::string>& args) {
  const auto ran = tevo::platform::git::run(folder, args, std::chrono::minutes(10));
  if (ran && ran->succeeded()) return true;
  fmt::print(stderr, "bench: git {} failed: {}\n", args.front(), ran ? ran->err : ran.error());
  return false;
}

bool make_repository(const fs::path& tree) {
  fs::remove_all(tree);
  fs::create_directories(tree);
  make_tree(tree);
  if (!git(tree, {"init", "-q", "-b", "main"})) return false;
  write(tree / ".git" / "info" / "exclude", exclude_rules);
  return git(tree, {"add", "-A"}) &&
         git(tree, {"-c", "user.name=bench", "-c", "user.email=bench@example.invalid", "commit", "-q", "-m", "tree"});
}


// The files (and links) our walk lists, sorted, and the seconds it took.
std::pair<std::vector<std::string>, double> our_walk(const fs::path& tree) {
  const auto start = Clock::now();
  const auto walked = tevo::platform::ignore::walk(tree);
  const double seconds = seconds_since(start);
  std::vector<std::string> files;
  for (const auto& entry : walked.value_or(std::vector<tevo::platform::ignore::Entry>{})) {
    if (entry.kind != tevo::platform::ignore::Kind::folder) files.push_back(entry.path);
  }
  std::ranges::sort(files);
  return {files, seconds};
}

// The files git lists, sorted, and the seconds it took.
std::pair<std::vector<std::string>, double> git_ls_files(const fs::path& tree) {
  const auto start = Clock::now();
  const auto ran = tevo::platform::git::run(tree, {"ls-files", "--cached", "--others", "--exclude-standard"});
  const double seconds = seconds_since(start);
  std::vector<std::string> files;
  std::string_view out = ran ? std::string_view(ran->out) : std::string_view();
  for (std::size_t end; (end = out.find('\n')) != std::string_view::npos; out.remove_prefix(end + 1)) {
    files.emplace_back(out.substr(0, end));
  }
  std::ranges::sort(files);
  return {files, seconds};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: tevo_bench_walk FOLDER [RUNS]\n");
    return 2;
  }
  const fs::path tree = fs::absolute(argv[1]) / "tree";
  const int runs = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
  if (!fs::exists(tree / ".git") && !make_repository(tree)) return 1;

  our_walk(tree);  // warm the page cache first
  std::vector<double> ours;
  std::vector<double> gits;
  std::vector<std::string> our_files;
  std::vector<std::string> git_files;
  for (int run = 0; run < runs; ++run) {
    auto [walked, walk_seconds] = our_walk(tree);
    auto [listed, git_seconds] = git_ls_files(tree);
    ours.push_back(walk_seconds);
    gits.push_back(git_seconds);
    our_files = std::move(walked);
    git_files = std::move(listed);
  }

  const Stats our_stats = stats_of(ours);
  const Stats git_stats = stats_of(gits);
  fmt::print("walk: 100 100 files in 10 010 folders, ignore rules at the top, in 100 folders and in the exclude file; {} runs each\n", runs);
  fmt::print("{:<22} {:<9} {}\n", "", "min", "median");
  fmt::print("{:<22} {:<9} {:.3f} s\n", "tevo walk", fmt::format("{:.3f} s", our_stats.min), our_stats.median);
  fmt::print("{:<22} {:<9} {:.3f} s\n", "git ls-files", fmt::format("{:.3f} s", git_stats.min), git_stats.median);
  fmt::print("{:<22} {:.2f}\n", "walk / git ls-files", our_stats.min / git_stats.min);
  if (our_files == git_files) {
    fmt::print("both list the same {} files\n", our_files.size());
    return 0;
  }
  fmt::print("the lists differ: tevo {} files, git {}\n", our_files.size(), git_files.size());
  return 1;
}
