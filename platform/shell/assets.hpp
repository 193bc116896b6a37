#pragma once
// The page's files, served from one folder: which file a request names, and its type.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tevo::platform {

// The file below `folder` that the URI path `path` names ("/" is "index.html"), or nothing
// when the path would leave the folder, by ".." or through a symbolic link.
std::optional<std::filesystem::path> asset_file(const std::filesystem::path& folder, std::string_view path);

// The MIME type for a file name by its extension; "application/octet-stream" when unknown.
std::string_view mime_type(const std::filesystem::path& file);

}  // namespace tevo::platform
