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

// The language edition a file is written in: a few words read differently from one to the next
// (`gen` opens a block only from 2024; `dyn` is a name in 2015).
enum class Edition : std::uint8_t { rust2015, rust2018, rust2021, rust2024 };

// The edition a manifest names ("2015" ... "2024"); 2015, cargo's default, for any other text.
Edition edition_named(std::string_view name);
std::string_view name_of(Edition edition);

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
Parsed parse_block(std::string_view text, std::uint32_t at, Edition edition);

// A whole file: its `source_file` node holds the items, attributes and comments. Never fails;
// an ERROR node directly in the source file means its item list is broken.
Parsed parse_file(std::string_view text, Edition edition);

// `tokens` (a macro body's, see `macro_body_tokens`) read as comma-separated expressions, the
// root's children; nothing when they hold anything else or any error.
std::optional<Parsed> parse_expressions(std::string_view text, std::vector<Token> tokens, Edition edition);

}  // namespace tevo::parse
