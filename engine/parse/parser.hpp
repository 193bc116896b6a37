#pragma once
// Rust parsed by our own recursive-descent parser into a `Tree` whose node kinds and field
// names are those the syntax layer's visitors read.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/parse/tree.hpp"

namespace tevo::parse {

struct Parsed {
  Tree tree;
  std::optional<std::uint32_t> error_at;  // byte offset of the first error, if any
  bool too_deep = false;                  // nesting went past the limit; the tree is incomplete
};

// The block that opens at byte `at` of `text` (`{` ... `}`, or a labelled block), up to its
// closing brace. Never fails: what cannot be read becomes ERROR nodes or missing tokens, and
// `error_at` says where the first one is. `text` must outlive the tree.
Parsed parse_block(std::string_view text, std::uint32_t at);

// A whole file: its `source_file` node holds the items, attributes and comments. Never fails;
// an ERROR node directly in the source file means its item list is broken.
Parsed parse_file(std::string_view text);

// The text between `from` and `to` read as comma-separated expressions (a macro body between
// its delimiters), the root's children; nothing when it holds anything else or any error.
std::optional<Parsed> parse_expressions(std::string_view text, std::uint32_t from, std::uint32_t to);

}  // namespace tevo::parse
