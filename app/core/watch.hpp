#pragma once
// Watching the open repository's tree for changes that can alter its listing: changes to
// files git would not ignore, the rules file, and moves of the current commit. A burst of
// them is told to the page as one "tree:changed" once it has been quiet for 250 ms. One tree
// is watched at a time.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/core/commands.hpp"
#include "engine/base/result.hpp"
#include "platform/watcher/watcher.hpp"

namespace tevo::app {

// Sends a named event to the page; it must not wait for the window's event loop, which may
// be waiting for the watch to end.
using Emit = std::function<void(std::string_view event, const Answer& payload)>;

class TreeWatch;

// The process's watch: none at start, and ended with the state.
struct WatchState {
  WatchState();
  ~WatchState();
  WatchState(const WatchState&) = delete;
  WatchState& operator=(const WatchState&) = delete;

  std::mutex mutex;  // held for the whole of starting or ending a watch
  std::unique_ptr<TreeWatch> watch;
};

// Ends any watch first, then watches the folder `path`. The event's "root" is `path` exactly
// as given. Fails with "<path>: <reason>" when it cannot be resolved, "<canonical path> is
// not a directory", or why the folder cannot be watched; then no watch remains.
Result<void> watch_tree(WatchState& state, const std::string& path, Emit emit, platform::watcher::Options options = {});

// Ends the watch, if there is one.
Result<void> unwatch_tree(WatchState& state);

// The commands watch_tree and unwatch_tree, on `state`, announcing through `emit`.
void register_watch_commands(Dispatcher& dispatcher, std::shared_ptr<WatchState> state, Emit emit);

}  // namespace tevo::app
