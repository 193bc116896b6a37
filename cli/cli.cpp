#include "cli/cli.hpp"

#include <iostream>

#include "app/app.hpp"
#include "cli/commands.hpp"
#include "cli/usage.hpp"
#include "engine/base/version.hpp"

namespace tevo::cli {
namespace {

constexpr const char* app_version = "0.1.0";

}  // namespace

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return app::run({}, err);
  if (args[0] == "--automation") {
    if (args.size() > 1) return bad_usage(err, "--automation takes no arguments");
    return app::run({.automation = true}, err);
  }
  if (args[0] == "--help" || args[0] == "-h") {
    if (args.size() > 1) return bad_usage(err, "--help takes no arguments");
    out << usage;
    return 0;
  }
  const std::string& command = args[0];
  if (command == "--version" || command == "-V") {
    if (args.size() > 1) return bad_usage(err, "--version takes no arguments");
    out << "tevo " << app_version << " (engine " << engine_version << ")\n";
    return 0;
  }
  const auto rest = args.subspan(1);
  if (command == "facts") return facts(rest, out, err);
  if (command == "score") return score(rest, out, err);
  if (command == "config") return config(rest, out, err);
  if (command == "mcp") return mcp(rest, std::cin, out, err);
  return bad_usage(err, "unknown command '" + command + "'");
}

}  // namespace tevo::cli
