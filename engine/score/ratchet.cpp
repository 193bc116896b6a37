/*
 * Turns two configurations into a flat list of changes, each carrying old and new text, a
 * direction and a reason. compare() owns the list and passes it by reference through the helpers,
 * which only append, so the order of calls is the order of the output. Floor and exclusions come
 * first, then the union of rule ids from both sides, with a rule found on both sides compared
 * field by field. The conversions at the end turn directions and changes into text and JSON.
 */
#include "engine/score/ratchet.hpp"

#include <algorithm>
#include <set>

#include "engine/base/numbers.hpp"

namespace tevo::score {
namespace {

// std::to_string would pad a double to six decimals (2.5 as 2.500000); the tests expect the short
// form, "2.5".
std::string number(double value) { return decimal_text(value); }
std::string boolean(bool value) { return value ? "true" : "false"; }

void min_score_changes(const Config& before, const Config& after, std::vector<Change>& changes) {
  // Both floors are optional, so every dereference sits behind a presence check. Two absent or two
  // equal floors match no branch and add nothing.
  const auto& old_floor = before.min_score;
  const auto& new_floor = after.min_score;
  if (old_floor && !new_floor) {
    changes.push_back({"", "min_score", std::to_string(*old_floor), "none", Direction::looser,
                       "removing the floor means no score can fail a run"});
  } else if (old_floor && new_floor && *old_floor != *new_floor) {
    const bool higher = *new_floor > *old_floor;
    changes.push_back({"", "min_score", std::to_string(*old_floor), std::to_string(*new_floor),
                       higher ? Direction::tighter : Direction::looser,
                       higher ? "a higher floor refuses more" : "a lower floor refuses less"});
  } else if (!old_floor && new_floor) {
    changes.push_back({"", "min_score", "none", std::to_string(*new_floor), Direction::tighter,
                       "a run that could not fail on score now can"});
  }
}

void exclude_changes(const Config& before, const Config& after, std::vector<Change>& changes) {
  // Whole strings are compared, not path prefixes: "old/" and "old/sub/" are unrelated entries,
  // and reordering a list reports nothing.
  const auto lacks = [](const std::vector<std::string>& list, const std::string& prefix) {
    return std::ranges::find(list, prefix) == list.end();
  };
  // Additions are looser here, the reverse of most lists: a new prefix takes code out of scoring.
  // The prefix goes in the after column, with "measured" as its former state.
  for (const auto& prefix : after.exclude) {
    if (lacks(before.exclude, prefix)) {
      changes.push_back({"", "exclude", "measured", prefix, Direction::looser,
                         "excluded code is not scored, so nothing in it can fail"});
    }
  }
  for (const auto& prefix : before.exclude) {
    if (lacks(after.exclude, prefix)) {
      changes.push_back({"", "exclude", prefix, "measured", Direction::tighter, "code that was not scored now is"});
    }
  }
}

// One number of a rule: `smaller_is_tighter` says which way the standard moves.
void threshold_change(const std::string& id, const char* field, double old_value, double new_value,
                      bool smaller_is_tighter, const char* tighter_why, const char* looser_why,
                      std::vector<Change>& changes) {
  // Needed before the direction is chosen: equal values would fail either strict comparison below
  // and be reported as looser.
  if (old_value == new_value) return;
  // Full going from 1 to 0.35 with smaller_is_tighter set gives 0.35 < 1, so tighter; weight going
  // from 20 to 25 with it unset gives 25 > 20, also tighter.
  const bool tighter = smaller_is_tighter ? new_value < old_value : new_value > old_value;
  changes.push_back({id, field, number(old_value), number(new_value), tighter ? Direction::tighter : Direction::looser,
                     tighter ? tighter_why : looser_why});
}

// The order of the blocks fixes the order of entries for one rule, which the tests compare
// exactly. Numbers are compared even when the rule is disabled on both sides.
void rule_changes(const std::string& id, const Rule& old_rule, const Rule& new_rule, std::vector<Change>& changes) {
  if (old_rule.enabled != new_rule.enabled) {
    changes.push_back({id, "enabled", boolean(old_rule.enabled), boolean(new_rule.enabled),
                       new_rule.enabled ? Direction::tighter : Direction::looser,
                       new_rule.enabled ? "a rule that was off is now on" : "a rule that was on is now off"});
  }
  threshold_change(id, "weight", old_rule.weight, new_rule.weight, false, "more points are at stake",
                   "fewer points are at stake", changes);
  threshold_change(id, "free", old_rule.free, new_rule.free, true, "less is tolerated for free",
                   "more is tolerated for free", changes);
  threshold_change(id, "full", old_rule.full, new_rule.full, true, "the full deduction arrives sooner",
                   "the full deduction arrives later", changes);
  if (new_rule.free > new_rule.full) {
    changes.push_back({id, "free", number(old_rule.free) + " ≤ " + number(old_rule.full),
                       number(new_rule.free) + " > " + number(new_rule.full), Direction::unclear,
                       "free must not exceed full; the ramp would run backwards"});
  }

  // Collecting names from both sides catches parameters that were added or dropped; the set visits
  // a shared name once and in sorted order.
  std::set<std::string> names;
  for (const auto& [name, value] : old_rule.params) names.insert(name);
  for (const auto& [name, value] : new_rule.params) names.insert(name);
  const auto shown_param = [](const Rule& rule, const std::string& name) {
    const auto found = rule.params.find(name);
    return found == rule.params.end() ? std::string("unset") : number(found->second);
  };
  for (const auto& name : names) {
    const auto old_value = old_rule.params.find(name);
    const auto new_value = new_rule.params.find(name);
    // Guards the dereferences on the next line, since either iterator may be the end. A name on
    // one side only skips the equality test and is reported, for example "unset" to "1".
    const bool both = old_value != old_rule.params.end() && new_value != new_rule.params.end();
    if (both && old_value->second == new_value->second) continue;
    changes.push_back({id, "params." + name, shown_param(old_rule, name), shown_param(new_rule, name), Direction::unclear,
                       "which way a parameter tightens depends on what it measures"});
  }

  if (old_rule.category != new_rule.category) {
    changes.push_back({id, "category", old_rule.category, new_rule.category, Direction::unclear,
                       "the deduction moves to a different score"});
  }
}

}  // namespace

// With no default label, compilers can warn when a new enumerator is left out. The unclear case
// breaks to the final return, so every path yields text.
std::string_view to_string(Direction direction) {
  switch (direction) {
    case Direction::tighter: return "tighter";
    case Direction::looser: return "looser";
    case Direction::unclear: break;
  }
  return "unclear";
}

// ordered_json keeps keys in insertion order, where plain nlohmann::json would sort them. Each
// inner pair starts with a string, which makes the library build an object rather than an array.
nlohmann::ordered_json to_json(const Change& change) {
  return {{"rule", change.rule},   {"field", change.field},
          {"before", change.before}, {"after", change.after},
          {"direction", to_string(change.direction)}, {"why", change.why}};
}

std::vector<Change> compare(const Config& before, const Config& after) {
  std::vector<Change> changes;
  min_score_changes(before, after, changes);
  exclude_changes(before, after, changes);

  std::set<std::string> ids;
  for (const auto& [id, rule] : before.rules) ids.insert(id);
  for (const auto& [id, rule] : after.rules) ids.insert(id);
  for (const auto& id : ids) {
    const auto old_rule = before.rules.find(id);
    const auto new_rule = after.rules.find(id);
    if (old_rule != before.rules.end() && new_rule != after.rules.end()) {
      rule_changes(id, old_rule->second, new_rule->second, changes);
    } else if (old_rule != before.rules.end()) {
      // Reported as unclear whether or not the removed rule was enabled.
      changes.push_back({id, "rule", "present", "absent", Direction::unclear,
                         "a removed rule falls back to a default this cannot see"});
    } else if (new_rule->second.enabled) {
      // The id came from one of the two maps, so missing from before means present in after and
      // new_rule can be dereferenced. A new rule that is disabled adds nothing, and an enabled one
      // gets this single entry, without its weight or thresholds.
      changes.push_back({id, "rule", "absent", "enabled", Direction::tighter, "a rule that was not being applied now is"});
    }
  }
  return changes;
}

}  // namespace tevo::score
