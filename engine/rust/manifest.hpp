#pragma once
// The shape of the Cargo workspace in a snapshot, read from its Cargo.toml files alone:
// packages, their targets and their dependencies, as a workspace metadata document.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"
#include "engine/rust/left_out.hpp"
#include "engine/vfs/vfs.hpp"

namespace tevo::rust::manifest {

struct Workspace {
  // {"packages": [{"dependencies", "edition", "manifest_path", "name", "targets", "version"},
  // ...]} in the order packages are found; "edition" is "2015", "2018", "2021" or "2024".
  nlohmann::json metadata;
  // The member and path-dependency manifests that are not TOML or name no package, by path.
  std::vector<LeftOut> left_out;
};

// The workspace of the snapshot. Fails only when there is no manifest at all or the
// workspace manifest is missing or invalid; any other problem drops that package or entry.
Result<Workspace> read(const vfs::Vfs& snapshot);

// Whether the manifest `text` declares a workspace whose members take `folder`, a path
// relative to the manifest's own folder: listed or matched by a `*` pattern, and not
// excluded. False when the text is not TOML or declares no workspace.
bool workspace_takes(std::string_view text, std::string_view folder);

// "folder/relative" with leading "./" of `relative` and trailing "/" of `folder` removed;
// just `relative` when `folder` is empty.
std::string join(std::string_view folder, std::string_view relative);

// A manifest's relative path made relative to the root: "." and empty pieces dropped, ".."
// taking one folder off (never above the root). resolve("crates/a", "../b") is "crates/b".
std::string resolve(std::string_view base, std::string_view relative);

// A target's name from its file: src/bin/gen.rs gives gen, src/bin/tool/main.rs gives tool.
std::string stem(std::string_view path);

// The target files Cargo finds by itself in `folder`, in path order: its direct ".rs" files
// and its sub-folders' "main.rs" files. (Cargo calls this automatic target discovery.)
std::vector<std::string> auto_paths(const vfs::Vfs& snapshot, std::string_view folder);

// Adds {"kind": [kind], "name": name, "src_path": path} to `list` when the snapshot holds the
// file and no target in the list has that file already: the first target for a file wins.
void targets(const vfs::Vfs& snapshot, nlohmann::json& list, std::string_view name,
             std::string_view kind, const std::string& path);

}  // namespace tevo::rust::manifest
