/*
 * Answers tool calls from the session's report. `call` finds the tool by name, gets the report,
 * passes it to a reading function or to `propose_rule`, and wraps what comes back as an MCP
 * result. The reading functions look members up without assuming they exist, so a missing or
 * mistyped one becomes null or an empty list. `propose_rule` works on the rule file instead and
 * then empties the session's cache, so that later calls see the new rule. Failures travel as
 * `Trouble` until they become the text of a result.
 */
#include "engine/mcp/tools.hpp"

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/base/numbers.hpp"
#include "engine/base/text_file.hpp"
#include "engine/mcp/values.hpp"
#include "engine/score/edit.hpp"

namespace tevo::mcp {
namespace {

using nlohmann::json;

// `json::array` is spelled out because a braced list may also be read as an object. The result is
// a list holding one object: [{"type": "text", "text": ...}].
json content(std::string text) { return json::array({{{"type", "text"}, {"text", std::move(text)}}}); }

json fail(std::string message) { return {{"content", content(std::move(message))}, {"isError", true}}; }

// A success carries no `isError` member, so callers must read its absence as false. The JSON goes
// in as indented text, not as a nested object.
json wrap(const Answer<json>& result) {
  if (!result) return fail(result.error().message());
  return {{"content", content(json_text(*result, 2))}};
}

// The returned value converts to an `Answer` of whatever type the caller returns.
std::unexpected<Trouble> plain(std::string message) {
  return std::unexpected(Trouble{Trouble::Plain{std::move(message)}});
}

// The argument `key` trimmed, when it is a string with something in it; else `message`.
Answer<std::string> text(const json& arguments, std::string_view key, std::string_view message) {
  // A wrong type and a blank string count as missing alike: 5 and "  " both give `message`.
  if (const json* value = member(arguments, key); value != nullptr && value->is_string()) {
    const auto trimmed_text = trimmed(value->get_ref<const std::string&>());
    if (!trimmed_text.empty()) return std::string(trimmed_text);
  }
  return plain(std::string(message));
}

// Unlike `text`, this neither trims nor fails. A value of the wrong type means no filter, while an
// empty string still counts as one.
std::optional<std::string> optional_text(const json& arguments, std::string_view key) {
  const json* value = member(arguments, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// The member `key` of `value`, or null when there is none.
json field(const json& value, std::string_view key) {
  const json* found = member(value, key);
  return found == nullptr ? json(nullptr) : *found;
}

// The array `key` of `value`, or an empty one.
const json& items(const json& value, std::string_view key) {
  // Static because a reference to it is returned. The other result refers into `value`, which must
  // therefore outlive its use.
  static const json none = json::array();
  const json* found = member(value, key);
  return found != nullptr && found->is_array() ? *found : none;
}

std::string rule_id(const json& rule) {
  // A missing id becomes "", which matches no name unless that name is empty or ends in "/".
  const json* id = member(rule, "rule");
  return id != nullptr && id->is_string() ? id->get<std::string>() : "";
}

// A listed rule as rules and explain show it.
json summary(const json& rule) {
  // `deducting` is derived: 20 gives true, while 0, a missing member or one that is no number
  // gives false.
  const json* deducted = member(rule, "deducted");
  return {{"name", field(rule, "rule")},
          {"category", field(rule, "category")},
          {"describes", field(rule, "describes")},
          {"remedy", field(rule, "remedy")},
          {"weight", field(rule, "weight")},
          {"deducting", deducted != nullptr && deducted->is_number() && deducted->get<double>() > 0}};
}

std::string slashed(std::string path) {
  std::ranges::replace(path, '\\', '/');
  return path;
}

// Whether the finding's file is `filter` (already slashed), or ends in "/" and `filter`.
bool in_file(const json& finding, const std::string& filter) {
  const json* file = member(finding, "file");
  if (file == nullptr || !file->is_string()) return false;
  const std::string path = slashed(file->get<std::string>());
  // The added slash makes the filter match whole path parts: "main.rs" finds "src/main.rs" but not
  // "src/domain.rs", although that also ends in those letters.
  return path == filter || path.ends_with("/" + filter);
}

// The unnamed second parameter is there to fit the `Reader` signature.
Answer<json> scores_and_scan(const json& report, const json&) {
  return json{{"scores", field(report, "scores")}, {"scan", field(report, "scan")}};
}

Answer<json> findings(const json& report, const json& arguments) {
  const auto rule_filter = optional_text(arguments, "rule");
  auto file_filter = optional_text(arguments, "file");
  if (file_filter) file_filter = slashed(*file_filter);

  json out = json::array();
  for (const json& rule : items(report, "rules")) {
    if (rule_filter && !same_rule(rule_id(rule), *rule_filter)) continue;
    for (const json& finding : items(rule, "findings")) {
      // Entries that are no objects are skipped, because setting a member by key on a string or a
      // number throws.
      if (!finding.is_object() || (file_filter && !in_file(finding, *file_filter))) continue;
      // The report is shared with later calls, so the rule and category are added to a copy. Once
      // the findings are in one flat list, nothing else tells which rule they belong to.
      json copy = finding;
      copy["rule"] = field(rule, "rule");
      copy["category"] = field(rule, "category");
      out.push_back(std::move(copy));
    }
  }
  return json{{"findings", std::move(out)}};
}

Answer<json> rules(const json& report, const json&) {
  json out = json::array();
  for (const json& rule : items(report, "rules")) out.push_back(summary(rule));
  return json{{"rules", std::move(out)}};
}

// The configuration's entry for `name`: by its exact id, else the first id that is the same
// rule. This is where disabled rules, absent from the report's list, are found.
const json* configured(const json& report, const std::string& name) {
  const json* config = member(report, "config");
  const json* rules_in_force = config == nullptr ? nullptr : member(*config, "rules");
  if (rules_in_force == nullptr) return nullptr;
  // The exact id goes first, so that a prefixed id earlier in the map cannot win over it. The
  // returned pointer leads into `report`.
  if (const json* exact = member(*rules_in_force, name)) return exact;
  for (const auto& [id, rule] : rules_in_force->items()) {
    if (same_rule(id, name)) return &rule;
  }
  return nullptr;
}

Answer<json> explain(const json& report, const json& arguments) {
  auto name = text(arguments, "rule", "explain needs the name of a rule.");
  if (!name) return std::unexpected(name.error());
  for (const json& rule : items(report, "rules")) {
    if (!same_rule(rule_id(rule), *name)) continue;
    json out = summary(rule);
    out["findings"] = field(rule, "findings");
    return out;
  }
  // Not in the report's list, so the rule is either disabled or unknown. A configured one is
  // answered under the name as asked, prefix included, with no findings.
  const json* entry = configured(report, *name);
  if (entry == nullptr) return std::unexpected(Trouble{Trouble::UnknownRule{*name}});
  return json{{"name", *name},
              {"category", field(*entry, "category")},
              {"describes", field(*entry, "describes")},
              {"remedy", field(*entry, "remedy")},
              {"weight", field(*entry, "weight")},
              {"deducting", false},
              {"findings", json::array()}};
}

// The value argument as the text a person would type for it.
Answer<std::string> value_text(const json& arguments) {
  const json* value = member(arguments, "value");
  if (value != nullptr && value->is_boolean()) return value->get<bool>() ? "true" : "false";
  // `score::propose` takes text, so the number 25 and the string "25" arrive as the same value.
  // Strings are passed on unchecked; "25 points" is refused there.
  if (value != nullptr && value->is_number()) return decimal_text(value->get<double>());
  if (value != nullptr && value->is_string()) return value->get<std::string>();
  return plain("propose_rule needs a value: a number, or true/false for enabled.");
}

// No changes at all means the value was already in force. Otherwise a single loosening objection
// is enough to set `lowers`, and without one the refusal says that the change cannot be shown to
// raise the standard.
Trouble refusal(const score::Proposal& proposal, const std::string& rule, const std::string& field_name) {
  Trouble::Refused refused{rule, field_name, {}, false, proposal.changes.empty()};
  for (const auto& objection : proposal.objections()) {
    refused.objections.push_back(objection.field + " " + objection.before + " → " + objection.after + ": " +
                                 objection.why);
    refused.lowers = refused.lowers || objection.direction == score::Direction::looser;
  }
  return Trouble{std::move(refused)};
}

Answer<json> propose_rule(Session& session, const json& arguments) {
  // The arguments are checked in the order rule, field, because, value, and the first one lacking
  // decides the message.
  auto rule = text(arguments, "rule", "propose_rule needs the name of a rule.");
  if (!rule) return std::unexpected(rule.error());
  auto field_name = text(arguments, "field", "propose_rule needs the name of a field.");
  if (!field_name) return std::unexpected(field_name.error());
  auto because = text(arguments, "because",
                      "propose_rule needs `because`: why this rule should be stricter. It is kept in tevo.json "
                      "beside the rule.");
  if (!because) return std::unexpected(because.error());
  auto value = value_text(arguments);
  if (!value) return std::unexpected(value.error());
  auto given = root_from(arguments);
  if (!given) return std::unexpected(given.error());
  auto root = resolved_root(*given);
  if (!root) return std::unexpected(root.error());

  auto proposal = score::propose(*root / "tevo.json", *root, *rule, *field_name, *value, *because);
  if (!proposal) return plain(proposal.error());
  // Nothing has been written up to here. A proposal that does more than tighten leaves before
  // `write`, so the rule file stays as it was.
  if (!proposal->only_tightens) return std::unexpected(refusal(*proposal, *rule, *field_name));
  if (auto written = proposal->write(); !written) return plain(written.error());
  // The cached report was made under the old rule. It is dropped after a successful write, so a
  // refused or failed proposal does not cost the next call a scan.
  session.forget();

  json changes = json::array();
  for (const auto& change : proposal->changes) changes.push_back(json(score::to_json(change)));
  return json{{"written", shown(proposal->path)},
              {"rule", *rule},
              {"field", *field_name},
              {"value", proposal->value},
              {"because", *because},
              {"changes", std::move(changes)},
              {"note", "The standard is now stricter. Re-run score to see what it cost."}};
}

using Reader = Answer<json> (*)(const json& report, const json& arguments);

// `propose_rule` is absent because it needs the session and not the report, so `call` handles it
// by name.
const std::map<std::string, Reader, std::less<>>& readers() {
  static const std::map<std::string, Reader, std::less<>> all = {
      {"score", scores_and_scan}, {"findings", findings}, {"rules", rules}, {"explain", explain}};
  return all;
}

// A name that ends in "/" gives an empty string.
std::string_view after_last_slash(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

json call(Session& session, const json& params) {
  const json* given = member(params, "name");
  const std::string name = given != nullptr && given->is_string() ? given->get<std::string>() : "";
  const json* passed = member(params, "arguments");
  const json arguments = passed == nullptr ? json::object() : *passed;

  // Both name checks come before the report, so a mistyped tool name costs no scan.
  if (name.empty()) return fail("tools/call needs the name of a tool.");
  const auto reader = readers().find(name);
  if (reader == readers().end() && name != "propose_rule") {
    return fail("there is no tool named '" + name +
                "'. tevo mcp has score, findings, rules, explain and propose_rule.");
  }
  // Every tool stands on the report: a repository that cannot be scanned takes no proposal.
  auto report = session.report_for(arguments);
  if (!report) return fail(report.error().message());
  // This must stay ahead of the last line: for this name `reader` is the map's end and may not be
  // dereferenced.
  if (name == "propose_rule") return wrap(propose_rule(session, arguments));
  return wrap(reader->second(*report, arguments));
}

bool same_rule(std::string_view a, std::string_view b) {
  // The last part of one name is compared with the whole of the other, never with its last part,
  // so security/x and quality/x stay two rules.
  return a == b || after_last_slash(a) == b || after_last_slash(b) == a;
}

}  // namespace tevo::mcp
