#include "cli/run_tevo.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace tevo::cli {
namespace {

TEST(Cli, VersionNamesTheAppAndTheEngine) {
  const Outcome outcome = tevo({"--version"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "tevo 0.1.0 (engine 0.1.22)\n");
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

TEST(Cli, NoArgumentsOpenTheAppOrSayWhyNot) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  const Outcome outcome = tevo({});
  if (display) ::setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(outcome.err.starts_with("tevo needs a display to open its window")) << outcome.err;
}

TEST(Cli, BadUsagePrintsTheComplaintAndUsageOnStandardErrorAndExits2) {
  const struct {
    std::vector<std::string> args;
    const char* complaint;
  } cases[] = {
      {{"frobnicate"}, "tevo: unknown command 'frobnicate'"},
      {{"--VERSION"}, "tevo: unknown command '--VERSION'"},
      {{"--version", "extra"}, "tevo: --version takes no arguments"},
      {{""}, "tevo: unknown command ''"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = tevo(c.args);
    EXPECT_EQ(outcome.status, 2) << c.complaint;
    EXPECT_EQ(outcome.out, "") << c.complaint;
    EXPECT_TRUE(outcome.err.starts_with(c.complaint)) << outcome.err;
    EXPECT_NE(outcome.err.find("usage: tevo"), std::string::npos) << c.complaint;
  }
}

}  // namespace
}  // namespace tevo::cli
