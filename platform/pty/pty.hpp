#pragma once
// Pseudo-terminals: a master and slave pair at a size, and a program run on the slave as the
// leader of a session of its own, with the slave as its controlling terminal. The program
// starts clean: only descriptors 0 to 2, no blocked signals, every disposition the default.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/result.hpp"

namespace tevo::platform {

struct TerminalSize {
  std::uint16_t rows = 24;
  std::uint16_t cols = 80;
};

// What to run in a terminal.
struct TerminalCommand {
  std::string program;                 // a path, or a name looked up on PATH
  std::vector<std::string> arguments;  // after the program itself
  std::filesystem::path folder;        // its working folder
  std::vector<std::string> unset;      // variables taken out of this process's environment
  std::vector<std::pair<std::string, std::string>> set;  // and set in it
};

// A program started on a terminal. It is reaped by `exited` once it has ended, or by `wait`.
class TerminalChild {
 public:
  explicit TerminalChild(pid_t pid) : pid_(pid) {}

  pid_t pid() const { return pid_; }

  // Whether it has ended, without waiting.
  Result<bool> exited();
  // Sends it SIGKILL.
  Result<void> kill() const;
  // Waits until it has ended.
  Result<void> wait();

 private:
  pid_t pid_;
  bool reaped_ = false;
};

class Pty {
 public:
  // A new pair at `size`, both descriptors closed on exec.
  static Result<Pty> open(TerminalSize size);
  Pty(Pty&& other) noexcept;
  Pty& operator=(Pty&& other) = delete;
  Pty(const Pty&) = delete;
  ~Pty();

  int master() const { return master_; }
  // Another descriptor of the master, for a reader or a writer of its own.
  Result<int> clone_master() const;
  Result<void> resize(TerminalSize size) const;
  // The leader of the terminal's foreground process group, if any.
  std::optional<pid_t> foreground_leader() const;

  // Runs `command` on the slave, then lets the slave go: from then on only the child holds it.
  Result<TerminalChild> spawn(const TerminalCommand& command);

 private:
  Pty(int master, int slave) : master_(master), slave_(slave) {}
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace tevo::platform
