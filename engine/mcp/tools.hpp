#pragma once
// The five tools an agent calls: score, findings, rules and explain read the session's report;
// propose_rule writes the project rule file, but only to make the standard stricter.

#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/mcp/session.hpp"

namespace tevo::mcp {

// The answer to "tools/list": {"tools": [score, findings, rules, propose_rule, explain]}, each
// with its name, description, input schema and annotations.
nlohmann::json list();

// The answer to "tools/call": runs the tool named by `params.name` with `params.arguments`.
// Always an MCP tool result; a failure is one with `isError` true and the sentence as its text.
nlohmann::json call(Session& session, const nlohmann::json& params);

// Whether two rule names mean the same rule: equal, or one is the other behind a prefix that
// ends in "/" (security/shell-invocation and shell-invocation).
bool same_rule(std::string_view a, std::string_view b);

}  // namespace tevo::mcp
