/*
 * Registers tevo's endpoint as an MCP server with the coding agents found on the machine, by
 * running each agent's own `mcp add` command. configure_mcp goes through the requested commands
 * one after another and leaves each to one(), which finds the program, runs it and turns the
 * outcome into a short message. Agents that succeeded are then added to the stored settings in a
 * single update, after all commands have finished, so the store's lock is not held while programs
 * run.
 */
#include "app/core/configure.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "app/core/agents.hpp"
#include "app/core/config.hpp"
#include "endpoint/endpoint.hpp"
#include "engine/base/lines.hpp"
#include "engine/base/utf8.hpp"
#include "platform/process/process.hpp"

namespace tevo::app::configure {
namespace {

// Counted in characters, not bytes, so the text can take more than 200 bytes.
constexpr std::size_t longest_said = 200;

// The first line that is not blank, at most 200 characters (never a character cut in two).
std::string first_line(std::string_view text) {
  std::string line;
  while (!text.empty() && line.empty()) {
    const auto end = text.find('\n');
    line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  const std::string whole = lossy_utf8(line);
  std::size_t characters = 0;
  for (std::size_t at = 0; at < whole.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. Text of exactly 200
    // characters is returned whole; the cut comes at the first byte of the 201st.
    if ((static_cast<unsigned char>(whole[at]) & 0xC0) == 0x80) continue;  // inside a character
    if (characters++ == longest_said) return whole.substr(0, at) + "…";
  }
  return whole;
}

// The argument order differs between commands, so each has its own list. Nothing is returned for
// any other name, and the caller then tells the user how to add the server by hand.
std::optional<std::vector<std::string>> mcp_add_arguments(std::string_view command, const std::string& url) {
  if (command == "claude") return std::vector<std::string>{"mcp", "add", "-s", "user", "--transport", "http", "tevo", url};
  if (command == "codex") return std::vector<std::string>{"mcp", "add", "tevo", "--url", url};
  if (command == "grok") return std::vector<std::string>{"mcp", "add", "-s", "user", "tevo", "--transport", "http", url};
  return std::nullopt;
}

std::string exit_text(const platform::Ran& ran) {
  if (ran.signal) return fmt::format("on signal {}", *ran.signal);
  return fmt::format("with status {}", ran.status);
}

}  // namespace

// `ran` stays empty in results where no program was started, and otherwise holds the command line.
Configured one(const std::string& command, const std::string& url, std::chrono::milliseconds time_out) {
  const auto agents = agents::detect();
  const auto found = std::ranges::find(agents, command, &agents::Agent::command);
  if (found == agents.end() || !found->path) return {command, false, command + " is not on this machine any more.", ""};
  const auto arguments = mcp_add_arguments(command, url);
  if (!arguments) {
    return {command, false,
            fmt::format("{} has no `mcp add` command, so tevo will not edit its configuration by hand. Add an HTTP "
                        "MCP server named tevo at {}.",
                        command, url),
            ""};
  }
  // Only for display: the parts are joined with spaces and not quoted, while the run below gets
  // the arguments as a separate list.
  std::string ran = *found->path;
  for (const auto& argument : *arguments) ran += " " + argument;

  platform::RunOptions options;
  options.time_out = time_out;
  const auto finished = platform::run(*found->path, *arguments, options);
  if (!finished) {
    // Drops the error's text up to the first ": ", so "a: b" gives "b"; an error without one is
    // kept whole.
    const auto colon = finished.error().find(": ");
    return {command, false, "could not run it: " + finished.error().substr(colon == std::string::npos ? 0 : colon + 2), ran};
  }
  if (finished->succeeded()) return {command, true, "configured", ran};
  // Checked before the output, so a run that was stopped reports the time limit and not whatever
  // it had printed until then.
  if (finished->stopped_after) {
    return {command, false, "did not finish within " + platform::seconds_text(*finished->stopped_after), ran};
  }
  const std::string err(trimmed(finished->err));
  const std::string out(trimmed(finished->out));
  // Error output comes first, then normal output; the exit status or signal is used only when both
  // are blank.
  const std::string said = !err.empty() ? err : !out.empty() ? out : "exited " + exit_text(*finished);
  return {command, false, first_line(said), ran};
}

std::vector<Configured> configure_mcp(const std::vector<std::string>& commands, std::chrono::milliseconds time_out) {
  const std::string url(endpoint::endpoint_url);
  std::vector<Configured> results;
  for (const auto& command : commands) results.push_back(one(command, url, time_out));
  if (std::ranges::any_of(results, &Configured::ok)) {
    // Under the store's lock: the page may save other settings at the same time.
    static_cast<void>(update_settings([&results](Settings& settings) {
      for (const auto& result : results) {
        // Names already stored are skipped, so configuring an agent again adds no duplicate.
        if (result.ok && std::ranges::find(settings.mcp, result.command) == settings.mcp.end()) {
          settings.mcp.push_back(result.command);
        }
      }
    }));
  }
  return results;
}

nlohmann::ordered_json to_json(const std::vector<Configured>& results) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& result : results) {
    list.push_back({{"command", result.command}, {"ok", result.ok}, {"said", result.said}, {"ran", result.ran}});
  }
  return list;
}

}  // namespace tevo::app::configure
