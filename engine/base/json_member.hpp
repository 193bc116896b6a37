#pragma once
// Reading JSON from outside without trusting its shape.

#include <string_view>

#include <nlohmann/json.hpp>

namespace tevo {

// The member `key` of `value` when `value` is an object that has it; otherwise null.
inline const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

}  // namespace tevo
