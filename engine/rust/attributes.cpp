/*
 * Reads an attribute node of the syntax tree, either as its single-word name or as the paths among
 * its arguments. Both readers first unwrap the item to its `attribute` child, so a node of another
 * kind gives no name and an empty list. The path reader works on the flat argument tokens, not on
 * parsed expressions.
 */
#include "engine/rust/attributes.hpp"

namespace tevo::rust {
namespace {

std::optional<syntax::Node> attribute_of(const syntax::Node& item) {
  if (item.kind() != "attribute_item" && item.kind() != "inner_attribute_item") return std::nullopt;
  for (const syntax::Node& child : item.named_children()) {
    if (child.kind() == "attribute") return child;
  }
  return std::nullopt;
}

bool is_path_word(const syntax::Node& token) {
  const auto kind = token.kind();
  return kind == "identifier" || kind == "self" || kind == "crate" || kind == "super" ||
         kind == "primitive_type";
}

}  // namespace

std::optional<std::string_view> attribute_name(const syntax::Node& attribute_item) {
  auto attribute = attribute_of(attribute_item);
  if (!attribute) return std::nullopt;
  const auto children = attribute->named_children();
  if (children.empty() || children.front().kind() != "identifier") return std::nullopt;
  return children.front().text();
}

std::vector<std::string> attribute_paths(const syntax::Node& attribute_item) {
  std::vector<std::string> paths;
  auto attribute = attribute_of(attribute_item);
  auto arguments = attribute ? attribute->field("arguments") : std::nullopt;
  if (!arguments) return paths;

  std::vector<syntax::Node> tokens;
  for (const syntax::Node& child : arguments->children()) {
    if (!child.is_comment()) tokens.push_back(child);
  }
  // Leave out the delimiters.
  const std::size_t end = tokens.empty() ? 0 : tokens.size() - 1;
  // Starting at 1 skips the opening delimiter. Without tokens `end` is 0, so the loop does not
  // run.
  std::size_t at = 1;
  while (at < end) {
    std::string path;
    // A leading `::` is dropped, so `::a::b` reads as `a::b`.
    if (tokens[at].text() == "::") ++at;
    if (at >= end || !is_path_word(tokens[at])) break;
    path = tokens[at++].text();
    while (at + 1 < end && tokens[at].text() == "::" && is_path_word(tokens[at + 1])) {
      path.append("::").append(tokens[at + 1].text());
      at += 2;
    }
    paths.push_back(std::move(path));
    // `(dead_code, reason = "x")` gives `dead_code` and `reason`, then stops at `=`.
    if (at < end && tokens[at].text() != ",") break;
    ++at;
  }
  return paths;
}

}  // namespace tevo::rust
