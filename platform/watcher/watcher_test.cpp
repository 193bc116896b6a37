/*
 * Drives Watcher against real folders and the kernel's own events. Folder gives each test a
 * scratch tree, and Collector turns what arrives on the watcher's thread into lines that the
 * test's thread can wait for and search. A test starts watching, makes its changes, waits for the
 * line of a late one and then judges what was seen; where something must not be reported, a
 * sentinel file written last marks the point by which it would have come. The collector is
 * declared before the watcher, so it outlives the watcher's callbacks.
 */
#include "platform/watcher/watcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace tevo::platform::watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of the test's own under the temporary folder.
class Folder {
 public:
  // The test's name and the process id keep tests running side by side apart, and leftovers under
  // the same name are cleared first. Only tree is made here; outside exists once a test creates it
  // or writes into it.
  Folder() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(testing::TempDir()) / ("tevo-watcher-" + std::string(test->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "tree");
  }
  ~Folder() { fs::remove_all(root_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  fs::path tree() const { return root_ / "tree"; }
  fs::path outside() const { return root_ / "outside"; }

  // Replaces what the file held, so a new path gives a creation and an existing one a
  // modification. The stream is a temporary, closed at the end of its statement, so the text is
  // written out before the test's next step.
  void write(const fs::path& path, const std::string& text = "x") const {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

 private:
  fs::path root_;
};

// Notices and failures as they arrive, in order, as text: "created f /a/b", "renamed /a -> /b".
class Collector {
 public:
  void receive(const Result<Notice>& notice) {
    const std::lock_guard lock(mutex_);
    if (!notice) {
      seen_.push_back("failed: " + notice.error());
    } else {
      // Indexed by the enumerator's value, so the order must match Change: created is 0, rescan is
      // 4. A folder's rename reads "renamed folder /t/src -> /t/lib"; a rescan, having no paths,
      // is the bare word.
      static constexpr const char* names[] = {"created", "modified", "removed", "renamed", "rescan"};
      std::string line = names[static_cast<int>(notice->change)];
      if (notice->folder) line += " folder";
      for (std::size_t i = 0; i < notice->paths.size(); ++i) line += (i == 0 ? " " : " -> ") + notice->paths[i].string();
      seen_.push_back(line);
    }
    arrived_.notify_all();
  }

  // Waits up to 3 s for a notice that names `text`; everything seen up to and including it.
  std::vector<std::string> until(const std::string& text) {
    std::unique_lock lock(mutex_);
    const auto found = [&] {
      return std::ranges::any_of(seen_, [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    // The predicate is tried before sleeping, so a line that came earlier counts at once. When
    // time runs out the lines so far are returned all the same, and the caller's expectation fails
    // instead of the test hanging.
    arrived_.wait_for(lock, 3s, found);
    return seen_;
  }

  std::vector<std::string> seen() {
    const std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Guards seen_, which the watcher's thread appends to while the test's thread reads; readers get
  // copies.
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> seen_;
};

bool mentions(const std::vector<std::string>& seen, const std::string& text) {
  return std::ranges::any_of(seen, [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::unique_ptr<Watcher> start(Collector& collector, Descend descend = [](const fs::path&) { return true; },
                               Options options = {}) {
  auto watcher = Watcher::create([&collector](const Result<Notice>& notice) { collector.receive(notice); },
                                 std::move(descend), options);
  EXPECT_TRUE(watcher) << watcher.error();
  return watcher ? std::move(*watcher) : nullptr;
}

TEST(Watcher, NoticesChangesAtEveryDepthAndInFoldersMadeLater) {
  const Folder folder;
  const fs::path tree = folder.tree();
  folder.write(tree / "a" / "b" / "old.rs");
  Collector collector;
  auto watcher = start(collector);
  ASSERT_TRUE(watcher->watch(tree));

  folder.write(tree / "a" / "b" / "old.rs", "changed");
  folder.write(tree / "top.rs");
  // A folder made and filled at once: the file may be written before its watch exists.
  folder.write(tree / "new" / "deep" / "first.rs");
  fs::remove(tree / "a" / "b" / "old.rs");
  // The removal is the last change made, so the lines of the earlier ones are expected to be there
  // by then.
  const auto seen = collector.until("removed " + (tree / "a/b/old.rs").string());
  EXPECT_TRUE(mentions(seen, "modified " + (tree / "a/b/old.rs").string()));
  EXPECT_TRUE(mentions(seen, "created " + (tree / "top.rs").string()));
  EXPECT_TRUE(mentions(seen, "created folder " + (tree / "new").string()));
  EXPECT_TRUE(mentions(seen, (tree / "new/deep/first.rs").string()));

  // The new folders are watched from now on.
  folder.write(tree / "new" / "deep" / "second.rs");
  EXPECT_TRUE(mentions(collector.until("created " + (tree / "new/deep/second.rs").string()),
                       "created " + (tree / "new/deep/second.rs").string()));
}

TEST(Watcher, PairsRenamesAndDropsFoldersThatLeave) {
  const Folder folder;
  const fs::path tree = folder.tree();
  folder.write(tree / "src" / "inner" / "a.rs");
  folder.write(tree / "gone" / "x.rs");
  Collector collector;
  auto watcher = start(collector);
  ASSERT_TRUE(watcher->watch(tree));

  fs::rename(tree / "src", tree / "lib");
  folder.write(tree / "lib" / "inner" / "b.rs");
  fs::create_directories(folder.outside());
  fs::rename(tree / "gone", folder.outside() / "gone");
  // A move out of the tree is told of once its other half is known not to come: wait for it.
  const auto seen = collector.until("renamed folder " + (tree / "gone").string());
  EXPECT_TRUE(mentions(seen, "renamed folder " + (tree / "src").string() + " -> " + (tree / "lib").string()));
  // The moved folder's watch follows it: its new path is reported.
  EXPECT_TRUE(mentions(seen, "created " + (tree / "lib/inner/b.rs").string()));
  EXPECT_TRUE(mentions(seen, "renamed folder " + (tree / "gone").string()));
  // Once the move is seen, the folder that left is no longer watched.
  folder.write(folder.outside() / "gone" / "after.rs");
  folder.write(tree / "second-sentinel");
  // after.rs is written before the sentinel, so a watch still held on the departed folder would
  // have put its line first.
  EXPECT_FALSE(mentions(collector.until("second-sentinel"), "after.rs"));
  EXPECT_FALSE(mentions(collector.seen(), "failed"));
}

TEST(Watcher, NeverEntersLinksOrFoldersItIsToldToLeave) {
  const Folder folder;
  const fs::path tree = folder.tree();
  folder.write(folder.outside() / "o.rs");
  folder.write(tree / "target" / "debug" / "x");
  fs::create_directory_symlink(folder.outside(), tree / "to-outside");
  Collector collector;
  auto watcher = start(collector, [](const fs::path& path) { return path.filename() != "target"; });
  ASSERT_TRUE(watcher->watch(tree));

  folder.write(folder.outside() / "o.rs", "changed");
  folder.write(tree / "target" / "debug" / "x", "changed");
  folder.write(tree / "target" / "new");
  folder.write(tree / "sentinel");
  const auto seen = collector.until("sentinel");
  EXPECT_TRUE(mentions(seen, "created " + (tree / "sentinel").string()));
  EXPECT_FALSE(mentions(seen, "o.rs"));
  // The slash limits the check to paths below target; a line about the folder itself, which lies
  // in the watched tree, would be allowed.
  EXPECT_FALSE(mentions(seen, "target/"));
}

TEST(Watcher, RunningOutOfWatchesIsASentenceWithTheRemedy) {
  const Folder folder;
  const fs::path tree = folder.tree();
  for (const char* name : {"a", "b", "c", "d"}) fs::create_directories(tree / name);
  Collector collector;
  {
    // The tree and its four folders need five watches, two more than allowed. The inner scope ends
    // this watcher before the tree is removed, so the removal is not reported to the collector.
    auto watcher = start(collector, [](const fs::path&) { return true; }, Options{.most_watches = 3});
    const auto watched = watcher->watch(tree);
    ASSERT_FALSE(watched);
    EXPECT_NE(watched.error().find("limit of 3"), std::string::npos) << watched.error();
    EXPECT_NE(watched.error().find("sudo sysctl fs.inotify.max_user_watches="), std::string::npos) << watched.error();
  }
  // A folder made later beyond the limit is told of, and the watch goes on.
  fs::remove_all(tree);
  fs::create_directories(tree / "a");
  // The tree and a take both watches, so b is refused first and c after it. Finding c's failure
  // shows that the first refusal did not end the watching.
  auto watcher = start(collector, [](const fs::path&) { return true; }, Options{.most_watches = 2});
  ASSERT_TRUE(watcher->watch(tree));
  fs::create_directories(tree / "b");
  fs::create_directories(tree / "c");
  folder.write(tree / "sentinel");
  const auto seen = collector.until("sentinel");
  EXPECT_TRUE(mentions(seen, "failed: " + (tree / "c").string() + " cannot be watched"));
}

TEST(Watcher, LostEventsAskForARescanAndWatchingGoesOn) {
  const Folder folder;
  const fs::path tree = folder.tree();
  std::mutex held;
  std::promise<void> blocked;
  std::once_flag first;
  Collector collector;
  // The first notice blocks the watcher's thread, so that the kernel's queue overflows.
  auto watcher = Watcher::create(
      [&](const Result<Notice>& notice) {
        // A promise can be set only once, while this callback runs for each notice. It is set
        // before waiting on held, or the test would never learn that the thread has got here.
        std::call_once(first, [&] { blocked.set_value(); });
        const std::lock_guard wait(held);
        collector.receive(notice);
      },
      [](const fs::path&) { return true; });
  ASSERT_TRUE(watcher);
  std::unique_lock hold(held);  // let go before the watcher ends, however the test ends
  ASSERT_TRUE((*watcher)->watch(tree));
  folder.write(tree / "first");
  ASSERT_EQ(blocked.get_future().wait_for(3s), std::future_status::ready);
  std::size_t queued = 16384;
  // If the setting cannot be opened, the 16384 above stays.
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  // One file more than the queue holds, 16385 for 16384 places, each with its own name so that the
  // kernel cannot merge their events.
  for (std::size_t i = 0; i <= queued; ++i) {
    const int made = ::open((tree / std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0);
    ::close(made);
  }
  hold.unlock();
  // The search heeds case, so the "Rescan" in the test's name, which is part of the paths, does
  // not match.
  EXPECT_TRUE(mentions(collector.until("rescan"), "rescan"));
  fs::create_directories(tree / "later");
  folder.write(tree / "later" / "file");
  EXPECT_TRUE(mentions(collector.until("later/file"), "later/file"));
}

}  // namespace
}  // namespace tevo::platform::watcher
