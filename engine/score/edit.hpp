#pragma once
// Rule edit proposals: a requested change to one rule, turned into the rule file as it would
// be written, the configuration it would give, and what that changes, before anything is
// written.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"
#include "engine/score/config.hpp"
#include "engine/score/ratchet.hpp"

namespace tevo::score {

struct Proposal {
  std::filesystem::path path;  // the rule file the edit is for
  std::string rule;
  std::string field;  // weight, free, full, enabled or a parameter name
  std::vector<Change> changes;
  nlohmann::json value;     // the parsed new value
  nlohmann::json document;  // the whole rule file as it will be written
  bool only_tightens = false;

  // The changes that are not tighter, in order.
  std::vector<Change> objections() const;
  // Writes `document` (two-space indent, sorted keys, a final line feed) over `path`.
  Result<void> write() const;
};

// Proposes setting `field` of `rule` to `value` in the rule file `file` of the repository at
// `root`, judged against the rules that file gives, without the environment's overrides (only
// TEVO_CONFIG is read from `env`). Without that file, the new document starts from the rule
// file in force, if any, or from an empty one. Fails with a sentence for a bad rule, field or value, an unreadable
// file, or an edit that would leave the thresholds inconsistent.
Result<Proposal> propose(const std::filesystem::path& file, const std::filesystem::path& root,
                         const std::string& rule, const std::string& field, std::string_view value,
                         const std::optional<std::string>& why, const Environment& env = process_environment());

// As `propose`, with the rule file's contents and the configuration in force already in hand.
Result<Proposal> propose_from(const std::filesystem::path& file, nlohmann::json document, const Config& current,
                              const std::string& rule, const std::string& field, std::string_view value,
                              const std::optional<std::string>& why);

// Sets `field` of `rule` to `value` when the types agree (a number for weight, free, full and
// parameters, a boolean for enabled); anything else changes nothing.
void apply(Rule& rule, const std::string& field, const nlohmann::json& value);

}  // namespace tevo::score
