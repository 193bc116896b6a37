#pragma once
// The scoring service: the score of a listed tree, from the scan pipeline, with the last one
// kept so that asking again for an unchanged tree under unchanged rules costs nothing.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"
#include "engine/scan/tree.hpp"

namespace tevo::app::scoring {

struct Score {
  std::string id;  // the tree's fingerprint, as asked for
  nlohmann::json report;
  std::uint64_t ms = 0;
  bool cached = false;
  std::optional<std::string> rules;  // the rule file the scan used; nothing for the built-in rules
};

// The score of the tree at `root` listed as `id`: the last one when it was for this `id` under
// the same rule file bytes and nothing was forgotten since, else a fresh scan with `scanner`.
// The rule file is `root`/tevo.json, else the global rules.json, else the engine's own search.
// A failed scan is answered as it is and leaves the last score in place.
Result<Score> of(const std::string& root, const std::string& id, const scan::Scanner& scanner);
Result<Score> of(const std::string& root, const std::string& id);

// Drops the last score: the rules changed. A scan already under way does not keep its result.
void forget();

nlohmann::ordered_json to_json(const Score& score);

}  // namespace tevo::app::scoring
