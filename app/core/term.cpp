/*
 * Keeps the terminal sessions of a TermState, at most one at a time, and exposes them as JSON
 * commands. A command finds its session by id and window under mutex_, then either acts while
 * holding it (resize, close) or takes a shared handle and works without it (write, usage), so slow
 * input and file reads do not block the others. Output takes the opposite path: the session's
 * reader thread calls the Send given to open. Closing joins that thread while mutex_ is held, so a
 * Send must not call back into TermState.
 */
#include "app/core/term.hpp"

#include <cstdlib>
#include <utility>

#include "app/core/provider.hpp"
#include "app/core/term_session.hpp"
#include "app/core/usage.hpp"
#include "engine/base/exception_text.hpp"
#include "engine/base/utf8.hpp"

// Declared outside the namespaces so that it names the C library's own variable.
extern char** environ;

namespace tevo::app {
namespace {

constexpr const char* session_closed = "terminal session has closed";
constexpr const char* no_zero_size = "terminal dimensions must be positive";

// Variables by which an agent would think it runs inside another agent's session.
bool agent_session_variable(std::string_view name) {
  return name == "CLAUDECODE" || name == "CLAUDE_PID" || name == "CLAUDE_EFFORT" || name == "CODEX_SESSION_ID" ||
         name == "CODEX_THREAD_ID" || name.starts_with("CLAUDE_CODE_");
}

}  // namespace

Result<platform::TerminalCommand> shell(const std::string& folder) {
  const char* program = std::getenv("SHELL");
  if (program == nullptr || *program == '\0') return fail("SHELL is not set");
  platform::TerminalCommand command{program, {"-l", "-i"}, folder, {}, {{"TERM", "xterm-256color"}}};
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    const std::string_view name = variable.substr(0, variable.find('='));
    // For "CLAUDE_CODE_ENTRYPOINT=1" the name is the part before '=', and the prefix test catches
    // it.
    if (is_utf8(name) && agent_session_variable(name)) command.unset.emplace_back(name);
  }
  return command;
}

// Defined here because destroying the map needs Session as a complete type, and term.hpp only
// declares it.
TermState::TermState() = default;
TermState::~TermState() { close_all(); }

// The caller must hold mutex_ and drop the pointer with it, since a close may destroy the session.
// A foreign window gets the same nullptr as an unknown id.
Session* TermState::find(const std::string& window, const std::string& id) {
  const auto found = sessions_.find(id);
  return found == sessions_.end() || found->second->window() != window ? nullptr : found->second.get();
}

Result<void> TermState::open(const std::string& window, const std::string& id, const std::string& path,
                             platform::TerminalSize size, Send output) {
  const std::lock_guard lock(mutex_);
  // Any session counts, whatever its window or id, even one whose shell has exited. The map is
  // therefore empty at the emplace below, and no id can clash.
  if (!sessions_.empty()) return fail("a terminal session is already open");
  auto command = shell(path);
  if (!command) return fail(command.error());
  if (size.rows == 0 || size.cols == 0) return fail(no_zero_size);
  auto session = Session::open(window, *command, size, std::move(output));
  if (!session) return fail(session.error());
  sessions_.emplace(id, std::move(*session));
  return {};
}

Result<void> TermState::write(const std::string& window, const std::string& id, const std::vector<std::uint8_t>& bytes) {
  std::shared_ptr<TerminalWriter> writer;
  {
    const std::lock_guard lock(mutex_);
    const Session* session = find(window, id);
    if (session == nullptr) return fail(session_closed);
    writer = session->writer();
  }
  // Outside the lock: a full terminal can make this wait, and close must still get in. The shared
  // writer stays valid even if the session closes meanwhile.
  return writer->write(bytes);
}

Result<void> TermState::resize(const std::string& window, const std::string& id, platform::TerminalSize size) {
  const std::lock_guard lock(mutex_);
  const Session* session = find(window, id);
  if (session == nullptr) return fail(session_closed);
  if (size.rows == 0 || size.cols == 0) return fail(no_zero_size);
  return session->pty().resize(size);
}

Result<void> TermState::close(const std::string& window, const std::string& id) {
  const std::lock_guard lock(mutex_);
  if (find(window, id) == nullptr) return {};
  const auto found = sessions_.find(id);
  // Taken out of the map first, so a close that fails still frees the place for a new session.
  std::unique_ptr<Session> session = std::move(found->second);
  sessions_.erase(found);
  return session->close();
}

Result<Answer> TermState::usage(const std::string& window, const std::string& id) {
  pid_t leader = 0;
  std::shared_ptr<UsageFiles> files;
  {
    const std::lock_guard lock(mutex_);
    const Session* session = find(window, id);
    if (session == nullptr) return fail(session_closed);
    const auto foreground = session->pty().foreground_leader();
    if (!foreground) return Answer(nullptr);
    leader = *foreground;
    files = session->usage();
  }
  Answer answer;
  try {
    const auto provider = usage::foreground(leader);
    const char* home = std::getenv("HOME");
    if (!provider || home == nullptr || *home == '\0') return Answer(nullptr);
    // Taken without mutex_ and released with the try block, so the two locks are never held
    // together here.
    const std::lock_guard lock(files->mutex);
    answer = usage::to_json(files->reader.read(home, *provider));
  } catch (...) {
    return fail("usage reader did not finish");
  }
  // What ran when the files were read must still be what runs now.
  const std::lock_guard lock(mutex_);
  const Session* session = find(window, id);
  // An empty optional also differs from leader. If group 4100 led when the files were read and
  // 4200 leads now, the record is dropped for null.
  if (session == nullptr || session->pty().foreground_leader() != leader) return Answer(nullptr);
  return answer;
}

// A failed close is only warned about here, by the Session destructor; close above returns it
// instead.
void TermState::close_all(const std::optional<std::string>& window) {
  const std::lock_guard lock(mutex_);
  for (auto at = sessions_.begin(); at != sessions_.end();) {
    if (window && at->second->window() != *window) {
      ++at;
      continue;
    }
    at = sessions_.erase(at);  // the session closes as it goes
  }
}

void register_term_commands(Dispatcher& dispatcher, std::shared_ptr<TermState> state) {
  const auto size_of = [](const nlohmann::json& args) {
    return platform::TerminalSize{args.at("rows").get<std::uint16_t>(), args.at("cols").get<std::uint16_t>()};
  };
  const auto done = [](const Result<void>& outcome) -> Result<Answer> {
    if (!outcome) return fail(outcome.error());
    return Answer(nullptr);
  };
  dispatcher.handle("term_open", [state, size_of, done](const nlohmann::json& args, const Call& call) -> Result<Answer> {
    const auto channel = args.at("output").at("__channel").get<std::uint64_t>();
    // The sender is copied because the reader thread uses it long after this call has returned. An
    // empty one drops the messages.
    Send output = [send = call.send, channel](const Answer& message) {
      if (send) send(channel, message);
    };
    return done(state->open(call.window, args.at("id").get<std::string>(), args.at("path").get<std::string>(), size_of(args),
                            std::move(output)));
  });
  dispatcher.handle("term_write", [state, done](const nlohmann::json& args, const Call& call) -> Result<Answer> {
    return done(state->write(call.window, args.at("id").get<std::string>(), args.at("bytes").get<std::vector<std::uint8_t>>()));
  });
  dispatcher.handle("term_resize", [state, size_of, done](const nlohmann::json& args, const Call& call) -> Result<Answer> {
    return done(state->resize(call.window, args.at("id").get<std::string>(), size_of(args)));
  });
  dispatcher.handle("term_close", [state, done](const nlohmann::json& args, const Call& call) -> Result<Answer> {
    return done(state->close(call.window, args.at("id").get<std::string>()));
  });
  dispatcher.handle("term_usage", [state](const nlohmann::json& args, const Call& call) -> Result<Answer> {
    return state->usage(call.window, args.at("id").get<std::string>());
  });
}

}  // namespace tevo::app
