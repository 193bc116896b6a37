/*
 * Checks the git functions against real repositories that each test builds in a GitSandbox of its
 * own, with git commands and hand-written files. Where a result could come from a broken fixture,
 * a plain git run through the sandbox proves that the fixture works. GIT_DIR, PATH and
 * XDG_CONFIG_HOME are changed through Environment inside a test to show which answers depend on
 * them and which do not.
 */
#include "platform/git/git.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/git_sandbox.hpp"

namespace tevo::platform::git {
namespace {

namespace fs = std::filesystem;
using testing_support::GitSandbox;

// A cloned repository may name an fsmonitor program in its configuration; git would run it
// for ls-files and status. Through us it never runs.
TEST(Git, NeverRunsTheRepositorysFsmonitor) {
  GitSandbox sandbox;
  const fs::path repo = sandbox.repository("repo");
  const fs::path ran = sandbox.root() / "fsmonitor-ran";
  // The script's only effect is to create a marker file, so whether that file exists tells whether
  // git ran it.
  sandbox.write(sandbox.root() / "monitor.sh", "#!/bin/sh\ntouch '" + ran.string() + "'\n");
  // Git can start the script only if it is executable; otherwise the checks in the loop would hold
  // for the wrong reason.
  fs::permissions(sandbox.root() / "monitor.sh", fs::perms::owner_all);
  sandbox.write(repo / "a.rs", "fn main() {}\n");
  sandbox.git(repo, {"add", "a.rs"});
  sandbox.git(repo, {"config", "core.fsmonitor", (sandbox.root() / "monitor.sh").string()});

  for (const std::vector<std::string>& args : {std::vector<std::string>{"ls-files"}, {"status", "--porcelain"}}) {
    const auto said = output(repo, args);
    ASSERT_TRUE(said.has_value()) << said.error();
    EXPECT_FALSE(fs::exists(ran)) << args.front();
  }
  // The fixture is real: git run plainly does run it.
  sandbox.git(repo, {"status", "--porcelain"});
  // Has to come after the loop: the marker is not removed, so its presence would make the checks
  // there fail.
  EXPECT_TRUE(fs::exists(ran));
}

// The main tree's ".git" is a folder and the linked one's is a file, so together they cover both
// branches of the upward walk, and the second also the reading of "commondir".
TEST(Git, FindsTheFoldersOfARepositoryAndItsWorktrees) {
  GitSandbox sandbox;
  // folders returns canonical paths, so the expected ones must be canonical too, or a temporary
  // folder reached through a link would compare unequal.
  const fs::path repo = fs::canonical(sandbox.repository("repo"));
  sandbox.write(repo / "src" / "a.rs", "fn main() {}\n");
  sandbox.git(repo, {"add", "."});
  sandbox.git(repo, {"commit", "-q", "-m", "first"});
  // The new worktree needs the commit above to stand on. Git names its branch after the last part
  // of the path, hence "refs/heads/linked" below.
  sandbox.git(repo, {"worktree", "add", "-q", (sandbox.root() / "linked").string()});
  const fs::path linked = fs::canonical(sandbox.root() / "linked");
  // A variable that points elsewhere must not redirect us.
  testing_support::Environment env;
  env.set("GIT_DIR", (sandbox.root() / "nowhere").c_str());

  // Asked from a subfolder, so the walk has to climb one level before it finds ".git".
  const auto main_folders = folders(repo / "src");
  ASSERT_TRUE(main_folders.has_value());
  EXPECT_EQ(main_folders->top, repo);
  EXPECT_EQ(main_folders->git_dir, repo / ".git");
  EXPECT_EQ(main_folders->common_dir, repo / ".git");

  const auto linked_folders = folders(linked);
  ASSERT_TRUE(linked_folders.has_value());
  EXPECT_EQ(linked_folders->top, linked);
  EXPECT_EQ(linked_folders->git_dir, repo / ".git" / "worktrees" / "linked");
  // The exclude file is shared between worktrees, so it lies under the common folder and not under
  // "worktrees/linked".
  EXPECT_EQ(exclude_file(*linked_folders), repo / ".git" / "info" / "exclude");
  EXPECT_EQ(head_reference(*linked_folders), Result<std::optional<std::string>>("refs/heads/linked"));
  const auto commit = head_commit(*linked_folders);
  ASSERT_TRUE(commit.has_value() && commit->has_value());
  // Both trees stand on the single commit. GIT_DIR still points nowhere here, so this also needs
  // run to keep that variable from git.
  EXPECT_EQ(**commit, head_commit(*main_folders)->value());

  fs::create_directories(sandbox.root() / "plain");
  // "plain" exists but no repository encloses it, so the walk ends at the root; "missing" already
  // fails when its path is resolved.
  EXPECT_EQ(folders(sandbox.root() / "plain"), std::nullopt);
  EXPECT_EQ(folders(sandbox.root() / "missing"), std::nullopt);

  // Without git on the search path, the folders are still found; asking git says why not.
  env.set("PATH", "/nonexistent");
  EXPECT_EQ(folders(linked)->common_dir, repo / ".git");
  EXPECT_EQ(output(linked, {"status"}), fail("git: No such file or directory"));
}

TEST(Git, ReadsHeadOnlyWhenItNamesAReference) {
  GitSandbox sandbox;
  const fs::path repo = sandbox.repository("repo");
  const auto found = folders(repo);
  ASSERT_TRUE(found.has_value());
  // A result that holds an empty optional, which is different from an error.
  EXPECT_EQ(head_commit(*found), Result<std::optional<std::string>>());  // no commit yet
  // The blank after "ref:" and the final line end are both optional. "refs/../../x" starts
  // correctly and is refused for its second part, "refs/heads//x" for its empty third one. None of
  // the names has to exist, since only the HEAD file is read.
  const struct {
    const char* head;
    Result<std::optional<std::string>> read;
  } cases[] = {
      {"ref: refs/heads/main\n", std::optional<std::string>("refs/heads/main")},
      {"ref:refs/heads/topic/x", std::optional<std::string>("refs/heads/topic/x")},
      {"0123456789abcdef0123456789abcdef01234567\n", std::optional<std::string>()},
      {"ref: ../../x\n", fail("HEAD names a reference git would not make: ../../x")},
      {"ref: refs/../../x\n", fail("HEAD names a reference git would not make: refs/../../x")},
      {"ref: refs/heads//x\n", fail("HEAD names a reference git would not make: refs/heads//x")},
      {"ref: /etc/passwd\n", fail("HEAD names a reference git would not make: /etc/passwd")},
  };
  for (const auto& c : cases) {
    sandbox.write(found->git_dir / "HEAD", c.head);
    EXPECT_EQ(head_reference(*found), c.read) << c.head;
  }
}

TEST(Git, FindsTheGlobalExcludesFile) {
  GitSandbox sandbox;
  const fs::path repo = sandbox.repository("repo");
  // With neither core.excludesFile nor XDG_CONFIG_HOME to go by, the answer comes from HOME, which
  // is the sandbox's "home" folder.
  EXPECT_EQ(global_excludes(repo), sandbox.root() / "home" / ".config" / "git" / "ignore");
  {
    testing_support::Environment env;
    env.set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(global_excludes(repo), sandbox.root() / "home" / ".config" / "git" / "ignore");
    env.set("XDG_CONFIG_HOME", (sandbox.root() / "xdg").c_str());
    EXPECT_EQ(global_excludes(repo), sandbox.root() / "xdg" / "git" / "ignore");
  }
  // The setting outranks both variables, and the expected path has its tilde expanded, which is
  // what "--path" asks of git.
  sandbox.git(repo, {"config", "--global", "core.excludesFile", "~/my-excludes"});
  EXPECT_EQ(global_excludes(repo), sandbox.root() / "home" / "my-excludes");
  EXPECT_EQ(global_excludes(sandbox.root()), sandbox.root() / "home" / "my-excludes");  // outside a repository too
}

// The sandbox's root is not a repository, so the message joins the first argument, "log", with the
// first line git wrote on its standard error.
TEST(Git, SaysWhyACommandFailed) {
  GitSandbox sandbox;
  const auto said = output(sandbox.root(), {"log"});
  ASSERT_FALSE(said.has_value());
  EXPECT_THAT(said.error(), testing::StartsWith("git log failed: fatal: not a git repository"));
}

}  // namespace
}  // namespace tevo::platform::git
