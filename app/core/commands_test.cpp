/*
 * Tests the command table and the checks made before a handler runs. Handlers that echo their
 * arguments and count their calls are registered for the whole table, so a case can tell a refused
 * call from one that got through, and see whether the arguments arrived unchanged. A dispatcher
 * with no handlers covers the remaining outcome, a known command that nothing answers.
 */
#include "app/core/commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace tevo::app {
namespace {

using nlohmann::json;

// A dispatcher whose handlers echo their arguments, counting the calls that reach them.
struct Echo {
  Dispatcher dispatcher;
  int calls = 0;

  // The handlers capture `this`, so an Echo must stay where it was built: a copy's handlers would
  // count in the original.
  Echo() {
    for (const Command& command : commands()) {
      dispatcher.handle(command.name, [this](const json& args, const Call&) -> Result<json> {
        ++calls;
        return args;
      });
    }
  }
  std::optional<Result<json>> call(std::string_view name, const json& args) {
    return dispatcher.dispatch(name, args, Call{"main", nullptr});
  }
};

// The set drops repeated names, so a size of 39 also shows that no two entries share one. The
// three lookups below take one command from each kind of `Runs`.
TEST(Commands, TheSurfaceHasThirtyNineDistinctNames) {
  std::set<std::string_view> names;
  for (const Command& command : commands()) names.insert(command.name);
  EXPECT_EQ(names.size(), 39U);
  EXPECT_EQ(find_command("score_tree")->runs, Runs::blocking_worker);
  EXPECT_EQ(find_command("term_open")->runs, Runs::async);
  EXPECT_EQ(find_command("scan_tree")->runs, Runs::command_thread);
}

TEST(Commands, DispatchChecksNamesAndArgumentsBeforeTheHandlerRuns) {
  const json output = {{"__channel", 4}};
  // Limits are tried from both sides: 65535 fits a size and 65536 does not, 255 fits a byte and
  // 256 does not. Null is tried in three roles: refused for a required path, accepted for an
  // optional parameter, and accepted as a value where any value will do. Texts with a NUL byte are
  // built with their length, as a plain literal would end at that byte.
  const struct {
    const char* name;
    std::string command;
    json args;
    std::optional<std::string> error;  // nothing: the handler answers
    bool known = true;
  } cases[] = {
      {"an exact name", "is_repo", {{"path", "/r"}}, std::nullopt},
      {"a name differing in case", "Is_Repo", {{"path", "/r"}}, std::nullopt, false},
      {"an unknown name", "format_disk", json::object(), std::nullopt, false},
      {"a missing argument", "is_repo", json::object(), "command is_repo needs the argument `path`"},
      {"a wrong type", "is_repo", {{"path", 3}}, "command is_repo: the argument `path` must be text"},
      {"null for a required argument", "is_repo", {{"path", nullptr}}, "command is_repo: the argument `path` must be text"},
      {"arguments that are not an object", "is_repo", json::array(), "command is_repo needs the argument `path`"},
      {"an extra member", "is_repo", {{"path", "/r"}, {"colour", "red"}}, std::nullopt},
      {"an absent optional", "scan_tree", {{"path", "/r"}}, std::nullopt},
      {"a null optional", "scan_tree", {{"path", "/r"}, {"fresh", nullptr}}, std::nullopt},
      {"a wrongly typed optional", "scan_tree", {{"path", "/r"}, {"fresh", "yes"}},
       "command scan_tree: the argument `fresh` must be true or false"},
      {"any value", "save_global_rules", {{"rules", json::array({1})}}, std::nullopt},
      {"a null any value", "save_global_rules", {{"rules", nullptr}}, std::nullopt},
      {"a missing any value", "save_global_rules", json::object(), "command save_global_rules needs the argument `rules`"},
      {"sizes in range", "term_resize", {{"id", "t"}, {"rows", 65535}, {"cols", 0}}, std::nullopt},
      {"a size too large", "term_resize", {{"id", "t"}, {"rows", 65536}, {"cols", 80}},
       "command term_resize: the argument `rows` must be a whole number from 0 to 65535"},
      {"a negative size", "term_resize", {{"id", "t"}, {"rows", -1}, {"cols", 80}},
       "command term_resize: the argument `rows` must be a whole number from 0 to 65535"},
      {"bytes", "term_write", {{"id", "t"}, {"bytes", {0, 255}}}, std::nullopt},
      {"a byte too large", "term_write", {{"id", "t"}, {"bytes", {0, 256}}},
       "command term_write: the argument `bytes` must be a list of numbers from 0 to 255"},
      {"a channel", "term_open", {{"id", "t"}, {"path", "/"}, {"rows", 24}, {"cols", 80}, {"output", output}}, std::nullopt},
      {"not a channel", "term_open", {{"id", "t"}, {"path", "/"}, {"rows", 24}, {"cols", 80}, {"output", 4}},
       "command term_open: the argument `output` must be a channel"},
      {"a path holding a NUL byte", "read_file", {{"root", "/r"}, {"path", std::string("a\0b", 3)}},
       std::string("a\0b", 3) + " is not a valid path"},
      {"a root holding a NUL byte", "read_file", {{"root", std::string(".\0", 2)}, {"path", "a"}},
       std::string(".\0", 2) + " is not a valid path"},
      {"texts", "configure_mcp", {{"commands", {"a", "b"}}}, std::nullopt},
      {"not texts", "configure_mcp", {{"commands", {"a", 1}}}, "command configure_mcp: the argument `commands` must be a list of texts"},
  };
  for (const auto& c : cases) {
    // A new Echo for each case starts the count at zero, so the checks below can expect exactly 0
    // or 1.
    Echo echo;
    const auto answer = echo.call(c.command, c.args);
    ASSERT_EQ(answer.has_value(), c.known) << c.name;
    // For an unknown name the answer is empty, and the checks below would dereference it.
    if (!c.known) continue;
    if (c.error) {
      ASSERT_FALSE(answer->has_value()) << c.name;
      EXPECT_EQ(answer->error(), *c.error) << c.name;
      // The error text alone would not show that the handler was left out; the count does.
      EXPECT_EQ(echo.calls, 0) << c.name;
    } else {
      ASSERT_TRUE(answer->has_value()) << c.name << ": " << answer->error();
      // The first star opens the optional and the second the result. Comparing with the full
      // arguments shows that the extra member `colour` and a null `fresh` reach the handler too.
      EXPECT_EQ(**answer, c.args) << c.name;
      EXPECT_EQ(echo.calls, 1) << c.name;
    }
  }
}

TEST(Commands, CommandsWithoutAnOperationSaySoInsteadOfAnsweringNull) {
  Dispatcher empty;
  // The command is in the table and takes no arguments, so the call passes both earlier checks and
  // fails only at the search for a handler. The outer optional is therefore filled, unlike for an
  // unknown name, and the error sits inside it.
  const auto answer = empty.dispatch("settings", json::object(), Call{"main", nullptr});
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->has_value());
  EXPECT_EQ(answer->error(), "settings is not built yet");
}

}  // namespace
}  // namespace tevo::app
