/*
 * Parses Rust text with the tree-sitter grammar and prints the tree through parse::outline_line,
 * either for one node or for the whole file. Both entry points parse afresh, pick a top node and
 * hand it to outline_of. Nodes are only references into their tree, so each entry point keeps the
 * tree alive until the text is built. The walks use explicit stacks instead of recursion, so deep
 * nesting can't exhaust the call stack.
 */
#include "tests/support/tree_sitter_outline.hpp"

#include <memory>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "engine/parse/outline.hpp"

extern "C" const TSLanguage* tree_sitter_rust(void);

namespace tevo::testing {
namespace {

// Searches parents before children, so when nested nodes share both kind and start, the outermost
// is returned.
std::optional<TSNode> find(TSNode node, std::string_view kind, std::uint32_t start) {
  std::vector<TSNode> pending = {node};
  while (!pending.empty()) {
    const TSNode current = pending.back();
    pending.pop_back();
    if (ts_node_start_byte(current) == start && kind == ts_node_type(current)) return current;
    // Children go on in reverse so that the first is popped next. Testing before decrementing lets
    // the unsigned index reach 0 without wrapping, and skips leaves.
    for (std::uint32_t i = ts_node_child_count(current); i-- > 0;) pending.push_back(ts_node_child(current, i));
  }
  return std::nullopt;
}


using ParsedTree = std::unique_ptr<TSTree, decltype(&ts_tree_delete)>;

ParsedTree parsed(std::string_view text) {
  const std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), &ts_parser_delete);
  ts_parser_set_language(parser.get(), tree_sitter_rust());
  return ParsedTree(ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<std::uint32_t>(text.size())),
                    &ts_tree_delete);
}

std::string outline_of(std::string_view text, TSNode top) {
  std::string out;
  struct Pending {
    TSNode node;
    std::string_view field;
    std::size_t depth;
  };
  std::vector<Pending> pending = {{top, "", 0}};
  while (!pending.empty()) {
    const auto [node, field, depth] = pending.back();
    pending.pop_back();
    const bool named = ts_node_is_named(node);
    // Punctuation and keywords are left out unless the grammar gives them a field, as with a
    // binary expression's operator. Tokens the parser had to supply stay in, so error recovery
    // shows.
    if (!named && field.empty() && !ts_node_is_missing(node)) continue;
    const std::string_view type = named ? std::string_view(ts_node_type(node))
                                        : text.substr(ts_node_start_byte(node), ts_node_end_byte(node) - ts_node_start_byte(node));
    out += parse::outline_line(depth, field, type, named, ts_node_is_missing(node), ts_node_start_byte(node), ts_node_end_byte(node));
    std::vector<Pending> children;
    // A cursor is used because it reports each child's field name along with the node.
    TSTreeCursor cursor = ts_tree_cursor_new(node);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      do {
        const char* name = ts_tree_cursor_current_field_name(&cursor);
        children.push_back({ts_tree_cursor_current_node(&cursor), name ? std::string_view(name) : std::string_view(), depth + 1});
      } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    ts_tree_cursor_delete(&cursor);
    // Reversed for the stack: children a, b are pushed as b, a, so a and everything under it is
    // printed before b.
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return out;
}

}  // namespace

std::optional<std::string> tree_sitter_outline(std::string_view text, std::string_view kind, std::uint32_t start) {
  const ParsedTree tree = parsed(text);
  const auto top = find(ts_tree_root_node(tree.get()), kind, start);
  if (!top) return std::nullopt;
  return outline_of(text, *top);
}

std::pair<std::string, bool> tree_sitter_file(std::string_view text) {
  const ParsedTree tree = parsed(text);
  const TSNode root = ts_tree_root_node(tree.get());
  return {outline_of(text, root), ts_node_has_error(root)};
}

}  // namespace tevo::testing
