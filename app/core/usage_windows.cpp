/*
 * Turns the usage limits found in JSON into labelled windows with an optional share and reset
 * time. claude_windows first collects windows from the object's own members, then merges in the
 * per-model entries of its "limits" array by label. A share or time that cannot be read leaves
 * that field empty and keeps the window, while an unknown name or a wrong shape drops the entry.
 * codex_label stands apart and works from a length in minutes alone.
 */
#include "app/core/usage_windows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/core/rfc3339.hpp"
#include "engine/base/json_member.hpp"
#include "engine/base/lines.hpp"

namespace tevo::app::usage {
namespace {

using nlohmann::json;

// Both sources build labels from this prefix, so member "seven_day_opus" ("Weekly · opus") and
// display name "Opus" ("Weekly · Opus") meet in same_label.
constexpr std::string_view weekly_of = "Weekly \u00B7 ";

std::optional<double> percent(const json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double share = value->get<double>();
  // NaN compares false with both bounds, so the range test alone would let it through.
  if (!std::isfinite(share) || share < 0 || share > 100) return std::nullopt;
  return share;
}

std::optional<std::int64_t> reset_time(const json* value) { return value == nullptr ? std::nullopt : timestamp(*value); }

bool same_label(std::string_view a, std::string_view b) {
  // Folds ASCII letters only; other bytes, such as those of the middle dot, must match exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string> member_label(const std::string& name) {
  if (name == "five_hour") return "5-hour";
  if (name == "seven_day") return "Weekly";
  constexpr std::string_view prefix = "seven_day_";
  if (!name.starts_with(prefix) || name == "seven_day_breakdown") return std::nullopt;
  std::string rest = name.substr(prefix.size());
  std::ranges::replace(rest, '_', ' ');
  return std::string(weekly_of) + rest;
}

// A weekly window scoped to one model, from an element of the "limits" array.
std::optional<Window> scoped_window(const json& element) {
  // A missing "kind" or "group" reads as JSON null, which equals neither string, so the element is
  // turned down.
  if (!element.is_object() || element.value("kind", json()) != "weekly_scoped" || element.value("group", json()) != "weekly") {
    return std::nullopt;
  }
  // A null from one step is carried through the next ones, so a single check at the end covers the
  // whole path.
  const json* name = member(element, "scope");
  name = name == nullptr ? nullptr : member(*name, "model");
  name = name == nullptr ? nullptr : member(*name, "display_name");
  if (name == nullptr || !name->is_string()) return std::nullopt;
  const std::string_view shown = trimmed(name->get_ref<const std::string&>());
  if (shown.empty()) return std::nullopt;
  return Window{std::string(weekly_of) + std::string(shown), percent(member(element, "percent")),
                reset_time(member(element, "resets_at"))};
}

}  // namespace

std::optional<std::int64_t> timestamp(const json& value) {
  // is_number_integer is also true for unsigned values, which are left to the branch below.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    const auto seconds = value.get<std::int64_t>();
    return seconds > 0 ? std::optional(seconds) : std::nullopt;
  }
  if (value.is_number_unsigned()) {
    const auto seconds = value.get<std::uint64_t>();
    // Without the upper bound a value above 2^63 - 1 would turn negative in the cast.
    if (seconds > 0 && seconds <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(seconds);
    }
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  const auto instant = parse_rfc3339(value.get_ref<const std::string&>());
  return instant && instant->seconds > 0 ? std::optional(instant->seconds) : std::nullopt;
}

std::vector<Window> claude_windows(const json& limits, std::string_view key) {
  std::vector<Window> windows;
  if (!limits.is_object()) return windows;
  for (const auto& [name, value] : limits.items()) {
    const auto label = member_label(name);
    if (!label || !value.is_object()) continue;
    windows.push_back({*label, percent(member(value, key)), reset_time(member(value, "resets_at"))});
  }
  const json* scoped = member(limits, "limits");
  if (scoped == nullptr || !scoped->is_array()) return windows;
  for (const json& element : *scoped) {
    auto window = scoped_window(element);
    if (!window) continue;
    // The search also covers windows added from this array, so the last of several equal labels
    // wins. The replacement keeps the old position but takes over every field, even an empty
    // share.
    const auto same = std::ranges::find_if(windows, [&](const Window& held) { return same_label(held.label, window->label); });
    if (same != windows.end()) {
      *same = std::move(*window);
    } else {
      windows.push_back(std::move(*window));
    }
  }
  return windows;
}

std::string codex_label(std::optional<std::uint64_t> minutes, bool primary) {
  // Zero must be caught here, since it divides evenly by 1440 and would read "0-day".
  if (!minutes || *minutes == 0) return primary ? "Primary" : "Secondary";
  if (*minutes == 300) return "5-hour";
  // Tested before the whole-day case, which would call 10080 minutes "7-day". Further down, 2880
  // gives "2-day", 90 gives "90-minute" and 120 gives "2-hour".
  if (*minutes == 10080) return "Weekly";
  if (*minutes % 1440 == 0) return fmt::format("{}-day", *minutes / 1440);
  if (*minutes % 60 != 0) return fmt::format("{}-minute", *minutes);
  return fmt::format("{}-hour", *minutes / 60);
}

}  // namespace tevo::app::usage
