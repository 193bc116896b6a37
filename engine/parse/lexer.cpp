/*
 * Cuts Rust source into tokens in one forward pass, then offers passes over the finished list that
 * pair delimiters and lift out macro bodies. The lexer's state is the text and one offset: run()
 * skips whitespace, notes the start, lets next() choose a reader by the first characters, and
 * takes the place where that reader stopped as the token's end. Each reader therefore has to move
 * the offset forward, or the loop would not finish. closing_delimiters() comes before
 * macro_body_tokens(), which needs its result, and both rely on the `end` token closing the list.
 */
#include "engine/parse/lexer.hpp"

#include "engine/parse/spare.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace tevo::parse {
namespace {

// What each byte can be, looked up once per byte: lexing is a loop over bytes.
enum Class : std::uint8_t { other = 0, space = 1, name = 2, digit = 4, punct = 8, joins = 16 };

// Built at compile time. The classes are separate bits, so one lookup can test several at once, as
// `name | digit` does.
constexpr std::array<std::uint8_t, 256> classes = [] {
  std::array<std::uint8_t, 256> table{};
  for (char c : std::string_view(" \t\n\r\v\f")) table[static_cast<unsigned char>(c)] = space;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = name;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = name;
  table['_'] = name;
  for (int c = '0'; c <= '9'; ++c) table[c] = digit;
  // Brackets lack `joins`: the `=` in `=(` is not joint, while the `)` in `);` is, because only
  // the following character is asked.
  for (char c : std::string_view("(){}[]")) table[static_cast<unsigned char>(c)] = punct;
  // Punctuation that can join the character before it into one operator.
  for (char c : std::string_view(";,.@#~?:$=!<>-&|+*/^%'")) table[static_cast<unsigned char>(c)] = punct | joins;
  for (int c = 0x80; c < 0x100; ++c) table[c] = name;  // past ASCII; the few spaces are checked apart
  return table;
}();

// The cast matters where char is signed: a byte past ASCII would otherwise be a negative index.
bool has(char c, Class of) { return (classes[static_cast<unsigned char>(c)] & of) != 0; }
bool is_digit(char c) { return has(c, digit); }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

class Lexer {
 public:
  // The text is cut at `to` but not at `from`, so token offsets still count from the start of the
  // whole text.
  Lexer(std::string_view text, std::uint32_t from, std::uint32_t to) : text_(text.substr(0, to)), at_(from) {}

  void run(std::vector<Token>& tokens) {
    tokens.clear();
    // 600 bytes reserve 102 slots. The subtraction is unsigned, so `from` must not lie past the
    // end of the cut text.
    tokens.reserve((text_.size() - at_) / 6 + 2);  // about one token per six bytes in real code
    if (at_ == 0) start_of_file(tokens);
    while (true) {
      skip_whitespace();
      if (at_ >= text_.size()) break;
      const std::uint32_t start = at_;
      const TokenKind kind = next();
      // Escapes advance two bytes without a bounds check. For the two bytes `'\`, character()
      // stops at offset 3, and this brings the token's end back to 2.
      if (at_ > text_.size()) at_ = static_cast<std::uint32_t>(text_.size());  // an escape at the very end
      Token token{start, at_, kind, false};
      // Looks at the raw next byte, so whitespace in between makes it false: the first `>` of `>>`
      // is joint, that of `> >` is not.
      if (kind == TokenKind::punctuation && at_ < text_.size()) token.joint = has(text_[at_], joins);
      tokens.push_back(token);
    }
    const auto end = static_cast<std::uint32_t>(text_.size());
    tokens.push_back(Token{end, end, TokenKind::end, false});
  }

 private:
  // Reads '\0' past the end, which matches no character the readers look for, so they can look
  // ahead without bounds checks.
  char peek(std::uint32_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
  bool starts(std::string_view prefix) const { return text_.substr(at_).starts_with(prefix); }

  // Any byte of a character past ASCII counts as part of a name, but for the few spaces
  // Rust allows there.
  bool is_name_start(std::uint32_t at) const {
    // The table marks every byte past ASCII as `name`, so the spaces among them have to be ruled
    // out here, or `a` and `b` with such a space between would become one name.
    if (at >= text_.size() || !has(text_[at], name)) return false;
    return static_cast<unsigned char>(text_[at]) < 0x80 || unicode_space(at) == 0;
  }
  bool is_name_continue(std::uint32_t at) const {
    if (at >= text_.size() || !has(text_[at], Class(name | digit))) return false;
    return static_cast<unsigned char>(text_[at]) < 0x80 || unicode_space(at) == 0;
  }

  // The length of a space character past ASCII at `at`, or 0.
  std::uint32_t unicode_space(std::uint32_t at) const {
    // substr() throws when `at` is past the end; callers check the bound first.
    const std::string_view rest = text_.substr(at);
    if (rest.starts_with("\xC2\x85")) return 2;
    for (std::string_view space : {"\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
      if (rest.starts_with(space)) return 3;
    }
    return 0;
  }

  void skip_whitespace() {
    while (at_ < text_.size()) {
      if (has(text_[at_], space)) {
        ++at_;
      } else if (const std::uint32_t length = unicode_space(at_); length > 0) {
        at_ += length;
      } else {
        break;
      }
    }
  }

  void skip_name() {
    while (is_name_continue(at_)) ++at_;
  }

  void start_of_file(std::vector<Token>& tokens) {
    // The mark gets no token; the first token simply starts at offset 3.
    if (starts("\xEF\xBB\xBF")) at_ = 3;
    if (!starts("#!")) return;
    // `#![attr]` opens with the same two characters: only a line not going on with `[` is a shebang.
    std::uint32_t after = at_ + 2;
    while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t' || text_[after] == '\r' ||
                                    text_[after] == '\v' || text_[after] == '\f')) {
      ++after;
    }
    // Leaves the offset on `#`, so the attribute is lexed as ordinary punctuation. A line break is
    // not among the characters skipped above, so `#!` alone on its line is a shebang even when the
    // next line opens with `[`.
    if (after < text_.size() && text_[after] == '[') return;
    const std::uint32_t start = at_;
    const auto line_end = text_.find('\n', at_);
    // The line break belongs to the token, unlike in a line comment: `#!/bin/sh` and its line
    // break cover offsets 0 to 10.
    at_ = line_end == std::string_view::npos ? static_cast<std::uint32_t>(text_.size()) : static_cast<std::uint32_t>(line_end + 1);
    tokens.push_back(Token{start, at_, TokenKind::shebang, false});
  }

  // The order of tests decides: comments come before punctuation, or `//` would be two slashes,
  // and prefixed literals before names, or `b"x"` would be the name `b` and a string.
  TokenKind next() {
    const char c = peek();
    if (c == '/' && peek(1) == '/') return line_comment();
    if (c == '/' && peek(1) == '*') return block_comment();
    if (c == '"') return string(1);
    if (c == '\'') return quote();
    if (is_digit(c)) return number();
    if (c == 'r' || c == 'b' || c == 'c') {
      if (const auto kind = prefixed(); kind) return *kind;
    }
    if (is_name_start(at_)) {
      skip_name();
      return TokenKind::identifier;
    }
    if (has(c, punct)) {
      ++at_;
      return TokenKind::punctuation;
    }
    // One whole character, so that no token starts inside one.
    ++at_;
    while (at_ < text_.size() && (static_cast<unsigned char>(text_[at_]) & 0xC0) == 0x80) ++at_;
    // Reached by ASCII characters outside every class, such as a backslash or a backtick.
    return TokenKind::unknown;
  }

  TokenKind line_comment() {
    const auto line_end = text_.find('\n', at_);
    at_ = line_end == std::string_view::npos ? static_cast<std::uint32_t>(text_.size()) : static_cast<std::uint32_t>(line_end);
    return TokenKind::line_comment;
  }

  TokenKind block_comment() {
    at_ += 2;
    for (int depth = 1; depth > 0;) {
      if (at_ >= text_.size()) return TokenKind::unknown;
      if (starts("/*")) {
        ++depth;
        at_ += 2;
      } else if (starts("*/")) {
        --depth;
        at_ += 2;
      } else {
        ++at_;
      }
    }
    return TokenKind::block_comment;
  }

  // A string from its quote `prefix` characters on, escapes read, with any suffix.
  TokenKind string(std::uint32_t prefix) {
    at_ += prefix;
    while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
    // An unclosed string takes the rest of the text as one token. The offset may be one too far
    // after a final backslash, hence the reset.
    if (at_ >= text_.size()) {
      at_ = static_cast<std::uint32_t>(text_.size());
      return TokenKind::unknown;
    }
    ++at_;
    skip_name();
    return TokenKind::string;
  }

  // `r`, `br` or `cr` already seen (`prefix` characters), then hashes and a quote.
  TokenKind raw_string(std::uint32_t prefix) {
    at_ += prefix;
    std::uint32_t hashes = 0;
    // The count has to be matched at the end. In `r##"a"#"##` the quote after `a` is followed by
    // one hash, not two, so reading goes on to the next quote. With no hashes the first quote
    // closes, as backslashes mean nothing here.
    while (peek() == '#') {
      ++hashes;
      ++at_;
    }
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      if (text_[at_++] != '"') continue;
      std::uint32_t closing = 0;
      while (closing < hashes && peek() == '#') {
        ++closing;
        ++at_;
      }
      // The loop above stops at `hashes`, so surplus ones are left for the next tokens.
      if (closing == hashes) {
        skip_name();
        return TokenKind::raw_string;
      }
    }
    return TokenKind::unknown;
  }

  // Whether a raw string opens `offset` characters on: hashes, then a quote.
  bool raw_string_opens(std::uint32_t offset) const {
    while (peek(offset) == '#') ++offset;
    return peek(offset) == '"';
  }

  // Literals and raw identifiers that open with a letter; nothing when it is a plain name.
  std::optional<TokenKind> prefixed() {
    const char c = peek();
    if (c == 'r' && raw_string_opens(1)) return raw_string(1);
    // Tried after the raw string, since both may open with `r#`; here a name has to follow the
    // hash.
    if (c == 'r' && peek(1) == '#' && is_name_start(at_ + 2)) {
      at_ += 2;
      skip_name();
      return TokenKind::raw_identifier;
    }
    if ((c == 'b' || c == 'c') && peek(1) == 'r' && raw_string_opens(2)) return raw_string(2);
    if ((c == 'b' || c == 'c') && peek(1) == '"') return string(2);
    if (c == 'b' && peek(1) == '\'') {
      // Steps over the `b` so that character() starts on the quote; run() already holds the
      // token's start, so the prefix stays in the token.
      ++at_;
      return character();
    }
    return std::nullopt;
  }

  // After a quote: a character literal, a lifetime or label, or the quote alone.
  TokenKind quote() {
    const char first = peek(1);
    if (first == '\\') return character();
    if (first != '\0' && first != '\n' && first != '\'') {
      // Counts the bytes of one UTF-8 character, to see whether a quote comes right after it. This
      // has to precede the lifetime tests: `'a'` is a character, whereas `'a` and `'ab` go on to
      // be lifetimes.
      std::uint32_t length = 1;
      while (at_ + 1 + length < text_.size() && (static_cast<unsigned char>(text_[at_ + 1 + length]) & 0xC0) == 0x80) ++length;
      if (peek(1 + length) == '\'') return character();
    }
    if (peek(1) == 'r' && peek(2) == '#' && is_name_start(at_ + 3)) {
      at_ += 3;
      skip_name();
      return TokenKind::raw_lifetime;
    }
    if (is_name_start(at_ + 1)) {
      ++at_;
      skip_name();
      return TokenKind::lifetime;
    }
    ++at_;
    return TokenKind::punctuation;
  }

  // From the opening quote to the closing one, escapes read; a line break ends it unclosed.
  TokenKind character() {
    ++at_;
    while (at_ < text_.size() && text_[at_] != '\'' && text_[at_] != '\n') at_ += text_[at_] == '\\' ? 2 : 1;
    // Stopping at the line break, without taking it, confines a stray quote's damage to its own
    // line.
    if (peek() != '\'') return TokenKind::unknown;
    ++at_;
    skip_name();
    return TokenKind::character;
  }

  TokenKind number() {
    const char base = peek(1);
    // Returns before the fraction and exponent tests, so in `0x1e+3` the `e` is a digit and the
    // token ends before `+`. Digits are not checked against the base: `0b12` is one integer token.
    if (peek() == '0' && (base == 'x' || base == 'o' || base == 'b')) {
      at_ += 2;
      while (is_hex_digit(peek()) || peek() == '_') ++at_;
      skip_name();
      return TokenKind::integer;
    }
    TokenKind kind = TokenKind::integer;
    digits();
    // `1.` is a number, but `1..2` is a range and `1.max(2)` a method call.
    if (peek() == '.' && peek(1) != '.' && !is_name_start(at_ + 1)) {
      kind = TokenKind::floating;
      ++at_;
      digits();
    }
    // An exponent needs a digit after `e` and its sign: `1e-3f32` is floating with suffix `f32`,
    // while in `1em` the letters are taken as a suffix and the kind stays integer.
    const char sign = peek(1);
    if ((peek() == 'e' || peek() == 'E') && (is_digit(sign) || ((sign == '+' || sign == '-') && is_digit(peek(2))) ||
                                             (sign == '_' && (is_digit(peek(2)) || peek(2) == '_')))) {
      kind = TokenKind::floating;
      at_ += 2;
      digits();
    }
    skip_name();
    return kind;
  }

  void digits() {
    while (is_digit(peek()) || peek() == '_') ++at_;
  }

  std::string_view text_;
  std::uint32_t at_;
};

}  // namespace

void lex_into(std::vector<Token>& tokens, std::string_view text, std::uint32_t from, std::uint32_t to) {
  Lexer(text, from, to).run(tokens);
}

std::vector<Token> lex(std::string_view text, std::uint32_t from, std::uint32_t to) {
  // The buffer may be a used one; run() empties it before filling it. The Spare arguments must
  // match those in reuse() for memory given back to be found here.
  std::vector<Token> tokens = Spare<Token, Lexer>::take();
  lex_into(tokens, text, from, to);
  return tokens;
}

void reuse(std::vector<Token>&& tokens) { Spare<Token, Lexer>::give_back(std::move(tokens)); }

// Offsets are 32 bits wide, so the text has to be shorter than 4 GiB.
std::vector<Token> lex(std::string_view text) { return lex(text, 0, static_cast<std::uint32_t>(text.size())); }

std::vector<std::uint32_t> closing_delimiters(std::string_view text, const std::vector<Token>& tokens) {
  // 0 can stand for "opens nothing" because a closing delimiter always comes after its opener and
  // so never has index 0.
  std::vector<std::uint32_t> closing(tokens.size(), 0);
  std::vector<std::uint32_t> open;
  for (std::uint32_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != TokenKind::punctuation) continue;
    const char c = text[tokens[i].start];
    if (c == '(' || c == '[' || c == '{') {
      open.push_back(i);
    } else if ((c == ')' || c == ']' || c == '}') && !open.empty()) {
      // Pairs with the innermost open group. For `(a[b])` this sets entry 2 to 4 and entry 0 to 5.
      // A closer with nothing open is passed over.
      closing[open.back()] = i;
      open.pop_back();
    }
  }
  // Unclosed groups run to the `end` token, so a caller can walk from opener to closer without a
  // special case.
  for (const std::uint32_t unclosed : open) closing[unclosed] = static_cast<std::uint32_t>(tokens.size() - 1);
  return closing;
}

std::vector<Token> macro_body_tokens(std::string_view text, const std::vector<Token>& tokens,
                                     const std::vector<std::uint32_t>& closing, std::uint32_t open) {
  std::vector<Token> body;
  // `open` has to be the index of an opening delimiter; for another token this is 0 and the body
  // comes out empty.
  const std::uint32_t close = closing[open];
  // The last two tokens that are not comments, to see `name !` before a group.
  std::uint32_t before = 0;
  std::uint32_t before_that = 0;
  for (std::uint32_t i = open + 1; i < close; ++i) {
    const Token& token = tokens[i];
    const bool opens = token.kind == TokenKind::punctuation && closing[i] != 0;
    // Index 0 means "none yet", which works because the loop starts at 1 or later. Reserved words
    // are ruled out because `if !(a)` negates a group rather than calling a macro; a raw
    // identifier is a name whatever its text.
    const bool called = before != 0 && before_that != 0 && tokens[before].kind == TokenKind::punctuation &&
                        text[tokens[before].start] == '!' && !tokens[before].joint &&
                        (tokens[before_that].kind == TokenKind::raw_identifier ||
                         (tokens[before_that].kind == TokenKind::identifier &&
                          !is_reserved(text.substr(tokens[before_that].start, tokens[before_that].end - tokens[before_that].start))));
    // When both groups are unclosed, their ends are the same `end` token and the inner one is not
    // folded. Otherwise the body of `[a, b!(c)]` becomes `a`, `,`, `b`, `!`, one group for `(c)`,
    // and the end.
    if (opens && called && closing[i] < close) {
      body.push_back(Token{token.start, tokens[closing[i]].end, TokenKind::group, false});
      i = closing[i];
    } else {
      body.push_back(token);
    }
    // After a fold `i` is at the closing delimiter, so that is what counts as the previous token.
    // Comments are kept in the body but do not part a name from its `!`.
    if (token.kind != TokenKind::line_comment && token.kind != TokenKind::block_comment) {
      before_that = before;
      before = i;
    }
  }
  // The end sits where the closing delimiter starts, so offsets still refer to the whole text.
  const std::uint32_t end = tokens[close].start;
  body.push_back(Token{end, end, TokenKind::end, false});
  return body;
}

bool is_outer_doc(std::string_view comment) {
  return (comment.starts_with("///") && !comment.starts_with("////")) ||
         (comment.starts_with("/**") && !comment.starts_with("/***") && comment != "/**/");
}

bool is_inner_doc(std::string_view comment) { return comment.starts_with("//!") || comment.starts_with("/*!"); }

}  // namespace tevo::parse
