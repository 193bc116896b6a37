#include "platform/ignore/glob.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/git/git.hpp"
#include "platform/ignore/rules.hpp"
#include "tests/support/git_sandbox.hpp"

namespace tevo::platform::ignore {
namespace {

namespace fs = std::filesystem;

// Random text for patterns and paths, the same on every run.
class Draw {
 public:
  std::size_t below(std::size_t limit) { return engine_() % limit; }
  char from(std::string_view alphabet) { return alphabet[below(alphabet.size())]; }

  // A pattern of a few pieces: names, wildcards, classes, escapes and separators.
  std::string pattern() {
    static const std::vector<std::string_view> pieces = {
        "a",     "b",    "ab",    "/",     "*",    "**",  "***",    "/**/",    "**/",       "/**",           "*/",
        "/*",    "?",    "[ab]",  "[!a]",  "[^b]", "[a-]", "[]a]",  "[a-b]",   "[b-a]",     "[[:alpha:]]",   "[[:alpha:]-b]",
        "[[:x:]]", "[:", "[",     "]",     "[\\]]", "[a\\-b]", "\\*", "\\/", "\\", "!", "-"};
    std::string text;
    for (std::size_t count = 1 + below(5); count > 0; --count) text += pieces[below(pieces.size())];
    return text;
  }

  // A path of one to three names, each of one to three characters; no backslash, which git
  // would quote in its answer.
  std::string path() {
    std::string text;
    for (std::size_t names = 1 + below(3); names > 0; --names) {
      if (!text.empty()) text += '/';
      for (std::size_t size = 1 + below(3); size > 0; --size) text += from("aab*?[]!-");
    }
    return text;
  }

  // A path made to fit `pattern` more often than chance would: its wildcards filled in.
  std::string fitting(std::string_view pattern) {
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      switch (pattern[i]) {
        case '*':
          for (std::size_t size = below(3); size > 0; --size) text += from("ab/");
          break;
        case '?': text += from("ab"); break;
        case '\\':  // a backslash taken literally would be quoted in git's answer
          if (i + 1 < pattern.size() && pattern[i + 1] != '\\') text += pattern[++i];
          break;
        default: text += pattern[i];
      }
    }
    std::string path;  // without empty names
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t end = std::min(text.find('/', start), text.size());
      if (end > start) path += fmt::format("{}{}", path.empty() ? "" : "/", text.substr(start, end - start));
      start = end + 1;
    }
    return path.empty() ? "a" : path;
  }

 private:
  std::mt19937 engine_{20240611};
};

// The paths of `paths` that `git check-ignore` takes for ignored in `repository`.
std::set<std::string> ignored_by_git(const fs::path& repository, const std::vector<std::string>& paths) {
  std::vector<std::string> args = {"check-ignore", "--no-index", "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  const Result<Ran> said = git::run(repository, args);
  EXPECT_TRUE(said.has_value() && said->status <= 1) << (said ? said->err : said.error());
  std::set<std::string> ignored;
  if (!said) return ignored;
  for (std::size_t start = 0, end; (end = said->out.find('\n', start)) != std::string::npos; start = end + 1) {
    ignored.insert(said->out.substr(start, end - start));
  }
  return ignored;
}

// Generated patterns, each the only line of a ".gitignore", judged on generated paths by
// our rules and by git: the two must agree on every path.
TEST(IgnorePatterns, AgreeWithGitOnGeneratedPatterns) {
  const testing_support::GitSandbox sandbox;
  const fs::path repository = sandbox.repository("repo");
  Rules rules(repository);
  Draw draw;
  for (int round = 0; round < 200; ++round) {
    const std::string pattern = draw.pattern();
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) paths.push_back(draw.path());
    for (int i = 0; i < 12; ++i) paths.push_back(draw.fitting(pattern));
    sandbox.write(repository / ".gitignore", pattern + "\n");
    rules.forget("");

    const std::set<std::string> by_git = ignored_by_git(repository, paths);
    for (const std::string& path : paths) {
      EXPECT_EQ(rules.ignored(path, Kind::file), by_git.contains(path)) << "pattern " << pattern << ", path " << path;
    }
  }
}

}  // namespace
}  // namespace tevo::platform::ignore
