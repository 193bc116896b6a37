#pragma once
// The ignore-aware walk of a folder tree, for the tree listing.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/result.hpp"
#include "platform/ignore/kind.hpp"

namespace tevo::platform::ignore {

// One thing the walk found: its path relative to the root ("/"-separated) and its kind.
struct Entry {
  std::string path;
  Kind kind = Kind::file;

  bool operator==(const Entry&) const = default;
};

// Every file, folder and symbolic link below `root` that the ignore rules (see Rules) keep,
// hidden ones included. ".git" is neither listed nor entered; an ignored folder is neither
// listed nor entered; a symbolic link is listed and never followed; a folder that cannot be
// read is listed without its contents; sockets, FIFOs and devices are left out, as git leaves
// them out. A folder's entries come in byte order of their names, before those of its
// subfolders. Fails only when `root` cannot be read as a folder, with the reason.
Result<std::vector<Entry>> walk(const std::filesystem::path& root);

}  // namespace tevo::platform::ignore
