#pragma once
// Whole text files: read at once, written so that a reader never sees half a file.

#include <cstddef>
#include <expected>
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

// Where a replacing write stopped, and the operating system's reason.
struct WriteTrouble {
  bool at_sibling = false;  // creating, writing or flushing the sibling; else renaming it
  std::string reason;
};

// Replaces `path` with a file holding `text`, so that a reader sees the old file or the new,
// never half of one: written to `sibling` created afresh (any file or link already there is
// removed, never followed), flushed, renamed over `path`, the folder flushed where it can be.
// A failure leaves `path` as it was, and the sibling as far as it got.
std::expected<void, WriteTrouble> write_through(const std::filesystem::path& path,
                                                const std::filesystem::path& sibling, std::string_view text);

// `write_through` a sibling named "<path>.tevo-new", removed again when the write fails.
// Fails with the operating system's reason.
Result<void> write_replacing(const std::filesystem::path& path, std::string_view text);

}  // namespace tevo
