/*
 * Opens a pseudo-terminal and runs one program on it, as leader of a new session that has it as
 * controlling terminal. Pty owns both descriptors: open() creates and sizes the pair, and spawn()
 * hands the slave to the child and closes our copy, so it forks at most once per terminal. What
 * needs memory is prepared before the fork, and a close-on-exec pipe tells the parent whether exec
 * worked. TerminalChild then tracks the pid and remembers when it has been reaped.
 */
#include "platform/pty/pty.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

extern char** environ;

namespace tevo::platform {
namespace {

// Reads errno, so it has to be called before anything else that may change it, close included.
std::string system_error(const char* what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

winsize window_of(TerminalSize size) { return winsize{size.rows, size.cols, 0, 0}; }

// `program` as a path to execute: as given when it names a folder, else the first executable
// of that name on PATH. Looked up before forking, since the child may only make safe calls.
std::optional<std::string> executable(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const auto end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    // An empty element of PATH stands for the current folder: in "/bin::/usr/bin" the second
    // candidate is "./" and the name.
    const std::string candidate = fmt::format("{}/{}", folder.empty() ? "." : folder, program);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(end + 1);
  }
}

// This process's environment with `command`'s changes, as "NAME=value" texts.
std::vector<std::string> environment_for(const TerminalCommand& command) {
  std::vector<std::string> variables;
  const auto replaced = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return std::ranges::find(command.unset, name) != command.unset.end() ||
           std::ranges::any_of(command.set, [&](const auto& pair) { return pair.first == name; });
  };
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!replaced(*entry)) variables.emplace_back(*entry);
  }
  for (const auto& [name, value] : command.set) variables.push_back(name + "=" + value);
  return variables;
}

// The array borrows the strings' memory, so `texts` must outlive it and stay unchanged.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

// Ends a child that could not become the program, its errno sent through `report`.
[[noreturn]] void give_up(int report) {
  const int error = errno;
  // The four bytes of an int are below the pipe's atomic size, so the parent reads all of them or
  // none. A failed write has nowhere to be reported.
  [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
  ::_exit(127);
}

// The child's side of the fork: async-signal-safe calls only. Any failure reports its errno
// through `report` (closed on exec) and ends the child.
[[noreturn]] void become(int slave, int report, int most_descriptors, const char* path, char* const* argv, char* const* envp,
                         const char* folder) {
  // Only a session leader without a terminal can take one, hence setsid first. It succeeds because
  // a freshly forked child never leads a process group.
  if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) < 0) give_up(report);
  for (int standard = 0; standard <= 2; ++standard) {
    if (::dup2(slave, standard) < 0) give_up(report);
  }
  // Everything above 2 closes on exec, the report pipe included.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) < 0) {
    for (int descriptor = 3; descriptor < most_descriptors; ++descriptor) ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  // Ignored signals would stay ignored through exec. The calls for SIGKILL and SIGSTOP fail, which
  // is harmless, as those two cannot be changed anyway.
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
  if (::chdir(folder) < 0) give_up(report);
  ::execve(path, argv, envp);
  // Reached only when execve failed, since on success it does not return.
  give_up(report);
}

}  // namespace

// Asks without waiting: waitpid gives 0 while the child runs and its pid once it has ended. That
// second answer comes only once, so it is kept in reaped_; asking again would fail with ECHILD.
Result<bool> TerminalChild::exited() {
  if (reaped_) return true;
  int status = 0;
  const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
  if (ended < 0) return fail(system_error("waiting for the shell"));
  reaped_ = ended == pid_;
  return reaped_;
}

// Sends the signal to this one process, not its group, and does not reap it; exited() or wait()
// does that.
Result<void> TerminalChild::kill() const {
  if (::kill(pid_, SIGKILL) < 0) return fail(system_error("ending the shell"));
  return {};
}

Result<void> TerminalChild::wait() {
  if (reaped_) return {};
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return fail(system_error("waiting for the shell"));
  }
  reaped_ = true;
  return {};
}

Result<Pty> Pty::open(TerminalSize size) {
  // O_NOCTTY keeps the terminal from becoming this process's own controlling terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return fail(system_error("opening a pseudo-terminal"));
  char name[128];
  if (::grantpt(master) < 0 || ::unlockpt(master) < 0 || ::ptsname_r(master, name, sizeof name) != 0) {
    const std::string error = system_error("opening a pseudo-terminal");
    ::close(master);
    return fail(error);
  }
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    const std::string error = system_error("opening a pseudo-terminal");
    ::close(master);
    return fail(error);
  }
  // From here the Pty owns both descriptors, so a failed resize closes them on return.
  Pty pty(master, slave);
  if (auto sized = pty.resize(size); !sized) return fail(sized.error());
  return pty;
}

// The source is left with -1 in both members, so its destructor closes nothing.
Pty::Pty(Pty&& other) noexcept : master_(std::exchange(other.master_, -1)), slave_(std::exchange(other.slave_, -1)) {}

Pty::~Pty() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

// The copy takes the lowest free number from 3 up and is the caller's to close; it stays valid
// after this Pty is gone.
Result<int> Pty::clone_master() const {
  const int copy = ::fcntl(master_, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return fail(system_error("sharing the pseudo-terminal"));
  return copy;
}

Result<void> Pty::resize(TerminalSize size) const {
  const winsize window = window_of(size);
  // When the size really changes, the kernel sends SIGWINCH to the terminal's foreground group.
  if (::ioctl(master_, TIOCSWINSZ, &window) < 0) return fail(system_error("resizing the terminal"));
  return {};
}

std::optional<pid_t> Pty::foreground_leader() const {
  const pid_t group = ::tcgetpgrp(master_);
  // Covers both an error (-1) and a terminal that has no foreground group (0).
  return group > 0 ? std::optional(group) : std::nullopt;
}

Result<TerminalChild> Pty::spawn(const TerminalCommand& command) {
  if (slave_ < 0) return fail("the terminal already runs a program");
  const auto path = executable(command.program);
  if (!path) return fail(fmt::format("{}: No such file or directory", command.program));
  // The program sees the name as it was given in argv[0], not the path found for it.
  std::vector<std::string> arguments{command.program};
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  std::vector<std::string> variables = environment_for(command);
  const std::vector<char*> argv = pointers(arguments);
  const std::vector<char*> envp = pointers(variables);
  const std::string folder = command.folder.string();
  // Only for kernels without close_range; bounded, since containers may allow a billion.
  const int most_descriptors = static_cast<int>(std::clamp(::sysconf(_SC_OPEN_MAX), 1024L, 65536L));

  int report[2];
  if (::pipe2(report, O_CLOEXEC) < 0) return fail(system_error("starting the shell"));
  const pid_t child = ::fork();
  if (child < 0) {
    const std::string error = system_error("starting the shell");
    ::close(report[0]);
    ::close(report[1]);
    return fail(error);
  }
  if (child == 0) become(slave_, report[1], most_descriptors, path->c_str(), argv.data(), envp.data(), folder.c_str());

  ::close(report[1]);
  ::close(std::exchange(slave_, -1));
  int error = 0;
  ssize_t got = 0;
  // The read waits until exec closes the child's write end, giving 0 bytes, or until give_up()
  // sends an errno. It can end only because our own write end is closed above.
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == sizeof error) {
    // The failed child is reaped here, since no TerminalChild is returned that could do it later.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return fail(fmt::format("{}: {}", command.program, std::strerror(error)));
  }
  return TerminalChild(child);
}

}  // namespace tevo::platform
