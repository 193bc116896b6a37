#pragma once
// The grammar's shapes read the way Rust's own syntax tree reads them: a method call is a
// call whose function is a field access, a path is a chain of scoped identifiers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rust/syntax.hpp"

namespace tevo::rust {

struct MethodCall {
  syntax::Node receiver;
  std::string_view method;
  syntax::Node arguments;
};

// `receiver.method(arguments)`, with or without a turbofish; nothing for other nodes.
std::optional<MethodCall> as_method_call(syntax::Node call);

// The segment identifiers of a path (`a::b::C`, `crate::x`, `Vec::<T>::new`, `u8`),
// generic arguments dropped; nothing when the node is not a plain path.
std::optional<std::vector<std::string_view>> path_segments(syntax::Node path);

// The arguments of a call or method call, comments left out.
std::vector<syntax::Node> arguments_of(syntax::Node arguments);

// Segments joined with "::".
std::string joined(const std::vector<std::string_view>& segments);

}  // namespace tevo::rust
