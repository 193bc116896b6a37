/*
 * Walks a tree depth first with an explicit stack, so a deep tree costs heap rather than call
 * stack, and hands each printed node to `outline_line`.
 */
#include "engine/parse/outline.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

namespace tevo::parse {

std::string outline_line(std::size_t depth, std::string_view field, std::string_view kind, bool named, bool missing,
                         std::uint32_t start, std::uint32_t end) {
  // The empty string padded to `depth * 2` makes the indent.
  return fmt::format("{:{}}{}{}{}{} {}-{}\n", "", depth * 2, field, field.empty() ? "" : ": ", missing ? "MISSING " : "",
                     named ? fmt::format("{}", kind) : fmt::format("\"{}\"", kind), start, end);
}

std::string outline(const Tree& tree) {
  std::string out;
  std::vector<std::pair<const Node*, std::size_t>> pending = {{&tree.root(), 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    const bool named = node->kind != Kind::token;
    // Its children are never pushed, so they go unprinted too.
    if (!named && node->field == Field::none) continue;
    out += outline_line(depth, name_of(node->field), tree.kind_of(*node), named, node->missing, node->start, node->end);
    // Pushed last to first, so that the first child is popped first.
    for (std::uint32_t i = node->child_count; i-- > 0;) pending.emplace_back(&tree.child(*node, i), depth + 1);
  }
  return out;
}

}  // namespace tevo::parse
