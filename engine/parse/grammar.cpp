/*
 * Tracks the parser's place among the tokens and turns what it takes into tree nodes. The
 * constructor indexes every token that is not a comment in code_, and at_ walks that index, so the
 * grammar rules never meet a comment. A rule calls mark, takes tokens through bump, bump_op, eat
 * or expect, then calls finish with the kind of node it has read. Comments are pushed just ahead
 * of the token they precede, which keeps the tree in source order. An error does not stop the
 * walk: its offset is kept if it is the first, and a missing or ERROR node goes into the tree.
 */
#include "engine/parse/grammar.hpp"

#include "engine/parse/spare.hpp"

#include <algorithm>
#include <array>

namespace tevo::parse {
namespace {

// Words that never name anything; `self`, `super`, `crate` and `Self` are path segments and
// checked where paths are read.
constexpr std::array<std::string_view, 39> reserved = {
    "as",    "async",  "await", "break",  "const", "continue", "dyn",   "else",    "enum",   "extern",
    "false", "fn",     "for",   "if",     "impl",  "in",       "let",   "loop",    "match",  "mod",
    "move",  "mut",    "pub",   "ref",    "return", "static",  "struct", "trait",  "true",   "type",
    "unsafe", "use",   "where", "while",  "yield", "self",     "super", "crate",   "Self"};

bool is_comment(TokenKind kind) { return kind == TokenKind::line_comment || kind == TokenKind::block_comment; }

}  // namespace

// Words such as `union`, `auto`, `default`, `safe` and `macro_rules` are not in the list, so they
// still count as names.
bool is_reserved(std::string_view word) { return std::ranges::find(reserved, word) != reserved.end(); }

// tokens_ is declared before builder_, so its size is already known when the builder is given it.
// peek() clamps to the last entry of code_, so the tokens must hold at least one that is not a
// comment.
Grammar::Grammar(std::string_view text, std::vector<Token> tokens, Edition edition)
    : text_(text), edition_(edition), tokens_(std::move(tokens)), code_(Spare<std::uint32_t, Grammar>::take()), builder_(tokens_.size() * 2) {
  code_.reserve(tokens_.size());
  for (std::uint32_t i = 0; i < tokens_.size(); ++i) {
    if (!is_comment(tokens_[i].kind)) code_.push_back(i);
  }
  while (at_ + 1 < code_.size() && tokens_[code_[at_]].kind == TokenKind::shebang) {
    flush_comments();
    builder_.push(Kind::shebang, tokens_[code_[at_]].start, tokens_[code_[at_]].end);
    comments_from_ = code_[at_] + 1;
    ++at_;
  }
}

Grammar::~Grammar() { Spare<std::uint32_t, Grammar>::give_back(std::move(code_)); }

// Tests a prefix only: at("=") also holds in front of `==`, which is why callers add `!at("==")`.
bool Grammar::at(std::string_view op, std::uint32_t ahead) const {
  for (std::size_t i = 0; i < op.size(); ++i) {
    const Token& token = peek(ahead + static_cast<std::uint32_t>(i));
    if (token.kind != TokenKind::punctuation || text_[token.start] != op[i]) return false;
    // The last character may be joint or not, since what follows the operator does not matter
    // here.
    if (i + 1 < op.size() && !token.joint) return false;
  }
  return true;
}

bool Grammar::at_name(std::uint32_t ahead) const {
  const Token& token = peek(ahead);
  if (token.kind == TokenKind::raw_identifier) return true;
  if (token.kind != TokenKind::identifier) return false;
  const std::string_view word = text_of(token);
  // The 2018 edition made these keywords; before, they name things (`self.dyn`, `fn async()`).
  if (edition_ == Edition::rust2015 && (word == "dyn" || word == "async" || word == "await")) return true;
  return !is_reserved(word);
}

bool Grammar::at_literal() const {
  switch (peek().kind) {
    case TokenKind::integer:
    case TokenKind::floating:
    case TokenKind::character:
    case TokenKind::string:
    case TokenKind::raw_string: return true;
    // The lexer hands over `true` and `false` as identifiers, so they are known by their text.
    default: return at_word("true") || at_word("false");
  }
}

void Grammar::comment(const Token& token) {
  const Builder::Mark start = builder_.mark();
  const std::string_view body = text_of(token);
  const bool line = token.kind == TokenKind::line_comment;
  const bool outer = is_outer_doc(body);
  const bool inner = is_inner_doc(body);
  std::uint32_t end = token.end;
  builder_.push(Kind::token, token.start, token.start + 2);
  if (outer || inner) {
    builder_.push(outer ? Kind::outer_doc_comment_marker : Kind::inner_doc_comment_marker, token.start + 2, token.start + 3,
                  outer ? Field::outer : Field::inner);
    // A line's doc text runs through its line break.
    if (line && token.end < text_.size() && text_[token.end] == '\n') end = token.end + 1;
    const std::uint32_t doc_end = line ? end : token.end - 2;
    if (doc_end > token.start + 3) builder_.push(Kind::doc_comment, token.start + 3, doc_end, Field::doc);
  }
  if (!line) builder_.push(Kind::token, token.end - 2, token.end);
  builder_.finish(start, line ? Kind::line_comment : Kind::block_comment);
  Node& node = builder_.node_at(start);
  // Set by hand because a doc line's node also covers its line break, one byte past the token.
  node.start = token.start;
  node.end = end;
}

void Grammar::flush_comments() {
  const std::uint32_t upto = code_[at_];
  // comments_from_ ends at the next code token, so a second call before anything is taken pushes
  // nothing.
  for (; comments_from_ < upto; ++comments_from_) {
    const Token& token = tokens_[comments_from_];
    if (is_comment(token.kind)) comment(token);
  }
}

Builder::Mark Grammar::mark() {
  flush_comments();
  return builder_.mark();
}

void Grammar::finish(Builder::Mark at, Kind kind) { builder_.finish(at, kind, here()); }

void Grammar::bump(Kind kind, Field field) {
  flush_comments();
  const Token& token = peek();
  if (token.kind == TokenKind::end) {
    // The end token is never passed: at_ stays put, so a loop that calls bump must test at_end
    // itself.
    error_here();
    builder_.push_missing(kind, token.start);
    return;
  }
  builder_.push(kind, token.start, token.end, field);
  last_end_ = token.end;
  comments_from_ = code_[at_] + 1;
  ++at_;
}

void Grammar::bump_op(std::size_t length, Field field, Kind kind) {
  flush_comments();
  const Token& first = peek();
  // The caller has already matched all `length` tokens with at(); nothing is checked here.
  const Token& last = peek(static_cast<std::uint32_t>(length - 1));
  builder_.push(kind, first.start, last.end, field);
  last_end_ = last.end;
  at_ += static_cast<std::uint32_t>(length);
  comments_from_ = code_[at_ - 1] + 1;
}

bool Grammar::eat(std::string_view op, Field field) {
  // Absence is no error here; expect() is the one that records it.
  if (!at(op)) return false;
  bump_op(op.size(), field);
  return true;
}

void Grammar::expect(std::string_view op) {
  if (eat(op)) return;
  error_here();
  if (at_end()) ran_out_ = true;
  // Placed right behind the last token taken, not in front of the next one, which may be lines
  // further down.
  builder_.push_missing(Kind::token, last_end_);
}

void Grammar::eat_word(std::string_view word, Kind kind) {
  if (at_word(word)) {
    bump(kind);
  } else {
    error_here();
    if (at_end()) ran_out_ = true;
    builder_.push_missing(kind, last_end_);
  }
}

void Grammar::error_here() {
  if (!first_error_) first_error_ = peek().start;
}

void Grammar::skip_as_error() {
  error_here();
  const Builder::Mark start = mark();
  // A group token holds a whole delimited stretch, so one bump skips all of it.
  if (peek().kind == TokenKind::group) {
    bump(Kind::token_tree);
  } else if (at("(") || at("[") || at("{")) {
    token_tree();
  } else {
    bump();
  }
  finish(start, Kind::ERROR);
}

void Grammar::ensure_progress(std::uint32_t before) {
  if (at_ == before && !at_end()) skip_as_error();
}

bool Grammar::enter() {
  // The depth is raised even when the answer is false, so the caller must call leave() in both
  // cases.
  if (++depth_ <= deepest_nesting) return true;
  if (!too_deep_at_) too_deep_at_ = peek().start;
  error_here();
  return false;
}

}  // namespace tevo::parse
