#include "engine/rust/tokens.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace tevo::rust::syntax {
namespace {

// Characters that the token lexer joins to a preceding punctuation character.
constexpr std::string_view joining = "~!@#$%^&*-=+|;:,<.>/?'";

bool is_joining(char c) { return c != '\0' && joining.find(c) != std::string_view::npos; }

bool is_punctuation(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_joining);
}

// Kinds printed as one token, whatever their inner structure.
bool is_atomic(std::string_view kind) {
  static constexpr std::array<std::string_view, 8> kinds = {
      "string_literal", "raw_string_literal", "char_literal", "integer_literal",
      "float_literal",  "lifetime",           "label",        "shebang"};
  return std::ranges::find(kinds, kind) != kinds.end();
}

// A string literal holding `text`, escaped as Rust's token printer escapes it.
std::string string_literal(std::string_view text) {
  std::string literal = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': literal += "\\\""; break;
      case '\\': literal += "\\\\"; break;
      case '\t': literal += "\\t"; break;
      case '\n': literal += "\\n"; break;
      case '\r': literal += "\\r"; break;
      case '\0': literal += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          literal += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
          literal += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[++i]));
        } else {
          literal.push_back(static_cast<char>(c));
        }
    }
  }
  literal += '"';
  return literal;
}

class Printer {
 public:
  std::string take() { return std::move(out_); }

  // Tokens as the syntax tree prints them: each token on its own, the grammar's quirks undone.
  void tree(const Node& node) {
    if (node.is_comment()) return doc(node);
    if (node.is_missing()) return;
    const std::string_view kind = node.kind();
    if (is_atomic(kind)) return token(node.text(), node);
    if (kind == "macro_invocation") return macro_invocation(node);
    if (kind == "attribute") return attribute(node);
    if (kind == "macro_definition") return macro_definition(node);
    if (kind == "token_tree") return verbatim(node, node.children(), node);
    const auto children = node.children();
    if (children.empty()) return leaf(node);
    for (const Node& child : children) tree(child);
  }

  void body(const Node& block) {
    bool leading = true;
    for (const Node& child : block.children()) {
      const bool inner = child.kind() == "inner_attribute_item" || is_inner_doc(child);
      if (leading && inner) continue;
      if (child.is_named() && !child.is_comment()) leading = false;
      tree(child);
    }
  }

 private:
  void leaf(const Node& node) {
    const std::string_view text = node.text();
    if (text == "macro_rules!") {
      token("macro_rules", node);
      return token("!", node);
    }
    // The grammar reads `..=x` as `..` then `=x`; the token is `..=`.
    if (text == "=" && after_range_ && node.start_byte() == last_end_) {
      out_ += '=';
      after_range_ = false;
      last_end_ = node.end_byte();
      return;
    }
    token(text, node);
  }

  void macro_invocation(const Node& node) {
    for (const Node& child : node.children()) {
      if (child.kind() == "token_tree") {
        verbatim(node, {child}, child);
      } else {
        tree(child);
      }
    }
  }

  // `path` printed as syntax, whatever follows it as the source's own tokens.
  void attribute(const Node& node) {
    const auto children = node.children();
    if (children.empty()) return;
    tree(children.front());
    verbatim(node, std::vector<Node>(children.begin() + 1, children.end()), node);
  }

  void macro_definition(const Node& node) {
    const auto children = node.children();
    std::size_t i = 0;
    for (; i < children.size() && children[i].text() != "{" && children[i].text() != "(" &&
           children[i].text() != "[";
         ++i) {
      tree(children[i]);
    }
    verbatim(node, std::vector<Node>(children.begin() + static_cast<std::ptrdiff_t>(i), children.end()),
             node);
  }

  // Tokens of a macro body or attribute arguments, with punctuation joined where the source
  // joins it. `region` holds every node walked, for looking at the character that follows.
  void verbatim(const Node& region, const std::vector<Node>& nodes, const Node& start) {
    region_ = region.text();
    region_start_ = region.start_byte();
    last_end_ = std::max(last_end_, start.start_byte());
    for (const Node& node : nodes) verbatim_node(node);
  }

  void verbatim_node(const Node& node) {
    if (node.is_missing()) return;
    const auto children = node.children();
    if (!children.empty() && !is_atomic(node.kind()) && !node.is_comment()) {
      for (const Node& child : children) verbatim_node(child);
      return;
    }
    stray(node.start_byte());
    if (node.is_comment()) return doc(node);
    const std::string_view text = node.text();
    if (node.kind() == "metavariable") {
      punct('$', node.start_byte());
      token(text.substr(1), node);
    } else if (!is_atomic(node.kind()) && is_punctuation(text)) {  // '/' is a literal
      for (std::size_t i = 0; i < text.size(); ++i) {
        punct(text[i], node.start_byte() + static_cast<std::uint32_t>(i));
      }
    } else {
      token(text, node);
    }
    last_end_ = node.end_byte();
  }

  // Characters between two tokens that are neither space nor comment: punctuation the
  // grammar dropped (the separator of `$( ... ),*`).
  void stray(std::uint32_t until) {
    for (std::uint32_t at = last_end_; at < until; ++at) {
      const char c = char_at(at);
      if (c == '/' && (char_at(at + 1) == '/' || char_at(at + 1) == '*')) return;
      if (is_joining(c)) punct(c, at);
    }
  }

  char char_at(std::uint32_t at) const {
    if (at < region_start_ || at - region_start_ >= region_.size()) return '\0';
    return region_[at - region_start_];
  }

  // One punctuation character, joined to the next token when the source joins it.
  void punct(char c, std::uint32_t at) {
    token_text(std::string_view(&c, 1));
    last_end_ = at + 1;
    glued_ = c == '\'' || is_joining(char_at(at + 1));
  }

  void doc(const Node& comment) {
    const bool inner = is_inner_doc(comment);
    if (!inner && !is_outer_doc(comment)) return;
    token_text("#");
    if (inner) token_text("!");
    token_text("[");
    token_text("doc");
    token_text("=");
    token_text(string_literal(doc_text(comment)));
    token_text("]");
    last_end_ = comment.end_byte();
  }

  void token(std::string_view text, const Node& node) {
    token_text(text);
    last_end_ = node.end_byte();
  }

  void token_text(std::string_view text) {
    const bool closes = text == ")" || text == "]";
    if (!out_.empty() && !glued_ && !closes) out_ += ' ';
    out_ += text;
    glued_ = text == "(" || text == "[";
    after_range_ = text == "..";
  }

  std::string out_;
  bool glued_ = false;           // no space before the next token
  bool after_range_ = false;     // the last token printed was ".."
  std::uint32_t last_end_ = 0;   // where the last token ended in the file
  std::string_view region_;      // the verbatim region's text
  std::uint32_t region_start_ = 0;
};

}  // namespace

std::string print_tokens(Node node) {
  Printer printer;
  printer.tree(node);
  return printer.take();
}

std::string print_body(Node block) {
  Printer printer;
  printer.body(block);
  return printer.take();
}

}  // namespace tevo::rust::syntax
