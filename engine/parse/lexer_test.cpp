/*
 * Pins down how `lex` splits Rust text: token kinds, byte ranges, the joint flag and the closing
 * `end` token. The first two tests are tables run through `tokens_of`, which turns tokens back
 * into pairs of kind and text, so a wrong boundary shows up as wrong text. White space yields no
 * token but comments do, so a row has to list its comments. The last two tests read what
 * `tokens_of` drops: `joint`, raw offsets and `end`.
 */
#include "engine/parse/lexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tevo::parse {
namespace {

using Kinds = std::vector<std::pair<TokenKind, std::string>>;

// Each token's kind and text, without the closing `end`.
Kinds tokens_of(std::string_view text) {
  Kinds kinds;
  for (const Token& token : lex(text)) {
    // Tokens carry byte offsets into `text`, so the slice is `end - start` long; copying it lets
    // the result own its strings.
    if (token.kind != TokenKind::end) kinds.emplace_back(token.kind, std::string(text.substr(token.start, token.end - token.start)));
  }
  return kinds;
}

// Prefixes and suffixes stay inside their token, even an unknown one as in `"x"suffix`. A dot or
// an exponent makes a number floating: `2.` and `1e3` are, while `3f64` is an integer with a
// suffix.
TEST(Lexer, ReadsEveryLiteralForm) {
  using enum TokenKind;
  const struct {
    std::string text;
    Kinds tokens;
  } cases[] = {
      {"0 1_000 0x1F_u8 0o17 0b1010i32 1u128", {{integer, "0"}, {integer, "1_000"}, {integer, "0x1F_u8"}, {integer, "0o17"}, {integer, "0b1010i32"}, {integer, "1u128"}}},
      {"1.5 2. 1e3 1E-3 2.5e+10f64 1_f32 3f64", {{floating, "1.5"}, {floating, "2."}, {floating, "1e3"}, {floating, "1E-3"}, {floating, "2.5e+10f64"}, {integer, "1_f32"}, {integer, "3f64"}}},
      // A dot before a name or another dot is not part of the number.
      {"1..2 1.max(2) x.0.1", {{integer, "1"}, {punctuation, "."}, {punctuation, "."}, {integer, "2"}, {integer, "1"}, {punctuation, "."}, {identifier, "max"}, {punctuation, "("}, {integer, "2"}, {punctuation, ")"}, {identifier, "x"}, {punctuation, "."}, {floating, "0.1"}}},
      {"'a' '\\n' '\\'' '\\u{1F600}' 'é' b'x' b'\\xFF'", {{character, "'a'"}, {character, "'\\n'"}, {character, "'\\''"}, {character, "'\\u{1F600}'"}, {character, "'é'"}, {character, "b'x'"}, {character, "b'\\xFF'"}}},
      {"'a 'static 'r#fn '_", {{lifetime, "'a"}, {lifetime, "'static"}, {raw_lifetime, "'r#fn"}, {lifetime, "'_"}}},
      {R"("" "a\"b" "line
two" b"bytes" c"cstr" "x"suffix)", {{string, "\"\""}, {string, "\"a\\\"b\""}, {string, "\"line\ntwo\""}, {string, "b\"bytes\""}, {string, "c\"cstr\""}, {string, "\"x\"suffix"}}},
      {R"##(r"raw" r#"a "quoted" b"# br"x" cr#"y"# r##"a"#b"##)##", {{raw_string, "r\"raw\""}, {raw_string, "r#\"a \"quoted\" b\"#"}, {raw_string, "br\"x\""}, {raw_string, "cr#\"y\"#"}, {raw_string, "r##\"a\"#b\"##"}}},
      {"r#match r#type raw b c r", {{raw_identifier, "r#match"}, {raw_identifier, "r#type"}, {identifier, "raw"}, {identifier, "b"}, {identifier, "c"}, {identifier, "r"}}},
      {"café _ _x ünï", {{identifier, "café"}, {identifier, "_"}, {identifier, "_x"}, {identifier, "ünï"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << c.text;
}

// A line comment stops before the `\n` but keeps a `\r`, whereas a shebang token takes its newline
// in. `#!` followed by `[` is an inner attribute, so it comes out as plain punctuation.
TEST(Lexer, ReadsCommentsAndOddWhiteSpace) {
  using enum TokenKind;
  const struct {
    std::string text;
    Kinds tokens;
  } cases[] = {
      {"a // line\r\nb", {{identifier, "a"}, {line_comment, "// line\r"}, {identifier, "b"}}},
      {"/// outer\n//! inner\n//// not doc", {{line_comment, "/// outer"}, {line_comment, "//! inner"}, {line_comment, "//// not doc"}}},
      {"/* a /* nested */ b */ x", {{block_comment, "/* a /* nested */ b */"}, {identifier, "x"}}},
      {"/** doc */ /*! inner */ /**/ /***/", {{block_comment, "/** doc */"}, {block_comment, "/*! inner */"}, {block_comment, "/**/"}, {block_comment, "/***/"}}},
      // A byte-order mark, tabs, form feeds and the line separators Rust counts as white space.
      {"\xEF\xBB\xBF" "a\t\v\fb\xE2\x80\xA8" "c\xC2\x85" "d", {{identifier, "a"}, {identifier, "b"}, {identifier, "c"}, {identifier, "d"}}},
      {"#!/usr/bin/env rust\nfn", {{shebang, "#!/usr/bin/env rust\n"}, {identifier, "fn"}}},
      {"#![allow(x)]", {{punctuation, "#"}, {punctuation, "!"}, {punctuation, "["}, {identifier, "allow"}, {punctuation, "("}, {identifier, "x"}, {punctuation, ")"}, {punctuation, "]"}}},
      // Unterminated forms run to the end as one unknown token, and never further.
      {"x \"open", {{identifier, "x"}, {unknown, "\"open"}}},
      {"/* open", {{unknown, "/* open"}}},
      {"r#\"open\"", {{unknown, "r#\"open\""}}},
      {"'\\", {{unknown, "'\\"}}},
      {"a \\ ` b", {{identifier, "a"}, {unknown, "\\"}, {unknown, "`"}, {identifier, "b"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << c.text;
}

// Operators come as one token a character, and `joint` tells `>>=` from `> > =`. The seven flags
// are those of `>`, `>`, `=`, `>`, `>`, `:`, `:`; the last colon is not joint because a name
// follows it.
TEST(Lexer, MarksPunctuationJoinedToTheNext) {
  const std::string text = ">>= > > a::b";
  std::vector<bool> joint;
  for (const Token& token : lex(text)) {
    if (token.kind == TokenKind::punctuation) joint.push_back(token.joint);
  }
  EXPECT_EQ(joint, (std::vector<bool>{true, true, false, false, false, true, false}));
}

TEST(Lexer, ReadsOnlyTheRangeAskedFor) {
  const std::string text = "#!x\nfn f() { a + b } tail";
  const auto open = static_cast<std::uint32_t>(text.find('{'));
  // The range's end is exclusive, hence the `+ 1`: here it runs from byte 11 to byte 20.
  const auto close = static_cast<std::uint32_t>(text.find('}') + 1);
  const std::vector<Token> tokens = lex(text, open, close);
  // Five tokens and `end`. This one is an ASSERT because `front()` and `back()` below need a
  // vector that is not empty.
  ASSERT_EQ(tokens.size(), 6u);
  EXPECT_EQ(tokens.front().start, open);
  EXPECT_EQ(tokens.back().kind, TokenKind::end);
  EXPECT_EQ(tokens.back().start, close);
}

}  // namespace
}  // namespace tevo::parse
