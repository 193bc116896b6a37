/*
 * Runs real bash shells in pseudo-terminals and judges them from outside, through /proc and the
 * messages of the output channel. The Terminals fixture gives a test its folders, a TermState and
 * an Output that collects what the reader thread sends; the test types bytes in, then waits with a
 * time limit for text, processes or the end message. The process table shows jobs left alive,
 * unreaped shells and inherited descriptors. Each sleep has a number of seconds of its own, as
 * running finds a process by its exact command line.
 */
#include "app/core/term.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/environment.hpp"

namespace tevo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Environment;

// Reads to the end of the stream, as /proc files report a size of 0. A missing file gives an empty
// text, which process_table and gone take for an ended process.
std::string file_text(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// A process as the process table shows it.
struct Process {
  pid_t pid = 0;
  char state = '?';
  pid_t parent = 0;
  pid_t session = 0;
  std::string command;  // its arguments joined by spaces
};

std::vector<Process> process_table() {
  std::vector<Process> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = file_text(entry.path() / "stat");
    // The name in parentheses may itself hold spaces or ')', so the fields are counted from the
    // last one: "4100 (a) b) S 1 4100 4100" leaves "S 1 4100 4100", read as state, parent, group
    // and session. No ')' means the process ended after the listing.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    Process process;
    process.pid = std::stoi(name);
    std::istringstream rest(stat.substr(close + 2));
    pid_t group = 0;
    rest >> process.state >> process.parent >> group >> process.session;
    process.command = file_text(entry.path() / "cmdline");
    std::ranges::replace(process.command, '\0', ' ');
    // Each argument ends with a zero byte, so the text is now "sleep 3001 " and loses its last
    // space. A zombie's command line is empty.
    if (!process.command.empty()) process.command.pop_back();
    found.push_back(process);
  }
  return found;
}

// A running (not ended) process whose command line is `command`, waiting up to 5 s for it.
std::optional<Process> running(const std::string& command) {
  for (const auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
    for (const Process& process : process_table()) {
      // A forked child shows the shell's command line until it executes its program, so a match
      // also proves that the program has started.
      if (process.command == command && process.state != 'Z') return process;
    }
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

// Whether the process has ended (a zombie included), waiting up to 3 s: a killed process
// takes a moment to go.
bool gone(pid_t pid) {
  for (const auto end = std::chrono::steady_clock::now() + 3s;; std::this_thread::sleep_for(10ms)) {
    const std::string stat = file_text(fmt::format("/proc/{}/stat", pid));
    if (stat.empty() || stat.substr(stat.rfind(')') + 2, 1) == "Z") return true;
    if (std::chrono::steady_clock::now() > end) return false;
  }
}

// The messages of a terminal's output channel.
class Output {
 public:
  // The function runs on the reader thread, hence the lock. It keeps a pointer to this Output,
  // which must outlive the session.
  Send send() {
    return [this](const Answer& message) {
      const std::lock_guard lock(mutex_);
      messages_.push_back(message);
      arrived_.notify_all();
    };
  }
  // Waits up to 10 s for the "end" message; every message so far.
  std::vector<Answer> until_end() {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, 10s, [&] { return std::ranges::any_of(messages_, [](const Answer& m) { return m["kind"] == "end"; }); });
    return messages_;
  }
  // Waits up to 10 s for `text` in the data so far.
  bool shows(const std::string& text) {
    std::unique_lock lock(mutex_);
    // Searches all data joined together, since a read may split the text between two messages.
    return arrived_.wait_for(lock, 10s, [&] { return data().find(text) != std::string::npos; });
  }

 private:
  std::string data() const {
    std::string bytes;
    for (const Answer& message : messages_) {
      if (message["kind"] == "data") {
        for (const auto& byte : message["value"]) bytes.push_back(static_cast<char>(byte.get<int>()));
      }
    }
    return bytes;
  }
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Answer> messages_;
};

std::vector<std::uint8_t> typed(std::string_view text) { return {text.begin(), text.end()}; }

// A home folder and a login shell of the test's own.
class Terminals : public testing::Test {
 protected:
  // The test name and process id keep parallel runs apart, and the empty home keeps the user's own
  // bash start-up files out. The variables are set before any open, which reads SHELL and looks
  // through the environment.
  Terminals() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(testing::TempDir()) / fmt::format("tevo-term-{}-{}", test->name(), ::getpid());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "work");
    environment_.set("HOME", (root_ / "home").c_str());
    environment_.set("XDG_CONFIG_HOME", (root_ / "home" / ".config").c_str());
    environment_.set("SHELL", "/bin/bash");
  }
  // Closing comes first: a shell that was not reaped would still be listed as our child, and the
  // folder removed at the end holds the shells' working directory.
  ~Terminals() override {
    state_.close_all();
    // Nothing of ours is left behind, not even a zombie.
    for (const Process& process : process_table()) EXPECT_NE(process.parent, ::getpid()) << process.command;
    fs::remove_all(root_);
  }

  Result<void> open(const std::string& window = "main", platform::TerminalSize size = {24, 80}) {
    return state_.open(window, "t1", (root_ / "work").string(), size, output_.send());
  }
  // The shell: our child that leads its own session.
  pid_t shell() {
    for (const Process& process : process_table()) {
      if (process.parent == ::getpid() && process.session == process.pid) return process.pid;
    }
    return 0;
  }
  std::vector<Process> in_session(pid_t session) {
    std::vector<Process> found;
    for (const Process& process : process_table()) {
      if (process.session == session && process.state != 'Z') found.push_back(process);
    }
    return found;
  }

  fs::path root_;
  Environment environment_;
  Output output_;
  // Declared last and so destroyed first: a session joins its reader as it closes, and that thread
  // writes to output_.
  TermState state_;
};

TEST_F(Terminals, ExitGivesDataThenOneEndAndTheSessionStaysUntilClosed) {
  auto state = std::make_shared<TermState>();
  Dispatcher dispatcher;
  register_term_commands(dispatcher, state);
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, Answer>> sent;
  const Call call{"main", [&](std::uint64_t channel, Answer message) {
                    const std::lock_guard lock(mutex);
                    sent.emplace_back(channel, std::move(message));
                  }};
  const auto run = [&](std::string_view name, const nlohmann::json& args) { return *dispatcher.dispatch(name, args, call); };
  const nlohmann::json opening = {{"id", "t1"}, {"path", (root_ / "work").string()}, {"rows", 24}, {"cols", 80}, {"output", {{"__channel", 7}}}};
  ASSERT_EQ(run("term_open", opening), Answer(nullptr));
  const pid_t bash = shell();
  ASSERT_GT(bash, 0);
  EXPECT_EQ(run("term_write", {{"id", "t1"}, {"bytes", typed("exit\n")}}), Answer(nullptr));
  for (const auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    const std::lock_guard lock(mutex);
    if (!sent.empty() && sent.back().second["kind"] == "end") break;
  }
  {
    const std::lock_guard lock(mutex);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.back().second, Answer::object({{"kind", "end"}}));
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
      EXPECT_EQ(sent[i].first, 7u);
      EXPECT_EQ(sent[i].second["kind"], "data");
    }
  }
  // The shell has ended, and its session still blocks another.
  auto again = opening;
  again["id"] = "t2";
  EXPECT_EQ(run("term_open", again), fail(std::string("a terminal session is already open")));
  EXPECT_EQ(run("term_close", {{"id", "t1"}}), Answer(nullptr));
  EXPECT_EQ(run("term_close", {{"id", "t1"}}), Answer(nullptr));
  // Signal 0 only probes. A zombie would still answer, so -1 proves that the shell was waited for.
  EXPECT_EQ(::kill(bash, 0), -1) << "the shell is reaped";
  EXPECT_EQ(run("term_open", again), Answer(nullptr));
  EXPECT_EQ(run("term_usage", {{"id", "t2"}}), Answer(nullptr)) << "no agent in the foreground";
  // Joins the second reader, so its end is in sent before the count and no thread touches sent
  // after the test. It must come before the lock: the reader needs the same mutex to deliver its
  // end, and holding it here would leave both waiting.
  state->close_all();
  const std::lock_guard lock(mutex);
  EXPECT_EQ(std::ranges::count_if(sent, [](const auto& m) { return m.second["kind"] == "end"; }), 2);
}

TEST_F(Terminals, RefusalsCreateNothing) {
  EXPECT_EQ(open("main", {0, 80}), fail(std::string("terminal dimensions must be positive")));
  EXPECT_EQ(open("main", {24, 0}), fail(std::string("terminal dimensions must be positive")));
  EXPECT_EQ(state_.open("main", "t1", (root_ / "missing").string(), {24, 80}, output_.send()),
            fail((root_ / "missing").string() + " is not a directory"));
  {
    Environment no_shell;
    no_shell.set("SHELL", "");
    EXPECT_EQ(open(), fail(std::string("SHELL is not set")));
  }
  EXPECT_EQ(shell(), 0);
  // Succeeds only if no refusal above left a session in the map, as one would block it.
  ASSERT_TRUE(open());
  EXPECT_EQ(state_.resize("main", "t1", {0, 10}), fail(std::string("terminal dimensions must be positive")));
  EXPECT_TRUE(state_.resize("main", "t1", {40, 120}));
}

TEST_F(Terminals, ASessionAnswersOnlyItsOwnWindow) {
  ASSERT_TRUE(open("a"));
  const std::string closed = "terminal session has closed";
  EXPECT_EQ(state_.write("b", "t1", typed("echo hi\n")), fail(closed));
  EXPECT_EQ(state_.resize("b", "t1", {30, 90}), fail(closed));
  EXPECT_EQ(state_.usage("b", "t1"), fail(closed));
  EXPECT_EQ(state_.write("a", "nope", typed("x")), fail(closed));
  // Reported as success though nothing is closed; the write from window a further down proves that
  // the session lives.
  EXPECT_TRUE(state_.close("b", "t1"));
  state_.close_all("b");
  // The terminal echoes the typed line, which holds the sum unworked, so "still-42" can come only
  // from the shell having run it.
  EXPECT_TRUE(state_.write("a", "t1", typed("echo still-$((40 + 2))\n")));
  EXPECT_TRUE(output_.shows("still-42"));
  state_.close_all("a");
  EXPECT_EQ(shell(), 0);
}

TEST_F(Terminals, ClosingEndsEveryJobOfTheShellsSessionButNoOther) {
  ASSERT_TRUE(open());
  const pid_t bash = shell();
  // Three kinds of job: setsid moves 3003 into a session of its own, while 3001 in the background
  // and 3002 in the foreground stay in bash's session, each in its own process group. All would
  // sleep for some 50 minutes, so an early end is the terminal's doing.
  ASSERT_TRUE(state_.write("main", "t1", typed("setsid sleep 3003 & sleep 3001 & sleep 3002\n")));
  const auto left = running("sleep 3003");
  const auto background = running("sleep 3001");
  const auto foreground = running("sleep 3002");
  ASSERT_TRUE(left && background && foreground);
  EXPECT_NE(left->session, bash);
  EXPECT_EQ(background->session, bash);

  EXPECT_TRUE(state_.close("main", "t1"));
  const auto messages = output_.until_end();
  EXPECT_EQ(messages.back(), Answer::object({{"kind", "end"}}));
  EXPECT_TRUE(gone(background->pid));
  EXPECT_TRUE(gone(foreground->pid));
  EXPECT_EQ(::kill(bash, 0), -1);
  EXPECT_TRUE(in_session(bash).empty());
  // Jobs are picked by session id, so this one is spared and the test has to kill it itself.
  EXPECT_EQ(::kill(left->pid, 0), 0) << "a process that left the session is not the terminal's";
  ::kill(left->pid, SIGKILL);
}

TEST_F(Terminals, ClosingEndsTheJobsOfAShellThatExitedOnItsOwn) {
  ASSERT_TRUE(open());
  const pid_t bash = shell();
  // When a session's leader exits, the kernel hangs up only the foreground group, so the
  // background sleep survives. Closing must then find it by the dead shell's id, which it still
  // carries as its session.
  ASSERT_TRUE(state_.write("main", "t1", typed("sleep 3006 & exit\n")));
  const auto job = running("sleep 3006");
  ASSERT_TRUE(job);
  ASSERT_TRUE(gone(bash));
  EXPECT_EQ(::kill(job->pid, 0), 0) << "the job outlives its shell until the terminal closes";
  EXPECT_TRUE(state_.close("main", "t1"));
  EXPECT_TRUE(gone(job->pid));
  EXPECT_EQ(output_.until_end().back(), Answer::object({{"kind", "end"}}));
}

TEST_F(Terminals, TheShellStartsCleanWithoutAgentSessionVariables) {
  for (const char* name : {"CLAUDECODE", "CLAUDE_PID", "CLAUDE_EFFORT", "CODEX_SESSION_ID", "CODEX_THREAD_ID", "CLAUDE_CODE_ENTRYPOINT"}) {
    environment_.set(name, "1");
  }
  environment_.set("TERM", "dumb");
  environment_.set("TEVO_KEPT", "kept");
  // What a busy app holds: a listening socket's like, a descriptor without close-on-exec, and
  // SIGPIPE ignored.
  const int stray = ::open("/dev/null", O_RDONLY);
  ::signal(SIGPIPE, SIG_IGN);
  // Open descriptors and ignored signals both pass through fork and exec unless the child undoes
  // them.
  const auto opened = open();
  ::signal(SIGPIPE, SIG_DFL);
  ::close(stray);
  ASSERT_TRUE(opened);
  // The exec puts sleep in the shell's place under the same process id, so /proc shows what the
  // shell held and passed on.
  ASSERT_TRUE(state_.write("main", "t1", typed("exec sleep 3004\n")));
  const auto sleeper = running("sleep 3004");
  ASSERT_TRUE(sleeper);
  // With a newline on both sides of each entry, a search for TERM= after a newline cannot match
  // inside a longer name such as XTERM.
  std::string environment = fmt::format("\n{}", file_text(fmt::format("/proc/{}/environ", sleeper->pid)));
  std::ranges::replace(environment, '\0', '\n');
  EXPECT_NE(environment.find("\nTERM=xterm-256color\n"), std::string::npos);
  EXPECT_NE(environment.find("\nTEVO_KEPT=kept\n"), std::string::npos);
  for (const char* name : {"CLAUDECODE=", "CLAUDE_PID=", "CLAUDE_EFFORT=", "CODEX_SESSION_ID=", "CODEX_THREAD_ID=", "CLAUDE_CODE_"}) {
    EXPECT_EQ(environment.find(fmt::format("\n{}", name)), std::string::npos) << name;
  }
  std::vector<std::string> descriptors;
  for (const auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;) {
    descriptors.clear();
    for (const auto& entry : fs::directory_iterator(fmt::format("/proc/{}/fd", sleeper->pid))) {
      descriptors.push_back(entry.path().filename().string());
    }
    if (descriptors.size() <= 3) break;
    std::this_thread::sleep_for(10ms);
  }
  std::ranges::sort(descriptors);
  EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"}));
  // SIGPIPE and the rest of 1 to 31 at their defaults (the C library keeps its own two
  // real-time signals to itself).
  const std::string status = file_text(fmt::format("/proc/{}/status", sleeper->pid));
  const auto ignored = status.find("SigIgn:\t");
  ASSERT_NE(ignored, std::string::npos);
  // "SigIgn:" and the tab are 8 characters, then come 16 hexadecimal digits. Signal n is bit n -
  // 1, so SIGPIPE, 13, would show as 0x1000; the mask keeps signals 1 to 31.
  EXPECT_EQ(std::stoull(status.substr(ignored + 8, 16), nullptr, 16) & 0x7fffffff, 0u);
}

TEST_F(Terminals, UsageOfTheAgentInTheForeground) {
  ASSERT_TRUE(open());
  EXPECT_EQ(state_.usage("main", "t1"), Answer(nullptr));
  // A stand-in agent: a copy of sleep named claude, and its status-line file.
  fs::create_directories(root_ / "bin");
  fs::copy_file("/bin/sleep", root_ / "bin" / "claude");
  const fs::path status = root_ / "home" / ".config" / "tevo" / "usage" / "claude.json";
  fs::create_directories(status.parent_path());
  std::ofstream(status) << R"({"rate_limits": {"five_hour": {"used_percentage": 12}}})";
  ASSERT_TRUE(state_.write("main", "t1", typed((root_ / "bin" / "claude").string() + " 3005\n")));
  ASSERT_TRUE(running((root_ / "bin" / "claude").string() + " 3005"));
  Result<Answer> usage = Answer(nullptr);
  // Null is also the answer until the agent leads the foreground group, so the question is
  // repeated until a record comes.
  for (const auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end && *usage == nullptr;) {
    usage = state_.usage("main", "t1");
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(usage);
  EXPECT_EQ((*usage)["provider"], "claude");
  EXPECT_EQ((*usage)["source"], "status_line");
  EXPECT_EQ((*usage)["windows"][0]["used_percent"], 12.0);
  {
    Environment no_home;
    no_home.set("HOME", nullptr);
    // The agent still runs, so this null comes from HOME alone.
    EXPECT_EQ(state_.usage("main", "t1"), Answer(nullptr));
  }
}

}  // namespace
}  // namespace tevo::app
