// Our Rust parser on any text, in every edition: it never fails, never reads past the text,
// every node's children lie inside it, in order, and the tree stays within a bound of nodes
// per input byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/parse/parser.hpp"

namespace {

// Real code gives about 0.25 nodes per byte, and the densest text a few (three for "[[[["): a
// parse past 64 per byte is a loop that adds nodes without reading a token.
constexpr std::size_t most_nodes_per_byte = 64;

void check(const tevo::parse::Tree& tree) {
  if (tree.size() > most_nodes_per_byte * (tree.text().size() + 1)) std::abort();
  std::vector<const tevo::parse::Node*> pending = {&tree.root()};
  while (!pending.empty()) {
    const tevo::parse::Node& node = *pending.back();
    pending.pop_back();
    if (node.start > node.end || node.end > tree.text().size()) std::abort();
    std::uint32_t previous_end = node.start;
    for (std::uint32_t i = 0; i < node.child_count; ++i) {
      const tevo::parse::Node& child = tree.child(node, i);
      if (child.start < previous_end || child.end > node.end) std::abort();
      previous_end = child.end;
      pending.push_back(&child);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tevo::parse::Edition;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const Edition edition : {Edition::rust2015, Edition::rust2018, Edition::rust2021, Edition::rust2024}) {
    check(tevo::parse::parse_file(text, edition).tree);
    if (const auto list = tevo::parse::parse_expressions(text, tevo::parse::lex(text), edition)) check(list->tree);
  }
  return 0;
}
