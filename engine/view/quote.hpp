#pragma once
// Quoting: the source line each listed finding points at, copied into the report.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tevo::view {

// The whole text of a repository file by its relative path, or nothing when it cannot be
// read as text.
using Reader = std::function<std::optional<std::string>(const std::string& relative)>;

// Reads files below `root`; a file that is missing, unreadable or not UTF-8 gives nothing.
Reader files_below(const std::filesystem::path& root);

// Sets `text` on every finding of `report.rules[].findings[]` whose file can be read and has
// its `line` (1-based): that line without trailing white space. Reads each file once; leaves
// findings without a path or line, past the end or in an unreadable file as they are.
void quote(nlohmann::json& report, const Reader& read);

}  // namespace tevo::view
