// Blocks and their statements, attributes, labels and literals.

#include <algorithm>

#include "engine/parse/grammar.hpp"

namespace tevo::parse {

// `leave` pairs with `enter` on both paths, the refused one included, so the nesting count stays
// balanced. When refused, no block node is made and the tokens go to error recovery.
void Grammar::block() {
  const Builder::Mark start = mark();
  if (!enter()) {
    skip_as_error();
    leave();
    return;
  }
  expect("{");
  statements_until_close();
  expect("}");
  finish(start, Kind::block);
  leave();
}

// Stops before the `}` and leaves it to the caller. The position before each statement goes to
// `ensure_progress`, since a statement that took no token would otherwise repeat here forever.
void Grammar::statements_until_close() {
  while (!at("}") && !at_end()) {
    const std::uint32_t before = at_;
    statement();
    ensure_progress(before);
  }
}

void Grammar::statement() {
  const Builder::Mark start = mark();
  if (at(";")) {
    bump();
    finish(start, Kind::empty_statement);
    return;
  }
  if (at_word("let")) {
    let_declaration();
    return;
  }
  if (at("#") && (at("[", 1) || (at("!", 1) && at("[", 2)))) {
    attribute_item();
    return;
  }
  if (at_item_start(0)) {
    item();
    return;
  }
  // Parsed first and classified afterwards: the kind of the node built last decides whether a `;`
  // is needed.
  expression({.statement = true});
  const Kind kind = builder_.last().kind;
  // A block-like expression ends its statement; a `;` after it is a statement of its own.
  if (is_block_like(kind)) {
    finish(start, Kind::expression_statement);
    return;
  }
  if (eat(";")) {
    finish(start, Kind::expression_statement);
    return;
  }
  // Left without an expression_statement around it, so in `{ f(); x }` the `x` is a direct child
  // of the block.
  if (at("}")) return;  // the block's value
  // A macro called with braces is a statement of its own, like an item.
  if (kind == Kind::macro_invocation && text_[builder_.last().end - 1] == '}') return;
  // Two expressions with nothing between them, as in `a b`: the error is noted, `a` still becomes
  // a statement, and the caller's loop goes on at `b`.
  error_here();
  finish(start, Kind::expression_statement);
}

// `set_field` marks the node finished last, so each call must directly follow the parse of its
// part, before another token is pushed.
void Grammar::let_declaration() {
  const Builder::Mark start = mark();
  bump();
  if (at_word("mut")) bump(Kind::mutable_specifier);
  pattern();
  builder_.set_field(Field::pattern);
  // Punctuation comes one character to a token, so `:` also matches the first half of `::`; the
  // second test rules that out, as the one for `==` does below.
  if (at(":") && !at("::")) {
    bump();
    type();
    builder_.set_field(Field::type);
  }
  if (at("=") && !at("==")) {
    bump();
    expression();
    builder_.set_field(Field::value);
  }
  if (at_word("else")) {
    bump();
    block();
    builder_.set_field(Field::alternative);
  }
  expect(";");
  finish(start, Kind::let_declaration);
}

// Builds two nodes: the item holds `#`, an optional `!` and the brackets; the attribute inside
// starts at its own mark. That mark comes before `unsafe(`, so the wrapper's tokens and its `)`
// belong to the attribute.
void Grammar::attribute_item() {
  const Builder::Mark start = mark();
  bump();
  const bool inner = eat("!");
  expect("[");
  const Builder::Mark attribute = mark();
  // `#[unsafe(no_mangle)]` holds the attribute in its parentheses.
  const bool wrapped = at_word("unsafe") && at("(", 1);
  if (wrapped) {
    bump();
    bump();
  }
  if (at("$") && peek(1).kind == TokenKind::identifier) {
    bump_op(2, Field::none, Kind::metavariable);
  } else {
    expression_path();
  }
  if (at("=") && !at("==")) {
    bump();
    expression();
    builder_.set_field(Field::value);
  } else if (at("(") || at("[") || at("{")) {
    token_tree();
    builder_.set_field(Field::arguments);
  }
  if (wrapped) expect(")");
  finish(attribute, Kind::attribute);
  expect("]");
  finish(start, inner ? Kind::inner_attribute_item : Kind::attribute_item);
}

// True only if the whole input was read without error. `a, b,` passes, as the trailing comma leads
// to the end; `a b` stops at `b` and fails. Empty input adds no nodes.
bool Grammar::expression_list() {
  while (!at_end()) {
    expression();
    if (!eat(",")) break;
  }
  return at_end() && !first_error_;
}

void Grammar::label_colon() {
  lifetime(Kind::label);
  expect(":");
}

// Splits one token in two: `'a` at 10..12 gives a quote at 10..11 and an identifier at 11..12. As
// nothing goes through `bump`, the position, comment start and last end are moved by hand.
void Grammar::lifetime(Kind kind) {
  const Builder::Mark start = mark();
  const Token& token = peek();
  const std::uint32_t quote_end = token.start + 1;
  const std::uint32_t end = token.end;
  builder_.push(Kind::token, token.start, quote_end);
  builder_.push(Kind::identifier, quote_end, end);
  ++at_;
  comments_from_ = code_[at_ - 1] + 1;
  last_end_ = end;
  finish(start, kind);
}

// Call only at a literal: any token kind not listed is taken as a boolean.
void Grammar::literal() {
  const Token& token = peek();
  switch (token.kind) {
    case TokenKind::integer: bump(Kind::integer_literal); return;
    case TokenKind::floating: bump(Kind::float_literal); return;
    case TokenKind::character: bump(Kind::char_literal); return;
    case TokenKind::string:
    case TokenKind::raw_string: {
      flush_comments();
      const Builder::Mark start = builder_.mark();
      string_parts(token);
      ++at_;
      comments_from_ = code_[at_ - 1] + 1;
      last_end_ = token.end;
      finish(start, token.kind == TokenKind::string ? Kind::string_literal : Kind::raw_string_literal);
      // `finish` spans only the children, and a raw string's one child leaves out the prefix and
      // quotes. For `r#" hi"#` the content is 4..6, and the node is set back to 0..8.
      Node& node = builder_.last();
      node.start = token.start;
      node.end = token.end;
      return;
    }
    default: bump(Kind::boolean_literal); return;
  }
}

// A string's quotes and, between them, its text and its escapes as separate nodes; a raw
// string has only its text.
void Grammar::string_parts(const Token& token) {
  const std::string_view literal = text_of(token);
  const std::size_t open = literal.find('"');
  const std::size_t close = literal.rfind('"');
  const std::uint32_t base = token.start;
  if (token.kind == TokenKind::raw_string) {
    // The content node starts past leading white space, as tree-sitter's does; the literal's
    // own span, which is what gets read, holds all of it.
    const std::size_t first = std::min(literal.find_first_not_of(" \t\r\n", open + 1), close);
    // With only white space inside, as in `r"  "`, `first` lands on the closing quote and the
    // content is an empty node at 4..4.
    builder_.push(Kind::string_content, base + static_cast<std::uint32_t>(first), base + static_cast<std::uint32_t>(close));
    return;
  }
  // Includes any prefix: for `b"x"` this token is `b"`.
  builder_.push(Kind::token, base, base + static_cast<std::uint32_t>(open + 1));
  std::size_t run = open + 1;
  std::size_t i = open + 1;
  const auto flush_run = [&](std::size_t upto) {
    if (upto > run) builder_.push(Kind::string_content, base + static_cast<std::uint32_t>(run), base + static_cast<std::uint32_t>(upto));
  };
  while (i < close) {
    if (literal[i] != '\\') {
      ++i;
      continue;
    }
    flush_run(i);
    std::size_t end = i + 2;
    if (i + 1 < close && literal[i + 1] == 'u' && i + 2 < close && literal[i + 2] == '{') {
      const std::size_t brace = literal.find('}', i);
      // Without a `}` before the closing quote, the escape takes the rest of the string.
      end = brace == std::string_view::npos || brace > close ? close : brace + 1;
    } else if (i + 1 < close && literal[i + 1] == 'x') {
      end = std::min(i + 4, close);
    } else {
      // One whole character after the backslash.
      while (end < close && (static_cast<unsigned char>(literal[end]) & 0xC0) == 0x80) ++end;
    }
    end = std::min(end, close);
    builder_.push(Kind::escape_sequence, base + static_cast<std::uint32_t>(i), base + static_cast<std::uint32_t>(end));
    i = end;
    run = end;
  }
  flush_run(close);
  builder_.push(Kind::token, base + static_cast<std::uint32_t>(close), base + static_cast<std::uint32_t>(close + 1));
}

}  // namespace tevo::parse
