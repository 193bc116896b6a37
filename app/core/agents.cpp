/*
 * Looks for a fixed set of command-line agents on disk and reports where each one is. Detection
 * walks the catalogue in order and searches for each command, first along PATH and then in that
 * agent's own folders under HOME. An agent that is not found stays in the list without a path,
 * which becomes null in the JSON.
 */
#include "app/core/agents.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "engine/base/text_file.hpp"

namespace tevo::app::agents {
namespace {

namespace fs = std::filesystem;

struct Known {
  std::string_view command;
  std::string_view label;
  // Relative to HOME and tried in this order.
  std::vector<std::string_view> home_folders;
};

const std::vector<Known>& catalogue() {
  static const std::vector<Known> known = {
      {"claude", "Claude Code", {".claude/local", ".local/bin"}},
      {"codex", "Codex", {".local/bin"}},
      {"grok", "Grok", {".grok/bin", ".local/bin"}},
      {"kimi", "Kimi", {".kimi-code/bin", ".local/bin"}},
      {"gemini", "Gemini CLI", {".local/bin"}},
  };
  return known;
}

// A failed stat, as for a dangling link, counts as not executable. The regular-file test matters
// because folders usually carry execute bits too.
bool is_executable(const fs::path& path) {
  struct stat about {};
  return ::stat(path.c_str(), &about) == 0 && S_ISREG(about.st_mode) && (about.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace

std::optional<std::string> locate(std::string_view name, const std::vector<std::string_view>& home_folders) {
  if (const char* search = std::getenv("PATH")) {
    std::string_view rest = search;
    while (true) {
      const auto colon = rest.find(':');
      const fs::path folder(rest.substr(0, colon));
      if (folder.is_absolute() && is_executable(folder / name)) return shown(folder / name);
      // Tested after the entry is tried, so the last one counts as well: "relative::/bin" is taken
      // as "relative", "" and "/bin", and only the third is absolute.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr) return std::nullopt;
  for (const auto folder : home_folders) {
    const fs::path candidate = fs::path(home) / folder / name;
    if (is_executable(candidate)) return shown(candidate);
  }
  return std::nullopt;
}

std::vector<Agent> detect() {
  std::vector<Agent> agents;
  for (const auto& known : catalogue()) {
    agents.push_back({std::string(known.command), std::string(known.label), locate(known.command, known.home_folders)});
  }
  return agents;
}

nlohmann::ordered_json to_json(const std::vector<Agent>& agents) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& agent : agents) {
    list.push_back({{"command", agent.command},
                    {"label", agent.label},
                    {"path", agent.path ? nlohmann::ordered_json(*agent.path) : nlohmann::ordered_json(nullptr)}});
  }
  return list;
}

}  // namespace tevo::app::agents
