#pragma once
// The kinds of nodes and edges, how an edge was established and where evidence came from,
// each with its exact stream spelling.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tevo::schema {

enum class NodeKind : std::uint8_t {
  system, binary, package, directory, file, symbol,
  process, env_var, capability, external, type,
};

enum class EdgeKind : std::uint8_t {
  contains, depends_on, imports, calls, defines, has_field, param,
  returns, type_arg, silences, discards, default_arm, interpolates, spawn_arg,
  spawns, reads_env, crosses, effect_fs, effect_net, effect_exec, unsafe_at,
};

enum class Confidence : std::uint8_t { Proven, Inferred };

enum class Source : std::uint8_t { Static, Runtime };

// The stream spelling of each value ("env_var", "effect_fs", "inferred", "static").
std::string_view to_string(NodeKind kind);
std::string_view to_string(EdgeKind kind);
std::string_view to_string(Confidence confidence);
std::string_view to_string(Source source);

// The value spelled exactly `text`, or nothing: no trimming, no case folding.
std::optional<NodeKind> parse_node_kind(std::string_view text);
std::optional<EdgeKind> parse_edge_kind(std::string_view text);
std::optional<Confidence> parse_confidence(std::string_view text);
std::optional<Source> parse_source(std::string_view text);

}  // namespace tevo::schema
