/*
 * Tests agent detection and the registration of the tevo endpoint against fake agents, which are
 * shell scripts in a temporary folder. The fixture points PATH and HOME into that folder, and each
 * script records the arguments it was given before it plays its part, so a test can check both
 * what was run and how its outcome was reported. The last test goes on to the saved settings and
 * the dispatched commands.
 */
#include "app/core/agents.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/core/config.hpp"
#include "app/core/configure.hpp"
#include "app/core/operations.hpp"
#include "tests/support/environment.hpp"

namespace tevo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A folder of its own with HOME inside it and a PATH of its own: fake agents are scripts
// written there, never the real tools.
class FakeAgents : public testing::Test {
 protected:
  // The folder carries the test's name, so tests of this fixture do not share files, and it is
  // emptied first in case an earlier run left something behind.
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    base_ = fs::path(testing::TempDir()) / ("tevo-agents-" + std::string(test->name()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "bin");
    fs::create_directories(base_ / "home");
    env_.set("HOME", (base_ / "home").c_str());
    env_.set("XDG_CONFIG_HOME", nullptr);
    env_.set("PATH", (base_ / "bin").c_str());
  }
  void TearDown() override { fs::remove_all(base_); }

  // An executable script at `path` running `body`.
  fs::path script(const fs::path& path, const std::string& body) const {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before it is made executable.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  // A fake agent on PATH that writes its arguments, one a line, to "<name>.args" and then runs `then`.
  fs::path agent(const std::string& name, const std::string& then = "exit 0") const {
    // `then` stands on a line of its own after the loop, so its exit status becomes the script's.
    // The redirection truncates the file, which therefore holds the arguments of the latest run
    // only.
    return script(base_ / "bin" / name,
                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (base_ / (name + ".args")).string() + "'\n" + then);
  }
  std::string arguments_of(const std::string& name) const {
    std::ifstream in(base_ / (name + ".args"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The command must be one that `found` contains, since the search result is dereferenced
  // unchecked. Lists from detect() hold the five known agents even when they are not installed.
  std::optional<std::string> path_of(const std::vector<agents::Agent>& found, std::string_view command) const {
    return std::ranges::find(found, command, &agents::Agent::command)->path;
  }

  fs::path base_;
  testing_support::Environment env_;
};

// Each agent meets a different obstacle: claude is simply on PATH, grok and codex are blocked
// there and found under HOME, kimi is only a dangling link, and gemini is a good link that must
// win over the copy under HOME.
TEST_F(FakeAgents, FindsExecutablesOnThePathThenUnderHome) {
  const fs::path home = base_ / "home";
  agent("claude");
  std::ofstream(base_ / "bin" / "grok") << "not executable\n";
  script(home / ".grok" / "bin" / "grok", "exit 0");
  fs::create_directories(base_ / "bin" / "codex");  // a folder is no executable
  script(home / ".local" / "bin" / "codex", "exit 0");
  fs::create_symlink(base_ / "nowhere", base_ / "bin" / "kimi");  // dangling
  script(base_ / "real-gemini", "exit 0");
  fs::create_symlink(base_ / "real-gemini", base_ / "bin" / "gemini");
  script(home / ".local" / "bin" / "gemini", "exit 0");  // PATH wins

  const auto found = agents::detect();
  ASSERT_EQ(found.size(), 5U);
  // Converted to plain json so that the order of keys does not matter in the comparison; the order
  // of the agents still does.
  EXPECT_EQ(json(agents::to_json(found)), json::parse(R"([
    {"command": "claude", "label": "Claude Code", "path": ")" + (base_ / "bin" / "claude").string() + R"("},
    {"command": "codex", "label": "Codex", "path": ")" + (home / ".local" / "bin" / "codex").string() + R"("},
    {"command": "grok", "label": "Grok", "path": ")" + (home / ".grok" / "bin" / "grok").string() + R"("},
    {"command": "kimi", "label": "Kimi", "path": null},
    {"command": "gemini", "label": "Gemini CLI", "path": ")" + (base_ / "bin" / "gemini").string() + R"("}])"));

  // A relative or empty PATH entry would be the working folder: it is skipped.
  fs::remove(base_ / "bin" / "claude");
  script(base_ / "relative" / "claude", "exit 0");
  // With base_ as the working folder, "relative" and the empty entry would lead to these two
  // scripts. The proper claude is gone and HOME has none, so finding nothing shows that both
  // entries were passed over.
  script(base_ / "claude", "exit 0");
  const fs::path working = fs::current_path();
  fs::current_path(base_);
  env_.set("PATH", ("relative::" + (base_ / "bin").string()).c_str());
  const auto relative = path_of(agents::detect(), "claude");
  // The working folder belongs to the whole process, so it is put back before the check and before
  // TearDown removes base_.
  fs::current_path(working);
  EXPECT_EQ(relative, std::nullopt);

  // With neither variable there is nowhere to search, and the result must be agents without paths,
  // not a crash on a null string.
  env_.set("PATH", nullptr);
  env_.set("HOME", nullptr);
  for (const auto& agent : agents::detect()) EXPECT_EQ(agent.path, std::nullopt) << agent.command;
}

TEST_F(FakeAgents, RegistersTheEndpointWithEachAgentsOwnCommand) {
  const std::string url = "http://127.0.0.1:8394/mcp";
  agent("claude");
  agent("codex");
  agent("grok");
  for (const char* name : {"claude", "codex", "grok"}) {
    const auto result = configure::one(name, url);
    EXPECT_TRUE(result.ok) << name << ": " << result.said;
    EXPECT_EQ(result.said, "configured");
  }
  // One argument a line, so a wrong order or two arguments run together would show. The order
  // differs by agent: claude takes the name after the options, codex before them, and grok in
  // between.
  EXPECT_EQ(arguments_of("claude"), "mcp\nadd\n-s\nuser\n--transport\nhttp\ntevo\n" + url + "\n");
  EXPECT_EQ(arguments_of("codex"), "mcp\nadd\ntevo\n--url\n" + url + "\n");
  EXPECT_EQ(arguments_of("grok"), "mcp\nadd\n-s\nuser\ntevo\n--transport\nhttp\n" + url + "\n");
  EXPECT_EQ(configure::one("codex", url).ran, (base_ / "bin" / "codex").string() + " mcp add tevo --url " + url);
}

TEST_F(FakeAgents, SaysWhatAFailedRegistrationSaid) {
  const std::string url = "http://127.0.0.1:8394/mcp";
  std::string long_line;
  // Each "é" is two bytes in UTF-8, so the line is 500 bytes long. The expected text keeps the
  // first 400, which are 200 whole characters, and adds the ellipsis.
  for (int i = 0; i < 250; ++i) long_line += "é";
  // The claude cases settle which text is reported: the first line that is not blank, standard
  // output when standard error is silent, and the exit status or signal when both are. For kimi
  // nothing is run although its script exists, and aider counts as missing despite its script, as
  // it is not in the catalogue.
  const struct {
    std::string command;
    std::string then;  // nothing: no such agent on the machine
    std::string said;
    bool ran;
  } cases[] = {
      {"claude", "printf '\\n  \\nalready exists: tevo\\nsecond line\\n' >&2; exit 1", "already exists: tevo", true},
      {"claude", "echo 'from standard output'; exit 1", "from standard output", true},
      {"claude", "exit 3", "exited with status 3", true},
      {"claude", "kill -9 $$", "exited on signal 9", true},
      {"claude", "echo '" + long_line + "' >&2; exit 1", long_line.substr(0, 400) + "…", true},
      {"claude", "read line; echo \"read [$line]\" >&2; exit 1", "read []", true},  // no input for it
      {"codex", "/bin/sleep 30", "did not finish within 0.3 s", true},
      {"kimi", "exit 0",
       "kimi has no `mcp add` command, so tevo will not edit its configuration by hand. Add an HTTP MCP server named "
       "tevo at " + url + ".",
       false},
      {"gemini", "", "gemini is not on this machine any more.", false},
      {"aider", "exit 0", "aider is not on this machine any more.", false},
  };
  for (const auto& c : cases) {
    // Starting from an empty folder keeps the script of one case from being found in the next,
    // which the gemini case depends on.
    fs::remove_all(base_ / "bin");
    fs::create_directories(base_ / "bin");
    if (!c.then.empty()) agent(c.command, c.then);
    // The short limit is for the codex case: its script sleeps 30 seconds, so 300 ms runs out
    // first and appears in the message as 0.3 s.
    const auto result = configure::one(c.command, url, std::chrono::milliseconds(300));
    EXPECT_FALSE(result.ok) << c.then;
    EXPECT_EQ(result.said, c.said) << c.then;
    EXPECT_EQ(!result.ran.empty(), c.ran) << c.then;
  }
}

TEST_F(FakeAgents, RemembersEachConfiguredAgentOnce) {
  agent("codex");
  agent("claude", "exit 1");
  // The second round must not add codex again, and claude, whose script fails, must not be
  // remembered at all. Failures still get a result, in the order asked, hence three results each
  // time.
  for (int twice = 0; twice < 2; ++twice) {
    const auto results = configure::configure_mcp({"codex", "claude", "kimi"});
    ASSERT_EQ(results.size(), 3U);
    EXPECT_TRUE(results[0].ok);
    EXPECT_FALSE(results[1].ok);
  }
  EXPECT_EQ(settings().mcp, std::vector<std::string>{"codex"});

  Dispatcher dispatcher;
  register_commands(dispatcher);
  // Dereferences the outer optional, so it may be used only with names in the command table.
  const auto call = [&](std::string_view name, const json& args) { return *dispatcher.dispatch(name, args, Call{"main", nullptr}); };
  // Index 1 is codex by its place in the catalogue, whatever is installed.
  EXPECT_EQ(call("local_agents", json::object())->at(1).at("path"), (base_ / "bin" / "codex").string());
  EXPECT_EQ(call("configure_mcp", {{"commands", {"codex"}}})->at(0).at("said"), "configured");
  EXPECT_EQ(find_command("configure_mcp")->runs, Runs::blocking_worker);
}

}  // namespace
}  // namespace tevo::app
