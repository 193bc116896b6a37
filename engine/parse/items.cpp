// Items: functions, types, traits and impls, modules, uses, macros and their definitions.

#include "engine/parse/grammar.hpp"

namespace tevo::parse {

// After `pub(...)` and modifiers, whether an item starts `ahead` tokens on.
bool Grammar::at_item_start(std::uint32_t ahead) const {
  // `pub` settles it without a look at what follows; item() reads the visibility and then the item
  // itself.
  if (at_word("pub", ahead)) return true;
  if (at_word("use", ahead) || at_word("mod", ahead) || at_word("struct", ahead) || at_word("enum", ahead) ||
      at_word("type", ahead) || at_word("trait", ahead) || at_word("impl", ahead) || at_word("fn", ahead)) {
    return true;
  }
  // `union` is an ordinary name elsewhere, so only a second name behind it, as in `union U`, makes
  // it an item.
  if (at_word("union", ahead)) return at_name(ahead + 1);
  // Without a name after the `!`, this is no definition, and declaration() can still read it as a
  // plain macro call.
  if (at_word("macro_rules", ahead)) return at("!", ahead + 1) && at_name(ahead + 2);
  // Leaves out `const {}` blocks and the closures `const |x|` and `const move |x|`, which are
  // expressions.
  if (at_word("const", ahead)) return !at("{", ahead + 1) && !at("|", ahead + 1) && !at_word("move", ahead + 1);
  // `static || x` and `static move || x` are closures: neither `|` nor the reserved word `move`
  // passes for a name.
  if (at_word("static", ahead)) return at_name(ahead + 1) || at_word("mut", ahead + 1) || at_word("ref", ahead + 1);
  if (at_word("extern", ahead)) return true;
  if (at_word("unsafe", ahead) || at_word("async", ahead) || at_word("safe", ahead) || at_word("default", ahead) ||
      at_word("auto", ahead)) {
    // A modifier counts only if an item follows it. For `unsafe extern "C" fn`, the call for
    // `unsafe` asks again one token on and `extern` answers true; `unsafe {` is a block. The
    // recursion ends because each step needs one more modifier word.
    return !at("{", ahead + 1) && !at("|", ahead + 1) && !at_word("move", ahead + 1) && at_item_start(ahead + 1);
  }
  return false;
}

// The caller has seen `pub` or a bare `crate`, so whatever is not `crate` is taken as `pub`
// unchecked.
void Grammar::visibility() {
  const Builder::Mark start = mark();
  if (at_word("crate")) {
    bump(Kind::crate);
    finish(start, Kind::visibility_modifier);
    return;
  }
  bump();
  // `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`; `pub (u8, u8)` in a tuple struct is a type.
  const bool restricted = at("(") && ((at_word("crate", 1) || at_word("self", 1) || at_word("super", 1)) && at(")", 2));
  // In `pub (crate::A)` the word after the parenthesis is `crate` but no `)` follows it, so the
  // parenthesis is left for the field's type.
  if (restricted || (at("(") && at_word("in", 1))) {
    bump();
    if (eat_word_if("in")) {
      expression_path();
    } else {
      bump(at_word("crate") ? Kind::crate : at_word("self") ? Kind::self : Kind::super);
    }
    expect(")");
  }
  finish(start, Kind::visibility_modifier);
}

bool Grammar::eat_word_if(std::string_view word) {
  if (!at_word(word)) return false;
  bump();
  return true;
}

// Items, attributes and macro calls up to `close` (or the end of the file).
void Grammar::items_until(std::string_view close) {
  // at("") is true for any token, so without the test for an empty `close` a file's loop would end
  // before its first item.
  while (!at_end() && !(!close.empty() && at(close))) {
    const std::uint32_t before = at_;
    declaration(close.empty() ? Level::file : Level::list);
    ensure_progress(before);
  }
}

void Grammar::finish_file() {
  // Has to come before the finish below, or comments behind the last item would be left out of the
  // tree.
  flush_comments();
  // Mark 0 is the builder's beginning, so the node takes in everything pushed so far, shebang
  // included.
  builder_.finish(0, Kind::source_file);
  // From the first token or comment, white space before it left out, to the end of the text.
  builder_.last().start = tokens_.front().start;
  builder_.last().end = static_cast<std::uint32_t>(text_.size());
}

// One entry of a file, module, impl, trait or extern block.
void Grammar::declaration(Level level) {
  // Taken before any branch, so that the macro call branch can wrap path, call and `;` in one
  // node.
  const Builder::Mark start = mark();
  if (at(";")) {
    bump();
    finish(start, Kind::empty_statement);
  } else if (at("#") && (at("[", 1) || (at("!", 1) && at("[", 2)))) {
    attribute_item();
  } else if (at_item_start(0) || (at_word("crate") && at_item_start(1))) {
    // Tested before macro calls, so that `macro_rules! name` is read as a definition. `crate fn
    // f()` passes by its second word, while `crate::m!()` does not, as `::` starts no item.
    item();
  } else if ((at_name() || at("::") || at_word("self") || at_word("super") || at_word("crate")) && macro_call_ahead()) {
    expression_path();
    macro_rest(start);
    // A file reads `m!(..);` as a statement; a module's body leaves the `;` on its own.
    if (level == Level::file && eat(";")) finish(start, Kind::expression_statement);
  } else {
    error_here();
    const Builder::Mark skipped = mark();
    // Up to the next item, so that one broken item does not take the rest of the list.
    do {
      if (at("(") || at("[") || at("{")) {
        // Whole trees are skipped at once, so a `;` or `}` inside brackets does not end the
        // skipping early.
        token_tree();
      } else {
        // The first token is taken before any stop test, so even a stray `}` at a file's top makes
        // progress. For `foo bar; fn f() {}` the ERROR node holds `foo bar;` and the next round
        // starts at `fn`. A later `}` is left alone because it may close the list around this
        // entry.
        bump();
      }
    } while (!at_end() && !at(";") && !at("}") && !at_item_start(0) && !at("#"));
    eat(";");
    finish(skipped, Kind::ERROR);
  }
}

// A path and `!` with a delimiter after it, as a macro is called.
bool Grammar::macro_call_ahead() const {
  // Counts tokens without taking any. In `::a::b!{}` the names are at 2 and 5, the `!` at 6 and
  // the brace at 7, as each `::` is two tokens.
  std::uint32_t ahead = 0;
  if (at("::")) ahead += 2;
  while (true) {
    if (!(at_name(ahead) || at_word("self", ahead) || at_word("super", ahead) || at_word("crate", ahead))) return false;
    ++ahead;
    if (!at("::", ahead)) break;
    ahead += 2;
  }
  return at("!", ahead) && at_macro_body(ahead + 1);
}

void Grammar::item() {
  if (!enter()) {
    skip_as_error();
    // enter() counted this level although it refused it, so it is left here as well.
    leave();
    return;
  }
  // Taken before the visibility, so that `pub` ends up inside the item's node; the rules called
  // below get this mark to finish with.
  const Builder::Mark start = mark();
  // `crate::` begins a path, so only a `crate` without `::` is a visibility.
  if (at_word("pub") || (at_word("crate") && !at("::", 1))) visibility();
  if (at_word("macro_rules")) {
    macro_definition(start);
  } else if (at_word("use")) {
    bump();
    use_clause();
    // Labels the node that use_clause() has just left; the label has to be set before the `;` is
    // pushed.
    builder_.set_field(Field::argument);
    expect(";");
    finish(start, Kind::use_declaration);
  } else if (at_word("mod")) {
    bump();
    bump(Kind::identifier, Field::name);
    body_or_semicolon();
    finish(start, Kind::mod_item);
  } else if (at_word("struct") || at_word("union")) {
    struct_item(start);
  } else if (at_word("enum")) {
    enum_item(start);
  } else if (at_word("type")) {
    type_item(start);
  } else if (at_word("extern") && at_word("crate", 1)) {
    bump();
    bump(Kind::crate);
    bump(Kind::identifier, Field::name);
    if (eat_word_if("as")) bump(Kind::identifier, Field::alias);
    expect(";");
    finish(start, Kind::extern_crate_declaration);
  } else if ((at_word("extern") && !at_word("fn", 1) && !(peek(1).kind == TokenKind::string && at_word("fn", 2))) ||
             (at_word("unsafe") && at_word("extern", 1) && !at_word("fn", 2) &&
              !(peek(2).kind == TokenKind::string && at_word("fn", 3)))) {
    // Only a block gets here. With `fn` behind `extern`, either directly or after an ABI string as
    // in `extern "C" fn f()`, the condition fails and function() reads it.
    eat_word_if("unsafe");
    extern_modifier();
    body_or_semicolon();
    finish(start, Kind::foreign_mod_item);
  } else if (at_word("const") && !at_word("fn", 1) && !at_word("unsafe", 1) && !at_word("async", 1) &&
             !at_word("extern", 1)) {
    // `const fn`, `const unsafe fn`, `const async fn` and `const extern fn` were turned away by
    // the condition and go on to function().
    bump();
    bump(Kind::identifier, Field::name);
    value_item_rest(start, Kind::const_item);
  } else if (at_word("static") || (at_word("safe", 0) && at_word("static", 1)) ||
             (at_word("unsafe") && at_word("static", 1))) {
    // Takes `safe` or `unsafe` when one comes first; the next bump then takes `static` itself.
    if (!at_word("static")) bump();
    bump();
    if (at_word("ref")) bump();
    if (at_word("mut")) bump(Kind::mutable_specifier);
    bump(Kind::identifier, Field::name);
    value_item_rest(start, Kind::static_item);
  } else if (at_word("impl") || ((at_word("unsafe") || at_word("default")) && at_word("impl", 1))) {
    impl_item(start);
  } else if (at_word("trait") || at_word("unsafe") || at_word("auto")) {
    // `unsafe` and `auto` alone do not tell a trait from a function, so the words after them are
    // searched for `trait`. `unsafe fn` ends in function().
    if (!at_word("trait") && at_item_trait()) {
      trait_item(start);
    } else if (at_word("trait")) {
      trait_item(start);
    } else {
      function(start);
    }
  } else {
    // Everything not recognised above is read as a function, and a `fn` that does not turn up is
    // recorded as an error there.
    function(start);
  }
  leave();
}

// Whether modifiers before `trait` are next: `unsafe trait`, `auto trait`, `unsafe auto trait`.
bool Grammar::at_item_trait() const {
  std::uint32_t ahead = 0;
  while (at_word("unsafe", ahead) || at_word("auto", ahead)) ++ahead;
  return at_word("trait", ahead);
}

// Serves modules, extern blocks and impls. The `;` form, as in `mod a;`, gets no body field.
void Grammar::body_or_semicolon() {
  if (eat(";")) return;
  declaration_list();
  builder_.set_field(Field::body);
}

void Grammar::declaration_list() {
  const Builder::Mark start = mark();
  expect("{");
  // Closes the recursion: items_until() calls declaration(), which calls item(), which can come
  // back here for a nested module. The depth is bounded by enter() in item().
  items_until("}");
  expect("}");
  finish(start, Kind::declaration_list);
}

void Grammar::extern_modifier() {
  const Builder::Mark start = mark();
  bump();
  // The ABI is optional; a bare `extern` makes a modifier node without a literal.
  if (peek().kind == TokenKind::string || peek().kind == TokenKind::raw_string) literal();
  finish(start, Kind::extern_modifier);
}

// `: Type = value;` of a const or static item.
void Grammar::value_item_rest(Builder::Mark start, Kind kind) {
  // Type and value are each optional. A trait's `const N: usize;` or an extern block's `static X:
  // u8;` has no value, and that is not recorded as an error.
  if (eat(":")) {
    type();
    builder_.set_field(Field::type);
  }
  if (at("=") && !at("==")) {
    bump();
    expression();
    builder_.set_field(Field::value);
  }
  expect(";");
  finish(start, kind);
}

void Grammar::function(Builder::Mark start) {
  function_modifiers();
  eat_word("fn");
  // In a macro's text the name may be a variable such as `$name`; its two tokens become one node.
  if (at("$") && peek(1).kind == TokenKind::identifier) {
    bump_op(2, Field::name, Kind::metavariable);
  } else {
    bump(Kind::identifier, Field::name);
  }
  if (at("<")) {
    type_parameters();
    builder_.set_field(Field::type_parameters);
  }
  function_parameters();
  if (eat("->")) {
    type();
    builder_.set_field(Field::return_type);
  }
  if (at_word("where")) where_clause();
  // Without a body, as in a trait or an extern block, the same start is finished as a signature
  // instead of a function item.
  if (at(";")) {
    bump();
    finish(start, Kind::function_signature_item);
    return;
  }
  block();
  builder_.set_field(Field::body);
  finish(start, Kind::function_item);
}

void Grammar::function_parameters() {
  const Builder::Mark start = mark();
  expect("(");
  while (!at(")") && !at_end()) {
    while (at("#") && at("[", 1)) attribute_item();
    function_parameter();
    // A round goes on only after a comma was taken, so the loop cannot spin and needs no
    // ensure_progress(). A trailing comma is fine, since the loop test then sees the `)`. Without
    // a comma, expect() below reports whatever stands in place of the `)`.
    if (!eat(",")) break;
  }
  expect(")");
  finish(start, Kind::parameters);
  builder_.set_field(Field::parameters);
}

void Grammar::function_parameter() {
  const Builder::Mark start = mark();
  // `self`, `&self`, `&'a mut self`, `mut self`; with a type after it, a parameter.
  std::uint32_t ahead = 0;
  // Steps over the optional parts to find `self` before anything is taken: in `&'a mut self` it is
  // 3 tokens on, in `mut self` 1.
  if (at("&", ahead)) ++ahead;
  if (at_lifetime(ahead)) ++ahead;
  if (at_word("mut", ahead)) ++ahead;
  if (at_word("self", ahead) && !(at(":", ahead + 1) && !at("::", ahead + 1))) {
    if (at("&")) bump();
    if (at_lifetime()) lifetime();
    if (at_word("mut")) bump(Kind::mutable_specifier);
    bump(Kind::self);
    finish(start, Kind::self_parameter);
    return;
  }
  if (at("...")) {
    bump_op(3);
    finish(start, Kind::variadic_parameter);
    return;
  }
  // A lone `_` has no `:`, so the check below would hand it to type(). `_: u8` goes on as a
  // pattern with its type.
  if (at_word("_") && (at(",", 1) || at(")", 1))) {
    bump();
    return;
  }
  // A parameter without a `:` of its own is a type alone: a trait method's unnamed parameter
  // in the 2015 edition, `fn f(&self, &T)`.
  if (!parameter_has_colon()) {
    type();
    return;
  }
  if (at_word("mut")) bump(Kind::mutable_specifier);
  // Only a `self` with its own type is still here, such as `self: Box<Self>`; it fills the place
  // of the pattern.
  if (at_word("self")) {
    bump(Kind::self, Field::pattern);
  } else {
    pattern_no_top_or();
    builder_.set_field(Field::pattern);
  }
  if (eat(":")) {
    // The named form of a variadic parameter, `args: ...`; the bare `...` was handled above.
    if (at("...")) {
      bump_op(3);
      finish(start, Kind::variadic_parameter);
      return;
    }
    type();
    builder_.set_field(Field::type);
  } else {
    // The look ahead found a `:` or gave up, but the pattern did not end in front of one, so the
    // colon is recorded as missing.
    expect(":");
  }
  finish(start, Kind::parameter);
}

// Whether the parameter that starts here has a `:` outside any brackets before its end (`,`
// or `)`): `m::Day { padding }: m::Day` has; `HashMap<K, V>` and `&T` have not. Past a long
// stretch it takes the usual case, a pattern with its type, so that nested bodies stay linear.
bool Grammar::parameter_has_colon() const {
  // Traced on `HashMap<K, V>, x: u8`: `<` raises angled to 1, so the comma after K is passed over;
  // `>` brings it back to 0, and the next comma ends the parameter with false.
  int nested = 0;
  int angled = 0;
  for (std::uint32_t ahead = 0; ahead < 1024; ++ahead) {
    const Token& token = peek(ahead);
    if (token.kind == TokenKind::end) return false;
    if (token.kind == TokenKind::group) continue;
    if (token.kind != TokenKind::punctuation) continue;
    const char c = text_[token.start];
    if (c == '(' || c == '[' || c == '{') {
      ++nested;
    } else if (c == ')' || c == ']' || c == '}') {
      // A closing bracket that was not opened here belongs to the parameter list, so the parameter
      // ends without a `:`.
      if (nested-- == 0) return false;
    } else if (nested > 0) {
      // Inside brackets only other brackets count; the colons and commas of `Day { a: x, b }` say
      // nothing about the parameter itself.
      continue;
    } else if (c == '<') {
      ++angled;
    } else if (c == '>' && angled > 0 && !(ahead > 0 && text_[peek(ahead - 1).start] == '-' && peek(ahead - 1).joint)) {
      // The `>` of an arrow closes nothing: in `F<fn() -> u8>` only the last one lowers angled. A
      // `>` with no open `<` is ignored, so the count never drops below zero.
      --angled;
    } else if (c == ',' && angled == 0) {
      return false;
    } else if (c == ':' && angled == 0) {
      if (!at("::", ahead)) return true;
      // Together with the loop's own step this passes both colons; otherwise the second one would
      // look like a single `:`.
      ++ahead;  // a path's `::`
    }
  }
  return true;
}

void Grammar::type_parameters() {
  const Builder::Mark start = mark();
  expect("<");
  while (!at(">") && !at_end()) {
    while (at("#") && at("[", 1)) attribute_item();
    // Taken after the attributes, so they stand beside the parameter in the list and not inside
    // it.
    const Builder::Mark parameter = mark();
    if (at_lifetime()) {
      lifetime();
      builder_.set_field(Field::name);
      if (at(":") && !at("::")) {
        type_bounds_after_colon();
        builder_.set_field(Field::bounds);
      }
      finish(parameter, Kind::lifetime_parameter);
    } else if (at_word("const")) {
      bump();
      bump(Kind::identifier, Field::name);
      expect(":");
      type();
      builder_.set_field(Field::type);
      if (at("=") && !at("==")) {
        bump();
        // A default value is a block, a literal with or without a minus, or a name. A general
        // expression could take the list's closing `>` for a comparison.
        if (at("{")) {
          block();
        } else if (at("-")) {
          const Builder::Mark negative = mark();
          bump();
          literal();
          finish(negative, Kind::negative_literal);
        } else if (at_literal()) {
          literal();
        } else {
          bump(Kind::identifier);
        }
        builder_.set_field(Field::value);
      }
      finish(parameter, Kind::const_parameter);
    } else if (at("$") && peek(1).kind == TokenKind::identifier) {
      // A macro variable such as `$T` stands for the parameter by itself, with no parameter node
      // around it.
      bump_op(2, Field::none, Kind::metavariable);
    } else {
      bump(Kind::type_identifier, Field::name);
      if (at(":") && !at("::")) {
        type_bounds_after_colon();
        builder_.set_field(Field::bounds);
      }
      if (at("=") && !at("==")) {
        bump();
        type();
        builder_.set_field(Field::default_type);
      }
      finish(parameter, Kind::type_parameter);
    }
    if (!eat(",")) break;
  }
  // Takes a single character, so in `impl<T: Into<U>>` the second `>` is still there to close this
  // list.
  expect(">");
  finish(start, Kind::type_parameters);
}

void Grammar::where_clause() {
  const Builder::Mark start = mark();
  bump();
  // Stops at whatever may follow the clause: a body, the end of an item, or the `=` of a type
  // alias. `where` with nothing after it gives an empty clause, and `where T: Copy, {` may end in
  // a comma.
  while (!at("{") && !at(";") && !at("=") && !at_end()) {
    const Builder::Mark predicate = mark();
    if (at_lifetime()) {
      lifetime();
    } else if (at_word("for") && at("<", 1)) {
      // In `for<'a> F: Fn(&'a u8)` this reads `for<'a> F` as the left side; the bounds follow the
      // colon.
      higher_ranked_bound();
    } else {
      type_no_bounds();
    }
    builder_.set_field(Field::left);
    if (at(":") && !at("::")) {
      type_bounds_after_colon();
      builder_.set_field(Field::bounds);
    } else {
      expect(":");
    }
    finish(predicate, Kind::where_predicate);
    if (!eat(",")) break;
  }
  finish(start, Kind::where_clause);
}

void Grammar::struct_item(Builder::Mark start) {
  // Read before the bump takes the word, as it decides the node's kind at the very end.
  const bool is_union = at_word("union");
  bump();
  bump(Kind::type_identifier, Field::name);
  if (at("<")) {
    type_parameters();
    builder_.set_field(Field::type_parameters);
  }
  if (at_word("where")) where_clause();
  if (at("{")) {
    field_declarations();
    builder_.set_field(Field::body);
  } else if (at("(")) {
    ordered_fields();
    builder_.set_field(Field::body);
    // A tuple struct has its clause behind the fields, `struct A<T>(T) where T: Copy;`, while a
    // braced one has it in front of them. Only the tuple and unit forms end in `;`.
    if (at_word("where")) where_clause();
    expect(";");
  } else {
    expect(";");
  }
  finish(start, is_union ? Kind::union_item : Kind::struct_item);
}

void Grammar::field_declarations() {
  const Builder::Mark start = mark();
  // Takes the `{` without a test, since both callers, structs and enum variants, have already seen
  // it.
  bump();
  while (!at("}") && !at_end()) {
    while (at("#") && at("[", 1)) attribute_item();
    // Attributes may stand last, with no field behind them; without this test the `}` would be
    // taken as a field's name.
    if (at("}")) break;
    const Builder::Mark field = mark();
    if (at_word("pub") || (at_word("crate") && !at("::", 1))) visibility();
    bump(Kind::field_identifier, Field::name);
    expect(":");
    type();
    builder_.set_field(Field::type);
    finish(field, Kind::field_declaration);
    if (!eat(",")) break;
  }
  expect("}");
  finish(start, Kind::field_declaration_list);
}

void Grammar::ordered_fields() {
  const Builder::Mark start = mark();
  bump();
  while (!at(")") && !at_end()) {
    while (at("#") && at("[", 1)) attribute_item();
    if (at(")")) break;
    if (at_word("pub") || (at_word("crate") && !at("::", 1))) visibility();
    type();
    // Unlike braced fields, these get no node of their own: the types lie directly in the list,
    // each labelled as a type, with any visibility in front.
    builder_.set_field(Field::type);
    if (!eat(",")) break;
  }
  expect(")");
  finish(start, Kind::ordered_field_declaration_list);
}

void Grammar::enum_item(Builder::Mark start) {
  bump();
  bump(Kind::type_identifier, Field::name);
  if (at("<")) {
    type_parameters();
    builder_.set_field(Field::type_parameters);
  }
  if (at_word("where")) where_clause();
  // The list has a mark of its own, so name, type parameters and where clause stay outside it in
  // the enum's node.
  const Builder::Mark variants = mark();
  expect("{");
  while (!at("}") && !at_end()) {
    while (at("#") && at("[", 1)) attribute_item();
    if (at("}")) break;
    const Builder::Mark variant = mark();
    if (at_word("pub") || (at_word("crate") && !at("::", 1))) visibility();
    bump(Kind::identifier, Field::name);
    if (at("{")) {
      field_declarations();
      builder_.set_field(Field::body);
    } else if (at("(")) {
      ordered_fields();
      builder_.set_field(Field::body);
    }
    // The value is looked for after either form of body, so `A = 1` and `B(u8) = 2` are both read.
    if (at("=") && !at("==")) {
      bump();
      expression();
      builder_.set_field(Field::value);
    }
    finish(variant, Kind::enum_variant);
    if (!eat(",")) break;
  }
  expect("}");
  finish(variants, Kind::enum_variant_list);
  builder_.set_field(Field::body);
  finish(start, Kind::enum_item);
}

// `type Name<T> = Type;` or, without a type, an associated type `type Name: Bounds;`.
void Grammar::type_item(Builder::Mark start) {
  bump();
  bump(Kind::type_identifier, Field::name);
  if (at("<")) {
    type_parameters();
    builder_.set_field(Field::type_parameters);
  }
  // With bounds the node is an associated type even if a type follows, as in `type A: Copy = u8;`.
  // `type A = u8;` is a type item wherever it stands, and `type A;` is finished as an associated
  // type at the end.
  bool associated = false;
  if (at(":") && !at("::")) {
    type_bounds_after_colon();
    builder_.set_field(Field::bounds);
    associated = true;
  }
  if (at_word("where")) where_clause();
  if (at("=") && !at("==")) {
    bump();
    type();
    builder_.set_field(Field::type);
    // The clause may come before the `=` or after the type, so it is looked for in both places.
    if (at_word("where")) where_clause();
    expect(";");
    finish(start, associated ? Kind::associated_type : Kind::type_item);
    return;
  }
  expect(";");
  finish(start, Kind::associated_type);
}

void Grammar::impl_item(Builder::Mark start) {
  eat_word_if("default");
  eat_word_if("unsafe");
  bump();
  if (at("<") && !at("<=")) {
    type_parameters();
    builder_.set_field(Field::type_parameters);
  }
  const bool negative = at("!") && !at("{", 1);  // `impl ! {}` implements for the never type
  if (negative) bump();
  type();
  // Whether the first type is a trait is known only now. `impl A for B` labels A as the trait and
  // B as the type, while `impl A` labels A as the type. The label must be set before `for` is
  // pushed, as it goes to the latest node.
  if (at_word("for")) {
    builder_.set_field(Field::trait);
    bump();
    type();
    builder_.set_field(Field::type);
  } else if (!negative) {
    builder_.set_field(Field::type);
  }
  if (at_word("where")) where_clause();
  body_or_semicolon();
  finish(start, Kind::impl_item);
}

void Grammar::trait_item(Builder::Mark start) {
  while (at_word("unsafe") || at_word("auto")) bump();
  bump();
  bump(Kind::type_identifier, Field::name);
  if (at("<")) {
    type_parameters();
    builder_.set_field(Field::type_parameters);
  }
  if (at(":") && !at("::")) {
    type_bounds_after_colon();
    builder_.set_field(Field::bounds);
  }
  if (at_word("where")) where_clause();
  // A trait has no `;` form, so the list is read directly and a missing `{` is recorded as an
  // error.
  declaration_list();
  builder_.set_field(Field::body);
  finish(start, Kind::trait_item);
}

// What follows `use`: a path, `path as name`, `path::*`, `path::{...}` or `{...}`.
void Grammar::use_clause() {
  // Lists nest, as in `a::{b::{c}}`, with use_clause() and use_list() calling each other, so every
  // clause counts as a level.
  if (!enter()) {
    skip_as_error();
    leave();
    return;
  }
  const Builder::Mark start = mark();
  if (at("{")) {
    use_list();
  } else if (at("*")) {
    bump();
    finish(start, Kind::use_wildcard);
  } else {
    // `::{` and `::*` have no path in front, so none is read. In `a::{b}` the branches below rely
    // on the path ending before that `::`.
    if (!(at("::") && (at("{", 2) || at("*", 2)))) expression_path();
    if (at("::") && at("{", 2)) {
      // With `use ::{a}` nothing has been pushed since the mark, so there is no path to label.
      if (!builder_.empty_since(start)) builder_.set_field_at(start, Field::path);
      bump_op(2);
      use_list();
      builder_.set_field(Field::list);
      finish(start, Kind::scoped_use_list);
    } else if (at("::") && at("*", 2)) {
      bump_op(2);
      bump();
      finish(start, Kind::use_wildcard);
    } else if (at_word("as")) {
      // The path is labelled only once `as` shows up. A plain path matches no branch here and
      // stays as it is, with no node around it.
      builder_.set_field_at(start, Field::path);
      bump();
      bump(Kind::identifier, Field::alias);
      finish(start, Kind::use_as_clause);
    }
  }
  leave();
}

void Grammar::use_list() {
  const Builder::Mark start = mark();
  // The callers have seen the `{`. An empty list and a trailing comma are both accepted.
  bump();
  while (!at("}") && !at_end()) {
    use_clause();
    if (!eat(",")) break;
  }
  expect("}");
  finish(start, Kind::use_list);
}

void Grammar::higher_ranked_bound() {
  const Builder::Mark start = mark();
  bump();
  const Builder::Mark parameters = mark();
  expect("<");
  // Only lifetimes are read here, without bounds. `for<>` gives an empty list, and anything else
  // is left for expect() to report.
  while (at_lifetime()) {
    const Builder::Mark parameter = mark();
    lifetime();
    builder_.set_field(Field::name);
    finish(parameter, Kind::lifetime_parameter);
    if (!eat(",")) break;
  }
  expect(">");
  finish(parameters, Kind::type_parameters);
  builder_.set_field(Field::type_parameters);
  // The parameters are finished and labelled first, so the type becomes their sibling within the
  // bound's node.
  type_no_bounds();
  builder_.set_field(Field::type);
  finish(start, Kind::higher_ranked_trait_bound);
}

}  // namespace tevo::parse
