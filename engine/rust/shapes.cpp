/*
 * Reads syntax nodes as method calls, paths and argument lists. A node of the wrong shape gives
 * nothing, so callers can try a shape without checking the kind first. The nodes and string views
 * returned point into the parsed tree and its text and must not outlive them; only the joined path
 * is a copy.
 */
#include "engine/rust/shapes.hpp"

namespace tevo::rust {
namespace {

// `<T as Trait>::` contributes the trait's segments, `<T>::` none: the self type is not
// part of the path.
std::optional<std::vector<std::string_view>> qualified_self_segments(syntax::Node bracketed) {
  for (const syntax::Node& child : bracketed.named_children()) {
    if (child.kind() != "qualified_type") continue;
    auto trait = child.field("alias");
    // A trait that is not a plain path gives nothing, which makes the caller reject the whole
    // path.
    return trait ? path_segments(*trait) : std::nullopt;
  }
  // Empty but present, so that `<T>::new` still yields the single segment `new`.
  return std::vector<std::string_view>{};
}

}  // namespace

std::optional<MethodCall> as_method_call(syntax::Node call) {
  if (call.kind() != "call_expression") return std::nullopt;
  auto function = call.field("function");
  auto arguments = call.field("arguments");
  if (!function || !arguments) return std::nullopt;
  // A turbofish, as in `x.into::<String>()`, wraps the field access in one more node.
  if (function->kind() == "generic_function") function = function->field("function");
  if (!function || function->kind() != "field_expression") return std::nullopt;
  auto receiver = function->field("value");
  auto method = function->field("field");
  if (!receiver || !method || method->kind() != "field_identifier") return std::nullopt;
  return MethodCall{*receiver, method->text(), *arguments};
}

std::optional<std::vector<std::string_view>> path_segments(syntax::Node path) {
  const std::string_view kind = path.kind();
  if (kind == "identifier" || kind == "type_identifier" || kind == "primitive_type" ||
      kind == "self" || kind == "super" || kind == "crate" || kind == "metavariable") {
    return std::vector<std::string_view>{path.text()};
  }
  if (kind == "generic_function" || kind == "generic_type") {
    auto inner = path.field(kind == "generic_function" ? "function" : "type");
    return inner ? path_segments(*inner) : std::nullopt;
  }
  if (kind == "scoped_identifier" || kind == "scoped_type_identifier") {
    std::vector<std::string_view> segments;
    if (auto prefix = path.field("path")) {
      // The prefix is read recursively, outermost name last: `Vec::<T>::new` gives `Vec` from the
      // generic prefix, then `new`. An unreadable prefix rejects the path, since a shortened one
      // would name something else.
      auto head = prefix->kind() == "bracketed_type" ? qualified_self_segments(*prefix)
                                                      : path_segments(*prefix);
      if (!head) return std::nullopt;
      segments = std::move(*head);
    }
    auto name = path.field("name");
    if (!name) return std::nullopt;
    segments.push_back(name->text());
    return segments;
  }
  return std::nullopt;
}

std::vector<syntax::Node> arguments_of(syntax::Node arguments) {
  std::vector<syntax::Node> found;
  for (const syntax::Node& child : arguments.named_children()) {
    if (!child.is_comment() && child.kind() != "attribute_item") found.push_back(child);
  }
  return found;
}

std::string joined(const std::vector<std::string_view>& segments) {
  std::string text;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) text += "::";
    text += segments[i];
  }
  return text;
}

}  // namespace tevo::rust
