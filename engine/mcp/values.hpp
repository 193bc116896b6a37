#pragma once
// Reading the JSON an agent sends without trusting its shape, and writing JSON text that never
// throws.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/base/lines.hpp"

#include "engine/base/json_member.hpp"

namespace tevo::mcp {


// `value` as compact JSON text (an `indent` of -1) or indented by `indent` spaces per level,
// keys ascending; bytes that are not UTF-8 are written as U+FFFD.
std::string json_text(const nlohmann::json& value, int indent = -1);

}  // namespace tevo::mcp
