/*
 * Implements the syntax view by forwarding to a tree and a parser backend, and turns byte offsets
 * into lines and columns. A node is only a tree pointer and an index, so each question goes to its
 * tree, which in turn refers to the source text. A file owns both on the heap, so moving the file
 * leaves its nodes valid. The parser refuses oversized text itself and hands the rest to its
 * backend.
 */
#include "engine/rust/syntax.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/rust/syntax_tree.hpp"

namespace tevo::rust::syntax {

// Records the offset at which each line begins: `a\nbc` gives 0 and 2. The leading 0 is there even
// for empty text, and the position lookup relies on it.
Source::Source(std::string text) : text_(std::move(text)) {
  line_starts_.push_back(0);
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == '\n') line_starts_.push_back(static_cast<std::uint32_t>(i + 1));
  }
}

// Finds the first line starting after the byte; the line before it holds the byte, and the index
// found is already the 1-based line number. In `a\nbc`, byte 3 lies past both starts, 0 and 2, so
// the line is 2 and the column 3 - 2 = 1.
Position Source::position(std::uint32_t byte) const {
  byte = std::min<std::uint32_t>(byte, static_cast<std::uint32_t>(text_.size()));
  const auto next_line = std::upper_bound(line_starts_.begin(), line_starts_.end(), byte);
  const std::uint32_t line_start = *(next_line - 1);
  std::uint32_t column = 0;
  for (std::uint32_t i = line_start; i < byte; ++i) {
    // Columns count characters, so a two-byte `é` moves the column by one.
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;  // not a continuation byte
  }
  return {static_cast<std::uint32_t>(next_line - line_starts_.begin()), column};
}

std::string error_message(const Source& source, std::uint32_t byte) {
  const Position at = source.position(byte);
  // Columns are 0-based inside and 1-based in messages.
  return fmt::format("syntax error at {}:{}", at.line, at.column + 1);
}

std::string_view Node::kind() const { return tree_->kind(index_); }
bool Node::is_named() const { return tree_->is_named(index_); }
bool Node::is_error() const { return tree_->is_error(index_); }
bool Node::is_missing() const { return tree_->is_missing(index_); }
bool Node::has_error() const { return tree_->has_error(index_); }
bool Node::is_comment() const {
  const auto type = kind();
  return type == "line_comment" || type == "block_comment";
}

std::optional<Node> Node::field(std::string_view name) const { return tree_->field(*this, name); }
std::vector<Node> Node::fields(std::string_view name) const { return tree_->fields(*this, name); }
std::vector<Node> Node::children() const { return tree_->children(*this); }
std::vector<Node> Node::named_children() const { return tree_->named_children(*this); }

std::uint32_t Node::start_byte() const { return tree_->start_byte(index_); }
std::uint32_t Node::end_byte() const { return tree_->end_byte(index_); }

std::string_view Node::text() const {
  const std::string& text = tree_->source().text();
  // Both ends are clamped to the text, because substr throws on a start past the end; an end
  // before the start gives an empty view.
  const std::uint32_t start = std::min<std::uint32_t>(start_byte(), static_cast<std::uint32_t>(text.size()));
  const std::uint32_t end = std::min<std::uint32_t>(end_byte(), static_cast<std::uint32_t>(text.size()));
  return std::string_view(text).substr(start, end - std::min(start, end));
}

Span Node::span() const {
  const Source& source = tree_->source();
  return {source.position(start_byte()), source.position(end_byte())};
}

namespace {

// Outer doc comments count as attributes, since `///` is another way to write a `doc` attribute.
bool is_attribute(const Node& node) {
  return node.kind() == "attribute_item" || (node.is_comment() && is_outer_doc(node));
}

}  // namespace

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
  // The line feed goes before the carriage return, so that a CRLF ending is removed whole.
  if (comment.kind() == "line_comment" && text.ends_with('\n')) text.remove_suffix(1);
  if (comment.kind() == "line_comment" && text.ends_with('\r')) text.remove_suffix(1);
  return std::string(text);
}

// Attributes wait in a list until the next item claims them. Attributes with no item after them
// are dropped.
std::vector<Item> items_of(Node container) {
  std::vector<Item> items;
  std::vector<Node> pending;
  for (const Node& child : container.named_children()) {
    if (is_attribute(child)) {
      pending.push_back(child);
      continue;
    }
    // An ordinary comment between an attribute and its item does not part them, as the waiting
    // list is left alone.
    if (child.is_comment() || child.kind() == "inner_attribute_item") continue;
    Span span = child.span();
    // The start must be read before the next line moves the attributes away.
    if (!pending.empty()) span.start = pending.front().span().start;
    items.push_back(Item{child, std::move(pending), span});
    // A moved-from vector has no promised content, so it is emptied before the next item.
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

File::File(std::unique_ptr<Source> source, std::unique_ptr<Tree> tree, std::optional<std::string> local_error)
    : source_(std::move(source)), tree_(std::move(tree)), local_error_(std::move(local_error)) {}
// The moves and the destructor are defined here because the header only declares the source and
// tree types, and a unique_ptr needs the complete type to delete its object.
File::File(File&&) noexcept = default;
File& File::operator=(File&&) noexcept = default;
File::~File() = default;

Node File::root() const { return tree_->root(); }
const std::string& File::text() const { return source_->text(); }

// Walks record on the source that they went too deep, so the answer can change from nothing to an
// error after parsing. Ask once the walks are done.
std::optional<std::string> File::nesting_error() const {
  const auto& byte = source_->too_deep_at();
  if (!byte) return std::nullopt;
  const Position at = source_->position(*byte);
  return fmt::format("nesting deeper than {} levels at {}:{}", source_->too_deep_levels(), at.line, at.column + 1);
}

ExpressionList::ExpressionList(std::unique_ptr<Tree> tree, std::vector<Node> expressions)
    : tree_(std::move(tree)), expressions_(std::move(expressions)) {}
ExpressionList::ExpressionList(ExpressionList&&) noexcept = default;
ExpressionList& ExpressionList::operator=(ExpressionList&&) noexcept = default;
ExpressionList::~ExpressionList() = default;

Parser::Parser() : backend_(own_backend()) {}
Parser::Parser(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;
Parser::~Parser() = default;

// Text refused for its size does not reach the backend and is not counted.
std::uint64_t Parser::bytes_read() const { return backend_->bytes_read; }

Result<File> Parser::parse(std::string text, Edition edition) {
  // Checked before the source is built, which also keeps offsets well within 32 bits. Text of
  // exactly the limit, 4 × 1,048,576 = 4,194,304 bytes, is still parsed.
  if (text.size() > largest_file) return fail(fmt::format("too large to analyse ({} bytes)", text.size()));
  return backend_->parse(std::make_unique<Source>(std::move(text)), edition);
}

std::optional<ExpressionList> Parser::expressions(Node token_tree) { return backend_->expressions(token_tree); }

}  // namespace tevo::rust::syntax
