/*
 * Holds the table of commands and checks each call against it before any operation runs. A call is
 * looked up by name, its arguments are compared with the declared parameters, and only then is the
 * registered handler sought and called. The three ways to fail stay distinct: an unknown name
 * gives nothing, while bad arguments and a missing handler give an error text. The table is built
 * once and not changed afterwards.
 */
#include "app/core/commands.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "engine/base/json_member.hpp"
#include "engine/base/outside_path.hpp"

namespace tevo::app {
namespace {

using nlohmann::json;

// Lets the third value of a parameter in the table read as a word instead of a bare true.
constexpr bool optional = true;

// The size is written out and must follow the entries: one entry too many does not compile, and
// one too few leaves a command with an empty name at the end. The table is static, so pointers and
// spans into it stay valid once handed out.
const std::array<Command, 39>& table() {
  static const std::array<Command, 39> all = {{
      {"is_repo", {{"path", Shape::path}}},
      {"config_home", {}},
      {"settings", {}},
      {"save_settings", {{"settings", Shape::object}}},
      {"recent_projects", {}},
      {"remember_project", {{"path", Shape::path}}},
      {"forget_project", {{"path", Shape::path}}},
      {"remember_score", {{"path", Shape::path}, {"scores", Shape::object}}},
      {"project_settings", {{"path", Shape::path}}},
      {"save_project_settings", {{"project", Shape::object}}},
      {"global_rules", {}},
      {"save_global_rules", {{"rules", Shape::any}}},
      {"repo_rules", {{"path", Shape::path}}},
      {"create_project_rules", {{"path", Shape::path}}},
      {"rules_tracking", {{"path", Shape::path}}},
      {"set_rules_tracked", {{"path", Shape::path}, {"tracked", Shape::boolean}}},
      {"defer_rules_tracking", {{"path", Shape::path}}},
      {"rules_in_force", {{"path", Shape::path}}},
      {"set_rule",
       {{"path", Shape::path}, {"rule", Shape::text}, {"field", Shape::text}, {"value", Shape::any},
        {"why", Shape::text, optional}}},
      {"scan_tree", {{"path", Shape::path}, {"fresh", Shape::boolean, optional}}},
      {"score_tree", {{"path", Shape::path}, {"id", Shape::text}}, Runs::blocking_worker},
      {"watch_tree", {{"path", Shape::path}}},
      {"unwatch_tree", {}},
      {"read_file", {{"root", Shape::path}, {"path", Shape::path}}},
      {"editor_settings", {{"path", Shape::path}}},
      {"mcp_state", {}},
      {"configure_mcp", {{"commands", Shape::texts}}, Runs::blocking_worker},
      {"local_agents", {}},
      {"term_open",
       {{"id", Shape::text}, {"path", Shape::path}, {"rows", Shape::u16}, {"cols", Shape::u16},
        {"output", Shape::channel}},
       Runs::async},
      {"term_write", {{"id", Shape::text}, {"bytes", Shape::bytes}}, Runs::async},
      {"term_resize", {{"id", Shape::text}, {"rows", Shape::u16}, {"cols", Shape::u16}}},
      {"term_close", {{"id", Shape::text}}, Runs::async},
      {"term_usage", {{"id", Shape::text}}, Runs::async},
      {"account_state", {{"refresh", Shape::boolean, optional}}, Runs::async},
      {"account_start", {}, Runs::async},
      {"account_poll", {}},
      {"account_cancel", {}},
      {"account_open_browser", {}},
      {"account_signout", {}, Runs::async},
  }};
  return all;
}

bool whole_up_to(const json& value, std::uint64_t most) { return whole_number(value, most).has_value(); }

bool is_byte(const json& value) { return whole_up_to(value, 255); }

// Checks the kind of a value, not its meaning: a path only has to be a string here, and its
// further check comes in argument_error. Empty lists pass as texts and as bytes.
bool fits(Shape shape, const json& value) {
  switch (shape) {
    case Shape::text:
    case Shape::path: return value.is_string();
    case Shape::boolean: return value.is_boolean();
    case Shape::object: return value.is_object();
    case Shape::any: return true;
    case Shape::texts: return value.is_array() && std::ranges::all_of(value, &json::is_string);
    case Shape::bytes: return value.is_array() && std::ranges::all_of(value, is_byte);
    case Shape::u16: return whole_up_to(value, 65535);
    case Shape::channel: {
      // A value that is not an object takes end() and is turned down below before `id` is
      // dereferenced. So {"__channel": 4} fits, while a bare 4 does not.
      const auto id = value.is_object() ? value.find("__channel") : value.end();
      return value.is_object() && id != value.end() && whole_up_to(*id, UINT64_MAX);
    }
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new shape is left out.
  return false;
}

// Completes the phrase "must be ..." in the argument error, so each text has to read on from
// there. Ranges named here must match those tested in fits().
std::string_view described(Shape shape) {
  switch (shape) {
    case Shape::text:
    case Shape::path: return "text";
    case Shape::boolean: return "true or false";
    case Shape::object: return "an object";
    case Shape::any: return "a JSON value";
    case Shape::texts: return "a list of texts";
    case Shape::bytes: return "a list of numbers from 0 to 255";
    case Shape::u16: return "a whole number from 0 to 65535";
    case Shape::channel: return "a channel";
  }
  return "";
}

}  // namespace

std::span<const Command> commands() { return table(); }

const Command* find_command(std::string_view name) {
  const auto& all = table();
  const auto found = std::ranges::find(all, name, &Command::name);
  return found == all.end() ? nullptr : &*found;
}

// Goes through the parameters in table order and reports the first problem only.
std::optional<std::string> argument_error(const Command& command, const json& args) {
  static const json none = json::object();
  // Anything but an object counts as having no arguments: a command with a required parameter then
  // reports it missing, and one without any accepts the call.
  const json& given = args.is_object() ? args : none;
  for (const Parameter& parameter : command.parameters) {
    const auto value = given.find(parameter.name);
    const bool absent = value == given.end();
    // Null stands for absence only when the parameter is optional. A required null goes on to the
    // shape check, where `any` accepts it and the other shapes refuse it.
    if (parameter.optional && (absent || value->is_null())) continue;
    if (absent) return fmt::format("command {} needs the argument `{}`", command.name, parameter.name);
    if (!fits(parameter.shape, *value)) {
      return fmt::format("command {}: the argument `{}` must be {}", command.name, parameter.name,
                         described(parameter.shape));
    }
    if (parameter.shape == Shape::path) {
      // The shape check above has established that this is a string, which get_ref needs. The
      // error is passed on as it is, without the command's name.
      if (auto named = outside_path(value->get_ref<const std::string&>()); !named) return named.error();
    }
  }
  return std::nullopt;
}

// The name is not compared with the table, and dispatch takes the first match, so a second handler
// under the same name is never reached.
void Dispatcher::handle(std::string_view name, Handler handler) {
  handlers_.emplace_back(std::string(name), std::move(handler));
}

// Calls the handler directly on the caller's thread; the command's `runs` is not consulted here,
// so placing the call is up to the caller.
std::optional<Result<Answer>> Dispatcher::dispatch(std::string_view name, const json& args, const Call& call) const {
  const Command* command = find_command(name);
  if (command == nullptr) return std::nullopt;
  if (auto error = argument_error(*command, args)) return Result<Answer>(fail(*error));
  const auto handler = std::ranges::find(handlers_, name, &std::pair<std::string, Handler>::first);
  if (handler == handlers_.end()) return Result<Answer>(fail(fmt::format("{} is not built yet", name)));
  // The handler gets the arguments unchanged: optional ones may still be absent or null, and
  // unknown members are still there.
  return handler->second(args, call);
}

}  // namespace tevo::app
