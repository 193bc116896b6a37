/*
 * Starts the desktop shell and answers three of the core's own operations for it. `run` makes the
 * shared state first, then the dispatcher, then the shell, which asks the command table for the
 * thread a name runs on and hands the call itself to the dispatcher. A window's label leads back
 * to its terminals and its sign-in, so both end with the page.
 */
#include "app/app.hpp"

#include <system_error>

#include "app/config.hpp"
#include "app/mcp.hpp"
#include "app/states.hpp"
#include "engine/base/text_file.hpp"
#include "platform/shell/shell.hpp"

namespace tevo::app {

using nlohmann::json;

bool is_repo(const std::string& path) {
  std::error_code error;
  // With an error code `status` reports trouble instead of throwing, and it follows links, so a
  // `.git` link that leads nowhere counts as absent.
  return std::filesystem::exists(std::filesystem::status(std::filesystem::path(path) / ".git", error));
}

Answer config_home() {
  const auto folder = home();
  return folder ? Answer(shown(*folder)) : Answer(nullptr);
}

void register_commands(Dispatcher& dispatcher) {
  dispatcher.handle("is_repo", [](const json& args, const Call&) -> Result<Answer> {
    return Answer(is_repo(args["path"].get<std::string>()));
  });
  dispatcher.handle("config_home", [](const json&, const Call&) -> Result<Answer> { return config_home(); });
  dispatcher.handle("mcp_state", [](const json&, const Call&) -> Result<Answer> { return mcp::state(); });
}

std::filesystem::path pages_folder() {
  std::error_code error;
  // The link names the running binary, so the answer does not depend on the working directory. For
  // /opt/x/app the page must be /opt/x/out/index.html; an `out` without it is passed over.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && is_file(executable.parent_path() / "out" / "index.html")) return executable.parent_path() / "out";
  return TEVO_DEVELOPMENT_PAGES;
}

int run(const RunOptions& options, std::ostream& err) {
  auto account = AccountState::create();
  if (!account) {
    err << "account networking: " << account.error() << "\n";
    return 2;
  }
  auto terminals = std::make_shared<TermState>();
  auto watch = std::make_shared<WatchState>();

  Dispatcher dispatcher;
  register_commands(dispatcher);
  platform::Commands commands{
      .where = [](std::string_view name) -> std::optional<platform::Thread> {
        const Command* command = find_command(name);
        if (command == nullptr) return std::nullopt;
        return command->runs == Runs::command_thread ? platform::Thread::main : platform::Thread::worker;
      },
      .run = [&dispatcher](std::string_view name, const json& args, const Call& call) -> Result<Answer> {
        return *dispatcher.dispatch(name, args, call);
      },
  };

  auto shell = platform::Shell::open({.pages = pages_folder(), .automation = options.automation}, std::move(commands));
  if (!shell) {
    err << shell.error() << "\n";
    return 2;
  }
  // A closed window or a reloaded page ends what the old page owned.
  const auto end_window_work = [terminals, account = *account](const std::string& label) {
    terminals->close_all(label);
    account->cancel(label);
  };
  (*shell)->on_window_destroyed(end_window_work);
  (*shell)->on_page_load_started(end_window_work);
  // The endpoint binds in the background of start-up: a taken port is trouble to show, not
  // a reason to stop.
  (*shell)->run([] { mcp::start(); });
  return 0;
}

}  // namespace tevo::app
