#include "cli/cli.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <iostream>

#include "cli/commands.hpp"
#include "cli/usage.hpp"
#include "cli/window.hpp"
#include "engine/base/exception_text.hpp"
#include "engine/base/version.hpp"

namespace tevo::cli {
namespace {

bool asks_for_help(std::span<const std::string> args) {
  return std::ranges::any_of(args, [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
}

// The window driven by a test: `--automation`, then optionally the account service to use and
// a certificate to trust for it, which nothing but a driven window accepts.
int open_automated(std::span<const std::string> args, std::ostream& err) {
  WindowOptions options;
  options.automation = true;
  for (std::size_t at = 0; at < args.size(); at += 2) {
    const bool service = args[at] == "--account-service";
    if (!service && args[at] != "--account-certificate")
      return bad_usage(err, "", fmt::format("--automation takes only --account-service URL and --account-certificate FILE, not '{}'", args[at]));
    if (at + 1 == args.size()) return bad_usage(err, "", fmt::format("{} needs a value", args[at]));
    (service ? options.account_service : options.account_certificate) = args[at + 1];
  }
  return open_window(options, err);
}

// The command line as given, with no guard around it.
int run_command(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return open_window({}, err);
  if (args[0] == "--automation") return open_automated(args.subspan(1), err);
  if (args[0] == "--help" || args[0] == "-h") {
    if (args.size() > 1) return bad_usage(err, "", "--help takes no arguments");
    out << usage;
    return 0;
  }
  const std::string& command = args[0];
  if (command == "--version" || command == "-V") {
    if (args.size() > 1) return bad_usage(err, "", "--version takes no arguments");
    out << "tevo " << app_version << " (engine " << engine_version << ")\n";
    return 0;
  }
  const auto rest = args.subspan(1);
  if (const auto text = command_help(command); text && asks_for_help(rest)) {
    out << *text;
    return 0;
  }
  if (command == "help") {
    if (rest.size() > 1) return bad_usage(err, "help", "help takes one command at most");
    if (rest.empty()) {
      out << usage;
      return 0;
    }
    const auto text = command_help(rest[0]);
    if (!text) return bad_usage(err, "help", "no command named '" + rest[0] + "'");
    out << *text;
    return 0;
  }
  if (command == "facts") return facts(rest, out, err);
  if (command == "score") return score(rest, out, err);
  if (command == "config") return config(rest, out, err);
  if (command == "mcp") return mcp(rest, std::cin, out, err);
  if (command == "call") return call(rest, out, err);
  return bad_usage(err, "", "unknown command '" + command + "'");
}

}  // namespace

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // Nothing a command meets may end the process without a sentence: an exception that got
  // this far (a failed write to standard output, memory run out) is said and exits 2.
  try {
    return run_command(args, out, err);
  } catch (...) {
    err << "tevo: " << exception_text(std::current_exception()) << "\n";
  }
  return 2;
}

}  // namespace tevo::cli
