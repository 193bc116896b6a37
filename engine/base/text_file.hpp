#pragma once
// Whole text files: read at once, written so that a reader never sees half a file.

#include <filesystem>
#include <string>

#include "engine/base/result.hpp"

namespace tevo {

// `path` as a sentence shows it; bytes that are not UTF-8 are replaced.
std::string shown(const std::filesystem::path& path);

// Whether `path` names a regular file (following symbolic links); false on any error.
bool is_file(const std::filesystem::path& path);

// The whole file as UTF-8 text, or the operating system's reason for not reading it
// ("No such file or directory"), or "the file is not valid UTF-8".
Result<std::string> read_text(const std::filesystem::path& path);

// Writes `text` to a sibling file, then renames it over `path`; fails with the operating
// system's reason, leaving `path` as it was.
Result<void> write_replacing(const std::filesystem::path& path, std::string_view text);

}  // namespace tevo
