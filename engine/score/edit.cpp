#include "engine/score/edit.hpp"

#include <cmath>
#include <ranges>

#include "engine/base/json_fault.hpp"
#include "engine/base/numbers.hpp"
#include "engine/base/text_file.hpp"
#include "engine/score/json_reason.hpp"

namespace tevo::score {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

Result<json> parse_value(const Rule& rule, const std::string& field, std::string_view text) {
  if (field == "enabled") {
    if (text == "1" || text == "yes" || text == "true") return json(true);
    if (text == "0" || text == "no" || text == "false") return json(false);
    return fail("enabled expects true or false, got '" + std::string(text) + "'");
  }
  if (field == "weight" || field == "free" || field == "full" || rule.params.contains(field)) {
    const auto number = parse_float(text);
    // Infinity and NaN have no JSON form: written out, they would break the rule file.
    if (!number || !std::isfinite(*number)) return fail(field + " expects a number, got '" + std::string(text) + "'");
    if (*number == std::trunc(*number) && std::fabs(*number) < 9e15) return json(static_cast<std::int64_t>(*number));
    return json(*number);
  }
  std::string accepted = "weight, free, full, enabled";
  for (const auto& [name, value] : rule.params) accepted += ", " + name;
  return fail("rule has no field '" + field + "'. It accepts " + accepted + ".");
}

// The member `key` of `object`, added as an empty object when missing; nothing when
// `object` is not an object or the member has another shape.
json* object_member(json* object, const std::string& key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  if (!object->contains(key)) (*object)[key] = json::object();
  json& member = (*object)[key];
  return member.is_object() ? &member : nullptr;
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// Sets the field in the rule's own object of the rule file, where the file's shape allows.
void edit_document(json& document, const std::string& rule, const std::string& field, const json& value,
                   bool is_param, const std::optional<std::string>& why) {
  json* rule_object = object_member(object_member(&document, "rules"), rule);
  if (rule_object == nullptr) return;
  if (is_param) {
    if (json* params = object_member(rule_object, "params")) (*params)[field] = value;
  } else {
    (*rule_object)[field] = value;
  }
  if (why && !trimmed(*why).empty()) (*rule_object)["why"] = trimmed(*why);
}

Result<json> read_document(const fs::path& path) {
  auto text = read_rule_file(path);
  if (!text) return fail(text.error());
  if (auto fault = json_fault(*text, rule_file_depth)) return fail(shown(path) + " is not valid JSON: " + *fault);
  try {
    return json::parse(*text);
  } catch (const json::exception& error) {
    return fail(shown(path) + " is not valid JSON: " + reader_reason(error));
  }
}

}  // namespace

std::vector<Change> Proposal::objections() const {
  std::vector<Change> out;
  std::ranges::copy_if(changes, std::back_inserter(out),
                       [](const Change& change) { return change.direction != Direction::tighter; });
  return out;
}

Result<void> Proposal::write() const {
  const std::string text = document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  if (auto written = write_replacing(path, text); !written) return fail(shown(path) + ": " + written.error());
  return {};
}

void apply(Rule& rule, const std::string& field, const json& value) {
  if (field == "enabled") {
    if (value.is_boolean()) rule.enabled = value.get<bool>();
    return;
  }
  if (!value.is_number()) return;
  const double number = value.get<double>();
  if (field == "weight") {
    rule.weight = number;
  } else if (field == "free") {
    rule.free = number;
  } else if (field == "full") {
    rule.full = number;
  } else {
    rule.params[field] = number;
  }
}

Result<Proposal> propose_from(const fs::path& file, json document, const Config& current, const std::string& rule,
                              const std::string& field, std::string_view value, const std::optional<std::string>& why) {
  const auto catalogue = defaults();
  const auto known = catalogue.find(rule);
  if (known == catalogue.end()) return fail("no rule named '" + rule + "'. `tevo config show` lists them.");
  auto parsed = parse_value(known->second, field, value);
  if (!parsed) return fail(parsed.error());

  const bool is_param = known->second.params.contains(field);
  edit_document(document, rule, field, *parsed, is_param, why);

  Config proposed = current;
  apply(proposed.rules[rule], field, *parsed);
  // A file that fails validation would make every later scan fail: refuse it here instead.
  if (auto valid = proposed.validate(); !valid) return fail(valid.error());

  Proposal proposal{file, rule, field, compare(current, proposed), std::move(*parsed), std::move(document), false};
  proposal.only_tightens = !proposal.changes.empty() && proposal.objections().empty();
  return proposal;
}

Result<Proposal> propose(const fs::path& file, const fs::path& root, const std::string& rule, const std::string& field,
                         std::string_view value, const std::optional<std::string>& why, const Environment& env) {
  // The edit is judged against the rule file's own settings: an override in the environment
  // is no standard of the repository, and comparing with it would let a lowering pass as tighter.
  const Environment file_only{[&env](const std::string& name) { return name == "TEVO_CONFIG" ? env(name) : std::nullopt; },
                              [] { return std::vector<std::string>(); }};
  auto current = Config::resolve(file, root, file_only);
  if (!current) current = Config::resolve(std::nullopt, root, file_only);
  if (!current) return fail(current.error());

  json document = {{"version", 1}, {"rules", json::object()}};
  if (is_file(file)) {
    auto read = read_document(file);
    if (!read) return fail(read.error());
    document = std::move(*read);
  } else if (current->config_path) {
    // The new file replaces the one in force for this repository: start from its settings,
    // so that nothing the ratchet did not compare is dropped.
    auto read = read_document(*current->config_path);
    if (!read) return fail(read.error());
    document = std::move(*read);
  }
  return propose_from(file, std::move(document), *current, rule, field, value, why);
}

}  // namespace tevo::score
