/*
 * Checks walk() against real folder trees: which entries it lists and in which order, what becomes
 * of a folder that cannot be opened, and what the error says when the root itself fails. Results
 * are compared whole, so a wrong order fails as surely as a missing entry. The unreadable folder
 * is walked in a forked child, which sends its findings back as text over a pipe.
 */
#include "platform/ignore/walk.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ignore/printing_test_support.hpp"
#include "tests/support/git_sandbox.hpp"

namespace tevo::platform::ignore {
namespace {

namespace fs = std::filesystem;
using testing_support::GitSandbox;

TEST(IgnoreWalk, ListsWhatTheRulesKeepAndNeverFollowsALink) {
  const GitSandbox sandbox;
  const fs::path root = sandbox.repository("repo");
  sandbox.write(root / ".gitignore", "target/\n*.log\n");
  for (const char* file : {".hidden.rs", ".config/x.toml", "src/main.rs", "src/gen.rs", "target/debug/x", "a.log", "b/c/d.rs"}) {
    sandbox.write(root / file, "");
  }
  sandbox.write(root / "src" / ".ignore", "gen.rs\n");
  // Followed, these links would leave the tree, recurse without end, or list the files of src
  // twice.
  fs::create_directory_symlink("/", root / "to-root");
  fs::create_directory_symlink(".", root / "loop");
  fs::create_directory_symlink("src", root / "to-src");
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0644), 0);

  // The root's own entries come first, then each subfolder's whole subtree in turn: b/c/d.rs
  // precedes src/.ignore because b is finished before src is begun.
  const std::vector<Entry> expected = {
      {".config", Kind::folder}, {".gitignore", Kind::file}, {".hidden.rs", Kind::file}, {"b", Kind::folder},
      {"loop", Kind::link},      {"src", Kind::folder},      {"to-root", Kind::link},    {"to-src", Kind::link},
      {".config/x.toml", Kind::file},
      {"b/c", Kind::folder},
      {"b/c/d.rs", Kind::file},
      {"src/.ignore", Kind::file}, {"src/main.rs", Kind::file},
  };
  EXPECT_EQ(walk(root), expected);
}

// The walk as a user other than root, who can read any folder: in a child process that gives
// up root first when it has it. Each entry comes back as a line "<kind> <path>".
std::vector<std::string> walk_unprivileged(const fs::path& root) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {"pipe failed"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    constexpr uid_t nobody = 65534;
    // The group goes first: once the user is no longer root, setgid would be refused.
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(3);
    const Result<std::vector<Entry>> walked = walk(root);
    std::string lines = walked ? "" : fmt::format("failed {}\n", walked.error());
    for (const Entry& entry : walked.value_or(std::vector<Entry>{})) {
      lines += fmt::format("{} {}\n", static_cast<int>(entry.kind), entry.path);
    }
    const bool written = ::write(pipe_ends[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    ::_exit(written ? 0 : 4);
  }
  ::close(pipe_ends[1]);
  std::string text;
  char chunk[4096];
  // Reading until the end comes before waitpid, since a child blocked on a full pipe would never
  // exit. The end only arrives because our own copy of the write end is closed.
  for (ssize_t got; (got = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // The raw wait status is printed, so a child that left with 3 shows as 768 (3 * 256).
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) lines.push_back(fmt::format("child ended with {}", status));
  return lines;
}

TEST(IgnoreWalk, ListsAFolderItCannotReadWithoutItsContents) {
  const GitSandbox sandbox;
  const fs::path root = sandbox.root() / "tree";
  sandbox.write(root / "open" / "x.rs", "");
  sandbox.write(root / "locked" / "y.rs", "");
  fs::permissions(root / "locked", fs::perms::none);
  const std::vector<std::string> walked = walk_unprivileged(root);
  // Restored before any check can leave the test, so the folder does not stay locked.
  fs::permissions(root / "locked", fs::perms::owner_all);
  if (!walked.empty() && walked.front().starts_with("failed")) GTEST_SKIP() << "another user cannot reach " << root;
  // The leading number is the Kind: 1 for a folder, 0 for a file. locked is there, locked/y.rs is
  // not.
  EXPECT_EQ(walked, (std::vector<std::string>{"1 locked", "1 open", "0 open/x.rs"}));
}

TEST(IgnoreWalk, FailsOnlyWhenTheRootCannotBeRead) {
  const GitSandbox sandbox;
  const fs::path missing = sandbox.root() / "missing";
  EXPECT_EQ(walk(missing), Result<std::vector<Entry>>(fail(fmt::format("Could not read {}: No such file or directory", missing.string()))));
  // This path exists, so the failure comes from opening it as a folder.
  sandbox.write(sandbox.root() / "file", "");
  EXPECT_EQ(walk(sandbox.root() / "file"), Result<std::vector<Entry>>(fail(fmt::format("Could not read {}: Not a directory", (sandbox.root() / "file").string()))));
}

}  // namespace
}  // namespace tevo::platform::ignore
