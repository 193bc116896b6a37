#include "app/core/term_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "engine/base/exception_text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/base/warning.hpp"
#include "platform/process/process.hpp"

namespace tevo::app {
namespace {

using nlohmann::ordered_json;

constexpr std::size_t chunk = 16384;

// The thread "terminal-reader": forwards what the terminal says until the shell's side is
// gone or the session wakes it to stop; "end" comes last in every case.
void forward(int master, int wake, const Send& output) {
  std::vector<std::uint8_t> buffer(chunk);
  pollfd waiting[2] = {{master, POLLIN, 0}, {wake, POLLIN, 0}};
  try {
    while (true) {
      if (::poll(waiting, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (waiting[1].revents != 0) break;
      ssize_t got = 0;
      do {
        got = ::read(master, buffer.data(), buffer.size());
      } while (got < 0 && errno == EINTR);
      if (got < 0 && errno == EIO) break;  // the shell's side is gone
      if (got < 0) {
        output(ordered_json{{"kind", "error"}, {"value", std::strerror(errno)}});
        break;
      }
      if (got == 0) break;
      output(ordered_json{{"kind", "data"}, {"value", std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got)}});
    }
  } catch (...) {
    // A message that cannot be made or sent ends the forwarding, as the shell's end would.
  }
  try {
    output(ordered_json{{"kind", "end"}});
  } catch (...) {
  }
  ::close(master);
  ::close(wake);
}

// A signed 32-bit number, with an optional sign; nothing for any other piece.
std::optional<pid_t> process_id(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  pid_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size() || piece.empty()) return std::nullopt;
  return value;
}

// Ends the jobs of the session the shell `shell` leads: each process group but the shell's
// own as a whole, and the processes of the shell's own group one by one. Each is checked
// again just before its signal, since process ids may have been reused since the listing.
std::optional<std::string> end_jobs(pid_t shell) {
  platform::RunOptions options;
  options.time_out = std::chrono::seconds(10);
  const auto listed = platform::run("/bin/ps", {"-axo", "pid="}, options);
  if (!listed) return "Could not enumerate terminal jobs: " + listed.error();
  if (!listed->succeeded()) return std::string("Could not enumerate terminal jobs");

  std::map<pid_t, std::vector<pid_t>> jobs;  // a process (key > 0) or a process group (key < 0)
  const std::string text = collapse_whitespace(lossy_utf8(listed->out));
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const auto process = process_id(std::string_view(text).substr(at, end - at));
    at = end + 1;
    if (!process || *process <= 0 || *process == shell || ::getsid(*process) != shell) continue;
    const pid_t group = ::getpgid(*process);
    if (group < 2) continue;
    jobs[group == shell ? *process : -group].push_back(*process);
  }
  for (const auto& [key, members] : jobs) {
    const pid_t expected = key < 1 ? -key : shell;
    const bool still_there = std::ranges::any_of(
        members, [&](pid_t member) { return ::getsid(member) == shell && ::getpgid(member) == expected; });
    if (!still_there) continue;
    if (::kill(key, SIGKILL) < 0 && errno != ESRCH) return fmt::format("Could not end terminal job: {}", std::strerror(errno));
  }
  return std::nullopt;
}

}  // namespace

TerminalWriter::~TerminalWriter() { ::close(descriptor_); }

Result<void> TerminalWriter::write(const std::vector<std::uint8_t>& bytes) {
  const std::lock_guard lock(mutex_);
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t written = ::write(descriptor_, bytes.data() + at, bytes.size() - at);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    at += static_cast<std::size_t>(written);
  }
  return {};
}

Result<std::unique_ptr<Session>> Session::open(std::string window, const platform::TerminalCommand& command,
                                               platform::TerminalSize size, Send output) {
  std::error_code error;
  if (!std::filesystem::is_directory(command.folder, error)) return fail(command.folder.string() + " is not a directory");
  auto pty = platform::Pty::open(size);
  if (!pty) return fail(pty.error());
  std::unique_ptr<Session> session(new Session(std::move(window), std::move(*pty)));
  auto reading = session->pty_.clone_master();
  if (!reading) return fail(reading.error());
  const int reader_end = *reading;
  auto writing = session->pty_.clone_master();
  if (!writing) {
    ::close(reader_end);
    return fail(writing.error());
  }
  session->writer_ = std::make_shared<TerminalWriter>(*writing);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0) {
    const std::string failure = std::strerror(errno);
    ::close(reader_end);
    return fail(failure);
  }
  session->wake_ = pair[0];
  if (session->pty_.master() < 0) {
    ::close(reader_end);
    ::close(pair[1]);
    return fail("PTY has no file descriptor");
  }
  auto child = session->pty_.spawn(command);
  if (!child) {
    ::close(reader_end);
    ::close(pair[1]);
    return fail(child.error());
  }
  session->child_ = *child;
  try {
    session->reader_ = std::thread([reader_end, wake = pair[1], output = std::move(output)] { forward(reader_end, wake, output); });
  } catch (...) {
    ::close(reader_end);
    ::close(pair[1]);
    return fail(exception_text(std::current_exception()));  // the half-made session is closed as it goes
  }
  ::pthread_setname_np(session->reader_.native_handle(), "terminal-reader");
  return session;
}

Session::~Session() {
  if (auto closed = close(); !closed) warn("app::term", "Could not close terminal: " + closed.error());
  if (wake_ >= 0) ::close(wake_);
}

Result<void> Session::close() {
  if (closed_) return {};
  closed_ = true;
  std::optional<std::string> job_failure;
  std::optional<std::string> shell_failure;
  const pid_t shell = child_ ? child_->pid() : 0;  // 0: no shell was started

  // Jobs may outlive a shell that exited on its own (`sleep 600 & exit`); while they live,
  // the shell's process id stays their session's and is not handed out again.
  if (child_) job_failure = end_jobs(shell);
  if (const auto leader = pty_.foreground_leader(); leader && *leader != shell) ::kill(-*leader, SIGKILL);
  if (child_) {
    if (auto ended = child_->exited(); !ended || !*ended) {
      auto killed = child_->kill();
      auto waited = killed ? child_->wait() : Result<void>(fail(killed.error()));
      if (!waited) shell_failure = waited.error();
    }
  }
  // The reader may have ended already, its end of the pair closed: no SIGPIPE for that.
  if (wake_ >= 0) {
    const char stop = 1;
    while (::send(wake_, &stop, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
  }
  if (reader_.joinable()) reader_.join();
  if (shell_failure) return fail(*shell_failure);
  if (job_failure) return fail(*job_failure);
  return {};
}

}  // namespace tevo::app
