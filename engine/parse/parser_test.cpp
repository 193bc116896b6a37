#include "engine/parse/parser.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <fmt/format.h>

#include "engine/parse/outline.hpp"
#include "tests/support/tree_sitter_outline.hpp"

namespace tevo::parse {
namespace {

// A snippet of statements inside a function, as both parsers read the function's body, in the
// newest edition, which tree-sitter's grammar reads.
struct Compared {
  std::string ours;
  std::string theirs;
};

Compared both(std::string_view statements) {
  const std::string text = "fn f() {\n" + std::string(statements) + "\n}\n";
  const Parsed parsed = parse_block(text, 7, Edition::rust2024);
  return {outline(parsed.tree), testing::tree_sitter_outline(text, "block", 7).value_or("(no block)")};
}

// Constructs the visitors read, each the same tree in both parsers.
TEST(Parser, ReadsWhatTreeSitterReads) {
  const char* snippets[] = {
      // literals
      "1; 1u8; 0x1F; 1.5; 2.; 1e3; 'a'; b'a'; '\\n'; true; false;",
      R"(let s = "a\nb\u{1F600}c"; let r = r#"x"y"#; let b = b"bytes"; let e = "";)",
      // operators and precedence
      "a + b * c - d / e % f;",
      "a && b || c && !d;",
      "a == b; a != b; a < b; a <= b; a >= b; a > b;",
      "a << 1 >> 2; a & b | c ^ d;",
      "x = y; x += 1; x -= 1; x *= 2; x /= 2; x %= 2; x <<= 1; x >>= 1; x &= 1; x |= 1; x ^= 1;",
      "-x as u8 + 1; *p = 3; &x; &mut x; &&x;",
      "a..b; a..; ..b; ..; a..=b;",
      "x?; x.await; x.y.z; x.0; f(a, b); x.m(1)(2); v[0][1];",
      "a::b::c(); Vec::<u8>::new(); f::<u8>(); x.collect::<Vec<_>>(); <T as Tr>::f(); <T>::g(); ::std::mem::drop(x);",
      "self.x; super::f(); crate::g(); Self::new();",
      // compound expressions
      "(); (a); (a,); (a, b); [1, 2, 3]; [0; 4]; [];",
      "S { a: 1, b, ..Default::default() }; a::S { x }; S::<T> { x: 1 }; S {};",
      "if a { b } else if c { d } else { e }",
      "if let Some(x) = y { x } else { 0 };",
      "if let Some(x) = y && x > 1 && let Ok(z) = w {}",
      "while let Some(x) = it.next() { }\nwhile a < b { a += 1; }",
      "loop { break; }\n'outer: loop { continue 'outer; }\n'a: for i in 0..10 { break 'a i; }",
      "for (i, x) in v.iter().enumerate() { }",
      "match x { 0 => a, 1 | 2 => { b } Some(y) if y > 1 => c, _ => d }",
      "match x { S { a, b: 1, .. } => (), [first, .., last] => (), (1, ..) => (), 'a'..='z' => (), -1 => (), ref r => (), mut m => (), e @ 1..=5 => (), &x => (), E::V(x) => () }",
      "let c = |x| x + 1; let d = move |a: u8, b| -> u8 { a }; let e = || 0; let f = async move || {};",
      "return; return x; break; continue;",
      "unsafe { f() }; async { 1 }.await; const { 1 };",
      "let x = { 1 };\nlet y: Vec<u8> = Vec::new();\nlet mut z = 0;\nlet (a, mut b) = t;\nlet Some(x) = y else { return };",
      // types
      "let a: &'a mut [u8; 4]; let b: *const T; let c: (u8, String); let d: (); let e: !;",
      "let f: Box<dyn Fn(u8) -> u8 + Send>; let g: impl Iterator<Item = u8>; let h: fn(u8) -> u8;",
      "let i: std::collections::HashMap<K, V>; let j: <T as Tr>::Out; let k: Option<&'static str>;",
      "let l: unsafe extern \"C\" fn(x: i32); let m: &dyn for<'a> Fn(&'a u8); let n: Vec<Vec<u8>>;",
      // macros and attributes
      "println!(\"{}\", x); vec![1, 2]; m! { a b }\nassert_eq!(a, b);",
      "#[allow(unused)]\nlet x = 1;\nf(#[cfg(x)] a);",
      "macro_call!($x, $($y),* ; 'a 'static mut self u8 fn => ::);",
      "let p = &raw const x; let q = &raw mut y; x.0.1.2; -1i32.abs(); 5 as *const u8 as usize;",
      "let _: impl A + B; let _: &(dyn A + Send); let _: T<{ N + 1 }, 3>; let _: fn(&mut T, ...) -> !;",
      "let _: <Vec<u8> as IntoIterator>::Item; let _: [u8; N * 2]; let _: &dyn Fn() -> u8;",
      "a.b::<T>().c; f(..); x[..]; m!{}.x; match x {}.len(); { 1 } - 1; if a {} else {}; &mut *p;",
      "let c = static || 1; gen { yield 1; }; try { x? }; async move {}.await; 'l: { break 'l 1 }",
      "while x < 10 && let Some(y) = z {} for _ in 0.. {} match x { _ if let Some(y) = z => 1, _ => 2 }",
      "let Self { a, .. } = self; let &mut x = y; let f = |&(a, b): &(u8, u8)| a; let (a, b,) = (1, 2,);",
      "match x { (a | b, c) => {} | d => {} } S { 0: a, 1: b }; if x == (S {}) {}",
      // comments
      "// a comment\nlet x = 1; /* block */ /// doc\nlet y = /* inner */ 2;",
      "f(a /* in */, b); // after\n/** outer */ x;\n//! inner\n",
  };
  for (const char* snippet : snippets) {
    const Compared compared = both(snippet);
    EXPECT_EQ(compared.ours, compared.theirs) << snippet;
  }
}

// The outline without byte ranges: kinds, fields and nesting.
std::string shape(const std::string& outline) {
  std::string out;
  for (std::size_t at = 0; at < outline.size();) {
    const std::size_t end = outline.find('\n', at);
    const std::string line = outline.substr(at, end - at);
    out += line.substr(0, line.rfind(' ')) + "\n";
    at = end + 1;
  }
  return out;
}

// Where tree-sitter misreads valid Rust, ours reads it as Rust does.
TEST(Parser, ReadsWhatTreeSitterMisreads) {
  const struct {
    const char* snippet;
    const char* why;
    const char* shape;  // ours, without byte ranges
  } cases[] = {
      {"..=b;", "tree-sitter reads `(..) = b`",
       "block\n  expression_statement\n    range_expression\n      identifier\n"},
      {"a..-b;", "tree-sitter reads `(a..) - b`",
       "block\n  expression_statement\n    range_expression\n      identifier\n      unary_expression\n        identifier\n"},
      {"break (a, b);", "tree-sitter reads `break` as the function of a call",
       "block\n  expression_statement\n    break_expression\n      tuple_expression\n        identifier\n        identifier\n"},
      {"x = y = z;", "assignment groups to the right; tree-sitter groups it to the left",
       "block\n  expression_statement\n    assignment_expression\n      left: identifier\n      right: assignment_expression\n"
       "        left: identifier\n        right: identifier\n"},
      {"str![1];", "a macro named like a primitive type; tree-sitter reads an index expression with an error",
       "block\n  expression_statement\n    macro_invocation\n      macro: identifier\n      token_tree\n        integer_literal\n"},
      {"let r = &raw;", "`raw` is only a keyword before `const` or `mut`; tree-sitter fails on it",
       "block\n  let_declaration\n    pattern: identifier\n    value: reference_expression\n      value: identifier\n"},
      {"let _: Box<dyn 'a + Send>;", "a lifetime as the first bound of `dyn`; tree-sitter fails on it",
       "block\n  let_declaration\n    pattern: \"_\"\n    type: generic_type\n      type: type_identifier\n"
       "      type_arguments: type_arguments\n        bounded_type\n          dynamic_type\n            trait: lifetime\n"
       "              identifier\n          type_identifier\n"},
      {"macro_rules! m { (~const $t:ty) => { $t }; }", "`~` in a macro's matcher; tree-sitter fails on it",
       "block\n  macro_definition\n    name: identifier\n    macro_rule\n      left: token_tree_pattern\n"
       "        token_binding_pattern\n          name: metavariable\n          type: fragment_specifier\n"
       "      right: token_tree\n        metavariable\n"},
      {"let _: T<-1>;", "a negative literal as a const argument; tree-sitter fails on it",
       "block\n  let_declaration\n    pattern: \"_\"\n    type: generic_type\n      type: type_identifier\n"
       "      type_arguments: type_arguments\n        negative_literal\n          integer_literal\n"},
  };
  for (const auto& c : cases) {
    const Compared compared = both(c.snippet);
    EXPECT_NE(compared.ours, compared.theirs) << c.snippet << ": no longer " << c.why;
    EXPECT_EQ(shape(compared.ours), c.shape) << c.snippet;
  }
}

// Whether every node's children lie inside it, in order, none before the one before it.
bool children_in_order(const Tree& tree) {
  for (std::uint32_t index = 0; index < tree.size(); ++index) {
    const Node& node = tree.at(index);
    std::uint32_t previous_end = node.start;
    for (std::uint32_t i = 0; i < node.child_count; ++i) {
      const Node& child = tree.child(node, i);
      if (child.start < previous_end || child.end > node.end) return false;
      previous_end = child.end;
    }
  }
  return true;
}

// Whether a node of `kind` is anywhere in the tree.
bool holds(const Tree& tree, Kind kind) {
  for (std::uint32_t index = 0; index < tree.size(); ++index) {
    if (tree.at(index).kind == kind) return true;
  }
  return false;
}

// Valid Rust that crates in common use hold, each file read whole: no error node anywhere.
TEST(Parser, ReadsValidRustFromRealCrates) {
  const struct {
    const char* file;
    Edition edition;
  } cases[] = {
      // precise capturing, in return types and in traits
      {"fn f<'a, T>(x: &'a T) -> impl Sized + use<'a, T> { x }", Edition::rust2021},
      {"fn f() -> impl Sized + use<> {}\nfn g<'a>(x: &'a u8) -> impl use<'a> + Sized { x }", Edition::rust2021},
      {"trait T { fn f(&self) -> impl Sized + use<Self>; }", Edition::rust2021},
      // `gen` is a name before 2024
      {"fn f(other: u8, gen: u8) { if other == gen {} match gen { _ => {} } for x in gen {} if let Some(x) = gen {} }",
       Edition::rust2021},
      {"fn f() { let g = gen { yield 1; }; let h = gen move { yield 2; }; }", Edition::rust2024},
      // a lifetime first in bounds; generic associated types' bindings; attributes on tuple elements
      {"fn f<'a>(x: &'a u8) -> impl 'a + Fn() {}", Edition::rust2021},
      {"struct S<T: Tr<Inner<'static> = u8>>(T);\nimpl<T> X for S<T> where T: Tr<Inner<'static> = u8> {}", Edition::rust2021},
      {"fn f<T>() where for<'a> T: Tr<Inner<'a> = &'a u8>, T: Fn() -> u8 {}", Edition::rust2021},
      {"trait A: B<Inner<'static> = u8> + C<Out<u8, Vec<u8>> = ()> {}", Edition::rust2021},
      {"fn f() { g((c, #[cfg(x)] d)); }", Edition::rust2021},
      // a struct pattern with a path as a parameter
      {"fn pad(m::Day { padding }: m::Day) {}\nimpl S { fn pad(&self, a::b::Day { padding, .. }: m::Day) {} }",
       Edition::rust2021},
      // raw lifetimes
      {"struct Holder<'r#loop>(&'r#loop u8);\nfn f<'r#a>(x: &'r#a str) -> &'r#a str { g(x) }", Edition::rust2021},
      // closures with a return type, called or with a method after them
      {"fn f() { let x = || -> u8 { 1 }(); let y = |i| -> T { i }.parse2(t); }", Edition::rust2021},
      // turbofish inside types
      {"fn f() -> Vec::<u8> { g() }\nfn h() { let x = MaybeUninit::<[MaybeUninit::<u8>; 4]>::uninit(); <T as From::<U>>::f(); }",
       Edition::rust2021},
      {"fn f() -> impl for<'a> Fn(&'a u8) { g }", Edition::rust2021},
      // a trailing `+` in bounds and supertraits
      {"fn f<T: A + B +>() {}\ntrait X: A + B + {}\nfn g<T>() where T: A + {}", Edition::rust2021},
      // box patterns
      {"fn f() { match l { S(box x) => 1, (box y, z) => 2, box ref w => 3, _ => 4 } }", Edition::rust2021},
      // the 2015 edition: `dyn` as a name, trait objects without `dyn`, unnamed parameters
      {"struct S { dyn: u8 }\nfn f(s: S) -> u8 { s.dyn }", Edition::rust2015},
      {"fn f(x: &(for<'a> Tr<'a> + 'static)) {}\ntype T = Box<for<'a> Fn(&'a u8) + 'static>;", Edition::rust2015},
      {"trait T { fn f(&self, &u8); fn g(&self, HashMap<K, V>, u8) -> u8; fn h(&mut self, Box<Fn(u8) -> u8>); }",
       Edition::rust2015},
  };
  for (const auto& c : cases) {
    const Parsed parsed = parse_file(c.file, c.edition);
    EXPECT_FALSE(parsed.error_at.has_value()) << c.file << "\nfirst error at byte " << parsed.error_at.value_or(0) << "\n"
                                              << outline(parsed.tree);
    EXPECT_TRUE(children_in_order(parsed.tree)) << c.file;
  }
}

// Where a construct's meaning rests on its reading: what it calls, what it binds, which block.
TEST(Parser, ReadsConstructsAsRustDoes) {
  const struct {
    const char* file;
    Edition edition;
    Kind kind;
    bool held;
  } cases[] = {
      {"fn f() { let g = gen { yield 1; }; }", Edition::rust2024, Kind::gen_block, true},
      {"fn f() { if other == gen {} }", Edition::rust2021, Kind::gen_block, false},
      {"fn f() { match l { S(box x) => 1 } }", Edition::rust2021, Kind::box_pattern, true},
      {"fn f() -> impl Sized + use<'a> {}", Edition::rust2021, Kind::use_bounds, true},
      {"struct S<T: Tr<Inner<'static> = u8>>(T);", Edition::rust2021, Kind::type_binding, true},
      {"fn f(x: &(for<'a> Tr<'a> + 'static)) {}", Edition::rust2015, Kind::higher_ranked_trait_bound, true},
  };
  for (const auto& c : cases) {
    const Parsed parsed = parse_file(c.file, c.edition);
    EXPECT_EQ(holds(parsed.tree, c.kind), c.held) << c.file << "\n" << outline(parsed.tree);
  }
  // The closure is what gets called, and its return type and body stay its own.
  const Parsed called = parse_file("fn f() { || -> u8 { 1 }(); }", Edition::rust2021);
  EXPECT_NE(shape(outline(called.tree)).find("call_expression\n          function: closure_expression\n"), std::string::npos)
      << outline(called.tree);
  // A raw lifetime leaves the reference's type, the return type and the body's calls in place.
  const Parsed raw = parse_file("fn f<'r#a>(x: &'r#a str) -> &'r#a str { g(x) }", Edition::rust2021);
  const std::string raw_shape = shape(outline(raw.tree));
  EXPECT_NE(raw_shape.find("type: reference_type\n"), std::string::npos) << raw_shape;
  EXPECT_NE(raw_shape.find("return_type: reference_type\n"), std::string::npos) << raw_shape;
  EXPECT_NE(raw_shape.find("call_expression\n"), std::string::npos) << raw_shape;
}

// Broken text, some of it a half-typed match arm or a macro body of valid Rust read as
// expressions, ends in errors: never in a loop that adds nodes without taking tokens, and never
// with a child out of its parent's order.
TEST(Parser, EndsOnBrokenTextWithATreeInOrder) {
  const char* cases[] = {
      "pub fn f(x: (u8, u8)) { match x { (a b) } }",
      "fn f() { match x { [a b] } }",
      "fn f() { match x { S(a b) } }",
      "fn f() { match x { (a, b c) => {} } }",
      "fn f() { match) }",
      "fn f() { match x) } }",
      "fn f() { let x = match y) { _ => 1 }; }",
      "fn f() { match (a, b)) {} }",
      "fn f() { match g(a)) { _ => 1, } }",
      "fn)match)",
      "pub st x;",
      "pub fn",
      "fn f() { match x { _ => 1 = } }",
      "impl X { pub st }",
      "fn f() { match x { #[a] } }",
  };
  for (const char* text : cases) {
    const Parsed parsed = parse_file(text, Edition::rust2021);
    EXPECT_TRUE(parsed.error_at.has_value()) << text;
    EXPECT_LT(parsed.tree.size(), 16 * (std::strlen(text) + 1)) << text;
    EXPECT_TRUE(children_in_order(parsed.tree)) << text << "\n" << outline(parsed.tree);
  }
  // serde_derive's `quote_expr! { match *#self_var { #(#arms)* } }`, its body read as expressions.
  const std::string body = "match *#self_var { #(#arms)* }";
  const auto list = parse_expressions(body, lex(body), Edition::rust2021);
  EXPECT_FALSE(list.has_value());
}

// Nesting past the limit stops the parse with an error instead of exhausting the stack, in
// every kind of construct that nests.
TEST(Parser, StopsAtTheDeepestNesting) {
  const std::size_t depth = 200000;
  const auto repeated = [](std::string_view part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
  };
  const std::string cases[] = {
      fmt::format("{}1{}", repeated("(", depth), repeated(")", depth)),
      fmt::format("{}{}", repeated("{", depth), repeated("}", depth)),
      fmt::format("let x: {}u8{};", repeated("Vec<", depth), repeated(">", depth)),
      fmt::format("let {}x{} = 1;", repeated("(", depth), repeated(")", depth)),
      fmt::format("{}x;", repeated("!", depth)),
      fmt::format("{}x;", repeated("|x| ", depth)),
      fmt::format("m!{}{};", repeated("[", depth), repeated("]", depth)),
      fmt::format("{}x;", repeated("&", depth)),
      fmt::format("x{}{};", repeated("[0", depth), repeated("]", depth)),
  };
  for (const std::string& snippet : cases) {
    const std::string text = fmt::format("{{{}}}", snippet);
    const Parsed parsed = parse_block(text, 0, Edition::rust2021);
    EXPECT_TRUE(parsed.too_deep_at.has_value()) << snippet.substr(0, 20);
    EXPECT_TRUE(parsed.error_at.has_value()) << snippet.substr(0, 20);
  }
  const std::string shallow = fmt::format("{{{}1{}}}", repeated("(", 900), repeated(")", 900));
  EXPECT_FALSE(parse_block(shallow, 0, Edition::rust2021).too_deep_at.has_value());
}

}  // namespace
}  // namespace tevo::parse
