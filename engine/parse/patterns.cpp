// Patterns, in `let`, `match`, `for`, closures and conditions.

#include "engine/parse/grammar.hpp"

namespace tevo::parse {

// Alternatives group to the left, since each round wraps everything from `start`: `a | b | c`
// becomes an or_pattern of (`a | b`) and `c`. A leading `|` gets an or_pattern of its own, even
// before a single alternative.
void Grammar::pattern() {
  const Builder::Mark start = mark();
  if (at("|") && !at("||")) {
    bump();
    pattern_no_top_or();
    finish(start, Kind::or_pattern);
  } else {
    pattern_no_top_or();
  }
  // `at("|")` also holds at the first character of `||` and `|=`, so both are ruled out by name.
  while (at("|") && !at("||") && !at("|=")) {
    bump();
    pattern_no_top_or();
    finish(start, Kind::or_pattern);
  }
}

// Nested tuples, references and bindings come back through here, which makes it the place to count
// depth. `leave` runs on both paths, also after a refused `enter`, to keep the count balanced.
void Grammar::pattern_no_top_or() {
  if (!enter()) {
    skip_as_error();
    leave();
    return;
  }
  const Builder::Mark start = mark();
  pattern_primary();
  const Kind kind = builder_.last().kind;
  // Only a literal, a name or a path can be a range's left bound, so the node just built decides
  // whether a following `..` belongs to it.
  const bool bound = kind == Kind::integer_literal || kind == Kind::float_literal || kind == Kind::char_literal ||
                     kind == Kind::string_literal || kind == Kind::negative_literal || kind == Kind::identifier ||
                     kind == Kind::scoped_identifier || kind == Kind::boolean_literal;
  if (bound && at("..")) range_pattern_rest(start);
  leave();
}

// After a range's left bound: `..=`, `...` or `..`, and the right bound when one follows.
void Grammar::range_pattern_rest(Builder::Mark start) {
  // Must come before `finish`, while the node at `start` is still the bound and not the range
  // around it.
  builder_.set_field_at(start, Field::left);
  // The longer operators are tested first because `at("..")` holds for them as well.
  const std::size_t length = at("..=") || at("...") ? 3 : 2;
  bump_op(length);
  // A range may stop at its operator: in `0.. => x` the `=>` starts no bound, so the node has only
  // its left side.
  const bool right = at_literal() || (at("-") && (peek(1).kind == TokenKind::integer || peek(1).kind == TokenKind::floating)) ||
                     at_name() || at("::") || at_word("self") || at_word("super") || at_word("crate") || at_word("Self");
  if (right) {
    pattern_primary();
    builder_.set_field(Field::right);
  }
  finish(start, Kind::range_pattern);
}

void Grammar::pattern_primary() {
  const Builder::Mark start = mark();
  if (at_word("_")) {
    bump();
    return;
  }
  if (at("..")) {
    // Each dot is a token, so this is both the operator's length and the distance to the token
    // after it.
    const std::uint32_t after = at("..=") || at("...") ? 3 : 2;
    const TokenKind next = peek(after).kind;
    const bool bound_follows = next == TokenKind::integer || next == TokenKind::floating || next == TokenKind::character ||
                               next == TokenKind::string || at("-", after) || at_name(after) || at("::", after);
    // In `[first, .., last]` a comma follows, so the dots stand for the rest; in `..5` they open a
    // range with only a right bound.
    if (after == 2 && !bound_follows) {
      bump_op(2, Field::none, Kind::remaining_field_pattern);
      return;
    }
    bump_op(after);
    pattern_primary();
    builder_.set_field(Field::right);
    finish(start, Kind::range_pattern);
    return;
  }
  if (at_literal()) {
    literal();
    return;
  }
  if (at("-") && (peek(1).kind == TokenKind::integer || peek(1).kind == TokenKind::floating)) {
    bump();
    literal();
    finish(start, Kind::negative_literal);
    return;
  }
  // `&&x` needs no case of its own: one `&` is taken here and the next in the nested call, giving
  // two reference patterns.
  if (at("&")) {
    bump();
    if (at_word("mut")) bump(Kind::mutable_specifier);
    pattern_no_top_or();
    finish(start, Kind::reference_pattern);
    return;
  }
  if (at_word("ref")) {
    bump();
    pattern_no_top_or();
    finish(start, Kind::ref_pattern);
    return;
  }
  if (at_word("mut")) {
    bump(Kind::mutable_specifier);
    pattern_no_top_or();
    finish(start, Kind::mut_pattern);
    return;
  }
  // `box x` (nightly's box patterns); `box` is reserved, so anything but a pattern's end after it
  // is the boxed pattern.
  if (at_word("box") && !(at(",", 1) || at(")", 1) || at("]", 1) || at("}", 1) || at("|", 1) || at("=", 1) ||
                          at(":", 1) || at("@", 1) || at_word("if", 1) || peek(1).kind == TokenKind::end)) {
    bump();
    pattern_no_top_or();
    finish(start, Kind::box_pattern);
    return;
  }
  if (at("(") || at("[")) {
    // Parentheses have no kind of their own: `(a)` becomes a tuple_pattern just as `(a,)` does.
    const bool tuple = at("(");
    const std::string_view close = tuple ? ")" : "]";
    bump();
    while (!at(close) && !at_end()) {
      pattern();
      // Stopping without a comma guarantees an end: at `[)` the element is a missing node that
      // takes no token, so another round would repeat it forever. A trailing comma is fine, as the
      // loop test then sees the closer.
      if (!eat(",")) break;
    }
    expect(close);
    finish(start, tuple ? Kind::tuple_pattern : Kind::slice_pattern);
    return;
  }
  if (at_word("const") && at("{", 1)) {
    bump();
    block();
    builder_.set_field(Field::body);
    finish(start, Kind::const_block);
    return;
  }
  if (at("$") && peek(1).kind == TokenKind::identifier) {
    bump_op(2, Field::none, Kind::metavariable);
    return;
  }
  // Paths are read by the same rule as in expressions; `pattern_path_rest` then corrects the kinds
  // that differ in a pattern.
  if (at_name() || at_word("self") || at_word("super") || at_word("crate") || at_word("Self") || at("::") || at("<")) {
    expression_path();
    pattern_path_rest(start);
    return;
  }
  error_here();
  // Closers and separators are left for the enclosing construct. In `(, a)` a missing identifier
  // stands before the comma, and `a` is still read as the second element. Other tokens are
  // skipped, so that the parse moves on.
  if (at(")") || at("]") || at("}") || at(",") || at("=") || at_end()) {
    builder_.push_missing(Kind::identifier, last_end());
  } else {
    skip_as_error();
  }
}

// After a path in a pattern: a tuple struct, a struct, a macro or a binding with `@`.
void Grammar::pattern_path_rest(Builder::Mark start) {
  Node& head = builder_.node_at(start);
  // The expression rule reads `S::<T>` as a generic_function; here it is renamed in place and its
  // first child loses its field.
  if (head.kind == Kind::generic_function) {
    head.kind = Kind::generic_pattern;
    builder_.child_of(head, 0).field = Field::none;
  }
  if (at("!") && !at("!=") && at_macro_body(1)) {
    macro_rest(start);
  } else if (at("(")) {
    builder_.set_field_at(start, Field::type);
    bump();
    while (!at(")") && !at_end()) {
      pattern();
      if (!eat(",")) break;
    }
    expect(")");
    finish(start, Kind::tuple_struct_pattern);
  } else if (at("{")) {
    // Only the struct form passes its path through `name_a_type`; a tuple struct's path keeps its
    // kind, though both get the type field.
    name_a_type(builder_.node_at(start));
    builder_.set_field_at(start, Field::type);
    struct_pattern_fields();
    finish(start, Kind::struct_pattern);
  } else if (at("@") && builder_.node_at(start).kind == Kind::identifier) {
    bump();
    // The nested call takes a whole range but no top-level `|`: `e @ 1..=5` binds the range, while
    // `e @ 1 | 2` binds only `1`.
    pattern_no_top_or();
    finish(start, Kind::captured_pattern);
  }
}

void Grammar::struct_pattern_fields() {
  bump();
  while (!at("}") && !at_end()) {
    while (at("#") && at("[", 1)) attribute_item();
    if (at("..")) {
      bump_op(2, Field::none, Kind::remaining_field_pattern);
    } else {
      field_pattern();
    }
    if (!eat(",")) break;
  }
  expect("}");
}

// Prefixes are taken first, so that the colon test looks just past the name: `b: 1` has a pattern
// of its own, `ref mut b` is shorthand.
void Grammar::field_pattern() {
  const Builder::Mark start = mark();
  if (at_word("ref")) bump();
  if (at_word("mut")) bump(Kind::mutable_specifier);
  // `::` is ruled out since it too begins with a colon.
  if (at(":", 1) && !at("::", 1)) {
    // A tuple struct's fields can be named by index, as in `S { 0: a }`.
    bump(peek().kind == TokenKind::integer ? Kind::integer_literal : Kind::field_identifier, Field::name);
    bump();
    pattern();
    builder_.set_field(Field::pattern);
  } else if (at_name() || at_word("self")) {
    bump(Kind::shorthand_field_identifier, Field::name);
  } else {
    skip_as_error();
  }
  finish(start, Kind::field_pattern);
}

}  // namespace tevo::parse
