#pragma once
// A tree printed one node a line, indented by depth: each named node with its field, kind and
// byte range, and the anonymous tokens that fill a field. Two parsers' outlines of the same
// text are equal exactly when their trees agree on kinds, fields and spans.

#include <string>

#include "engine/parse/tree.hpp"

namespace tevo::parse {

std::string outline(const Tree& tree);

// One line of an outline; shared with the printer of the other parser's trees.
std::string outline_line(std::size_t depth, std::string_view field, std::string_view kind, bool named, bool missing,
                         std::uint32_t start, std::uint32_t end);

}  // namespace tevo::parse
