#include "engine/parse/parser.hpp"

#include "engine/parse/grammar.hpp"
#include "engine/parse/lexer.hpp"

namespace tevo::parse {

Parsed parse_block(std::string_view text, std::uint32_t at) {
  Grammar grammar(text, lex(text, at, static_cast<std::uint32_t>(text.size())));
  grammar.block();
  return Parsed{grammar.builder().take(text, Kind::block), grammar.first_error(), grammar.too_deep()};
}

}  // namespace tevo::parse
