#pragma once
// The command surface of the desktop app: every name the page may call, the arguments each
// takes, where it runs, and the dispatch of a call to the operation that answers it.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"
#include "platform/shell/bridge.hpp"

namespace tevo::app {

// Where a command runs: on the event-loop thread, which waits for it, or off it.
enum class Runs : std::uint8_t { command_thread, async, blocking_worker };

// The JSON shape an argument must have.
// `path` is text naming a file or folder: a NUL byte in it is refused.
enum class Shape : std::uint8_t { text, path, boolean, object, any, texts, bytes, u16, channel };

struct Parameter {
  std::string_view name;
  Shape shape;
  bool optional = false;  // may be absent or null
};

using platform::Answer;
using platform::Call;

using Handler = std::function<Result<Answer>(const nlohmann::json& args, const Call& call)>;

struct Command {
  std::string_view name;
  std::vector<Parameter> parameters;
  Runs runs = Runs::command_thread;
};

// The 39 commands, in the order the page's documentation lists them.
std::span<const Command> commands();

// The command named exactly `name` (case matters), or nothing.
const Command* find_command(std::string_view name);

// The argument error of a call, naming the command and the argument, or nothing when every
// argument is present with its shape. Unknown members are ignored.
std::optional<std::string> argument_error(const Command& command, const nlohmann::json& args);

// Routes calls by name to the handlers registered for them.
class Dispatcher {
 public:
  // Registers the operation behind `name`; names without one answer "<name> is not built yet".
  void handle(std::string_view name, Handler handler);

  // Answers a call to a known command: its arguments are checked first and the handler runs
  // only when they fit. Unknown names are not answered here (nothing), so the shell can.
  std::optional<Result<Answer>> dispatch(std::string_view name, const nlohmann::json& args,
                                                 const Call& call) const;

 private:
  std::vector<std::pair<std::string, Handler>> handlers_;
};

}  // namespace tevo::app
