/*
 * Entry points that run a `Grammar` over lexed text and pack its results into a `Parsed`. Each
 * follows the same path: hand over the tokens, call one grammar rule, then take the tree under a
 * root kind that fits the rule.
 */
#include "engine/parse/parser.hpp"

#include "engine/parse/grammar.hpp"
#include "engine/parse/lexer.hpp"

namespace tevo::parse {

Edition edition_named(std::string_view name) {
  if (name == "2024") return Edition::rust2024;
  if (name == "2021") return Edition::rust2021;
  if (name == "2018") return Edition::rust2018;
  return Edition::rust2015;
}

std::string_view name_of(Edition edition) {
  switch (edition) {
    case Edition::rust2015: return "2015";
    case Edition::rust2018: return "2018";
    case Edition::rust2021: return "2021";
    case Edition::rust2024: return "2024";
  }
  // Reached only by a value outside the enumerators.
  return "2015";
}

Parsed parse_block(std::string_view text, std::uint32_t at, Edition edition) {
  // Lexing starts at `at`, yet offsets still count from the start of `text`.
  Grammar grammar(text, lex(text, at, static_cast<std::uint32_t>(text.size())), edition);
  grammar.block();
  // Braces evaluate left to right: the tree is taken first, the tokens after the error positions
  // are read.
  return Parsed{grammar.builder().take(text, Kind::block), grammar.first_error(), grammar.too_deep_at(), grammar.take_tokens(), grammar.ran_out()};
}

Parsed parse_file(std::string_view text, Edition edition) {
  Grammar grammar(text, lex(text), edition);
  grammar.items_until("");
  grammar.finish_file();
  return Parsed{grammar.builder().take(text, Kind::source_file), grammar.first_error(), grammar.too_deep_at(), grammar.take_tokens(), grammar.ran_out()};
}

std::optional<Parsed> parse_expressions(std::string_view text, std::vector<Token> tokens, Edition edition) {
  Grammar grammar(text, std::move(tokens), edition);
  // Gives up before any tree is taken.
  if (!grammar.expression_list()) return std::nullopt;
  return Parsed{grammar.builder().take(text, Kind::arguments), grammar.first_error(), grammar.too_deep_at(), grammar.take_tokens(), grammar.ran_out()};
}

}  // namespace tevo::parse
