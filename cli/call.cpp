/*
 * Runs one command of the app from the command line and prints its answer as JSON. The number of
 * words, the name, the arguments and the need for a window are checked in that order, and the
 * dispatcher is made only when all of them pass. A failure goes to `err` and leaves `out` empty.
 */
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/core/commands.hpp"
#include "app/core/operations.hpp"
#include "cli/commands.hpp"
#include "cli/usage.hpp"
#include "engine/base/json_fault.hpp"

namespace tevo::cli {
namespace {

using nlohmann::json;

// The commands that live only as long as a window: its terminals, its account, its watch.
constexpr std::array<std::string_view, 13> windowed = {
    "term_open",     "term_write",     "term_resize",          "term_close",    "term_usage",
    "account_state", "account_start",  "account_poll",         "account_cancel", "account_signout",
    "account_open_browser", "watch_tree", "unwatch_tree",
};

}  // namespace

int call(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return bad_usage(err, "call", "call: name the command to run");
  if (args.size() > 2) return bad_usage(err, "call", "call: the arguments must be one JSON object, in one word");
  const std::string& name = args[0];
  const app::Command* command = app::find_command(name);
  if (command == nullptr) return bad_usage(err, "call", fmt::format("call: the app has no command named '{}'", name));

  // Without a second word the command gets an empty object, not null.
  json arguments = json::object();
  if (args.size() == 2) {
    const auto fault = json_fault(args[1], 64);
    // Faulty text becomes a discarded value, which is no object, so it meets the same refusal as
    // valid JSON such as `[1]`.
    arguments = fault ? json(json::value_t::discarded) : json::parse(args[1], nullptr, false);
    if (!arguments.is_object()) return bad_usage(err, "call", "call: the arguments must be one JSON object");
  }
  if (std::ranges::find(windowed, name) != windowed.end()) {
    err << name << " needs the app window\n";
    return 2;
  }

  app::Dispatcher dispatcher;
  app::register_commands(dispatcher);
  // Nothing here sends to the page: the commands that would are refused above.
  const auto answer = dispatcher.dispatch(name, arguments, app::Call{"call", nullptr});
  // `answer` points to a result, which in turn holds either the JSON or the error's text.
  if (!*answer) {
    err << answer->error() << "\n";
    return 2;
  }
  // Bytes that are not valid UTF-8 are replaced, where dump's default would throw.
  out << (*answer)->dump(2, ' ', false, json::error_handler_t::replace) << "\n";
  return 0;
}

}  // namespace tevo::cli
