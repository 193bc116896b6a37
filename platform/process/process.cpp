/*
 * Starts a program with posix_spawnp and talks to it over three pipes until both its outputs have
 * ended or the time is up. run() prepares arguments, environment and spawn settings, closes the
 * child's ends of the pipes, then lets one poll loop feed the input and collect both outputs, so
 * neither side can block the other. Afterwards it reaps the child and records how it ended in a
 * Ran, which ending() turns into words.
 */
#include "platform/process/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <algorithm>

#include <fmt/format.h>

#include "engine/base/numbers.hpp"

extern char** environ;

namespace tevo::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string reason(int error) { return std::strerror(error); }

// Both ends of a pipe, closed when dropped.
struct Pipe {
  // -1 marks an end that is closed or was never opened; poll skips such a descriptor, which the
  // loop in run() relies on.
  int read = -1;
  int write = -1;
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      read = ends[0];
      write = ends[1];
    }
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  // pipe2 opens both ends or neither, so looking at one is enough.
  bool open() const { return read >= 0; }
  void close_read() {
    // The member becomes -1 as it is closed, so a later call or the destructor cannot close a
    // number that has since been given to another file.
    if (read >= 0) ::close(std::exchange(read, -1));
  }
  void close_write() {
    if (write >= 0) ::close(std::exchange(write, -1));
  }
};

// The child's environment: ours, less what is unset, with what is set.
std::vector<std::string> environment_for(const RunOptions& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    const auto named = [name](const std::string& other) { return other == name; };
    // Names about to be set are dropped too, so that none appears twice: with A=old inherited and
    // A set to new, only A=new remains. A name in both lists ends up set.
    if (std::ranges::any_of(options.unset, named) ||
        std::ranges::any_of(options.set, [name](const auto& pair) { return pair.first == name; })) {
      continue;
    }
    entries.emplace_back(text);
  }
  for (const auto& [name, value] : options.set) entries.push_back(name + "=" + value);
  return entries;
}

// The null-terminated array that exec wants. It points into `texts`, which must stay alive and
// unchanged while the array is in use.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The spawn's settings: a process group of its own, every signal back to its default and
// unblocked, standard input from `input`, outputs to the pipes, nothing else inherited.
struct SpawnSettings {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};

  SpawnSettings(int input, int out, int err, const std::filesystem::path& folder) {
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    // After the three dup2 calls, as it closes the very descriptors they copy from. The copies on
    // 0 to 2 stay open through exec because dup2 does not carry over close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Group 0 means a new group numbered like the child's own pid, which is what lets run() signal
    // the whole group as -child.
    posix_spawnattr_setpgroup(&attributes, 0);
    // Without its flag, each attribute set above would be ignored.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// Writes to a pipe whose reader may be gone without the process receiving SIGPIPE: the
// signal is blocked on this thread for the write and any pending one is taken back.
ssize_t write_quietly(int fd, std::string_view bytes) {
  sigset_t pipe_signal;
  sigset_t before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
  const int error = errno;
  if (wrote < 0 && error == EPIPE) {
    // A zero time-out only collects a signal that is already pending. This must precede restoring
    // the mask, which would otherwise deliver it.
    const timespec now{};
    while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // The caller decides by errno whether to retry, and the signal calls may have changed it.
  errno = error;
  return wrote;
}

// Reads what is there into `into`; false once the pipe has ended.
bool drain(int fd, std::string& into) {
  std::array<char, 64 * 1024> chunk{};
  // One read per call: the descriptor blocks, and poll has only promised that the first read will
  // not.
  const ssize_t got = ::read(fd, chunk.data(), chunk.size());
  if (got > 0) {
    into.append(chunk.data(), static_cast<std::size_t>(got));
    return true;
  }
  return got < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

Result<Ran> run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  Pipe input;
  Pipe out;
  Pipe err;
  if (!input.open() || !out.open() || !err.open()) return fail(fmt::format("{}: {}", program, reason(errno)));
  const int null_input = options.input ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (!options.input && null_input < 0) return fail(fmt::format("/dev/null: {}", reason(errno)));

  pid_t child = 0;
  {
    SpawnSettings settings(options.input ? input.read : null_input, out.write, err.write, options.folder);
    std::vector<std::string> argv_texts{program};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<std::string> env_texts = environment_for(options);
    auto argv = pointers_to(argv_texts);
    auto envp = pointers_to(env_texts);
    const int spawned = ::posix_spawnp(&child, program.c_str(), &settings.actions, &settings.attributes, argv.data(),
                                       envp.data());
    if (null_input >= 0) ::close(null_input);
    // posix_spawnp returns the error number instead of setting errno.
    if (spawned != 0) return fail(fmt::format("{}: {}", program, reason(spawned)));
  }
  // While we held a write end of an output pipe, its reader would never see the end; while we held
  // the input's read end, writing to a child that is gone would not fail.
  input.close_read();
  out.close_write();
  err.close_write();
  if (!options.input) input.close_write();
  // A blocking write of a large input could wait on a child that is itself waiting for us to read
  // its output.
  if (input.write >= 0) ::fcntl(input.write, F_SETFL, O_NONBLOCK);

  Ran ran;
  std::string_view pending = options.input ? std::string_view(*options.input) : std::string_view();
  // Closing at once gives the child end of file; nothing would be left to trigger the close later.
  if (pending.empty()) input.close_write();
  const auto deadline = Clock::now() + options.time_out;
  bool timed_out = false;
  while (out.read >= 0 || err.read >= 0) {
    // Rounded up, so that 0.4 ms left becomes a wait of 1 ms rather than a busy loop of zero
    // waits.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    std::array<pollfd, 3> watched{{{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {input.write, POLLOUT, 0}}};
    // The cap keeps the value within int. A wait cut short only goes round again: 90 s left is
    // waited as 60 s and then 30 s.
    if (::poll(watched.data(), watched.size(), static_cast<int>(std::min<long long>(left, 60'000))) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event leads to a read, since a hang-up may come without POLLIN and only read tells
    // whether the pipe has ended.
    if (watched[0].revents != 0 && !drain(out.read, ran.out)) out.close_read();
    if (watched[1].revents != 0 && !drain(err.read, ran.err)) err.close_read();
    if (watched[2].revents != 0) {
      const ssize_t wrote = write_quietly(input.write, pending.substr(0, 64 * 1024));
      if (wrote > 0) pending.remove_prefix(static_cast<std::size_t>(wrote));
      // A child that stopped reading is no failure of the run: the input is closed and its output
      // is still collected.
      if ((wrote < 0 && errno != EAGAIN && errno != EINTR) || pending.empty()) input.close_write();
    }
  }
  // The whole group goes: a grandchild still holding our pipes would otherwise outlive us.
  if (timed_out) ::kill(-child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) ran.stopped_after = options.time_out;
  if (WIFSIGNALED(status)) ran.signal = WTERMSIG(status);
  if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  return ran;
}

std::string seconds_text(std::chrono::milliseconds time) {
  return decimal_text(static_cast<double>(time.count()) / 1000.0) + " s";
}

std::string ending(const Ran& ran) {
  // Tested first, because a child killed at the time-out usually has signal 9 recorded as well.
  if (ran.stopped_after) return fmt::format("did not finish within {} and was stopped", seconds_text(*ran.stopped_after));
  if (ran.signal) return fmt::format("was ended by signal {} ({})", *ran.signal, strsignal(*ran.signal));
  return fmt::format("exited with status {}", ran.status);
}

}  // namespace tevo::platform
