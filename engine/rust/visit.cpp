/*
 * Walks a parsed Rust file and writes what it finds to a schema writer as nodes and edges:
 * symbols, types, fields, parameters, imports and calls. `visit_file` starts at the root,
 * `visit_item` picks a handler by node kind, and `visit` does the same for expressions, descending
 * into children where no handler takes over. The handlers share stacks of modules, types and
 * symbols, pushed before a body is walked and popped after it, because ids are built from them.
 * Call edges are deferred until the known function names can be consulted. The free functions
 * before the visitor turn types, paths and bodies into comparable text.
 */
#include "engine/rust/visit.hpp"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>

#include "engine/base/utf8.hpp"
#include "engine/rust/attributes.hpp"
#include "engine/rust/literal.hpp"
#include "engine/rust/shapes.hpp"
#include "engine/rust/tokens.hpp"
#include "engine/schema/digest.hpp"
#include "engine/schema/names.hpp"

namespace tevo::rust::visit {
namespace {

using schema::Edge;
using schema::EdgeKind;
using schema::Id;
using schema::NodeKind;
using syntax::Item;
using syntax::Node;
using syntax::Span;

// Size in bytes of the printed, whitespace-collapsed body from which `body_fingerprint` gives a
// digest: 219 yields none, 220 does.
constexpr std::size_t fingerprint_minimum = 220;

template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& names) {
  return std::ranges::find(names, text) != names.end();
}

// Bytes from 0x80 up count as identifier characters, so a non-ASCII name in UTF-8 stays one word.
// The cast matters because plain `char` may be signed, which would make those bytes negative.
bool is_identifier_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == '_' || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 'A' && byte <= 'Z') || byte >= 0x80;
}

// `a::b::c` gives `c`; a path without `::` comes back whole.
std::string_view last_piece(std::string_view path) {
  const auto at = path.rfind("::");
  return at == std::string_view::npos ? path : path.substr(at + 2);
}

// Lets `r#type` and `type` compare equal.
std::string_view without_raw(std::string_view name) {
  if (name.starts_with("r#")) name.remove_prefix(2);
  return name;
}

// Peels nested references one layer at a time, in types and expressions alike: `&'a mut T` gives
// `T`. A reference whose inner field is absent is returned as it stands, so the loop ends.
Node unwrap_references(Node node) {
  while (node.kind() == "reference_expression" || node.kind() == "reference_type") {
    auto inner = node.field(node.kind() == "reference_type" ? "type" : "value");
    if (!inner) break;
    node = *inner;
  }
  return node;
}

// The single expression inside `?` or `.await`.
std::optional<Node> operand_of(const Node& node) {
  // Comments appear among the named children, so one written before the operand has to be passed
  // over.
  for (const Node& child : node.named_children()) {
    if (!child.is_comment()) return child;
  }
  return std::nullopt;
}

// Generic arguments that are not types: lifetimes, constants, associated items.
bool is_type_argument(const Node& node) {
  // Kinds listed here take no argument position, so in `Foo<'a, T>` the type `T` is argument 0.
  static constexpr std::array<std::string_view, 12> not_types = {
      "lifetime",       "integer_literal", "float_literal", "string_literal",
      "raw_string_literal", "char_literal", "boolean_literal", "negative_literal",
      "block",          "type_binding",    "trait_bounds",  "line_comment"};
  return node.is_named() && !node.is_comment() && !one_of(node.kind(), not_types);
}

// Each leaf of a use tree as its path segments, a glob ending in "*".
void use_leaves(const Node& tree, std::vector<std::string_view>& prefix,
                std::vector<std::vector<std::string_view>>& leaves) {
  // `prefix` holds the segments of the enclosing groups and is shared by the whole recursion. For
  // `a::{b, c::*}` it becomes `[a]`, and the leaves are `[a, b]` and `[a, c, *]`.
  const std::string_view kind = tree.kind();
  const auto with = [&prefix](const std::vector<std::string_view>& tail) {
    std::vector<std::string_view> leaf = prefix;
    leaf.insert(leaf.end(), tail.begin(), tail.end());
    return leaf;
  };
  if (kind == "scoped_use_list") {
    const std::size_t depth = prefix.size();
    if (auto path = tree.field("path")) {
      auto segments = path_segments(*path);
      // Nothing has been appended yet, so leaving here keeps the caller's prefix intact. The
      // group's leaves are dropped, since their full path is unknown.
      if (!segments) return;
      prefix.insert(prefix.end(), segments->begin(), segments->end());
    }
    if (auto list = tree.field("list")) use_leaves(*list, prefix, leaves);
    // Cuts the prefix back to its length on entry; otherwise the next sibling in an outer list
    // would inherit this group's path.
    prefix.resize(depth);
  } else if (kind == "use_list") {
    for (const Node& member : tree.named_children()) {
      if (!member.is_comment()) use_leaves(member, prefix, leaves);
    }
  } else if (kind == "use_as_clause") {
    // The path before `as` is what counts: `a::b as c` gives `a::b`, and the new name is not
    // recorded here.
    auto path = tree.field("path");
    auto segments = path ? path_segments(*path) : std::nullopt;
    if (segments) leaves.push_back(with(*segments));
  } else if (kind == "use_wildcard") {
    // A bare `*` inside a group has no path of its own, so its leaf is the prefix followed by `*`.
    std::vector<std::string_view> segments;
    for (const Node& child : tree.named_children()) {
      if (auto head = path_segments(child)) segments = *head;
    }
    segments.push_back("*");
    leaves.push_back(with(segments));
  } else if (auto segments = path_segments(tree)) {
    leaves.push_back(with(*segments));
  }
}

// From the signature's first token (its qualifiers or `fn`) to its last before the body.
Span signature_span(const Node& function) {
  // `pub unsafe fn f() -> u8 { .. }` gives the span of `unsafe fn f() -> u8`: the visibility comes
  // before the start, and the loop stops at the body.
  std::optional<Span> span;
  for (const Node& child : function.children()) {
    if (function.field("body") == child) break;
    const std::string_view kind = child.kind();
    if (!span && kind != "function_modifiers" && kind != "fn") continue;
    if (!span) span = child.span();
    span->end = child.span().end;
  }
  // With no `fn` or modifiers among the children, the whole node's span stands in.
  return span.value_or(function.span());
}

// Looks at direct, unnamed children, so a named node that happens to have the same text does not
// match.
bool has_token(const Node& node, std::string_view token) {
  for (const Node& child : node.children()) {
    if (!child.is_named() && child.text() == token) return true;
  }
  return false;
}

// Whether a trait bound list names Send or Sync.
bool bounds_thread(const Node& bounds) {
  // The last segment decides, so `std::marker::Send` counts like `Send`. One of the two traits is
  // enough.
  for (const Node& bound : bounds.named_children()) {
    auto segments = path_segments(bound);
    if (segments && !segments->empty() &&
        (segments->back() == "Send" || segments->back() == "Sync")) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Free functions.

std::string type_text(const Node& type) {
  // The result serves as the identity of a type node, so it must not depend on source layout.
  // Printing first drops comments and evens out spacing; the loop then keeps a space only between
  // two identifier characters. `Vec < Vec < u8 > >` becomes `Vec<Vec<u8>>`, while `& 'a mut T`
  // becomes `&'a mut T`, because without its space `'a mut` would read as one word.
  const std::string printed = syntax::print_tokens(type);
  std::string text;
  text.reserve(printed.size());
  for (std::size_t i = 0; i < printed.size(); ++i) {
    const char c = printed[i];
    if (c != ' ') {
      text.push_back(c);
    } else if (!text.empty() && i + 1 < printed.size() && is_identifier_char(text.back()) &&
               is_identifier_char(printed[i + 1])) {
      text.push_back(' ');
    }
  }
  return text;
}

// The name under the references: both `&S` and `&mut a::S` give `S`. A type that yields no path
// segments has no base name.
std::optional<std::string> base_name(const Node& type) {
  const Node inner = unwrap_references(type);
  auto segments = path_segments(inner);
  if (!segments || segments->empty()) return std::nullopt;
  return std::string(segments->back());
}

// Hashes printed tokens instead of source, so bodies that differ in layout, plain comments or
// opening inner attributes get the same digest. Nothing is returned for a body too short to tell
// apart.
std::optional<std::string> body_fingerprint(const Node& block) {
  const std::string text = collapse_whitespace(syntax::print_body(block));
  if (text.size() < fingerprint_minimum) return std::nullopt;
  return fmt::format("{:x}", schema::digest(text));
}

std::optional<std::string> callee_path(const Node& expression) {
  auto segments = path_segments(expression);
  if (!segments || segments->empty()) return std::nullopt;
  return joined(*segments);
}

// Peels `&`, `?` and `.await` in whatever order they nest, then names the call beneath.
// `&a::load(x)?` loses the reference, then the `?`, and gives `load`; `c.get(u).await?` gives
// `get`. An expression that is no call underneath gives nothing.
std::optional<std::string> called_name(Node expression) {
  for (;;) {
    const std::string_view kind = expression.kind();
    std::optional<Node> inner;
    if (kind == "reference_expression") inner = expression.field("value");
    else if (kind == "try_expression" || kind == "await_expression") inner = operand_of(expression);
    else break;
    if (!inner) return std::nullopt;
    expression = *inner;
  }
  if (auto method = as_method_call(expression)) return std::string(method->method);
  if (expression.kind() != "call_expression") return std::nullopt;
  auto function = expression.field("function");
  auto path = function ? callee_path(*function) : std::nullopt;
  if (!path) return std::nullopt;
  return std::string(last_piece(*path));
}

bool is_cfg_test_attr(const Node& attribute_item) {
  // `test` has to be an entire path among the attribute's arguments; a longer path that contains
  // the word does not match.
  if (attribute_name(attribute_item) != "cfg") return false;
  const auto paths = attribute_paths(attribute_item);
  return std::ranges::find(paths, "test") != paths.end();
}

bool is_net_path(std::string_view operation) {
  static constexpr std::array<std::string_view, 6> markers = {"TcpStream", "TcpListener", "UdpSocket",
                                                              "reqwest",   "hyper",       "ureq"};
  // Markers are searched for anywhere in the path, so `std::net::TcpStream::connect` matches
  // without its prefix being listed.
  return std::ranges::any_of(markers, [operation](std::string_view marker) {
    return operation.find(marker) != std::string_view::npos;
  });
}

// Takes a quote followed by a colon, with at most one space between, as the sign of a quoted key:
// `{"a": 1}` and `{"a" : 1}` both match.
bool looks_structured(std::string_view text) {
  return text.find("\":") != std::string_view::npos || text.find("\" :") != std::string_view::npos;
}

// True for `()`, an empty block, and a block whose single trailing expression in turn does
// nothing, so `{ { () } }` qualifies through three levels. Two or more statements are enough to
// make it false, whatever they are.
bool does_nothing(const Node& expression) {
  if (expression.kind() == "unit_expression") return true;
  if (expression.kind() != "block") return false;
  const auto statements = syntax::items_of(expression);
  if (statements.empty()) return true;
  if (statements.size() != 1) return false;
  const Node statement = statements.front().node;
  if (statement.kind() == "expression_statement") {
    // A block-like expression without a semicolon is still the trailing expression.
    if (has_token(statement, ";")) return false;
    auto inner = operand_of(statement);
    return inner && does_nothing(*inner);
  }
  if (statement.kind() == "let_declaration" || statement.kind().ends_with("_item")) return false;
  return does_nothing(statement);
}

// For `impl<T, U> Foo<T>` the result is `T`. Names come back in the order the impl declares them,
// and lifetimes and constants are left out because their nodes are not of kind `type_parameter`.
std::vector<std::string> params_in_self_type(const Node& impl) {
  std::vector<std::string> params;
  auto generics = impl.field("type_parameters");
  auto self_type = impl.field("type");
  if (!generics || !self_type) return params;

  // The self type is cut into whole words, so a parameter `T` is not found inside `Table`.
  // `std::less<>` lets the set be searched with a string view without building a string.
  std::set<std::string, std::less<>> words;
  const std::string printed = syntax::print_tokens(*self_type);
  for (std::size_t i = 0; i < printed.size();) {
    if (!is_identifier_char(printed[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < printed.size() && is_identifier_char(printed[end])) ++end;
    words.emplace(printed.substr(i, end - i));
    i = end;
  }
  for (const Node& parameter : generics->named_children()) {
    if (parameter.kind() != "type_parameter") continue;
    auto name = parameter.field("name");
    if (name && words.contains(name->text())) params.emplace_back(name->text());
  }
  return params;
}

// A bound counts whether it stands in the parameter list or in a where clause, and either Send or
// Sync satisfies it. With no parameters the answer is true, as there is nothing left to bound.
bool thread_bound_on_all(const Node& impl, const std::vector<std::string>& params) {
  std::set<std::string, std::less<>> bound;
  if (auto generics = impl.field("type_parameters")) {
    for (const Node& parameter : generics->named_children()) {
      auto name = parameter.field("name");
      auto bounds = parameter.field("bounds");
      if (parameter.kind() == "type_parameter" && name && bounds && bounds_thread(*bounds)) {
        bound.emplace(without_raw(name->text()));
      }
    }
  }
  for (const Node& child : impl.named_children()) {
    if (child.kind() != "where_clause") continue;
    for (const Node& predicate : child.named_children()) {
      auto left = predicate.field("left");
      auto bounds = predicate.field("bounds");
      // The left side must be the bare parameter: `T: Send` counts, `Vec<T>: Send` says nothing
      // about `T` itself.
      if (left && bounds && left->kind() == "type_identifier" && bounds_thread(*bounds)) {
        bound.emplace(without_raw(left->text()));
      }
    }
  }
  // Both sides lose `r#`, so a parameter declared raw and bounded without the prefix still
  // matches.
  return std::ranges::all_of(params, [&bound](const std::string& name) {
    return bound.contains(without_raw(name));
  });
}

// ---------------------------------------------------------------------------------------
// The visitor: state and traversal.

FileVisitor::FileVisitor(schema::Writer& writer, std::string package_id, std::string path,
                         std::string module_prefix, bool is_test,
                         const std::map<std::string, std::string>& crates,
                         std::map<std::string, std::string> aliases, const prepass::PackageFacts& facts,
                         syntax::Parser& parser)
    : writer_(writer),
      package_id_(std::move(package_id)),
      package_name_(package_id_.text.substr(std::min<std::size_t>(4, package_id_.text.size()))),
      path_(std::move(path)),
      file_id_(Id::file(path_)),
      module_prefix_(std::move(module_prefix)),
      crates_(crates),
      aliases_(std::move(aliases)),
      facts_(facts),
      parser_(parser),
      is_test_(is_test) {}

void FileVisitor::visit_file(const syntax::File& file) { visit_items(file.root(), Place::module); }

// Goes through `items_of` rather than the raw children, because handlers need the attributes and
// span that an `Item` carries with its node.
void FileVisitor::visit_items(const Node& container, Place place) {
  for (const Item& item : syntax::items_of(container)) visit_item(item, place);
}

// Declarations go to their own handlers and the rest falls through to `visit`. `place` tells
// handlers whether they stand in a module, an impl, a trait or a block, which decides what gets a
// symbol.
void FileVisitor::visit_item(const Item& item, Place place) {
  const Node& node = item.node;
  // Nothing below an error node is read, since its structure cannot be relied on.
  if (node.is_error()) return;
  const std::string_view kind = node.kind();
  if (kind == "function_item") return function(item, place);
  if (kind == "struct_item") return structure(item);
  if (kind == "enum_item") return enumeration(item);
  if (kind == "trait_item") return trait(item);
  if (kind == "impl_item") return implementation(item);
  if (kind == "const_item" || kind == "static_item") return constant(item, place);
  if (kind == "mod_item") return module(item);
  if (kind == "use_declaration") return imports(item);
  if (kind == "let_declaration") return let_statement(node, item.span);
  if (kind == "macro_definition") return;
  // Macros standing as items (outside bodies) are opaque; in bodies they are statements.
  const bool item_macro = kind == "macro_invocation" ||
                          (kind == "expression_statement" && node.named_children().size() == 1 &&
                           node.named_children().front().kind() == "macro_invocation");
  if (item_macro && place != Place::block) return;
  visit(node);
}

// Kinds that return here have handlers that settle how their children are walked, or are not
// walked at all. A match or an unsafe block is recorded and then still descended into, so calls
// inside it are found.
void FileVisitor::visit(const Node& node) {
  if (node.is_error()) return;
  const std::string_view kind = node.kind();
  if (kind == "call_expression") return call(node);
  if (kind == "macro_invocation") return walk_macro(node);
  // Returning to `visit_items` gives functions, types and constants declared inside a block the
  // same treatment as those at module level.
  if (kind == "block") return visit_items(node, Place::block);
  if (kind == "let_declaration") return let_statement(node, node.span());
  if (kind == "token_tree" || kind == "macro_definition") return;
  if (kind == "match_expression") match_arms(node);
  if (kind == "unsafe_block") (void)writer_.edge(unsafe_edge(parent(), "unsafe block", node.span()));
  visit_children(node);
}

void FileVisitor::visit_children(const Node& node) {
  for (const Node& child : node.children()) {
    if (child.is_named()) visit(child);
  }
}

schema::Edge FileVisitor::with_role(Edge edge) const {
  if (!in_test()) return edge;
  return std::move(edge).attr(schema::key::role, "test");
}

schema::Evidence FileVisitor::spanning(Span span) const {
  return schema::Evidence::spanning(path_, {span.start.line, span.end.line},
                                    {span.start.column, span.end.column});
}

// ---------------------------------------------------------------------------------------
// Items, symbols and types.

std::string FileVisitor::symbol_id(std::string_view name) const {
  // Joins package, module prefix, open modules, open types and name with `::`, skipping empty
  // parts. Package `p`, module `m`, type `S` and name `f` give `p::m::S::f` after the symbol
  // prefix.
  std::string id(schema::prefix::symbol);
  bool first = true;
  const auto add = [&](std::string_view part) {
    if (part.empty()) return;
    if (!first) id += "::";
    id += part;
    first = false;
  };
  add(package_name_);
  add(module_prefix_);
  for (const auto& module : modules_) add(module);
  for (const auto& type : types_) add(type);
  add(name);
  return id;
}

Id FileVisitor::emit_symbol_with(std::string_view name, std::string_view kind, Span span,
                                 std::optional<Node> body) {
  // The id is read from the module and type stacks as they are now, so a caller must emit its
  // symbol before pushing its own name; otherwise the name would appear twice.
  Id id(symbol_id(name));
  const std::uint32_t lines = span.end.line >= span.start.line ? span.end.line - span.start.line + 1 : 1;
  schema::Node node = schema::Node(id, NodeKind::symbol)
                          .attr(schema::key::name, name)
                          .attr(schema::key::lang_kind, kind)
                          .attr(schema::key::lines, lines);
  // Test code gets no fingerprint, and neither does a body below the minimum size; the attribute
  // is then simply absent.
  if (body && !in_test()) {
    if (auto fingerprint = body_fingerprint(*body)) node = std::move(node).attr(schema::key::body, std::move(*fingerprint));
  }
  if (in_test()) node = std::move(node).attr(schema::key::role, "test");
  (void)writer_.node(node);
  (void)writer_.edge(Edge(EdgeKind::contains, parent(), id).evidence(spanning(span)));
  return id;
}

void FileVisitor::function(const Item& item, Place place) {
  const Node& node = item.node;
  auto name = node.field("name");
  auto body = node.field("body");
  // Trait methods get no symbol: their default bodies belong to the trait.
  if (place == Place::trait_body || !name || !body) return visit_children(node);

  const Id id = emit_symbol_with(name->text(), place == Place::impl_body ? "method" : "fn", item.span, body);
  std::vector<Node> attributes = item.attributes;
  // Attributes written inside the body, such as `#![allow(unused)]`, apply to the function just
  // like those before it, so both are checked together.
  for (const Node& inner : syntax::inner_attributes(*body)) attributes.push_back(inner);
  record_silencing(id, attributes, "item");
  emit_signature(id, node);
  for (const Node& child : node.named_children()) {
    if (child.kind() == "function_modifiers" && has_token(child, "unsafe")) {
      (void)writer_.edge(unsafe_edge(id, "unsafe fn", signature_span(node)));
    }
  }

  symbols_.push_back(id);
  // A nested function cannot see the locals of the one around it, so its body starts with no
  // bindings. The outer set is put back afterwards for the statements that follow.
  auto saved = std::exchange(bindings_, {});
  visit_children(node);
  bindings_ = std::move(saved);
  symbols_.pop_back();
}

void FileVisitor::emit_signature(const Id& id, const Node& function) {
  auto parameters = function.field("parameters");
  if (parameters) {
    // Counts receivers too, though they get no edge: in `fn f(&self, a: u8)` the parameter `a` has
    // position 1. Comments and attributes in the list do not advance it.
    std::uint32_t position = 0;
    for (const Node& input : parameters->named_children()) {
      const std::string_view kind = input.kind();
      if (kind == "self_parameter") {
        ++position;
        continue;
      }
      if (kind != "parameter") continue;
      auto pattern = input.field("pattern");
      auto type = input.field("type");
      if (!pattern || !type || pattern->kind() == "self") {  // `self: Box<Self>` is a receiver
        ++position;
        continue;
      }
      // A destructuring pattern such as `(a, b)` has no single name and is recorded as `_`.
      const std::string name(pattern->kind() == "identifier" ? pattern->text() : "_");
      const Id to = type_node(*type);
      (void)writer_.edge(Edge(EdgeKind::param, id, to)
                             .attr(schema::key::name, name)
                             .attr(schema::key::position, position)
                             .evidence(spanning(input.span())));
      ++position;
    }
  }
  if (auto output = function.field("return_type")) {
    const Id to = type_node(*output);
    (void)writer_.edge(Edge(EdgeKind::returns, id, to).evidence(spanning(output->span())));
  }
}

// Writes a node for the type and, by recursion, for its arguments: `Vec<Option<u8>>` gives three
// nodes and two edges. The id comes from the normalised text, so the same spelling elsewhere leads
// to the same id.
Id FileVisitor::type_node(const Node& type) {
  const std::string text = type_text(type);
  Id id = Id::type_ref(text);
  schema::Node node = schema::Node(id, NodeKind::type).attr(schema::key::text, text);
  if (auto base = base_name(type)) node = std::move(node).attr(schema::key::base, std::move(*base));
  (void)writer_.node(node);

  // Arguments are read beneath the references but attached to the type as written: `&Vec<u8>`
  // keeps its own node, and its edge goes straight to `u8`.
  const Node inner = unwrap_references(type);
  const std::string_view kind = inner.kind();
  if (kind == "array_type") {
    // The length of an array adds no argument of its own, though it remains part of the type's
    // text.
    if (auto element = inner.field("element")) type_arg_edge(id, type_node(*element), 0);
  } else if (kind == "tuple_type") {
    std::uint32_t position = 0;
    for (const Node& element : inner.named_children()) {
      if (element.is_comment()) continue;
      type_arg_edge(id, type_node(element), position++);
    }
  } else if (kind == "generic_type") {
    if (auto arguments = inner.field("type_arguments")) {
      std::uint32_t position = 0;
      for (const Node& argument : arguments->named_children()) {
        // `position` advances just for arguments that pass the filter, so it counts types, not
        // places between the angle brackets.
        if (is_type_argument(argument)) type_arg_edge(id, type_node(argument), position++);
      }
    }
  }
  return id;
}

void FileVisitor::type_arg_edge(const Id& from, const Id& to, std::uint32_t position) {
  if (from == to) return;
  (void)writer_.edge(Edge(EdgeKind::type_arg, from, to).attr(schema::key::position, position));
}

// Serves structs and single enum variants alike, the latter under a name like `E::V`. The type id
// is built from the bare name, which is also what `type_node` arrives at for a plain mention, so
// uses and definition meet. Without a field list, as in `struct S;`, just the type and its
// `defines` edge are written.
void FileVisitor::emit_fields(const Id& owner, const std::string& type_name, std::optional<Node> fields) {
  const Id type_id = Id::type_ref(type_name);
  (void)writer_.node(schema::Node(type_id, NodeKind::type).attr(schema::key::text, type_name));
  (void)writer_.edge(Edge(EdgeKind::defines, owner, type_id));
  if (!fields) return;

  const auto has_field = [&](std::string name, const Node& type, Span span) {
    const Id to = type_node(type);
    (void)writer_.edge(Edge(EdgeKind::has_field, type_id, to).attr(schema::key::name, std::move(name)).evidence(spanning(span)));
  };
  if (fields->kind() == "field_declaration_list") {
    for (const Item& field : syntax::items_of(*fields)) {
      auto name = field.node.field("name");
      auto type = field.node.field("type");
      if (field.node.kind() == "field_declaration" && name && type) has_field(std::string(name->text()), *type, field.span);
    }
    return;
  }
  // A tuple list: each type, with the attributes and visibility written before it.
  std::uint32_t index = 0;
  // Start of the first attribute or visibility seen since the previous field. In `(pub u8, u16)`
  // field `0` spans `pub u8`; the reset keeps that start from leaking into field `1`.
  std::optional<syntax::Position> start;
  for (const Node& child : fields->named_children()) {
    if (child.is_comment()) continue;
    if (child.kind() == "attribute_item" || child.kind() == "visibility_modifier") {
      if (!start) start = child.span().start;
      continue;
    }
    Span span = child.span();
    if (start) span.start = *start;
    start.reset();
    has_field(std::to_string(index++), child, span);
  }
}

void FileVisitor::structure(const Item& item) {
  auto name = item.node.field("name");
  if (!name) return visit_children(item.node);
  const Id id = emit_symbol_with(name->text(), "struct", item.span, std::nullopt);
  emit_fields(id, std::string(name->text()), item.node.field("body"));
  // The children are walked as well, since expressions can occur inside them, for instance in an
  // array length.
  visit_children(item.node);
}

void FileVisitor::enumeration(const Item& item) {
  auto name = item.node.field("name");
  if (!name) return visit_children(item.node);
  const std::string type_name(name->text());
  const Id id = emit_symbol_with(type_name, "enum", item.span, std::nullopt);
  const Id type_id = Id::type_ref(type_name);
  (void)writer_.node(schema::Node(type_id, NodeKind::type).attr(schema::key::text, type_name));
  (void)writer_.edge(Edge(EdgeKind::defines, id, type_id));
  if (auto variants = item.node.field("body")) {
    // For `enum E { A, B(u8) }` this defines `E::A` without fields and `E::B` with a field `0` of
    // type `u8`, both owned by the enum's symbol.
    for (const Item& variant : syntax::items_of(*variants)) {
      auto variant_name = variant.node.field("name");
      if (variant.node.kind() != "enum_variant" || !variant_name) continue;
      emit_fields(id, type_name + "::" + std::string(variant_name->text()), variant.node.field("body"));
    }
  }
  visit_children(item.node);
}

// The methods themselves get no symbol, but what their default bodies contain is still walked
// while the trait is on both stacks. A function nested in such a body therefore has the trait's
// name in its id.
void FileVisitor::trait(const Item& item) {
  auto name = item.node.field("name");
  auto body = item.node.field("body");
  if (!name) return visit_children(item.node);
  const Id id = emit_symbol_with(name->text(), "trait", item.span, std::nullopt);
  symbols_.push_back(id);
  types_.emplace_back(name->text());
  if (body) visit_items(*body, Place::trait_body);
  types_.pop_back();
  symbols_.pop_back();
}

void FileVisitor::implementation(const Item& item) {
  const Node& node = item.node;
  // Falls back to `?` when no path can be read, as the name is needed for the symbol either way.
  const auto last_segment = [](std::optional<Node> path) -> std::string {
    auto segments = path ? path_segments(*path) : std::nullopt;
    return segments && !segments->empty() ? std::string(segments->back()) : "?";
  };
  const std::string self_name = last_segment(node.field("type"));
  auto trait_path = node.field("trait");
  // `impl a::Tr for S` is named `<S as Tr>` and `impl S` is named `impl S`, so the two blocks get
  // different ids.
  const std::string name = trait_path ? "<" + self_name + " as " + last_segment(trait_path) + ">"
                                      : "impl " + self_name;
  const Id id = emit_symbol_with(name, "impl", item.span, std::nullopt);
  unsafe_impl(id, item);

  symbols_.push_back(id);
  // Methods are filed under the self type alone, so `f` in either kind of impl has an id ending in
  // `S::f`, without the impl's own name.
  types_.push_back(self_name);
  if (auto body = node.field("body")) visit_items(*body, Place::impl_body);
  types_.pop_back();
  symbols_.pop_back();
}

void FileVisitor::constant(const Item& item, Place place) {
  const Node& node = item.node;
  auto name = node.field("name");
  // Associated constants of impls and traits get no symbol.
  if (name && (place == Place::module || place == Place::block)) {
    const bool is_static = node.kind() == "static_item";
    const Id id = emit_symbol_with(name->text(), is_static ? "static" : "const", item.span, std::nullopt);
    // `static mut` is recognised by its mutable specifier child, and the edge covers the entire
    // item.
    if (is_static) {
      for (const Node& child : node.named_children()) {
        if (child.kind() == "mutable_specifier") {
          (void)writer_.edge(unsafe_edge(id, "static mut", item.span));
        }
      }
    }
  }
  // The initialiser is walked for associated constants too, even though they get no symbol.
  visit_children(node);
}

void FileVisitor::module(const Item& item) {
  auto name = item.node.field("name");
  auto body = item.node.field("body");
  std::vector<Node> attributes = item.attributes;
  if (body) {
    // `#![cfg(test)]` at the top of the body marks the module just as `#[cfg(test)]` before it
    // does.
    for (const Node& inner : syntax::inner_attributes(*body)) attributes.push_back(inner);
  }
  const bool is_test_module = std::ranges::any_of(attributes, [](const Node& attribute) {
    return is_cfg_test_attr(attribute);
  });
  // A count, not a flag: leaving a test module nested in another must not end the outer one.
  if (is_test_module) ++test_depth_;
  // Pushed even without a name so that the pop below stays balanced; `symbol_id` skips the empty
  // part. For `mod m;` there is no body here to walk.
  modules_.emplace_back(name ? name->text() : "");
  if (body) visit_items(*body, Place::module);
  modules_.pop_back();
  if (is_test_module) --test_depth_;
}

void FileVisitor::imports(const Item& item) {
  auto tree = item.node.field("argument");
  if (!tree) return;
  std::vector<std::string_view> prefix;
  std::vector<std::vector<std::string_view>> leaves;
  use_leaves(*tree, prefix, leaves);
  for (const auto& leaf : leaves) {
    if (leaf.empty()) continue;
    const std::string_view first = leaf.front();
    // These paths stay within the package, so they are not imports of another crate.
    if (first == "self" || first == "crate" || first == "super") continue;
    Id target;
    // A known crate links to its package id; other first segments become external nodes. `use
    // std::{fs, io::Read}` gives two edges to `std`, with paths `std::fs` and `std::io::Read`.
    if (auto package = crates_.find(std::string(first)); package != crates_.end()) {
      target = Id(package->second);
    } else {
      target = Id::external(first);
      (void)writer_.node(schema::Node(target, NodeKind::external).attr(schema::key::name, first));
    }
    (void)writer_.edge(Edge(EdgeKind::imports, file_id_, target).attr(schema::key::path, joined(leaf)).evidence(spanning(item.span)));
  }
}

// ---------------------------------------------------------------------------------------
// Calls.

void FileVisitor::call(const Node& node) {
  if (auto method = as_method_call(node)) {
    // Name and path are the same here, so `calls` leaves the path attribute off: the receiver's
    // type is not known.
    calls(method->method, method->method, "method");
    if (method->method == "arg" || method->method == "args") spawn_arguments(node, method->method, method->arguments);
    // The receiver is among the children, so in `a.b().c()` the call to `b` is recorded after `c`.
    return visit_children(node);
  }
  auto function = node.field("function");
  auto path = function ? callee_path(*function) : std::nullopt;
  if (path) {
    // The path as this file's renaming imports and type aliases spell it out.
    std::string expanded = *path;
    // Without a separator `substr` takes the path whole, so a renamed function matches as well.
    // With `Cmd` standing for `std::process::Command`, `Cmd::new` becomes
    // `std::process::Command::new`; only the first segment is replaced.
    const auto separator = path->find("::");
    const std::string head = path->substr(0, separator);
    if (auto alias = aliases_.find(head); alias != aliases_.end()) {
      expanded = separator == std::string::npos ? alias->second : alias->second + path->substr(separator);
    }
    calls(last_piece(expanded), expanded, "path");
    effects(node, expanded);
  }
  // Arguments may hold further calls, and a callee without a readable path may too, so the walk
  // goes on in both cases.
  visit_children(node);
}

void FileVisitor::calls(std::string_view name, std::string_view full, std::string_view form) {
  if (name.empty()) return;
  const Id target = Id::external(name);
  // Built now, not in the deferred step, because the parent and the test role depend on where the
  // walk currently stands. The closure keeps its own copies of name, target and edge but refers to
  // the facts, which must therefore outlive the deferred run.
  Edge edge = Edge(EdgeKind::calls, parent(), target).attr(schema::key::form, form);
  if (full != name) edge = std::move(edge).attr(schema::key::path, full);
  edge = with_role(std::move(edge)).inferred("name");
  // Whether a workspace function bears the name is known once every file has been read.
  writer_.defer(std::string(name), [&facts = facts_, name = std::string(name), target, edge = std::move(edge)](schema::Writer& writer) {
    // Leaving here writes neither node nor edge, so calls to names that no known function bears
    // leave no trace in the graph.
    if (!facts.fn_names.contains(name)) return;
    (void)writer.node(schema::Node(target, NodeKind::external).attr(schema::key::name, name));
    (void)writer.edge(edge);
  });
}

}  // namespace tevo::rust::visit
