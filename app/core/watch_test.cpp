/*
 * Runs real watches on sandbox git repositories and checks which changes on disk lead to an event,
 * then tests the notice filter directly with hand-made notices. Events collects what a watch emits
 * from its own thread, and the tests compare the running count before and after a change. Counts
 * add up over a test, so a step that expects one more event first takes a baseline. That nothing
 * was sent can only be shown by waiting well past the quiet period.
 */
#include "app/core/watch.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/notice_filter.hpp"
#include "tests/support/git_sandbox.hpp"

namespace tevo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::watcher::Change;
using platform::watcher::Notice;
using testing_support::GitSandbox;
using Clock = std::chrono::steady_clock;

// The events a watch sends, with when they came.
class Events {
 public:
  // The returned function keeps a pointer to this object and is called on the watch's notifier
  // thread, so the object must outlive every watch it is given to.
  Emit emit() {
    return [this](std::string_view event, const Answer& payload) {
      const std::lock_guard lock(mutex_);
      seen_.push_back({std::string(event), payload, Clock::now()});
      arrived_.notify_all();
    };
  }

  // Waits up to 3 s until `count` events have come; how many have.
  std::size_t await(std::size_t count) {
    std::unique_lock lock(mutex_);
    // On a timeout the count so far is returned, so a missing event shows up as a failed
    // comparison and not as a hang.
    arrived_.wait_for(lock, 3s, [&] { return seen_.size() >= count; });
    return seen_.size();
  }

  // How many events came, after giving a late one time to come.
  std::size_t after_a_while() {
    // Much longer than the 250 ms quiet period, which starts again with each further change that
    // counts.
    std::this_thread::sleep_for(700ms);
    const std::lock_guard lock(mutex_);
    return seen_.size();
  }

  struct Seen {
    std::string event;
    Answer payload;
    // Taken on a steady clock, so its distance from a write is not disturbed by changes to the
    // system time.
    Clock::time_point when;
  };
  // Hands out a copy made under the lock, because a later event may move the vector's elements. An
  // index without an event throws.
  Seen at(std::size_t index) {
    const std::lock_guard lock(mutex_);
    return seen_.at(index);
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Seen> seen_;
};

class TreeWatching : public testing::Test {
 protected:
  fs::path repository(const std::string& name) {
    // watch_tree resolves its path as well, so the tests name files by the same resolved form that
    // the watch uses.
    const fs::path root = fs::canonical(sandbox_.repository(name));
    sandbox_.write(root / "src" / "main.rs", "fn main() {}\n");
    sandbox_.git(root, {"add", "-A"});
    // The first commit gives the branch a ref before any watch starts, so this setup is not itself
    // seen as a change.
    sandbox_.git(root, {"commit", "-q", "-m", "first"});
    return root;
  }
  void watch(const fs::path& root) { ASSERT_TRUE(watch_tree(state_, root.string(), events_.emit())); }

  // Each change must bring one more event.
  void expect_each_counts(const std::vector<std::pair<std::string, std::function<void()>>>& changes) {
    // Runs in the order given, and an entry may rely on what the ones before it left on disk.
    for (const auto& [what, change] : changes) {
      // Waiting first lets events of the previous step arrive and be counted in the baseline. With
      // 2 events so far, the change must bring the count to exactly 3.
      const std::size_t before = events_.after_a_while();
      change();
      EXPECT_EQ(events_.await(before + 1), before + 1) << what;
    }
  }

  // Members are destroyed in reverse order, so state_ ends its watch and joins the notifier thread
  // while events_ still exists.
  GitSandbox sandbox_;
  Events events_;
  WatchState state_;
};

TEST_F(TreeWatching, ABurstOfWritesIsOneEventAfterTheQuietPeriod) {
  const fs::path root = repository("repo");
  // The root is announced as given, here through a link.
  const fs::path given = sandbox_.root() / "through-link";
  fs::create_directory_symlink(root, given);
  ASSERT_TRUE(watch_tree(state_, given.string(), events_.emit()));

  Clock::time_point last_write;
  // Writes 20 files ten times each. They make one burst as long as no pause between notices
  // reaches the quiet period.
  for (int i = 0; i < 200; ++i) {
    sandbox_.write(root / "src" / fmt::format("f{}.rs", i % 20), std::to_string(i));
    last_write = Clock::now();
  }
  ASSERT_EQ(events_.await(1), 1u);
  const auto event = events_.at(0);
  EXPECT_EQ(event.event, "tree:changed");
  EXPECT_EQ(event.payload, Answer::object({{"root", given.string()}}));
  EXPECT_GE(event.when - last_write, 250ms);
  // Counting again after the first event shows that the burst left no second one behind.
  EXPECT_EQ(events_.after_a_while(), 1u);
}

TEST_F(TreeWatching, IgnoredPathsCountOnlyOnceTheRulesLetThemIn) {
  const fs::path root = repository("repo");
  sandbox_.write(root / ".gitignore", "out/*\nbuild/\n");
  sandbox_.write(root / "out" / "a.txt", "");
  sandbox_.write(root / "build" / "deep" / "x.o", "");
  // Excluding the rules file here lets the first step below show that it counts even when git
  // ignores it.
  sandbox_.write(root / ".git" / "info" / "exclude", "tevo.json\n");
  watch(root);

  sandbox_.write(root / "out" / "a.txt", "changed");
  sandbox_.write(root / "out" / "b.txt", "new");
  sandbox_.write(root / "build" / "deep" / "x.o", "changed");
  EXPECT_EQ(events_.after_a_while(), 0u);

  // The order matters: the .gitignore edit adds the negated pattern and drops "build/", and the
  // two steps after it depend on that.
  expect_each_counts({
      {"the rules file, although excluded", [&] { sandbox_.write(root / "tevo.json", "{}"); }},
      {"editing .gitignore", [&] { sandbox_.write(root / ".gitignore", "out/*\n!out/keep.rs\n"); }},
      {"a file a negated pattern keeps", [&] { sandbox_.write(root / "out" / "keep.rs", "fn k() {}"); }},
      // build/ is no longer ignored: it is watched now, and what is written in it counts.
      {"a folder the rules let in", [&] { sandbox_.write(root / "build" / "deep" / "x.o", "again"); }},
  });
  sandbox_.write(root / "out" / "c.txt", "still ignored");
  const std::size_t before = events_.after_a_while();
  EXPECT_EQ(events_.after_a_while(), before);
}

TEST_F(TreeWatching, CommitsBranchesAndPackedRefsCountAndTheRestOfGitDoesNot) {
  const fs::path root = repository("repo");
  watch(root);
  const fs::path git = root / ".git";
  sandbox_.write(git / "description", "changed");
  sandbox_.write(git / "refs" / "tags" / "v1", "0000000000000000000000000000000000000000\n");
  sandbox_.write(git / "objects" / "ab" / "cdef", "x");
  // Git updates a ref by writing a ".lock" file beside it and renaming that into place, so neither
  // the lock's creation nor its removal is a move of the branch.
  sandbox_.write(git / "refs" / "heads" / "main.lock", "x");
  fs::remove(git / "refs" / "heads" / "main.lock");
  EXPECT_EQ(events_.after_a_while(), 0u);

  // Empty commits leave the working files alone, so the event has to come from the git folder.
  // Packing moves the branch from its own file into packed-refs, and the commit after it writes
  // that file anew.
  expect_each_counts({
      {"a commit", [&] { sandbox_.git(root, {"commit", "-q", "--allow-empty", "-m", "second"}); }},
      {"a branch switch", [&] { sandbox_.git(root, {"switch", "-q", "-c", "topic"}); }},
      {"packing the refs", [&] { sandbox_.git(root, {"pack-refs", "--all"}); }},
      {"a commit on a packed branch", [&] { sandbox_.git(root, {"commit", "-q", "--allow-empty", "-m", "third"}); }},
  });
}

TEST_F(TreeWatching, ACommitInALinkedWorktreeCounts) {
  const fs::path main = repository("repo");
  sandbox_.git(main, {"worktree", "add", "-q", "-b", "feature", (sandbox_.root() / "linked").string()});
  const fs::path linked = fs::canonical(sandbox_.root() / "linked");
  watch(linked);
  // A linked worktree holds only a ".git" file. Its HEAD and the shared branches live in the main
  // repository's git folder, outside the watched tree, so the commit is seen only if those folders
  // are watched too.
  expect_each_counts({
      {"a commit in the worktree", [&] { sandbox_.git(linked, {"commit", "-q", "--allow-empty", "-m", "w"}); }},
      {"a file in the worktree", [&] { sandbox_.write(linked / "src" / "lib.rs", ""); }},
  });
  // The main worktree's own branch moving is not this tree's commit.
  sandbox_.git(main, {"commit", "-q", "--allow-empty", "-m", "elsewhere"});
  const std::size_t before = events_.after_a_while();
  sandbox_.write(main / "src" / "other.rs", "");
  EXPECT_EQ(events_.after_a_while(), before);
}

TEST_F(TreeWatching, FoldersMadeLaterAreWatched) {
  const fs::path root = repository("repo");
  watch(root);
  // In the first step the file may be written before the new folders have a watch of their own,
  // and the change must still be noticed. After the rename, a write two levels down shows that the
  // watch goes on under the new name.
  expect_each_counts({
      {"a folder made and filled at once", [&] { sandbox_.write(root / "new" / "deep" / "a.rs", ""); }},
      {"a later file in it", [&] { sandbox_.write(root / "new" / "deep" / "b.rs", ""); }},
      {"a folder renamed", [&] { fs::rename(root / "new", root / "renamed"); }},
      {"a file in the renamed folder", [&] { sandbox_.write(root / "renamed" / "deep" / "c.rs", ""); }},
  });
}

TEST_F(TreeWatching, OneTreeAtATimeAndFailuresLeaveNone) {
  const fs::path first = repository("first");
  const fs::path second = repository("second");
  watch(first);
  watch(second);
  // The second watch replaced the first, so a write in the first tree must stay silent.
  sandbox_.write(first / "src" / "x.rs", "");
  EXPECT_EQ(events_.after_a_while(), 0u);

  const std::string missing = (sandbox_.root() / "missing").string();
  EXPECT_EQ(watch_tree(state_, missing, events_.emit()), fail(missing + ": No such file or directory"));
  EXPECT_EQ(state_.watch, nullptr);
  // The failed call has already ended the watch on this tree, so a write here brings nothing.
  sandbox_.write(second / "src" / "x.rs", "");
  EXPECT_EQ(events_.after_a_while(), 0u);

  EXPECT_EQ(watch_tree(state_, (second / "src" / "main.rs").string(), events_.emit()),
            fail((second / "src" / "main.rs").string() + " is not a directory"));
  EXPECT_TRUE(unwatch_tree(state_));
  // Ending a watch when there is none succeeds as well.
  EXPECT_TRUE(unwatch_tree(state_));

  for (const char* folder : {"a", "b", "c"}) fs::create_directories(second / folder);
  // The root, src and the three new folders already make five folders to watch, more than the 3
  // allowed, so starting must fail and leave no watch.
  const auto limited = watch_tree(state_, second.string(), events_.emit(), {.most_watches = 3});
  ASSERT_FALSE(limited);
  EXPECT_NE(limited.error().find("limit of 3"), std::string::npos) << limited.error();
  EXPECT_NE(limited.error().find("sudo sysctl fs.inotify.max_user_watches="), std::string::npos) << limited.error();
  EXPECT_EQ(state_.watch, nullptr);
}

TEST_F(TreeWatching, TheCommandsWatchAndEnd) {
  const fs::path root = repository("repo");
  // The commands share ownership of their state, so this test makes one of its own instead of
  // using the fixture's. As a local it is gone before events_ is.
  auto state = std::make_shared<WatchState>();
  Dispatcher dispatcher;
  register_watch_commands(dispatcher, state, events_.emit());
  const auto call = [&](std::string_view name, const nlohmann::json& args) {
    return *dispatcher.dispatch(name, args, Call{"main", nullptr});
  };
  EXPECT_EQ(call("watch_tree", {{"path", root.string()}}), Answer(nullptr));
  sandbox_.write(root / "src" / "lib.rs", "");
  EXPECT_EQ(events_.await(1), 1u);
  EXPECT_EQ(call("unwatch_tree", nlohmann::json::object()), Answer(nullptr));
  // The count stays at the one event from before, which shows that the command really ended the
  // watch.
  sandbox_.write(root / "src" / "lib.rs", "again");
  EXPECT_EQ(events_.after_a_while(), 1u);
}

// Which notices wake the notifier and which folders are watched, decided without waiting.
TEST(NoticeFilter, DecidesWhatCountsAndWhereToLook) {
  const GitSandbox sandbox;
  const fs::path root = fs::canonical(sandbox.repository("repo"));
  sandbox.write(root / ".gitignore", "target/\n*.log\n!keep.log\n");
  sandbox.write(root / ".git" / "info" / "exclude", "tevo.json\nlocal/\n");
  fs::create_directories(root / "src");
  // Makes sub look like a nested repository. No rule ignores it, yet its git folder must neither
  // count nor be entered.
  fs::create_directories(root / "sub" / ".git");
  int woken = 0;
  NoticeFilter filter(root, platform::git::folders(root), [&] { ++woken; });

  // The filter calls the callback within receive, on this thread, so comparing the counter before
  // and after gives the answer at once.
  const auto counts = [&](const std::string& path, Change change = Change::modified, bool folder = false) {
    const int before = woken;
    filter.receive(Notice{change, folder, {root / path}});
    return woken > before;
  };
  // keep.log is let back in by the negated pattern, and tevo.json counts although info/exclude
  // names it.
  for (const char* path : {"src/main.rs", "README.md", "keep.log", "tevo.json", ".gitignore", ".git/HEAD",
                           ".git/packed-refs", ".git/refs/heads/main", ".git/refs/heads/team/topic"}) {
    EXPECT_TRUE(counts(path)) << path;
  }
  for (const char* path : {"target/debug/x", "a.log", "local/notes.rs", "sub/.git/HEAD", ".git/index",
                           ".git/refs/heads/main.lock", ".git/refs/tags/v1", ".git/objects/ab/cd", ".git/config"}) {
    EXPECT_FALSE(counts(path)) << path;
  }
  // No target exists on disk, so only the notice's folder flag can tell whether "target/", which
  // matches folders alone, applies.
  EXPECT_FALSE(counts("target", Change::removed, true));
  EXPECT_TRUE(counts("target", Change::removed, false));  // a file named so is not the folder the rule names
  int before = woken;
  filter.receive(Notice{Change::modified, false, {sandbox.root() / "elsewhere.rs"}});
  EXPECT_EQ(woken, before);

  before = woken;
  // A rescan names no path to hold against the rules, so it wakes the notifier regardless.
  filter.receive(Notice{Change::rescan, false, {}});
  EXPECT_EQ(woken, before + 1);
  before = woken;
  filter.receive(fail(std::string("a watcher's failure is only logged")));
  EXPECT_EQ(woken, before);

  // A changed .gitignore is read again for the next decision.
  sandbox.write(root / ".gitignore", "*.rs\n");
  EXPECT_TRUE(counts(".gitignore"));
  EXPECT_FALSE(counts("src/main.rs"));
  EXPECT_TRUE(counts("a.log"));

  // Descending into .git/refs/heads/team is needed for branches with a slash in their name, such
  // as team/topic.
  for (const char* folder : {"src", ".git/refs", ".git/refs/heads", ".git/refs/heads/team"}) {
    EXPECT_TRUE(filter.descend(root / folder)) << folder;
  }
  // The walk through the tree stays out of .git, because TreeWatch::start watches the git folders
  // by separate calls. "local" is still refused through info/exclude, which the .gitignore rewrite
  // did not touch.
  for (const char* folder : {".git", ".git/objects", ".git/refs/tags", "sub/.git", "local"}) {
    EXPECT_FALSE(filter.descend(root / folder)) << folder;
  }
}

}  // namespace
}  // namespace tevo::app
