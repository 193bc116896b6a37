// The visitor's second half: what code does to the world and how it weakens its checks.

#include <algorithm>
#include <array>
#include <set>

#include "engine/rust/attributes.hpp"
#include "engine/rust/literal.hpp"
#include "engine/rust/shapes.hpp"
#include "engine/rust/visit.hpp"
#include "engine/schema/names.hpp"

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
  // Peels one layer a turn until no rule applies, so `&f()?` goes from the reference to the `?`
  // expression to the call `f()`.
  for (;;) {
    const std::string_view kind = expression.kind();
    std::optional<Node> inner;
    if (kind == "reference_expression") {
      inner = expression.field("value");
    } else if (kind == "try_expression") {
      // The operand of `?` is taken by position, and a comment may stand before it as a named
      // child.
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
  // A method call is a call expression too, but its name depends on a receiver, so it is refused
  // here and callers look at the receiver themselves.
  if (expression.kind() != "call_expression" || as_method_call(expression)) return std::nullopt;
  auto function = expression.field("function");
  auto path = function ? callee_path(*function) : std::nullopt;
  if (!path) return std::nullopt;
  return std::string(last_piece(*path));
}

// For targets that need no source function or environment variable, which stay empty.
Target resolved_target(std::string name, std::string via) {
  return Target{std::move(name), std::nullopt, std::nullopt, std::move(via)};
}

}  // namespace

void declare_capability(schema::Writer& writer, const Id& id) {
  // An id without the capability prefix writes nothing. The node's name is the id's text from its
  // fifth character on, so this depends on the prefix's length.
  if (!id.text.starts_with(schema::prefix::capability)) return;
  (void)writer.node(schema::Node(id, NodeKind::capability).attr(schema::key::name, std::string_view(id.text).substr(4)));
}

// Looks a constant or function name up in the package's facts. A known constant or a function
// known to give a literal becomes resolved, marked "const" or "fn". Another function keeps its
// name as from_function, so that its environment reads can be looked up next. An unknown constant
// loses its name and gives an empty Provenance. Other kinds pass through unchanged.
Provenance settle(Provenance provenance, const prepass::PackageFacts& facts) {
  if (provenance.kind == Provenance::Kind::constant) {
    auto constant = facts.consts.find(provenance.text);
    if (constant == facts.consts.end()) return {};
    return {Provenance::Kind::resolved, constant->second, "const"};
  }
  if (provenance.kind == Provenance::Kind::function_result) {
    if (auto literal = facts.literal_fns.find(provenance.text); literal != facts.literal_fns.end()) {
      return {Provenance::Kind::resolved, literal->second, "fn"};
    }
    return {Provenance::Kind::from_function, std::move(provenance.text), ""};
  }
  return provenance;
}

// Works out where a string argument comes from, using only this file's syntax and the bindings
// seen so far. A constant or function result comes back as a bare name, which spawn_target settles
// later against the package's facts. With `let shell = "sh"` recorded, `&shell.clone()` loses its
// `&`, then its `clone`, and resolves to `sh` through the binding.
Provenance FileVisitor::resolve_string_arg(Node expression) const {
  expression = through_wrappers(expression, false);
  const auto from_function = [](const std::string& function) {
    return Provenance{Provenance::Kind::function_result, function, ""};
  };

  if (auto segments = path_segments(expression); segments && !segments->empty()) {
    // Only the last segment counts, so `config::SHELL` and `SHELL` look up the same name.
    const std::string name(segments->back());
    // Bindings are tried first because a local variable hides a constant of the same name.
    if (auto binding = bindings_.find(name); binding != bindings_.end()) {
      if (binding->second.kind == Binding::Kind::literal) {
        return {Provenance::Kind::resolved, binding->second.text, "binding"};
      }
      // A binding that is not a literal holds the name of the function called, so it is treated as
      // a direct call to it.
      return from_function(binding->second.text);
    }
    return {Provenance::Kind::constant, name, ""};
  }
  if (auto method = as_method_call(expression)) {
    static constexpr std::array<std::string_view, 8> passing = {
        "into", "clone", "as_str", "as_ref", "display", "to_owned", "to_string", "to_path_buf"};
    // These methods are taken to hand on the receiver's string, so the search goes on there. After
    // another method, such as `trim`, the text is no longer known and the answer is empty.
    if (one_of(method->method, passing)) return resolve_string_arg(method->receiver);
    return {};
  }
  if (auto function = path_call_name(expression)) return from_function(*function);
  if (auto literal = syntax::string_value(expression)) {
    return {Provenance::Kind::resolved, std::move(*literal), "literal"};
  }
  return {};
}

// Reduces the value of a `let` to a literal or a called function's name. Unlike resolve_string_arg
// it looks through a `match` to its scrutinee and through `ok` and `unwrap`, and it does not
// follow another variable. `find_shell().unwrap()` is kept as a call of `find_shell`, while `let b
// = a` gives nothing.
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

// Turns a provenance into the target an edge can name. When the text is not known the name is
// `<dynamic>`, and `via`, the source function and the variables say how much is known.
Target spawn_target(const prepass::PackageFacts& facts, const Provenance& provenance) {
  switch (provenance.kind) {
    case Provenance::Kind::resolved:
      return resolved_target(provenance.text, provenance.via);
    case Provenance::Kind::from_function: {
      std::string variables;
      if (auto reads = facts.env_reads.find(provenance.text); reads != facts.env_reads.end()) {
        // The set sorts the names and drops repeats, so reads of SHELL, HOME and SHELL give
        // `HOME,SHELL` whatever their order.
        const std::set<std::string> names(reads->second.begin(), reads->second.end());
        for (const std::string& name : names) {
          if (!variables.empty()) variables += ',';
          variables += name;
        }
      }
      // A function listed in env_capped gets an ellipsis after its names, so `HOME,SHELL` becomes
      // `HOME,SHELL,…`.
      if (facts.env_capped.contains(provenance.text)) variables += ",\u2026";
      if (!variables.empty()) return Target{"<dynamic>", provenance.text, variables, "env"};
      return Target{"<dynamic>", provenance.text, std::nullopt, "fn"};
    }
    case Provenance::Kind::constant:
    case Provenance::Kind::function_result:
      // A name that settle finds comes back as resolved or from_function, so the second call ends
      // in one of the cases above.
      return spawn_target(facts, settle(provenance, facts));
    case Provenance::Kind::unresolved:
      break;
  }
  return resolved_target("<dynamic>", "unresolved");
}

namespace {

// The effect edge from `from` to `target` as the record says how it is known.
Edge effect_edge(EdgeKind kind, const Id& from, const Id& target, std::string_view operation,
                 schema::Evidence evidence, const Target& record, bool test_role) {
  Edge edge = Edge(kind, from, target).attr(schema::key::op, operation).evidence(std::move(evidence));
  // Text reached through a function, constant or binding marks the edge as inferred. Where only
  // the variables or nothing is known, `via` is a plain attribute instead. A literal gets neither
  // mark.
  if (record.via == "fn" || record.via == "const" || record.via == "binding") {
    edge = std::move(edge).inferred(record.via);
  } else if (record.via == "env" || record.via == "unresolved") {
    edge = std::move(edge).attr(schema::key::via, record.via);
  }
  if (record.source_fn) edge = std::move(edge).attr(schema::key::source_fn, *record.source_fn);
  if (record.env_var) edge = std::move(edge).attr(schema::key::env_var, *record.env_var);
  if (test_role) edge = std::move(edge).attr(schema::key::role, "test");
  return edge;
}

}  // namespace

// Writes at once, because the target is fixed and needs no look-up in the package's facts.
void FileVisitor::effect_provenance(EdgeKind kind, const Id& target, std::string_view operation, Span span,
                                    const Target& record) {
  declare_capability(writer_, target);
  (void)writer_.edge(effect_edge(kind, parent(), target, operation, spanning(span), record, in_test()));
}

// Records a spawn or environment access whose target depends on a string. The write is deferred
// because the constant or function may be defined in a file not gathered yet. Parent, span and
// test role are captured now, since the visitor moves on before the write runs. The facts are
// captured by reference, so they must stay at one address until then. The name goes to `defer` as
// well, so that a kept journal can be written again when facts under that name change.
void FileVisitor::named_effect(EdgeKind kind, std::string_view operation, Span span, Provenance provenance) {
  std::string looks_up = provenance.text;  // before the write below takes the provenance
  writer_.defer(std::move(looks_up), [&facts = facts_, kind, from = parent(), operation = std::string(operation),
                                      evidence = spanning(span), provenance = std::move(provenance),
                                      test_role = in_test()](schema::Writer& writer) {
    // Nothing is moved out of the captures, so the same deferred write can run more than once.
    const Target record = spawn_target(facts, provenance);
    const bool spawns = kind == EdgeKind::spawns;
    const Id target = spawns ? Id::process(record.name) : Id::env_var(record.name);
    (void)writer.node(schema::Node(target, spawns ? NodeKind::process : NodeKind::env_var).attr(schema::key::name, record.name));
    (void)writer.edge(effect_edge(kind, from, target, operation, evidence, record, test_role));
  });
}

// The first matching row decides what a call by path does.
void FileVisitor::effects(const Node& call, const std::string& operation) {
  // Kept as a lambda so that the argument is resolved only in the branches that name their target.
  // A call without arguments gives an empty Provenance.
  const auto first_argument = [&]() {
    auto arguments = call.field("arguments");
    const auto values = arguments ? arguments_of(*arguments) : std::vector<Node>{};
    return values.empty() ? Provenance{} : resolve_string_arg(values.front());
  };
  // Endings let `std::env::var` and `env::var` match alike, while `env::vars` does not.
  const auto ends_with_any = [&operation](std::initializer_list<std::string_view> endings) {
    return std::ranges::any_of(endings, [&operation](std::string_view ending) { return operation.ends_with(ending); });
  };
  // The name stays empty because these edges take their target separately, and "literal" keeps
  // effect_edge from adding an inferred or `via` mark.
  const Target fixed = resolved_target("", "literal");

  if (operation.ends_with("Command::new")) {
    named_effect(EdgeKind::spawns, operation, call.span(), first_argument());
  } else if (ends_with_any({"env::var", "env::var_os", "env::set_var", "env::remove_var"})) {
    // Setting and removing a variable share this edge kind with reading one; the operation on the
    // edge tells them apart.
    named_effect(EdgeKind::reads_env, operation, call.span(), first_argument());
  } else if (ends_with_any({"process::exit", "process::abort"})) {
    effect_provenance(EdgeKind::effect_exec, Id::capability("exec"), operation, call.span(), fixed);
  } else if (operation.find("fs::") != std::string::npos) {
    // The match may be anywhere in the path, so `std::fs::read` and `fs::File::open` both count. A
    // path that is_net_path would accept too is recorded as a file effect, as this row comes
    // first.
    effect_provenance(EdgeKind::effect_fs, Id::capability("fs"), operation, call.span(), fixed);
  } else if (is_net_path(operation)) {
    effect_provenance(EdgeKind::effect_net, Id::capability("net"), operation, call.span(), fixed);
  }
}

// Defers one edge per argument to the exec capability, for the same reason as named_effect: a
// constant or function may only be known once the package's facts are complete.
void FileVisitor::spawn_arguments(const Node& call, std::string_view, const Node& arguments) {
  const Id exec = Id::capability("exec");
  for (const Node& argument : arguments_of(arguments)) {
    Provenance provenance = resolve_string_arg(argument);
    std::string looks_up = provenance.text;  // before the write below takes the provenance
    writer_.defer(std::move(looks_up), [&facts = facts_, exec, from = parent(), evidence = spanning(call.span()),
                                        test_role = in_test(), provenance = std::move(provenance)](schema::Writer& writer) {
      const Target record = spawn_target(facts, provenance);
      declare_capability(writer, exec);
      // Here `via` is written for literals too, unlike in effect_edge.
      Edge edge = Edge(EdgeKind::spawn_arg, from, exec).attr(schema::key::via, record.via);
      // Only a literal written in the call itself has its text recorded: `"-c"` gives the value
      // `-c`, while a known constant `FLAG` gives just "const".
      if (record.via == "literal") edge = std::move(edge).attr(schema::key::value, record.name);
      if (test_role) edge = std::move(edge).attr(schema::key::role, "test");
      (void)writer.edge(std::move(edge).evidence(evidence));
    });
  }
}

// Records a discarded call for `let _ = f()` and a binding for `let name = value`, the source of
// the bindings resolve_string_arg reads. A `let` with a written type records neither.
void FileVisitor::let_statement(const Node& node, Span span) {
  auto pattern = node.field("pattern");
  auto value = node.field("value");
  const bool typed = node.field("type").has_value();
  if (pattern && value && !typed) {
    // The wildcard is an unnamed token in the tree, which sets it apart from named patterns.
    if (pattern->text() == "_" && !pattern->is_named()) {
      if (auto name = called_name(*value)) {
        const Id target = Id::external(*name);
        (void)writer_.node(schema::Node(target, NodeKind::external).attr(schema::key::name, *name));
        (void)writer_.edge(with_role(Edge(EdgeKind::discards, parent(), target).evidence(spanning(span))));
      }
    } else if (pattern->kind() == "identifier") {
      if (auto binding = binding_of(*value)) bindings_[std::string(pattern->text())] = std::move(*binding);
    }
  }
  // Runs whatever the pattern was, so that calls inside the value are still visited.
  visit_children(node);
}

// Writes at most one edge per `match`, for the first arm whose pattern starts with a bare `_`.
void FileVisitor::match_arms(const Node& node) {
  auto body = node.field("body");
  if (!body) return;
  // The arms are gathered before any is tested because the edge carries their total, the default
  // one included: two named arms and a `_` give 3.
  std::vector<Node> arms;
  for (const Node& child : body->named_children()) {
    if (child.kind() == "match_arm") arms.push_back(child);
  }
  for (const Node& arm : arms) {
    auto pattern = arm.field("pattern");
    const auto parts = pattern ? pattern->children() : std::vector<Node>{};
    // Only the pattern's first token is tested, and it must be unnamed, so a `_` nested in a tuple
    // or struct pattern does not count.
    if (parts.empty() || parts.front().is_named() || parts.front().text() != "_") continue;
    auto value = arm.field("value");
    const Id dispatch = Id::capability("dispatch");
    declare_capability(writer_, dispatch);
    (void)writer_.edge(with_role(Edge(EdgeKind::default_arm, parent(), dispatch)
                                     .attr(schema::key::arms, static_cast<std::uint32_t>(arms.size()))
                                     .attr(schema::key::empty, value && does_nothing(*value)))
                           .evidence(spanning(node.span())));
    return;
  }
}

// Returns the edge unwritten so that the caller can add attributes, as unsafe_impl does; the
// caller must write it. The capability node is already declared by then.
Edge FileVisitor::unsafe_edge(const Id& from, std::string_view form, Span span) {
  const Id target = Id::capability("unsafe");
  declare_capability(writer_, target);
  return Edge(EdgeKind::unsafe_at, from, target).attr(schema::key::form, form).evidence(spanning(span));
}

void FileVisitor::unsafe_impl(const Id& id, const syntax::Item& item) {
  bool is_unsafe = false;
  // The `unsafe` keyword is an unnamed token of the impl, so it is searched for among all
  // children, not just the named ones.
  for (const Node& child : item.node.children()) {
    if (!child.is_named() && child.text() == "unsafe") is_unsafe = true;
  }
  if (!is_unsafe) return;
  Edge edge = unsafe_edge(id, "unsafe impl", item.span);
  if (auto trait = item.node.field("trait")) {
    auto segments = path_segments(*trait);
    // A trait path that cannot be split gives an empty name, and the edge is still written.
    const std::string name = segments && !segments->empty() ? std::string(segments->back()) : "";
    edge = std::move(edge).attr(schema::key::trait, name);
    // For these two traits, soundness depends on the type parameters. `unsafe impl<T> Send for
    // Holder<T>` records one generic and whether thread_bound_on_all holds for it; a self type
    // without parameters gets neither attribute.
    if (name == "Send" || name == "Sync") {
      const auto params = params_in_self_type(item.node);
      if (!params.empty()) {
        edge = std::move(edge)
                   .attr(schema::key::generics, static_cast<std::uint32_t>(params.size()))
                   .attr(schema::key::bounded, thread_bound_on_all(item.node, params));
      }
    }
  }
  (void)writer_.edge(std::move(edge));
}

// A macro's body is a bare token tree, so it is parsed again as a list of expressions and each is
// visited like ordinary code. Without this, calls inside `println!` or `vec!` would go unseen. A
// body that does not parse as expressions is passed over.
void FileVisitor::walk_macro(const Node& node) {
  auto path = node.field("macro");
  auto segments = path ? path_segments(*path) : std::nullopt;
  if (!segments || segments->empty()) return;
  const std::string_view name = segments->back();
  // The bodies of these macros are not walked: `quote` holds code to generate, for instance, and
  // `matches` holds a pattern.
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
  // More than one expression means the literal is followed by a value to put into it; a lone
  // literal interpolates nothing here.
  if (one_of(name, formatting) && expressions.size() > 1) {
    auto literal = syntax::string_value(expressions.front());
    if (literal && looks_structured(*literal)) {
      const Id json = Id::capability("json");
      declare_capability(writer_, json);
      (void)writer_.edge(with_role(Edge(EdgeKind::interpolates, parent(), json).attr(schema::key::via, name))
                             .evidence(spanning(node.span())));
    }
  }
  for (const Node& expression : expressions) visit(expression);
}

// Writes one edge per lint that an `allow` or `expect` silences. The edge starts at `target`, not
// at the visitor's current parent, so a whole file can be the source for its inner attributes.
void FileVisitor::record_silencing(const Id& target, const std::vector<Node>& attributes, std::string_view scope) {
  for (const Node& attribute : attributes) {
    const auto form = attribute_name(attribute);
    // An attribute without a simple name gives an empty optional, which equals neither word and is
    // skipped too.
    if (form != "allow" && form != "expect") continue;
    std::vector<std::string> lints;
    bool documented = false;
    for (std::string& path : attribute_paths(attribute)) {
      // The reason follows the lints, so every path is read before an edge is written.
      // `#[allow(dead_code, unused, reason = "x")]` yields three paths: two become lints, and the
      // third marks both edges as documented.
      if (path == "reason") {
        documented = true;
      } else {
        lints.push_back(std::move(path));
      }
    }
    const Id lint_cap = Id::capability("lint");
    declare_capability(writer_, lint_cap);
    for (const std::string& lint : lints) {
      // These names each cover a whole group of lints, so they are told apart from a single named
      // one.
      const bool broad = lint == "all" || lint == "warnings" || lint == "clippy::all";
      Edge edge = Edge(EdgeKind::silences, target, lint_cap)
                      .attr(schema::key::lint, lint)
                      .attr(schema::key::scope, scope)
                      .attr(schema::key::breadth, broad ? "broad" : "named")
                      .attr(schema::key::form, *form)
                      .evidence(spanning(attribute.span()));
      if (documented) edge = std::move(edge).attr(schema::key::documented, true);
      (void)writer_.edge(std::move(edge));
    }
  }
}

}  // namespace tevo::rust::visit
