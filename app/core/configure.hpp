#pragma once
// Registering the loopback MCP endpoint with the agents the user picks, through each agent's
// own `mcp add` command; the agents that took it are remembered in the settings.

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tevo::app::configure {

struct Configured {
  std::string command;  // as asked
  bool ok = false;
  std::string said;  // one line for the user
  std::string ran;   // the command line run, for display; empty when nothing ran
};

inline constexpr std::chrono::milliseconds agent_time_out = std::chrono::seconds(30);

// Registers `url` with the agent `command`, found afresh. The agent runs with no input, and
// is stopped with its whole process group after `time_out`.
Configured one(const std::string& command, const std::string& url, std::chrono::milliseconds time_out = agent_time_out);

// `one` for each command in order; those that succeeded are added once to the settings' `mcp`.
std::vector<Configured> configure_mcp(const std::vector<std::string>& commands,
                                      std::chrono::milliseconds time_out = agent_time_out);

nlohmann::ordered_json to_json(const std::vector<Configured>& results);

}  // namespace tevo::app::configure
