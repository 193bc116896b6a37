#pragma once
// Comparing two rule configurations: setting by setting, whether the second makes the
// standard stricter, more lenient, or cannot be judged, with the reason.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/score/config.hpp"

namespace tevo::score {

enum class Direction : std::uint8_t { tighter, looser, unclear };

// "tighter", "looser" or "unclear".
std::string_view to_string(Direction direction);

struct Change {
  std::string rule;   // empty for min_score and exclude
  std::string field;  // "min_score", "exclude", "enabled", "weight", "free", "full", "params.<name>", "category", "rule"
  std::string before;
  std::string after;
  Direction direction = Direction::unclear;
  std::string why;
  bool operator==(const Change&) const = default;
};

// {rule, field, before, after, direction, why}, in that order.
nlohmann::ordered_json to_json(const Change& change);

// What changes from `before` to `after`: min_score, then exclude, then each rule in id order.
// Equal configurations give nothing.
std::vector<Change> compare(const Config& before, const Config& after);

}  // namespace tevo::score
