#include "engine/rust/syntax.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>
#include <tree_sitter/api.h>

extern "C" const TSLanguage* tree_sitter_rust(void);

namespace tevo::rust::syntax {

// The file's text and where its lines start, for turning byte offsets into positions.
class Source {
 public:
  explicit Source(std::string text) : text_(std::move(text)) {
    line_starts_.push_back(0);
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] == '\n') line_starts_.push_back(static_cast<std::uint32_t>(i + 1));
    }
  }

  const std::string& text() const { return text_; }

  Position position(std::uint32_t byte) const {
    byte = std::min<std::uint32_t>(byte, static_cast<std::uint32_t>(text_.size()));
    const auto next_line = std::upper_bound(line_starts_.begin(), line_starts_.end(), byte);
    const std::uint32_t line_start = *(next_line - 1);
    std::uint32_t column = 0;
    for (std::uint32_t i = line_start; i < byte; ++i) {
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;  // not a continuation byte
    }
    return {static_cast<std::uint32_t>(next_line - line_starts_.begin()), column};
  }

 private:
  std::string text_;
  std::vector<std::uint32_t> line_starts_;
};

class Tree {
 public:
  explicit Tree(TSTree* tree) : tree_(tree) {}
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() { ts_tree_delete(tree_); }
  TSNode root() const { return ts_tree_root_node(tree_); }

 private:
  TSTree* tree_;
};

struct NodeAccess {
  static_assert(sizeof(Node::Raw) == sizeof(TSNode));
  static TSNode ts(const Node& node) { return std::bit_cast<TSNode>(node.raw_); }
  static Node make(TSNode node, const Source* source, std::uint32_t shift) {
    return Node(std::bit_cast<Node::Raw>(node), source, shift);
  }
  static const Source* source(const Node& node) { return node.source_; }
  static Node child_like(const Node& parent, TSNode child) {
    return make(child, parent.source_, parent.shift_);
  }
};

namespace {

constexpr TSSymbol error_symbol = static_cast<TSSymbol>(-1);

bool is_error_node(TSNode node) { return ts_node_symbol(node) == error_symbol; }

// A cursor per thread, moved to each node asked about: a fresh cursor costs an allocation,
// and walking children is what every visit does most.
TSTreeCursor& cursor_at(TSNode node) {
  struct Reused {
    TSTreeCursor cursor{};
    bool made = false;
    ~Reused() {
      if (made) ts_tree_cursor_delete(&cursor);
    }
  };
  thread_local Reused reused;
  if (reused.made) {
    ts_tree_cursor_reset(&reused.cursor, node);
  } else {
    reused.cursor = ts_tree_cursor_new(node);
    reused.made = true;
  }
  return reused.cursor;
}

std::vector<Node> children_where(const Node& parent, bool named_only) {
  const TSNode node = NodeAccess::ts(parent);
  std::vector<Node> children;
  children.reserve(named_only ? ts_node_named_child_count(node) : ts_node_child_count(node));
  TSTreeCursor& cursor = cursor_at(node);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      TSNode child = ts_tree_cursor_current_node(&cursor);
      if (!named_only || ts_node_is_named(child)) children.push_back(NodeAccess::child_like(parent, child));
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  return children;
}

// The first error or missing token in source order, below `node`.
std::optional<TSNode> first_error(TSNode node) {
  if (is_error_node(node) || ts_node_is_missing(node)) return node;
  if (!ts_node_has_error(node)) return std::nullopt;
  // Siblings one after the other: asking for the i-th child walks from the first each time.
  for (TSNode child = ts_node_child(node, 0); !ts_node_is_null(child); child = ts_node_next_sibling(child)) {
    if (auto found = first_error(child)) return found;
  }
  return std::nullopt;
}

std::string error_message(const Source& source, TSNode error) {
  const Position at = source.position(ts_node_start_byte(error));
  return fmt::format("syntax error at {}:{}", at.line, at.column + 1);
}

bool is_attribute(const Node& node) {
  return node.kind() == "attribute_item" || (node.is_comment() && is_outer_doc(node));
}

}  // namespace

std::string_view Node::kind() const { return ts_node_type(NodeAccess::ts(*this)); }
bool Node::is_named() const { return ts_node_is_named(NodeAccess::ts(*this)); }
bool Node::is_error() const { return is_error_node(NodeAccess::ts(*this)); }
bool Node::is_missing() const { return ts_node_is_missing(NodeAccess::ts(*this)); }
bool Node::has_error() const { return ts_node_has_error(NodeAccess::ts(*this)); }
bool Node::is_comment() const {
  const auto type = kind();
  return type == "line_comment" || type == "block_comment";
}

std::optional<Node> Node::field(std::string_view name) const {
  TSNode child = ts_node_child_by_field_name(NodeAccess::ts(*this), name.data(),
                                             static_cast<std::uint32_t>(name.size()));
  if (ts_node_is_null(child)) return std::nullopt;
  return NodeAccess::child_like(*this, child);
}

std::vector<Node> Node::fields(std::string_view name) const {
  std::vector<Node> found;
  TSTreeCursor& cursor = cursor_at(NodeAccess::ts(*this));
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      const char* field_name = ts_tree_cursor_current_field_name(&cursor);
      if (field_name != nullptr && name == field_name) {
        found.push_back(NodeAccess::child_like(*this, ts_tree_cursor_current_node(&cursor)));
      }
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  return found;
}

std::vector<Node> Node::children() const { return children_where(*this, false); }
std::vector<Node> Node::named_children() const { return children_where(*this, true); }

std::uint32_t Node::start_byte() const { return ts_node_start_byte(NodeAccess::ts(*this)) + shift_; }
std::uint32_t Node::end_byte() const { return ts_node_end_byte(NodeAccess::ts(*this)) + shift_; }

std::string_view Node::text() const {
  const std::string& text = source_->text();
  const std::uint32_t start = std::min<std::uint32_t>(start_byte(), static_cast<std::uint32_t>(text.size()));
  const std::uint32_t end = std::min<std::uint32_t>(end_byte(), static_cast<std::uint32_t>(text.size()));
  return std::string_view(text).substr(start, end - std::min(start, end));
}

Span Node::span() const { return {source_->position(start_byte()), source_->position(end_byte())}; }

bool Node::operator==(const Node& other) const {
  return ts_node_eq(NodeAccess::ts(*this), NodeAccess::ts(other)) && source_ == other.source_ &&
         shift_ == other.shift_;
}

bool is_outer_doc(Node comment) {
  return comment.is_comment() && comment.field("outer").has_value();
}

bool is_inner_doc(Node comment) {
  return comment.is_comment() && comment.field("inner").has_value();
}

std::string doc_text(Node comment) {
  // The doc text is what follows the three-character marker; a block comment also loses
  // its closing "*/".
  std::string_view text = comment.text();
  text.remove_prefix(std::min<std::size_t>(3, text.size()));
  if (comment.kind() == "block_comment" && text.ends_with("*/")) text.remove_suffix(2);
  if (comment.kind() == "line_comment" && text.ends_with('\n')) text.remove_suffix(1);
  if (comment.kind() == "line_comment" && text.ends_with('\r')) text.remove_suffix(1);
  return std::string(text);
}

std::vector<Item> items_of(Node container) {
  std::vector<Item> items;
  std::vector<Node> pending;
  for (const Node& child : container.named_children()) {
    if (is_attribute(child)) {
      pending.push_back(child);
      continue;
    }
    if (child.is_comment() || child.kind() == "inner_attribute_item") continue;
    Span span = child.span();
    if (!pending.empty()) span.start = pending.front().span().start;
    items.push_back(Item{child, std::move(pending), span});
    pending.clear();
  }
  return items;
}

std::vector<Node> inner_attributes(Node container) {
  std::vector<Node> found;
  for (const Node& child : container.named_children()) {
    if (child.kind() == "inner_attribute_item" || is_inner_doc(child)) found.push_back(child);
  }
  return found;
}

File::File(std::unique_ptr<Source> source, std::unique_ptr<Tree> tree)
    : source_(std::move(source)), tree_(std::move(tree)) {}
File::File(File&&) noexcept = default;
File& File::operator=(File&&) noexcept = default;
File::~File() = default;

Node File::root() const { return NodeAccess::make(tree_->root(), source_.get(), 0); }
const std::string& File::text() const { return source_->text(); }

ExpressionList::ExpressionList(std::unique_ptr<Tree> tree, std::vector<Node> expressions)
    : tree_(std::move(tree)), expressions_(std::move(expressions)) {}
ExpressionList::ExpressionList(ExpressionList&&) noexcept = default;
ExpressionList& ExpressionList::operator=(ExpressionList&&) noexcept = default;
ExpressionList::~ExpressionList() = default;

struct Parser::Impl {
  TSParser* parser = ts_parser_new();
  Impl() { ts_parser_set_language(parser, tree_sitter_rust()); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { ts_parser_delete(parser); }

  std::unique_ptr<Tree> parse(std::string_view text) const {
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
    return tree == nullptr ? nullptr : std::make_unique<Tree>(tree);
  }
};

Parser::Parser() : impl_(std::make_unique<Impl>()) {}
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;
Parser::~Parser() = default;

Result<File> Parser::parse(std::string text) {
  if (text.size() > UINT32_MAX) return fail("the file is too large to parse");
  auto source = std::make_unique<Source>(std::move(text));
  auto tree = impl_->parse(source->text());
  if (!tree) return fail("the parser gave up");
  const TSNode root = tree->root();

  // An error that breaks the item list loses the file; one inside an item does not.
  std::optional<TSNode> top_error;
  if (is_error_node(root)) top_error = root;
  TSTreeCursor& cursor = cursor_at(root);
  for (bool more = !top_error && ts_tree_cursor_goto_first_child(&cursor); more && !top_error;
       more = ts_tree_cursor_goto_next_sibling(&cursor)) {
    const TSNode item = ts_tree_cursor_current_node(&cursor);
    if (is_error_node(item) || ts_node_is_missing(item)) top_error = first_error(item);
  }
  if (top_error) return fail(error_message(*source, *top_error));

  std::optional<std::string> local;
  if (auto error = first_error(root)) local = error_message(*source, *error);
  File file(std::move(source), std::move(tree));
  file.local_error_ = std::move(local);
  return file;
}

std::optional<ExpressionList> Parser::expressions(Node token_tree) {
  // The body between the delimiters, wrapped as `[body];` so that the bracket sits where
  // the opening delimiter was and every offset maps back by one fixed shift.
  const std::string_view text = token_tree.text();
  if (text.size() < 2) return std::nullopt;
  std::string wrapped;
  wrapped.reserve(text.size() + 1);
  wrapped.append("[").append(text.substr(1, text.size() - 2)).append("];");
  auto tree = impl_->parse(wrapped);
  if (!tree) return std::nullopt;

  const Node root = NodeAccess::make(tree->root(), NodeAccess::source(token_tree), token_tree.start_byte());
  if (root.has_error()) return std::nullopt;
  const auto statements = root.named_children();
  if (statements.size() != 1 || statements[0].kind() != "expression_statement") return std::nullopt;
  const auto inner = statements[0].named_children();
  if (inner.size() != 1 || inner[0].kind() != "array_expression") return std::nullopt;
  const Node array = inner[0];
  if (array.field("length")) return std::nullopt;  // `[x; n]`

  std::vector<Node> expressions;
  for (const Node& child : array.named_children()) {
    if (!child.is_comment() && child.kind() != "attribute_item") expressions.push_back(child);
  }
  return ExpressionList(std::move(tree), std::move(expressions));
}

}  // namespace tevo::rust::syntax
