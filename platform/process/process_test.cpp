#include "platform/process/process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

namespace tevo::platform {
namespace {

using namespace std::chrono_literals;

Result<Ran> shell(const std::string& script, RunOptions options = {}) {
  return run("/bin/sh", {"-c", script}, options);
}

TEST(Process, ReadsBothPipesTogether) {
  // A child that fills its error pipe while we wait on its output would hang a reader that
  // reads one pipe at a time.
  const auto ran = shell("head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2");
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(ran->out.size(), 1'000'000U);
  EXPECT_EQ(ran->err.size(), 2'000'000U);
  EXPECT_TRUE(ran->succeeded());
}

TEST(Process, SaysHowTheProgramEnded) {
  const struct {
    const char* script;
    std::string ending;
    bool succeeded;
  } cases[] = {
      {"exit 0", "exited with status 0", true},
      {"exit 3", "exited with status 3", false},
      {"kill -9 $$", "was ended by signal 9 (Killed)", false},
      {"kill -TERM $$", "was ended by signal 15 (Terminated)", false},
  };
  for (const auto& c : cases) {
    const auto ran = shell(c.script);
    ASSERT_TRUE(ran.has_value()) << ran.error();
    EXPECT_EQ(ending(*ran), c.ending) << c.script;
    EXPECT_EQ(ran->succeeded(), c.succeeded) << c.script;
  }
  EXPECT_EQ(run("tevo-no-such-program", {}).error(), "tevo-no-such-program: No such file or directory");
}

// The time-out stops the whole process group: a grandchild that holds our pipes would keep
// the read going for as long as it lives.
TEST(Process, StopsTheWholeGroupAtTheTimeOut) {
  const auto started = std::chrono::steady_clock::now();
  RunOptions options;
  options.time_out = 300ms;
  const auto ran = shell("sleep 30 & sleep 30", options);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_FALSE(ran->succeeded());
  EXPECT_EQ(ending(*ran), "did not finish within 0.3 s and was stopped");
}

TEST(Process, GivesTheChildAFreshStart) {
  // What the child could inherit from us: a blocked and an ignored signal, an open descriptor.
  sigset_t term;
  sigset_t before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &before);
  const auto old_interrupt = ::signal(SIGINT, SIG_IGN);
  const int stray = ::dup(STDERR_FILENO);

  const auto ran = shell(
      "set -- $(cut -d' ' -f1,5 /proc/$$/stat); [ \"$1\" = \"$2\" ] && echo own-group; "
      "for f in SigBlk SigIgn; do v=$(grep \"^$f\" /proc/$$/status | cut -f2); echo $f $(( 0x$v & 0x7fffffff )); done; "
      "ls /proc/$$/fd; cat");

  ::close(stray);
  ::signal(SIGINT, old_interrupt);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_TRUE(ran.has_value()) << ran.error();
  // The signals 1 to 31 (the C library keeps two of its own above them ignored in a child).
  EXPECT_EQ(ran->out, "own-group\nSigBlk 0\nSigIgn 0\n0\n1\n2\n");
}

TEST(Process, GivesInputFolderAndEnvironment) {
  ::setenv("TEVO_PROCESS_GONE", "x", 1);
  ::setenv("TEVO_PROCESS_CHANGED", "old", 1);
  const auto ran = shell("cat; pwd; echo \"${TEVO_PROCESS_GONE-unset} $TEVO_PROCESS_CHANGED\"",
                         {"/", std::string(300000, 'i') + "\n", 30s, {"TEVO_PROCESS_GONE"}, {{"TEVO_PROCESS_CHANGED", "new"}}});
  ::unsetenv("TEVO_PROCESS_GONE");
  ::unsetenv("TEVO_PROCESS_CHANGED");
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(ran->out, std::string(300000, 'i') + "\n/\nunset new\n");

  // A child that never reads its input does not make the write end the process.
  RunOptions deaf_options;
  deaf_options.input = std::string(1 << 20, 'x');
  const auto deaf = shell("exit 0", deaf_options);
  ASSERT_TRUE(deaf.has_value()) << deaf.error();
  EXPECT_TRUE(deaf->succeeded());
}

}  // namespace
}  // namespace tevo::platform
