#include "cli/watch.hpp"

#include <csignal>
#include <ctime>

#include <atomic>
#include <chrono>

#include "app/core/watch.hpp"
#include "cli/progress.hpp"
#include "cli/report_text.hpp"
#include "cli/warnings.hpp"
#include "engine/scan/kept.hpp"

namespace tevo::cli {
namespace {

// SIGINT and SIGTERM held back from this thread and the threads it starts, for as long as it
// lives, so that waiting for them is how the loop ends.
class HeldSignals {
 public:
  HeldSignals() {
    sigemptyset(&held_);
    sigaddset(&held_, SIGINT);
    sigaddset(&held_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &held_, &before_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // Whether one of them came within `wait`.
  bool arrived(std::chrono::milliseconds wait) const {
    const timespec tick{static_cast<std::time_t>(wait.count() / 1000), static_cast<long>(wait.count() % 1000) * 1'000'000};
    return sigtimedwait(&held_, nullptr, &tick) > 0;
  }

 private:
  sigset_t held_{};
  sigset_t before_{};
};

// One scan of `root` with the reads of the last one kept, printed as a summary or a line of
// JSON; a failure is printed and the watch goes on.
void score_once(const std::string& root, const Watching& watching, std::ostream& out, std::ostream& err) {
  ProgressLine progress(err, stderr_is_terminal());
  auto scanned = scan::kept_scans().tree(root, watching.config_file, scan::Quoting::findings,
                                         {watching.threads, progress.reporter(), watching.listing});
  progress.finish();
  if (!scanned) {
    err << scanned.error() << "\n";
    err.flush();
    return;
  }
  warn(scanned->warnings, err);
  warn_left_out(scanned->left_out, err);
  warn_partly_read(scanned->partly_read, err);
  if (watching.as_json) {
    out << scanned->report.dump() << "\n";
  } else {
    print_summary(*scanned, out);
  }
  out.flush();
}

}  // namespace

int watch_score(const std::string& root, const Watching& watching, std::ostream& out, std::ostream& err) {
  const HeldSignals signals;
  std::atomic<bool> changed = false;
  app::WatchState state;  // ends the watch, and with it the calls to `changed`, before `changed` goes
  auto watched = app::watch_tree(state, root, [&changed](std::string_view, const app::Answer&) { changed = true; });
  if (!watched) {
    err << watched.error() << "\n";
    return 2;
  }
  score_once(root, watching, out, err);
  // The watcher tells of a burst of changes once it has been quiet for a while.
  while (!signals.arrived(std::chrono::milliseconds(100))) {
    if (!changed.exchange(false)) continue;
    if (!watching.as_json) out << "\n";
    score_once(root, watching, out, err);
  }
  return 0;
}

}  // namespace tevo::cli
