/*
 * Two-way translation between the schema's enumerators and their stream spellings, driven by one
 * constant table per enum. `to_string` uses the enumerator's value as an index, while the parsers
 * search the same table through `lookup` and cast the matching index back. A spelling therefore
 * round-trips only while table and enum keep the same order. The returned views point at string
 * literals, so they stay valid for the whole run.
 */
#include "engine/schema/kinds.hpp"

#include <array>

namespace tevo::schema {
namespace {

// Indexed by the enumerators' values, which follow the declaration order.
constexpr std::array<std::string_view, 11> node_kinds = {
    "system", "binary", "package", "directory", "file", "symbol",
    "process", "env_var", "capability", "external", "type",
};

constexpr std::array<std::string_view, 21> edge_kinds = {
    "contains", "depends_on", "imports", "calls", "defines", "has_field", "param",
    "returns", "type_arg", "silences", "discards", "default_arm", "interpolates", "spawn_arg",
    "spawns", "reads_env", "crosses", "effect_fs", "effect_net", "effect_exec", "unsafe_at",
};

constexpr std::array<std::string_view, 2> confidences = {"proven", "inferred"};
constexpr std::array<std::string_view, 2> sources = {"static", "runtime"};

// Linear scan, first match wins: "env_var" matches at index 7 and becomes the enumerator with
// value 7. Text that matches no entry gives nothing.
template <class Enum, std::size_t N>
std::optional<Enum> lookup(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

// There is no range check, so the value must be a declared enumerator.
std::string_view to_string(NodeKind kind) { return node_kinds[static_cast<std::size_t>(kind)]; }
std::string_view to_string(EdgeKind kind) { return edge_kinds[static_cast<std::size_t>(kind)]; }
std::string_view to_string(Confidence confidence) {
  return confidences[static_cast<std::size_t>(confidence)];
}
std::string_view to_string(Source source) { return sources[static_cast<std::size_t>(source)]; }

std::optional<NodeKind> parse_node_kind(std::string_view text) {
  return lookup<NodeKind>(node_kinds, text);
}
std::optional<EdgeKind> parse_edge_kind(std::string_view text) {
  return lookup<EdgeKind>(edge_kinds, text);
}
std::optional<Confidence> parse_confidence(std::string_view text) {
  return lookup<Confidence>(confidences, text);
}
std::optional<Source> parse_source(std::string_view text) { return lookup<Source>(sources, text); }

}  // namespace tevo::schema
