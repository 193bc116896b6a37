// The visitor's second half: what code does to the world and how it weakens its checks.

#include <algorithm>
#include <array>
#include <set>

#include "engine/rust/attributes.hpp"
#include "engine/rust/literal.hpp"
#include "engine/rust/shapes.hpp"
#include "engine/rust/visit.hpp"

namespace tevo::rust::visit {
namespace {

using schema::Edge;
using schema::EdgeKind;
using schema::Id;
using schema::NodeKind;
using syntax::Node;
using syntax::Span;

template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& names) {
  return std::ranges::find(names, text) != names.end();
}

std::string_view last_piece(std::string_view path) {
  const auto at = path.rfind("::");
  return at == std::string_view::npos ? path : path.substr(at + 2);
}

// Through `&` and `?` (and, for bindings, the scrutinee of a `match`).
Node through_wrappers(Node expression, bool through_match) {
  for (;;) {
    const std::string_view kind = expression.kind();
    std::optional<Node> inner;
    if (kind == "reference_expression") {
      inner = expression.field("value");
    } else if (kind == "try_expression") {
      for (const Node& child : expression.named_children()) {
        if (!child.is_comment()) {
          inner = child;
          break;
        }
      }
    } else if (through_match && kind == "match_expression") {
      inner = expression.field("value");
    }
    if (!inner) return expression;
    expression = *inner;
  }
}

// The called function's name when `expression` calls a path: `a::b::f(...)` gives f.
std::optional<std::string> path_call_name(const Node& expression) {
  if (expression.kind() != "call_expression" || as_method_call(expression)) return std::nullopt;
  auto function = expression.field("function");
  auto path = function ? callee_path(*function) : std::nullopt;
  if (!path) return std::nullopt;
  return std::string(last_piece(*path));
}

Target resolved_target(std::string name, std::string via) {
  return Target{std::move(name), std::nullopt, std::nullopt, std::move(via)};
}

}  // namespace

void FileVisitor::declare_capability(const Id& id) {
  if (!id.text.starts_with("cap:")) return;
  (void)writer_.node(schema::Node(id, NodeKind::capability).attr("name", std::string_view(id.text).substr(4)));
}

Provenance FileVisitor::resolve_string_arg(Node expression) const {
  expression = through_wrappers(expression, false);
  const auto from_function = [this](const std::string& function) {
    if (auto literal = facts_.literal_fns.find(function); literal != facts_.literal_fns.end()) {
      return Provenance{Provenance::Kind::resolved, literal->second, "fn"};
    }
    return Provenance{Provenance::Kind::from_function, function, ""};
  };

  if (auto segments = path_segments(expression); segments && !segments->empty()) {
    const std::string name(segments->back());
    if (auto binding = bindings_.find(name); binding != bindings_.end()) {
      if (binding->second.kind == Binding::Kind::literal) {
        return {Provenance::Kind::resolved, binding->second.text, "binding"};
      }
      return from_function(binding->second.text);
    }
    if (auto constant = facts_.consts.find(name); constant != facts_.consts.end()) {
      return {Provenance::Kind::resolved, constant->second, "const"};
    }
    return {};
  }
  if (auto method = as_method_call(expression)) {
    static constexpr std::array<std::string_view, 8> passing = {
        "into", "clone", "as_str", "as_ref", "display", "to_owned", "to_string", "to_path_buf"};
    if (one_of(method->method, passing)) return resolve_string_arg(method->receiver);
    return {};
  }
  if (auto function = path_call_name(expression)) return from_function(*function);
  if (auto literal = syntax::string_value(expression)) {
    return {Provenance::Kind::resolved, std::move(*literal), "literal"};
  }
  return {};
}

std::optional<Binding> FileVisitor::binding_of(Node expression) const {
  expression = through_wrappers(expression, true);
  if (auto method = as_method_call(expression)) {
    static constexpr std::array<std::string_view, 6> passing = {"ok",     "into",     "clone",
                                                                "unwrap", "to_owned", "to_path_buf"};
    if (one_of(method->method, passing)) return binding_of(method->receiver);
    return std::nullopt;
  }
  if (auto function = path_call_name(expression)) return Binding{Binding::Kind::call, std::move(*function)};
  if (auto literal = syntax::string_value(expression)) return Binding{Binding::Kind::literal, std::move(*literal)};
  return std::nullopt;
}

Target FileVisitor::spawn_target(const Provenance& provenance) const {
  switch (provenance.kind) {
    case Provenance::Kind::resolved:
      return resolved_target(provenance.text, provenance.via);
    case Provenance::Kind::from_function: {
      std::string variables;
      if (auto reads = facts_.env_reads.find(provenance.text); reads != facts_.env_reads.end()) {
        const std::set<std::string> names(reads->second.begin(), reads->second.end());
        for (const std::string& name : names) {
          if (!variables.empty()) variables += ',';
          variables += name;
        }
      }
      if (facts_.env_capped.contains(provenance.text)) variables += ",\u2026";
      if (!variables.empty()) return Target{"<dynamic>", provenance.text, variables, "env"};
      return Target{"<dynamic>", provenance.text, std::nullopt, "fn"};
    }
    case Provenance::Kind::unresolved:
      break;
  }
  return resolved_target("<dynamic>", "unresolved");
}

void FileVisitor::effect_provenance(EdgeKind kind, const Id& target, std::string_view operation, Span span,
                                    const Target& record) {
  declare_capability(target);
  Edge edge = Edge(kind, parent(), target).attr("op", operation).evidence(spanning(span));
  if (record.via == "fn" || record.via == "const" || record.via == "binding") {
    edge = std::move(edge).inferred(record.via);
  } else if (record.via == "env" || record.via == "unresolved") {
    edge = std::move(edge).attr("via", record.via);
  }
  if (record.source_fn) edge = std::move(edge).attr("source_fn", *record.source_fn);
  if (record.env_var) edge = std::move(edge).attr("env_var", *record.env_var);
  (void)writer_.edge(with_role(std::move(edge)));
}

// The first matching row decides what a call by path does.
void FileVisitor::effects(const Node& call, const std::string& operation) {
  const auto named_target = [&]() {
    auto arguments = call.field("arguments");
    const auto values = arguments ? arguments_of(*arguments) : std::vector<Node>{};
    if (values.empty()) return resolved_target("<dynamic>", "unresolved");
    return spawn_target(resolve_string_arg(values.front()));
  };
  const auto ends_with_any = [&operation](std::initializer_list<std::string_view> endings) {
    return std::ranges::any_of(endings, [&operation](std::string_view ending) { return operation.ends_with(ending); });
  };
  const Target fixed = resolved_target("", "literal");

  if (operation.ends_with("Command::new")) {
    const Target record = named_target();
    const Id target = Id::process(record.name);
    (void)writer_.node(schema::Node(target, NodeKind::process).attr("name", record.name));
    effect_provenance(EdgeKind::spawns, target, operation, call.span(), record);
  } else if (ends_with_any({"env::var", "env::var_os", "env::set_var", "env::remove_var"})) {
    const Target record = named_target();
    const Id target = Id::env_var(record.name);
    (void)writer_.node(schema::Node(target, NodeKind::env_var).attr("name", record.name));
    effect_provenance(EdgeKind::reads_env, target, operation, call.span(), record);
  } else if (ends_with_any({"process::exit", "process::abort"})) {
    effect_provenance(EdgeKind::effect_exec, Id::capability("exec"), operation, call.span(), fixed);
  } else if (operation.find("fs::") != std::string::npos) {
    effect_provenance(EdgeKind::effect_fs, Id::capability("fs"), operation, call.span(), fixed);
  } else if (is_net_path(operation)) {
    effect_provenance(EdgeKind::effect_net, Id::capability("net"), operation, call.span(), fixed);
  }
}

void FileVisitor::spawn_arguments(const Node& call, std::string_view, const Node& arguments) {
  const Id exec = Id::capability("exec");
  for (const Node& argument : arguments_of(arguments)) {
    const Target record = spawn_target(resolve_string_arg(argument));
    declare_capability(exec);
    Edge edge = Edge(EdgeKind::spawn_arg, parent(), exec).attr("via", record.via);
    if (record.via == "literal") edge = std::move(edge).attr("value", record.name);
    (void)writer_.edge(with_role(std::move(edge)).evidence(spanning(call.span())));
  }
}

void FileVisitor::let_statement(const Node& node, Span span) {
  auto pattern = node.field("pattern");
  auto value = node.field("value");
  const bool typed = node.field("type").has_value();
  if (pattern && value && !typed) {
    if (pattern->text() == "_" && !pattern->is_named()) {
      if (auto name = called_name(*value)) {
        const Id target = Id::external(*name);
        (void)writer_.node(schema::Node(target, NodeKind::external).attr("name", *name));
        (void)writer_.edge(with_role(Edge(EdgeKind::discards, parent(), target).evidence(spanning(span))));
      }
    } else if (pattern->kind() == "identifier") {
      if (auto binding = binding_of(*value)) bindings_[std::string(pattern->text())] = std::move(*binding);
    }
  }
  visit_children(node);
}

void FileVisitor::match_arms(const Node& node) {
  auto body = node.field("body");
  if (!body) return;
  std::vector<Node> arms;
  for (const Node& child : body->named_children()) {
    if (child.kind() == "match_arm") arms.push_back(child);
  }
  for (const Node& arm : arms) {
    auto pattern = arm.field("pattern");
    const auto parts = pattern ? pattern->children() : std::vector<Node>{};
    if (parts.empty() || parts.front().is_named() || parts.front().text() != "_") continue;
    auto value = arm.field("value");
    const Id dispatch = Id::capability("dispatch");
    declare_capability(dispatch);
    (void)writer_.edge(with_role(Edge(EdgeKind::default_arm, parent(), dispatch)
                                     .attr("arms", static_cast<std::uint32_t>(arms.size()))
                                     .attr("empty", value && does_nothing(*value)))
                           .evidence(spanning(node.span())));
    return;
  }
}

Edge FileVisitor::unsafe_edge(const Id& from, std::string_view form, Span span) {
  const Id target = Id::capability("unsafe");
  declare_capability(target);
  return Edge(EdgeKind::unsafe_at, from, target).attr("form", form).evidence(spanning(span));
}

void FileVisitor::unsafe_impl(const Id& id, const syntax::Item& item) {
  bool is_unsafe = false;
  for (const Node& child : item.node.children()) {
    if (!child.is_named() && child.text() == "unsafe") is_unsafe = true;
  }
  if (!is_unsafe) return;
  Edge edge = unsafe_edge(id, "unsafe impl", item.span);
  if (auto trait = item.node.field("trait")) {
    auto segments = path_segments(*trait);
    const std::string name = segments && !segments->empty() ? std::string(segments->back()) : "";
    edge = std::move(edge).attr("trait", name);
    if (name == "Send" || name == "Sync") {
      const auto params = params_in_self_type(item.node);
      if (!params.empty()) {
        edge = std::move(edge)
                   .attr("generics", static_cast<std::uint32_t>(params.size()))
                   .attr("bounded", thread_bound_on_all(item.node, params));
      }
    }
  }
  (void)writer_.edge(std::move(edge));
}

void FileVisitor::walk_macro(const Node& node) {
  auto path = node.field("macro");
  auto segments = path ? path_segments(*path) : std::nullopt;
  if (!segments || segments->empty()) return;
  const std::string_view name = segments->back();
  static constexpr std::array<std::string_view, 6> opaque = {"quote",   "quote_spanned", "cfg_if",
                                                             "matches", "include_str",   "include_bytes"};
  if (one_of(name, opaque)) return;

  std::optional<Node> body;
  for (const Node& child : node.named_children()) {
    if (child.kind() == "token_tree") body = child;
  }
  if (!body) return;
  auto list = parser_.expressions(*body);
  if (!list) return;
  const auto& expressions = list->expressions();

  static constexpr std::array<std::string_view, 7> formatting = {"write",  "print",   "format", "eprint",
                                                                 "writeln", "println", "eprintln"};
  if (one_of(name, formatting) && expressions.size() > 1) {
    auto literal = syntax::string_value(expressions.front());
    if (literal && looks_structured(*literal)) {
      const Id json = Id::capability("json");
      declare_capability(json);
      (void)writer_.edge(with_role(Edge(EdgeKind::interpolates, parent(), json).attr("via", name))
                             .evidence(spanning(node.span())));
    }
  }
  for (const Node& expression : expressions) visit(expression);
}

void FileVisitor::record_silencing(const Id& target, const std::vector<Node>& attributes, std::string_view scope) {
  for (const Node& attribute : attributes) {
    const auto form = attribute_name(attribute);
    if (form != "allow" && form != "expect") continue;
    std::vector<std::string> lints;
    bool documented = false;
    for (std::string& path : attribute_paths(attribute)) {
      if (path == "reason") {
        documented = true;
      } else {
        lints.push_back(std::move(path));
      }
    }
    const Id lint_cap = Id::capability("lint");
    declare_capability(lint_cap);
    for (const std::string& lint : lints) {
      const bool broad = lint == "all" || lint == "warnings" || lint == "clippy::all";
      Edge edge = Edge(EdgeKind::silences, target, lint_cap)
                      .attr("lint", lint)
                      .attr("scope", scope)
                      .attr("breadth", broad ? "broad" : "named")
                      .attr("form", *form)
                      .evidence(spanning(attribute.span()));
      if (documented) edge = std::move(edge).attr("documented", true);
      (void)writer_.edge(std::move(edge));
    }
  }
}

}  // namespace tevo::rust::visit
