#pragma once
// The subcommands of `tevo`: each takes its own arguments and returns the exit status.

#include <istream>
#include <ostream>
#include <span>
#include <string>

namespace tevo::cli {

// `tevo facts [PATH] [--stats]`: the fact stream of the repository, NDJSON on `out`.
int facts(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// `tevo score [PATH] [--json] [--config FILE] [--explain]`: the scores and findings, the report
// JSON, or the rules in force. 1 when a category falls below the configured minimum score.
int score(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// `tevo config show|set|enable|disable ...`: the rules in force, and edits to PATH/tevo.json
// written through proposals, each change printed with its direction.
int config(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// `tevo mcp [--http]`: the MCP session over standard input and output, one message per line,
// until the input ends; with --http, the loopback endpoint in the foreground instead.
int mcp(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err);

// `tevo call COMMAND [JSON-ARGS]`: one command of the app's command surface, answered as JSON
// on `out`, without a window.
int call(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tevo::cli
