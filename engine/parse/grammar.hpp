#pragma once
// The recursive-descent parser's state and its rules, shared by the files that hold the rules
// for expressions, statements, types, patterns and token trees. Internal to this folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parse/lexer.hpp"
#include "engine/parse/parser.hpp"
#include "engine/parse/tree.hpp"

namespace tevo::parse {

// Token trees of a macro call, of a macro rule's matcher (with `$x:frag` bindings) and of a
// rule's expansion (with `$x` and `$(...)*`).
enum class Flavor : std::uint8_t { invocation, rule_pattern, rule_body };

// Where a list of items is: a file's top, or the braces of a module, impl, trait or extern block.
enum class Level : std::uint8_t { file, list };

// What an expression may not contain where it is parsed.
struct Context {
  bool no_struct = false;  // `if x {}`: the brace opens the body, not a struct literal
  bool statement = false;  // a statement's start: a block-like expression ends it
  bool allow_let = false;  // a condition: `let P = e` chained with `&&`
};

// Binding powers, weakest first; an operator binds its right side one step tighter.
enum class Precedence : std::uint8_t {
  lowest, assign, range, or_, and_, compare, bit_or, bit_xor, bit_and, shift, add, multiply, cast, unary,
};

// Blocks, `if`, `match`, loops: expressions that end a statement without a `;`.
bool is_block_like(Kind kind);

class Grammar {
 public:
  Grammar(std::string_view text, std::vector<Token> tokens, Edition edition);
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;
  ~Grammar();

  std::string_view text() const { return text_; }
  Builder& builder() { return builder_; }
  // Where the first error was met, as a byte offset, if any.
  const std::optional<std::uint32_t>& first_error() const { return first_error_; }
  // Where nesting first went past the limit, if it did.
  const std::optional<std::uint32_t>& too_deep_at() const { return too_deep_at_; }
  std::vector<Token> take_tokens() { return std::move(tokens_); }
  // Whether the text ended while a construct still waited for its closing token.
  bool ran_out() const { return ran_out_; }

  // The rules. Each pushes one node (or token) for what it read.
  void block();
  void statements_until_close();
  void expression(Context context = {}, Precedence least = Precedence::lowest);
  void type();
  void type_no_bounds();  // a cast's type: `x as u8 + 1` adds
  void pattern();
  void pattern_no_top_or();
  void token_tree();
  void attribute_item();
  // The items of a file (`close` empty) or of a `{}` list, up to `close`.
  void items_until(std::string_view close);
  // The source file around everything read, comments at its end included; it spans the text.
  void finish_file();
  // Comma-separated expressions up to the end of the tokens; false when anything else is there.
  bool expression_list();

  // The tokens.
  const Token& peek(std::uint32_t ahead = 0) const { return tokens_[code_[std::min<std::size_t>(at_ + ahead, code_.size() - 1)]]; }
  std::string_view text_of(const Token& token) const { return text_.substr(token.start, token.end - token.start); }
  bool at_end() const { return peek().kind == TokenKind::end; }
  // The next token is this word (keywords included), not raw.
  bool at_word(std::string_view word, std::uint32_t ahead = 0) const {
    return peek(ahead).kind == TokenKind::identifier && text_of(peek(ahead)) == word;
  }
  // The next tokens spell this operator, each character joined to the one before.
  bool at(std::string_view op, std::uint32_t ahead = 0) const;
  bool at_name(std::uint32_t ahead = 0) const;  // an identifier that is no reserved word
  bool at_lifetime(std::uint32_t ahead = 0) const {  // `'a`, or the raw `'r#a`
    return peek(ahead).kind == TokenKind::lifetime || peek(ahead).kind == TokenKind::raw_lifetime;
  }
  bool at_literal() const;
  // A macro's delimited body is next, as a group to read or one left unread.
  bool at_macro_body(std::uint32_t ahead = 0) const {
    return at("(", ahead) || at("[", ahead) || at("{", ahead) || peek(ahead).kind == TokenKind::group;
  }

  // Takes the next token as a node of `kind`, comments before it first.
  void bump(Kind kind = Kind::token, Field field = Field::none);
  // Takes the `length` punctuation tokens of one operator as one token node.
  void bump_op(std::size_t length, Field field = Field::none, Kind kind = Kind::token);
  // Takes the operator when it is next; a missing one is recorded as an error.
  bool eat(std::string_view op, Field field = Field::none);
  void expect(std::string_view op);
  void eat_word(std::string_view word, Kind kind = Kind::token);
  Builder::Mark mark();  // comments before the construct stay outside it
  void finish(Builder::Mark at, Kind kind);
  void error_here();
  // Ends a round of a loop that repeats a rule: when the round took no token, one is skipped
  // as an error, so that no input makes the loop spin.
  void ensure_progress(std::uint32_t before);
  // Skips one token tree (a token, or a delimited group) into an ERROR node.
  void skip_as_error();
  // The start of the next token, for empty nodes.
  std::uint32_t here() const { return peek().start; }
  std::uint32_t last_end() const { return last_end_; }

  // Nesting: `enter` returns false (and records the error) past `deepest_nesting`.
  bool enter();
  void leave() { --depth_; }

  // Parts shared between the rule files.
  void literal();
  void lifetime(Kind kind = Kind::lifetime);
  void expression_path();
  void missing_name_since(Builder::Mark start);
  void path_head();
  void name_a_type(Node& path);
  void type_arguments();
  void type_bounds_after_colon();
  void closure_parameters();
  void parameters_of_function_type();
  bool at_expression_start() const;
  void label_colon();

 private:
  void flush_comments();
  void comment(const Token& token);
  void primary(Context context);
  void postfix(Builder::Mark start);
  void prefix_or_primary(Context context);
  void infix(Builder::Mark start, Context context, Precedence least);
  void let_condition();
  void chain_lets(Builder::Mark start);
  void statement();
  void let_declaration();
  void if_expression();
  void match_expression();
  void match_arm();
  bool closure();  // whether it ended with a block after its return type
  void array();
  void parenthesized();
  void struct_body();
  void arguments();
  bool tuple_indices(Builder::Mark start);
  void macro_rest(Builder::Mark start);
  void type_path();
  void use_bounds();
  bool at_bounds_end() const;
  bool at_generic_binding() const;
  bool at_function_after_for() const;
  void bounded_rest(Builder::Mark start);
  void type_argument();
  void function_type(Builder::Mark start);
  void function_modifiers();
  void function_type_rest(Builder::Mark start);
  void pattern_primary();
  void pattern_path_rest(Builder::Mark start);
  void range_pattern_rest(Builder::Mark start);
  void struct_pattern_fields();
  void field_pattern();
  void token_tree_contents(std::string_view close, Flavor flavor);
  void delimited(Flavor flavor);
  void macro_definition(Builder::Mark start);
  void word(std::uint32_t start, std::uint32_t end);
  bool at_item_start(std::uint32_t ahead) const;
  bool at_item_trait() const;
  bool macro_call_ahead() const;
  bool eat_word_if(std::string_view word);
  void declaration(Level level);
  void item();
  void visibility();
  void body_or_semicolon();
  void declaration_list();
  void extern_modifier();
  void value_item_rest(Builder::Mark start, Kind kind);
  void function(Builder::Mark start);
  void function_parameters();
  void function_parameter();
  bool parameter_has_colon() const;
  void type_parameters();
  void where_clause();
  void struct_item(Builder::Mark start);
  void field_declarations();
  void ordered_fields();
  void enum_item(Builder::Mark start);
  void type_item(Builder::Mark start);
  void impl_item(Builder::Mark start);
  void trait_item(Builder::Mark start);
  void use_clause();
  void use_list();
  void higher_ranked_bound();
  void string_parts(const Token& token);

  std::string_view text_;
  Edition edition_;
  std::vector<Token> tokens_;
  std::vector<std::uint32_t> code_;  // indices of the tokens that are not comments
  std::uint32_t at_ = 0;             // into code_
  std::uint32_t comments_from_ = 0;  // the first token whose comments are not yet pushed
  std::uint32_t last_end_ = 0;
  std::uint32_t depth_ = 0;
  std::optional<std::uint32_t> too_deep_at_;
  bool ran_out_ = false;
  std::optional<std::uint32_t> first_error_;
  Builder builder_;
};

}  // namespace tevo::parse
