#include "platform/ignore/rules.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/git/git.hpp"
#include "platform/ignore/printing_test_support.hpp"
#include "platform/ignore/walk.hpp"
#include "tests/support/git_sandbox.hpp"

namespace tevo::platform::ignore {
namespace {

namespace fs = std::filesystem;
using testing_support::GitSandbox;

// Where a row's root lies.
enum class Root {
  top,        // the top of a repository
  below_top,  // the folder "sub" below a repository's top
  worktree,   // the top of a linked worktree of another repository
  outside,    // a folder in no repository
};

// What git can tell of a row.
enum class Git {
  judges,   // `git check-ignore` must give the row's answer
  blind,    // git reads no ".ignore" file: the row's answer is ours alone
  refuses,  // git cannot judge the path (outside a repository) and exits with 128
};

// Ignore files are named by their path from the repository's top (or from the root outside
// one), or by these names for the files outside the tree.
constexpr std::string_view exclude_file = "<exclude>";
constexpr std::string_view excludes_setting = "<core.excludesFile>";
constexpr std::string_view xdg_ignore = "<XDG_CONFIG_HOME>/git/ignore";

struct Row {
  std::vector<std::pair<std::string_view, std::string_view>> files;  // where, what
  std::string_view path;  // asked about, relative to the root; made on disk as `kind`
  Kind kind;              // a link is made pointing at a folder
  bool ignored;
  Root root = Root::top;
  Git git = Git::judges;
};

const Row rows[] = {
    // Comments, blank lines, escapes and spaces.
    {{{".gitignore", "#notes.rs\n\n   \n"}}, "#notes.rs", Kind::file, false},
    {{{".gitignore", "\\#notes.rs\n"}}, "#notes.rs", Kind::file, true},
    {{{".gitignore", "\\!keep.rs\n"}}, "!keep.rs", Kind::file, true},
    {{{".gitignore", "a.rs   \n"}}, "a.rs", Kind::file, true},
    {{{".gitignore", "a.rs\\ \n"}}, "a.rs", Kind::file, false},
    {{{".gitignore", "a.rs\\  \n"}}, "a.rs ", Kind::file, true},
    {{{".gitignore", " a.rs\n"}}, "a.rs", Kind::file, false},
    {{{".gitignore", "b.rs\r\na.rs\r\n"}}, "a.rs", Kind::file, true},
    {{{".gitignore", "\xef\xbb\xbf"
                     "a.rs"}},
     "a.rs", Kind::file, true},
    {{{".gitignore", "*.RS\n"}}, "a.rs", Kind::file, false},
    // Negation, and the last matching line of a file wins.
    {{{".gitignore", "*.rs\n!keep.rs\n"}}, "keep.rs", Kind::file, false},
    {{{".gitignore", "*.rs\n!keep.rs\n"}}, "other.rs", Kind::file, true},
    {{{".gitignore", "!keep.rs\n*.rs\n"}}, "keep.rs", Kind::file, true},
    {{{".gitignore", "!\n/\n"}}, "a.rs", Kind::file, false},
    // Anchoring: a name matches at any depth; a leading or middle slash ties the pattern to
    // its file's folder.
    {{{".gitignore", "target\n"}}, "a/b/target", Kind::file, true},
    {{{".gitignore", "/target\n"}}, "target", Kind::file, true},
    {{{".gitignore", "/target\n"}}, "a/target", Kind::file, false},
    {{{".gitignore", "a/target\n"}}, "a/target", Kind::file, true},
    {{{".gitignore", "a/target\n"}}, "x/a/target", Kind::file, false},
    // A trailing slash matches folders only, and a link to a folder is no folder.
    {{{".gitignore", "target/\n"}}, "target", Kind::file, false},
    {{{".gitignore", "target/\n"}}, "target", Kind::folder, true},
    {{{".gitignore", "target/\n"}}, "a/target/debug/x.rs", Kind::file, true},
    {{{".gitignore", "target/\n"}}, "target", Kind::link, false},
    {{{".gitignore", "target\n"}}, "target", Kind::link, true},
    {{{".gitignore", "*.d\n!keep.d/\n"}}, "keep.d", Kind::folder, false},
    {{{".gitignore", "*.d\n!keep.d/\n"}}, "keep.d", Kind::file, true},
    // "*", "?" and classes never match a slash.
    {{{".gitignore", "a/*.rs\n"}}, "a/c.rs", Kind::file, true},
    {{{".gitignore", "a/*.rs\n"}}, "a/b/c.rs", Kind::file, false},
    {{{".gitignore", "?.rs\n"}}, "a.rs", Kind::file, true},
    {{{".gitignore", "?.rs\n"}}, "ab.rs", Kind::file, false},
    {{{".gitignore", "x/a?b\n"}}, "x/a/b", Kind::file, false},
    {{{".gitignore", "x/a[/]b\n"}}, "x/a/b", Kind::file, false},
    {{{".gitignore", "[a-c].rs\n"}}, "b.rs", Kind::file, true},
    {{{".gitignore", "[a-c].rs\n"}}, "d.rs", Kind::file, false},
    {{{".gitignore", "[!a-c].rs\n"}}, "d.rs", Kind::file, true},
    {{{".gitignore", "[!a-c].rs\n"}}, "b.rs", Kind::file, false},
    {{{".gitignore", "[^a-c].rs\n"}}, "d.rs", Kind::file, true},
    {{{".gitignore", "[]a].rs\n"}}, "].rs", Kind::file, true},
    {{{".gitignore", "[a-].rs\n"}}, "-.rs", Kind::file, true},
    {{{".gitignore", "[[:digit:]x].rs\n"}}, "7.rs", Kind::file, true},
    {{{".gitignore", "[[:digit:]x].rs\n"}}, "a.rs", Kind::file, false},
    {{{".gitignore", "[[:nonsense:]].rs\n"}}, "n.rs", Kind::file, false},
    {{{".gitignore", "[a.rs\n"}}, "[a.rs", Kind::file, false},
    {{{".gitignore", "\\*.rs\n"}}, "*.rs", Kind::file, true},
    {{{".gitignore", "\\*.rs\n"}}, "a.rs", Kind::file, false},
    {{{".gitignore", "a\\?.rs\n"}}, "ab.rs", Kind::file, false},
    // The three forms of "**", and "**" elsewhere as a plain "*".
    {{{".gitignore", "**/gen\n"}}, "gen", Kind::file, true},
    {{{".gitignore", "**/gen\n"}}, "a/b/gen", Kind::file, true},
    {{{".gitignore", "**/foo/bar\n"}}, "x/foo/bar", Kind::file, true},
    {{{".gitignore", "**/foo/bar\n"}}, "x/bar", Kind::file, false},
    {{{".gitignore", "out/**\n"}}, "out/a/b.rs", Kind::file, true},
    {{{".gitignore", "out/**\n"}}, "out", Kind::folder, false},
    {{{".gitignore", "a/**/b.rs\n"}}, "a/b.rs", Kind::file, true},
    {{{".gitignore", "a/**/b.rs\n"}}, "a/x/y/b.rs", Kind::file, true},
    {{{".gitignore", "a/**/b.rs\n"}}, "x/a/b.rs", Kind::file, false},
    {{{".gitignore", "/a**b.rs\n"}}, "axb.rs", Kind::file, true},
    {{{".gitignore", "/a**b.rs\n"}}, "a/b.rs", Kind::file, false},
    {{{".gitignore", "x**/y\n"}}, "xa/b/y", Kind::file, true},
    {{{".gitignore", "a/**b\n"}}, "a/x/b", Kind::file, false},
    {{{".gitignore", "a/**\\/b\n"}}, "a/b", Kind::file, false},
    {{{".gitignore", "a/**\\/b\n"}}, "a/x/b", Kind::file, true},
    // Nothing below an ignored folder comes back.
    {{{".gitignore", "build/\n!build/keep.rs\n"}}, "build/keep.rs", Kind::file, true},
    {{{".gitignore", "build/*\n!build/keep.rs\n"}}, "build/keep.rs", Kind::file, false},
    {{{".gitignore", "*\n!*.rs\n"}}, "a/b.rs", Kind::file, true},
    {{{".gitignore", "*\n!*.rs\n"}}, "b.rs", Kind::file, false},
    {{{".gitignore", "/*\n!/foo\n/foo/*\n!/foo/bar\n"}}, "foo/bar/x.rs", Kind::file, false},
    {{{".gitignore", "/*\n!/foo\n/foo/*\n!/foo/bar\n"}}, "foo/baz", Kind::file, true},
    {{{".gitignore", "a/b/\n"}, {"a/b/.gitignore", "!x.rs\n"}}, "a/b/x.rs", Kind::file, true},
    // Nested files: patterns relative to their own folder, deeper files first.
    {{{".gitignore", "*.log\n"}, {"a/.gitignore", "!keep.log\n"}}, "a/keep.log", Kind::file, false},
    {{{".gitignore", "*.log\n"}, {"a/.gitignore", "!keep.log\n"}}, "b/keep.log", Kind::file, true},
    {{{".gitignore", "!keep.log\n"}, {"a/.gitignore", "*.log\n"}}, "a/keep.log", Kind::file, true},
    {{{"a/.gitignore", "/gen\n"}}, "a/gen", Kind::file, true},
    {{{"a/.gitignore", "/gen\n"}}, "a/b/gen", Kind::file, false},
    {{{"a/.gitignore", "b/c.rs\n"}}, "a/b/c.rs", Kind::file, true},
    {{{"a/.gitignore", "gen\n"}}, "gen", Kind::file, false},
    // The order: ".ignore" files, then ".gitignore" files, then the exclude file, then the
    // global excludes.
    {{{".ignore", "*.rs\n"}}, "a.rs", Kind::file, true, Root::top, Git::blind},
    {{{".gitignore", "*.rs\n"}, {".ignore", "!keep.rs\n"}}, "keep.rs", Kind::file, false, Root::top, Git::blind},
    {{{"a/.gitignore", "!keep.rs\n"}, {".ignore", "*.rs\n"}}, "a/keep.rs", Kind::file, true, Root::top, Git::blind},
    {{{".ignore", "*.rs\n"}, {"a/.ignore", "!keep.rs\n"}}, "a/keep.rs", Kind::file, false, Root::top, Git::blind},
    {{{".ignore", "gen/\n"}, {"gen/.gitignore", "!x.rs\n"}}, "gen/x.rs", Kind::file, true, Root::top, Git::blind},
    {{{exclude_file, "*.rs\n"}}, "a.rs", Kind::file, true},
    {{{exclude_file, "*.rs\n"}, {".gitignore", "!keep.rs\n"}}, "keep.rs", Kind::file, false},
    {{{exclude_file, "!keep.rs\n"}, {".gitignore", "*.rs\n"}}, "keep.rs", Kind::file, true},
    {{{excludes_setting, "*.tmp\n"}}, "x.tmp", Kind::file, true},
    {{{excludes_setting, "*.tmp\n"}, {exclude_file, "!keep.tmp\n"}}, "keep.tmp", Kind::file, false},
    {{{excludes_setting, "!keep.tmp\n"}, {exclude_file, "*.tmp\n"}}, "keep.tmp", Kind::file, true},
    {{{xdg_ignore, "*.tmp\n"}}, "x.tmp", Kind::file, true},
    {{{xdg_ignore, "*.tmp\n"}, {excludes_setting, "*.bak\n"}}, "x.tmp", Kind::file, false},
    // A linked worktree takes the exclude file of the repository it belongs to.
    {{{exclude_file, "*.tmp\n"}}, "x.tmp", Kind::file, true, Root::worktree},
    {{{".gitignore", "*.tmp\n"}}, "a/x.tmp", Kind::file, true, Root::worktree},
    // A root below the top takes the rules of the folders above it, relative to their own.
    {{{".gitignore", "gen\n"}}, "gen", Kind::file, true, Root::below_top},
    {{{".gitignore", "/sub/gen\n"}}, "gen", Kind::file, true, Root::below_top},
    {{{".gitignore", "/gen\n"}}, "gen", Kind::file, false, Root::below_top},
    {{{".gitignore", "*.rs\n"}, {"sub/.gitignore", "!keep.rs\n"}}, "keep.rs", Kind::file, false, Root::below_top},
    {{{".gitignore", "sub/a/\n"}}, "a/x.rs", Kind::file, true, Root::below_top},
    {{{".ignore", "*.rs\n"}}, "x.rs", Kind::file, true, Root::below_top, Git::blind},
    {{{exclude_file, "sub/x.rs\n"}}, "x.rs", Kind::file, true, Root::below_top},
    // Outside a repository only ".ignore" files count.
    {{{".gitignore", "*.rs\n"}}, "x.rs", Kind::file, false, Root::outside, Git::refuses},
    {{{".ignore", "*.rs\n"}}, "x.rs", Kind::file, true, Root::outside, Git::refuses},
    {{{".ignore", "a/\n"}}, "a/x.rs", Kind::file, true, Root::outside, Git::refuses},
};

std::string describe(const Row& row) {
  std::string files;
  for (const auto& [where, text] : row.files) files += fmt::format(" {}: {:?}", where, text);
  return fmt::format("{:?} ({}) with{}", row.path, testing::PrintToString(row.kind), files);
}

// The tree of one row in `sandbox`: its root, made with the asked path and the ignore files.
fs::path build(const GitSandbox& sandbox, const Row& row) {
  fs::path top = sandbox.root() / "repo";
  fs::path repository = top;  // the one holding the exclude file
  if (row.root == Root::outside) {
    fs::create_directories(top);
  } else if (row.root == Root::worktree) {
    repository = sandbox.repository("main");
    sandbox.git(repository, {"commit", "-q", "--allow-empty", "-m", "start"});
    sandbox.git(repository, {"worktree", "add", "-q", top.string()});
  } else {
    sandbox.repository("repo");
  }
  const fs::path root = row.root == Root::below_top ? top / "sub" : top;

  const fs::path path = root / row.path;
  fs::create_directories(path.parent_path());
  if (row.kind == Kind::file) sandbox.write(path, "");
  if (row.kind == Kind::folder) fs::create_directories(path);
  if (row.kind == Kind::link) {
    fs::create_directories(sandbox.root() / "elsewhere");
    fs::create_directory_symlink(sandbox.root() / "elsewhere", path);
  }

  for (const auto& [where, text] : row.files) {
    if (where == exclude_file) {
      sandbox.write(repository / ".git" / "info" / "exclude", std::string(text));
    } else if (where == excludes_setting) {
      const fs::path global = sandbox.root() / "home" / "global-ignore";
      sandbox.write(global, std::string(text));
      sandbox.git(sandbox.root(), {"config", "--global", "core.excludesFile", global.string()});
    } else if (where == xdg_ignore) {
      sandbox.write(sandbox.root() / "home" / ".config" / "git" / "ignore", std::string(text));
    } else {
      sandbox.write(top / where, std::string(text));
    }
  }
  return root;
}

// Each row is judged by the rules, by the walk (which lists exactly what is not ignored) and,
// where it can, by git itself in the same tree.
TEST(IgnoreRules, AgreeWithTheTableAndWithGit) {
  for (const Row& row : rows) {
    SCOPED_TRACE(describe(row));
    const GitSandbox sandbox;
    testing_support::Environment env;
    env.set("GIT_CEILING_DIRECTORIES", sandbox.root().c_str());
    const fs::path root = build(sandbox, row);

    Rules rules(root);
    EXPECT_EQ(rules.ignored(row.path, row.kind), row.ignored);

    const Result<std::vector<Entry>> walked = walk(root);
    ASSERT_TRUE(walked.has_value()) << walked.error();
    const bool listed = std::ranges::find(*walked, Entry{std::string(row.path), row.kind}) != walked->end();
    EXPECT_EQ(listed, !row.ignored);

    if (row.git == Git::blind) continue;
    const Result<Ran> said = git::run(root, {"check-ignore", "--no-index", "-q", "--", std::string(row.path)});
    ASSERT_TRUE(said.has_value()) << said.error();
    if (row.git == Git::refuses) {
      EXPECT_EQ(said->status, 128) << said->err;
    } else {
      EXPECT_EQ(said->status, row.ignored ? 0 : 1) << said->err;
    }
  }
}

// A ".gitignore" or ".ignore" that is a symbolic link is not read, as git does not read one
// (it could point anywhere); the exclude file, named by the repository, is read through one.
TEST(IgnoreRules, ReadNoIgnoreFileOfTheTreeThroughALink) {
  const GitSandbox sandbox;
  const fs::path root = sandbox.repository("repo");
  sandbox.write(sandbox.root() / "patterns", "*.rs\n*.md\n");
  fs::create_symlink(sandbox.root() / "patterns", root / ".gitignore");
  fs::create_symlink(sandbox.root() / "patterns", root / ".ignore");
  sandbox.write(sandbox.root() / "excluded", "*.md\n");
  fs::remove(root / ".git" / "info" / "exclude");
  fs::create_symlink(sandbox.root() / "excluded", root / ".git" / "info" / "exclude");
  for (const char* file : {"a.rs", "a.md"}) sandbox.write(root / file, "");

  Rules rules(root);
  EXPECT_FALSE(rules.ignored("a.rs", Kind::file));
  EXPECT_TRUE(rules.ignored("a.md", Kind::file));
  for (const auto& [file, status] : {std::pair{"a.rs", 1}, std::pair{"a.md", 0}}) {
    const Result<Ran> said = git::run(root, {"check-ignore", "--no-index", "-q", file});
    ASSERT_TRUE(said.has_value()) << said.error();
    EXPECT_EQ(said->status, status) << file;
  }
}

// The watcher's cache: a folder's rules are read once, and read again after being forgotten,
// with every folder below it and no folder beside it.
TEST(IgnoreRules, ForgetAFolderAndEverythingBelowIt) {
  const GitSandbox sandbox;
  const fs::path root = sandbox.repository("repo");
  sandbox.write(root / "a" / ".gitignore", "*.tmp\n");
  sandbox.write(root / "a" / "b" / ".gitignore", "!keep.tmp\n");
  sandbox.write(root / "a-b" / ".gitignore", "*.tmp\n");
  sandbox.write(root / "ab" / ".gitignore", "*.tmp\n");
  Rules rules(root);
  const auto verdicts = [&] {
    return std::vector<bool>{rules.ignored("a/x.tmp", Kind::file), rules.ignored("a/b/keep.tmp", Kind::file),
                             rules.ignored("a-b/x.tmp", Kind::file), rules.ignored("ab/x.tmp", Kind::file)};
  };
  EXPECT_EQ(verdicts(), (std::vector<bool>{true, false, true, true}));

  for (const char* folder : {"a", "a/b", "a-b", "ab"}) sandbox.write(root / folder / ".gitignore", "");
  EXPECT_EQ(verdicts(), (std::vector<bool>{true, false, true, true}));  // still as read
  rules.forget("a/b");
  EXPECT_EQ(verdicts(), (std::vector<bool>{true, true, true, true}));
  rules.forget("a");
  EXPECT_EQ(verdicts(), (std::vector<bool>{false, false, true, true}));
  rules.forget("");
  EXPECT_EQ(verdicts(), (std::vector<bool>{false, false, false, false}));
}

}  // namespace
}  // namespace tevo::platform::ignore
