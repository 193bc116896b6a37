#pragma once
// A parsed piece of Rust: nodes in one array, each node's children side by side, built
// bottom-up as the parser finishes each construct. Freed at once with the tree.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/parse/kinds.hpp"

namespace tevo::parse {

struct Node {
  std::uint32_t start = 0;  // byte offsets into the parsed text: the first byte, and past the last
  std::uint32_t end = 0;
  std::uint32_t first_child = 0;  // index of the first child in the tree's nodes
  std::uint32_t child_count = 0;
  Kind kind = Kind::token;
  Field field = Field::none;  // the field this node fills in its parent
  bool missing = false;       // a token assumed to recover from an error; empty
  bool has_error = false;     // this node or one below is an ERROR node or missing
};

class Tree {
 public:
  Tree(std::string_view text, std::vector<Node> nodes, std::uint32_t root)
      : text_(text), nodes_(std::move(nodes)), root_(root) {}
  Tree(Tree&&) noexcept = default;
  Tree& operator=(Tree&&) noexcept = default;
  ~Tree();  // leaves its nodes' memory to the next parse on this thread

  std::string_view text() const { return text_; }
  const Node& root() const { return nodes_[root_]; }
  std::uint32_t root_index() const { return root_; }
  // Nodes by index: a node's children come before it.
  const Node& at(std::uint32_t index) const { return nodes_[index]; }
  const Node& child(const Node& parent, std::uint32_t i) const { return nodes_[parent.first_child + i]; }
  std::string_view text_of(const Node& node) const { return text_.substr(node.start, node.end - node.start); }
  // The node's kind as the visitors spell it: an anonymous token by its text.
  std::string_view kind_of(const Node& node) const { return node.kind == Kind::token ? text_of(node) : name_of(node.kind); }
  std::size_t size() const { return nodes_.size(); }

 private:
  std::string_view text_;
  std::vector<Node> nodes_;
  std::uint32_t root_;
};

// Collects finished nodes. A construct opens with `mark()`, its parts are pushed as they are
// parsed, and `finish` turns everything pushed since the mark into its children; a mark taken
// before a finished operand lets an operator wrap it afterwards.
class Builder {
 public:
  using Mark = std::uint32_t;

  // `expected` nodes are about to be built.
  explicit Builder(std::size_t expected);
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  ~Builder();

  Mark mark() const { return static_cast<Mark>(pending_.size()); }
  void push(Kind kind, std::uint32_t start, std::uint32_t end, Field field = Field::none) {
    pending_.push_back(Node{start, end, 0, 0, kind, field, false, kind == Kind::ERROR});
  }
  void push_node(const Node& node) { pending_.push_back(node); }
  // Drops what was pushed since `mark`; its nodes stay unreferenced in the tree.
  void truncate(Mark mark) { pending_.resize(mark); }
  // A token assumed at `at`, or after the node pushed last when that ends later: siblings stay
  // in order however the recovery came about.
  void push_missing(Kind kind, std::uint32_t at) {
    at = after_last(at);
    pending_.push_back(Node{at, at, 0, 0, kind, Field::none, true, true});
  }
  // Gives the node pushed or finished last a field, or the one at `mark`.
  void set_field(Field field) { pending_.back().field = field; }
  void set_field_at(Mark mark, Field field) { pending_[mark].field = field; }
  Node& node_at(Mark mark) { return pending_[mark]; }
  Node& last() { return pending_.back(); }
  // A finished node's child, to retype a path once it turns out to name a type.
  Node& child_of(const Node& parent, std::uint32_t i) { return done_[parent.first_child + i]; }
  bool empty_since(Mark mark) const { return pending_.size() == mark; }

  // Everything since `mark` becomes the children of a new node of `kind`, which spans them
  // (or is empty at `at` when there are none).
  void finish(Mark mark, Kind kind, std::uint32_t at = 0);
  // The tree whose root is the one node left, or a node of `kind` around all of them.
  Tree take(std::string_view text, Kind kind);

 private:
  std::uint32_t after_last(std::uint32_t at) const { return pending_.empty() ? at : std::max(at, pending_.back().end); }

  std::vector<Node> done_;
  std::vector<Node> pending_;
};

}  // namespace tevo::parse
