// Our Rust parser on any text: it never fails, never reads past the text, and every node's
// children lie inside it, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/parse/parser.hpp"

namespace {

void check(const tevo::parse::Tree& tree) {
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
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(tevo::parse::parse_file(text).tree);
  if (const auto list = tevo::parse::parse_expressions(text, tevo::parse::lex(text))) check(list->tree);
  return 0;
}
