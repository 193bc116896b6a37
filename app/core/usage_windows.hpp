#pragma once
// The usage windows an agent's own files describe, as the terminal shows them: a label, the
// share used, when the window resets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tevo::app::usage {

struct Window {
  std::string label;
  std::optional<double> used_percent;   // 0 to 100
  std::optional<std::int64_t> resets_at;  // seconds since the Unix epoch

  bool operator==(const Window&) const = default;
};

// Seconds since the Unix epoch from an integer above 0, or from RFC 3339 text naming an
// instant after the epoch (its fraction dropped); nothing for anything else.
std::optional<std::int64_t> timestamp(const nlohmann::json& value);

// The windows of a Claude Code limits object, whose members' shares sit under `key`
// ("used_percentage" or "utilization"): "five_hour", "seven_day" and "seven_day_<name>"
// members in name order, then weekly windows scoped to a model from its "limits" array, each
// replacing the window of the same label (letter case aside) or added after them.
std::vector<Window> claude_windows(const nlohmann::json& limits, std::string_view key);

// The label of a Codex window `minutes` long; `primary` names the nameless first window.
std::string codex_label(std::optional<std::uint64_t> minutes, bool primary);

}  // namespace tevo::app::usage
