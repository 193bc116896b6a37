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

}  // namespace tevo::parse
