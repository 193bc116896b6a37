#pragma once
// A file kept although part of an item in it could not be read, said rather than passed over:
// the facts of that item lack what the error hides.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/rust/syntax.hpp"

namespace tevo::rust {

struct PartlyRead {
  std::string path;          // repository-relative
  std::uint32_t line = 0;    // of the item's first error, 1-based
  std::uint32_t column = 0;  // 0-based, in characters
  std::string item;          // the innermost item holding it: "fn parse", "impl Display for Foo"

  auto operator<=>(const PartlyRead&) const = default;
};

// One per item of `file` that holds an error, at the first error inside it, in source order.
// An item of an impl, trait, module or extern block is its own; an error outside any item (in
// a dangling attribute) names the attribute. Nothing for a file without errors.
std::vector<PartlyRead> partly_read(const std::string& path, const syntax::File& file);

}  // namespace tevo::rust
