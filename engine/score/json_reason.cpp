/*
 * Strips the bracketed tag that nlohmann::json puts before its exception texts; a text without one
 * is returned whole.
 */
#include "engine/score/json_reason.hpp"

#include <string_view>

namespace tevo::score {

std::string reader_reason(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with('[')) {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace tevo::score
