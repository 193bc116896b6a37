#include <algorithm>
#include <bit>
#include <cstring>

#include <tree_sitter/api.h>

#include "engine/rust/syntax_tree_sitter.hpp"

#include "engine/rust/syntax_tree.hpp"

extern "C" const TSLanguage* tree_sitter_rust(void);

namespace tevo::rust::syntax {
namespace {

// A tree as the parser gives it, freed with it.
using Parsed = std::unique_ptr<TSTree, decltype(&ts_tree_delete)>;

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

// The first error or missing token in source order, below `node`: a walk with the parser's
// cursor, which keeps its own stack, so nesting of any depth costs this thread none.
std::optional<TSNode> first_error(TSNode node) {
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  std::optional<TSNode> found;
  for (bool more = true; more && !found;) {
    const TSNode current = ts_tree_cursor_current_node(&cursor);
    if (is_error_node(current) || ts_node_is_missing(current)) {
      found = current;
    } else if (!ts_node_has_error(current) || !ts_tree_cursor_goto_first_child(&cursor)) {
      while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
        if (!ts_tree_cursor_goto_parent(&cursor)) {
          more = false;
          break;
        }
      }
    }
  }
  ts_tree_cursor_delete(&cursor);
  return found;
}

std::string error_message(const Source& source, TSNode error) { return syntax::error_message(source, ts_node_start_byte(error)); }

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

// A parsed tree whose nodes are laid out in a table as they are first walked, each node's
// children side by side: visits walk children and look up fields all the time, and the
// parser's own cursor steps cost far more than reading an array. Used by one thread at a time.
class SitterTree final : public Tree {
 public:
  // `source`'s text parsed; its offsets are `shift` bytes before the file's, and its root sits
  // `depth` levels down in the file (a macro body's tree continues its macro's nesting).
  SitterTree(Parsed tree, const Source* source, std::uint32_t shift, std::uint16_t depth)
      : Tree(source), tree_(std::move(tree)), shift_(shift) {
    entries_.push_back(entry_of(ts_tree_root_node(tree_.get()), 0, depth));
  }

  struct Entry {
    TSNode node;
    std::uint32_t first_child = unwalked;
    std::uint32_t child_count = 0;
    TSSymbol symbol = 0;
    TSFieldId field = 0;  // the field this node fills in its parent; 0 for none
    bool named = false;
    std::uint16_t depth = 0;  // levels below the file's root
  };

  Node root() const override { return node(0); }
  std::string_view kind(std::uint32_t index) const override { return kind_name(entries_[index].symbol); }
  bool is_named(std::uint32_t index) const override { return entries_[index].named; }
  bool is_error(std::uint32_t index) const override { return entries_[index].symbol == error_symbol; }
  bool is_missing(std::uint32_t index) const override { return ts_node_is_missing(entries_[index].node); }
  bool has_error(std::uint32_t index) const override { return ts_node_has_error(entries_[index].node); }
  std::uint32_t start_byte(std::uint32_t index) const override { return ts_node_start_byte(entries_[index].node) + shift_; }
  std::uint32_t end_byte(std::uint32_t index) const override { return ts_node_end_byte(entries_[index].node) + shift_; }

  std::vector<Node> children(const Node& parent) const override {
    return children_where(parent, [](const Entry&) { return true; });
  }
  std::vector<Node> named_children(const Node& parent) const override {
    return children_where(parent, [](const Entry& child) { return child.named; });
  }
  std::optional<Node> field(const Node& parent, std::string_view name) const override {
    const TSFieldId id = field_id(name);
    if (id == 0) return std::nullopt;
    return first_child_in(parent, id);
  }
  std::vector<Node> fields(const Node& parent, std::string_view name) const override {
    const TSFieldId id = field_id(name);
    if (id == 0) return {};
    return children_where(parent, [id](const Entry& child) { return child.field == id; });
  }

  static const SitterTree& of(const Node& node) { return static_cast<const SitterTree&>(tree_of(node)); }
  static std::uint16_t depth_of(const Node& node) { return of(node).entries_[index_of(node)].depth; }

  // A macro body this tree was parsed without (see `Parser::expressions`) stands for the
  // body's own node in the file's tree, which answers for its children.
  void stand_for(std::vector<Node> bodies) { stand_ins_ = std::move(bodies); }
  // The node `node` stands for, or `node` itself.
  static Node original(const Node& node) {
    const SitterTree& tree = of(node);
    if (tree.stand_ins_.empty() || node.kind() != "token_tree") return node;
    const std::uint32_t start = node.start_byte();
    const auto found = std::ranges::lower_bound(tree.stand_ins_, start, {}, &Node::start_byte);
    return found != tree.stand_ins_.end() && found->start_byte() == start ? *found : node;
  }

  // The children of `node` that `keep` accepts, in order.
  template <class Keep>
  std::vector<Node> children_where(const Node& parent_node, Keep keep) const {
    if (!stand_ins_.empty()) {
      if (const Node stands_for = original(parent_node); stands_for != parent_node) {
        return of(stands_for).children_where(stands_for, keep);
      }
    }
    const Entry& parent = walked(index_of(parent_node));
    std::vector<Node> children;
    for (std::uint32_t i = parent.first_child; i < parent.first_child + parent.child_count; ++i) {
      if (keep(entries_[i])) children.push_back(node(i));
    }
    return children;
  }

  std::optional<Node> first_child_in(const Node& parent_node, TSFieldId field) const {
    if (!stand_ins_.empty()) {
      if (const Node stands_for = original(parent_node); stands_for != parent_node) {
        return of(stands_for).first_child_in(stands_for, field);
      }
    }
    const Entry& parent = walked(index_of(parent_node));
    for (std::uint32_t i = parent.first_child; i < parent.first_child + parent.child_count; ++i) {
      if (entries_[i].field == field) return node(i);
    }
    return std::nullopt;
  }

 private:
  static constexpr std::uint32_t unwalked = UINT32_MAX;

  static Entry entry_of(TSNode node, TSFieldId field, std::uint16_t depth) {
    return Entry{node, unwalked, 0, ts_node_symbol(node), field, ts_node_is_named(node), depth};
  }

  // The entry at `index`, its children laid out at the end of the table if not yet. Every walk
  // reaches a node through its parent's children, so refusing children at the deepest level
  // bounds every recursive walk; the file then fails with its nesting error.
  const Entry& walked(std::uint32_t index) const {
    if (entries_[index].first_child != unwalked) return entries_[index];
    const TSNode node = entries_[index].node;
    const auto first = static_cast<std::uint32_t>(entries_.size());
    const std::uint16_t depth = entries_[index].depth;
    if (ts_node_child_count(node) > 0 && depth >= deepest_nesting) {
      source().refuse_below(ts_node_start_byte(node) + shift_);
    } else if (ts_node_child_count(node) > 0) {
      TSTreeCursor& cursor = cursor_at(node);
      if (ts_tree_cursor_goto_first_child(&cursor)) {
        do {
          entries_.push_back(entry_of(ts_tree_cursor_current_node(&cursor), ts_tree_cursor_current_field_id(&cursor),
                                      static_cast<std::uint16_t>(depth + 1)));
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
      }
    }
    Entry& entry = entries_[index];
    entry.first_child = first;
    entry.child_count = static_cast<std::uint32_t>(entries_.size()) - first;
    return entry;
  }

  Parsed tree_;
  std::uint32_t shift_;
  mutable std::vector<Entry> entries_;
  std::vector<Node> stand_ins_;  // the bodies left out, as nodes of the tree they came from, by position
};

// tree-sitter's parser, reused across files and macro bodies.
struct SitterParser {
  TSParser* parser = ts_parser_new();
  SitterParser() { ts_parser_set_language(parser, tree_sitter_rust()); }
  SitterParser(const SitterParser&) = delete;
  SitterParser& operator=(const SitterParser&) = delete;
  ~SitterParser() { ts_parser_delete(parser); }

  std::uint64_t bytes_read = 0;

  Parsed parse(std::string_view text) {
    bytes_read += text.size();
    ts_parser_set_included_ranges(parser, nullptr, 0);
    return Parsed(ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size())),
                  &ts_tree_delete);
  }

  // A macro body, delimiters included, read as `[body];`: the bracket takes the opening
  // delimiter's place and `];` the closing one's, so every offset is the body's own. Only
  // `ranges` of it are read.
  Parsed parse_body(std::string_view body, const std::vector<TSRange>& ranges) {
    for (const TSRange& range : ranges) bytes_read += range.end_byte - range.start_byte;
    if (!ts_parser_set_included_ranges(parser, ranges.data(), static_cast<std::uint32_t>(ranges.size()))) return {nullptr, &ts_tree_delete};
    const TSInput input{const_cast<std::string_view*>(&body), read_body, TSInputEncodingUTF8};
    return Parsed(ts_parser_parse(parser, nullptr, input), &ts_tree_delete);
  }

 private:
  static const char* read_body(void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read) {
    const std::string_view body = *static_cast<const std::string_view*>(payload);
    static constexpr std::string_view tail = "];";
    const std::size_t closing = body.size() - 1;
    std::string_view chunk;
    if (byte == 0) {
      chunk = "[";
    } else if (byte < closing) {
      chunk = body.substr(byte, closing - byte);
    } else if (byte < closing + tail.size()) {
      chunk = tail.substr(byte - closing);
    }
    *bytes_read = static_cast<std::uint32_t>(chunk.size());
    return chunk.data();
  }
};

// The bodies of macros called inside the macro body `body`, outermost only: a token tree
// right after `name!`. Walked with a list of its own rather than by recursion.
std::vector<Node> nested_macro_bodies(const Node& body) {
  std::vector<Node> bodies;
  std::vector<Node> pending = {body};
  while (!pending.empty()) {
    const std::vector<Node> children = pending.back().children();
    pending.pop_back();
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (children[i].kind() != "token_tree") continue;
      const bool called = i >= 2 && children[i - 1].text() == "!" && children[i - 2].kind() == "identifier";
      (called ? bodies : pending).push_back(children[i]);
    }
  }
  std::ranges::sort(bodies, {}, &Node::start_byte);
  return bodies;
}

// Bytes [start, end) of a text; the parser's points are not used, only kept in order.
TSRange range_of(std::uint32_t start, std::uint32_t end) {
  return TSRange{{0, start}, {0, end}, start, end};
}

// Whether every left-out body came out of `parsed` as the body of a macro call, where the
// parse of the whole text would have put it.
bool stands_in_place(TSTree* parsed, const std::vector<Node>& bodies, std::uint32_t shift) {
  const TSNode root = ts_tree_root_node(parsed);
  return std::ranges::all_of(bodies, [&](const Node& body) {
    const TSNode found = ts_node_descendant_for_byte_range(root, body.start_byte() - shift, body.end_byte() - shift);
    const TSNode parent = ts_node_parent(found);
    return ts_node_start_byte(found) == body.start_byte() - shift && ts_node_end_byte(found) == body.end_byte() - shift &&
           std::string_view(ts_node_type(found)) == "token_tree" && !ts_node_is_null(parent) &&
           std::string_view(ts_node_type(parent)) == "macro_invocation";
  });
}

class SitterBackend final : public Backend {
 public:
  // The grammar knows no editions: `edition` changes nothing here.
  Result<File> parse(std::unique_ptr<Source> source, Edition edition) override;
  std::optional<ExpressionList> expressions(Node token_tree) override;

 private:
  SitterParser impl_;
};

}  // namespace

Result<File> SitterBackend::parse(std::unique_ptr<Source> source, Edition /*edition*/) {
  Parsed tree = impl_.parse(source->text());
  bytes_read = impl_.bytes_read;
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
  auto laid_out = std::make_unique<SitterTree>(std::move(tree), source.get(), 0, 0);
  return File(std::move(source), std::move(laid_out), std::move(local));
}

std::optional<ExpressionList> SitterBackend::expressions(Node token_tree) {
  // A body standing in for another's is read from the one it stands for; its expressions sit
  // one level below it, as if they were its children.
  const auto depth = static_cast<std::uint16_t>(std::max(SitterTree::depth_of(token_tree), std::uint16_t{2}) - 2);
  const Node body = SitterTree::original(token_tree);
  const std::string_view text = body.text();
  if (text.size() < 2) return std::nullopt;
  const std::uint32_t shift = body.start_byte();
  const auto size = static_cast<std::uint32_t>(text.size() + 1);  // `[body];`

  // The bodies of macros called inside are left out: each is read when its own macro is
  // visited, so nested calls cost one parse of their text in all, not one per level.
  // Without a `!` in it, a body calls no macro: most bodies are spared the walk.
  std::vector<Node> nested = text.find('!') == std::string_view::npos ? std::vector<Node>() : nested_macro_bodies(body);
  if (std::ranges::any_of(nested, &Node::has_error)) nested.clear();
  std::vector<TSRange> ranges;
  std::uint32_t from = 0;
  for (const Node& inner : nested) {
    ranges.push_back(range_of(from, inner.start_byte() - shift + 1));
    from = inner.end_byte() - shift - 1;
  }
  ranges.push_back(range_of(from, size));
  Parsed parsed = impl_.parse_body(text, ranges);
  if (parsed && !nested.empty() && !stands_in_place(parsed.get(), nested, shift)) {
    nested.clear();
    parsed = impl_.parse_body(text, {range_of(0, size)});
  }
  bytes_read = impl_.bytes_read;
  if (!parsed || ts_node_has_error(ts_tree_root_node(parsed.get()))) return std::nullopt;

  auto tree = std::make_unique<SitterTree>(std::move(parsed), &SitterTree::of(body).source(), shift, depth);
  tree->stand_for(std::move(nested));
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

Parser tree_sitter_parser() { return Parser(std::make_unique<SitterBackend>()); }

}  // namespace tevo::rust::syntax
