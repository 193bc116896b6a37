#pragma once
// The records the app keeps between runs, and their JSON: members in their declared order,
// unknown members kept after them. Reading checks every member, so a record from a file or
// from the page is either whole and right or refused with a sentence naming the member.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"

namespace tevo::app {

struct Settings {
  std::string theme = "system";
  bool watch = true;
  bool only_changed = false;
  bool onboarded = false;
  std::string language = "en";
  std::vector<std::string> mcp;  // agent tools the endpoint is registered with
  std::string terminal_dock = "bottom";  // "bottom" or "right"
  nlohmann::json unknown = nlohmann::json::object();  // members we do not know, kept as found
};

struct Recent {
  std::string path;  // as the interface gave it: the entry's identity
  std::uint64_t at = 0;  // seconds since the epoch of the last opening
  std::string name;
  std::optional<std::map<std::string, std::uint32_t>> scores;  // category → points
  std::optional<std::uint64_t> scored_at;
};

struct Project {
  std::string path;
  bool only_changed = false;
  bool rules_decided = false;
  bool rules_tracked = false;
  nlohmann::json unknown = nlohmann::json::object();
};

// Each record from JSON, or why not: "`<what>.<member>` must be <shape>". `what` names the
// record in that sentence ("settings", "project", "scores").
Result<Settings> settings_from(const nlohmann::json& value, std::string_view what = "settings");
Result<Project> project_from(const nlohmann::json& value, std::string_view what = "project");
Result<std::vector<Recent>> recent_from(const nlohmann::json& value);
Result<std::map<std::string, std::uint32_t>> scores_from(const nlohmann::json& value, std::string_view what = "scores");

nlohmann::ordered_json to_json(const Settings& settings);
nlohmann::ordered_json to_json(const Project& project);
nlohmann::ordered_json to_json(const std::vector<Recent>& recent);

}  // namespace tevo::app
