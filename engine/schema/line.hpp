#pragma once
// The exact line format: compact JSON, keys in declaration order with the tag "t" first,
// defaults left out ("col" of (0, 0), static source, proven confidence, empty lists and maps).

#include <string>

#include "engine/schema/fact.hpp"

namespace tevo::schema {

// Append one record's JSON text to `out`, without the line feed.
void append_json(std::string& out, const Header& header);
void append_json(std::string& out, const Node& node);
void append_json(std::string& out, const Edge& edge);
void append_json(std::string& out, const Fact& fact);

}  // namespace tevo::schema
