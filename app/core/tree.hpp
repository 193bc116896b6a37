#pragma once
// The project tree: a repository's source files, each marked against the current commit as
// added, modified, deleted or the same, found by hashing the working files as git hashes
// blobs, never by asking git for its status. A file's hash is reused while its size and
// modification time stay the same, and the commit's listing while the commit does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"

namespace tevo::app::tree {

struct Entry {
  std::string path;                 // relative to the root, "/"-separated
  std::optional<std::string> blob;  // the working file's blob id; nothing when deleted
  std::string change;               // "added", "modified", "deleted" or "same"
  std::uint64_t bytes = 0;
};

struct Tree {
  std::string root;
  std::string id;  // "tree:" and 16 hex digits: the fingerprint of paths and blob ids
  std::optional<std::string> head;    // the commit's short id
  std::optional<std::string> branch;  // nothing when HEAD is detached or unreadable
  std::vector<Entry> entries;     // by path, in byte order
  std::uint64_t added = 0;
  std::uint64_t modified = 0;
  std::uint64_t deleted = 0;
  bool clean = false;  // the commit's listing is known and nothing changed
  std::uint64_t ms = 0;
};

// Whether the text after the last "." of `path` (all of it when there is none) is one of the
// source extensions, in any letter case.
bool is_source(std::string_view path);

// The listing of the folder `root`, or "<root> is not a folder".
Result<Tree> scan(const std::string& root);

// Empties both caches, so that the next listing hashes every file and asks git again.
void forget();

nlohmann::ordered_json to_json(const Tree& tree);

}  // namespace tevo::app::tree
