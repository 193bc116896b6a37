#pragma once
// Reading JSON from outside without trusting its shape.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tevo {

// The member `key` of `value` when `value` is an object that has it; otherwise null.
inline const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// `value` as a whole number from 0 to `most`, however the JSON value happens to store it;
// nothing for any other value (a negative, a fraction, text).
inline std::optional<std::uint64_t> whole_number(const nlohmann::json& value, std::uint64_t most) {
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= most) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
      static_cast<std::uint64_t>(value.get<std::int64_t>()) <= most) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

}  // namespace tevo
