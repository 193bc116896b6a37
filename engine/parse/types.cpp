// Types, paths and generic arguments.

#include <algorithm>
#include <array>

#include "engine/parse/grammar.hpp"

namespace tevo::parse {
namespace {

constexpr std::array<std::string_view, 17> primitive_types = {"u8",   "i8",    "u16",   "i16",  "u32", "i32",
                                                              "u64",  "i64",   "u128",  "i128", "isize", "usize",
                                                              "f32",  "f64",   "bool",  "str",  "char"};

bool is_primitive(std::string_view word) { return std::ranges::find(primitive_types, word) != primitive_types.end(); }

}  // namespace

// A path's first segment: `self`, `super`, `crate` or a name.
void Grammar::path_head() {
  if (at_word("self")) {
    bump(Kind::self);
  } else if (at_word("super")) {
    bump(Kind::super);
  } else if (at_word("crate")) {
    bump(Kind::crate);
  } else {
    bump(Kind::identifier);
  }
}

// A path read as an expression, once it turns out to name a type (`S { .. }`, `a::S { .. }`):
// its last segment becomes the type's name.
void Grammar::name_a_type(Node& path) {
  if (path.kind == Kind::identifier) {
    path.kind = Kind::type_identifier;
  } else if (path.kind == Kind::scoped_identifier) {
    path.kind = Kind::scoped_type_identifier;
    builder_.child_of(path, path.child_count - 1).kind = Kind::type_identifier;
  }
}

// A path in an expression or pattern: `a`, `a::b`, `<T as Tr>::f`, `Vec::<u8>::new`, `f::<T>`.
void Grammar::expression_path() {
  const Builder::Mark start = mark();
  if (at("<")) {
    const Builder::Mark bracketed = mark();
    bump();
    const Builder::Mark inner = mark();
    type();
    if (at_word("as")) {
      builder_.set_field(Field::type);
      bump();
      type();
      builder_.set_field(Field::alias);
      finish(inner, Kind::qualified_type);
    }
    expect(">");
    finish(bracketed, Kind::bracketed_type);
  } else if (!at("::")) {
    path_head();
  }
  while (at("::")) {
    if (at("<", 2)) {
      // A turbofish: the path names a generic type when more segments follow, else a
      // generic function.
      bump_op(2);
      type_arguments();
      builder_.set_field(Field::type_arguments);
      if (at("::") && (at_name(2) || at_word("super", 2) || at_word("self", 2))) {
        Node& head = builder_.node_at(start);
        head.field = Field::type;
        if (head.kind == Kind::identifier) head.kind = Kind::type_identifier;
        finish(start, Kind::generic_type);
        continue;
      }
      builder_.set_field_at(start, Field::function);
      finish(start, Kind::generic_function);
      return;
    }
    if (!(at_name(2) || at_word("super", 2) || at_word("self", 2) || at_word("crate", 2) || at_word("Self", 2))) break;
    if (!builder_.empty_since(start)) builder_.set_field_at(start, Field::path);
    bump_op(2);
    bump(at_word("super") ? Kind::super : Kind::identifier, Field::name);
    finish(start, Kind::scoped_identifier);
  }
  missing_name_since(start);
}

// A path that named nothing (`::` then no name) still leaves one node: a missing name.
void Grammar::missing_name_since(Builder::Mark start) {
  if (!builder_.empty_since(start)) return;
  error_here();
  builder_.push_missing(Kind::identifier, here());
}


void Grammar::type() {
  const Builder::Mark start = mark();
  type_no_bounds();
  if (at("+") && !at("+=")) bounded_rest(start);
}

// `A + B + 'a`: each `+` wraps what came before.
void Grammar::bounded_rest(Builder::Mark start) {
  while (at("+") && !at("+=")) {
    bump();
    if (at_lifetime()) {
      lifetime();
    } else {
      type_no_bounds();
    }
    finish(start, Kind::bounded_type);
  }
}

void Grammar::type_no_bounds() {
  if (!enter()) {
    skip_as_error();
    leave();
    return;
  }
  const Builder::Mark start = mark();
  if (at("(")) {
    bump();
    if (eat(")")) {
      finish(start, Kind::unit_type);
    } else {
      while (!at(")") && !at_end()) {
        type();
        if (!eat(",")) break;
      }
      expect(")");
      finish(start, Kind::tuple_type);
    }
  } else if (at("[")) {
    bump();
    type();
    builder_.set_field(Field::element);
    if (eat(";")) {
      expression();
      builder_.set_field(Field::length);
    }
    expect("]");
    finish(start, Kind::array_type);
  } else if (at("&")) {
    bump();
    if (at_lifetime()) lifetime();
    if (at_word("mut")) bump(Kind::mutable_specifier);
    type_no_bounds();
    builder_.set_field(Field::type);
    finish(start, Kind::reference_type);
  } else if (at("*")) {
    bump();
    bump(at_word("mut") ? Kind::mutable_specifier : Kind::token);
    type_no_bounds();
    builder_.set_field(Field::type);
    finish(start, Kind::pointer_type);
  } else if (at("!")) {
    bump(Kind::never_type);
  } else if (at("?")) {
    bump();
    type_no_bounds();
    finish(start, Kind::removed_trait_bound);
  } else if (at_word("impl")) {
    bump();
    if (at_lifetime()) {
      lifetime();  // `impl 'a + Trait`
    } else {
      type_no_bounds();
    }
    builder_.set_field(Field::trait);
    finish(start, Kind::abstract_type);
  } else if (at_word("use") && at("<", 1)) {
    use_bounds();
  } else if (at_word("dyn")) {
    bump();
    if (at_word("for")) {
      higher_ranked_bound();
    } else if (at_lifetime()) {
      lifetime();  // `dyn 'a + Trait`
    } else {
      type_no_bounds();
    }
    builder_.set_field(Field::trait);
    finish(start, Kind::dynamic_type);
  } else if (at_word("for") && !at_function_after_for()) {
    higher_ranked_bound();  // `for<'a> Trait`, a trait object without `dyn` or a bound of `impl`
  } else if (at_word("fn") || at_word("unsafe") || at_word("extern") || at_word("for") || at_word("async") ||
             (at_word("const") && !at("{", 1))) {
    function_type(start);
  } else if (at("$") && peek(1).kind == TokenKind::identifier) {
    bump_op(2, Field::none, Kind::metavariable);
  } else if (at_word("_")) {
    bump(Kind::type_identifier);
  } else if (at_name() || at_word("self") || at_word("super") || at_word("crate") || at_word("Self") || at("<") ||
             at("::")) {
    type_path();
  } else {
    error_here();
    builder_.push_missing(Kind::type_identifier, last_end());
  }
  leave();
}

// A path naming a type, `Vec<T>`, `a::B`, `<T as Tr>::Out`, `Fn(A) -> B`, or a macro.
void Grammar::type_path() {
  const Builder::Mark start = mark();
  const bool single = at_name() && !at("::", 1);
  if (single && is_primitive(text_of(peek())) && !(at("<", 1) && !at("<=", 1) && !at("<<", 1))) {
    bump(Kind::primitive_type);
    return;
  }
  if (at("<")) {
    expression_path();
  } else {
    if (!at("::")) path_head();
    while (at("::") && (at_name(2) || at_word("super", 2) || at_word("self", 2) || at_word("Self", 2))) {
      if (!builder_.empty_since(start)) builder_.set_field_at(start, Field::path);
      bump_op(2);
      bump(Kind::identifier, Field::name);
      finish(start, Kind::scoped_identifier);
    }
    missing_name_since(start);
  }
  if (at("!") && !at("!=") && at_macro_body(1)) {
    macro_rest(start);
    return;
  }
  name_a_type(builder_.node_at(start));
  const bool turbofish = at("::") && at("<", 2);  // `Vec::<u8>` names the same type as `Vec<u8>`
  if (turbofish) bump_op(2);
  if (turbofish || (at("<") && !at("<=") && !at("<<="))) {
    builder_.set_field_at(start, Field::type);
    type_arguments();
    builder_.set_field(Field::type_arguments);
    finish(start, Kind::generic_type);
    if (at("::") && at_name(2)) {
      builder_.set_field_at(start, Field::path);
      bump_op(2);
      bump(Kind::type_identifier, Field::name);
      finish(start, Kind::scoped_type_identifier);
    }
  } else if (at("(")) {
    builder_.set_field_at(start, Field::trait);
    function_type_rest(start);
  }
}

void Grammar::type_arguments() {
  const Builder::Mark start = mark();
  expect("<");
  while (!at(">") && !at_end()) {
    type_argument();
    if (!eat(",")) break;
  }
  expect(">");
  finish(start, Kind::type_arguments);
}

void Grammar::type_argument() {
  const Builder::Mark start = mark();
  if (at_lifetime()) {
    lifetime();
  } else if (at_literal()) {
    literal();
  } else if (at("-") && (peek(1).kind == TokenKind::integer || peek(1).kind == TokenKind::floating)) {
    bump();
    literal();
    finish(start, Kind::negative_literal);
  } else if (at("{")) {
    block();
  } else if (at_name() && ((at("=", 1) && !at("==", 1)) || at_generic_binding())) {
    bump(Kind::type_identifier, Field::name);
    if (at("<")) {
      type_arguments();  // `Item<'a> = T`, a generic associated type's binding
      builder_.set_field(Field::type_arguments);
    }
    bump();
    type();
    builder_.set_field(Field::type);
    finish(start, Kind::type_binding);
    return;
  } else {
    type();
  }
  if (at(":") && !at("::")) type_bounds_after_colon();
}

// What may follow a list of bounds, a trailing `+` included: `T: A + B +,`.
bool Grammar::at_bounds_end() const {
  return at(">") || at(",") || at("{") || at(";") || (at("=") && !at("==")) || at_word("where") || at_end();
}

// `Name<..> =` in generic arguments: `<`, its arguments up to the matching `>`, then `=`.
bool Grammar::at_generic_binding() const {
  if (!at("<", 1)) return false;
  int open = 0;
  // A binding's arguments are short; looking no further keeps a file of `A<A<A<..` linear.
  for (std::uint32_t ahead = 1; ahead < 256; ++ahead) {
    const Token& token = peek(ahead);
    if (token.kind == TokenKind::end) return false;
    if (token.kind != TokenKind::punctuation) continue;
    const char c = text_[token.start];
    if (c == ';' || c == '{' || c == '}') return false;
    if (c == '<') ++open;
    // `->` in `Fn() -> T` closes nothing.
    if (c == '>' && !(text_[peek(ahead - 1).start] == '-' && peek(ahead - 1).joint) && --open == 0) {
      return at("=", ahead + 1) && !at("==", ahead + 1) && !at("=>", ahead + 1);
    }
  }
  return false;
}

// Whether `for<..>` introduces a function pointer type rather than bounds over lifetimes.
bool Grammar::at_function_after_for() const {
  std::uint32_t ahead = 1;
  if (!at("<", ahead)) return true;
  while (!at(">", ahead) && peek(ahead).kind != TokenKind::end && ahead < 64) ++ahead;
  ++ahead;
  return at_word("fn", ahead) || at_word("unsafe", ahead) || at_word("extern", ahead) || at_word("async", ahead) ||
         at_word("const", ahead);
}

// `use<'a, T>`: what an opaque type may capture.
void Grammar::use_bounds() {
  const Builder::Mark start = mark();
  bump();
  bump();
  while (!at(">") && !at_end()) {
    if (at_lifetime()) {
      lifetime();
    } else if (at_name() || at_word("Self")) {
      bump(Kind::type_identifier);
    } else if (at("$") && peek(1).kind == TokenKind::identifier) {
      bump_op(2, Field::none, Kind::metavariable);
    } else {
      skip_as_error();
    }
    if (!eat(",")) break;
  }
  expect(">");
  finish(start, Kind::use_bounds);
}

void Grammar::type_bounds_after_colon() {
  const Builder::Mark start = mark();
  bump();
  // `T:` with no bound is allowed, and bounds nothing.
  if (at_bounds_end()) {
    finish(start, Kind::trait_bounds);
    return;
  }
  do {
    if (at_lifetime()) {
      lifetime();
    } else if (at_word("for") && at("<", 1)) {
      higher_ranked_bound();
    } else {
      type_no_bounds();
    }
  } while (eat("+") && !at_bounds_end());
  finish(start, Kind::trait_bounds);
}

void Grammar::function_type(Builder::Mark start) {
  if (at_word("for")) {
    const Builder::Mark lifetimes = mark();
    bump();
    expect("<");
    while (at_lifetime()) {
      lifetime();
      if (!eat(",")) break;
    }
    expect(">");
    finish(lifetimes, Kind::for_lifetimes);
  }
  function_modifiers();
  eat_word("fn");
  function_type_rest(start);
}

// `async`, `const`, `unsafe`, `safe`, `default` and `extern "C"` before `fn`, if any.
void Grammar::function_modifiers() {
  if (at_word("fn")) return;
  const Builder::Mark modifiers = mark();
  while (!at_word("fn") && !at_end()) {
    if (at_word("extern")) {
      extern_modifier();
    } else if (at_word("async") || at_word("const") || at_word("unsafe") || at_word("default") || at_word("safe")) {
      bump();
    } else {
      break;
    }
  }
  finish(modifiers, Kind::function_modifiers);
}

// A function type's parameters and return type, after `fn` or a trait's name (`Fn(A) -> B`).
void Grammar::function_type_rest(Builder::Mark start) {
  parameters_of_function_type();
  if (eat("->")) {
    type_no_bounds();
    builder_.set_field(Field::return_type);
  }
  finish(start, Kind::function_type);
}

void Grammar::parameters_of_function_type() {
  const Builder::Mark start = mark();
  expect("(");
  while (!at(")") && !at_end()) {
    while (at("#") && at("[", 1)) attribute_item();
    const Builder::Mark parameter = mark();
    if ((at_name() || at_word("_")) && at(":", 1) && !at("::", 1)) {
      bump(at_word("_") ? Kind::token : Kind::identifier, Field::pattern);
      bump();
      type();
      builder_.set_field(Field::type);
      finish(parameter, Kind::parameter);
    } else if (at("...")) {
      bump_op(3);
      finish(parameter, Kind::variadic_parameter);
    } else if (at_word("_") && (at(",", 1) || at(")", 1))) {
      bump();
    } else {
      type();
    }
    if (!eat(",")) break;
  }
  expect(")");
  finish(start, Kind::parameters);
  builder_.set_field(Field::parameters);
}

}  // namespace tevo::parse
