#pragma once
// Rules management: which rules are in force for a repository and where each setting comes
// from, one setting changed at a time, and the project rule file itself: shown, created from
// the user's global rules, and committed with the project or kept out of it through git's
// exclude file.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"

namespace tevo::app::rules {

using Answer = nlohmann::ordered_json;

// {path, present, source, value, trouble}: root/tevo.json as the interface shows it. Never fails.
Answer rules(const std::string& root);

// Writes root/tevo.json from the global rules (or an empty object) unless it exists; then `rules`.
Result<Answer> create_project_rules(const std::string& root);

// {present, tracked, excluded, decided}.
Answer tracking(const std::string& root);

// Records whether tevo.json is committed with the project (true) or kept out of it through the
// repository's exclude file (false), and answers `tracking`. Outside a repository only the
// decision is recorded.
Result<Answer> set_tracked(const std::string& root, bool tracked);

// Forgets the decision, keeping which way it went.
Result<void> undecide(const std::string& root);

// Every rule in force, in id order, each with where its settings came from.
Result<Answer> rules_in_force(const std::string& root);

// Changes one setting of one rule in root/tevo.json, starting from the document in force;
// answers {changes, tightens, source}. Refused while an environment variable overrides a rule.
Result<Answer> set_rule(const std::string& root, const std::string& rule, const std::string& field,
                        const nlohmann::json& value, const std::optional<std::string>& why);

}  // namespace tevo::app::rules
