#pragma once
// Test helper: a source file set held in memory, rooted at "/repo".

#include <string>
#include <utility>
#include <vector>

#include "engine/vfs/vfs.hpp"

namespace tevo::testing_support {

// Paths and their texts, in any order.
using Files = std::vector<std::pair<std::string, std::string>>;

inline vfs::Vfs snapshot_of(const Files& files) {
  vfs::Vfs::Files entries;
  for (const auto& [path, text] : files) entries.insert_or_assign(path, vfs::FileEntry{text});
  return vfs::Vfs("/repo", std::move(entries));
}

}  // namespace tevo::testing_support
