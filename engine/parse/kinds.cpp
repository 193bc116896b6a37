/*
 * Spells kinds and fields by indexing name tables expanded from the same lists as the enums, so
 * values and positions agree.
 */
#include "engine/parse/kinds.hpp"

#include <array>

namespace tevo::parse {
namespace {

#define TEVO_PARSE_NAME(name) #name,
constexpr std::array kind_names = {TEVO_PARSE_KINDS(TEVO_PARSE_NAME)};
constexpr std::array field_names = {TEVO_PARSE_FIELDS(TEVO_PARSE_NAME)};
#undef TEVO_PARSE_NAME

}  // namespace

std::string_view name_of(Kind kind) { return kind_names[static_cast<std::size_t>(kind)]; }
std::string_view name_of(Field field) {
  // `none` sits in the table too, so without this it would be spelled "none".
  if (field == Field::none) return {};
  std::string_view name = field_names[static_cast<std::size_t>(field)];
  if (name.ends_with('_')) name.remove_suffix(1);  // a C++ keyword otherwise
  return name;
}

}  // namespace tevo::parse
