// Compares our parser's trees with tree-sitter's on every .rs file of a folder that tree-sitter
// reads without an error:
//   tevo_bench_parse_compare FOLDER [SHOWN]
// Prints "files N same S different D", then on stderr the first SHOWN (5) differences and each
// file either parser reads with an error.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "engine/base/lines.hpp"
#include "engine/parse/outline.hpp"
#include "engine/parse/parser.hpp"
#include "engine/vfs/vfs.hpp"
#include "tests/support/tree_sitter_outline.hpp"

namespace {

// The lines of an outline around `line`.
std::string around(const std::vector<std::string>& lines, std::size_t line) {
  std::string out;
  for (std::size_t i = line < 4 ? 0 : line - 4; i < lines.size() && i < line + 8; ++i) out += lines[i] + "\n";
  return out;
}

void show_difference(const std::string& path, const std::string& ours, const std::string& theirs) {
  const auto ours_lines = tevo::lines_of(ours);
  const auto their_lines = tevo::lines_of(theirs);
  std::size_t first = 0;
  while (first < ours_lines.size() && first < their_lines.size() && ours_lines[first] == their_lines[first]) ++first;
  fmt::print(stderr, "== {}\n-- ours:\n{}-- tree-sitter:\n{}", path, around(ours_lines, first), around(their_lines, first));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tevo_bench_parse_compare FOLDER [SHOWN]\n", stderr);
    return 2;
  }
  const int shown = argc > 2 ? std::atoi(argv[2]) : 5;
  const tevo::vfs::Vfs files = tevo::vfs::Vfs::from_dir(argv[1]);
  std::size_t compared = 0;
  std::size_t same = 0;
  int told = 0;
  for (const auto& [path, entry] : files.files()) {
    if (!path.ends_with(".rs")) continue;
    const auto [theirs, failed] = tevo::testing::tree_sitter_file(entry.text);
    const tevo::parse::Parsed parsed = tevo::parse::parse_file(entry.text, tevo::parse::Edition::rust2021);
    if (parsed.error_at) fmt::print(stderr, "ours fails: {} at byte {}\n", path, *parsed.error_at);
    if (failed) {
      fmt::print(stderr, "tree-sitter fails: {}\n", path);
      continue;
    }
    ++compared;
    const std::string ours = tevo::parse::outline(parsed.tree);
    if (ours == theirs) {
      ++same;
    } else if (told++ < shown) {
      show_difference(path, ours, theirs);
    }
  }
  fmt::print("files {} same {} different {}\n", compared, same, compared - same);
  return 0;
}
