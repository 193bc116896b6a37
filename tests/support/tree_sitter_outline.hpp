#pragma once
// The tree-sitter grammar's tree for a text, printed as our own parser's trees are printed
// (engine/parse/outline.hpp), so that tests compare the two parsers line by line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevo::testing {

// The outline of the first node of `kind` that starts at byte `start` of `text`, or nothing
// when tree-sitter puts no such node there.
std::optional<std::string> tree_sitter_outline(std::string_view text, std::string_view kind, std::uint32_t start);

// The outline of the whole file, and whether tree-sitter found an error in it.
std::pair<std::string, bool> tree_sitter_file(std::string_view text);

}  // namespace tevo::testing
