#pragma once
// Rust source text cut into tokens, comments kept and whitespace dropped. Punctuation comes one
// character at a time, marked when the next character is punctuation too, so that the parser
// decides whether `>>` closes two generic lists or shifts.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tevo::parse {

enum class TokenKind : std::uint8_t {
  identifier,      // keywords included: the parser tells them apart by text
  raw_identifier,  // r#match
  lifetime,        // 'a, and the label of a loop
  raw_lifetime,    // 'r#a
  integer,         // 0x1F, 1_000u32
  floating,        // 1.5, 2., 1e-3f32
  character,       // 'a', b'a'
  string,          // "..", b"..", c"..", with any suffix
  raw_string,      // r#".."#, br"..", cr".."
  punctuation,     // one character of `;,.(){}[]@#~?:$=!<>-&|+*/^%`
  line_comment,    // from `//` to the end of its line, the line break left out
  block_comment,   // `/* */`, nested ones inside
  shebang,         // `#!` opening a file, when no `[` follows it
  unknown,         // a character no token starts with, or an unterminated literal or comment
  group,           // a delimited group left unread, standing for a macro body read on its own
  end,             // after the last token, empty
};

struct Token {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  TokenKind kind = TokenKind::end;
  bool joint = false;  // punctuation followed at once by more punctuation
};

// The tokens of `text[from, to)`, offsets into `text`, always ending with one `end` token.
// A byte-order mark and a shebang are read only at offset 0. Never fails: text that is no
// token comes out as `unknown`.
std::vector<Token> lex(std::string_view text, std::uint32_t from, std::uint32_t to);
std::vector<Token> lex(std::string_view text);
// The same into `tokens`, emptied first: a buffer reused across files spares fresh memory.
void lex_into(std::vector<Token>& tokens, std::string_view text, std::uint32_t from, std::uint32_t to);

// Keeps a file's tokens' memory for the next file lexed on this thread.
void reuse(std::vector<Token>&& tokens);

// For each token, the index of the delimiter closing it when it opens a group (the end
// token's when none does), else 0.
std::vector<std::uint32_t> closing_delimiters(std::string_view text, const std::vector<Token>& tokens);

// The tokens inside the group that `tokens[open]` opens, each macro body among them (a group
// right after `name!`) as one `group` token, then an `end` token: what reading a macro body
// needs, without reading the bodies inside it again.
std::vector<Token> macro_body_tokens(std::string_view text, const std::vector<Token>& tokens,
                                     const std::vector<std::uint32_t>& closing, std::uint32_t open);

// Words that never name anything; `self`, `super`, `crate` and `Self` are path segments.
bool is_reserved(std::string_view word);

// Whether a comment token is a doc comment, and which kind.
bool is_outer_doc(std::string_view comment);
bool is_inner_doc(std::string_view comment);

}  // namespace tevo::parse
