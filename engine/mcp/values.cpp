#include "engine/mcp/values.hpp"

namespace tevo::mcp {

std::string json_text(const nlohmann::json& value, int indent) {
  // A file name or quoted line that is not UTF-8 must not make the answer throw.
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tevo::mcp
