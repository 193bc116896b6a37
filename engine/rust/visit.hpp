#pragma once
// The per-file visitor: walks one parsed file and writes its facts. One half covers the
// structure (symbols, types, fields, imports, calls); the other what the code does to the
// world (unsafe code, spawned programs, environment, files, network, exits) and how it
// weakens its own checks (silenced lints, discarded results, catch-all arms, hand-made JSON).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rust/prepass.hpp"
#include "engine/rust/syntax.hpp"
#include "engine/schema/writer.hpp"

namespace tevo::rust::visit {

// What a local `let name = ...` is known to hold.
struct Binding {
  enum class Kind { literal, call } kind;
  std::string text;  // the literal's value, or the called function's name
};

// Where a string argument comes from. While a file is visited the workspace is not fully
// known, so a name may still wait to be looked up among the constants (`constant`) or the
// functions that return a literal (`function_result`); `settle` does that afterwards.
struct Provenance {
  enum class Kind { resolved, from_function, unresolved, constant, function_result } kind = Kind::unresolved;
  std::string text;  // the value when resolved; the name to look up or the function's name
  std::string via;   // "literal", "const", "binding" or "fn" when resolved
};

// The provenance with its lookups done against the whole workspace's first pass.
Provenance settle(Provenance provenance, const prepass::PackageFacts& facts);

// The process or variable a call names, and how sure we are of it.
struct Target {
  std::string name;                    // "<dynamic>" when not known
  std::optional<std::string> source_fn;
  std::optional<std::string> env_var;  // sorted, de-duplicated, "," joined
  std::string via;                     // "literal", "const", "binding", "fn", "env", "unresolved"
};

// The process or variable a provenance names (the facts give what functions read from the
// environment).
Target spawn_target(const prepass::PackageFacts& facts, const Provenance& provenance);

// Writes the capability node of `id` when it is a "cap:" id.
void declare_capability(schema::Writer& writer, const schema::Id& id);

class FileVisitor {
 public:
  // `crates` maps crate names (hyphens as "_") to package ids; `aliases` are the file's own
  // (from its first pass); `facts` is the whole workspace's first pass, which is read only
  // through the writer's deferred records, so it may be completed after the visit when the
  // writer keeps a journal; `parser` reads macro bodies.
  FileVisitor(schema::Writer& writer, std::string package_id, std::string path, std::string module_prefix,
              bool is_test, const std::map<std::string, std::string>& crates,
              std::map<std::string, std::string> aliases, const prepass::PackageFacts& facts,
              syntax::Parser& parser);

  // Silenced lints among `attributes` (attribute items), written from `target`.
  void record_silencing(const schema::Id& target, const std::vector<syntax::Node>& attributes,
                        std::string_view scope);
  // The file's items, in source order.
  void visit_file(const syntax::File& file);

 private:
  enum class Place { module, impl_body, trait_body, block };

  // Structure.
  void visit_items(const syntax::Node& container, Place place);
  void visit_item(const syntax::Item& item, Place place);
  void visit(const syntax::Node& node);
  void visit_children(const syntax::Node& node);
  void function(const syntax::Item& item, Place place);
  void structure(const syntax::Item& item);
  void enumeration(const syntax::Item& item);
  void trait(const syntax::Item& item);
  void implementation(const syntax::Item& item);
  void constant(const syntax::Item& item, Place place);
  void module(const syntax::Item& item);
  void imports(const syntax::Item& item);
  void call(const syntax::Node& node);

  std::string symbol_id(std::string_view name) const;
  schema::Id emit_symbol_with(std::string_view name, std::string_view kind, syntax::Span span,
                              std::optional<syntax::Node> body);
  void emit_signature(const schema::Id& id, const syntax::Node& function);
  schema::Id type_node(const syntax::Node& type);
  void type_arg_edge(const schema::Id& from, const schema::Id& to, std::uint32_t position);
  void emit_fields(const schema::Id& owner, const std::string& type_name,
                   std::optional<syntax::Node> fields);
  void calls(std::string_view name, std::string_view full, std::string_view form);

  // Effects.
  Provenance resolve_string_arg(syntax::Node expression) const;
  std::optional<Binding> binding_of(syntax::Node expression) const;
  void effect_provenance(schema::EdgeKind kind, const schema::Id& target, std::string_view operation,
                         syntax::Span span, const Target& record);
  // A spawns or reads_env edge to the process or variable `provenance` names, written once
  // the workspace is known.
  void named_effect(schema::EdgeKind kind, std::string_view operation, syntax::Span span, Provenance provenance);
  void effects(const syntax::Node& call, const std::string& operation);
  void spawn_arguments(const syntax::Node& call, std::string_view method, const syntax::Node& arguments);
  void let_statement(const syntax::Node& node, syntax::Span span);
  void match_arms(const syntax::Node& node);
  // Declares "cap:unsafe" and gives the edge to it, for the caller to complete and write.
  schema::Edge unsafe_edge(const schema::Id& from, std::string_view form, syntax::Span span);
  void unsafe_impl(const schema::Id& id, const syntax::Item& item);
  void walk_macro(const syntax::Node& node);

  bool in_test() const { return is_test_ || test_depth_ > 0; }
  const schema::Id& parent() const { return symbols_.empty() ? file_id_ : symbols_.back(); }
  schema::Edge with_role(schema::Edge edge) const;
  schema::Evidence spanning(syntax::Span span) const;

  schema::Writer& writer_;
  schema::Id package_id_;
  std::string package_name_;
  std::string path_;
  schema::Id file_id_;
  std::string module_prefix_;
  std::vector<std::string> modules_;
  std::vector<schema::Id> symbols_;
  std::vector<std::string> types_;
  const std::map<std::string, std::string>& crates_;
  std::map<std::string, std::string> aliases_;
  std::map<std::string, Binding> bindings_;
  const prepass::PackageFacts& facts_;
  syntax::Parser& parser_;
  int test_depth_ = 0;
  bool is_test_ = false;
};

// The printed tokens of a type with spaces kept only between two identifier characters:
// Vec<String>, &'a str, &mut T, fn(u32)->u32.
std::string type_text(const syntax::Node& type);
// The last path segment of a type through references: `&'a str` gives str.
std::optional<std::string> base_name(const syntax::Node& type);
// Lower-case hexadecimal digest of a body's normalised tokens, or nothing below 220 bytes.
std::optional<std::string> body_fingerprint(const syntax::Node& block);
// A path expression's segments, "::"-joined; nothing for other expressions.
std::optional<std::string> callee_path(const syntax::Node& expression);
// Through `&`, `?` and `.await`: the last piece of a call's path or a method call's name.
std::optional<std::string> called_name(syntax::Node expression);

bool is_cfg_test_attr(const syntax::Node& attribute_item);
bool is_net_path(std::string_view operation);
bool looks_structured(std::string_view text);
bool does_nothing(const syntax::Node& expression);
// The impl's type parameters named in its self type.
std::vector<std::string> params_in_self_type(const syntax::Node& impl);
// Whether each of `params` is bound by Send or Sync, in place or in the where-clause.
bool thread_bound_on_all(const syntax::Node& impl, const std::vector<std::string>& params);

}  // namespace tevo::rust::visit
