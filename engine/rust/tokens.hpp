#pragma once
// Syntax printed back as tokens, spaced the way Rust's token-stream printer spaces them:
// one space between tokens, none inside "(" and "[" delimiters, "{ x }" for braces, and the
// source's own spacing of punctuation inside macro bodies and attribute arguments.

#include <string>

#include "engine/rust/syntax.hpp"

namespace tevo::rust::syntax {

// The node's tokens. Comments are dropped; doc comments print as `# [doc = "..."]`.
std::string print_tokens(Node node);

// A function body's tokens, without the inner attributes that open it.
std::string print_body(Node block);

}  // namespace tevo::rust::syntax
