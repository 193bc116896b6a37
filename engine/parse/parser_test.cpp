#include "engine/parse/parser.hpp"

#include <gtest/gtest.h>

#include <string>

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
      "a..b; a..; ..b; ..; a..=b; ..=b;",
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
      // comments
      "// a comment\nlet x = 1; /* block */ /// doc\nlet y = /* inner */ 2;",
  };
  for (const char* snippet : snippets) {
    const Compared compared = both(snippet);
    EXPECT_EQ(compared.ours, compared.theirs) << snippet;
  }
}

}  // namespace
}  // namespace tevo::parse
