// Times the two ends of a scan on one folder, one thread, for the benchmark table:
//   tevo_bench_parse read FOLDER   reading every file into the source set
//   tevo_bench_parse parse-own FOLDER  parsing every .rs file of the set (read first, untimed)
//                                      with our own parser; `parse` with tree-sitter's
//   tevo_bench_parse lex FOLDER    our lexer alone on every .rs file (read first, untimed)
// Prints one line: "files N bytes B failures F seconds S"; failures go to stderr.

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "engine/parse/lexer.hpp"
#include "engine/rust/syntax.hpp"
#include "engine/rust/syntax_tree_sitter.hpp"
#include "engine/vfs/vfs.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool is_rust(std::string_view path) { return path.ends_with(".rs"); }

int read_mode(const char* folder) {
  const auto start = Clock::now();
  const tevo::vfs::Vfs files = tevo::vfs::Vfs::from_dir(folder);
  const double seconds = seconds_since(start);
  std::size_t count = 0;
  std::size_t bytes = 0;
  for (const auto& [path, entry] : files.files()) {
    ++count;
    bytes += entry.text.size();
  }
  fmt::print("files {} bytes {} failures 0 seconds {:.3f}\n", count, bytes, seconds);
  return 0;
}

int parse_mode(const char* folder, tevo::rust::syntax::Parser parser) {
  const tevo::vfs::Vfs files = tevo::vfs::Vfs::from_dir(folder);
  // The parser takes its text by value: copy every text before the clock starts, so only
  // parsing (and freeing each tree) is timed.
  std::vector<std::string_view> paths;
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  for (const auto& [path, entry] : files.files()) {
    if (!is_rust(path)) continue;
    paths.push_back(path);
    texts.push_back(entry.text);
    bytes += entry.text.size();
  }

  std::vector<std::pair<std::size_t, std::string>> failed;
  const auto start = Clock::now();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto parsed = parser.parse(std::move(texts[i]));
    if (!parsed) failed.emplace_back(i, std::move(parsed.error()));
  }
  const double seconds = seconds_since(start);
  for (const auto& [index, error] : failed) fmt::print(stderr, "{}: {}\n", paths[index], error);
  fmt::print("files {} bytes {} failures {} seconds {:.3f}\n", texts.size(), bytes, failed.size(), seconds);
  return 0;
}

int lex_mode(const char* folder) {
  const tevo::vfs::Vfs files = tevo::vfs::Vfs::from_dir(folder);
  std::vector<std::string_view> texts;
  std::size_t bytes = 0;
  for (const auto& [path, entry] : files.files()) {
    if (!is_rust(path)) continue;
    texts.push_back(entry.text);
    bytes += entry.text.size();
  }
  std::size_t tokens = 0;
  std::vector<tevo::parse::Token> buffer;
  const auto start = Clock::now();
  for (const std::string_view text : texts) {
    tevo::parse::lex_into(buffer, text, 0, static_cast<std::uint32_t>(text.size()));
    tokens += buffer.size();
  }
  const double seconds = seconds_since(start);
  fmt::print("files {} bytes {} failures 0 seconds {:.3f} tokens {}\n", texts.size(), bytes, seconds, tokens);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode == "read") return read_mode(argv[2]);
  if (mode == "parse") return parse_mode(argv[2], tevo::rust::syntax::tree_sitter_parser());
  if (mode == "parse-own") return parse_mode(argv[2], tevo::rust::syntax::Parser());
  if (mode == "lex") return lex_mode(argv[2]);
  std::fputs("usage: tevo_bench_parse read|parse|parse-own|lex FOLDER\n", stderr);
  return 2;
}
