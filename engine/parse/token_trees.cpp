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

// Matched by spelling alone: inside a token tree a variable called `str` is a primitive_type too.
constexpr std::array<std::string_view, 17> primitives = {"u8",  "i8",  "u16",  "i16",  "u32",   "i32",
                                                         "u64", "i64", "u128", "i128", "isize", "usize",
                                                         "f32", "f64", "bool", "str",  "char"};

// Operators read as one token, longest first.
constexpr std::array<std::string_view, 27> operators = {
    "<<=", ">>=", "...", "..=", "&&", "||", "<<", ">>", "+=", "-=", "*=", "/=", "%=", "^=",
    "&=",  "|=",  "==",  "!=",  ">=", "<=", "..", "::", "->", "=>", "+",  "-",  "*"};

bool contains(const auto& list, std::string_view word) { return std::ranges::find(list, word) != list.end(); }

}  // namespace

// In this flavor `$` has no special meaning: `$x` becomes a punctuation token and a word.
void Grammar::token_tree() { delimited(Flavor::invocation); }

// Expects to stand at an opening bracket or at a group token. The flavor is handed down to nested
// groups, so a whole rule side is read the same way.
void Grammar::delimited(Flavor flavor) {
  if (peek().kind == TokenKind::group) {
    bump(Kind::token_tree);  // a macro body read on its own, when asked for
    return;
  }
  const Builder::Mark start = mark();
  if (!enter()) {
    // Too deep to go on: the rest of the group as flat tokens.
    int open = 0;
    // Counts brackets of all three kinds together, without recursion. The first token is the
    // opening one, so for `(a[b])` the count goes 1, 1, 2, 2, 1, 0 and the loop ends past the `)`.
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
  token_tree_contents(close, flavor);
  // The contents end only at this bracket or at the end of input, so this fails only when the
  // input runs out.
  expect(close);
  finish(start, flavor == Flavor::rule_pattern ? Kind::token_tree_pattern : Kind::token_tree);
  leave();
}

// Takes the first two tokens unchecked, so the caller must have recognized them; `start` is the
// caller's mark, from which the definition's node is built.
void Grammar::macro_definition(Builder::Mark start) {
  bump();
  bump();
  bump(Kind::identifier, Field::name);
  // If no bracket follows the name, `{` is assumed, and the `expect` below deals with its absence.
  const std::string_view open = at("(") || at("[") || at("{") ? text_of(peek()) : "{";
  const std::string_view close = open == "(" ? ")" : open == "[" ? "]" : "}";
  expect(open);
  while (!at(close) && !at_end()) {
    const Builder::Mark rule = mark();
    if (!(at("(") || at("[") || at("{"))) {
      // No rule is finished here, so skipped tokens become no macro_rule; the loop looks for the
      // next opening bracket.
      skip_as_error();
      continue;
    }
    delimited(Flavor::rule_pattern);
    builder_.set_field(Field::left);
    expect("=>");
    if (at("(") || at("[") || at("{")) {
      delimited(Flavor::rule_body);
    } else {
      error_here();
      // Stands in for the body so that the field set below has its own node; otherwise it would
      // mark the node before it.
      builder_.push_missing(Kind::token_tree, last_end());
    }
    builder_.set_field(Field::right);
    finish(rule, Kind::macro_rule);
    // The last rule may leave out its `;`. After any rule without one, the list is taken to be
    // over.
    if (!eat(";")) break;
  }
  expect(close);
  // `macro_rules! m { .. }` ends at its brace; the forms with `(` or `[` need a `;`.
  if (open != "{") expect(";");
  finish(start, Kind::macro_definition);
}

// One word of a token tree, from `start` to `end`, taken as the next token.
void Grammar::word(std::uint32_t start, std::uint32_t end) {
  // Not always the whole token: a lifetime passes its text without the quote, so `'static` is
  // looked up as `static` and stays a plain token.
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
  // Read before `at_` advances, while `code_[at_]` still belongs to this word's token.
  comments_from_ = code_[at_] + 1;
  ++at_;
}

void Grammar::token_tree_contents(std::string_view close, Flavor flavor) {
  while (!at(close) && !at_end()) {
    const Token& token = peek();
    const bool in_rule = flavor != Flavor::invocation;
    if (at("(") || at("[") || at("{")) {
      delimited(flavor);
    } else if (at(")") || at("]") || at("}")) {
      skip_as_error();  // a stray closing delimiter
    } else if (in_rule && at("$") && at("(", 1)) {
      const Builder::Mark start = mark();
      bump();
      bump();
      token_tree_contents(")", flavor);
      expect(")");
      // The separator (one token, or an operator of joined characters), then the repeat operator.
      if (!at("+") && !at("*") && !at("?") && !at(")") && !at("]") && !at("}") && !at_end()) {
        // In `$(..),*` the comma is joined to `*`, so the length stays 1 and `*` is left as the
        // repeat operator. In `$(..)=>*` it grows to 2 and stops before `*`.
        std::size_t length = 1;
        while (peek(static_cast<std::uint32_t>(length - 1)).joint && !at("+", static_cast<std::uint32_t>(length)) &&
               !at("*", static_cast<std::uint32_t>(length)) && !at("?", static_cast<std::uint32_t>(length))) {
          ++length;
        }
        bump_op(length);
      }
      if (at("+") || at("*") || at("?")) bump();
      finish(start, flavor == Flavor::rule_pattern ? Kind::token_repetition_pattern : Kind::token_repetition);
    } else if (in_rule && at("$") && peek(1).start == token.end &&
               (peek(1).kind == TokenKind::identifier || peek(1).kind == TokenKind::raw_identifier)) {
      const Builder::Mark start = mark();
      bump_op(2, Field::none, Kind::metavariable);
      // Only a pattern binds: `$x:expr` becomes one token_binding_pattern, while in a rule body
      // `$x` stays a bare metavariable and the `:` is read as the next token.
      if (flavor == Flavor::rule_pattern && at(":") && !at("::") && peek(1).kind == TokenKind::identifier) {
        builder_.set_field(Field::name);
        bump();
        bump(Kind::fragment_specifier, Field::type);
        finish(start, Kind::token_binding_pattern);
      }
    } else if (token.kind == TokenKind::lifetime || token.kind == TokenKind::raw_lifetime) {
      // A lifetime in a token tree is its quote, then a word like any other.
      flush_comments();
      builder_.push(Kind::token, token.start, token.start + 1);
      word(token.start + 1, token.end);
    } else if (token.kind == TokenKind::identifier) {
      flush_comments();
      word(token.start, token.end);
    } else if (token.kind == TokenKind::raw_identifier) {
      // Skips the keyword lookup in `word`, so `r#type` is an identifier.
      bump(Kind::identifier);
    } else if (at_literal()) {
      literal();
    } else if (token.kind == TokenKind::punctuation) {
      // The first match wins, which is why the list runs longest first: `<<=` must not be read as
      // `<<` and `=`. Punctuation not listed, such as `;`, is taken singly.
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
