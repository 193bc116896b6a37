#pragma once
// Rust source parsed into a syntax tree: the one place that knows the parser library.
// Visitors speak the grammar's node kinds and field names ("function_item", "body") through
// the `Node` view below.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.hpp"
#include "engine/parse/parser.hpp"

namespace tevo::rust::syntax {

// Line 1-based; column 0-based, counted in characters.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  auto operator<=>(const Position&) const = default;
};

// From the first character to just after the last one.
struct Span {
  Position start;
  Position end;
  auto operator<=>(const Span&) const = default;
};

class Source;
class Tree;
class Backend;

// The language edition a file is written in, its package's: a few words read differently from
// one edition to the next.
using Edition = parse::Edition;

// Walks of a tree stop this many levels below the file's root, macro bodies included, so that
// no recursive walk outruns its thread's stack; a file nested deeper fails as a whole.
inline constexpr std::uint16_t deepest_nesting = 5000;

// Larger files are not parsed. A scan keeps to 1 GiB: parsing and visiting ordinary code
// takes about 110 bytes per byte of source, so two files of this size on two threads fit;
// text built to be dense (a file of `1+1+…`) takes three times that. The largest file in
// the crates of the benchmark corpus is 2.5 MiB.
inline constexpr std::size_t largest_file = std::size_t{4} << 20;

// A view of one node of a parsed tree, valid while its `File` (or `ExpressionList`) lives.
class Node {
 public:
  std::string_view kind() const;
  bool is_named() const;
  bool is_error() const;      // text the grammar could not place
  bool is_missing() const;    // a token the parser assumed in order to recover
  bool has_error() const;     // this node or one below is an error or missing token
  bool is_comment() const;    // a line or block comment, doc comments included

  // The child in the named field, or nothing.
  std::optional<Node> field(std::string_view name) const;
  // Every child in the named field ("multiple" fields), in order.
  std::vector<Node> fields(std::string_view name) const;
  // Every child, tokens and comments included, in source order.
  std::vector<Node> children() const;
  // The named children (no anonymous tokens), comments included, in source order.
  std::vector<Node> named_children() const;

  std::string_view text() const;
  Span span() const;
  // Offsets of the node's first byte and just past its last one, in the file's text.
  std::uint32_t start_byte() const;
  std::uint32_t end_byte() const;

  bool operator==(const Node& other) const { return tree_ == other.tree_ && index_ == other.index_; }

 private:
  friend class Tree;
  Node(const Tree* tree, std::uint32_t index) : tree_(tree), index_(index) {}

  const Tree* tree_;
  std::uint32_t index_;  // of the node in its tree's table
};

// An item of a file, module, impl, trait or block with the outer attributes and doc comments
// written before it.
struct Item {
  Node node;
  std::vector<Node> attributes;  // attribute_item nodes and outer doc comments, in order
  Span span;                     // from the first attribute (or the item) to the item's end
};

// The named children of `container` that are not comments or attributes, each with its
// outer attributes. Inner attributes (`#![...]`, `//!`) are left to `inner_attributes`.
std::vector<Item> items_of(Node container);

// The `#![...]` items and `//!` comments directly inside `container`, in order.
std::vector<Node> inner_attributes(Node container);

// Whether a comment node is a doc comment, outer (`///`, `/** */`) or inner (`//!`, `/*! */`).
bool is_outer_doc(Node comment);
bool is_inner_doc(Node comment);
// A doc comment's text: what follows the marker, as the `doc` attribute would hold it.
std::string doc_text(Node comment);

// A parsed file: owns its text and its tree.
class File {
 public:
  File(std::unique_ptr<Source> source, std::unique_ptr<Tree> tree, std::optional<std::string> local_error);
  File(File&&) noexcept;
  File& operator=(File&&) noexcept;
  ~File();

  Node root() const;
  const std::string& text() const;
  // The first error below the item list, which the file survives: "syntax error at 3:9".
  const std::optional<std::string>& local_error() const { return local_error_; }
  // Once a walk of the file or of a macro body in it went deeper than `deepest_nesting`, or
  // the parse deeper than its own limit: "nesting deeper than 5000 levels at 3:9". What that
  // walk saw is incomplete.
  std::optional<std::string> nesting_error() const;

 private:
  std::unique_ptr<Source> source_;
  std::unique_ptr<Tree> tree_;
  std::optional<std::string> local_error_;
};

// A macro body read as comma-separated expressions, with spans in the file's coordinates.
class ExpressionList {
 public:
  ExpressionList(std::unique_ptr<Tree> tree, std::vector<Node> expressions);
  ExpressionList(ExpressionList&&) noexcept;
  ExpressionList& operator=(ExpressionList&&) noexcept;
  ~ExpressionList();

  const std::vector<Node>& expressions() const { return expressions_; }

 private:
  std::unique_ptr<Tree> tree_;
  std::vector<Node> expressions_;
};

// Parses Rust text; one per thread, reused across files. Our own parser reads it; another one
// behind the same view (see syntax_tree_sitter.hpp) serves tests and benchmarks as a check.
class Parser {
 public:
  Parser();
  explicit Parser(std::unique_ptr<Backend> backend);
  Parser(Parser&&) noexcept;
  Parser& operator=(Parser&&) noexcept;
  ~Parser();

  // Fails when the file's item list itself is broken (the root, or an item directly in
  // it, is an error): "syntax error at 12:5", line and column 1-based; or when the text is
  // larger than `largest_file`: "too large to analyse (9000000 bytes)". Errors deeper inside
  // an item are local: the file parses and `local_error` names the first one. The text is read
  // as written in `edition` (2021 when not said); macro bodies read later from the file too.
  Result<File> parse(std::string text, Edition edition = Edition::rust2021);

  // The delimited body of a macro invocation (a token_tree node) read as an expression
  // list, `a, b, c`, or nothing when it is not one (a repeat form `x; n`, or any error).
  // The bodies of macros called inside it are read only when asked for in turn, from the
  // list's nodes: the list must not outlive the `File` or list `token_tree` belongs to.
  std::optional<ExpressionList> expressions(Node token_tree);

  // How many bytes of text this parser has read, files and macro bodies, since it was made.
  std::uint64_t bytes_read() const;

 private:
  std::unique_ptr<Backend> backend_;
};

}  // namespace tevo::rust::syntax
