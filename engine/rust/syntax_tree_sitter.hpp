#pragma once
// The syntax layer on tree-sitter's Rust grammar instead of our own parser: the check that
// tests and benchmarks hold our parser to. The tevo executable does not link it.

#include "engine/rust/syntax.hpp"

namespace tevo::rust::syntax {

// A parser reading with tree-sitter, behind the same `Node` view.
Parser tree_sitter_parser();

}  // namespace tevo::rust::syntax
