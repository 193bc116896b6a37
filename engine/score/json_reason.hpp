#pragma once
// The JSON reader's own words for a failure, as rule-file messages quote them.

#include <string>

#include <nlohmann/json.hpp>

namespace tevo::score {

// The message without its "[json.exception.parse_error.101] " tag: "parse error at line 1,
// column 2: ...".
std::string reader_reason(const nlohmann::json::exception& error);

}  // namespace tevo::score
