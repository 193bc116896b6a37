#include "cli/usage.hpp"

namespace tevo::cli {

const char* const usage =
    "usage: tevo [command]\n"
    "\n"
    "Without a command, tevo opens its window (it needs a display).\n"
    "\n"
    "commands:\n"
    "  facts [PATH] [--stats] [--threads N]\n"
    "                           print the facts read from the Rust workspace at PATH (default: .)\n"
    "                           as NDJSON; --stats adds counts and parse errors on stderr\n"
    "  score [PATH] [--json] [--config FILE] [--explain] [--threads N]\n"
    "                           score the workspace at PATH: category scores and quoted findings,\n"
    "                           or the report as JSON; --explain lists the rules in force instead;\n"
    "                           exits 1 when a category is below the configured minimum score\n"
    "                           (--threads N: parse on N threads; the default is every core)\n"
    "  config show [PATH]       list the rules in force and where they came from\n"
    "  config set RULE.FIELD VALUE [--why TEXT] [PATH]\n"
    "                           change a rule in PATH/tevo.json (weight, free, full, enabled or a\n"
    "                           parameter) and print each change: tighter, looser or unclear\n"
    "  config enable RULE [PATH], config disable RULE [PATH]\n"
    "                           turn a rule on or off in PATH/tevo.json\n"
    "  mcp [--http]             serve the analysis to agents over MCP: one JSON-RPC message per\n"
    "                           line on stdin and stdout; --http serves http://127.0.0.1:8394/mcp\n"
    "  --version                print the versions of tevo and its engine\n"
    "  --help                   print this text\n";

int bad_usage(std::ostream& err, const std::string& complaint) {
  err << "tevo: " << complaint << "\n\n" << usage;
  return 2;
}

}  // namespace tevo::cli
