/*
 * Selects and parses the Rust files below the source roots, then walks their syntax trees for
 * facts kept under bare names. A Collector fills the facts of one file, and merging these in file
 * order gives the facts of the whole. Resolving comes after the merging, because it spreads
 * environment reads along a calls graph that must be complete. When some files change, the names
 * whose facts differ can be worked out and gathered again from the per-file facts, leaving the
 * other names untouched.
 */
#include "engine/rust/prepass.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/rust/layout.hpp"
#include "engine/rust/literal.hpp"
#include "engine/rust/shapes.hpp"

namespace tevo::rust::prepass {
namespace {

using syntax::Node;

// A round carries a variable one call upwards, so it reaches callers at most 8 calls away from the
// read. The value also serves as the mark for "in no round yet", as rounds run from 0 to 7.
constexpr std::size_t env_rounds = 8;
// Limits what a function takes over from its callees, not what it reads itself: one with 9 reads
// of its own keeps the 9.
constexpr std::size_t env_names = 8;

// The first-pass visitor of one file.
class Collector {
 public:
  // Both references are written to during the walk and must outlive the collector. The aliases
  // come apart from the facts because they belong to one file, whose path the collector does not
  // know.
  Collector(PackageFacts& facts, std::map<std::string, std::string>& aliases)
      : facts_(facts), aliases_(aliases) {}

  void visit_file(const syntax::File& file) { visit_children(file.root(), Place::ordinary); }

 private:
  // Where an item stands: associated items of impls and traits are not module items.
  enum class Place { ordinary, impl_body, trait_body };

  void visit(const Node& node, Place place) {
    // An error node is dropped with everything below it, while its siblings are still visited, so
    // a file with a local error keeps the facts around it.
    if (node.is_error()) return;
    const std::string_view kind = node.kind();
    if (kind == "function_item") return function(node, place);
    if (kind == "use_declaration") {
      std::vector<std::string_view> segments;
      if (auto tree = node.field("argument")) walk_use(*tree, segments);
      return;
    }
    if (kind == "type_item") {
      // An associated type is no alias: the map has one entry per bare name, so the `Output` of
      // one impl would replace that of another.
      if (place == Place::ordinary) type_alias(node);
      return visit_children(node, Place::ordinary);
    }
    if (kind == "const_item" || kind == "static_item") {
      if (place == Place::ordinary) constant(node);
      return visit_children(node, Place::ordinary);
    }
    // There is no return here, so the walk goes on into the arguments: `f(g())` records f, then g.
    if (kind == "call_expression") call(node);
    if (kind == "impl_item") return visit_owner(node, Place::impl_body);
    if (kind == "trait_item") return visit_owner(node, Place::trait_body);
    if (kind == "token_tree") return;  // macro bodies are not syntax
    // The items of an impl's or trait's declaration list are associated items.
    visit_children(node, kind == "declaration_list" ? place : Place::ordinary);
  }

  void visit_children(const Node& node, Place place) {
    for (const Node& child : node.children()) visit(child, place);
  }

  // An impl or trait: its declaration list holds associated items, the rest is ordinary.
  void visit_owner(const Node& node, Place body) {
    // The place travels in two steps: the declaration list is visited with `body`, and `visit`
    // hands it on to the items directly in that list. Deeper nodes fall back to ordinary, so a
    // constant inside a method's body counts as a normal one.
    for (const Node& child : node.children()) {
      visit(child, child.kind() == "declaration_list" ? body : Place::ordinary);
    }
  }

  void function(const Node& node, Place place) {
    auto name = node.field("name");
    // Nothing is pushed for these, so calls in a default method go to the function around the
    // trait, or are dropped when there is none.
    auto body = node.field("body");
    // Default methods of traits are walked without becoming a function of their own.
    if (place == Place::trait_body || !name || !body) return visit_children(node, Place::ordinary);
    // The name stays on the stack while the children are walked, which makes it the caller of the
    // calls found there. A nested function pushes its own name and takes its calls for itself; a
    // closure does not, so its calls count for the function around it.
    enter_fn(std::string(name->text()), *body);
    visit_children(node, Place::ordinary);
    stack_.pop_back();
  }

  // Leaves the name pushed: whoever calls this must pop it after walking the function.
  void enter_fn(std::string name, const Node& body) {
    facts_.fn_names.insert(name);
    const auto statements = syntax::items_of(body);
    // With one statement the body can be just the value: `fn key() -> String { "a".to_string() }`
    // gives key the text a. A later function of the same name with a literal replaces the text.
    if (statements.size() == 1) {
      if (auto literal = string_literal(statements.front().node)) facts_.literal_fns[name] = *literal;
    }
    // Moved last, since the name is still needed as a key above.
    stack_.push_back(std::move(name));
  }

  // `use a::b::C as D;` records D for a::b::C; plain names and globs record nothing.
  void walk_use(const Node& tree, std::vector<std::string_view>& segments) {
    // `segments` holds the path of the lists around this tree, so `use a::{b::C as D, e::{F as
    // G}};` records D for a::b::C and G for a::e::F.
    const std::string_view kind = tree.kind();
    if (kind == "use_as_clause") {
      auto path = tree.field("path");
      auto alias = tree.field("alias");
      auto imported = path ? path_segments(*path) : std::nullopt;
      if (!alias || !imported) return;
      // Built in a copy, because the other members of the same list still need the prefix as it
      // is.
      std::vector<std::string_view> full = segments;
      full.insert(full.end(), imported->begin(), imported->end());
      aliases_[std::string(alias->text())] = joined(full);
    } else if (kind == "scoped_use_list") {
      // The length is remembered so that the prefix added for this list can be cut off again
      // before the next sibling is read.
      const std::size_t depth = segments.size();
      if (auto path = tree.field("path")) {
        auto prefix = path_segments(*path);
        if (!prefix) return;
        segments.insert(segments.end(), prefix->begin(), prefix->end());
      }
      if (auto list = tree.field("list")) walk_use(*list, segments);
      segments.resize(depth);
    } else if (kind == "use_list") {
      for (const Node& member : tree.named_children()) {
        if (!member.is_comment()) walk_use(member, segments);
      }
    }
  }

  void type_alias(const Node& node) {
    auto name = node.field("name");
    auto type = node.field("type");
    if (!name || !type) return;
    // Shares the map with the imports, so of two entries under one name the later in the file
    // stands. A type that `path_segments` cannot read as a path records nothing.
    if (auto segments = path_segments(*type)) aliases_[std::string(name->text())] = joined(*segments);
  }

  void constant(const Node& node) {
    auto name = node.field("name");
    auto value = node.field("value");
    if (!name || !value) return;
    // Takes statics as well as constants, but only those whose value comes down to a string
    // literal; a later one of the same name replaces the text.
    if (auto literal = string_literal(*value)) facts_.consts[std::string(name->text())] = *literal;
  }

  // Calls by path inside a function: who calls whom, and direct reads of the environment.
  void call(const Node& node) {
    // A call outside a function, as in the initializer of a static, has no caller to record it
    // under.
    if (stack_.empty()) return;
    auto function = node.field("function");
    auto segments = function ? path_segments(*function) : std::nullopt;
    if (!segments || segments->empty()) return;
    const std::string callee(segments->back());
    const std::string& caller = stack_.back();
    // Only the last segment of the path is kept, to match the bare names functions are stored
    // under. In a function f, `std::env::var("HOME")` adds var to the calls of f and HOME to its
    // reads. Repeated calls are repeated in the list.
    facts_.calls[caller].push_back(callee);
    if (callee != "var" && callee != "var_os") return;
    auto arguments = node.field("arguments");
    if (!arguments) return;
    const auto values = arguments_of(*arguments);
    if (values.empty()) return;
    // A variable name that is computed or held in a constant adds no read here; the call itself is
    // already recorded.
    if (auto name = syntax::string_value(values.front())) facts_.env_reads[caller].push_back(*name);
  }

  PackageFacts& facts_;
  std::map<std::string, std::string>& aliases_;
  std::vector<std::string> stack_;  // the functions we are inside, innermost last
};

}  // namespace

std::vector<SelectedFile> files_of(const vfs::Vfs& snapshot, const std::vector<SourceRoot>& roots,
                                   const std::vector<std::string>& excluded) {
  std::vector<SelectedFile> selected;
  // Views, not copies: the paths must stay where they are until the function returns.
  std::unordered_set<std::string_view> taken;
  for (const SourceRoot& root : roots) {
    for (const std::string& path : snapshot.under(root.folder)) {
      if (!path.ends_with(".rs")) continue;
      // The slash after the folder is what tells a folder from a longer name: excluding `src/gen`
      // drops `src/gen/a.rs` but keeps `src/generated.rs`. Folders must therefore come without a
      // slash at the end.
      const bool in_excluded = std::ranges::any_of(excluded, [&path](const std::string& folder) {
        return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
      });
      // The insertion both asks and marks, so a file below two roots takes its folder and test
      // flag from the root listed first.
      if (in_excluded || !taken.insert(path).second) continue;
      selected.push_back({root.folder, root.is_test, path});
    }
  }
  return selected;
}

// Ends in one of three ways: an unreadable path gives an empty outcome without a message, a failed
// parse gives a message and the failure, and a parsed file comes back even with a local error,
// then with its message and the items it touches.
ParsedOutcome parse_selected(const vfs::Vfs& snapshot, const SelectedFile& selected, syntax::Parser& parser) {
  ParsedOutcome outcome;
  auto text = snapshot.read(selected.path);
  if (!text) return outcome;
  auto parsed = parser.parse(std::string(*text), selected.edition);
  if (!parsed) {
    outcome.errors.push_back(fmt::format("{}: {}", selected.path, parsed.error()));
    outcome.failure = parsed.error();
    return outcome;
  }
  // Has to come before the move below: `local` and the search for the items both read the parsed
  // file in place.
  if (const auto& local = parsed->local_error()) {
    outcome.errors.push_back(fmt::format("{}: {}", selected.path, *local));
    outcome.partly_read = partly_read(selected.path, *parsed);
  }
  outcome.file = ParsedFile{selected.path, std::move(*parsed), module_prefix(selected.root, selected.path), selected.is_test};
  return outcome;
}

ParsedPackage parse_package_watched(const vfs::Vfs& snapshot, const std::vector<SourceRoot>& roots,
                                    const std::vector<std::string>& excluded,
                                    const std::function<void()>& on_file, syntax::Parser& parser) {
  ParsedPackage package;
  for (const SelectedFile& selected : files_of(snapshot, roots, excluded)) {
    // Checked before the callback, so a path the snapshot does not hold is not counted as a file
    // read.
    if (!snapshot.contains(selected.path)) continue;
    if (on_file) on_file();
    ParsedOutcome outcome = parse_selected(snapshot, selected, parser);
    // Messages are taken whether or not there is a file, since a file that failed to parse leaves
    // nothing else behind.
    std::ranges::move(outcome.errors, std::back_inserter(package.errors));
    if (outcome.file) package.files.push_back(std::move(*outcome.file));
  }
  return package;
}

std::optional<std::string> string_literal(Node expression) {
  // Strips references in a loop and conversions by recursion: `&"a".to_string()` loses the `&`,
  // then the call, and ends at a. An expression of another form gives nullopt.
  while (expression.kind() == "reference_expression") {
    auto value = expression.field("value");
    if (!value) return std::nullopt;
    expression = *value;
  }
  if (auto literal = syntax::string_value(expression)) return literal;
  auto call = as_method_call(expression);
  if (call && (call->method == "into" || call->method == "to_owned" || call->method == "to_string")) {
    return string_literal(call->receiver);
  }
  return std::nullopt;
}

PackageFacts PackageFacts::gather(const std::vector<const ParsedFile*>& files) {
  PackageFacts facts;
  // The order of `files` decides the result where names clash: later texts win and lists grow in
  // file order. The reads are still each function's own until `resolve` runs.
  for (const ParsedFile* file : files) facts.merge(gather_file(file->path, file->syntax));
  return facts;
}

PackageFacts PackageFacts::gather_file(const std::string& path, const syntax::File& file) {
  PackageFacts facts;
  std::map<std::string, std::string> aliases;
  Collector(facts, aliases).visit_file(file);
  // Stored even when the map is empty, so a gathered file has an entry under its path.
  facts.aliases[path] = std::move(aliases);
  return facts;
}

namespace {

// Adds what `later` contributed to `into`. From a `later` that may be moved from, the entries
// under names `into` lacks are spliced over whole, without a copy.
template <class Later>
void merge_facts(PackageFacts& into, Later& later) {
  // Lets one body serve both kinds of merge: a const `later` gives references that are copied
  // from, another gives values that are moved from.
  const auto given = [](auto& value) -> decltype(auto) {
    if constexpr (std::is_const_v<Later>) {
      return (value);
    } else {
      return std::move(value);
    }
  };
  const auto splice_new = [](auto& to, auto& from) {
    // A map's `merge` moves over the entries whose keys are new and leaves the clashing ones in
    // `from`, so the loops after it meet only the clashes. With a const `later` nothing is spliced
    // and the loops go through everything.
    if constexpr (!std::is_const_v<Later>) to.merge(from);
  };
  // With A=x in `into` and A=y, B=z in `later`, B is spliced over and A becomes y.
  const auto replace_all = [&](auto& to, auto& from) {
    splice_new(to, from);
    for (auto& [key, value] : from) to.insert_or_assign(key, given(value));
  };
  // With f:[a] in `into` and f:[b], g:[c] in `later`, g moves over whole and f becomes [a, b], the
  // earlier file's entries first.
  const auto append_all = [&](auto& to, auto& from) {
    splice_new(to, from);
    for (auto& [key, values] : from) {
      auto& list = to[key];
      for (auto& value : values) list.push_back(given(value));
    }
  };
  const auto add_all = [&](auto& to, auto& from) {
    if constexpr (std::is_const_v<Later>) {
      to.insert(from.begin(), from.end());
    } else {
      to.merge(from);
    }
  };
  // Keyed by file path, so a second map for the same path replaces the first as a whole; their
  // entries are not mixed.
  replace_all(into.aliases, later.aliases);
  replace_all(into.consts, later.consts);
  replace_all(into.literal_fns, later.literal_fns);
  append_all(into.calls, later.calls);
  append_all(into.env_reads, later.env_reads);
  add_all(into.env_capped, later.env_capped);
  add_all(into.fn_names, later.fn_names);
}

}  // namespace

// A named rvalue reference is an lvalue of non-const type, so this picks the moving form. `later`
// is left with only remains and should not be read afterwards.
void PackageFacts::merge(PackageFacts&& later) { merge_facts(*this, later); }

void PackageFacts::merge(const PackageFacts& later) { merge_facts(*this, later); }

// Works on `env_reads` in place, so a second run would start from the spread lists and could carry
// names further than the 8 rounds allow.
void PackageFacts::resolve() { propagate_env(calls, env_reads, env_capped); }

namespace {

// Adds the keys of two sorted maps or sets that only one holds, or that hold different values.
template <class Sorted>
void add_differing(const Sorted& now, const Sorted& before, std::set<std::string>& names) {
  const auto key = [](const auto& element) -> const std::string& {
    if constexpr (requires { element.first; }) {
      return element.first;
    } else {
      return element;
    }
  };
  auto a = now.begin();
  auto b = before.begin();
  // Walks both in key order and steps on the side with the smaller key. For {a:1, b:2, d:4}
  // against {a:1, b:3, c:5}, a is equal and skipped, b differs, c and d stand on one side alone,
  // so b, c and d are added. The end checks come first in both conditions, so an iterator at its
  // end is not read.
  while (a != now.end() || b != before.end()) {
    if (b == before.end() || (a != now.end() && key(*a) < key(*b))) {
      names.insert(key(*a++));
    } else if (a == now.end() || key(*b) < key(*a)) {
      names.insert(key(*b++));
    } else {
      if (*a != *b) names.insert(key(*a));
      ++a;
      ++b;
    }
  }
}

}  // namespace

std::set<std::string> PackageFacts::changed_names(const PackageFacts& before) const {
  // Aliases are keyed by path rather than by name, and `calls` is not compared: a changed call
  // shows here through the reads and caps that resolving drew from it.
  std::set<std::string> names = changed_env_names(before);
  add_differing(fn_names, before.fn_names, names);
  add_differing(consts, before.consts, names);
  add_differing(literal_fns, before.literal_fns, names);
  return names;
}

std::set<std::string> PackageFacts::changed_env_names(const PackageFacts& before) const {
  std::set<std::string> names;
  // Lists are compared with their order, so the same variables read in another order count as a
  // change.
  add_differing(env_reads, before.env_reads, names);
  add_differing(env_capped, before.env_capped, names);
  return names;
}

// Calls `each(kind of facts, names of that kind)` for every kind of fact.
template <class Each>
void each_kind(const Each& each) {
  // Pairs a member of the facts with the member of the same kind in Names. A new kind of fact must
  // be added here too, or comparing, counting and gathering again will pass over it.
  each(&PackageFacts::aliases, &PackageFacts::Names::aliases);
  each(&PackageFacts::consts, &PackageFacts::Names::consts);
  each(&PackageFacts::literal_fns, &PackageFacts::Names::literal_fns);
  each(&PackageFacts::calls, &PackageFacts::Names::calls);
  each(&PackageFacts::env_reads, &PackageFacts::Names::env_reads);
  each(&PackageFacts::env_capped, &PackageFacts::Names::env_capped);
  each(&PackageFacts::fn_names, &PackageFacts::Names::fn_names);
}

void PackageFacts::Names::add_differing(const PackageFacts& now, const PackageFacts& before) {
  // The qualification is needed: inside this member the bare name would find the member itself,
  // not the free template.
  each_kind([&](auto facts, auto names) { prepass::add_differing(now.*facts, before.*facts, this->*names); });
}

std::size_t PackageFacts::Names::size() const {
  std::size_t count = 0;
  // A name listed under two kinds counts twice.
  each_kind([&](auto, auto names) { count += (this->*names).size(); });
  return count;
}

namespace {

// The facts of one kind under `names` gathered again from `files`, in order: a set holds a
// name any file holds, a map the last file's text, or every file's list one after another.
// Adds to `changed` the names whose facts are not what they were.
template <class Member>
void regather_kind(PackageFacts& into, Member member, const std::set<std::string>& names,
                   const std::vector<const PackageFacts*>& files, std::set<std::string>& changed) {
  if (names.empty()) return;
  auto& gathered = into.*member;
  using Kind = std::remove_cvref_t<decltype(gathered)>;
  Kind before;
  for (const std::string& name : names) {
    // The old facts are taken out before gathering: otherwise lists would be appended to what they
    // already hold, and a name that no file has now would stay. They are kept in `before` to
    // compare with.
    if (auto node = gathered.extract(name)) before.insert(std::move(node));
  }
  for (const PackageFacts* file : files) {
    const Kind& own = file->*member;
    if (own.empty()) continue;
    for (const std::string& name : names) {
      const auto found = own.find(name);
      if (found == own.end()) continue;
      if constexpr (std::is_same_v<Kind, std::set<std::string>>) {
        gathered.insert(name);
      } else if constexpr (std::is_same_v<typename Kind::mapped_type, std::vector<std::string>>) {
        auto& list = gathered[name];
        // Copied, because the facts of the single files are needed again at the next gathering.
        // Files holding f:[a] and f:[b] give f:[a, b].
        list.insert(list.end(), found->second.begin(), found->second.end());
      } else {
        gathered.insert_or_assign(name, found->second);
      }
    }
  }
  for (const std::string& name : names) {
    const auto was = before.find(name);
    const auto is = gathered.find(name);
    const bool held = was != before.end();
    // Changed means that the name appeared, vanished, or is held both times with another value.
    // The second half is reached with `held` true only if both iterators point to an entry.
    if (held != (is != gathered.end()) || (held && *was != *is)) changed.insert(name);
  }
}

}  // namespace

PackageFacts::Names PackageFacts::regather(const Names& names, const std::vector<const PackageFacts*>& files) {
  Names changed;
  // The names' reads come back as `files` hold them, so what an earlier `resolve` had spread to
  // these names is gone from their lists.
  each_kind([&](auto facts, auto kind) { regather_kind(*this, facts, names.*kind, files, changed.*kind); });
  return changed;
}

std::map<std::string, std::string> PackageFacts::aliases_for(const std::string& path) const {
  auto found = aliases.find(path);
  return found == aliases.end() ? std::map<std::string, std::string>{} : found->second;
}

namespace {

// Numbers for names, given in the order first seen, so that the rounds of `propagate_env` work
// on vectors instead of looking strings up in maps. It holds views: the texts must stay.
class Numbering {
 public:
  std::uint32_t of(std::string_view name) {
    // The size is taken before the name is added, so a number is also the name's index in
    // `names_`; the two must grow together.
    auto [found, added] = numbers_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
    if (added) names_.push_back(name);
    return found->second;
  }
  std::string_view name(std::uint32_t number) const { return names_[number]; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(names_.size()); }

 private:
  std::unordered_map<std::string_view, std::uint32_t> numbers_;
  std::vector<std::string_view> names_;
};

// Lists of numbers by number, in one array: the lists of the calls graph, each in the order
// its entries were added.
class Lists {
 public:
  // `pairs` as (list, entry), in order; lists numbered below `count`.
  Lists(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, std::uint32_t count)
      : starts_(count + 1, 0), entries_(pairs.size()) {
    // A counting sort. The pairs (0,5), (2,7), (0,6) with a count of 3 give the counts [0,2,0,1],
    // summed to the starts [0,2,2,3], and the entries [5,6,7]: list 0 is [5,6], list 1 is empty
    // and list 2 is [7].
    for (const auto& [list, entry] : pairs) ++starts_[list + 1];
    for (std::uint32_t list = 0; list < count; ++list) starts_[list + 1] += starts_[list];
    // Separate write positions, since filling moves them on while `starts_` must stay as the
    // bounds.
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (const auto& [list, entry] : pairs) entries_[next[list]++] = entry;
  }
  std::span<const std::uint32_t> of(std::uint32_t list) const {
    return std::span(entries_).subspan(starts_[list], starts_[list + 1] - starts_[list]);
  }

 private:
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> entries_;
};

}  // namespace

void propagate_env(const std::map<std::string, std::vector<std::string>>& calls,
                   std::map<std::string, std::vector<std::string>>& env_reads,
                   std::set<std::string>& capped) {
  // Functions by number, viewing the texts of `calls` and the keys of `env_reads`, which stay
  // where they are; variables copied, as the lists of `env_reads` grow at the end.
  Numbering functions;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;  // (caller, callee)
  // If a calls b, b calls c and c reads HOME, the first round gives HOME to b, the second to a,
  // and the third finds nothing new and ends the work. Callees without an entry of their own are
  // numbered too, with no reads.
  for (const auto& [caller, callees] : calls) {
    const std::uint32_t from = functions.of(caller);
    for (const std::string& callee : callees) edges.emplace_back(from, functions.of(callee));
  }
  std::vector<std::uint32_t> grown;
  // Starts as the functions with reads of their own. They are numbered before `count` is taken, as
  // some may not occur in `calls`, and the arrays below need a place for each number.
  for (const auto& [function, names] : env_reads) grown.push_back(functions.of(function));
  const std::uint32_t count = functions.size();
  const Lists callees_of(edges, count);
  // The same pairs turned round give the callers of a function, which is the way the reads travel.
  for (auto& [caller, callee] : edges) std::swap(caller, callee);
  const Lists callers_of(edges, count);
  edges = {};

  std::vector<std::string> variable_names;
  std::unordered_map<std::string, std::uint32_t> variables;
  std::vector<std::vector<std::uint32_t>> reads(count);
  for (const std::uint32_t function : grown) {
    for (const std::string& name : env_reads.find(std::string(functions.name(function)))->second) {
      auto [found, added] = variables.try_emplace(name, static_cast<std::uint32_t>(variable_names.size()));
      if (added) variable_names.push_back(name);
      reads[function].push_back(found->second);
    }
  }
  // Where the inherited names begin in each list, so that only these are written back at the end.
  std::vector<std::size_t> read_at_first(count);
  for (std::uint32_t function = 0; function < count; ++function) read_at_first[function] = reads[function].size();

  // Only the callers of a function whose list grew in the round before can find new names:
  // the others found all theirs then, or were capped.
  std::vector<std::size_t> worked_in(count, env_rounds);
  for (std::size_t round = 0; round < env_rounds; ++round) {
    std::vector<std::uint32_t> work;
    for (const std::uint32_t function : grown) {
      for (const std::uint32_t caller : callers_of.of(function)) {
        if (worked_in[caller] != round) {
          worked_in[caller] = round;
          work.push_back(caller);
        }
      }
    }

    // Every caller's new names are worked out before any list grows, so a round only
    // spreads what the previous rounds found.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> pending;
    for (const std::uint32_t caller : work) {
      const std::vector<std::uint32_t>& own = reads[caller];
      std::vector<std::uint32_t> names;
      // Callees are taken in call order and their names in list order, which settles which names
      // get in when the limit leaves room for only some. A function that calls itself finds
      // nothing new there.
      for (const std::uint32_t callee : callees_of.of(caller)) {
        for (const std::uint32_t name : reads[callee]) {
          if (std::ranges::find(own, name) == own.end() && std::ranges::find(names, name) == names.end()) {
            names.push_back(name);
          }
        }
      }
      if (!names.empty()) pending.emplace_back(caller, std::move(names));
    }
    if (pending.empty()) break;

    grown.clear();
    for (auto& [caller, names] : pending) {
      std::vector<std::uint32_t>& list = reads[caller];
      const std::size_t before = list.size();
      for (const std::uint32_t name : names) {
        // Tested before adding: a list of 7 offered 3 names takes one and is then capped. A caller
        // that was already full is capped without growing, so its own callers are not queued for
        // it.
        if (list.size() >= env_names) {
          capped.insert(std::string(functions.name(caller)));
          break;
        }
        list.push_back(name);
      }
      if (list.size() > before) grown.push_back(caller);
    }
  }

  for (std::uint32_t function = 0; function < count; ++function) {
    const std::vector<std::uint32_t>& list = reads[function];
    // Without this skip the look-up below would create an empty entry for each function that reads
    // nothing.
    if (list.size() == read_at_first[function]) continue;
    // May add a key, but a map leaves its other keys in place, so the views held by `functions`
    // stay valid.
    std::vector<std::string>& names = env_reads[std::string(functions.name(function))];
    for (std::size_t i = read_at_first[function]; i < list.size(); ++i) names.push_back(variable_names[list[i]]);
  }
}

}  // namespace tevo::rust::prepass
