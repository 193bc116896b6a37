// Macro bodies and attribute arguments, kept as token trees.

#include <algorithm>
#include <array>

#include "engine/parse/grammar.hpp"

namespace tevo::parse {
namespace {

// Words that stay anonymous tokens inside a token tree; any other word is an identifier.
constexpr std::array<std::string_view, 28> keywords = {
    "as",     "async", "await", "break", "const",  "continue", "default", "enum",   "fn",    "for",
    "gen",    "if",    "impl",  "let",   "loop",   "match",    "mod",     "pub",    "return", "static",
    "struct", "trait", "type",  "union", "unsafe", "use",      "where",   "while"};

constexpr std::array<std::string_view, 17> primitives = {"u8",  "i8",  "u16",  "i16",  "u32",   "i32",
                                                         "u64", "i64", "u128", "i128", "isize", "usize",
                                                         "f32", "f64", "bool", "str",  "char"};

// Operators read as one token, longest first.
constexpr std::array<std::string_view, 27> operators = {
    "<<=", ">>=", "...", "..=", "&&", "||", "<<", ">>", "+=", "-=", "*=", "/=", "%=", "^=",
    "&=",  "|=",  "==",  "!=",  ">=", "<=", "..", "::", "->", "=>", "+",  "-",  "*"};

bool contains(const auto& list, std::string_view word) { return std::ranges::find(list, word) != list.end(); }

}  // namespace

void Grammar::token_tree() {
  const Builder::Mark start = mark();
  if (!enter()) {
    // Too deep to go on: the rest of the group as flat tokens.
    int open = 0;
    do {
      if (at("(") || at("[") || at("{")) ++open;
      if (at(")") || at("]") || at("}")) --open;
      bump();
    } while (open > 0 && !at_end());
    finish(start, Kind::ERROR);
    leave();
    return;
  }
  const std::string_view open = text_of(peek());
  const std::string_view close = open == "(" ? ")" : open == "[" ? "]" : "}";
  bump();
  token_tree_contents(close);
  expect(close);
  finish(start, Kind::token_tree);
  leave();
}

// One word of a token tree, from `start` to `end`, taken as the next token.
void Grammar::word(std::uint32_t start, std::uint32_t end) {
  const std::string_view text = text_.substr(start, end - start);
  Kind kind = Kind::identifier;
  if (text == "true" || text == "false") {
    kind = Kind::boolean_literal;
  } else if (text == "mut") {
    kind = Kind::mutable_specifier;
  } else if (text == "self") {
    kind = Kind::self;
  } else if (text == "super") {
    kind = Kind::super;
  } else if (text == "crate") {
    kind = Kind::crate;
  } else if (contains(primitives, text)) {
    kind = Kind::primitive_type;
  } else if (contains(keywords, text) || text == "_") {
    kind = Kind::token;
  }
  builder_.push(kind, start, end);
  last_end_ = end;
  comments_from_ = code_[at_] + 1;
  ++at_;
}

void Grammar::token_tree_contents(std::string_view close) {
  while (!at(close) && !at_end()) {
    const Token& token = peek();
    if (at("(") || at("[") || at("{")) {
      token_tree();
    } else if (at(")") || at("]") || at("}")) {
      skip_as_error();  // a stray closing delimiter
    } else if (token.kind == TokenKind::lifetime || token.kind == TokenKind::raw_lifetime) {
      // A lifetime in a token tree is its quote, then a word like any other.
      flush_comments();
      builder_.push(Kind::token, token.start, token.start + 1);
      word(token.start + 1, token.end);
    } else if (token.kind == TokenKind::identifier) {
      flush_comments();
      word(token.start, token.end);
    } else if (token.kind == TokenKind::raw_identifier) {
      bump(Kind::identifier);
    } else if (at_literal()) {
      literal();
    } else if (token.kind == TokenKind::punctuation) {
      std::size_t length = 1;
      for (std::string_view op : operators) {
        if (at(op)) {
          length = op.size();
          break;
        }
      }
      bump_op(length);
    } else {
      skip_as_error();
    }
  }
}

}  // namespace tevo::parse
