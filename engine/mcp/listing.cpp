// The tool listing, word for word as agents read it to decide what to call.

#include "engine/mcp/tools.hpp"

namespace tevo::mcp {
namespace {

using nlohmann::json;

// The JSON library turns a brace list into an object when every entry is a pair starting with a
// string, which is how the nested braces here and below become objects rather than arrays.
json string_property(const char* description) { return {{"type", "string"}, {"description", description}}; }

// The schema of a tool's arguments; every tool takes the optional `path`.
json schema(json properties) {
  // Set last, so it would replace a `path` among the given properties. A tool without arguments of
  // its own passes an empty object and ends up with this one property.
  properties["path"] = string_property("Repository root. Defaults to the current working directory.");
  return {{"type", "object"}, {"properties", std::move(properties)}};
}

// Builds on the overload above, so `path` is offered here too but stays optional unless named in
// `required`. The names become a JSON array of strings and must match keys in `properties`, since
// nothing here checks that they do.
json schema(json properties, std::initializer_list<const char*> required) {
  json out = schema(std::move(properties));
  out["required"] = required;
  return out;
}

// The keys are spelled as the Model Context Protocol expects them, `inputSchema` in camel case
// included.
json tool(const char* name, const char* description, json input_schema, json annotations) {
  return {{"name", name},
          {"description", description},
          {"inputSchema", std::move(input_schema)},
          {"annotations", std::move(annotations)}};
}

// A hint for the client, not a limit: nothing in this listing stops a tool from writing.
json read_only() { return {{"readOnlyHint", true}}; }

}  // namespace

// Built anew on each call and sent as the result of `tools/list`. The names and argument keys are
// what agents send back in `tools/call`, so a change here must be matched where calls are handled.
// `propose_rule` alone is not marked read-only, and its `value` carries no type because it may be
// a number or a boolean.
json list() {
  return {{"tools",
           json::array({
               tool("score", "Category scores for the tree on disk, plus how long the scan took.",
                    schema(json::object()), read_only()),
               tool("findings",
                    "The findings. Optional rule and file filters. Each finding includes its rule and "
                    "category.",
                    schema({{"rule", string_property("Only findings from this rule.")},
                            {"file", string_property("Only findings in this file.")}}),
                    read_only()),
               tool("rules",
                    "Every rule in force: what it measures, what to do about it, its weight, and whether "
                    "it is deducting anything.",
                    schema(json::object()), read_only()),
               tool("propose_rule",
                    "Raise the standard: change a rule, but only in the direction that makes it stricter. "
                    "A change that would lower it is refused and the reason is returned — only a person "
                    "may loosen a rule. Say why; the reason is kept beside the rule in tevo.json.",
                    schema({{"rule", string_property("The rule to change, for example oversized-files.")},
                            {"field", string_property("weight, free, full, enabled, or one of the rule's "
                                                      "own parameters. Call explain to see them.")},
                            {"value", {{"description", "The new value. A number, or true/false for enabled."}}},
                            {"because", string_property("Why this rule should be stricter. Kept in "
                                                        "tevo.json beside the rule, for whoever reads it "
                                                        "next.")}},
                           {"rule", "field", "value", "because"}),
                    {{"readOnlyHint", false}, {"destructiveHint", false}, {"idempotentHint", true}}),
               tool("explain", "One rule, named, in full, plus its findings in this repository.",
                    schema({{"rule", string_property("The rule to explain, for example exit-in-library.")}}, {"rule"}),
                    read_only()),
           })}};
}

}  // namespace tevo::mcp
