#pragma once
// Reading one file of the open repository for the interface's viewer: only paths inside the
// repository, nothing over 1 MiB, binary files recognised and not decoded. The read itself is
// made safe against links swapped in after the checks, FIFOs and devices.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"

namespace tevo::app::read {

struct File {
  std::string path;  // as requested
  std::optional<std::string> text;  // lossily decoded; nothing for a binary or too large file
  std::uint64_t bytes = 0;
  bool binary = false;
  bool too_big = false;
  std::uint64_t lines = 0;
};

inline constexpr std::uint64_t largest_file = 1024 * 1024;

// The bytes of the file `path` below the folder `root`, at most `most`: opened beneath the
// folder so that no link, even one swapped in a moment ago, leads out of it, and read only
// when it is a regular file. Fails with "<path> resolves outside this repository", "<path> is
// not a file" or "<path>: <reason>".
Result<std::string> read_beneath(const std::filesystem::path& root, const std::string& path, std::size_t most);

// The file `path` (relative) of the repository at `root`, or the sentence why not.
Result<File> file(const std::string& root, const std::string& path);

nlohmann::ordered_json to_json(const File& file);

}  // namespace tevo::app::read
