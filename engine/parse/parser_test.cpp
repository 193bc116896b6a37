#include "engine/parse/parser.hpp"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "engine/parse/outline.hpp"
#include "tests/support/tree_sitter_outline.hpp"

namespace tevo::parse {
namespace {

// A snippet of statements inside a function, as both parsers read the function's body.
struct Compared {
  std::string ours;
  std::string theirs;
};

Compared both(std::string_view statements) {
  const std::string text = "fn f() {\n" + std::string(statements) + "\n}\n";
  const Parsed parsed = parse_block(text, 7);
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
    const Parsed parsed = parse_block(text, 0);
    EXPECT_TRUE(parsed.too_deep_at.has_value()) << snippet.substr(0, 20);
    EXPECT_TRUE(parsed.error_at.has_value()) << snippet.substr(0, 20);
  }
  const std::string shallow = fmt::format("{{{}1{}}}", repeated("(", 900), repeated(")", 900));
  EXPECT_FALSE(parse_block(shallow, 0).too_deep_at.has_value());
}

}  // namespace
}  // namespace tevo::parse
