#pragma once
// Reading attributes: `#[name(arguments)]` items and `#![...]` inner ones.

#include <optional>
#include <string>
#include <vector>

#include "engine/rust/syntax.hpp"

namespace tevo::rust {

// The attribute's path when it is a single identifier (`allow`, `cfg`); nothing otherwise,
// and for nodes that are not attribute items.
std::optional<std::string_view> attribute_name(const syntax::Node& attribute_item);

// The attribute's arguments read as a comma-separated list of paths ("clippy::all"),
// stopping at the first element that is not a plain path; the path that stopped it is kept.
std::vector<std::string> attribute_paths(const syntax::Node& attribute_item);

}  // namespace tevo::rust
