/*
 * Shared string constants for building and recognising fact identifiers and attribute keys, split
 * into one namespace for each use. The constants are inline, so every source file that includes
 * them shares one definition, and the views refer to literals that live as long as the program.
 * Changing a spelling changes the data itself: facts already written keep the old text and no
 * longer match.
 */
#pragma once
// The names facts are written and read by, spelled once: identifier prefixes and attribute
// keys. The extractor writes them, the measures read them.

#include <string_view>

namespace tevo::schema {

namespace prefix {
// Each prefix ends in a colon and none begins another, so an identifier can match at most one of
// them. They are not the node kind spellings: the kind "package" goes with "pkg:" here, so one
// cannot stand in for the other.
inline constexpr std::string_view package = "pkg:";
inline constexpr std::string_view binary = "bin:";
inline constexpr std::string_view directory = "dir:";
inline constexpr std::string_view file = "file:";
inline constexpr std::string_view symbol = "sym:";
inline constexpr std::string_view type = "type:";
inline constexpr std::string_view external = "ext:";
inline constexpr std::string_view capability = "cap:";
inline constexpr std::string_view process = "proc:";
inline constexpr std::string_view env = "env:";
}  // namespace prefix

namespace key {
inline constexpr std::string_view arms = "arms";
inline constexpr std::string_view base = "base";
inline constexpr std::string_view body = "body";
inline constexpr std::string_view bounded = "bounded";
inline constexpr std::string_view breadth = "breadth";
inline constexpr std::string_view documented = "documented";
inline constexpr std::string_view empty = "empty";
inline constexpr std::string_view env_var = "env_var";
inline constexpr std::string_view form = "form";
inline constexpr std::string_view generics = "generics";
inline constexpr std::string_view kind = "kind";
// The one key whose text differs from its constant's name, since a colon cannot appear in a C++
// identifier.
inline constexpr std::string_view lang_kind = "lang:kind";
inline constexpr std::string_view lines = "lines";
inline constexpr std::string_view lint = "lint";
inline constexpr std::string_view name = "name";
inline constexpr std::string_view op = "op";
inline constexpr std::string_view path = "path";
inline constexpr std::string_view position = "position";
inline constexpr std::string_view role = "role";
inline constexpr std::string_view scope = "scope";
inline constexpr std::string_view source_fn = "source_fn";
inline constexpr std::string_view text = "text";
inline constexpr std::string_view trait = "trait";
inline constexpr std::string_view value = "value";
inline constexpr std::string_view version = "version";
inline constexpr std::string_view via = "via";
}  // namespace key

}  // namespace tevo::schema
