/*
 * These tests start real programs on pseudo-terminals and check them from outside. The first
 * dirties the test process with an open descriptor, an ignored signal and a blocked one, spawns a
 * child, then reads the child's state from /proc and follows it through kill and reaping. The
 * second reads the program's own output from the master and then checks how failed starts are
 * reported. The first needs Linux, since it depends on the /proc layout.
 */
#include "platform/pty/pty.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace tevo::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string file_text(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// The value of a "Name:\t..." line of /proc/<pid>/status.
std::string status_line(pid_t pid, const std::string& name) {
  // Reads the whole file first, then splits it, so the lines come from one pass over a file that
  // changes while the process runs.
  std::istringstream status(file_text(fmt::format("/proc/{}/status", pid)));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name + ":")) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  }
  // An empty result means no such line, or no such process. std::stoull throws on it, so a child
  // that died early fails the test instead of passing as a zero mask.
  return {};
}

// What the master gives until `text` shows up or 5 s pass.
std::string read_until(int master, const std::string& text) {
  std::string seen;
  const auto end = std::chrono::steady_clock::now() + 5s;
  // Searches everything gathered so far, because the text may arrive split over two reads.
  while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd ready{master, POLLIN, 0};
    // The short timeout lets the loop look at the deadline again about ten times a second even
    // when the program prints nothing.
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    // On Linux a master whose slave is closed everywhere fails to read with EIO, so a program that
    // has ended stops the loop here and what it printed is still returned.
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  return seen;
}

TEST(Pty, TheChildLeadsItsOwnSessionAndStartsClean) {
  const fs::path folder = fs::path(testing::TempDir()) / ("tevo-pty-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // What a busy app holds: a descriptor without close-on-exec, an ignored and a blocked signal.
  const int stray = ::open("/dev/null", O_RDONLY);
  // A descriptor of 0 to 2 would be hidden by the child's own standard streams, and the check
  // below for leaked ones would prove nothing.
  ASSERT_GT(stray, 2);
  ::signal(SIGPIPE, SIG_IGN);
  // Both a blocked mask and an ignored disposition survive exec, so the child shows them unless
  // spawn resets them.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  ::setenv("TEVO_PTY_DROPPED", "1", 1);
  ::setenv("TEVO_PTY_KEPT", "kept", 1);

  auto pty = Pty::open({30, 100});
  ASSERT_TRUE(pty) << pty.error();
  // The bare name exercises the PATH lookup, and 30 seconds keeps the process alive while it is
  // inspected.
  TerminalCommand command{"sleep", {"30"}, folder, {"TEVO_PTY_DROPPED"}, {{"TERM", "xterm-256color"}}};
  auto child = pty->spawn(command);
  ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::close(stray);
  // Checked only after the signal state is restored and the stray descriptor closed, because a
  // failed ASSERT leaves the test at once.
  ASSERT_TRUE(child) << child.error();
  const pid_t pid = child->pid();

  // A process's session id equals its own pid only when it leads that session.
  EXPECT_EQ(::getsid(pid), pid);
  EXPECT_EQ(pty->foreground_leader(), pid);
  EXPECT_EQ(fs::read_symlink(fmt::format("/proc/{}/cwd", pid)), folder);
  // The program may hold a file of its own for a moment while it starts (its locale).
  std::vector<std::string> descriptors;
  for (const auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;) {
    descriptors.clear();
    for (const auto& entry : fs::directory_iterator(fmt::format("/proc/{}/fd", pid))) {
      descriptors.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before they are compared with a
    // fixed list.
    std::ranges::sort(descriptors);
    if (descriptors.size() <= 3) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"}));
  // Signals 1 to 31: the C library keeps its own two real-time signals to itself.
  EXPECT_EQ(std::stoull(status_line(pid, "SigIgn"), nullptr, 16) & 0x7fffffff, 0u);
  // Signal n is bit n - 1 of the mask: a SIGTERM (15) still blocked would show as 0x4000, an
  // ignored SIGPIPE (13) as 0x1000 in the line above.
  EXPECT_EQ(std::stoull(status_line(pid, "SigBlk"), nullptr, 16) & 0x7fffffff, 0u);
  std::string environment = file_text(fmt::format("/proc/{}/environ", pid));
  // The entries in environ are separated by NUL bytes; with newlines instead, a search can pin
  // down a whole entry by its ends.
  std::ranges::replace(environment, '\0', '\n');
  EXPECT_NE(environment.find("\nTEVO_PTY_KEPT=kept\n"), std::string::npos);
  EXPECT_NE(environment.find("TERM=xterm-256color\n"), std::string::npos);
  EXPECT_EQ(environment.find("TEVO_PTY_DROPPED"), std::string::npos);

  EXPECT_EQ(child->exited(), false);
  EXPECT_TRUE(child->kill());
  EXPECT_TRUE(child->wait());
  EXPECT_EQ(child->exited(), true);
  // Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so -1
  // shows that the child was reaped and not merely killed.
  EXPECT_EQ(::kill(pid, 0), -1) << "reaped";
  ::unsetenv("TEVO_PTY_DROPPED");
  ::unsetenv("TEVO_PTY_KEPT");
  fs::remove_all(folder);
}

TEST(Pty, OutputSizeAndFailures) {
  auto pty = Pty::open({30, 100});
  ASSERT_TRUE(pty);
  // Resized before the spawn, so that stty finds 40 by 120 and not the 30 by 100 the pair was
  // opened with.
  ASSERT_TRUE(pty->resize({40, 120}));
  auto child = pty->spawn({"/bin/sh", {"-c", "stty size; echo done"}, "/", {}, {}});
  ASSERT_TRUE(child) << child.error();
  // The marker is printed after the size, so once it is seen the size has been read too.
  const std::string seen = read_until(pty->master(), "done");
  EXPECT_NE(seen.find("40 120"), std::string::npos) << seen;
  EXPECT_TRUE(child->wait());
  // The first program has ended by now, yet the pair still refuses another: the slave was let go
  // at the first spawn.
  EXPECT_EQ(pty->spawn({"/bin/sh", {}, "/", {}, {}}), fail(std::string("the terminal already runs a program")));

  // A missing program and a missing working folder both come back as spawn's own error, and each
  // message starts with the program, even when the folder is at fault.
  const struct {
    TerminalCommand command;
    std::string failure;
  } cases[] = {
      {{"no-such-program-here", {}, "/", {}, {}}, "no-such-program-here: No such file or directory"},
      {{"/no/such/program", {}, "/", {}, {}}, "/no/such/program: No such file or directory"},
      {{"/bin/sh", {}, "/no/such/folder", {}, {}}, "/bin/sh: No such file or directory"},
  };
  for (const auto& c : cases) {
    auto fresh = Pty::open({24, 80});
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->spawn(c.command), fail(c.failure)) << c.command.program;
  }
}

}  // namespace
}  // namespace tevo::platform
