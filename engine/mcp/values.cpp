#include "engine/mcp/values.hpp"

namespace tevo::mcp {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string json_text(const nlohmann::json& value, int indent) {
  // A file name or quoted line that is not UTF-8 must not make the answer throw.
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tevo::mcp
