// Expressions: operators by binding power, then prefixes, primaries and postfixes.

#include <array>

#include "engine/parse/grammar.hpp"

namespace tevo::parse {
namespace {

// Reads expressions by precedence climbing and builds their nodes bottom-up in `builder_`.
// `expression` takes a mark, lets `prefix_or_primary` produce the first operand, then lets `infix`
// wrap it in operators no weaker than `least`. The rules share one pattern: take a mark, let the
// children be pushed after it, close them with `finish(start, kind)`. `set_field` labels the
// newest node, so it has to follow that node directly, while `set_field_at` labels the one sitting
// at a mark. `Context` is handed down through operands, and a plain `expression()` inside brackets
// starts with a fresh one.
struct Operator {
  std::string_view text;
  Precedence precedence;
  // The node `infix` finishes for this operator; `range_expression` also selects the branch where
  // the right operand may be absent.
  Kind kind;
};

// Longest first, so that `<<=` is not read as `<<`.
constexpr std::array<Operator, 31> operators = {{
    {"<<=", Precedence::assign, Kind::compound_assignment_expr},
    {">>=", Precedence::assign, Kind::compound_assignment_expr},
    {"..=", Precedence::range, Kind::range_expression},
    {"...", Precedence::range, Kind::range_expression},
    {"&&", Precedence::and_, Kind::binary_expression},
    {"||", Precedence::or_, Kind::binary_expression},
    {"==", Precedence::compare, Kind::binary_expression},
    {"!=", Precedence::compare, Kind::binary_expression},
    {"<=", Precedence::compare, Kind::binary_expression},
    {">=", Precedence::compare, Kind::binary_expression},
    {"<<", Precedence::shift, Kind::binary_expression},
    {">>", Precedence::shift, Kind::binary_expression},
    {"+=", Precedence::assign, Kind::compound_assignment_expr},
    {"-=", Precedence::assign, Kind::compound_assignment_expr},
    {"*=", Precedence::assign, Kind::compound_assignment_expr},
    {"/=", Precedence::assign, Kind::compound_assignment_expr},
    {"%=", Precedence::assign, Kind::compound_assignment_expr},
    {"^=", Precedence::assign, Kind::compound_assignment_expr},
    {"&=", Precedence::assign, Kind::compound_assignment_expr},
    {"|=", Precedence::assign, Kind::compound_assignment_expr},
    {"..", Precedence::range, Kind::range_expression},
    {"+", Precedence::add, Kind::binary_expression},
    {"-", Precedence::add, Kind::binary_expression},
    {"*", Precedence::multiply, Kind::binary_expression},
    {"/", Precedence::multiply, Kind::binary_expression},
    {"%", Precedence::multiply, Kind::binary_expression},
    {"&", Precedence::bit_and, Kind::binary_expression},
    {"|", Precedence::bit_or, Kind::binary_expression},
    {"^", Precedence::bit_xor, Kind::binary_expression},
    {"<", Precedence::compare, Kind::binary_expression},
    {">", Precedence::compare, Kind::binary_expression},
}};

// The level for the right operand of a left-to-right operator. In `a - b - c` the operand after
// the first `-` is read one level above `add`, so it stops at the second `-`, and the outer loop
// builds `(a - b) - c`. This needs the enumerators of `Precedence` to be consecutive, from loosest
// to tightest.
Precedence tighter(Precedence precedence) { return static_cast<Precedence>(static_cast<std::uint8_t>(precedence) + 1); }

}  // namespace

// Kinds that can end a statement or a match arm without a separator. Callers test the newest node,
// so `{ }.f()` no longer counts: by then the newest node is the call, not the block.
bool is_block_like(Kind kind) {
  switch (kind) {
    case Kind::block:
    case Kind::if_expression:
    case Kind::match_expression:
    case Kind::while_expression:
    case Kind::loop_expression:
    case Kind::for_expression:
    case Kind::unsafe_block:
    case Kind::async_block:
    case Kind::gen_block:
    case Kind::try_block:
    case Kind::const_block: return true;
    default: return false;
  }
}

// Decides whether an optional operand follows, as after `return`, `break` or `..`. Keywords arrive
// as identifier tokens, so those that cannot begin an operand are ruled out by name. `{` is
// accepted, so a caller under `no_struct` has to rule it out itself, or the body's brace would be
// taken as an operand.
bool Grammar::at_expression_start() const {
  const Token& token = peek();
  switch (token.kind) {
    case TokenKind::identifier:
      return !(at_word("as") || at_word("else") || at_word("in") || at_word("where") || at_word("fn") ||
               at_word("struct") || at_word("enum") || at_word("trait") || at_word("impl") || at_word("mod") ||
               at_word("type") || at_word("use") || at_word("pub") || at_word("extern"));
    case TokenKind::raw_identifier:
    case TokenKind::lifetime:
    case TokenKind::raw_lifetime:
    case TokenKind::integer:
    case TokenKind::floating:
    case TokenKind::character:
    case TokenKind::string:
    case TokenKind::raw_string: return true;
    case TokenKind::punctuation: {
      const char c = text_[token.start];
      if (c == '=' && at("=>")) return false;
      return c == '(' || c == '[' || c == '{' || c == '-' || c == '*' || c == '!' || c == '&' || c == '|' ||
             c == '<' || c == '#' || c == '$' || at("..") || at("::");
    }
    default: return false;
  }
}


void Grammar::expression(Context context, Precedence least) {
  // `leave` runs on the refused path too, so each `enter` is paired with one `leave` whatever it
  // returned.
  if (!enter()) {
    skip_as_error();
    leave();
    return;
  }
  const Builder::Mark start = mark();
  prefix_or_primary(context);
  // A statement's block-like start ends it, but for a method call or `?` after it.
  if (!(context.statement && is_block_like(builder_.last().kind))) infix(start, context, least);
  leave();
}

void Grammar::infix(Builder::Mark start, Context context, Precedence least) {
  // `no_struct` and `allow_let` carry over to the right operands, so `let p = a && let q = b` can
  // hold a second `let`. `statement` is dropped because it concerns only what stands first in the
  // statement.
  Context inner = context;
  inner.statement = false;
  while (true) {
    if (at_word("as") && least <= Precedence::cast) {
      builder_.set_field_at(start, Field::value);
      bump();
      // A type without bounds, so that in `x as T + y` the `+` is left for the next turn of the
      // loop as an addition.
      type_no_bounds();
      builder_.set_field(Field::type);
      finish(start, Kind::type_cast_expression);
      continue;
    }
    const Operator* found = nullptr;
    // The first match wins, so the table order matters: `a && b` has to meet `&&` before `&`,
    // since `at` also matches the beginning of a longer operator.
    for (const Operator& op : operators) {
      if (at(op.text)) {
        found = &op;
        break;
      }
    }
    // `=` alone assigns; `==`, `=>` and the compound forms were checked above.
    const bool assigns = !found && at("=") && !at("=>") && !at("==");
    if (assigns) {
      // An operand read at a tighter level leaves the `=` to an outer `infix`, which holds the
      // whole left side.
      if (least > Precedence::assign) return;
      builder_.set_field_at(start, Field::left);
      bump();
      expression(inner, Precedence::assign);  // right to left: a = b = c
      builder_.set_field(Field::right);
      finish(start, Kind::assignment_expression);
      continue;
    }
    // Returning without consuming hands a weaker operator to the caller. In `a * b + c` the
    // operand `b` is read above `multiply`, stops at `+`, and the product becomes the left side of
    // the sum.
    if (!found || found->precedence < least) return;
    if (found->kind == Kind::range_expression) {
      bump_op(found->text.size());
      // The upper bound may be absent, as in `a[1..]`. In `for i in 0.. { }` the context has
      // `no_struct`, so the brace is left for the loop body.
      const bool bounded = at_expression_start() && !(context.no_struct && at("{"));
      if (bounded) expression(inner, tighter(Precedence::range));
      finish(start, Kind::range_expression);
      continue;
    }
    // The node at `start` is whatever has been built so far: first the bare operand, later the
    // result of the previous turn, which is how left-to-right nesting grows.
    builder_.set_field_at(start, Field::left);
    bump_op(found->text.size(), Field::operator_);
    // Compound assignments reread at their own level, so `a += b += c` nests to the right; the
    // other operators go one level tighter and nest to the left.
    const bool right_to_left = found->precedence == Precedence::assign;
    expression(inner, right_to_left ? found->precedence : tighter(found->precedence));
    builder_.set_field(Field::right);
    finish(start, found->kind);
  }
}

void Grammar::prefix_or_primary(Context context) {
  Context inner = context;
  inner.statement = false;
  const Builder::Mark start = mark();
  if (at("-") || at("*") || at("!")) {
    bump();
    // The operand is read at unary level, so in `-a + b` the `+` is left for the caller's `infix`
    // and the negation covers `a` alone. Postfixes are taken inside the operand, so `-a.b` negates
    // `a.b`.
    expression(inner, Precedence::unary);
    finish(start, Kind::unary_expression);
    return;
  }
  // One `&` is taken at a time: `&&x` comes back here through the operand and gives a reference to
  // a reference.
  if (at("&")) {
    bump();
    // `raw` is a modifier only before `const` or `mut`; otherwise `&raw` is a reference to
    // something named `raw`.
    if (at_word("raw") && (at_word("const", 1) || at_word("mut", 1))) {
      bump();
      bump(at_word("mut") ? Kind::mutable_specifier : Kind::token);
    } else if (at_word("mut")) {
      bump(Kind::mutable_specifier);
    }
    expression(inner, Precedence::unary);
    builder_.set_field(Field::value);
    finish(start, Kind::reference_expression);
    return;
  }
  if (at("..")) {
    bump_op(at("..=") || at("...") ? 3 : 2);
    if (at_expression_start() && !(context.no_struct && at("{"))) expression(inner, tighter(Precedence::range));
    finish(start, Kind::range_expression);
    return;
  }
  // Looks for a bar, or `move` and a bar, from `ahead` on without consuming anything. `async move
  // |x| x` is thus a closure, while `async move { }` fails the test and goes on to `primary` as a
  // block.
  const auto bars_at = [&](std::uint32_t ahead) { return at("|", ahead) || (at_word("move", ahead) && at("|", ahead + 1)); };
  if (at("|") || bars_at(0) || ((at_word("static") || at_word("async")) && bars_at(1)) ||
      (at_word("static") && at_word("async", 1) && bars_at(2))) {
    // With a return type the body is a block, and a call or method may follow the closure.
    if (closure()) postfix(start);
    return;
  }
  if (at_word("return") || at_word("yield")) {
    // The word is remembered before `bump`, because afterwards the current token is already the
    // operand.
    const bool is_return = at_word("return");
    bump();
    if (at_expression_start() && !(context.no_struct && at("{"))) expression(inner);
    finish(start, is_return ? Kind::return_expression : Kind::yield_expression);
    return;
  }
  if (at_word("break") || at_word("continue")) {
    const bool is_break = at_word("break");
    bump();
    if (at_lifetime()) lifetime(Kind::label);
    if (is_break && at_expression_start() && !(context.no_struct && at("{"))) expression(inner);
    finish(start, is_break ? Kind::break_expression : Kind::continue_expression);
    return;
  }
  if (context.allow_let && at_word("let")) {
    let_condition();
    return;
  }
  primary(context);
  // In statement position a block is not called or indexed by what follows: `if a { } (b)` is two
  // statements, not a call. `.` and `?` do continue it.
  if (context.statement && is_block_like(builder_.last().kind) && !at(".") && !at("?")) return;
  postfix(start);
}

void Grammar::let_condition() {
  const Builder::Mark start = mark();
  bump();
  pattern();
  builder_.set_field(Field::pattern);
  expect("=");
  // The value is read tighter than `&&`, so in `let p = a && b` it is `a` alone. The `&&` is left
  // to the enclosing `infix`, and `chain_lets` flattens the result later.
  expression({.no_struct = true}, tighter(Precedence::and_));
  builder_.set_field(Field::value);
  finish(start, Kind::let_condition);
}

// A condition's `&&` operands with a `let` among them are one flat chain, not nested
// binary expressions.
void Grammar::chain_lets(Builder::Mark start) {
  std::vector<Node> parts;
  bool has_let = false;
  const auto is_and = [&](const Node& node) {
    // At least three children are needed before child 1, the operator between the operands, can be
    // read.
    if (node.kind != Kind::binary_expression || node.child_count < 3) return false;
    const Node& op = builder_.child_of(node, 1);
    return text_.substr(op.start, op.end - op.start) == "&&";
  };
  // Walk down the left operands, collecting the right-hand parts in reverse.
  Node current = builder_.node_at(start);
  if (!is_and(current)) return;
  while (is_and(current)) {
    // For `a && let p = b && c`, parsed as `(a && let p = b) && c`, this collects `c`, `&&`, the
    // `let`, `&&`, and the loop then ends with `a` in `current`. Child 0 is skipped here because
    // the walk continues into it. A parenthesized `(a && b)` has another kind and stays whole.
    for (std::uint32_t i = current.child_count; i-- > 1;) parts.push_back(builder_.child_of(current, i));
    current = builder_.child_of(current, 0);
  }
  parts.push_back(current);
  for (const Node& part : parts) has_let = has_let || part.kind == Kind::let_condition;
  // Without a `let` the nested binary nodes stay as they are; nothing has been changed up to here.
  if (!has_let) return;
  // `parts` holds copies of the nodes, so the old tree can be dropped before they are pushed again
  // in source order.
  builder_.truncate(start);
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    Node copy = *part;
    // Clears the left, operator and right labels from the binary nodes, which do not apply in a
    // flat chain. The caller labels the finished chain as the condition, so it has to call
    // `chain_lets` before `set_field`.
    copy.field = Field::none;
    builder_.push_node(copy);
  }
  finish(start, Kind::let_chain);
}

// Each turn wraps the node at `start` once more, so `a.b(c)?` becomes a field access, then a call
// around it, then a try around that. Stops at the first token that is no postfix.
void Grammar::postfix(Builder::Mark start) {
  while (true) {
    if (at("?")) {
      bump();
      finish(start, Kind::try_expression);
    } else if (at(".") && !at("..")) {
      if (at_word("await", 1)) {
        bump();
        bump();
        finish(start, Kind::await_expression);
        continue;
      }
      builder_.set_field_at(start, Field::value);
      bump();
      if (peek().kind == TokenKind::integer) {
        bump(Kind::integer_literal, Field::field);
      } else if (peek().kind == TokenKind::floating && tuple_indices(start)) {
        continue;
      } else if (at_name()) {
        bump(Kind::field_identifier, Field::field);
      } else {
        error_here();
        // A missing name gets a placeholder at the end of the previous token, so a half-typed `a.`
        // still yields a field expression with its field.
        builder_.push_missing(Kind::field_identifier, last_end());
        builder_.set_field(Field::field);
      }
      finish(start, Kind::field_expression);
      // In `v.collect::<T>()` the type arguments wrap the field access, and the next turn then
      // makes the whole a call.
      if (at("::") && at("<", 2)) {
        builder_.set_field_at(start, Field::function);
        bump_op(2);
        type_arguments();
        builder_.set_field(Field::type_arguments);
        finish(start, Kind::generic_function);
      }
    } else if (at("(")) {
      builder_.set_field_at(start, Field::function);
      arguments();
      finish(start, Kind::call_expression);
    } else if (at("[")) {
      bump();
      expression();
      expect("]");
      finish(start, Kind::index_expression);
    } else {
      return;
    }
  }
}

// `x.0.1`: the lexer reads `0.1` as one number; it is two tuple indices.
bool Grammar::tuple_indices(Builder::Mark start) {
  const Token& token = peek();
  const std::string_view number = text_of(token);
  const auto dot = number.find('.');
  const bool digits_only = number.find_first_not_of("0123456789.") == std::string_view::npos;
  if (!digits_only || dot == 0 || dot + 1 >= number.size()) return false;
  // For a token `0.1` starting at offset 10, `dot` is 1 and `split` is 11: the first index covers
  // 10 to 11, the dot 11 to 12 and the second index 12 to 13.
  const std::uint32_t split = token.start + static_cast<std::uint32_t>(dot);
  flush_comments();
  builder_.push(Kind::integer_literal, token.start, split, Field::field);
  finish(start, Kind::field_expression);
  builder_.set_field(Field::value);
  builder_.push(Kind::token, split, split + 1);
  builder_.push(Kind::integer_literal, split + 1, token.end, Field::field);
  finish(start, Kind::field_expression);
  // The token was split by hand rather than through `bump`, so the position state is advanced
  // here. `comments_from_` has to be computed before `++at_`, since it is derived from the token
  // just used.
  last_end_ = token.end;
  comments_from_ = code_[at_] + 1;
  ++at_;
  return true;
}

void Grammar::arguments() {
  const Builder::Mark start = mark();
  bump();
  // A trailing comma is allowed, because `)` is tested again after each one. Without a comma the
  // loop ends and `expect` deals with whatever stands there.
  while (!at(")") && !at_end()) {
    while (at("#") && at("[", 1)) attribute_item();
    expression();
    if (!eat(",")) break;
  }
  expect(")");
  finish(start, Kind::arguments);
  builder_.set_field(Field::arguments);
}

void Grammar::primary(Context context) {
  const Builder::Mark start = mark();
  if (at_literal()) {
    literal();
    return;
  }
  if (at("(")) {
    parenthesized();
    return;
  }
  if (at("[")) {
    array();
    return;
  }
  if (at("{")) {
    block();
    return;
  }
  // A label belongs to what follows, so `start` stays before it. A labelled block is read in
  // place, to make the label a child of the block; for `'a: loop` control falls through to the
  // loop branches, which finish from the same `start`.
  if (at_lifetime() && at(":", 1)) {
    label_colon();
    if (at("{")) {
      bump();
      statements_until_close();
      expect("}");
      finish(start, Kind::block);
      return;
    }
  }
  if (at_word("unsafe") && at("{", 1)) {
    bump();
    block();
    finish(start, Kind::unsafe_block);
    return;
  }
  // `gen` opens a block only from the 2024 edition; before, it is a name like any other.
  const bool gen = at_word("gen") && edition_ == Edition::rust2024;
  if ((at_word("async") || gen) && (at("{", 1) || (at_word("move", 1) && at("{", 2)))) {
    const bool is_async = at_word("async");
    bump();
    if (at_word("move")) bump();
    block();
    finish(start, is_async ? Kind::async_block : Kind::gen_block);
    return;
  }
  if ((at_word("const") || at_word("try")) && at("{", 1)) {
    const bool is_const = at_word("const");
    bump();
    block();
    if (is_const) builder_.set_field(Field::body);
    finish(start, is_const ? Kind::const_block : Kind::try_block);
    return;
  }
  if (at_word("if")) {
    if_expression();
    return;
  }
  if (at_word("match")) {
    match_expression();
    return;
  }
  if (at_word("while")) {
    bump();
    const Builder::Mark condition = mark();
    // `no_struct` makes the `{` after the condition open the body: in `while x == y { }`, `y { }`
    // would otherwise read as a struct literal.
    expression({.no_struct = true, .allow_let = true});
    chain_lets(condition);
    builder_.set_field(Field::condition);
    block();
    builder_.set_field(Field::body);
    finish(start, Kind::while_expression);
    return;
  }
  if (at_word("loop")) {
    bump();
    block();
    builder_.set_field(Field::body);
    finish(start, Kind::loop_expression);
    return;
  }
  if (at_word("for")) {
    bump();
    pattern();
    builder_.set_field(Field::pattern);
    eat_word("in");
    expression({.no_struct = true});
    builder_.set_field(Field::value);
    block();
    builder_.set_field(Field::body);
    finish(start, Kind::for_expression);
    return;
  }
  // `$` and the name have to touch; they then become one metavariable node instead of two tokens.
  if (at("$") && peek(1).start == peek().end && peek(1).kind == TokenKind::identifier) {
    bump_op(2, Field::none, Kind::metavariable);
    return;
  }
  if (at_name() || at_word("self") || at_word("super") || at_word("crate") || at_word("Self") || at("::") || at("<")) {
    expression_path();
    const Kind head = builder_.last().kind;
    const bool callable = head == Kind::identifier || head == Kind::scoped_identifier;
    // `a != b` also has a `!` after a path, so a macro call needs both no `!=` and a macro body
    // after the `!`.
    if (callable && at("!") && !at("!=") && at_macro_body(1)) {
      macro_rest(start);
      return;
    }
    if (at("{") && !context.no_struct &&
        (head == Kind::identifier || head == Kind::scoped_identifier || head == Kind::generic_function)) {
      Node& name = builder_.last();
      if (name.kind == Kind::generic_function) {
        // Only the brace shows that `S::<T> { }` names a type. The path was already built as a
        // generic function, so its kind, and the label and kind of its first child, are changed in
        // place.
        name.kind = Kind::generic_type_with_turbofish;
        Node& type = builder_.child_of(name, 0);
        type.field = Field::type;
        if (type.kind == Kind::identifier) type.kind = Kind::type_identifier;
      } else {
        name_a_type(name);
      }
      builder_.set_field(Field::name);
      struct_body();
      finish(start, Kind::struct_expression);
    }
    return;
  }
  // These tokens close or separate something outside, so they are not consumed: `f(a, ;` gets an
  // empty identifier and the enclosing rule still sees the `;`.
  if (at(")") || at("]") || at("}") || at(";") || at(",") || at_end()) {
    error_here();
    builder_.push_missing(Kind::identifier, last_end());
    return;
  }
  skip_as_error();
}

void Grammar::macro_rest(Builder::Mark start) {
  builder_.set_field_at(start, Field::macro);
  bump();
  token_tree();
  finish(start, Kind::macro_invocation);
}

void Grammar::parenthesized() {
  const Builder::Mark start = mark();
  bump();
  if (at(")")) {
    bump();
    finish(start, Kind::unit_expression);
    return;
  }
  // A comma makes the difference: `(a)` is parenthesized, `(a,)` is a tuple with one element.
  bool tuple = false;
  while (at("#") && at("[", 1)) {
    attribute_item();
    tuple = true;
  }
  expression();
  while (eat(",")) {
    tuple = true;
    while (at("#") && at("[", 1)) attribute_item();
    if (at(")")) break;
    expression();
  }
  expect(")");
  finish(start, tuple ? Kind::tuple_expression : Kind::parenthesized_expression);
}

void Grammar::array() {
  const Builder::Mark start = mark();
  bump();
  while (at("#") && at("[", 1)) attribute_item();
  if (!at("]")) {
    expression();
    // The token after the first element decides the form: `[0; n]` takes one length, `[a, b,]`
    // goes on as a list that may end in a comma.
    if (eat(";")) {
      expression();
      builder_.set_field(Field::length);
    } else {
      while (eat(",")) {
        if (at("]")) break;
        while (at("#") && at("[", 1)) attribute_item();
        expression();
      }
    }
  }
  expect("]");
  finish(start, Kind::array_expression);
}

void Grammar::struct_body() {
  const Builder::Mark start = mark();
  bump();
  while (!at("}") && !at_end()) {
    const Builder::Mark field = mark();
    if (at("..")) {
      bump_op(2);
      // The base may be absent, as in `S { a, .. } = s`, where the pattern-like left side is read
      // as an expression.
      if (!at("}")) expression();
      finish(field, Kind::base_field_initializer);
    } else {
      while (at("#") && at("[", 1)) attribute_item();
      // Looks past the name for a single colon, so `a: 1` and `0: x` are full initializers; a name
      // with no colon after it is the shorthand.
      if (at(":", 1) && !at("::", 1)) {
        bump(peek().kind == TokenKind::integer ? Kind::integer_literal : Kind::field_identifier, Field::field);
        bump();
        expression();
        builder_.set_field(Field::value);
        finish(field, Kind::field_initializer);
      } else if (at_name() || at_word("self")) {
        bump(Kind::identifier);
        finish(field, Kind::shorthand_field_initializer);
      } else {
        skip_as_error();
      }
    }
    if (!eat(",")) break;
  }
  expect("}");
  finish(start, Kind::field_initializer_list);
  builder_.set_field(Field::body);
}

void Grammar::if_expression() {
  const Builder::Mark start = mark();
  bump();
  const Builder::Mark condition = mark();
  expression({.no_struct = true, .allow_let = true});
  chain_lets(condition);
  builder_.set_field(Field::condition);
  block();
  builder_.set_field(Field::consequence);
  if (at_word("else")) {
    const Builder::Mark otherwise = mark();
    bump();
    if (at_word("if")) {
      // `else if` nests: the inner `if` is a complete expression inside this else clause, so a
      // long chain goes one level deeper at each step.
      if_expression();
    } else {
      block();
    }
    finish(otherwise, Kind::else_clause);
    builder_.set_field(Field::alternative);
  }
  finish(start, Kind::if_expression);
}

void Grammar::match_expression() {
  const Builder::Mark start = mark();
  bump();
  expression({.no_struct = true});
  builder_.set_field(Field::value);
  const Builder::Mark body = mark();
  expect("{");
  while (!at("}") && !at_end()) {
    // An arm that consumes nothing on broken input would repeat forever; the position before it
    // lets `ensure_progress` detect that.
    const std::uint32_t before = at_;
    match_arm();
    ensure_progress(before);
  }
  expect("}");
  finish(body, Kind::match_block);
  builder_.set_field(Field::body);
  finish(start, Kind::match_expression);
}

void Grammar::match_arm() {
  const Builder::Mark start = mark();
  while (at("#") && (at("[", 1) || at("!", 1))) attribute_item();
  const Builder::Mark arm_pattern = mark();
  pattern();
  if (at_word("if")) {
    bump();
    const Builder::Mark condition = mark();
    // A guard ends at `=>`, not at a brace, so struct literals are allowed here, unlike in the
    // condition of `if`. `infix` does not take `=>` for an assignment.
    expression({.allow_let = true});
    chain_lets(condition);
    builder_.set_field(Field::condition);
  }
  finish(arm_pattern, Kind::match_pattern);
  builder_.set_field(Field::pattern);
  expect("=>");
  // Statement rules let a block end the arm. In `A => { } (b, c) => d` the parentheses start the
  // next pattern instead of calling the block.
  expression({.statement = true});
  builder_.set_field(Field::value);
  const bool ended_by_block = is_block_like(builder_.last().kind);
  // The comma may be left out after a block-like body or before the closing brace; elsewhere its
  // absence is marked as an error.
  if (!eat(",") && !ended_by_block && !at("}")) error_here();
  finish(start, Kind::match_arm);
}

bool Grammar::closure() {
  const Builder::Mark start = mark();
  for (std::string_view word : {"static", "async", "move"}) {
    if (at_word(word)) bump();
  }
  closure_parameters();
  builder_.set_field(Field::parameters);
  const bool returns = eat("->");
  if (returns) {
    type();
    builder_.set_field(Field::return_type);
    block();
  } else {
    expression();
  }
  builder_.set_field(Field::body);
  finish(start, Kind::closure_expression);
  // Tells the caller whether the body was a bare block. A body read by `expression` has already
  // taken its own postfixes, so `|| a.b()` calls `b` inside the closure.
  return returns;
}

void Grammar::closure_parameters() {
  const Builder::Mark start = mark();
  // The bars are taken one at a time, so `||` is simply an empty list: the loop finds the second
  // bar at once.
  expect("|");
  while (!at("|") && !at_end()) {
    const Builder::Mark parameter = mark();
    const bool mutable_binding = at_word("mut");
    if (mutable_binding) bump(Kind::mutable_specifier);
    // An alternative pattern at top level would take the closing `|` as its own separator.
    pattern_no_top_or();
    if (at(":") && !at("::")) {
      builder_.set_field(Field::pattern);
      bump();
      type();
      builder_.set_field(Field::type);
      finish(parameter, Kind::parameter);
    } else if (mutable_binding) {
      finish(parameter, Kind::mut_pattern);
    }
    if (!eat(",")) break;
  }
  expect("|");
  finish(start, Kind::closure_parameters);
}

}  // namespace tevo::parse
