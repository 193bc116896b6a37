/*
 * Keeps the vocabulary of syntax nodes and their fields in two macro lists, from which the enums,
 * the field count and the tables of spellings are all expanded. An entry's place in its list is
 * both its enumerator's value and its index in the name table, so a new entry is added in one
 * place only. Inserting or moving an entry renumbers those after it, so the numbers hold only for
 * code built against the same list.
 */
#pragma once
// The names of nodes and fields, spelled as the syntax layer's visitors know them.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tevo::parse {

// Each entry becomes an enumerator as it stands, so it has to be a C++ identifier and not a
// keyword. `token` comes first and is therefore 0, the value a zero-initialized Kind holds. Order
// matters for the numbering alone: the alphabet starts again after `source_file`.
#define TEVO_PARSE_KINDS(X)                                                                                        \
  X(token) X(ERROR) X(abstract_type) X(arguments) X(array_expression) X(array_type) X(assignment_expression)      \
  X(async_block) X(attribute) X(attribute_item) X(await_expression) X(base_field_initializer)                    \
  X(binary_expression) X(block) X(block_comment) X(box_pattern) X(boolean_literal) X(bounded_type) X(bracketed_type)            \
  X(break_expression) X(call_expression) X(captured_pattern) X(char_literal) X(closure_expression)               \
  X(closure_parameters) X(compound_assignment_expr) X(const_block) X(continue_expression) X(crate)               \
  X(doc_comment) X(dynamic_type) X(else_clause) X(empty_statement) X(escape_sequence) X(expression_statement)    \
  X(extern_modifier) X(field_expression) X(field_identifier) X(field_initializer) X(field_initializer_list)      \
  X(field_pattern) X(float_literal) X(for_expression) X(for_lifetimes) X(function_modifiers) X(function_type)    \
  X(gen_block) X(generic_function) X(generic_pattern) X(generic_type) X(generic_type_with_turbofish)             \
  X(higher_ranked_trait_bound) X(identifier) X(if_expression) X(index_expression) X(inner_attribute_item)        \
  X(inner_doc_comment_marker) X(integer_literal) X(label) X(let_chain) X(let_condition) X(let_declaration)       \
  X(lifetime) X(lifetime_parameter) X(line_comment) X(loop_expression) X(macro_invocation) X(match_arm) X(match_block)                 \
  X(match_expression) X(match_pattern) X(metavariable) X(mut_pattern) X(mutable_specifier) X(negative_literal)   \
  X(never_type) X(or_pattern) X(outer_doc_comment_marker) X(parameter) X(parameters) X(parenthesized_expression) \
  X(pointer_type) X(primitive_type) X(qualified_type) X(range_expression) X(range_pattern) X(raw_string_literal) \
  X(ref_pattern) X(reference_expression) X(reference_pattern) X(reference_type) X(remaining_field_pattern)       \
  X(removed_trait_bound) X(return_expression) X(scoped_identifier) X(scoped_type_identifier) X(self)             \
  X(self_parameter) X(shebang) X(shorthand_field_identifier) X(shorthand_field_initializer) X(slice_pattern)     \
  X(string_content) X(string_literal) X(struct_expression) X(struct_pattern) X(super) X(token_repetition)        \
  X(token_tree) X(trait_bounds) X(try_block) X(try_expression) X(tuple_expression) X(tuple_pattern)              \
  X(tuple_struct_pattern) X(tuple_type) X(type_arguments) X(type_binding) X(type_cast_expression)                \
  X(type_identifier) X(type_parameters) X(unary_expression) X(unit_expression) X(unit_type) X(unsafe_block)      \
  X(use_bounds) X(variadic_parameter) X(while_expression) X(yield_expression) X(source_file)          \
  X(associated_type) X(const_item) X(const_parameter) X(declaration_list) X(enum_item) X(enum_variant)          \
  X(enum_variant_list) X(extern_crate_declaration) X(field_declaration) X(field_declaration_list)               \
  X(foreign_mod_item) X(fragment_specifier) X(function_item) X(function_signature_item) X(impl_item)            \
  X(macro_definition) X(macro_rule) X(mod_item) X(ordered_field_declaration_list) X(scoped_use_list)            \
  X(static_item) X(struct_item) X(token_binding_pattern) X(token_repetition_pattern) X(token_tree_pattern)      \
  X(trait_item) X(type_item) X(type_parameter) X(union_item) X(use_as_clause) X(use_declaration) X(use_list)    \
  X(use_wildcard) X(visibility_modifier) X(where_clause) X(where_predicate)

// `none` comes first, so a zero-initialized Field means no field. A name that is a C++ keyword
// takes a trailing underscore, which name_of() strips from fields but not from kinds.
#define TEVO_PARSE_FIELDS(X)                                                                                     \
  X(none) X(alias) X(alternative) X(argument) X(arguments) X(body) X(bounds) X(condition) X(consequence)         \
  X(default_type) X(doc) X(element) X(field) X(function) X(inner) X(left) X(length) X(list) X(macro) X(name)     \
  X(operator_) X(outer) X(parameters) X(path) X(pattern) X(return_type) X(right) X(trait) X(type)                 \
  X(type_arguments) X(type_parameters) X(value)

// The comma after the last entry is allowed in an enumerator list.
#define TEVO_PARSE_ENUMERATOR(name) name,
// `token` is an anonymous token (a keyword, an operator, `_`), named by its own text.
// `operator_` is the field "operator".
enum class Kind : std::uint8_t { TEVO_PARSE_KINDS(TEVO_PARSE_ENUMERATOR) };
// One byte leaves room for values 0 to 255; the list now runs from `none` = 0 to `value` = 31.
enum class Field : std::uint8_t { TEVO_PARSE_FIELDS(TEVO_PARSE_ENUMERATOR) };
#undef TEVO_PARSE_ENUMERATOR

// Drops the name and leaves `+1`, so a list expands to `0 +1 +1 ...`, a constant expression.
#define TEVO_PARSE_ONE(name) +1
// Counts `none` as well, giving 32 for the present list, so an array of this size has a slot for
// every Field used as an index.
inline constexpr std::size_t field_count = 0 TEVO_PARSE_FIELDS(TEVO_PARSE_ONE);
#undef TEVO_PARSE_ONE

// The view points into a string literal and stays valid for the whole run. The index is not
// checked, so `kind` has to be a real enumerator.
std::string_view name_of(Kind kind);
// Empty for Field::none; otherwise the spelling without the trailing underscore, as in "operator"
// for `operator_`.
std::string_view name_of(Field field);

}  // namespace tevo::parse
