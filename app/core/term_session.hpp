#pragma once
// One terminal session: the shell on a pseudo-terminal, the thread that forwards its output,
// and the usage files of the agent running in it.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/commands.hpp"
#include "app/core/usage.hpp"
#include "engine/base/result.hpp"
#include "platform/pty/pty.hpp"

namespace tevo::app {

using Send = std::function<void(const Answer& message)>;

// The bytes typed into a terminal, written by one caller at a time.
class TerminalWriter {
 public:
  explicit TerminalWriter(int descriptor) : descriptor_(descriptor) {}
  ~TerminalWriter();
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;

  Result<void> write(const std::vector<std::uint8_t>& bytes);

 private:
  std::mutex mutex_;
  int descriptor_;
};

// A session's usage files, read by one request at a time.
struct UsageFiles {
  std::mutex mutex;
  usage::Reader reader;
};

class Session {
 public:
  // Starts `command` on a new terminal of `size` for the window `window`; its output goes
  // to `output` as {"kind": "data", "value": [bytes]}, {"kind": "error", "value": text} and
  // a last {"kind": "end"}.
  static Result<std::unique_ptr<Session>> open(std::string window, const platform::TerminalCommand& command,
                                               platform::TerminalSize size, Send output);
  // Closes the session, and says so when that fails.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Ends every job of the shell's session, the shell, then the reader. Once is enough: a
  // second call does nothing.
  Result<void> close();

  const std::string& window() const { return window_; }
  const platform::Pty& pty() const { return pty_; }
  std::shared_ptr<TerminalWriter> writer() const { return writer_; }
  std::shared_ptr<UsageFiles> usage() const { return usage_; }

 private:
  Session(std::string window, platform::Pty pty) : window_(std::move(window)), pty_(std::move(pty)) {}

  std::string window_;
  platform::Pty pty_;
  std::optional<platform::TerminalChild> child_;
  std::shared_ptr<TerminalWriter> writer_;
  std::shared_ptr<UsageFiles> usage_ = std::make_shared<UsageFiles>();
  std::thread reader_;
  int wake_ = -1;  // our end of the pair that stops the reader
  bool closed_ = false;
};

}  // namespace tevo::app
