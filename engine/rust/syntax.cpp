#include "engine/rust/syntax.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>
#include <tree_sitter/api.h>

extern "C" const TSLanguage* tree_sitter_rust(void);

namespace tevo::rust::syntax {

// A tree as the parser gives it, freed with it.
using Parsed = std::unique_ptr<TSTree, decltype(&ts_tree_delete)>;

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

// A parsed tree whose nodes are laid out in a table as they are first walked, each node's
// children side by side: visits walk children and look up fields all the time, and the
// parser's own cursor steps cost far more than reading an array. Used by one thread at a time.
class Tree {
 public:
  // `source`'s text parsed; its offsets are `shift` bytes before the file's.
  Tree(Parsed tree, const Source* source, std::uint32_t shift)
      : tree_(std::move(tree)), source_(source), shift_(shift) {
    entries_.push_back(entry_of(ts_tree_root_node(tree_.get()), 0));
  }

  struct Entry {
    TSNode node;
    std::uint32_t first_child = unwalked;
    std::uint32_t child_count = 0;
    TSSymbol symbol = 0;
    TSFieldId field = 0;  // the field this node fills in its parent; 0 for none
    bool named = false;
  };

  Node root() const { return Node(this, 0); }
  const Entry& at(const Node& node) const { return entries_[node.index_]; }
  static const TSNode& ts(const Node& node) { return node.tree_->at(node).node; }
  static const Source& source_of(const Node& node) { return node.tree_->source(); }
  const Source& source() const { return *source_; }
  std::uint32_t shift() const { return shift_; }

  // The children of `node` that `keep` accepts, in order.
  template <class Keep>
  std::vector<Node> children_where(const Node& node, Keep keep) const {
    const Entry& parent = walked(node.index_);
    std::vector<Node> children;
    for (std::uint32_t i = parent.first_child; i < parent.first_child + parent.child_count; ++i) {
      if (keep(entries_[i])) children.push_back(Node(this, i));
    }
    return children;
  }

  std::optional<Node> first_child_in(const Node& node, TSFieldId field) const {
    const Entry& parent = walked(node.index_);
    for (std::uint32_t i = parent.first_child; i < parent.first_child + parent.child_count; ++i) {
      if (entries_[i].field == field) return Node(this, i);
    }
    return std::nullopt;
  }

 private:
  static constexpr std::uint32_t unwalked = UINT32_MAX;

  static Entry entry_of(TSNode node, TSFieldId field) {
    return Entry{node, unwalked, 0, ts_node_symbol(node), field, ts_node_is_named(node)};
  }

  // The entry at `index`, its children laid out at the end of the table if not yet.
  const Entry& walked(std::uint32_t index) const {
    if (entries_[index].first_child != unwalked) return entries_[index];
    const TSNode node = entries_[index].node;
    const auto first = static_cast<std::uint32_t>(entries_.size());
    if (ts_node_child_count(node) > 0) {
      TSTreeCursor& cursor = cursor_at(node);
      if (ts_tree_cursor_goto_first_child(&cursor)) {
        do {
          entries_.push_back(entry_of(ts_tree_cursor_current_node(&cursor), ts_tree_cursor_current_field_id(&cursor)));
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
      }
    }
    Entry& entry = entries_[index];
    entry.first_child = first;
    entry.child_count = static_cast<std::uint32_t>(entries_.size()) - first;
    return entry;
  }

  Parsed tree_;
  const Source* source_;
  std::uint32_t shift_;
  mutable std::vector<Entry> entries_;
};

namespace {

// Every symbol's name, once: looking one up by symbol also measures the text each time.
std::string_view kind_name(TSSymbol symbol) {
  static const std::vector<std::string_view> names = [] {
    const TSLanguage* language = tree_sitter_rust();
    std::vector<std::string_view> all(ts_language_symbol_count(language));
    for (TSSymbol i = 0; i < all.size(); ++i) all[i] = ts_language_symbol_name(language, i);
    return all;
  }();
  if (symbol < names.size()) return names[symbol];
  return ts_language_symbol_name(tree_sitter_rust(), symbol);  // the error symbols
}

// The field's id, or 0 when the grammar has no field of that name.
TSFieldId field_id(std::string_view name) {
  static const std::vector<std::string_view> names = [] {
    const TSLanguage* language = tree_sitter_rust();
    std::vector<std::string_view> all(ts_language_field_count(language) + 1);
    for (TSFieldId i = 1; i < all.size(); ++i) {
      if (const char* field = ts_language_field_name_for_id(language, i)) all[i] = field;
    }
    return all;
  }();
  const auto found = std::ranges::find(names.begin() + 1, names.end(), name);
  return found == names.end() ? 0 : static_cast<TSFieldId>(found - names.begin());
}

}  // namespace

std::string_view Node::kind() const { return kind_name(tree_->at(*this).symbol); }
bool Node::is_named() const { return tree_->at(*this).named; }
bool Node::is_error() const { return tree_->at(*this).symbol == error_symbol; }
bool Node::is_missing() const { return ts_node_is_missing(Tree::ts(*this)); }
bool Node::has_error() const { return ts_node_has_error(Tree::ts(*this)); }
bool Node::is_comment() const {
  const auto type = kind();
  return type == "line_comment" || type == "block_comment";
}

std::optional<Node> Node::field(std::string_view name) const {
  const TSFieldId id = field_id(name);
  if (id == 0) return std::nullopt;
  return tree_->first_child_in(*this, id);
}

std::vector<Node> Node::fields(std::string_view name) const {
  const TSFieldId id = field_id(name);
  if (id == 0) return {};
  return tree_->children_where(*this, [id](const Tree::Entry& child) { return child.field == id; });
}

std::vector<Node> Node::children() const {
  return tree_->children_where(*this, [](const Tree::Entry&) { return true; });
}
std::vector<Node> Node::named_children() const {
  return tree_->children_where(*this, [](const Tree::Entry& child) { return child.named; });
}

std::uint32_t Node::start_byte() const { return ts_node_start_byte(Tree::ts(*this)) + tree_->shift(); }
std::uint32_t Node::end_byte() const { return ts_node_end_byte(Tree::ts(*this)) + tree_->shift(); }

std::string_view Node::text() const {
  const std::string& text = tree_->source().text();
  const std::uint32_t start = std::min<std::uint32_t>(start_byte(), static_cast<std::uint32_t>(text.size()));
  const std::uint32_t end = std::min<std::uint32_t>(end_byte(), static_cast<std::uint32_t>(text.size()));
  return std::string_view(text).substr(start, end - std::min(start, end));
}

Span Node::span() const {
  const Source& source = tree_->source();
  return {source.position(start_byte()), source.position(end_byte())};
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

Node File::root() const { return tree_->root(); }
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

  Parsed parse(std::string_view text) const {
    return Parsed(ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size())),
                  &ts_tree_delete);
  }
};

Parser::Parser() : impl_(std::make_unique<Impl>()) {}
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;
Parser::~Parser() = default;

Result<File> Parser::parse(std::string text) {
  if (text.size() > UINT32_MAX) return fail("the file is too large to parse");
  auto source = std::make_unique<Source>(std::move(text));
  Parsed tree = impl_->parse(source->text());
  if (!tree) return fail("the parser gave up");
  const TSNode root = ts_tree_root_node(tree.get());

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
  auto laid_out = std::make_unique<Tree>(std::move(tree), source.get(), 0);
  File file(std::move(source), std::move(laid_out));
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
  Parsed parsed = impl_->parse(wrapped);
  if (!parsed || ts_node_has_error(ts_tree_root_node(parsed.get()))) return std::nullopt;

  auto tree = std::make_unique<Tree>(std::move(parsed), &Tree::source_of(token_tree), token_tree.start_byte());
  const Node root = tree->root();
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
