/*
 * Keeps the help texts as string constants, finds one by its command's name, and words the reply
 * to a bad command line. Nothing is built at run time: command_help() walks a constant table and
 * hands out a view of the text. The texts are written by hand apart from the code that reads the
 * options, so a change to an option, a default or an exit status has to be made here too.
 */
#include "cli/usage.hpp"

#include <array>
#include <utility>

namespace tevo::cli {

// A const pointer at namespace scope would be private to this file; the extern declaration in the
// included header is what lets other files link to it. The compiler joins the adjacent literals
// without adding anything, so each printed line needs its own \n.
const char* const usage =
    "usage: tevo [command]\n"
    "\n"
    "Without a command, tevo opens its window (it needs a display).\n"
    "\n"
    "commands:\n"
    "  score [PATH]             score the Rust workspace at PATH (default: the one the current\n"
    "                           folder belongs to): category scores and every rule's findings\n"
    "  facts [PATH]             print the facts read from the workspace, one JSON record a line\n"
    "  config show|set|enable|disable\n"
    "                           list the rules in force, or change them in the workspace's tevo.json\n"
    "  mcp [--http]             serve the analysis to agents over MCP\n"
    "  call COMMAND [JSON-ARGS] run one command of the app without its window\n"
    "  help [COMMAND]           print this text, or a command's options\n"
    "  --version                print the versions of tevo and its engine\n"
    "\n"
    "Run `tevo COMMAND --help` for a command's options.\n";

namespace {

// The exit statuses promised here are what scripts rely on: 1 means the scan worked but a check
// failed, 2 means there was no usable result. Numbers such as the 25 findings per rule are plain
// text, so nothing here follows a change to the limit itself.
constexpr const char* score_help =
    "usage: tevo score [PATH] [options]\n"
    "\n"
    "Scores the Rust workspace at PATH: PATH itself when a Cargo.toml is in it or below it, else\n"
    "the workspace it belongs to, found upward as cargo finds it. Prints the category scores, then\n"
    "each rule's findings in the layout of the Rust compiler's warnings. Exits 1 when a category\n"
    "is below the configured minimum score or a finding is new since --baseline, 2 on a failure.\n"
    "\n"
    "options:\n"
    "  --json             print the whole report as JSON instead\n"
    "  --sarif            print every finding as SARIF 2.1.0 instead, for code scanning\n"
    "  --all              list every finding, not only the first 25 of each rule\n"
    "  --write-baseline FILE\n"
    "                     record every finding in FILE, to compare later scans with\n"
    "  --baseline FILE    list only the findings FILE does not hold, name those fixed since,\n"
    "                     and exit 1 when any is new\n"
    "  --changed          list only the findings in files added or modified since the last\n"
    "                     commit (the scores stay those of the whole workspace)\n"
    "  --strict           exit 1 when a file had to be left out of the analysis\n"
    "  --explain          list the rules in force instead of scanning (with --json: as JSON)\n"
    "  --watch            print the scores, then again after each change to the workspace,\n"
    "                     parsing only the files that changed, until interrupted (with --json:\n"
    "                     the report as one line of JSON each time)\n"
    "  --config FILE      take the rules from FILE instead of the tevo.json found from PATH\n"
    "  --threads N        parse on N threads (default: every core)\n"
    "  --help             print this text\n"
    "\n"
    "Colours are used on a terminal unless NO_COLOR is set.\n";

// PATH is explained by pointing to `tevo score`, so a change to how the workspace is found needs
// rewording in score_help, not here.
constexpr const char* facts_help =
    "usage: tevo facts [PATH] [options]\n"
    "\n"
    "Prints the facts read from the Rust workspace at PATH (found as for `tevo score`), one JSON\n"
    "record a line, exactly as the engine wrote them.\n"
    "\n"
    "options:\n"
    "  --stats            add counts and every file left out on stderr\n"
    "  --strict           exit 1 when a file had to be left out of the analysis\n"
    "  --threads N        parse on N threads (default: every core)\n"
    "  --help             print this text\n";

// The --why line is indented below set because it belongs to that action alone. RULE.FIELD joins
// the two names with a dot, as in shell-invocation.weight.
constexpr const char* config_help =
    "usage: tevo config ACTION [PATH]\n"
    "\n"
    "Lists or changes the rules of the Rust workspace at PATH (found as for `tevo score`). Changes\n"
    "are written to the workspace's tevo.json and each is printed as tighter, looser or unclear.\n"
    "\n"
    "actions:\n"
    "  show [PATH]                       every rule in force and where its settings came from\n"
    "  set RULE.FIELD VALUE [PATH]       set weight, free, full, enabled or a parameter\n"
    "      --why TEXT                    the reason, kept beside the rule\n"
    "  enable RULE [PATH]                turn a rule on\n"
    "  disable RULE [PATH]               turn a rule off\n"
    "  --help                            print this text\n";

// The address is spelled out as text, as is the one in the trouble message of
// endpoint/endpoint.cpp, so a new port has to be written into both by hand.
constexpr const char* mcp_help =
    "usage: tevo mcp [--http]\n"
    "\n"
    "Serves the analysis to coding agents over the Model Context Protocol, one JSON-RPC message\n"
    "per line on standard input and output, until the input ends.\n"
    "\n"
    "options:\n"
    "  --http             serve http://127.0.0.1:8394/mcp instead, to programs on this machine\n"
    "  --help             print this text\n";

// The single quotes in the example are for the user's shell: they keep the object in one argument
// and its double quotes intact. The backslashes belong to the C++ literal and are not printed.
constexpr const char* call_help =
    "usage: tevo call COMMAND [JSON-ARGS]\n"
    "\n"
    "Runs one command of the desktop app in this process, without a window, with the same checks\n"
    "of its arguments as the app's page, and prints its answer as JSON. JSON-ARGS is one JSON\n"
    "object, left out for commands without arguments: tevo call remember_project '{\"path\": \"/src/app\"}'.\n"
    "Commands that need the window (terminals, sign-in, watching the tree) are refused.\n"
    "\n"
    "options:\n"
    "  --help             print this text\n";

// The names in parentheses repeat those in the table below. A new command therefore needs a line
// in `usage`, a text of its own, a table entry and a mention here.
constexpr const char* help_help =
    "usage: tevo help [COMMAND]\n"
    "\n"
    "Prints tevo's commands, or the options of COMMAND (score, facts, config, mcp, call, help).\n";

// The outer braces are for std::array and the inner ones for the array it wraps. Keep the 6 in
// step with the entries: one too many does not compile, but one too few would leave a pair with an
// empty name and a null text, which command_help("") would then try to read.
constexpr std::array<std::pair<std::string_view, const char*>, 6> helps = {{
    {"score", score_help}, {"facts", facts_help}, {"config", config_help},
    {"mcp", mcp_help},     {"call", call_help},   {"help", help_help},
}};

}  // namespace

// Names are compared whole and case-sensitively: "score" gives score_help, while "Score", "scor"
// and "--version" give nothing. The view points at a string literal, so callers may keep it for
// the life of the program.
std::optional<std::string_view> command_help(std::string_view command) {
  for (const auto& [name, text] : helps) {
    if (name == command) return text;
  }
  return std::nullopt;
}

// Returning the status lets a caller report and leave in one statement. A complaint of "no such
// option" for the command "score" prints "tevo: no such option" and then points to `tevo score
// --help`.
int bad_usage(std::ostream& err, std::string_view command, const std::string& complaint) {
  err << "tevo: " << complaint << "\n";
  // Without a command there is no narrower help to name, and the other branch would print two
  // spaces in its place.
  if (command.empty()) {
    err << "Run `tevo --help` for usage.\n";
  } else {
    err << "Run `tevo " << command << " --help` for usage.\n";
  }
  return 2;
}

}  // namespace tevo::cli
