/*
 * Works out which rule document applies to a repository, edits it, and manages whether git sees
 * the project file. The first source found is used whole: the project's tevo.json, then the global
 * rules, then the built-in defaults. `in_force` loads that source for both `rules_in_force` and
 * `set_rule`, which run under one lock so that a read cannot fall in the middle of an edit made
 * here. Tracking is separate: it edits git's exclude file and stores the user's decision in the
 * project record.
 */
#include "app/core/rules.hpp"

#include <mutex>

#include <fmt/format.h>

#include "app/core/config.hpp"
#include "app/core/scoring.hpp"
#include "engine/base/json_fault.hpp"
#include "engine/base/lines.hpp"
#include "engine/base/text_file.hpp"
#include "engine/score/config.hpp"
#include "engine/score/edit.hpp"
#include "platform/git/git.hpp"

namespace tevo::app::rules {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The lines put into the exclude file; the comment tells the user who wrote the other one.
constexpr std::string_view comment_line = "# added by tevo \u2014 settings that are yours, not the project's";
constexpr std::string_view file_name = "tevo.json";

// Held for the whole of `rules_in_force` and `set_rule`; taken before the score cache's lock.
std::mutex writing;

fs::path project_file_of(const std::string& root) { return fs::path(root) / file_name; }

// The repository's exclude file, where git reads it (a linked worktree's is the common one);
// nothing outside a repository.
std::optional<fs::path> exclude_file_of(const std::string& root) {
  const auto repository = platform::git::folders(root);
  if (!repository) return std::nullopt;
  return platform::git::exclude_file(*repository);
}

// A failed read gives empty text, so a repository without an exclude file starts from nothing.
std::string exclude_text(const fs::path& file) {
  const auto text = read_text(file, 16 * 1024 * 1024);
  return text ? *text : std::string();
}

// Looks only for the bare file name on a line of its own in this one file. A wider pattern such as
// "*.json", or an entry in .gitignore, does not count.
bool excluded(const std::string& root) {
  const auto file = exclude_file_of(root);
  if (!file) return false;
  for (const auto& line : lines_of(exclude_text(*file))) {
    if (trimmed(line) == file_name) return true;
  }
  return false;
}

// With `--error-unmatch` git exits with an error when the file is not in its index, so a staged
// file already counts as tracked. If git cannot be run the answer is false.
bool tracked_by_git(const std::string& root) {
  const auto ran = platform::git::run(root, {"ls-files", "--error-unmatch", std::string(file_name)});
  return ran && ran->succeeded();
}

// Adds the exclude lines once; the file is replaced whole, never written through a link.
Result<void> keep_out(const fs::path& file) {
  std::string text = exclude_text(file);
  // Ends an unfinished last line first; otherwise "*.log" and the comment would run together into
  // one pattern. Nothing here looks for an earlier entry, so callers check `excluded` before.
  if (!text.empty() && !text.ends_with('\n')) text += '\n';
  text += fmt::format("{}\n{}\n", comment_line, file_name);
  return put(file, text);
}

// Rebuilds the file without the name and the comment that came with it. Lines are joined with a
// plain line feed and trailing blank space is cut, so the result ends in exactly one line feed.
Result<void> let_in(const fs::path& file) {
  std::string text;
  for (const auto& line : lines_of(exclude_text(file))) {
    const std::string_view bare = trimmed(line);
    if (bare == file_name || bare == comment_line) continue;
    if (!text.empty()) text += '\n';
    text += line;
  }
  const auto end = text.find_last_not_of(" \t\r\n\v\f");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return put(file, text + "\n");
}

// Starts from the stored record so that its other members survive the save. Without a value for
// `tracked` the earlier direction stays, which is how `undecide` keeps it.
Result<void> record_decision(const std::string& root, bool decided, std::optional<bool> tracked) {
  Project record = project(root);
  record.path = root;
  record.rules_decided = decided;
  if (tracked) record.rules_tracked = *tracked;
  return save_project(record);
}

// A rule file's JSON, or the reader's reason; nesting no real rule file needs is refused
// before the reader builds it.
Result<json> parsed(const std::string& text) {
  if (auto fault = json_fault(text, score::rule_file_depth)) return fail(*fault);
  try {
    return json::parse(text);
  } catch (const json::exception& error) {
    return fail(error.what());
  }
}

// The parsed configuration together with the document it came from: `set_rule` needs both, the
// document to edit and the configuration to judge the edit against. `label` names the source the
// document was taken from.
struct InForce {
  score::Config config;
  json document;
  std::string label;  // "project", "global" or "default"
};

// A project file that is present but broken is an error here, not a reason to fall back to the
// global rules. Sources are not merged either: a project file hides the global rules entirely.
Result<InForce> in_force(const std::string& root) {
  const fs::path file = project_file_of(root);
  if (is_file(file)) {
    const auto text = read_text(file, score::rule_file_bytes);
    if (!text) return fail(fmt::format("{}: {}", shown(file), text.error()));
    auto document = parsed(*text);
    if (!document) return fail(fmt::format("{} is not valid JSON: {}", shown(file), document.error()));
    auto config = score::Config::from_text(*text);
    if (!config) return fail(config.error());
    return InForce{std::move(*config), std::move(*document), "project"};
  }
  if (auto global = global_rules()) {
    auto config = score::Config::from_text(global->dump());
    if (!config) return fail(config.error());
    return InForce{std::move(*config), std::move(*global), "global"};
  }
  auto config = score::Config::from_text(std::nullopt);
  if (!config) return fail(config.error());
  // With no file anywhere, this bare document is what a first edit starts from.
  return InForce{std::move(*config), json{{"version", 1}, {"rules", json::object()}}, "default"};
}

// The engine only knows that a setting came from a configuration document; the label tells whether
// that was the project's or the global one. A rule without a recorded origin counts as default.
std::string origin_of(const InForce& in_force, const std::string& id) {
  const auto origin = in_force.config.origins.find(id);
  if (origin == in_force.config.origins.end()) return "default";
  switch (origin->second) {
    case score::Origin::Config: return in_force.label;
    case score::Origin::Env: return "env";
    case score::Origin::Default: return "default";
  }
  return "default";
}

}  // namespace

// An unreadable or malformed file is still `present`, with a null value and the reason in
// `trouble`. Only the JSON is checked, so a well-formed document that the engine would refuse as
// rules is shown without trouble.
Answer rules(const std::string& root) {
  const fs::path file = project_file_of(root);
  Answer out = {{"path", shown(file)}};
  if (is_file(file)) {
    const auto text = read_text(file, score::rule_file_bytes);
    const auto value = text ? parsed(*text) : Result<json>(fail(text.error()));
    out["present"] = true;
    out["source"] = "project";
    out["value"] = value ? Answer(*value) : Answer(nullptr);
    out["trouble"] = value ? Answer(nullptr) : Answer(value.error());
    return out;
  }
  const auto global = global_rules();
  out["present"] = false;
  out["source"] = global ? "global" : "default";
  out["value"] = global ? Answer(*global) : Answer(nullptr);
  out["trouble"] = nullptr;
  return out;
}

Result<Answer> create_project_rules(const std::string& root) {
  const fs::path file = project_file_of(root);
  if (!is_file(file)) {
    const json document = global_rules().value_or(json::object());
    if (auto written = put(file, document.dump(2) + "\n"); !written) return fail(written.error());
  }
  return rules(root);
}

// The four answers are found independently: the name can be excluded before the file exists.
Answer tracking(const std::string& root) {
  return {{"present", is_file(project_file_of(root))},
          {"tracked", tracked_by_git(root)},
          {"excluded", excluded(root)},
          {"decided", project(root).rules_decided}};
}

Result<Answer> set_tracked(const std::string& root, bool tracked) {
  // Outside a repository there is no exclude file to keep it out with: the decision is
  // recorded, and nothing is made that would pass the folder off as a repository.
  if (const auto file = exclude_file_of(root)) {
    if (!tracked) {
      // An exclude entry has no effect on a file git already tracks, so this is refused before the
      // exclude file or the record is touched.
      if (tracked_by_git(root)) {
        return fail(
            "tevo.json is already committed. Removing it from the repository is a change to the repository, so "
            "tevo will not do it for you \u2014 `git rm --cached tevo.json` if that is what you want.");
      }
      if (!excluded(root)) {
        if (auto written = keep_out(*file); !written) return fail(written.error());
      }
    } else if (excluded(root)) {
      if (auto written = let_in(*file); !written) return fail(written.error());
    }
  }
  // Saved last, so a failed change to the exclude file leaves the earlier decision standing.
  if (auto saved = record_decision(root, true, tracked); !saved) return fail(saved.error());
  return tracking(root);
}

Result<void> undecide(const std::string& root) { return record_decision(root, false, std::nullopt); }

Result<Answer> rules_in_force(const std::string& root) {
  std::lock_guard lock(writing);
  const auto current = in_force(root);
  if (!current) return fail(current.error());
  // Each rule as the report describes it, its `source` told as the interface names it.
  const json described = score::config_json(current->config).at("rules");
  Answer list = Answer::array();
  for (const auto& [id, rule] : described.items()) {
    Answer entry = {{"name", id}};
    for (const char* key : {"category", "language", "describes", "remedy", "weight", "free", "full", "enabled", "params"}) {
      entry[key] = rule.at(key);
    }
    entry["origin"] = origin_of(*current, id);
    list.push_back(std::move(entry));
  }
  return list;
}

Result<Answer> set_rule(const std::string& root, const std::string& rule, const std::string& field,
                        const json& value, const std::optional<std::string>& why) {
  std::lock_guard lock(writing);
  const auto current = in_force(root);
  if (!current) return fail(current.error());
  // One overridden rule blocks edits to all of them, not only to itself.
  for (const auto& [id, origin] : current->config.origins) {
    if (origin == score::Origin::Env) {
      return fail(fmt::format("'{}' is overridden by an environment variable, which beats the file. Unset it before "
                              "editing rules here.",
                              id));
    }
  }
  // The proposal takes its value as text: true becomes "true", 12 becomes "12", and a string goes
  // in without quotes. Null, arrays and objects are refused here; whether the text suits the field
  // is left to the proposal.
  std::string text;
  if (value.is_boolean()) {
    text = value.get<bool>() ? "true" : "false";
  } else if (value.is_number()) {
    text = value.dump();
  } else if (value.is_string()) {
    text = value.get<std::string>();
  } else {
    return fail(fmt::format("{} cannot be {}", field, value.dump()));
  }
  // The target is the project file even when the document came from the global rules, so the first
  // edit copies those rules into a new tevo.json.
  auto proposal = score::propose_from(project_file_of(root), current->document, current->config, rule, field, text, why);
  if (!proposal) return fail(proposal.error());
  if (auto written = proposal->write(); !written) return fail(written.error());
  // Reached only once the file is written. This takes the score cache's lock while `writing` is
  // held, so code holding that lock must not wait for `writing`.
  scoring::forget();
  Answer changes = Answer::array();
  for (const auto& change : proposal->changes) changes.push_back(score::to_json(change));
  return Answer{{"changes", std::move(changes)}, {"tightens", proposal->only_tightens}, {"source", "project"}};
}

}  // namespace tevo::app::rules
