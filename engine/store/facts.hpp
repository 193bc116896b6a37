#pragma once
// The fact stream read back into memory.

#include <string>
#include <string_view>
#include <vector>

#include "engine/schema/fact.hpp"

namespace tevo::facts {

struct Stream {
  std::vector<schema::Node> nodes;  // every node line, in stream order
  std::vector<schema::Edge> edges;  // every edge line, in stream order
  std::string schema;               // of the last header; empty without one
  std::string root;                 // of the last header; empty without one

  // Reads a whole NDJSON stream. Never fails: blank lines and lines that are not a valid
  // record (bad JSON, nesting deeper than 64 levels, unknown tag or kind, missing field, wrong
  // type) are skipped silently.
  static Stream from_ndjson(std::string_view text);
};

}  // namespace tevo::facts
