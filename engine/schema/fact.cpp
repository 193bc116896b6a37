/*
 * Builds the stream's records: ids by joining a prefix to verbatim text, evidence marked as
 * static, and edges through chained calls that change a temporary and move it on.
 */
#include "engine/schema/fact.hpp"

#include "engine/schema/names.hpp"

namespace tevo::schema {
namespace {

// Adds no separator, so the colon of "<prefix>:<text>" has to come with the prefix constant.
Id prefixed(std::string_view prefix, std::string_view text) {
  std::string full;
  full.reserve(prefix.size() + text.size());
  full.append(prefix).append(text);
  return Id(std::move(full));
}

}  // namespace

Id Id::package(std::string_view name) { return prefixed(prefix::package, name); }
Id Id::directory(std::string_view path) { return prefixed(prefix::directory, path); }
Id Id::file(std::string_view path) { return prefixed(prefix::file, path); }
Id Id::symbol(std::string_view path) { return prefixed(prefix::symbol, path); }
Id Id::process(std::string_view name) { return prefixed(prefix::process, name); }
Id Id::env_var(std::string_view name) { return prefixed(prefix::env, name); }
Id Id::capability(std::string_view name) { return prefixed(prefix::capability, name); }
Id Id::external(std::string_view name) { return prefixed(prefix::external, name); }
Id Id::type_ref(std::string_view name) { return prefixed(prefix::type, name); }

Evidence Evidence::at(std::string file, std::uint32_t first_line, std::uint32_t last_line) {
  return Evidence{std::move(file), {first_line, last_line}, {0, 0}, "rust", Source::Static};
}

// The pairs run start to end, not line to column: a span from 2:4 to 3:1 is line {2, 3}, col {4,
// 1}, so the end column may be the smaller.
Evidence Evidence::spanning(std::string file, LinePair line, LinePair col) {
  return Evidence{std::move(file), line, col, "rust", Source::Static};
}

Edge Edge::inferred(std::string_view via) && {
  confidence = Confidence::Inferred;
  // `attr` accepts only an rvalue, hence the move; an earlier "via" is replaced.
  return std::move(*this).attr("via", via);
}

Edge Edge::evidence(Evidence entry) && {
  ev.push_back(std::move(entry));
  // `*this` is an lvalue even here; without the move the whole edge would be copied.
  return std::move(*this);
}

Fact Fact::header(std::string_view extractor, std::string root) {
  return Fact{Header{std::string(schema_version), std::string(extractor), std::move(root)}};
}

}  // namespace tevo::schema
