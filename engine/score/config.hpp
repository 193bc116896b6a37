#pragma once
// The rule catalogue and the configuration in force for one repository: the catalogue,
// patched by the project rule file, patched by the environment, then checked.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"

namespace tevo::score {

// One rule's settings. The deduction grows from nothing at `free` to `weight` at `full`.
struct Rule {
  std::string category;
  std::string language;
  std::string describes;
  std::string remedy;
  double weight = 0;
  double free = 0;
  double full = 0;
  std::map<std::string, double> params;
  bool enabled = true;

  bool operator==(const Rule&) const = default;
};

// Where a rule's effective settings last came from.
enum class Origin : std::uint8_t { Default, Config, Env };

// "default", "config" or "env": the only spellings ever shown.
std::string_view to_string(Origin origin);

// The built-in catalogue of 18 rules, keyed by rule id; built fresh on every call.
std::map<std::string, Rule> defaults();

// One rule's patch from a rule file; absent members leave the rule as it is.
struct RulePatch {
  std::optional<double> weight;
  std::optional<double> free;
  std::optional<double> full;
  std::optional<bool> enabled;
  std::optional<std::string> category;
  std::map<std::string, double> params;  // each entry replaces or adds that parameter

  bool operator==(const RulePatch&) const = default;
};

// The contents of a project rule file.
struct ConfigFile {
  std::uint32_t version = 0;
  std::map<std::string, RulePatch> rules;
  std::optional<std::uint32_t> min_score;
  std::vector<std::string> exclude;
  // Members no reader takes, as paths from the top ("verison", "rules.shell-invocation.wieght").
  std::vector<std::string> ignored;

  // Reads a rule file's text: an object (keys in any order, unknown keys ignored) or an array
  // [version, rules, min_score, exclude]. Fails with the reader's reason alone, no path: bad
  // JSON with its line and column, a NUL byte, nesting deeper than `rule_file_depth`, a key repeated in an object it reads ("duplicate field
  // `key`"), a value of the wrong type.
  static Result<ConfigFile> parse(std::string_view text);

  bool operator==(const ConfigFile&) const = default;
};

// A rule file is read only when it is a regular file of at most this size, and refused when
// its JSON nests deeper than `rule_file_depth`: no real rule file comes near either.
inline constexpr std::size_t rule_file_bytes = std::size_t{1} << 20;
inline constexpr std::size_t rule_file_depth = 64;

// The text of the rule file at `path`, or "<path>: <reason>": missing, not a regular file,
// larger than `rule_file_bytes`, not UTF-8.
Result<std::string> read_rule_file(const std::filesystem::path& path);

// The environment resolution reads: one variable's bytes, or nothing when it is not set, and
// the names of all that are set. The process environment unless given another (tests pass a
// table).
struct Environment {
  std::function<std::optional<std::string>(const std::string& name)> lookup;
  std::function<std::vector<std::string>()> names;

  std::optional<std::string> operator()(const std::string& name) const { return lookup(name); }
};

// The process's own environment, read at each lookup.
Environment process_environment();

// An environment holding exactly `variables`.
Environment environment_of(std::map<std::string, std::string> variables);

// The resolved configuration: every catalogue rule, after the file's and the environment's
// patches. The set of rule ids never changes; both maps iterate in ascending id order.
struct Config {
  std::vector<std::string> exclude;  // path prefixes left out of the counted files
  std::optional<std::filesystem::path> config_path;  // the rule file applied, if any
  std::optional<std::uint32_t> min_score;  // carried and reported, never enforced here
  std::map<std::string, Rule> rules;
  std::map<std::string, Origin> origins;
  // Mistakes that change nothing but are likely not meant, for the user: a member of the rule
  // file that nothing reads, a parameter the catalogue does not have, a TEVO_RULE_ variable
  // that names no rule or setting, a TEVO_MIN_SCORE that is not a whole number.
  std::vector<std::string> warnings;

  // The starting point of every resolution: the catalogue, every origin default, no
  // exclusions, no minimum score, no file.
  static Config built_in();

  // The rule file `resolve` applies: `explicit_file`, else the one TEVO_CONFIG names (whether
  // or not it exists), else the first tevo.json or .tevo.json found upward from `start`, else
  // nothing.
  static std::optional<std::filesystem::path> rule_file(const std::optional<std::filesystem::path>& explicit_file,
                                                        const std::filesystem::path& start,
                                                        const Environment& env = process_environment());

  // Resolves the rules for the repository at `start`: the rule file is `explicit_file`, else
  // TEVO_CONFIG, else the first tevo.json or .tevo.json found upward from `start`. Reads that
  // file, applies it and the environment, and validates; failures are sentences for the user.
  static Result<Config> resolve(const std::optional<std::filesystem::path>& explicit_file,
                                const std::filesystem::path& start,
                                const Environment& env = process_environment());

  // As `resolve`, with the rule file's text already in hand; absent text means no file. A
  // parse failure is the reader's reason alone; `config_path` stays absent.
  static Result<Config> from_text(std::optional<std::string_view> text,
                                  const Environment& env = process_environment());

  // Applies a parsed rule file; `label` starts every message. A version of 2 or more is refused
  // before anything changes; an unknown rule id stops there, leaving earlier patches applied.
  // Ignored members and parameters the catalogue lacks are added to `warnings`.
  Result<void> apply_file(const ConfigFile& file, std::string_view label);

  // Applies the TEVO_RULE_<ID>_* overrides rule by rule, then TEVO_MIN_SCORE. Stops at the
  // first weight, free, full or parameter that is not a number. Variables that are never read
  // and a TEVO_MIN_SCORE that does not parse are added to `warnings`.
  Result<void> apply_env(const Environment& env = process_environment());

  // Why a TEVO_RULE_ variable is never read: it names no rule, or no setting of the rule it
  // names. Nothing for the variables overrides read, or for other names.
  std::optional<std::string> unread_rule_variable(const std::string& name) const;

  // Refuses the first rule, in id order, whose weight is not a number from 0 to 100, whose
  // free or full is negative or not finite, or whose `full` is not greater than its `free`;
  // then a `min_score` above 100.
  Result<void> validate() const;

  bool operator==(const Config&) const = default;
};

// The configuration as the report shows it: version, config_path, min_score, exclude and
// every rule with its texts, numbers, params and source. Keys sorted; floats keep a point.
nlohmann::json config_json(const Config& config);

}  // namespace tevo::score
