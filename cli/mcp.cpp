/*
 * Runs the MCP server either over a loopback HTTP endpoint or as a loop over `in` and `out`, one
 * message a line. The loop keeps one session for all lines and returns 0 when the input ends.
 */
#include <chrono>
#include <istream>
#include <thread>

#include "cli/commands.hpp"
#include "cli/options.hpp"
#include "cli/usage.hpp"
#include "endpoint/endpoint.hpp"
#include "engine/mcp/session.hpp"

namespace tevo::cli {
namespace {

// Serves the loopback endpoint until the process is stopped.
int serve_http(std::ostream& err) {
  endpoint::start();
  const auto state = endpoint::state();
  if (!state["running"].get<bool>()) {
    err << state["trouble"].get<std::string>() << "\n";
    return 2;
  }
  err << "tevo: serving MCP at " << endpoint::endpoint_url << " (stop with Ctrl-C)\n";
  // Returning would end the command, so this thread sleeps for good.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

}  // namespace

int mcp(std::span<const std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
  auto options = parse(args, {.switches = {"--http"}, .valued = {}, .positionals = 0});
  if (!options) return bad_usage(err, "mcp", "mcp: " + options.error());
  if (options->has("--http")) return serve_http(err);

  tevo::mcp::Session session;
  for (std::string line; std::getline(in, line);) {
    // A line without a reply prints nothing; flushing each reply lets a client that waits for it
    // go on.
    if (auto reply = session.handle(line)) out << *reply << "\n" << std::flush;
  }
  return 0;
}

}  // namespace tevo::cli
