#include "app/window/app.hpp"

#include <system_error>

#include "app/core/operations.hpp"
#include "app/core/account.hpp"
#include "app/core/keychain.hpp"
#include "app/core/term.hpp"
#include "app/core/watch.hpp"
#include "endpoint/endpoint.hpp"
#include "engine/base/text_file.hpp"
#include "platform/shell/facilities.hpp"
#include "platform/shell/shell.hpp"

namespace tevo::app {

using nlohmann::json;

std::filesystem::path pages_folder() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && is_file(executable.parent_path() / "out" / "index.html")) return executable.parent_path() / "out";
  return TEVO_DEVELOPMENT_PAGES;
}

namespace {

// The account service the app talks to: the built-in one, or a test's stand-in with the
// certificate to trust for it.
Result<AccountSettings> account_settings(const RunOptions& options) {
  AccountSettings settings = built_in_account_settings();
  if (options.account_service) settings.identity = settings.api = *options.account_service;
  if (options.account_certificate) {
    auto pem = read_text(*options.account_certificate, 1 << 20);
    if (!pem) return fail(pem.error());
    settings.http.trusted_certificate = std::move(*pem);
  }
  return settings;
}

}  // namespace

int run(const RunOptions& options, std::ostream& err) {
  auto settings = account_settings(options);
  if (!settings) {
    err << settings.error() << "\n";
    return 2;
  }
  auto account = AccountState::create(std::move(*settings), std::make_shared<Keychain>(app_secret_store()),
                                      [](const std::string& address) { return platform::open_link(address); });
  if (!account) {
    err << account.error() << "\n";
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
  register_term_commands(dispatcher, terminals);
  register_account_commands(dispatcher, *account);
  (*account)->notify_with([window = shell->get()] { window->emit("account-changed", nullptr); });
  register_watch_commands(dispatcher, watch, [window = shell->get()](std::string_view event, const Answer& payload) {
    window->emit(event, payload);
  });
  // The endpoint binds in the background of start-up: a taken port is trouble to show, not
  // a reason to stop.
  (*shell)->run([] { endpoint::start(); });
  // Whatever ended the window (its closing, or a signal to end), no shell or job outlives the
  // app; the watch announces through the window, so it ends before the window does. Commands
  // still waiting for a worker run first, so that nothing starts after this.
  (*shell)->finish_work();
  terminals->close_all();
  (*account)->finish_sign_ins();
  unwatch_tree(*watch);
  return 0;
}

}  // namespace tevo::app
