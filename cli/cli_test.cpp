/*
 * Runs command lines in-process and checks the exit status and what reaches standard output and
 * standard error, so text on the wrong stream fails a test. Ordinary cases go through tevo() and
 * inspect the Outcome it returns; the exception case calls run() directly because it must supply a
 * stream that throws. Help texts are compared with each other or by their opening, so rewording
 * them breaks little, while bad-usage complaints are matched word for word.
 */
#include "cli/run_tevo.hpp"
#include "engine/base/version.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace tevo::cli {
namespace {

TEST(Cli, VersionNamesTheAppAndTheEngine) {
  const Outcome outcome = tevo({"--version"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, std::string("tevo ") + app_version + " (engine " + engine_version + ")\n");
  EXPECT_EQ(outcome.err, "");
}

TEST(Cli, HelpPrintsTheUsageOnStandardOutput) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}}) {
    const Outcome outcome = tevo(args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("usage: tevo"), std::string::npos);
    EXPECT_EQ(outcome.err, "");
  }
}

// A standard output that fails and throws (a closed pipe, a full disk) ends the command with a
// sentence and status 2, never with std::terminate.
TEST(Cli, AnExceptionFromACommandIsASentence) {
  // With no buffer set, each character written reaches overflow(), whose eof makes the stream set
  // badbit.
  struct Refusing : std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
  } refusing;
  std::ostream out(&refusing);
  // Without this mask the failed write would just set badbit, run() would return 0 and its catch
  // block would stay untested.
  out.exceptions(std::ios::badbit);
  std::ostringstream err;
  const std::vector<std::string> args = {"--version"};
  EXPECT_EQ(run(args, out, err), 2);
  EXPECT_TRUE(err.str().starts_with("tevo: ")) << err.str();
  EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);  // one line
}

TEST(Cli, NoArgumentsOpenTheAppOrSayWhyNot) {
  const char* display = std::getenv("DISPLAY");
  // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
  const std::string saved = display ? display : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  const Outcome outcome = tevo({});
  if (display) ::setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  // A build without the window says so instead.
  EXPECT_TRUE(outcome.err.starts_with("tevo needs a display to open its window") ||
              outcome.err.starts_with("this build of tevo has no desktop app"))
      << outcome.err;
}

TEST(Cli, BadUsagePrintsTheComplaintOnStandardErrorAndExits2) {
  // An empty string is still an argument, so it is an unknown command and does not open the window
  // as no arguments would. The --automation cases fail while their options are read, before
  // open_window is called, and so need no display.
  const struct {
    std::vector<std::string> args;
    const char* complaint;
  } cases[] = {
      {{"frobnicate"}, "tevo: unknown command 'frobnicate'"},
      {{"--VERSION"}, "tevo: unknown command '--VERSION'"},
      {{"--version", "extra"}, "tevo: --version takes no arguments"},
      {{""}, "tevo: unknown command ''"},
      {{"--automation", "--account-service"}, "tevo: --account-service needs a value"},
      {{"--automation", "--account-certificate"}, "tevo: --account-certificate needs a value"},
      {{"--automation", "score"}, "tevo: --automation takes only --account-service URL and --account-certificate FILE, not 'score'"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = tevo(c.args);
    EXPECT_EQ(outcome.status, 2) << c.complaint;
    EXPECT_EQ(outcome.out, "") << c.complaint;
    EXPECT_EQ(outcome.err, std::string(c.complaint) + "\nRun `tevo --help` for usage.\n");
  }
}

// Every command answers --help (anywhere among its arguments) and `tevo help COMMAND` alike.
TEST(Cli, EveryCommandHasItsHelp) {
  for (const std::string command : {"score", "facts", "config", "mcp", "help"}) {
    const Outcome asked = tevo({command, "--help"});
    EXPECT_EQ(asked.status, 0) << command;
    EXPECT_TRUE(asked.out.starts_with("usage: tevo " + command)) << asked.out;
    EXPECT_EQ(asked.err, "");
    EXPECT_EQ(tevo({"help", command}).out, asked.out);
    // Help is looked for before the command parses its arguments, so the stray x draws no
    // complaint.
    EXPECT_EQ(tevo({command, "x", "-h"}).out, asked.out);
  }
  EXPECT_EQ(tevo({"help"}).out, tevo({"--help"}).out);

  const Outcome unknown = tevo({"score", "--colour"});
  EXPECT_EQ(unknown.status, 2);
  // The hint names the command whose arguments were wrong, not the general help.
  EXPECT_EQ(unknown.err, "tevo: score: unknown option '--colour'\nRun `tevo score --help` for usage.\n");
  const Outcome no_such = tevo({"help", "frob"});
  EXPECT_EQ(no_such.status, 2);
  EXPECT_EQ(no_such.err, "tevo: no command named 'frob'\nRun `tevo help --help` for usage.\n");
}

}  // namespace
}  // namespace tevo::cli
