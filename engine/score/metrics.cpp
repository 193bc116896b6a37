#include "engine/score/metrics.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/base/numbers.hpp"
#include "engine/base/parallel.hpp"
#include "engine/schema/names.hpp"

namespace tevo::score {
namespace {

using schema::Edge;
using schema::EdgeKind;
namespace key = schema::key;
namespace prefix = schema::prefix;

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Whether a type, spaces removed, holds a `Result<…>` whose last of two or more arguments is
// `String`: `Result<T,String>`, `Option<Result<u8,String>>`, but not `HashMap<u32,String>`.
bool returns_string_error(std::string_view type) {
  constexpr std::string_view opening = "Result<";
  for (auto at = type.find(opening); at != std::string_view::npos; at = type.find(opening, at + 1)) {
    if (at > 0 && is_name_char(type[at - 1])) continue;  // `MyResult<…>` is another type
    int depth = 0;
    std::size_t last_argument = std::string_view::npos;  // just after the last top-level comma
    for (std::size_t i = at + opening.size(); i < type.size(); ++i) {
      const char c = type[i];
      if (c == '<' || c == '(' || c == '[') {
        ++depth;
      } else if ((c == '>' && type[i - 1] != '-') || c == ')' || c == ']') {
        if (depth-- > 0) continue;
        if (last_argument != std::string_view::npos && type.substr(last_argument, i - last_argument) == "String") {
          return true;
        }
        break;
      } else if (c == ',' && depth == 0) {
        last_argument = i + 1;
      }
    }
  }
  return false;
}

// `returns_string_error` of the type with its spaces removed; most types have none to remove.
bool returns_string_error_ignoring_spaces(std::string_view type) {
  if (!type.contains(' ')) return returns_string_error(type);
  std::string compact(type);
  std::erase(compact, ' ');
  return returns_string_error(compact);
}

using schema::Node;
using schema::NodeKind;

// Reads the records in one part per core at once, `read` giving a part's result, and hands
// the results to `join` in order, so that `join` builds what one pass would have built. The
// records lie scattered in memory, and each core waits on its own reads.
template <class Part, class Record, class Read, class Join>
void read_in_parts(const std::vector<Record>& records, const Read& read, const Join& join) {
  const auto part = [&](std::size_t begin, std::size_t end) {
    return read(std::span(records).subspan(begin, end - begin));
  };
  constexpr std::size_t stack_bytes = std::size_t{256} << 10;
  try {
    in_runs<Part>(records.size(), std::thread::hardware_concurrency(), stack_bytes, part, join);
  } catch (const std::system_error&) {
    // No thread could start: read them all here, as measuring never fails.
    join(part(0, records.size()));
  }
}

// The text of an attribute: its value when that is a string, else the empty text.
std::string_view text_of(const schema::Attrs& attrs, std::string_view key) {
  const auto found = attrs.find(key);
  if (found == attrs.end() || !found->second.is_string()) return {};
  return found->second.get_ref<const std::string&>();
}

std::optional<std::uint64_t> non_negative(const schema::Attrs& attrs, std::string_view key) {
  const auto found = attrs.find(key);
  if (found == attrs.end()) return std::nullopt;
  const auto& value = found->second;
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

bool is_bool(const schema::Attrs& attrs, std::string_view key, bool expected) {
  const auto found = attrs.find(key);
  return found != attrs.end() && found->second.is_boolean() && found->second.get<bool>() == expected;
}

std::string_view without(std::string_view text, std::string_view prefix) {
  if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

// The crate of "sym:<crate>::<path>": the text up to the first "::".
std::string_view crate_of(std::string_view symbol) {
  symbol = without(symbol, prefix::symbol);
  return symbol.substr(0, symbol.find("::"));
}

bool is_test_code(const Edge& edge) { return attr(edge, key::role) == "test"; }

bool is_check(const Edge& edge) {
  const std::string_view callee = without(edge.to.text, prefix::external);
  for (std::string_view check : {"enforce", "authorize", "authorise", "permit", "require_cap",
                                 "check_access", "check_permission", "check_cap"}) {
    if (callee.starts_with(check)) return true;
  }
  return false;
}

// Exact on the program's last path segment, unlike `mentions_shell`: "mybash" spawns a
// program that merely has a shell in its name.
bool is_shell(const Edge& spawn) {
  std::string_view program = without(spawn.to.text, prefix::process);
  if (const auto slash = program.rfind('/'); slash != std::string_view::npos) {
    program.remove_prefix(slash + 1);
  }
  for (std::string_view shell :
       {"sh", "zsh", "ksh", "bash", "dash", "fish", "cmd.exe", "powershell"}) {
    if (program == shell) return true;
  }
  return false;
}

// A substring test on the whole target, so "/usr/local/bin/mybash" counts as a shell.
bool mentions_shell(std::string_view target) {
  for (std::string_view shell : {"zsh", "bash", "/sh", "cmd", "powershell"}) {
    if (target.find(shell) != std::string_view::npos) return true;
  }
  return false;
}

bool grants_permission(std::string_view value) {
  for (std::string_view prefix : {"--allow-all", "--dangerously", "--disable-"}) {
    if (value.starts_with(prefix)) return true;
  }
  for (std::string_view flag : {"--insecure", "--no-check-certificate", "--no-verify", "--trust-all"}) {
    if (value == flag) return true;
  }
  return false;
}

bool is_plain_signature_type(std::string_view type) {
  for (std::string_view plain :
       {"u8", "()", "u32", "u64", "i32", "i64", "f64", "&str", "bool", "char", "Self", "usize",
        "&self", "&Path", "&[u8]", "PathBuf", "Vec<u8>", "&mut self", "&mut Self", "String",
        "Vec<String>", "serde_json::Value"}) {
    if (type == plain) return true;
  }
  return false;
}

// "&&foo::Bar<T>" -> "Bar": the name a signature type is defined under.
std::string_view defined_name(std::string_view type) {
  while (type.starts_with('&')) type.remove_prefix(1);
  type = type.substr(0, type.find('<'));
  if (const auto last = type.rfind("::"); last != std::string_view::npos) {
    type.remove_prefix(last + 2);
  }
  return type;
}

// A line limit from a rule parameter: fractions dropped, negatives and NaN 0, 1000 when absent.
std::uint64_t line_limit(const Config& config, std::string_view rule_id) {
  const auto rule = config.rules.find(std::string(rule_id));
  if (rule == config.rules.end()) return 1000;
  const auto param = rule->second.params.find("max_lines");
  if (param == rule->second.params.end()) return 1000;
  const double value = param->second;
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

struct CountedFile {
  std::string_view path;
  std::uint64_t lines;
};

// A node's body fingerprint, by the node's id.
struct Body {
  std::string_view symbol;
  std::string_view fingerprint;
};

// The body fingerprint of a node, or the empty text. Attributes are ordered by key and "body"
// sorts before the other keys a symbol has, so most nodes are answered by their first key.
std::string_view body_of(const Node& node) {
  if (node.attrs.empty() || node.attrs.begin()->first > key::body) return {};
  return text_of(node.attrs, key::body);
}

// A set's answer for the last text asked about, kept for the next: edges come in runs from one
// file, and comparing a file with the last one is cheaper than looking it up.
template <class Set>
class RunMemo {
 public:
  explicit RunMemo(const Set& set) : set_(set), last_in_(set.contains(last_)) {}

  bool contains(std::string_view text) {
    if (text != last_) {
      last_ = text;
      last_in_ = set_.contains(text);
    }
    return last_in_;
  }

 private:
  const Set& set_;
  std::string_view last_;
  bool last_in_;
};

// A quick "not there" for texts: one bit per text kept, picked by the text's length and last
// eight bytes. Most texts never kept are turned away without hashing them whole, which costs
// more than the rules that ask; "maybe there" must be asked of the texts themselves.
class EndsFilter {
 public:
  void keep(std::string_view text) { keep(bit_of(text)); }
  void keep(std::size_t bit) { words_[bit / 64] |= std::uint64_t{1} << (bit % 64); }

  bool may_hold(std::string_view text) const { return may_hold(bit_of(text)); }
  bool may_hold(std::size_t bit) const { return ((words_[bit / 64] >> (bit % 64)) & 1) != 0; }

  // The bit that tells a text, worked out once where the text is at hand.
  static std::size_t bit_of(std::string_view text) {
    std::uint64_t last_bytes = 0;
    const std::size_t count = std::min(text.size(), sizeof last_bytes);
    if (count > 0) std::memcpy(&last_bytes, text.data() + text.size() - count, count);
    // The high bits of this product depend on every bit of the factor.
    return static_cast<std::size_t>(((last_bytes ^ text.size()) * 0x9E3779B97F4A7C15) >> (64 - bits));
  }

 private:
  static constexpr int bits = 18;  // tens of thousands of texts leave most bits clear

  std::vector<std::uint64_t> words_ = std::vector<std::uint64_t>(std::size_t{1} << (bits - 6));
};

// A set of texts that most texts asked about are not in: the filter turns those away.
class FilteredSet {
 public:
  void insert(std::string_view text) {
    filter_.keep(text);
    texts_.insert(text);
  }

  bool contains(std::string_view text) const { return filter_.may_hold(text) && texts_.contains(text); }

 private:
  EndsFilter filter_;
  std::unordered_set<std::string_view> texts_;
};

// Which symbols lie in test files: those whose last placing `contains` edge comes from one.
// Only the symbols that a test file placed at some point are kept, a small share of all: a
// table of every symbol costs more to build than all the rules together.
class TestSymbols {
 public:
  // A file's `contains` edge places `symbol`, whose `EndsFilter::bit_of` is `bit`.
  void place(std::string_view symbol, std::size_t bit, bool by_test_file) {
    if (by_test_file) {
      placed_by_test_.keep(bit);
      last_by_test_[symbol] = true;
    } else if (placed_by_test_.may_hold(bit)) {
      if (const auto found = last_by_test_.find(symbol); found != last_by_test_.end()) found->second = false;
    }
  }

  bool contains(std::string_view symbol) const {
    if (!placed_by_test_.may_hold(symbol)) return false;
    const auto found = last_by_test_.find(symbol);
    return found != last_by_test_.end() && found->second;
  }

 private:
  EndsFilter placed_by_test_;
  std::unordered_map<std::string_view, bool> last_by_test_;
};

// The crates that define each type name.
class TypeDefiners {
 public:
  void defines(const Edge& edge) {
    if (!edge.from.text.starts_with(prefix::symbol)) return;
    add(without(edge.to.text, prefix::type), {crate_of(edge.from.text), false});
  }

  // Adds what later edges told, as reading them after these would have.
  void merge(const TypeDefiners& later) {
    for (const auto& [name, definer] : later.definers_) add(name, definer);
  }

  // The crate that alone defines `name`; none when no crate or several do.
  std::optional<std::string_view> sole(std::string_view name) const {
    const auto found = definers_.find(name);
    if (found == definers_.end() || found->second.several) return std::nullopt;
    return found->second.crate;
  }

 private:
  struct Definer {
    std::string_view crate;
    bool several;
  };

  void add(std::string_view name, Definer definer) {
    auto [found, inserted] = definers_.try_emplace(name, definer);
    if (!inserted && (definer.several || found->second.crate != definer.crate)) found->second.several = true;
  }

  std::unordered_map<std::string_view, Definer> definers_;
};

// Per crate, the signature types it uses: its own and those other crates define.
class TypeUses {
 public:
  // Only once every `defines` is in `definers`: a name's definers must be known before it is
  // counted.
  void uses(const Edge& edge, const TypeDefiners& definers) {
    if (!edge.from.text.starts_with(prefix::symbol)) return;
    const std::string_view type = without(edge.to.text, prefix::type);
    if (is_plain_signature_type(type)) return;
    const std::optional<std::string_view> definer = definers.sole(defined_name(type));
    if (!definer) return;
    const std::string_view crate = crate_of(edge.from.text);
    Tally& tally = tallies_[crate];
    if (*definer == crate) {
      ++tally.own;
    } else {
      ++tally.foreign;
      tally.others.insert(*definer);
    }
  }

  void merge(TypeUses&& other) {
    for (auto& [crate, tally] : other.tallies_) {
      Tally& into = tallies_[crate];
      into.own += tally.own;
      into.foreign += tally.foreign;
      into.others.merge(tally.others);
    }
  }

  std::vector<Finding> findings() const {
    std::vector<std::string_view> crates;
    for (const auto& [crate, tally] : tallies_) {
      if (tally.foreign > 0) crates.push_back(crate);
    }
    std::ranges::sort(crates);
    std::vector<Finding> found;
    for (std::string_view crate : crates) {
      const Tally& tally = tallies_.at(crate);
      const std::uint64_t total = tally.own + tally.foreign;
      const double share = static_cast<double>(tally.foreign) / static_cast<double>(total);
      if (total > 11 && tally.others.size() > 2 && share > 0.3) {
        const double percent =
            round_half_even(100.0 * static_cast<double>(tally.foreign) / static_cast<double>(total));
        Finding finding;
        finding.what = fmt::format("{}% of its signature types belong to {} other crates",
                                   static_cast<std::int64_t>(percent), tally.others.size());
        finding.file = std::string(crate);
        found.push_back(std::move(finding));
      }
    }
    return found;
  }

 private:
  struct Tally {
    std::uint64_t own = 0;
    std::uint64_t foreign = 0;
    std::unordered_set<std::string_view> others;
  };
  std::unordered_map<std::string_view, Tally> tallies_;
};

// What the edges tell the rules to look up, but for the symbols that lie in test files.
struct EdgeFacts {
  std::unordered_set<std::string_view> binary_packages;
  std::unordered_set<std::string_view> checking_symbols;
  std::unordered_set<std::string_view> shell_spawners;
  std::unordered_set<std::string_view> excluded_symbols;  // placed by excluded evidence
  TypeDefiners definers;

  // Adds what later edges told, as reading them after these would have.
  void merge(EdgeFacts&& later) {
    binary_packages.merge(later.binary_packages);
    checking_symbols.merge(later.checking_symbols);
    shell_spawners.merge(later.shell_spawners);
    excluded_symbols.merge(later.excluded_symbols);
    definers.merge(later.definers);
  }
};

using EdgeRefs = std::vector<std::reference_wrapper<const Edge>>;

// Whether the rules judge edges of this kind one by one: the kinds `find_in` has a case for.
bool is_judged(EdgeKind kind) {
  switch (kind) {
    case EdgeKind::returns:
    case EdgeKind::silences:
    case EdgeKind::effect_exec:
    case EdgeKind::spawns:
    case EdgeKind::reads_env:
    case EdgeKind::param:
    case EdgeKind::discards:
    case EdgeKind::default_arm:
    case EdgeKind::spawn_arg:
    case EdgeKind::unsafe_at:
    case EdgeKind::interpolates:
      return true;
    default:
      return false;
  }
}

// What the rules look up while they walk the edges: what the edges told, and what the nodes
// did. Views point into the stream. The edges the rules judge and those that place symbols
// with evidence are listed as the one pass over all edges meets them: a few in ten of them,
// walked again without the rest.
struct Prepared : EdgeFacts {
  EdgeRefs judged;     // in stream order
  EdgeRefs placing;    // `contains` edges with evidence, in stream order
  std::unordered_set<std::string_view> test_files;
  std::vector<CountedFile> counted;  // sorted by path
  std::uint64_t lines = 0;
  double per_10k = 0.05;
  std::vector<Body> bodies;  // in stream order
  TestSymbols test_symbols;
  const std::vector<std::string>* exclude = nullptr;

  bool is_excluded_path(std::string_view path) const {
    return std::ranges::any_of(*exclude,
                               [&](const std::string& prefix) { return path.starts_with(prefix); });
  }

  // Excluded code is not scored: an edge whose evidence lies under an excluded prefix counts
  // for no rule, neither as a finding nor in a share's denominator.
  bool is_excluded(const Edge& edge) const {
    return !exclude->empty() && !edge.ev.empty() && is_excluded_path(edge.ev.front().file);
  }
};

void count_lines(const std::vector<const Node*>& files, Prepared& prepared) {
  for (const Node* file : files) {
    if (text_of(file->attrs, key::role) == "test") prepared.test_files.insert(file->id.text);
  }
  for (const Node* file : files) {
    if (prepared.test_files.contains(file->id.text)) continue;
    const std::string_view path = text_of(file->attrs, key::path);
    if (prepared.is_excluded_path(path)) continue;
    const std::uint64_t lines = non_negative(file->attrs, key::lines).value_or(0);
    prepared.counted.push_back({path, lines});
    prepared.lines += lines;
  }
  std::ranges::stable_sort(prepared.counted, {}, &CountedFile::path);
  prepared.per_10k = std::max(static_cast<double>(prepared.lines) / 10000.0, 0.05);
}

// A symbol that a file's `contains` edge places, with its `EndsFilter::bit_of`.
struct Placing {
  std::string_view symbol;
  std::size_t bit;
  bool by_test_file;
};

// What a run of edges tells the rules to look up, gathered on a core of its own; the runs are
// then added to `Prepared` in stream order.
struct EdgeRun {
  EdgeFacts facts;
  std::vector<Placing> placings;  // in stream order
  EdgeRefs judged;
  EdgeRefs placing;
};

// Calls `each(edge)` for the edges in order, asking for an edge's memory 16 edges ahead and
// for the texts it names 8 ahead: edges and texts lie scattered, and a core would otherwise
// wait on each in turn.
template <class Each>
void each_prefetched(std::span<const std::reference_wrapper<const Edge>> edges, const Each& each) {
  constexpr std::size_t edge_ahead = 16;
  constexpr std::size_t texts_ahead = 8;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (i + edge_ahead < edges.size()) __builtin_prefetch(&edges[i + edge_ahead].get());
    if (i + texts_ahead < edges.size()) {
      const Edge& ahead = edges[i + texts_ahead];
      __builtin_prefetch(ahead.from.text.data());
      __builtin_prefetch(ahead.to.text.data());
    }
    each(edges[i].get());
  }
}

// Adds what one edge tells to `run`; `test_files` answers whether a file is a test file.
void gather(const Edge& edge, const Prepared& prepared, RunMemo<std::unordered_set<std::string_view>>& test_files,
            EdgeRun& run) {
  EdgeFacts& facts = run.facts;
  const std::string_view from = edge.from.text;
  const std::string_view to = edge.to.text;
  if (is_judged(edge.kind)) run.judged.emplace_back(edge);
  switch (edge.kind) {
    case EdgeKind::contains:
      if (!edge.ev.empty()) run.placing.emplace_back(edge);
      if (to.starts_with(prefix::binary) && from.starts_with(prefix::package)) {
        facts.binary_packages.insert(without(from, prefix::package));
      } else if (to.starts_with(prefix::symbol) && from.starts_with(prefix::file)) {
        run.placings.push_back({to, EndsFilter::bit_of(to), test_files.contains(from)});
      }
      // A symbol's own span tells where it lies, nested methods included.
      if (to.starts_with(prefix::symbol) && prepared.is_excluded(edge)) {
        facts.excluded_symbols.insert(to);
      }
      break;
    case EdgeKind::calls:
      if (is_check(edge)) facts.checking_symbols.insert(from);
      break;
    case EdgeKind::spawns:
      if (!is_test_code(edge) && !prepared.is_excluded(edge) && is_shell(edge)) {
        facts.shell_spawners.insert(from);
      }
      break;
    case EdgeKind::defines:
      facts.definers.defines(edge);
      break;
    default:
      break;
  }
}

// The file nodes and the bodies, in stream order.
struct NodeFacts {
  std::vector<const Node*> files;
  std::vector<Body> bodies;
};

NodeFacts node_facts(const std::vector<std::reference_wrapper<const Node>>& nodes) {
  NodeFacts facts;
  read_in_parts<NodeFacts>(
      nodes,
      [](std::span<const std::reference_wrapper<const Node>> some) {
        NodeFacts part;
        for (const Node& node : some) {
          if (node.kind == NodeKind::file) part.files.push_back(&node);
          if (const std::string_view body = body_of(node); !body.empty()) {
            part.bodies.push_back({node.id.text, body});
          }
        }
        return part;
      },
      [&](NodeFacts part) {
        facts.files.insert(facts.files.end(), part.files.begin(), part.files.end());
        facts.bodies.insert(facts.bodies.end(), part.bodies.begin(), part.bodies.end());
      });
  return facts;
}

// One pass over the nodes and one over the edges gather what the rules look up.
Prepared prepare(const schema::RecordRefs& stream, const Config& config) {
  Prepared prepared;
  prepared.exclude = &config.exclude;
  NodeFacts nodes = node_facts(stream.nodes);
  prepared.bodies = std::move(nodes.bodies);
  count_lines(nodes.files, prepared);
  read_in_parts<EdgeRun>(
      stream.edges,
      [&](std::span<const std::reference_wrapper<const Edge>> some) {
        EdgeRun run;
        RunMemo test_files(prepared.test_files);
        each_prefetched(some, [&](const Edge& edge) { gather(edge, prepared, test_files, run); });
        return run;
      },
      [&](EdgeRun later) {
        prepared.merge(std::move(later.facts));
        prepared.judged.insert(prepared.judged.end(), later.judged.begin(), later.judged.end());
        prepared.placing.insert(prepared.placing.end(), later.placing.begin(), later.placing.end());
        for (const Placing& placing : later.placings) {
          prepared.test_symbols.place(placing.symbol, placing.bit, placing.by_test_file);
        }
      });
  return prepared;
}

Finding located(std::string what, std::string_view file) {
  Finding finding;
  finding.what = std::move(what);
  finding.file = std::string(file);
  return finding;
}

std::vector<Finding> duplicated_bodies(const Prepared& prepared) {
  // Groups in the order their first member appears, so the output is the same on every run.
  std::unordered_map<std::string_view, std::size_t> group_of;
  std::vector<std::vector<std::string_view>> groups;
  for (const auto& [symbol, body] : prepared.bodies) {
    if (prepared.test_symbols.contains(symbol) || prepared.excluded_symbols.contains(symbol)) continue;
    auto [found, inserted] = group_of.try_emplace(body, groups.size());
    if (inserted) groups.emplace_back();
    groups[found->second].push_back(symbol);
  }
  std::vector<Finding> found;
  for (const auto& members : groups) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      found.push_back(located(fmt::format("copy of {}", without(members.front(), prefix::symbol)),
                              without(members[i], prefix::symbol)));
    }
  }
  return found;
}

// Where a `contains` edge places a symbol: lines `from` to `to` of `file`.
struct Placed {
  std::string_view symbol;
  std::string_view file;
  std::uint32_t from;
  std::uint32_t to;
};

// The places that `contains` edges with evidence give symbols in the files `located` holds,
// in stream order.
template <class Located>
std::vector<Placed> placed_in(const EdgeRefs& placing, const Located& located) {
  std::vector<Placed> placed;
  read_in_parts<std::vector<Placed>>(
      placing,
      [&](std::span<const std::reference_wrapper<const Edge>> some) {
        std::vector<Placed> part;
        RunMemo is_located(located);
        for (const Edge& edge : some) {
          const schema::Evidence& evidence = edge.ev.front();
          const auto [start, last] = evidence.line;
          if (start == 0 || !is_located.contains(evidence.file)) continue;
          part.push_back({edge.to.text, evidence.file, start, std::max(start, last)});
        }
        return part;
      },
      [&](std::vector<Placed> part) { placed.insert(placed.end(), part.begin(), part.end()); });
  return placed;
}

// The item each symbol of `wanted` names: its name and kind, from the last node of its id
// that has a name.
std::unordered_map<std::string_view, Item> items_of(const std::vector<std::reference_wrapper<const Node>>& nodes,
                                                    const FilteredSet& wanted) {
  std::unordered_map<std::string_view, Item> items;
  read_in_parts<std::vector<const Node*>>(
      nodes,
      [&](std::span<const std::reference_wrapper<const Node>> some) {
        std::vector<const Node*> part;
        for (const Node& node : some) {
          if (node.kind == NodeKind::symbol && wanted.contains(node.id.text)) part.push_back(&node);
        }
        return part;
      },
      [&](std::vector<const Node*> part) {
        for (const Node* node : part) {
          const std::string_view name = text_of(node->attrs, key::name);
          if (name.empty()) continue;
          const auto kind = node->attrs.find(key::lang_kind);
          items.insert_or_assign(node->id.text,
                                 Item{std::string(name),
                                      kind != node->attrs.end() && kind->second.is_string()
                                          ? kind->second.get<std::string>()
                                          : std::string("item"),
                                      0, 0});
        }
      });
  return items;
}

// Gives each located finding the narrowest symbol span of its file that holds its line; of
// equally wide spans the first added. Only the files with located findings are looked at, and
// one sweep per file keeps this linear up to sorting.
void attribute_items(const schema::RecordRefs& stream, const EdgeRefs& placing,
                     std::map<std::string, Measure>& measures) {
  std::unordered_map<std::string_view, std::vector<Finding*>> located;
  for (auto& [id, measure] : measures) {
    for (Finding& finding : measure.findings) {
      if (finding.line != 0) located[finding.file].push_back(&finding);
    }
  }
  if (located.empty()) return;

  // The spans that edges give symbols in those files, then the symbols they name.
  const std::vector<Placed> placed = placed_in(placing, located);
  FilteredSet wanted;
  for (const Placed& place : placed) wanted.insert(place.symbol);
  const std::unordered_map<std::string_view, Item> symbols = items_of(stream.nodes, wanted);
  struct Span {
    const Item* symbol;
    std::uint32_t from;
    std::uint32_t to;
    std::size_t order;
  };
  std::unordered_map<std::string_view, std::vector<Span>> spans;
  std::size_t order = 0;
  for (const Placed& place : placed) {
    const auto symbol = symbols.find(place.symbol);
    if (symbol == symbols.end()) continue;
    spans[place.file].push_back({&symbol->second, place.from, place.to, order++});
  }

  for (auto& [file, findings] : located) {
    const auto of_file = spans.find(file);
    if (of_file == spans.end()) continue;
    std::vector<Span>& file_spans = of_file->second;
    std::ranges::stable_sort(file_spans, {}, &Span::from);
    std::ranges::stable_sort(findings, {}, &Finding::line);
    // Spans that have opened by the current line, narrowest first; those already closed are
    // dropped when they reach the front, since lines only grow.
    std::set<std::tuple<std::uint32_t, std::size_t, const Span*>> open;
    std::size_t next = 0;
    for (Finding* finding : findings) {
      while (next < file_spans.size() && file_spans[next].from <= finding->line) {
        const Span& span = file_spans[next++];
        open.emplace(span.to - span.from, span.order, &span);
      }
      while (!open.empty() && std::get<2>(*open.begin())->to < finding->line) {
        open.erase(open.begin());
      }
      if (open.empty()) continue;
      const Span& span = *std::get<2>(*open.begin());
      finding->item = Item{span.symbol->name, span.symbol->kind, span.from, span.to};
    }
  }
}

// What the rules find in a run of edges, on a core of its own: the findings of each rule in
// stream order, and the counts its shares are made of.
struct EdgeFindings {
  std::map<std::string, std::vector<Finding>> by_rule;
  std::uint64_t params = 0;
  std::uint64_t bare_params = 0;
  std::uint64_t spawn_candidates = 0;
  TypeUses types;

  // Adds what a later run of edges found.
  void add(EdgeFindings&& later) {
    for (auto& [rule, findings] : later.by_rule) {
      std::vector<Finding>& into = by_rule[rule];
      into.insert(into.end(), std::make_move_iterator(findings.begin()), std::make_move_iterator(findings.end()));
    }
    params += later.params;
    bare_params += later.bare_params;
    spawn_candidates += later.spawn_candidates;
    types.merge(std::move(later.types));
  }
};

EdgeFindings find_in(std::span<const std::reference_wrapper<const Edge>> edges, const Prepared& prepared) {
  EdgeFindings found;
  std::vector<Finding>& result_string = found.by_rule["result-string-density"];
  std::vector<Finding>& broad_silencing = found.by_rule["broad-lint-silencing"];
  std::vector<Finding>& undocumented = found.by_rule["undocumented-suppressions"];
  std::vector<Finding>& exit_in_library = found.by_rule["exit-in-library"];
  std::vector<Finding>& env_spawn = found.by_rule["env-controlled-spawn"];
  std::vector<Finding>& shell_invocation = found.by_rule["shell-invocation"];
  std::vector<Finding>& unproven = found.by_rule["unproven-spawn-targets"];
  std::vector<Finding>& discarded = found.by_rule["discarded-check"];
  std::vector<Finding>& default_allow = found.by_rule["default-allow-dispatch"];
  std::vector<Finding>& shell_unchecked = found.by_rule["shell-argument-unchecked"];
  std::vector<Finding>& permission = found.by_rule["permission-granting-argument"];
  std::vector<Finding>& send_sync = found.by_rule["unbounded-send-sync"];
  std::vector<Finding>& hand_json = found.by_rule["hand-built-json"];
  for (const Edge& edge : edges) {
    if (prepared.is_excluded(edge)) continue;
    switch (edge.kind) {
      case EdgeKind::returns: {
        if (returns_string_error_ignoring_spaces(edge.to.text) &&
            !prepared.test_symbols.contains(edge.from.text)) {
          result_string.push_back(finding("returns Result<_, String>", edge));
        }
        found.types.uses(edge, prepared.definers);
        break;
      }
      case EdgeKind::silences:
        if (attr(edge, key::scope) != "crate") break;
        if (attr(edge, key::breadth) == "broad") {
          broad_silencing.push_back(
              finding(fmt::format("crate-wide allow({})", attr(edge, key::lint)), edge));
        }
        if (!edge.attrs.contains(key::documented)) {
          undocumented.push_back(
              finding(fmt::format("allow({}) with no reason", attr(edge, key::lint)), edge));
        }
        break;
      case EdgeKind::effect_exec:
        if (!is_test_code(edge) && edge.from.text.starts_with(prefix::symbol) &&
            !prepared.binary_packages.contains(crate_of(edge.from.text))) {
          exit_in_library.push_back(finding("library ends the process", edge));
        }
        break;
      case EdgeKind::spawns:
      case EdgeKind::reads_env: {
        if (is_test_code(edge)) break;
        const bool spawns = edge.kind == EdgeKind::spawns;
        const std::string_view via = attr(edge, key::via);
        if (spawns && via == "env") {
          env_spawn.push_back(
              finding(fmt::format("spawn target from ${}", attr(edge, key::env_var)), edge));
        }
        if (spawns && mentions_shell(edge.to.text)) {
          shell_invocation.push_back(
              finding(fmt::format("spawns {}", without(edge.to.text, prefix::process)), edge));
        }
        ++found.spawn_candidates;
        if (!via.empty() && via != "literal") {
          unproven.push_back(finding(fmt::format("target unproven ({})", via), edge));
        }
        break;
      }
      case EdgeKind::param:
        if (!prepared.test_symbols.contains(edge.from.text)) {
          ++found.params;
          const std::string_view type = edge.to.text;
          if (type == "type:String" || type == "type:&String" || type == "type:&str") ++found.bare_params;
        }
        found.types.uses(edge, prepared.definers);
        break;
      case EdgeKind::discards:
        if (!is_test_code(edge) && is_check(edge)) {
          discarded.push_back(finding(
              fmt::format("{}(..) called, answer discarded", without(edge.to.text, prefix::external)), edge));
        }
        break;
      case EdgeKind::default_arm:
        if (!is_test_code(edge) && is_bool(edge.attrs, key::empty, true) &&
            prepared.checking_symbols.contains(edge.from.text)) {
          default_allow.push_back(
              finding(fmt::format("{} arms check; the catch-all does nothing",
                                  non_negative(edge.attrs, key::arms).value_or(0)),
                      edge));
        }
        break;
      case EdgeKind::spawn_arg:
        if (is_test_code(edge)) break;
        if (attr(edge, key::via) == "unresolved" && prepared.shell_spawners.contains(edge.from.text)) {
          shell_unchecked.push_back(
              finding("a shell, handed an argument that was not resolved", edge));
        }
        if (grants_permission(attr(edge, key::value))) {
          permission.push_back(
              finding(fmt::format("passes {}", attr(edge, key::value)), edge));
        }
        break;
      case EdgeKind::unsafe_at: {
        const std::string_view trait = attr(edge, key::trait);
        if (!is_test_code(edge) && attr(edge, key::form) == "unsafe impl" &&
            (trait == "Send" || trait == "Sync") && is_bool(edge.attrs, key::bounded, false)) {
          send_sync.push_back(
              finding(fmt::format("unsafe impl {} with no Send or Sync bound", trait), edge));
        }
        break;
      }
      case EdgeKind::interpolates:
        if (!is_test_code(edge)) {
          hand_json.push_back(
              finding(fmt::format("{}! builds the object", attr(edge, key::via)), edge));
        }
        break;
      default:
        break;
    }
  }

  return found;
}

}  // namespace

Finding finding(std::string what, const Edge& edge) {
  Finding result;
  result.what = std::move(what);
  if (!edge.ev.empty()) {
    const schema::Evidence& evidence = edge.ev.front();
    result.file = evidence.file;
    result.line = evidence.line.first;
    result.col = evidence.col;
  }
  return result;
}

std::string_view attr(const Edge& edge, std::string_view key) { return text_of(edge.attrs, key); }

Metrics Metrics::compute(const schema::RecordRefs& stream, const Config& config) {
  const Prepared prepared = prepare(stream, config);
  Metrics metrics;
  metrics.lines = prepared.lines;
  metrics.per_10k = prepared.per_10k;
  auto& m = metrics.measures;
  Measure& duplicated = m["duplicated-bodies"];
  Measure& bare_strings = m["bare-string-params"];
  Measure& unproven = m["unproven-spawn-targets"];
  Measure& oversized = m["oversized-files"];
  Measure& line_share = m["oversized-line-share"];
  Measure& scatter = m["crate-type-scatter"];

  EdgeFindings found;
  read_in_parts<EdgeFindings>(
      prepared.judged, [&](std::span<const std::reference_wrapper<const Edge>> some) { return find_in(some, prepared); },
      [&](EdgeFindings later) { found.add(std::move(later)); });
  // Every run names each of its rules: each has a measure, with findings or none.
  for (auto& [rule, findings] : found.by_rule) m[rule].findings = std::move(findings);

  duplicated.findings = duplicated_bodies(prepared);

  const std::uint64_t file_limit = line_limit(config, "oversized-files");
  for (const CountedFile& file : prepared.counted) {
    if (file.lines > file_limit) {
      oversized.findings.push_back(located(
          fmt::format("{} lines, over the {}-line standard", file.lines, file_limit), file.path));
    }
  }
  const std::uint64_t share_limit = line_limit(config, "oversized-line-share");
  std::uint64_t oversized_lines = 0;
  for (const CountedFile& file : prepared.counted) {
    if (file.lines > share_limit) oversized_lines += file.lines;
  }

  scatter.findings = found.types.findings();

  for (auto& [id, measure] : m) {
    measure.value = static_cast<double>(measure.findings.size()) / metrics.per_10k;
  }
  bare_strings.value =
      found.params == 0 ? 0.0 : static_cast<double>(found.bare_params) / static_cast<double>(found.params);
  unproven.value = found.spawn_candidates == 0 ? 0.0
                                         : static_cast<double>(unproven.findings.size()) /
                                               static_cast<double>(found.spawn_candidates);
  line_share.value = metrics.lines == 0 ? 0.0
                                        : static_cast<double>(oversized_lines) /
                                              static_cast<double>(metrics.lines);

  attribute_items(stream, prepared.placing, m);
  return metrics;
}

}  // namespace tevo::score
