#include "app/core/scoring.hpp"

#include <atomic>
#include <chrono>
#include <mutex>

#include "app/core/config.hpp"
#include "app/core/sha1.hpp"
#include "engine/base/text_file.hpp"
#include "engine/scan/kept.hpp"
#include "engine/score/config.hpp"

namespace tevo::app::scoring {
namespace {

namespace fs = std::filesystem;

struct Last {
  std::mutex mutex;
  std::string key;  // the tree's id and the digest of the rule file's bytes
  std::optional<Score> score;
};

Last& last() {
  static Last cache;
  return cache;
}

// Moves on with every forget, so that a scan that began before it does not store its result.
std::atomic<std::uint64_t> generation = 0;

// The file the caller names: the repository's tevo.json, else the global rules.json.
std::optional<fs::path> named_rule_file(const fs::path& root) {
  if (is_file(root / "tevo.json")) return root / "tevo.json";
  if (const auto folder = home(); folder && is_file(*folder / "rules.json")) return *folder / "rules.json";
  return std::nullopt;
}

// What the score stands on besides the tree: the bytes of the rule file that will apply,
// which may lie outside the listing (the global rules, an excluded tevo.json).
std::string cache_key(const std::string& id, const fs::path& root, const std::optional<fs::path>& named) {
  const auto applying = score::Config::rule_file(named, root);
  std::string rules = "none";
  if (applying) {
    const auto text = score::read_rule_file(*applying);
    rules = shown(*applying) + '\0' + sha1_hex(text ? *text : "unreadable: " + text.error());
  }
  return id + '\0' + rules;
}

}  // namespace

Result<Score> of(const std::string& root, const std::string& id, const scan::Scanner& scanner) {
  const std::uint64_t started_in = generation.load();
  const auto named = named_rule_file(root);
  const std::string key = cache_key(id, root, named);
  {
    std::lock_guard lock(last().mutex);
    if (last().score && last().key == key) {
      Score cached = *last().score;
      cached.cached = true;
      return cached;
    }
  }
  const auto started = std::chrono::steady_clock::now();
  auto scanned = scanner(root, named);
  if (!scanned) return fail(scanned.error());
  Score score;
  score.id = id;
  score.ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  score.report = std::move(scanned->report);
  // The file the scan actually used, which its own search may have found.
  if (const auto* path = score.report.contains("config") ? &score.report["config"]["config_path"] : nullptr;
      path != nullptr && path->is_string()) {
    score.rules = path->get<std::string>();
  }
  std::lock_guard lock(last().mutex);
  if (generation.load() == started_in) {
    last().key = key;
    last().score = score;
  }
  return score;
}

Result<Score> of(const std::string& root, const std::string& id) {
  return of(root, id, scan::kept_scans().scanner());
}

void forget() {
  std::lock_guard lock(last().mutex);
  ++generation;
  last().key.clear();
  last().score.reset();
}

nlohmann::ordered_json to_json(const Score& score) {
  return {{"id", score.id},
          {"report", score.report},
          {"ms", score.ms},
          {"cached", score.cached},
          {"rules", score.rules ? nlohmann::ordered_json(*score.rules) : nlohmann::ordered_json(nullptr)}};
}

}  // namespace tevo::app::scoring
