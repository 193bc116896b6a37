// The fact stream of a folder's workspace written with each parser behind the syntax layer:
//   tevo_bench_parse_facts FOLDER
// Prints "facts N differing D (D2 in files tree-sitter reads with an error)"; each differing
// fact goes to stderr, marked with the parser that alone wrote it. Exits 1 when facts differ
// in files that tree-sitter reads without an error.

#include <algorithm>
#include <cstdio>
#include <ranges>
#include <set>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "engine/rust/extract.hpp"
#include "engine/rust/syntax_tree_sitter.hpp"

namespace {

struct Stream {
  std::set<std::string> lines;
  std::vector<std::string> erring;  // paths of the files read with a syntax error
};

Stream stream_of(const tevo::vfs::Vfs& files, tevo::rust::syntax::Parser (*new_parser)()) {
  tevo::rust::extract::Options options;
  options.new_parser = new_parser;
  std::string buffer;
  auto stats = tevo::rust::extract::run(files, buffer, options);
  if (!stats) {
    fmt::print(stderr, "{}\n", stats.error());
    std::exit(2);
  }
  Stream stream;
  for (auto line : std::views::split(buffer, '\n')) stream.lines.emplace(line.begin(), line.end());
  for (const std::string& error : stats->errors) stream.erring.push_back(error.substr(0, error.find(": ")));
  return stream;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tevo_bench_parse_facts FOLDER\n", stderr);
    return 2;
  }
  const tevo::vfs::Vfs files = tevo::vfs::Vfs::from_dir(argv[1]);
  const Stream theirs = stream_of(files, tevo::rust::syntax::tree_sitter_parser);
  const Stream ours = stream_of(files, nullptr);
  // A fact names its file in its id or evidence; one about a file tree-sitter misread is excused.
  const auto about_erring_file = [&](const std::string& line) {
    return std::ranges::any_of(theirs.erring, [&](const std::string& path) { return line.find(path) != std::string::npos; });
  };
  std::size_t differing = 0;
  std::size_t excused = 0;
  const auto report = [&](const Stream& one, const Stream& other, std::string_view who) {
    for (const std::string& line : one.lines) {
      if (other.lines.contains(line)) continue;
      ++differing;
      if (about_erring_file(line)) ++excused;
      fmt::print(stderr, "{} only: {}\n", who, line);
    }
  };
  report(theirs, ours, "tree-sitter");
  report(ours, theirs, "ours");
  fmt::print("facts {} differing {} ({} in files tree-sitter reads with an error)\n", theirs.lines.size(), differing,
             excused);
  return differing > excused ? 1 : 0;
}
