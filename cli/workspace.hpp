#pragma once
// Which workspace a command line means: PATH as given, else found upward as cargo finds it.

#include <optional>
#include <string>

#include "engine/base/result.hpp"

namespace tevo::cli {

// The workspace root for PATH (the current folder when absent), absolute with "." and ".."
// removed lexically and links kept as written; a path to a Cargo.toml names its folder. PATH
// itself when a Cargo.toml sits in it or below it; else the nearest folder above holding one,
// or the workspace root above that which takes it as a member. Fails with "<path>: No such
// file or directory" or "no Cargo.toml in <path>, below it or above it".
Result<std::string> workspace_root(const std::optional<std::string>& path);

}  // namespace tevo::cli
