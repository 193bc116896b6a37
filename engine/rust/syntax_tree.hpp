#pragma once
// What the `Node` view reads a parsed tree through: one implementation per parser behind the
// syntax layer. Internal to the syntax layer's files.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rust/syntax.hpp"

namespace tevo::rust::syntax {

// The file's text and where its lines start, for turning byte offsets into positions.
class Source {
 public:
  explicit Source(std::string text);

  const std::string& text() const { return text_; }
  Position position(std::uint32_t byte) const;

  // Where a walk first went deeper than `levels` (`deepest_nesting` unless said), for the
  // file's nesting error.
  void refuse_below(std::uint32_t byte, std::uint32_t levels = deepest_nesting) const {
    if (too_deep_at_) return;
    too_deep_at_ = byte;
    too_deep_levels_ = levels;
  }
  const std::optional<std::uint32_t>& too_deep_at() const { return too_deep_at_; }
  std::uint32_t too_deep_levels() const { return too_deep_levels_; }

 private:
  std::string text_;
  std::vector<std::uint32_t> line_starts_;
  mutable std::optional<std::uint32_t> too_deep_at_;
  mutable std::uint32_t too_deep_levels_ = deepest_nesting;
};

// A parsed tree: its nodes by index, byte offsets in the file's text. A node's children past
// `deepest_nesting` levels below the file's root are refused (none are given, and the source
// records where), so that no recursive walk outruns its thread's stack.
class Tree {
 public:
  explicit Tree(const Source* source) : source_(source) {}
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  virtual ~Tree() = default;

  const Source& source() const { return *source_; }

  virtual Node root() const = 0;
  virtual std::string_view kind(std::uint32_t node) const = 0;
  virtual bool is_named(std::uint32_t node) const = 0;
  virtual bool is_error(std::uint32_t node) const = 0;
  virtual bool is_missing(std::uint32_t node) const = 0;
  virtual bool has_error(std::uint32_t node) const = 0;
  virtual std::uint32_t start_byte(std::uint32_t node) const = 0;
  virtual std::uint32_t end_byte(std::uint32_t node) const = 0;

  virtual std::vector<Node> children(const Node& node) const = 0;
  virtual std::vector<Node> named_children(const Node& node) const = 0;
  virtual std::optional<Node> field(const Node& node, std::string_view name) const = 0;
  virtual std::vector<Node> fields(const Node& node, std::string_view name) const = 0;

  // The index of a node of this tree, and the node at an index.
  static std::uint32_t index_of(const Node& node) { return node.index_; }
  static const Tree& tree_of(const Node& node) { return *node.tree_; }

 protected:
  Node node(std::uint32_t index) const { return Node(this, index); }

 private:
  const Source* source_;
};

// What each parser behind the syntax layer does for `Parser`.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Result<File> parse(std::unique_ptr<Source> source, Edition edition) = 0;
  virtual std::optional<ExpressionList> expressions(Node token_tree) = 0;
  std::uint64_t bytes_read = 0;
};

std::unique_ptr<Backend> own_backend();

// "syntax error at 3:9", 1-based, for the error at `byte`.
std::string error_message(const Source& source, std::uint32_t byte);

}  // namespace tevo::rust::syntax
