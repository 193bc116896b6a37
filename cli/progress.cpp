/*
 * Draws a scan's progress over itself on one terminal line and clears it at the end. Reports and
 * `finish` take the same mutex, so no report can draw after the line was cleared.
 */
#include "cli/progress.hpp"

#include <unistd.h>

#include <fmt/format.h>

namespace tevo::cli {

ProgressLine::ProgressLine(std::ostream& err, bool shown) : err_(err), shown_(shown) {}

void ProgressLine::finish() {
  std::lock_guard lock(mutex_);
  // Returns to the first column and erases to the end of the line.
  if (drawn_) err_ << "\r\033[K" << std::flush;
  drawn_ = false;
  finished_ = true;
}

std::function<void(std::size_t, std::size_t)> ProgressLine::reporter() {
  if (!shown_) return nullptr;
  // The callback holds `this`, so it must not be called once the object is gone.
  return [this](std::size_t done, std::size_t total) { update(done, total); };
}

void ProgressLine::update(std::size_t done, std::size_t total) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  // Quiet for quick scans, and redrawn ten times a second at most.
  if (finished_ || now - started_ < std::chrono::milliseconds(500) || now - last_ < std::chrono::milliseconds(100)) {
    return;
  }
  last_ = now;
  drawn_ = true;
  err_ << fmt::format("\rreading Rust: {} of {} files", done, total) << std::flush;
}

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }
bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace tevo::cli
