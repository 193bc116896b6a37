#pragma once
// The configuration store: what the app remembers between runs, as small JSON files in one
// folder per user. Reads never fail (a missing or unreadable file gives the default); every
// change is written at once, safely, under a lock shared with other tevo processes.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/records.hpp"
#include "engine/base/result.hpp"

namespace tevo::app {

// $XDG_CONFIG_HOME/tevo when that is set and not empty, else $HOME/.config/tevo, else nothing.
std::optional<std::filesystem::path> home();

// Writes `bytes` to `path` through the sibling "<stem>.writing", then renames it over `path`.
// Fails with "no parent directory", "<parent>: <reason>", "<sibling>: <reason>" or
// "<path>: <reason>"; a failed rename leaves the sibling and the old file.
Result<void> put(const std::filesystem::path& path, std::string_view bytes);

Settings settings();
Result<void> save_settings(const Settings& settings);
// Reads the settings, lets `change` edit them and writes them, all under the store's lock.
Result<void> update_settings(const std::function<void(Settings&)>& change);

// Most recent first, at most 12, one entry per path.
std::vector<Recent> recent();
Result<std::vector<Recent>> remember(const std::string& path);
Result<std::vector<Recent>> forget(const std::string& path);
// Stores the scores of a listed path; a path not listed changes nothing and writes nothing.
Result<std::vector<Recent>> remember_score(const std::string& path, const std::map<std::string, std::uint32_t>& scores);

// "projects/<first 16 hex digits of the SHA-1 of the path's bytes>.json" in the folder.
std::optional<std::filesystem::path> project_file(const std::string& path);
Project project(const std::string& path);
Result<void> save_project(const Project& project);

std::optional<nlohmann::json> global_rules();
Result<void> save_global_rules(const nlohmann::json& rules);

}  // namespace tevo::app
