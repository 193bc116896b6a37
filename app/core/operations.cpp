#include "app/core/operations.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/core/agents.hpp"
#include "app/core/config.hpp"
#include "app/core/configure.hpp"
#include "app/core/editor.hpp"
#include "app/core/read.hpp"
#include "app/core/rules.hpp"
#include "app/core/scoring.hpp"
#include "app/core/tree.hpp"
#include "endpoint/endpoint.hpp"
#include "engine/base/exception_text.hpp"
#include "engine/base/text_file.hpp"

namespace tevo::app {

using nlohmann::json;

bool is_repo(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::status(std::filesystem::path(path) / ".git", error));
}

Answer config_home() {
  const auto folder = home();
  return folder ? Answer(shown(*folder)) : Answer(nullptr);
}

namespace {

// A record argument refused, in a sentence naming the command.
std::unexpected<std::string> refused(std::string_view command, const std::string& reason) {
  return fail(fmt::format("command {}: {}", command, reason));
}

Result<Answer> done(const Result<void>& outcome) {
  if (!outcome) return fail(outcome.error());
  return Answer(nullptr);
}

Result<Answer> listed(const Result<std::vector<Recent>>& outcome) {
  if (!outcome) return fail(outcome.error());
  return to_json(*outcome);
}

std::string text_argument(const json& args, const char* name) { return args.at(name).get<std::string>(); }

// The configuration store's commands. Records from the page are checked member by member
// before anything is written.
void register_store_commands(Dispatcher& dispatcher) {
  dispatcher.handle("settings", [](const json&, const Call&) -> Result<Answer> { return to_json(settings()); });
  dispatcher.handle("save_settings", [](const json& args, const Call&) -> Result<Answer> {
    const auto given = settings_from(args.at("settings"));
    if (!given) return refused("save_settings", given.error());
    return done(save_settings(*given));
  });
  dispatcher.handle("recent_projects", [](const json&, const Call&) -> Result<Answer> { return to_json(recent()); });
  dispatcher.handle("remember_project", [](const json& args, const Call&) -> Result<Answer> {
    return listed(remember(text_argument(args, "path")));
  });
  dispatcher.handle("forget_project", [](const json& args, const Call&) -> Result<Answer> {
    return listed(forget(text_argument(args, "path")));
  });
  dispatcher.handle("remember_score", [](const json& args, const Call&) -> Result<Answer> {
    const auto scores = scores_from(args.at("scores"));
    if (!scores) return refused("remember_score", scores.error());
    return listed(remember_score(text_argument(args, "path"), *scores));
  });
  dispatcher.handle("project_settings", [](const json& args, const Call&) -> Result<Answer> {
    return to_json(project(text_argument(args, "path")));
  });
  dispatcher.handle("save_project_settings", [](const json& args, const Call&) -> Result<Answer> {
    const auto given = project_from(args.at("project"));
    if (!given) return refused("save_project_settings", given.error());
    return done(save_project(*given));
  });
  dispatcher.handle("global_rules", [](const json&, const Call&) -> Result<Answer> {
    const auto rules = global_rules();
    return rules ? Answer(*rules) : Answer(nullptr);
  });
  // Rules saved here change every score.
  dispatcher.handle("save_global_rules", [](const json& args, const Call&) -> Result<Answer> {
    auto saved = save_global_rules(args.at("rules"));
    if (saved) scoring::forget();
    return done(saved);
  });
}

std::string path_of(const json& args) { return text_argument(args, "path"); }

void register_rules_commands(Dispatcher& dispatcher) {
  dispatcher.handle("repo_rules", [](const json& args, const Call&) -> Result<Answer> { return rules::rules(path_of(args)); });
  dispatcher.handle("create_project_rules", [](const json& args, const Call&) -> Result<Answer> {
    auto created = rules::create_project_rules(path_of(args));
    if (created) scoring::forget();
    return created;
  });
  dispatcher.handle("rules_tracking", [](const json& args, const Call&) -> Result<Answer> {
    return rules::tracking(path_of(args));
  });
  dispatcher.handle("set_rules_tracked", [](const json& args, const Call&) -> Result<Answer> {
    return rules::set_tracked(path_of(args), args.at("tracked").get<bool>());
  });
  dispatcher.handle("defer_rules_tracking", [](const json& args, const Call&) -> Result<Answer> {
    return done(rules::undecide(path_of(args)));
  });
  dispatcher.handle("rules_in_force", [](const json& args, const Call&) -> Result<Answer> {
    return rules::rules_in_force(path_of(args));
  });
  dispatcher.handle("set_rule", [](const json& args, const Call&) -> Result<Answer> {
    const auto why = args.find("why");
    return rules::set_rule(path_of(args), text_argument(args, "rule"), text_argument(args, "field"), args.at("value"),
                           why == args.end() || why->is_null() ? std::nullopt : std::optional(why->get<std::string>()));
  });
}

void register_read_commands(Dispatcher& dispatcher) {
  dispatcher.handle("read_file", [](const json& args, const Call&) -> Result<Answer> {
    auto read = read::file(text_argument(args, "root"), text_argument(args, "path"));
    if (!read) return fail(read.error());
    return read::to_json(*read);
  });
  dispatcher.handle("editor_settings", [](const json& args, const Call&) -> Result<Answer> {
    return editor::to_json(editor::of(path_of(args)));
  });
}

void register_agent_commands(Dispatcher& dispatcher) {
  dispatcher.handle("local_agents", [](const json&, const Call&) -> Result<Answer> {
    return agents::to_json(agents::detect());
  });
  // The agents run as programs of their own; the call waits for them off the window's thread.
  dispatcher.handle("configure_mcp", [](const json& args, const Call&) -> Result<Answer> {
    return configure::to_json(configure::configure_mcp(args.at("commands").get<std::vector<std::string>>()));
  });
}

void register_tree_commands(Dispatcher& dispatcher) {
  dispatcher.handle("scan_tree", [](const json& args, const Call&) -> Result<Answer> {
    if (const auto fresh = args.find("fresh"); fresh != args.end() && *fresh == true) tree::forget();
    auto listed = tree::scan(text_argument(args, "path"));
    if (!listed) return fail(listed.error());
    return tree::to_json(*listed);
  });
  dispatcher.handle("score_tree", [](const json& args, const Call&) -> Result<Answer> {
    try {
      auto score = scoring::of(text_argument(args, "path"), text_argument(args, "id"));
      if (!score) return fail(score.error());
      return scoring::to_json(*score);
    } catch (...) {
      return fail("the scorer did not finish: " + exception_text(std::current_exception()));
    }
  });
}

}  // namespace

void register_commands(Dispatcher& dispatcher) {
  dispatcher.handle("is_repo", [](const json& args, const Call&) -> Result<Answer> {
    return Answer(is_repo(args["path"].get<std::string>()));
  });
  dispatcher.handle("config_home", [](const json&, const Call&) -> Result<Answer> { return config_home(); });
  dispatcher.handle("mcp_state", [](const json&, const Call&) -> Result<Answer> { return endpoint::state(); });
  register_store_commands(dispatcher);
  register_tree_commands(dispatcher);
  register_rules_commands(dispatcher);
  register_read_commands(dispatcher);
  register_agent_commands(dispatcher);
}

}  // namespace tevo::app
