#pragma once
// The terminal of the interface: one login shell in a pseudo-terminal at a time, owned by
// the window that opened it. Its output goes to the page as it is read; closing it ends every
// job the shell started, then the shell.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/commands.hpp"
#include "engine/base/result.hpp"
#include "platform/pty/pty.hpp"

namespace tevo::app {

// Sends one message to the terminal's output channel, from the reader's own thread; it must
// not wait for the window's event loop.
using Send = std::function<void(const Answer& message)>;

// The login shell for a folder: $SHELL -l -i there, TERM=xterm-256color, and without the
// variables that would tell an agent it runs inside another agent's session.
Result<platform::TerminalCommand> shell(const std::string& folder);

class Session;

class TermState {
 public:
  TermState();
  ~TermState();
  TermState(const TermState&) = delete;
  TermState& operator=(const TermState&) = delete;

  Result<void> open(const std::string& window, const std::string& id, const std::string& path, platform::TerminalSize size,
                    Send output);
  Result<void> write(const std::string& window, const std::string& id, const std::vector<std::uint8_t>& bytes);
  Result<void> resize(const std::string& window, const std::string& id, platform::TerminalSize size);
  // Closes the session if it is there and the window's; otherwise does nothing.
  Result<void> close(const std::string& window, const std::string& id);
  // The usage record of the agent running in the foreground, or null.
  Result<Answer> usage(const std::string& window, const std::string& id);
  // Closes the window's sessions, or every session without a window.
  void close_all(const std::optional<std::string>& window = std::nullopt);

 private:
  Session* find(const std::string& window, const std::string& id);

  std::mutex mutex_;  // held across a whole open, resize and close
  std::map<std::string, std::unique_ptr<Session>> sessions_;
};

// The five terminal commands on `state`.
void register_term_commands(Dispatcher& dispatcher, std::shared_ptr<TermState> state);

}  // namespace tevo::app
