/*
 * Parses small Rust sources and compares the printed tokens with an exact string, spaces included.
 * Two tables send whole files through `print_tokens`: one for ordinary syntax, one for macro
 * bodies and attributes, where spacing follows the source. The last test sends a function's block
 * through `print_body`.
 */
#include "engine/rust/tokens.hpp"

#include <gtest/gtest.h>

namespace tevo::rust::syntax {
namespace {

struct Case {
  const char* name;
  const char* source;
  const char* printed;
};

// A source that fails to parse is reported here and yields an empty string, so its comparison
// fails as well while the remaining cases still run.
std::string printed_file(const char* source) {
  Parser parser;
  auto file = parser.parse(source);
  EXPECT_TRUE(file.has_value()) << source;
  return file ? print_tokens(file->root()) : "";
}

// The body of the file's first function, as a fingerprint would read it.
std::string printed_body(const char* source) {
  Parser parser;
  auto file = parser.parse(source);
  EXPECT_TRUE(file.has_value()) << source;
  if (!file) return "";
  // Precondition: the first item of the source is a function with a body, since both are taken
  // without a test for absence.
  const Node function = items_of(file->root()).at(0).node;
  return print_body(*function.field("body"));
}

// The parse decides where tokens split: in `&&x` the two borrows print as `& &`, while the
// operator in `b && y` stays one `&&`.
TEST(Tokens, PrintsSyntaxOneTokenAtATime) {
  const Case cases[] = {
      {"groups", "fn f(a: [u8; 2]) { g(x)[0]; {} }",
       "fn f (a : [u8 ; 2]) { g (x) [0] ; { } }"},
      {"literals, lifetimes and labels are one token each",
       "fn f<'a>(s: &'a str) { 'outer: loop { break 'outer; } let c = ' '; let n = 1_000u64 + 2.5e3; let r = r#\"a \"b\"\"#; let b = b\"x y\"; }",
       "fn f < 'a > (s : & 'a str) { 'outer : loop { break 'outer ; } let c = ' ' ; let n = 1_000u64 + 2.5e3 ; "
       "let r = r#\"a \"b\"\"# ; let b = b\"x y\" ; }"},
      {"multi-character tokens stay whole, separate tokens get a space",
       "fn f() -> bool { a::b(&&x) && y || z(|| 1) }",
       "fn f () -> bool { a :: b (& & x) && y || z (| | 1) }"},
      {"generics close one bracket at a time", "type T = Vec<Vec<u8>>;", "type T = Vec < Vec < u8 > > ;"},
      {"comments are dropped, doc comments become attributes",
       "/// Says \"hi\" \\ now\n/* plain */ fn f() { // gone\n}\n//! inner\n",
       "# [doc = \" Says \\\"hi\\\" \\\\ now\"] fn f () { } # ! [doc = \" inner\"]"},
      {"block doc comments", "/** Block\tdoc */ struct S;", "# [doc = \" Block\\tdoc \"] struct S ;"},
      {"the grammar's `..=x` misreading is undone", "fn f() { let r = ..=5; }",
       "fn f () { let r = ..= 5 ; }"},
      {"macro_rules! is two tokens", "macro_rules! m { () => {} }", "macro_rules ! m { () => { } }"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed_file(c.source), c.printed) << c.name;
}

// Punctuation keeps its neighbour here: in `b,-1` the comma is followed by another joining
// character and prints `,-`, but the minus is followed by a digit and so gets a space, giving `b
// ,- 1`.
TEST(Tokens, KeepsTheSourcesSpacingOfPunctuationInMacroBodiesAndAttributes) {
  const Case cases[] = {
      {"a format call", "fn f() { println!(\"{}\", x); }", "fn f () { println ! (\"{}\" , x) ; }"},
      {"joined where the source joins", "fn f() { m!(a=>b, a => b,-1, &'a x, x.y::<u8>()); }",
       "fn f () { m ! (a => b , a => b ,- 1 , &'a x , x . y ::< u8 > ()) ; }"},
      {"a char literal is never punctuation", "fn f() { m!('/', ',', x); }",
       "fn f () { m ! ('/' , ',' , x) ; }"},
      {"metavariables and repetition separators the grammar drops",
       "macro_rules! m { ($($x:expr),*) => { f($($x),*) }; }",
       "macro_rules ! m { ($ ($ x : expr) ,*) => { f ($ ($ x) ,*) } ; }"},
      {"attribute arguments", "#[allow(clippy::all)]\n#[path=\"a.rs\"]\nmod m;",
       "# [allow (clippy :: all)] # [path = \"a.rs\"] mod m ;"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed_file(c.source), c.printed) << c.name;
}

// A plain comment does not end the opening run of inner attributes, but a statement does: after
// `g();` the attribute `#![later]` is printed.
TEST(Tokens, BodiesSkipTheInnerAttributesThatOpenThem) {
  EXPECT_EQ(printed_body("fn f() {\n    #![allow(unused)]\n    //! about f\n    // note\n    let x = 1;\n}"),
            "{ let x = 1 ; }");
  EXPECT_EQ(printed_body("fn f() {}"), "{ }");
  EXPECT_EQ(printed_body("fn f() { g(); #![later] }"), "{ g () ; # ! [later] }");
}

}  // namespace
}  // namespace tevo::rust::syntax
