/*
 * Turns parsed JSON into settings, projects, scores and recent entries, and back. Reading goes
 * through take, which picks a convert overload by the type of the field and, on a mismatch, words
 * the message with shape_of; first_of then chooses which trouble to report. Members of settings
 * and projects that are not known here are kept in `unknown` and written back after the known
 * ones. One trouble fails the whole record or list, so a caller gets no half-read result.
 */
#include "app/core/records.hpp"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "engine/base/json_member.hpp"

namespace tevo::app {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Scores = std::map<std::string, std::uint32_t>;

// Another JSON type is refused, not converted: a number does not become text.
bool convert(const json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

bool convert(const json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

// One item that is not a text refuses the whole list. `out` may then hold the items before it, so
// it is of no use after a false.
bool convert(const json& value, std::vector<std::string>& out) {
  if (!value.is_array()) return false;
  out.clear();
  for (const json& item : value) {
    if (!item.is_string()) return false;
    out.push_back(item.get<std::string>());
  }
  return true;
}

bool convert(const json& value, std::uint64_t& out) {
  const auto number = whole_number(value, std::numeric_limits<std::uint64_t>::max());
  if (number) out = *number;
  return number.has_value();
}

bool convert(const json& value, Scores& out) {
  // The reason scores_from gives is dropped here; take reports the sentence from shape_of in its
  // place.
  auto scores = scores_from(value);
  if (scores) out = std::move(*scores);
  return scores.has_value();
}

template <class T>
bool convert(const json& value, std::optional<T>& out) {
  // Converting into `inner` first leaves `out` as it was on a failure. The overloads for the inner
  // types have to stand above this template: their parameters are library types, so later ones in
  // this namespace would not be found.
  T inner{};
  if (!convert(value, inner)) return false;
  out = std::move(inner);
  return true;
}

// The argument just selects the overload by the type of the field; its value is not used.
std::string_view shape_of(const std::string&) { return "text"; }
std::string_view shape_of(bool) { return "true or false"; }
std::string_view shape_of(const std::vector<std::string>&) { return "a list of texts"; }
std::string_view shape_of(std::uint64_t) { return "a whole number of at least 0"; }
std::string_view shape_of(const std::optional<std::uint64_t>&) { return "a whole number of at least 0"; }
std::string_view shape_of(const std::optional<Scores>&) { return "an object of whole numbers from 0 to 4294967295"; }

// Reads the member `key` of `object` into `out` when it is there; why not, when it has
// another shape. An absent member leaves `out` as it was.
template <class T>
std::optional<std::string> take(const json& object, std::string_view what, std::string_view key, T& out) {
  const json* value = member(object, key);
  if (value == nullptr || convert(*value, out)) return std::nullopt;
  return fmt::format("`{}.{}` must be {}", what, key, shape_of(out));
}

// The members of `object` not named in `known`, in key order.
template <std::size_t N>
json unknown_members(const json& object, const std::array<std::string_view, N>& known) {
  // Starts as an object, so that a record without unknown members gives {} and not null.
  json unknown = json::object();
  for (const auto& [key, value] : object.items()) {
    if (std::ranges::find(known, key) == known.end()) unknown[key] = value;
  }
  return unknown;
}

void append_unknown(ordered_json& out, const json& unknown) {
  // Assigning by key replaces a member of the same name already in `out`, so `unknown` must not
  // hold a name that to_json writes itself.
  for (const auto& [key, value] : unknown.items()) out[key] = value;
}

// The braces at the callers have run every take, from left to right, before this starts. With
// several wrong members, the one listed first is reported.
std::optional<std::string> first_of(std::initializer_list<std::optional<std::string>> troubles) {
  for (const auto& trouble : troubles) {
    if (trouble) return trouble;
  }
  return std::nullopt;
}

}  // namespace

Result<Settings> settings_from(const json& value, std::string_view what) {
  if (!value.is_object()) return fail(fmt::format("`{}` must be an object", what));
  Settings settings;
  if (auto trouble = first_of({take(value, what, "theme", settings.theme), take(value, what, "watch", settings.watch),
                               take(value, what, "only_changed", settings.only_changed),
                               take(value, what, "onboarded", settings.onboarded),
                               take(value, what, "language", settings.language), take(value, what, "mcp", settings.mcp),
                               take(value, what, "terminal_dock", settings.terminal_dock)})) {
    return fail(*trouble);
  }
  // An absent member leaves the default in place, which is checked here too and so has to be one
  // of these two.
  if (settings.terminal_dock != "bottom" && settings.terminal_dock != "right") {
    return fail(fmt::format(R"(`{}.terminal_dock` must be "bottom" or "right")", what));
  }
  // Has to name every member read above. One left out would also land in `unknown`, and on writing
  // its old value would replace the current one.
  static constexpr std::array<std::string_view, 7> known = {"theme",    "watch", "only_changed", "onboarded",
                                                            "language", "mcp",   "terminal_dock"};
  settings.unknown = unknown_members(value, known);
  return settings;
}

Result<Project> project_from(const json& value, std::string_view what) {
  if (!value.is_object()) return fail(fmt::format("`{}` must be an object", what));
  Project project;
  // No member is required: {} gives a project with its defaults, the path included.
  if (auto trouble = first_of({take(value, what, "path", project.path),
                               take(value, what, "only_changed", project.only_changed),
                               take(value, what, "rules_decided", project.rules_decided),
                               take(value, what, "rules_tracked", project.rules_tracked)})) {
    return fail(*trouble);
  }
  static constexpr std::array<std::string_view, 4> known = {"path", "only_changed", "rules_decided", "rules_tracked"};
  project.unknown = unknown_members(value, known);
  return project;
}

Result<Scores> scores_from(const json& value, std::string_view what) {
  if (!value.is_object()) return fail(fmt::format("`{}` must be an object", what));
  Scores scores;
  for (const auto& [category, points] : value.items()) {
    // The bound makes the narrowing below exact: 4294967295 is stored, 4294967296 is refused.
    const auto number = whole_number(points, std::numeric_limits<std::uint32_t>::max());
    if (!number) return fail(fmt::format("`{}.{}` must be a whole number from 0 to 4294967295", what, category));
    scores[category] = static_cast<std::uint32_t>(*number);
  }
  return scores;
}

Result<std::vector<Recent>> recent_from(const json& value) {
  if (!value.is_array()) return fail("the recent list must be an array");
  std::vector<Recent> recent;
  for (const json& item : value) {
    Recent entry;
    // take lets an absent member pass, so the required ones are looked for first. {"path": 5}
    // therefore fails with "`recent.at` is missing" and not with the shape of the path.
    for (const char* required : {"path", "at", "name"}) {
      if (member(item, required) == nullptr) return fail(fmt::format("`recent.{}` is missing", required));
    }
    // scores and scored_at may be absent. Other members of an entry are ignored and, unlike those
    // of settings, not written back.
    if (auto trouble = first_of({take(item, "recent", "path", entry.path), take(item, "recent", "at", entry.at),
                                 take(item, "recent", "name", entry.name), take(item, "recent", "scores", entry.scores),
                                 take(item, "recent", "scored_at", entry.scored_at)})) {
      return fail(*trouble);
    }
    recent.push_back(std::move(entry));
  }
  return recent;
}

ordered_json to_json(const Settings& settings) {
  // ordered_json keeps the members in the order given here, where plain json would sort them by
  // key.
  ordered_json out = {{"theme", settings.theme},       {"watch", settings.watch},
                      {"only_changed", settings.only_changed}, {"onboarded", settings.onboarded},
                      {"language", settings.language}, {"mcp", settings.mcp},
                      {"terminal_dock", settings.terminal_dock}};
  append_unknown(out, settings.unknown);
  return out;
}

ordered_json to_json(const Project& project) {
  ordered_json out = {{"path", project.path},
                      {"only_changed", project.only_changed},
                      {"rules_decided", project.rules_decided},
                      {"rules_tracked", project.rules_tracked}};
  append_unknown(out, project.unknown);
  return out;
}

ordered_json to_json(const std::vector<Recent>& recent) {
  // Starts as an array, so that an empty list is written as [] and not as null.
  ordered_json out = ordered_json::array();
  for (const Recent& entry : recent) {
    ordered_json item = {{"path", entry.path}, {"at", entry.at}, {"name", entry.name}};
    // Left out when empty, not written as null, so reading the list back leaves the optional empty
    // again.
    if (entry.scores) item["scores"] = *entry.scores;
    if (entry.scored_at) item["scored_at"] = *entry.scored_at;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace tevo::app
