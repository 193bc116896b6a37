/*
 * Runs scan on real git repositories built in a sandbox and compares the marks, ids and counts
 * with what git itself reports. The caches outlive a single test, so the fixture empties them
 * first. Several tests set modification times by hand to decide whether a cached hash is reused,
 * which makes the order of writing, setting the time and listing essential.
 */
#include "app/core/tree.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "app/core/operations.hpp"
#include "tests/support/git_sandbox.hpp"

namespace tevo::app::tree {
namespace {

namespace fs = std::filesystem;
using testing_support::GitSandbox;

// path → change, for comparing a listing at a glance.
std::map<std::string, std::string> changes_of(const Tree& tree) {
  std::map<std::string, std::string> changes;
  for (const auto& entry : tree.entries) changes[entry.path] = entry.change;
  return changes;
}

// A failed scan is recorded as a test failure and yields an empty Tree, so the test carries on
// without reading a missing value.
Tree listed(const fs::path& root) {
  auto tree = scan(root.string());
  EXPECT_TRUE(tree.has_value()) << tree.error();
  return tree ? *tree : Tree{};
}

// Sets a file's modification time, so that an edit can keep the one a cache remembers.
void set_modified(const fs::path& path, std::time_t seconds, long nanoseconds = 0) {
  // The first element is the access time, the second the modification time; scan looks only at the
  // second.
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Base of the tests that call scan. SetUp clears the process-wide caches, so no test depends on
// hashes or a commit listing left by an earlier one.
class TreeListing : public testing::Test {
 protected:
  void SetUp() override { forget(); }
  void commit_all(const fs::path& repo) {
    sandbox_.git(repo, {"add", "-A"});
    sandbox_.git(repo, {"commit", "-q", "-m", "work"});
  }
  std::string head_of(const fs::path& repo) {
    // Cut to 8 characters to drop the newline git prints and to match the length scan reports.
    return sandbox_.git(repo, {"rev-parse", "--short=8", "HEAD"}).substr(0, 8);
  }
  GitSandbox sandbox_;
};

TEST(IsSource, KnowsTheSourceExtensionsInAnyCase) {
  // The last path has no dot, so its whole text is taken as the extension.
  for (const char* path : {"a.rs", "Cargo.TOML", "README.MD", "x/y.json", "a.tsx", "b.mjs", "m.go", "rs"}) {
    EXPECT_TRUE(is_source(path)) << path;
  }
  // Only the text after the last dot counts, which rules out "a.rs.bak" and ".rs.orig". "src/rs"
  // has no dot and is compared whole, folder included.
  for (const char* path : {"a.py", "Cargo.lock", "notes", "src/rs", "a.rs.bak", ".rs.orig"}) {
    EXPECT_FALSE(is_source(path)) << path;
  }
}

TEST_F(TreeListing, MarksEachFileAgainstTheCommit) {
  const fs::path repo = sandbox_.repository("repo");
  // "notes" and "x.py" are committed too but are no source files, so they must be missing from the
  // result rather than marked.
  for (const char* path : {"same.rs", "edited.rs", "deleted.toml", "README.MD", "notes", "x.py", ".hidden/h.rs",
                           "now-ignored.rs", "ü.rs"}) {
    sandbox_.write(repo / path, std::string("// ") + path + "\n");
  }
  commit_all(repo);
  sandbox_.write(repo / "edited.rs", "// changed\n");
  fs::remove(repo / "deleted.toml");
  sandbox_.write(repo / "added.rs", "fn main() {}\n");
  sandbox_.write(repo / "Added.Json", "{}\n");
  // Ignoring a file that is already committed takes it out of the walk while the commit still
  // lists it. Together with deleted.toml this makes the two deletions counted below.
  sandbox_.write(repo / ".gitignore", "now-ignored.rs\n");
  sandbox_.write(repo / ".git" / "inside.rs", "// never listed\n");

  const Tree tree = listed(repo);
  EXPECT_EQ(changes_of(tree), (std::map<std::string, std::string>{
                                  {".hidden/h.rs", "same"},
                                  {"Added.Json", "added"},
                                  {"README.MD", "same"},
                                  {"added.rs", "added"},
                                  {"deleted.toml", "deleted"},
                                  {"edited.rs", "modified"},
                                  {"now-ignored.rs", "deleted"},  // still on disk, but no longer walked
                                  {"same.rs", "same"},
                                  {"ü.rs", "same"},  // listed by git unquoted
                              }));
  EXPECT_EQ(tree.added, 2U);
  EXPECT_EQ(tree.modified, 1U);
  EXPECT_EQ(tree.deleted, 2U);
  EXPECT_FALSE(tree.clean);
  EXPECT_EQ(tree.branch, "main");
  EXPECT_EQ(tree.head, head_of(repo));
  // A deleted entry has no working file behind it, hence no blob id and zero bytes.
  const auto deleted = std::ranges::find(tree.entries, "deleted.toml", &Entry::path);
  EXPECT_EQ(deleted->blob, std::nullopt);
  EXPECT_EQ(deleted->bytes, 0U);
}

TEST_F(TreeListing, AnUnchangedRepositoryIsClean) {
  const fs::path repo = sandbox_.repository("repo");
  sandbox_.write(repo / "src" / "main.rs", "fn main() {}\n");
  commit_all(repo);
  const Tree first = listed(repo);
  ASSERT_EQ(first.entries.size(), 1U);
  // Checks the computed hash against the id git gave the same content, which pins down the header
  // that is hashed in front of it.
  EXPECT_EQ(first.entries[0].blob, sandbox_.git(repo, {"rev-parse", "HEAD:src/main.rs"}).substr(0, 40));
  // "fn main() {}" is 12 characters, and the newline makes 13.
  EXPECT_EQ(first.entries[0].bytes, 13U);
  EXPECT_TRUE(first.clean);
  EXPECT_THAT(first.id, testing::MatchesRegex("tree:[0-9a-f]{16}"));

  // Touching without changing rehashes and finds the same content; so does a fresh listing.
  set_modified(repo / "src" / "main.rs", 1'600'000'000);
  EXPECT_EQ(listed(repo).id, first.id);
  forget();
  const Tree fresh = listed(repo);
  EXPECT_EQ(fresh.id, first.id);
  EXPECT_EQ(changes_of(fresh), changes_of(first));
  EXPECT_EQ(scan((repo / "src" / "main.rs").string()), fail((repo / "src" / "main.rs").string() + " is not a folder"));
}

TEST_F(TreeListing, ReadsHeadAndBranchWhereverGitKeepsThem) {
  const fs::path repo = sandbox_.repository("repo");
  sandbox_.write(repo / "a.rs", "fn a() {}\n");
  commit_all(repo);
  const std::string head = head_of(repo);

  // With the reference packed, both loose lookups fail and the id has to come from git rev-parse.
  sandbox_.git(repo, {"pack-refs", "--all"});  // no loose reference left
  EXPECT_FALSE(fs::exists(repo / ".git" / "refs" / "heads" / "main"));
  Tree tree = listed(repo);
  EXPECT_EQ(tree.head, head);
  EXPECT_EQ(tree.branch, "main");
  EXPECT_TRUE(tree.clean);

  // A detached HEAD holds the commit id itself, so there is a head but no branch.
  sandbox_.git(repo, {"checkout", "-q", "--detach"});
  tree = listed(repo);
  EXPECT_EQ(tree.head, head);
  EXPECT_EQ(tree.branch, std::nullopt);

  // HEAD now names a branch that has no commit yet. The file is still on disk, but without a head
  // there is no listing to compare with: it is marked "same", and the tree is still not clean.
  sandbox_.git(repo, {"checkout", "-q", "--orphan", "unborn"});
  tree = listed(repo);
  EXPECT_EQ(tree.head, std::nullopt);
  EXPECT_EQ(tree.branch, "unborn");
  EXPECT_EQ(changes_of(tree), (std::map<std::string, std::string>{{"a.rs", "same"}}));
  EXPECT_FALSE(tree.clean);
}

TEST_F(TreeListing, AWorktreeAFolderBelowTheTopAndNoGit) {
  const fs::path repo = sandbox_.repository("repo");
  sandbox_.write(repo / "sub" / "a.rs", "fn a() {}\n");
  commit_all(repo);
  // The new worktree gets a branch named after its folder, "linked". Its HEAD lies in the
  // worktree's own git folder and the branch's reference in the common one, so both places are
  // needed.
  sandbox_.git(repo, {"worktree", "add", "-q", (sandbox_.root() / "linked").string()});
  const fs::path linked = sandbox_.root() / "linked";
  // The committed content and this one are both 10 bytes long, so it is the hash, not the size,
  // that shows the change.
  sandbox_.write(linked / "sub" / "a.rs", "fn b() {}\n");
  Tree tree = listed(linked);
  EXPECT_EQ(tree.branch, "linked");
  EXPECT_EQ(tree.head, head_of(repo));
  EXPECT_EQ(changes_of(tree), (std::map<std::string, std::string>{{"sub/a.rs", "modified"}}));

  // Below the top, a root is listed as a plain folder.
  tree = listed(repo / "sub");
  EXPECT_EQ(tree.head, std::nullopt);
  EXPECT_EQ(tree.branch, std::nullopt);
  EXPECT_EQ(changes_of(tree), (std::map<std::string, std::string>{{"a.rs", "same"}}));
  EXPECT_FALSE(tree.clean);

  // Without git, the loose reference still gives the commit, but not its listing.
  const std::string head = head_of(repo);
  // The listings above cached this commit's files. Without clearing them the comparison would
  // succeed even with git out of reach, and the tree would come out clean.
  forget();
  testing_support::Environment env;
  env.set("PATH", "/nonexistent");
  tree = listed(repo);
  EXPECT_EQ(tree.head, head);
  EXPECT_EQ(tree.branch, "main");
  EXPECT_EQ(changes_of(tree), (std::map<std::string, std::string>{{"sub/a.rs", "same"}}));
  EXPECT_FALSE(tree.clean);
}

// A committed link is hashed as git stores it, by its target's text; a FIFO or a link to a
// device never holds the listing up.
TEST_F(TreeListing, TakesLinksAsGitStoresThemAndReadsOnlyRegularFiles) {
  const fs::path repo = sandbox_.repository("repo");
  sandbox_.write(repo / "README.md", "# read me\n");
  // The link's stored content is the text "README.md", not the text of the file it points to.
  fs::create_symlink("README.md", repo / "AGENTS.md");
  commit_all(repo);
  fs::create_symlink("/dev/zero", repo / "zero.rs");
  // pipe.rs passes the extension check but is neither a link nor a regular file, so it gets no
  // content and is missing from the expected map.
  ASSERT_EQ(::mkfifo((repo / "pipe.rs").c_str(), 0600), 0);

  const Tree tree = listed(repo);
  EXPECT_EQ(changes_of(tree), (std::map<std::string, std::string>{
                                  {"AGENTS.md", "same"}, {"README.md", "same"}, {"zero.rs", "added"}}));
  EXPECT_EQ(std::ranges::find(tree.entries, "zero.rs", &Entry::path)->bytes, 9U);  // "/dev/zero"
}

// git's racy-clean rule: a file changed too near a listing to trust its timestamp is hashed
// again, or a same-size edit within the same timestamp would go unseen.
TEST_F(TreeListing, HashesAgainWhatChangedTooRecentlyToTrust) {
  const fs::path repo = sandbox_.repository("repo");
  const fs::path file = repo / "a.rs";
  sandbox_.write(file, "fn a() {}\n");
  commit_all(repo);
  // Remembers the exact time of the first version, nanoseconds included, so that the edit below
  // can be given the same one.
  struct stat before {};
  ::stat(file.c_str(), &before);
  EXPECT_EQ(changes_of(listed(repo)).at("a.rs"), "same");
  sandbox_.write(file, "fn b() {}\n");  // same size
  // Size and time now equal the cached ones. Only the fact that the first listing came within a
  // second of the write makes scan hash the file again.
  set_modified(file, before.st_mtim.tv_sec, before.st_mtim.tv_nsec);
  EXPECT_EQ(changes_of(listed(repo)).at("a.rs"), "modified");

  // An old timestamp is trusted: the same trick now goes unseen until the root changes.
  sandbox_.write(file, "fn a() {}\n");
  set_modified(file, 1'600'000'000);
  // This listing hashes the file, as its time has changed, and caches the result as trusted
  // because the time is long past.
  EXPECT_EQ(changes_of(listed(repo)).at("a.rs"), "same");
  sandbox_.write(file, "fn c() {}\n");
  set_modified(file, 1'600'000'000);
  // The content differs from the commit, yet size and time match a trusted entry, so the old hash
  // is reused. This is the accepted price of not reading every file.
  EXPECT_EQ(changes_of(listed(repo)).at("a.rs"), "same");
  const fs::path other = sandbox_.repository("other");
  listed(other);  // another root: the first root's hashes are dropped
  EXPECT_EQ(changes_of(listed(repo)).at("a.rs"), "modified");
}

TEST_F(TreeListing, ScanTreeForgetsOnlyWhenFresh) {
  const fs::path repo = sandbox_.repository("repo");
  const fs::path file = repo / "a.rs";
  sandbox_.write(file, "fn a() {}\n");
  commit_all(repo);
  set_modified(file, 1'600'000'000);
  Dispatcher dispatcher;
  register_commands(dispatcher);
  // Goes through the registered command rather than calling scan directly, so the handling of the
  // arguments is tested as well.
  const auto call = [&](nlohmann::json args) { return *dispatcher.dispatch("scan_tree", args, Call{"main", nullptr}); };
  // Fills the cache with a trusted hash, which the calls without a fresh listing then rely on.
  ASSERT_EQ(call({{"path", repo.string()}})->at("clean"), true);
  sandbox_.write(file, "fn c() {}\n");
  // Restores the old time after an edit of equal length, so that only emptying the caches can
  // reveal the change.
  set_modified(file, 1'600'000'000);
  // Without `fresh`, with null and with false, the cached hash stands.
  for (const nlohmann::json& args : {nlohmann::json{{"path", repo.string()}},
                                     nlohmann::json{{"path", repo.string()}, {"fresh", nullptr}},
                                     nlohmann::json{{"path", repo.string()}, {"fresh", false}}}) {
    EXPECT_EQ(call(args)->at("clean"), true) << args;
  }
  // With fresh set to true the file is hashed again and the edit shows.
  const auto answer = call({{"path", repo.string()}, {"fresh", true}});
  EXPECT_EQ(answer->at("clean"), false);
  EXPECT_EQ(answer->at("entries").at(0).at("change"), "modified");
  // Guards the shape of the answer: the ten keys that to_json writes, and no others.
  EXPECT_EQ(nlohmann::json(*answer).size(), 10U);
}

}  // namespace
}  // namespace tevo::app::tree
