/*
 * Builds the scoring configuration in layers: the built-in rules, then a JSON rule file if there
 * is one, then environment variables, and last a range check over the combined result. The file's
 * text is parsed with repeated keys marked, turned into patches whose unset members change
 * nothing, and laid over the rules. The environment comes after the file and so wins over it. An
 * error ends the work with a message, while input that is merely unknown becomes a warning on the
 * configuration. Each rule also carries the origin of its latest change.
 */
#include "engine/score/config.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "engine/base/json_fault.hpp"
#include "engine/base/numbers.hpp"
#include "engine/base/text_file.hpp"
#include "engine/score/json_reason.hpp"
#include "engine/base/utf8.hpp"

// POSIX provides this list but leaves its declaration to the program. Names can be listed through
// it, which getenv cannot do.
extern char** environ;

namespace tevo::score {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ---- reading a rule file ----------------------------------------------------------------

// The JSON reader keeps the last of two equal keys silently. While reading, an object that
// repeats a key gets this extra member naming the key; the reader of every object a rule file
// gives meaning to refuses it. A lone 0xFF byte cannot come out of valid JSON text, so the
// marker never collides with a real key. Objects whose contents are ignored (an `editor`
// section, unknown members) are never looked at, repeated keys or not.
constexpr std::string_view repeated_marker = "\xFF";

// Checks the text for faults and excessive depth first, then parses it with a callback that
// follows the objects being read. The result may hold marker members, so each reader of an object
// must call `refuse_repeats` before using its members.
Result<json> parse_json(std::string_view text) {
  if (auto fault = json_fault(text, rule_file_depth)) return fail(*fault);
  // State of one object still being read. The stack holds one for each level of nesting, so the
  // same key in an outer and an inner object is no repeat.
  struct Open {
    std::set<std::string, std::less<>> keys;
    std::optional<std::string> repeated;
  };
  std::vector<Open> open_objects;
  const json::parser_callback_t track = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.empty() && parsed.is_string()) {
          Open& current = open_objects.back();
          const auto& key = parsed.get_ref<const std::string&>();
          // Keeps the first repeated key: for keys a, a, b, b the message names a.
          if (!current.keys.insert(key).second && !current.repeated) current.repeated = key;
        }
        break;
      // The marker can be added just now, when `parsed` is the finished object. It has to happen
      // before the pop, which throws the state away.
      case json::parse_event_t::object_end:
        if (open_objects.empty()) break;
        if (open_objects.back().repeated && parsed.is_object()) {
          parsed[std::string(repeated_marker)] = *open_objects.back().repeated;
        }
        open_objects.pop_back();
        break;
      default:
        break;
    }
    // Returning false would make the parser discard the value.
    return true;
  };
  // The parser reports errors by throwing; they are turned into a failed result here so that
  // callers have one way to handle them.
  try {
    return json::parse(text, track);
  } catch (const json::exception& error) {
    return fail(reader_reason(error));
  }
}

// Fails when `object` repeated a key in the rule file's text.
Result<void> refuse_repeats(const json& object) {
  const auto marker = object.find(repeated_marker);
  if (marker == object.end()) return {};
  return fail(fmt::format("duplicate field `{}`", marker->get<std::string>()));
}

Result<std::uint32_t> read_u32(const json& value, std::string_view what) {
  // True for non-negative whole numbers, so -1, 1.5 and 1.0 are refused, as is 4294967296, one
  // past the largest value.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= std::numeric_limits<std::uint32_t>::max()) {
      return static_cast<std::uint32_t>(number);
    }
  }
  return fail(fmt::format("`{}` must be an unsigned 32-bit integer", what));
}

// Takes whole numbers and fractions alike. Ranges are left to `validate`, which sees the final
// value.
Result<double> read_number(const json& value, std::string_view what) {
  if (!value.is_number()) return fail(fmt::format("`{}` must be a number", what));
  return value.get<double>();
}

Result<std::map<std::string, double>> read_params(const json& value, std::string_view what) {
  if (!value.is_object()) return fail(fmt::format("`{}` must be an object", what));
  // Must come before the loop, where the marker would otherwise be read as a parameter and give a
  // misleading message.
  if (auto unique = refuse_repeats(value); !unique) return fail(unique.error());
  std::map<std::string, double> params;
  for (const auto& [name, number] : value.items()) {
    auto read = read_number(number, fmt::format("{}.{}", what, name));
    if (!read) return fail(read.error());
    params.emplace(name, *read);
  }
  return params;
}

// Fills one member of a patch from `value`; null leaves it absent, as an absent key does.
Result<void> read_patch_member(RulePatch& patch, std::string_view member, const json& value,
                               const std::string& what) {
  // This lets an array skip a position: `[null, null, 5]` sets `full` alone.
  if (value.is_null()) return {};
  // A member that matches none of the names succeeds and changes nothing; reporting it is the
  // caller's task.
  if (member == "weight" || member == "free" || member == "full") {
    auto number = read_number(value, what);
    if (!number) return fail(number.error());
    (member == "weight" ? patch.weight : member == "free" ? patch.free : patch.full) = *number;
  } else if (member == "enabled") {
    if (!value.is_boolean()) return fail(fmt::format("`{}` must be true or false", what));
    patch.enabled = value.get<bool>();
  } else if (member == "category") {
    if (!value.is_string()) return fail(fmt::format("`{}` must be a string", what));
    patch.category = value.get<std::string>();
  } else if (member == "params") {
    auto params = read_params(value, what);
    if (!params) return fail(params.error());
    patch.params = std::move(*params);
  }
  return {};
}

// The order is part of the file format, because a rule written as an array is read by position:
// `[30, 1, 20]` sets weight, free and full. A new member belongs at the end, and the message about
// array length has to follow.
constexpr std::string_view patch_members[] = {"weight",  "free",     "full",
                                              "enabled", "category", "params"};

template <std::size_t N>
bool is_one_of(std::string_view key, const std::string_view (&names)[N]) {
  return std::ranges::find(names, key) != std::end(names);
}

// Members a rule's object may hold beyond the patch's own: the reason an edit recorded.
constexpr std::string_view other_patch_members[] = {"why"};

// Accepts a rule as an object or as an array. Unknown keys of an object are added to `ignored`
// with their full path and are no failure.
Result<RulePatch> read_patch(const json& value, const std::string& id, std::vector<std::string>& ignored) {
  const std::string what = "rules." + id;
  RulePatch patch;
  if (value.is_object()) {
    if (auto unique = refuse_repeats(value); !unique) return fail(unique.error());
    for (const auto& [key, member] : value.items()) {
      // `why` is accepted without a warning, but its value is not kept.
      if (!is_one_of(key, patch_members) && !is_one_of(key, other_patch_members)) ignored.push_back(what + "." + key);
      auto read = read_patch_member(patch, key, member, what + "." + key);
      if (!read) return fail(read.error());
    }
    return patch;
  }
  if (value.is_array()) {
    // Checked before the loop, which uses the same index for the names and would otherwise run
    // past them.
    if (value.size() > std::size(patch_members)) {
      return fail(fmt::format(
          "`{}` has {} elements; a rule's array holds at most 6 (weight, free, full, enabled, "
          "category, params)",
          what, value.size()));
    }
    // A short array is fine: the members it does not reach stay unset.
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::string member(patch_members[i]);
      auto read = read_patch_member(patch, member, value[i], what + "." + member);
      if (!read) return fail(read.error());
    }
    return patch;
  }
  return fail(fmt::format("`{}` must be an object or an array", what));
}

// As with rules, the order gives the positions when the whole file is an array.
constexpr std::string_view file_members[] = {"version", "rules", "min_score", "exclude"};
// Members a rule file may hold that other readers take: the file viewer's settings.
constexpr std::string_view other_file_members[] = {"editor"};

// Serves both the object and the array form. Unlike a member of a rule, null is refused here
// except for `min_score`, where it means no minimum.
Result<void> read_file_member(ConfigFile& file, std::string_view member, const json& value) {
  if (member == "version") {
    auto version = read_u32(value, member);
    if (!version) return fail(version.error());
    file.version = *version;
  } else if (member == "rules") {
    if (!value.is_object()) return fail("`rules` must be an object");
    if (auto unique = refuse_repeats(value); !unique) return fail(unique.error());
    // Repeated ids have been refused by now, so each id is added once.
    for (const auto& [id, patch_value] : value.items()) {
      auto patch = read_patch(patch_value, id, file.ignored);
      if (!patch) return fail(patch.error());
      file.rules.emplace(id, std::move(*patch));
    }
  } else if (member == "min_score") {
    if (value.is_null()) {
      file.min_score.reset();
      return {};
    }
    auto score = read_u32(value, member);
    // The shared message speaks of an integer alone, so the other permitted value is added.
    if (!score) return fail(fmt::format("{} or null", score.error()));
    file.min_score = *score;
  } else if (member == "exclude") {
    const auto refused = [] { return fail("`exclude` must be an array of strings"); };
    if (!value.is_array()) return refused();
    file.exclude.clear();
    for (const auto& prefix : value) {
      if (!prefix.is_string()) return refused();
      file.exclude.push_back(prefix.get<std::string>());
    }
  }
  return {};
}

// ---- the file system ----------------------------------------------------------------------

// The first tevo.json or .tevo.json from `start` up to the file-system root.
std::optional<fs::path> search_upward(const fs::path& start) {
  // The nearest folder wins, and within a folder `tevo.json` comes before `.tevo.json`.
  fs::path folder = start;
  // "/repo/" names the same folder as "/repo"; without this it would be tested twice.
  while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  for (;;) {
    for (const char* name : {"tevo.json", ".tevo.json"}) {
      fs::path candidate = folder / name;
      if (is_file(candidate)) return candidate;
    }
    // Ends a relative search: from `a/b` it tries `a/b`, then `a`, then the empty path, which is
    // the current folder, and goes no higher.
    if (folder.empty()) return std::nullopt;
    fs::path parent = folder.parent_path();
    // The root is its own parent; without this test the loop would not end there.
    if (parent == folder) return std::nullopt;
    folder = std::move(parent);
  }
}

// ---- the environment ----------------------------------------------------------------------

// `oversized-files` -> `OVERSIZED_FILES`, the spelling of ids and names in variable names.
std::string variable_part(std::string_view name) {
  std::string part(name);
  for (char& c : part) {
    // Plain ASCII arithmetic, so the result does not depend on the locale. Digits and other
    // characters stay as they are.
    if (c == '-') c = '_';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return part;
}

// An unsigned 32-bit decimal: an optional leading '+', then digits only.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // Tested after the sign is removed, so a lone `+` is refused as well as empty text.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value stays small enough that the next step cannot
    // overflow, however long the text is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Letter case does not matter, but any other text counts as no, including `on`, an empty value or
// one with spaces around it.
bool is_yes(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text == "true" || text == "yes" || text == "1";
}

// Reads one numeric override into `into`; whether the variable was set goes to `seen`.
Result<void> read_override(const Environment& env, const std::string& name, double& into,
                           bool& seen) {
  const auto value = env(name);
  if (!value) return {};
  // Set to true but not cleared elsewhere in this function, so one flag can collect the answer
  // over several calls.
  seen = true;
  const auto number = parse_float(lossy_utf8(*value));
  if (!number) return fail(name + " is not a number");
  // An unset variable or a failed parse leaves the earlier value untouched.
  into = *number;
  return {};
}

}  // namespace

std::string_view to_string(Origin origin) {
  // Without a default label a compiler can point out an origin that was added but not handled; the
  // return after the switch covers values outside the enumeration.
  switch (origin) {
    case Origin::Default:
      return "default";
    case Origin::Config:
      return "config";
    case Origin::Env:
      return "env";
  }
  return "default";
}

// Reads the text into patches without looking at the rule catalogue, so an unknown rule id is not
// noticed until the file is applied.
Result<ConfigFile> ConfigFile::parse(std::string_view text) {
  auto value = parse_json(text);
  if (!value) return fail(value.error());
  ConfigFile file;
  if (value->is_object()) {
    if (auto unique = refuse_repeats(*value); !unique) return fail(unique.error());
    for (const auto& [key, member] : value->items()) {
      if (!is_one_of(key, file_members) && !is_one_of(key, other_file_members) && key != repeated_marker) {
        file.ignored.push_back(key);
      }
      auto read = read_file_member(file, key, member);
      if (!read) return fail(read.error());
    }
    return file;
  }
  if (value->is_array()) {
    // Guards the lookup by index that follows.
    if (value->size() > std::size(file_members)) {
      return fail(fmt::format(
          "the rule file's array has {} elements; it holds at most 4 (version, rules, "
          "min_score, exclude)",
          value->size()));
    }
    // Missing trailing elements keep the defaults of `ConfigFile`.
    for (std::size_t i = 0; i < value->size(); ++i) {
      auto read = read_file_member(file, file_members[i], (*value)[i]);
      if (!read) return fail(read.error());
    }
    return file;
  }
  return fail("a rule file must be a JSON object or array");
}

// Puts the path in front of the reason, so callers pass this error on as it is. The size limit is
// applied by the read.
Result<std::string> read_rule_file(const fs::path& path) {
  auto text = read_text(path, rule_file_bytes);
  if (!text) return fail(shown(path) + ": " + text.error());
  return text;
}

Environment process_environment() {
  return Environment{
      [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        // Copied at once, since a later change to the environment may overwrite what the pointer
        // refers to.
        return std::string(value);
      },
      [] {
        std::vector<std::string> names;
        // The list ends with a null pointer, and the list pointer itself can be null when the
        // environment has been cleared.
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
          const std::string_view text = *entry;
          // An entry without `=` is taken whole as a name.
          names.emplace_back(text.substr(0, text.find('=')));
        }
        return names;
      }};
}

Environment environment_of(std::map<std::string, std::string> variables) {
  // Both functions, and copies of them, share one unchanging map that lives as long as the last of
  // them.
  auto shared = std::make_shared<const std::map<std::string, std::string>>(std::move(variables));
  return Environment{
      [shared](const std::string& name) -> std::optional<std::string> {
        const auto found = shared->find(name);
        if (found == shared->end()) return std::nullopt;
        return found->second;
      },
      [shared] {
        std::vector<std::string> names;
        for (const auto& [name, value] : *shared) names.push_back(name);
        return names;
      }};
}

Config Config::built_in() {
  Config config;
  config.rules = defaults();
  // Gives each rule an origin from the start, which later layers overwrite.
  for (const auto& [id, rule] : config.rules) config.origins.emplace(id, Origin::Default);
  return config;
}

std::optional<fs::path> Config::rule_file(const std::optional<fs::path>& explicit_file, const fs::path& start,
                                          const Environment& env) {
  // A file given by the caller comes first, then TEVO_CONFIG, then the search upward. Whether the
  // file exists is found out on reading it.
  if (explicit_file) return explicit_file;
  // Named by the environment, the file is used as it stands: a missing one is an error,
  // not a reason to search.
  if (auto named = env("TEVO_CONFIG")) return fs::path(*named);
  return search_upward(start);
}

Result<Config> Config::resolve(const std::optional<fs::path>& explicit_file, const fs::path& start,
                               const Environment& env) {
  Config config = built_in();
  // Having no rule file is normal and leaves the built-in rules in place.
  if (const auto chosen = rule_file(explicit_file, start, env)) {
    const std::string label = shown(*chosen);
    auto text = read_rule_file(*chosen);
    if (!text) return fail(text.error());
    auto file = ConfigFile::parse(*text);
    // Parsing knows nothing of the path, so it is added here; the read error above already has it.
    if (!file) return fail(label + ": " + file.error());
    if (auto applied = config.apply_file(*file, label); !applied) return fail(applied.error());
    // Set after the file has been applied in full.
    config.config_path = *chosen;
  }
  if (auto applied = config.apply_env(env); !applied) return fail(applied.error());
  // Runs last because a pair of thresholds may be split between layers: `free` from the file and
  // `full` from a variable have to fit together.
  if (auto valid = config.validate(); !valid) return fail(valid.error());
  return config;
}

// The same layers for text already in hand: it searches no folders, does not consult TEVO_CONFIG
// and leaves the path unset. Without text the built-in rules and the environment remain.
Result<Config> Config::from_text(std::optional<std::string_view> text, const Environment& env) {
  Config config = built_in();
  if (text) {
    auto file = ConfigFile::parse(*text);
    if (!file) return fail(file.error());
    if (auto applied = config.apply_file(*file, "configuration"); !applied) {
      return fail(applied.error());
    }
  }
  if (auto applied = config.apply_env(env); !applied) return fail(applied.error());
  if (auto valid = config.validate(); !valid) return fail(valid.error());
  return config;
}

// Applies patches in order of id and stops at the first unknown rule, leaving the earlier ones
// applied. The callers here discard the configuration in that case.
Result<void> Config::apply_file(const ConfigFile& file, std::string_view label) {
  if (file.version >= 2) {
    return fail(fmt::format("{}: config version {} is newer than this build understands (1)",
                            label, file.version));
  }
  for (const std::string& member : file.ignored) {
    warnings.push_back(fmt::format("{}: `{}` means nothing to tevo, so it is ignored", label, member));
  }
  // A fresh copy of the defaults tells which parameters each rule really has. The lookup by id
  // further down cannot fail, because rules themselves come from the same catalogue.
  const auto catalogue = defaults();
  for (const auto& [id, patch] : file.rules) {
    const auto found = rules.find(id);
    if (found == rules.end()) {
      return fail(fmt::format(
          "{}: no rule named '{}'. Run `tevo score --explain` for the list.", label, id));
    }
    for (const auto& [name, value] : patch.params) {
      if (!catalogue.at(id).params.contains(name)) {
        // A warning only: the parameter is still stored below and appears in the output.
        warnings.push_back(fmt::format("{}: `rules.{}.params.{}` is no parameter of {}, so nothing reads it", label, id,
                                       name, id));
      }
    }
    Rule& rule = found->second;
    if (patch.weight) rule.weight = *patch.weight;
    if (patch.free) rule.free = *patch.free;
    if (patch.full) rule.full = *patch.full;
    if (patch.enabled) rule.enabled = *patch.enabled;
    if (patch.category) rule.category = *patch.category;
    // Replaces a default of the same name, where a plain insert would keep the old value.
    for (const auto& [name, value] : patch.params) rule.params.insert_or_assign(name, value);
    // Recorded for a rule that the file mentions at all, even with an empty object.
    origins[id] = Origin::Config;
  }
  // Taken over whole, so a file that leaves these out resets them to what `ConfigFile` starts
  // with.
  min_score = file.min_score;
  exclude = file.exclude;
  return {};
}

Result<void> Config::apply_env(const Environment& env) {
  for (auto& [id, rule] : rules) {
    // For `oversized-files` this gives TEVO_RULE_OVERSIZED_FILES, and its parameter is read from
    // that plus _PARAM_MAX_LINES.
    const std::string stem = "TEVO_RULE_" + variable_part(id);
    bool seen = false;
    // Pairs each suffix with the address of its field, so the loop writes straight into the rule.
    for (auto [suffix, field] : {std::pair{"_WEIGHT", &rule.weight},
                                 std::pair{"_FREE", &rule.free}, std::pair{"_FULL", &rule.full}}) {
      if (auto read = read_override(env, stem + suffix, *field, seen); !read) {
        return fail(read.error());
      }
    }
    // Only the parameters the rule has now are read; a variable cannot add one.
    for (auto& [name, value] : rule.params) {
      if (auto read = read_override(env, stem + "_PARAM_" + variable_part(name), value, seen);
          !read) {
        return fail(read.error());
      }
    }
    if (const auto enabled = env(stem + "_ENABLED")) {
      seen = true;
      rule.enabled = is_yes(lossy_utf8(*enabled));
    }
    // One origin covers the whole rule: a single variable marks it as set by the environment even
    // if the file set the rest.
    if (seen) origins[id] = Origin::Env;
  }
  if (const auto text = env("TEVO_MIN_SCORE")) {
    // Replaces the file's minimum even when the text cannot be read, in which case no minimum is
    // left, as the warning says.
    min_score = parse_u32(lossy_utf8(*text));
    if (!min_score) {
      warnings.push_back(fmt::format("TEVO_MIN_SCORE='{}' is not a whole number, so no minimum score applies",
                                     lossy_utf8(*text)));
    }
  }
  // Comes after the file's parameters are in place, so variables for those are recognised as read.
  for (const std::string& name : env.names()) {
    if (auto unread = unread_rule_variable(name)) warnings.push_back(std::move(*unread));
  }
  return {};
}

// Gives a message for a variable with the rule prefix that nothing reads, and no value otherwise.
// It must know the same suffixes as `apply_env`, so a new setting has to be added in both.
std::optional<std::string> Config::unread_rule_variable(const std::string& name) const {
  constexpr std::string_view prefix = "TEVO_RULE_";
  if (!name.starts_with(prefix)) return std::nullopt;
  for (const auto& [id, rule] : rules) {
    // The closing underscore keeps an id from matching a longer word that merely starts the same
    // way.
    const std::string stem = std::string(prefix) + variable_part(id) + "_";
    if (!name.starts_with(stem)) continue;
    const std::string_view setting = std::string_view(name).substr(stem.size());
    if (setting == "WEIGHT" || setting == "FREE" || setting == "FULL" || setting == "ENABLED") return std::nullopt;
    for (const auto& [param, value] : rule.params) {
      if (setting == "PARAM_" + variable_part(param)) return std::nullopt;
    }
    // The rule is known but the rest is not, as in TEVO_RULE_OVERSIZED_FILES_COLOUR. With an
    // unknown rule the loop ends without a match and the other message is given.
    return fmt::format("{} names no setting of rule '{}', so it is ignored", name, id);
  }
  return fmt::format("{} names no rule, so it is ignored", name);
}

Result<void> Config::validate() const {
  for (const auto& [id, rule] : rules) {
    // A negative weight would turn findings into a bonus; a category has 100 points to lose.
    if (!(rule.weight >= 0 && rule.weight <= 100)) {
      return fail(fmt::format("rule '{}': weight ({}) must be a number from 0 to 100", id, decimal_text(rule.weight)));
    }
    for (const auto& [name, value] : {std::pair{"free", rule.free}, std::pair{"full", rule.full}}) {
      // Infinity passes the first test, so finiteness is asked for separately.
      if (!(value >= 0 && std::isfinite(value))) {
        return fail(fmt::format("rule '{}': {} ({}) must be a number of 0 or more", id, name, decimal_text(value)));
      }
    }
    // Written as "not greater" so that a threshold that is not a number is refused too.
    if (!(rule.free < rule.full)) {
      return fail(fmt::format("rule '{}': full ({}) must be greater than free ({})", id,
                              decimal_text(rule.full), decimal_text(rule.free)));
    }
  }
  if (min_score && *min_score > 100) {
    return fail(fmt::format("min_score ({}) must be a score from 0 to 100", *min_score));
  }
  return {};
}

// Renders the configuration after all layers, so it shows the values in force and, under `source`,
// where each rule was last changed. Warnings are not part of it.
json config_json(const Config& config) {
  json rules = json::object();
  for (const auto& [id, rule] : config.rules) {
    // Starts as an object so that a rule without parameters shows `{}` and not null.
    json params = json::object();
    for (const auto& [name, value] : rule.params) params[name] = value;
    // A rule without a recorded origin gets an empty source.
    const auto origin = config.origins.find(id);
    rules[id] = json{
        {"category", rule.category},
        {"language", rule.language},
        {"describes", rule.describes},
        {"remedy", rule.remedy},
        {"weight", rule.weight},
        {"free", rule.free},
        {"full", rule.full},
        {"enabled", rule.enabled},
        {"params", std::move(params)},
        {"source", origin == config.origins.end() ? "" : std::string(to_string(origin->second))},
    };
  }
  json out = json::object();
  out["version"] = 1;
  // Null when no file was used, so the member is present either way.
  out["config_path"] = config.config_path ? json(shown(*config.config_path)) : json(nullptr);
  out["min_score"] = config.min_score ? json(*config.min_score) : json(nullptr);
  out["exclude"] = config.exclude;
  out["rules"] = std::move(rules);
  return out;
}

}  // namespace tevo::score
