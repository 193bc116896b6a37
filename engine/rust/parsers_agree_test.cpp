// Both parsers behind the syntax layer give the same fact stream on real code: our fixtures,
// and the sources of a few crates as Debian installs them (read in place, never copied).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ranges>
#include <set>
#include <string>

#include "engine/rust/extract.hpp"
#include "engine/rust/syntax_tree_sitter.hpp"
#include "engine/vfs/vfs.hpp"

namespace tevo::rust::extract {
namespace {

std::set<std::string> facts_of(const vfs::Vfs& files, syntax::Parser (*new_parser)()) {
  Options options;
  options.new_parser = new_parser;
  options.threads = 2;
  std::string buffer;
  auto stats = run(files, buffer, options);
  EXPECT_TRUE(stats.has_value()) << stats.error();
  std::set<std::string> lines;
  for (auto line : std::views::split(buffer, '\n')) lines.emplace(line.begin(), line.end());
  return lines;
}

// Facts that differ because tree-sitter misreads the code, by the id they hold.
constexpr struct {
  const char* id;
  const char* why;
} misread[] = {
    // `try!(..)` (a macro of the 2015 edition) is an error to tree-sitter, so the body's tokens
    // print differently and the body falls under the length that is fingerprinted.
    {"\"sym:serde::private::ser::content::SerializeMap::serialize_value\"", "try! read as an error"},
};

bool is_misread(const std::string& line) {
  return std::ranges::any_of(misread, [&](const auto& known) { return line.find(known.id) != std::string::npos; });
}

// The lines only one of the two streams has, marked with the parser that wrote them.
std::string differences(const std::filesystem::path& folder) {
  const vfs::Vfs files = vfs::Vfs::from_dir(folder.string());
  const auto theirs = facts_of(files, syntax::tree_sitter_parser);
  const auto ours = facts_of(files, nullptr);
  std::string out;
  for (const auto& line : theirs) {
    if (!ours.contains(line) && !is_misread(line)) out += "tree-sitter only: " + line + "\n";
  }
  for (const auto& line : ours) {
    if (!theirs.contains(line) && !is_misread(line)) out += "ours only: " + line + "\n";
  }
  return out;
}

TEST(ParsersAgree, OnEveryFixture) {
  for (const char* fixture : {"every-fact", "every-rule"}) {
    EXPECT_EQ(differences(std::filesystem::path(TEVO_FIXTURES) / fixture), "") << fixture;
  }
}

// The newest of Debian's sources of each crate the bootstrap installs for this test.
TEST(ParsersAgree, OnCratesAsDebianInstallsThem) {
  const std::filesystem::path registry = "/usr/share/cargo/registry";
  for (const std::string crate : {"syn-1", "serde-1", "regex-syntax-0"}) {
    std::filesystem::path newest;
    for (const auto& entry : std::filesystem::directory_iterator(registry)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(crate + ".") && entry.path() > newest) newest = entry.path();
    }
    ASSERT_FALSE(newest.empty()) << "no " << crate << " in " << registry << ": the bootstrap installs it";
    EXPECT_EQ(differences(newest), "") << newest;
  }
}

}  // namespace
}  // namespace tevo::rust::extract
