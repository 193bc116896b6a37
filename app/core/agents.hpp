#pragma once
// The agent command-line tools tevo knows, and where each is installed: a plain search of the
// file system, nothing is run.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tevo::app::agents {

struct Agent {
  std::string command;  // the executable's name
  std::string label;
  std::optional<std::string> path;  // as built, links not resolved; nothing when not found
};

// The first executable named `name` in the folders of PATH (absolute entries only: an empty or
// relative one would mean the working folder, where a cloned repository could plant one), then
// in `home_folders` under HOME. Executable: a regular file (links followed) with an execute bit.
std::optional<std::string> locate(std::string_view name, const std::vector<std::string_view>& home_folders);

// The five known agents in their order, found or not.
std::vector<Agent> detect();

nlohmann::ordered_json to_json(const std::vector<Agent>& agents);

}  // namespace tevo::app::agents
