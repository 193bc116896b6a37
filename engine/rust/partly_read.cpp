#include "engine/rust/partly_read.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "engine/base/utf8.hpp"

namespace tevo::rust {
namespace {

using syntax::Node;

// What a Rust developer calls an item of this kind, before its name; empty for kinds not here.
std::string_view keyword_of(std::string_view kind) {
  using Keyword = std::pair<std::string_view, std::string_view>;
  static constexpr Keyword keywords[] = {
      {"function_item", "fn"},           {"function_signature_item", "fn"},
      {"struct_item", "struct"},         {"enum_item", "enum"},
      {"union_item", "union"},           {"trait_item", "trait"},
      {"type_item", "type"},             {"associated_type", "type"},
      {"const_item", "const"},           {"static_item", "static"},
      {"mod_item", "mod"},               {"macro_definition", "macro_rules!"},
      {"use_declaration", "use"},        {"extern_crate_declaration", "extern crate"},
      {"foreign_mod_item", "extern block"}, {"attribute_item", "#[...]"},
      {"inner_attribute_item", "#![...]"},
  };
  const auto* found = std::ranges::find(keywords, kind, &Keyword::first);
  return found == std::end(keywords) ? std::string_view() : found->second;
}

// The item as a Rust developer names it: "fn parse", "impl Display for Foo", "macro_rules! m";
// its kind alone when it has no name.
std::string name_of(const Node& item) {
  const std::string_view kind = item.kind();
  if (kind == "impl_item") {
    std::string name = "impl";
    if (auto trait = item.field("trait")) name += fmt::format(" {} for", collapse_whitespace(trait->text()));
    if (auto type = item.field("type")) name += fmt::format(" {}", collapse_whitespace(type->text()));
    return name;
  }
  std::string keyword(keyword_of(kind));
  if (keyword.empty()) {
    keyword = kind;
    std::ranges::replace(keyword, '_', ' ');
  }
  auto name = item.field("name");
  return name && !name->has_error() ? fmt::format("{} {}", keyword, collapse_whitespace(name->text())) : keyword;
}

}  // namespace

std::vector<PartlyRead> partly_read(const std::string& path, const syntax::File& file) {
  // Walked with an explicit stack, first child on top, each node with the innermost item
  // holding it; only down nodes that hold an error.
  struct Pending {
    Node node;
    Node item;
  };
  std::vector<Pending> pending;
  // An item list (the file's, or an impl's, trait's, module's or extern block's): an item and
  // its outer attributes belong to the item, the rest to `owner`, or to itself without one.
  const auto push_list = [&pending](const Node& list, std::optional<Node> owner) {
    std::vector<std::pair<Node, Node>> owned;
    for (const syntax::Item& item : syntax::items_of(list)) {
      if (item.node.is_error() || item.node.is_missing()) continue;
      for (const Node& attribute : item.attributes) owned.emplace_back(attribute, item.node);
      owned.emplace_back(item.node, item.node);
    }
    const std::vector<Node> children = list.children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      if (!child->has_error()) continue;
      const auto mine = std::ranges::find(owned, *child, &std::pair<Node, Node>::first);
      pending.push_back({*child, mine != owned.end() ? mine->second : owner.value_or(*child)});
    }
  };

  std::vector<PartlyRead> found;
  std::set<std::pair<std::uint32_t, std::uint32_t>> said;  // the items said, by their bytes
  push_list(file.root(), std::nullopt);
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    if (next.node.is_error() || next.node.is_missing()) {
      if (!said.emplace(next.item.start_byte(), next.item.end_byte()).second) continue;
      const syntax::Position at = next.node.span().start;
      found.push_back({path, at.line, at.column, name_of(next.item)});
      continue;
    }
    if (next.node.kind() == "declaration_list") {
      push_list(next.node, next.item);
      continue;
    }
    const std::vector<Node> children = next.node.children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      if (child->has_error()) pending.push_back({*child, next.item});
    }
  }
  return found;
}

}  // namespace tevo::rust
