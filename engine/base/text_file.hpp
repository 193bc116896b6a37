#pragma once
// Whole text files: read at once, written so that a reader never sees half a file.

#include <cstddef>
#include <filesystem>
#include <string>

#include "engine/base/result.hpp"

namespace tevo {

// `path` as a sentence shows it; bytes that are not UTF-8 are replaced.
std::string shown(const std::filesystem::path& path);

// Whether `path` names a regular file (following symbolic links); false on any error.
bool is_file(const std::filesystem::path& path);

// The whole of a regular file of at most `most_bytes` as UTF-8 text, or why not: the operating
// system's reason ("No such file or directory"), "not a regular file", "the file is larger
// than 1 MiB", "the file is not valid UTF-8". Never waits on a pipe or reads a device.
Result<std::string> read_text(const std::filesystem::path& path, std::size_t most_bytes);

// Replaces `path` with a file holding `text`, so that a reader sees the old file or the new,
// never half of one: written to a fresh sibling (any file or link already at the sibling's name
// is removed, never followed), flushed, renamed over `path`, the folder flushed where it can be.
// Fails with the operating system's reason, leaving `path` as it was.
Result<void> write_replacing(const std::filesystem::path& path, std::string_view text);

}  // namespace tevo
