#pragma once
// Rust parsed by our own recursive-descent parser into a `Tree` whose node kinds and field
// names are those the syntax layer's visitors read.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/parse/lexer.hpp"
#include "engine/parse/tree.hpp"

namespace tevo::parse {

// A parse goes at most this many constructs deep, so that it never outruns its thread's stack:
// each level takes a few frames, larger under the sanitizers, and a main thread has 8 MiB.
inline constexpr std::uint32_t deepest_nesting = 1000;

struct Parsed {
  Tree tree;
  std::optional<std::uint32_t> error_at;     // byte offset of the first error, if any
  std::optional<std::uint32_t> too_deep_at;  // where nesting went past the limit: the tree is incomplete
  std::vector<Token> tokens;                 // what was read, comments included
  bool ran_out = false;                      // the text ended inside a construct left open
};

// The block that opens at byte `at` of `text` (`{` ... `}`, or a labelled block), up to its
// closing brace. Never fails: what cannot be read becomes ERROR nodes or missing tokens, and
// `error_at` says where the first one is. `text` must outlive the tree.
Parsed parse_block(std::string_view text, std::uint32_t at);

// A whole file: its `source_file` node holds the items, attributes and comments. Never fails;
// an ERROR node directly in the source file means its item list is broken.
Parsed parse_file(std::string_view text);

// `tokens` (a macro body's, see `macro_body_tokens`) read as comma-separated expressions, the
// root's children; nothing when they hold anything else or any error.
std::optional<Parsed> parse_expressions(std::string_view text, std::vector<Token> tokens);

}  // namespace tevo::parse
