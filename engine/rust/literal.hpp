#pragma once

#include <optional>
#include <string>

#include "engine/rust/syntax.hpp"

namespace tevo::rust::syntax {

// The value of a string literal node ("..." or r#"..."#) with escapes resolved, or nothing
// for any other node, byte and C strings included.
std::optional<std::string> string_value(Node literal);

}  // namespace tevo::rust::syntax
