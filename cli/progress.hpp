#pragma once
// A one-line progress display on a terminal's stderr for scans that take a while.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>

namespace tevo::cli {

class ProgressLine {
 public:
  // Shows on `err` only when `shown` (stderr is a terminal), and only after half a second.
  ProgressLine(std::ostream& err, bool shown);
  ~ProgressLine() { finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Clears the line, if one was drawn; later reports draw nothing.
  void finish();

  // The callback a scan reports to: safe from any thread; nothing when the line is not shown.
  std::function<void(std::size_t done, std::size_t total)> reporter();

 private:
  void update(std::size_t done, std::size_t total);

  std::ostream& err_;
  bool shown_;
  bool drawn_ = false;
  bool finished_ = false;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_;
};

// Whether standard error is a terminal.
bool stderr_is_terminal();

// Whether standard output is a terminal.
bool stdout_is_terminal();

}  // namespace tevo::cli
