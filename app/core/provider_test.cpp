/*
 * Checks the recognition of agents at three levels: named on plain strings, provider_for on
 * made-up executables with arguments, and foreground on live child processes. The first two are
 * tables of inputs and expected answers, each run by one loop, so a new case is a new row. The
 * last starts renamed copies of /bin/sleep through Child, which ends them when its scope closes.
 */
#include "app/core/provider.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tevo::app::usage {
namespace {

namespace fs = std::filesystem;

// File names are compared whole and with their case, so "Claude" and "claude-code" stay unknown.
// Paths ending in "cli.js" or "index.js" are known by their package folder alone.
TEST(Provider, NamedByFileNameOrPackageFolder) {
  const struct {
    const char* path;
    std::optional<Provider> provider;
  } cases[] = {
      {"claude", Provider::claude},
      {"/usr/local/bin/claude", Provider::claude},
      {"C:\\tools\\claude.exe", Provider::claude},
      {"claude.exe.exe", Provider::claude},
      {"codex.js", Provider::codex},
      {"/opt/x/codex.mjs", Provider::codex},
      {"grok", Provider::grok},
      {"kimi", Provider::kimi},
      {"kimi-cli", Provider::kimi},
      {"gemini", Provider::gemini},
      {"/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js", Provider::claude},
      {"/home/a/.local/share/claude/versions/1.0.0", Provider::claude},
      {"/usr/lib/node_modules/@openai/codex/bin/run.js", Provider::codex},
      {"/usr/lib/node_modules/@google/gemini-cli/dist/index.js", Provider::gemini},
      {"Claude", std::nullopt},
      {"claude-code", std::nullopt},
      {"claude.js.exe", Provider::claude},
      {"claude.exe.js", std::nullopt},  // ".exe" goes before ".js": "claude.exe" is left
      {"/usr/bin/vim", std::nullopt},
      {"", std::nullopt},
  };
  // All rows fail at this one statement, so the path is printed to tell them apart.
  for (const auto& c : cases) EXPECT_EQ(named(c.path), c.provider) << c.path;
}

// The rows follow the branches of interpreted and provider_for. For "/", "/opt/.." and "" the
// answer is nothing although the first argument is "claude", because an executable without a file
// name ends the search before the arguments are looked at.
TEST(Provider, LooksThroughInterpretersToWhatTheyRun) {
  using Arguments = std::vector<std::string>;
  const struct {
    const char* executable;
    // As in argv, the first entry is the program as invoked; the script of an interpreter is
    // looked for from the second on.
    Arguments arguments;
    std::optional<Provider> provider;
  } cases[] = {
      {"/usr/bin/node", {"node", "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"}, Provider::claude},
      {"/usr/bin/node", {"node", "-e", "require('claude')"}, std::nullopt},
      {"/usr/bin/node", {"node", "--print", "1"}, std::nullopt},
      {"/usr/bin/python3", {"python3", "-m", "kimi_cli"}, Provider::kimi},
      {"/usr/bin/python3", {"python3", "-u", "-m", "kimi_cli.cli"}, Provider::kimi},
      {"/usr/bin/python3", {"python3", "-B", "-m", "pip"}, std::nullopt},
      {"/usr/bin/python3", {"python3", "-m"}, std::nullopt},
      {"/usr/bin/python3", {"python3", "-c", "import kimi_cli"}, std::nullopt},
      {"/usr/bin/python3.12", {"python3.12", "/home/a/bin/kimi"}, Provider::kimi},
      {"/usr/bin/node", {"node", "--max-old-space-size=4096", "/opt/x/codex.js"}, Provider::codex},
      // The bare flag is 21 characters, so it is skipped too.
      {"/usr/bin/node", {"node", "--max-old-space-size=", "/opt/x/codex.js"}, Provider::codex},
      {"/usr/bin/node", {"node", "--max-old-space", "/opt/x/codex.js"}, std::nullopt},
      {"/usr/bin/node", {"node", "--no-warnings", "--enable-source-maps", "gemini"}, Provider::gemini},
      {"/usr/bin/node", {"node", "--inspect", "/opt/x/codex.js"}, std::nullopt},
      {"/usr/bin/node", {"node", "--", "/opt/x/claude"}, Provider::claude},
      {"/usr/bin/node", {"node", "--"}, std::nullopt},
      {"/usr/bin/node", {"node"}, std::nullopt},
      {"/usr/local/bin/bun", {"bun", "/home/a/.bun/bin/codex"}, Provider::codex},
      {"/usr/bin/nodejs", {"nodejs", "grok.js"}, Provider::grok},
      {"/opt/deno", {"deno", "run", "claude"}, std::nullopt},  // not an interpreter we look through
      {"/opt/deno", {"claude"}, Provider::claude},              // but the program as invoked counts
      {"/opt/wrapper", {}, std::nullopt},
      {"/usr/bin/vim", {"vim", "claude.md"}, std::nullopt},
      {"/", {"claude"}, std::nullopt},
      {"/opt/..", {"claude"}, std::nullopt},
      {"", {"claude"}, std::nullopt},
      {"/usr/bin/node/.", {"node", "codex"}, Provider::codex},
      {"/opt/my tools/node", {"/opt/my tools/node", "codex"}, Provider::codex},
  };
  for (const auto& c : cases) EXPECT_EQ(provider_for(c.executable, c.arguments), c.provider) << c.executable;
}

// A child process running a copy of /bin/sleep under another name in its own folder.
class Child {
 public:
  // The strings are taken by value because argv needs pointers to writable characters: it points
  // into this copy, which lives until the constructor returns.
  Child(const fs::path& program, std::vector<std::string> arguments) {
    fs::create_directories(program.parent_path());
    fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // The null pointer marks the end of argv for the new process.
    argv.push_back(nullptr);
    // The program to run and argv[0] are given separately, which lets a test use different names
    // for the two.
    EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  }
  // The tests ask for a sleep of 30 seconds, so the child is killed, not waited out. waitpid then
  // collects it, so that no zombie remains.
  ~Child() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would kill and wait for the same pid a second time.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

TEST(Provider, TheForegroundProgramOfARealProcess) {
  // The pid in the name keeps test runs going on at the same time apart.
  const fs::path folder = fs::path(testing::TempDir()) / ("tevo-foreground-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  {
    // The inner block ends the children before the folder with their programs is removed.
    const Child agent(folder / "bin" / "claude", {"claude", "30"});
    // With spaces in its path, the executable stays one argument and its own name counts.
    const Child spaced(folder / "my tools" / "codex", {(folder / "my tools" / "codex").string(), "30"});
    const Child other(folder / "bin" / "sleepy", {"sleepy", "30"});
    // Known only by its executable, which is deleted while it runs.
    const Child deleted(folder / "gone" / "gemini", {"sleep", "30"});
    fs::remove(folder / "gone" / "gemini");
    EXPECT_EQ(foreground(agent.pid()), Provider::claude);
    EXPECT_EQ(foreground(spaced.pid()), Provider::codex);
    EXPECT_EQ(foreground(other.pid()), std::nullopt);
    EXPECT_EQ(foreground(deleted.pid()), Provider::gemini);
  }
  // Pids below 1 are turned away before a process is looked up.
  EXPECT_EQ(foreground(0), std::nullopt);
  EXPECT_EQ(foreground(-5), std::nullopt);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tevo::app::usage
