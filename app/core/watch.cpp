#include "app/core/watch.hpp"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "app/core/notice_filter.hpp"
#include "engine/base/exception_text.hpp"
#include "engine/base/warning.hpp"
#include "platform/git/git.hpp"

namespace tevo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a burst of changes must be quiet before the page hears of it.
constexpr auto quiet_period = 250ms;

}  // namespace

// One running watch: the file watcher feeding the notice filter, which wakes the notifier
// thread; the notifier announces a change once wake-ups stop coming for the quiet period.
class TreeWatch {
 public:
  static Result<std::unique_ptr<TreeWatch>> start(const fs::path& root, std::string given, Emit emit,
                                                  platform::watcher::Options options) {
    std::unique_ptr<TreeWatch> watch(new TreeWatch());
    watch->filter_ = std::make_unique<NoticeFilter>(root, platform::git::folders(root), [raw = watch.get()] { raw->wake(); });
    NoticeFilter* filter = watch->filter_.get();
    auto watcher = platform::watcher::Watcher::create(
        [filter](const Result<platform::watcher::Notice>& notice) { filter->receive(notice); },
        [filter](const fs::path& folder) { return filter->descend(folder); }, options);
    if (!watcher) return fail(watcher.error());
    watch->watcher_ = std::move(*watcher);
    filter->attach(watch->watcher_.get());
    if (auto watched = watch->watcher_->watch(root); !watched) return fail(watched.error());
    // Without its git folder the tree is still watched; only commits go unseen.
    for (const std::string& git_folder : filter->git_folders()) {
      if (auto watched = watch->watcher_->watch(git_folder); !watched) {
        warn("app::watch", "Could not watch the tree: " + watched.error());
      }
    }
    try {
      watch->notifier_ = std::thread([raw = watch.get(), given = std::move(given), emit = std::move(emit)] {
        raw->announce(given, emit);
      });
    } catch (...) {
      return fail(exception_text(std::current_exception()));
    }
    ::pthread_setname_np(watch->notifier_.native_handle(), "tree-watch");
    return watch;
  }

  // The watcher is dropped first, so no notice comes after the notifier has gone.
  ~TreeWatch() {
    stop_ = true;
    wake();
    watcher_.reset();
    if (notifier_.joinable()) notifier_.join();
  }

  TreeWatch(const TreeWatch&) = delete;
  TreeWatch& operator=(const TreeWatch&) = delete;

 private:
  TreeWatch() = default;

  void wake() {
    const std::lock_guard lock(mutex_);
    woken_ = true;
    woke_.notify_one();
  }

  // Waits for a wake-up, for at most `limit` when given; whether one came.
  bool woken(std::optional<std::chrono::milliseconds> limit) {
    std::unique_lock lock(mutex_);
    if (limit) {
      if (!woke_.wait_for(lock, *limit, [this] { return woken_; })) return false;
    } else {
      woke_.wait(lock, [this] { return woken_; });
    }
    woken_ = false;
    return true;
  }

  // The thread "tree-watch": after a wake-up, each further one restarts the quiet period.
  void announce(const std::string& given, const Emit& emit) {
    while (true) {
      woken(std::nullopt);
      while (!stop_ && woken(quiet_period)) {
      }
      if (stop_) return;
      try {
        emit("tree:changed", Answer::object({{"root", given}}));
      } catch (...) {
        warn("app::watch", "Could not announce a tree change: " + exception_text(std::current_exception()));
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable woke_;
  bool woken_ = false;
  std::atomic<bool> stop_ = false;
  std::unique_ptr<NoticeFilter> filter_;
  std::unique_ptr<platform::watcher::Watcher> watcher_;
  std::thread notifier_;
};

WatchState::WatchState() = default;
WatchState::~WatchState() = default;

Result<void> watch_tree(WatchState& state, const std::string& path, Emit emit, platform::watcher::Options options) {
  const std::lock_guard lock(state.mutex);
  // A failing call ends the old watch too.
  state.watch.reset();
  std::error_code error;
  const fs::path root = fs::canonical(path, error);
  if (error) return fail(fmt::format("{}: {}", path, error.message()));
  if (!fs::is_directory(root, error)) return fail(fmt::format("{} is not a directory", root.string()));
  auto started = TreeWatch::start(root, path, std::move(emit), options);
  if (!started) return fail(started.error());
  state.watch = std::move(*started);
  return {};
}

Result<void> unwatch_tree(WatchState& state) {
  const std::lock_guard lock(state.mutex);
  state.watch.reset();
  return {};
}

void register_watch_commands(Dispatcher& dispatcher, std::shared_ptr<WatchState> state, Emit emit) {
  dispatcher.handle("watch_tree", [state, emit](const nlohmann::json& args, const Call&) -> Result<Answer> {
    if (auto watched = watch_tree(*state, args.at("path").get<std::string>(), emit); !watched) return fail(watched.error());
    return Answer(nullptr);
  });
  dispatcher.handle("unwatch_tree", [state](const nlohmann::json&, const Call&) -> Result<Answer> {
    if (auto ended = unwatch_tree(*state); !ended) return fail(ended.error());
    return Answer(nullptr);
  });
}

}  // namespace tevo::app
