#include "engine/rust/extract.hpp"

#include <algorithm>
#include <ranges>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "engine/base/parallel.hpp"
#include "engine/rust/layout.hpp"
#include "engine/rust/manifest.hpp"
#include "engine/rust/visit.hpp"
#include "engine/schema/digest.hpp"
#include "engine/schema/names.hpp"
#include "engine/schema/writer.hpp"

namespace tevo::rust::extract {
namespace {

using nlohmann::json;
using schema::Edge;
using schema::EdgeKind;
using schema::Id;
using schema::NodeKind;

const std::string* string_at(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

bool kind_has(const json& target, std::initializer_list<std::string_view> kinds) {
  auto found = target.find("kind");
  if (found == target.end() || !found->is_array()) return false;
  return std::ranges::any_of(*found, [&kinds](const json& kind) {
    return kind.is_string() && std::ranges::find(kinds, kind.get_ref<const std::string&>()) != kinds.end();
  });
}

const json& packages_of(const json& metadata) {
  static const json none = json::array();
  auto found = metadata.find("packages");
  return found != metadata.end() && found->is_array() ? *found : none;
}

std::string crate_name(std::string name) {
  std::ranges::replace(name, '-', '_');
  return name;
}

std::uint64_t line_count(std::string_view text) {
  const auto breaks = static_cast<std::uint64_t>(std::ranges::count(text, '\n'));
  return breaks + (!text.empty() && !text.ends_with('\n') ? 1 : 0);
}

struct Layout {
  std::string folder;
  std::vector<std::string> excluded;
};

// Each named package's folder, and the folders of the packages nested in it (all others
// for a package at the root), whose files it must not take.
std::vector<Layout> layouts_of(const json& packages) {
  std::vector<Layout> layouts;
  for (const json& package : packages) {
    if (string_at(package, "name") == nullptr) continue;
    const std::string* manifest = string_at(package, "manifest_path");
    layouts.push_back({manifest ? parent_of(*manifest) : "", {}});
  }
  for (Layout& layout : layouts) {
    for (const Layout& other : layouts) {
      const bool nested = layout.folder.empty() ||
                          (other.folder.size() > layout.folder.size() && other.folder.starts_with(layout.folder) &&
                           other.folder[layout.folder.size()] == '/');
      if (other.folder != layout.folder && nested) layout.excluded.push_back(other.folder);
    }
  }
  return layouts;
}

// The package, binary, dependency and folder facts of one package.
Result<void> write_package(schema::Writer& writer, const vfs::Vfs& files, const json& package,
                           const std::string& name, const std::map<std::string, std::string>& crates) {
  const Id id = Id::package(name);
  const std::string* version = string_at(package, "version");
  if (auto written = writer.node(schema::Node(id, NodeKind::package).attr(schema::key::name, name).attr(schema::key::version, version ? *version : "")); !written) {
    return written;
  }

  if (auto targets = package.find("targets"); targets != package.end() && targets->is_array()) {
    for (const json& target : *targets) {
      if (!target.is_object() || !kind_has(target, {"bin"})) continue;
      const std::string* binary = string_at(target, "name");
      const std::string binary_name = binary ? *binary : name;
      const Id binary_id(std::string(schema::prefix::binary) + binary_name);
      if (auto written = writer.node(schema::Node(binary_id, NodeKind::binary).attr(schema::key::name, binary_name)); !written) return written;
      if (auto written = writer.edge(Edge(EdgeKind::contains, id, binary_id)); !written) return written;
    }
  }

  const std::string* manifest_path = string_at(package, "manifest_path");
  const std::string manifest = manifest_path ? std::string(files.read(*manifest_path).value_or("")) : "";
  if (auto dependencies = package.find("dependencies"); dependencies != package.end() && dependencies->is_array()) {
    for (const json& dependency : *dependencies) {
      const std::string* dependency_name = string_at(dependency, "name");
      if (dependency_name == nullptr) continue;
      Id target;
      if (auto crate = crates.find(crate_name(*dependency_name)); crate != crates.end()) {
        target = Id(crate->second);
      } else {
        target = Id::external(*dependency_name);
        if (auto written = writer.node(schema::Node(target, NodeKind::external).attr(schema::key::name, *dependency_name)); !written) {
          return written;
        }
      }
      const std::string* kind = string_at(dependency, "kind");
      const std::uint32_t line = manifest_line(manifest, *dependency_name).value_or(1);
      if (auto written = writer.edge(Edge(EdgeKind::depends_on, id, target)
                                         .attr(schema::key::kind, kind ? *kind : "normal")
                                         .evidence(schema::Evidence::at(manifest_path ? *manifest_path : "", line, line)));
          !written) {
        return written;
      }
    }
  }

  const std::string folder = manifest_path ? parent_of(*manifest_path) : "";
  const Id folder_id = Id::directory(folder);
  if (auto written = writer.node(schema::Node(folder_id, NodeKind::directory).attr(schema::key::path, folder)); !written) return written;
  return writer.edge(Edge(EdgeKind::contains, id, folder_id));
}


// Every selected file of every named package, in package then file order.
struct Selection {
  std::vector<prepass::SelectedFile> files;
  std::vector<std::size_t> package_of;  // index into the named packages
  std::vector<std::string> package_ids;
};

// The edition the manifest reader wrote for the package; 2015, cargo's default, without one.
syntax::Edition edition_of(const json& package) {
  const std::string* edition = string_at(package, "edition");
  return edition == nullptr ? syntax::Edition::rust2015 : parse::edition_named(*edition);
}

Selection select(const vfs::Vfs& files, const json& packages) {
  Selection selection;
  const std::vector<Layout> layouts = layouts_of(packages);
  std::size_t index = 0;
  for (const json& package : packages) {
    const std::string* name = string_at(package, "name");
    if (name == nullptr) continue;
    const Layout& layout = layouts[index];
    const syntax::Edition edition = edition_of(package);
    for (auto& file : prepass::files_of(files, source_roots(package, layout.folder), layout.excluded)) {
      if (!files.contains(file.path)) continue;
      file.edition = edition;
      selection.files.push_back(std::move(file));
      selection.package_of.push_back(index);
    }
    selection.package_ids.push_back(std::string(schema::prefix::package) + *name);
    ++index;
  }
  return selection;
}

// The files' first passes gathered in order: each core copies (or moves) a run of files into a
// part of its own, and the parts are moved together, which splices most of what they hold.
prepass::PackageFacts gathered_in_order(const std::vector<prepass::PackageFacts*>& first_passes, bool copy,
                                        unsigned threads) {
  prepass::PackageFacts gathered;
  constexpr std::size_t stack_bytes = std::size_t{1} << 20;
  in_runs<prepass::PackageFacts>(
      first_passes.size(), threads, stack_bytes,
      [&](std::size_t begin, std::size_t end) {
        prepass::PackageFacts some;
        for (std::size_t i = begin; i < end; ++i) {
          if (copy) {
            some.merge(std::as_const(*first_passes[i]));
          } else {
            some.merge(std::move(*first_passes[i]));
          }
        }
        return some;
      },
      [&](prepass::PackageFacts some) { gathered.merge(std::move(some)); });
  return gathered;
}

// The first pass a read gives: none when its file was left out.
const prepass::PackageFacts& first_pass_of(const FileRead& read) {
  static const prepass::PackageFacts none;
  return read.file ? read.facts : none;
}

// Beyond this many names whose facts changed, gathering the first pass again whole is quicker
// than looking each name up in every file.
constexpr std::size_t most_names_regathered = 64;

// Gathers the first pass again, in place, under `names` only: `files` are the last run's in its
// order, and only those names' facts changed. The environment reads are spread over callers
// again only when they or the calls changed. Answers the names whose look-ups may answer
// otherwise now.
std::set<std::string> regathered(Reads& reads, const std::vector<const prepass::PackageFacts*>& files,
                                 prepass::PackageFacts::Names names) {
  prepass::PackageFacts& gathered = *reads.gathered;
  prepass::PackageFacts::Names env;
  env.env_reads.swap(names.env_reads);
  env.env_capped.swap(names.env_capped);
  prepass::PackageFacts::Names changed = gathered.regather(names, files);
  std::set<std::string> looked_up;
  for (auto* kind : {&changed.fn_names, &changed.consts, &changed.literal_fns}) looked_up.merge(*kind);
  if (reads.unresolved_env.regather(env, files).size() == 0 && changed.calls.empty()) return looked_up;
  prepass::PackageFacts before;
  before.env_reads = std::exchange(gathered.env_reads, reads.unresolved_env.env_reads);
  before.env_capped = std::exchange(gathered.env_capped, reads.unresolved_env.env_capped);
  gathered.resolve();
  looked_up.merge(gathered.changed_env_names(before));
  return looked_up;
}

// Drops what the journals that look up any of `changed` wrote ahead, to be written again.
void rewrite_looking_up(const std::set<std::string>& changed, const std::vector<schema::Journal*>& journals,
                        schema::DigestSet& gone) {
  for (schema::Journal* journal : journals) {
    if (journal->ahead && std::ranges::any_of(journal->looks_up, [&changed](const std::string& name) { return changed.contains(name); })) {
      schema::Writer::forget(*journal->ahead, gone);
      journal->ahead.reset();
    }
  }
}

// Walks of a syntax tree recurse up to `syntax::deepest_nesting` levels: measured at under
// 2 MiB of stack for 5 000 levels, whatever the shape of the nesting; sanitizers need several
// times that.
constexpr std::size_t parsing_stack_bytes = std::size_t{32} << 20;

// Parses a file once, gathers its first pass, and visits it into a journal whose workspace
// lookups wait for `workspace` to be complete.
FileRead read_file(const vfs::Vfs& files, const prepass::SelectedFile& selected, const std::string& package,
                   const std::map<std::string, std::string>& crates, const prepass::PackageFacts& workspace,
                   const Options& options, schema::Journal::Form form) {
  // A thread keeps its parser from file to file, the one asked for made on first use.
  thread_local syntax::Parser own;
  thread_local syntax::Parser (*made_by)() = nullptr;
  thread_local std::optional<syntax::Parser> asked;
  if (options.new_parser && made_by != options.new_parser) {
    asked.emplace(options.new_parser());
    made_by = options.new_parser;
  }
  syntax::Parser& parser = options.new_parser ? *asked : own;
  if (options.on_file) options.on_file();
  prepass::ParsedOutcome outcome = prepass::parse_selected(files, selected, parser);
  FileRead read;
  read.errors = std::move(outcome.errors);
  if (!outcome.file) {
    if (outcome.failure) read.left_out = LeftOut{selected.path, std::move(*outcome.failure)};
    return read;
  }
  const prepass::ParsedFile& file = *outcome.file;
  read.partly_read = std::move(outcome.partly_read);
  read.facts = prepass::PackageFacts::gather_file(file.path, file.syntax);

  read.journal.form = form;
  schema::Writer writer(read.journal);
  const Id package_id(package);
  const std::string folder = parent_of(file.path);
  const Id folder_id = Id::directory(folder);
  const Id file_id = Id::file(file.path);
  (void)writer.node(schema::Node(folder_id, NodeKind::directory).attr(schema::key::path, folder));
  (void)writer.edge(Edge(EdgeKind::contains, package_id, folder_id));
  schema::Node node =
      schema::Node(file_id, NodeKind::file).attr(schema::key::path, file.path).attr(schema::key::lines, line_count(file.syntax.text()));
  if (file.is_test) node = std::move(node).attr(schema::key::role, "test");
  (void)writer.node(node);
  (void)writer.edge(Edge(EdgeKind::contains, folder_id, file_id));

  visit::FileVisitor visitor(writer, package, file.path, file.module, file.is_test, crates,
                             read.facts.aliases_for(file.path), workspace, parser);
  visitor.record_silencing(file_id, syntax::inner_attributes(file.syntax.root()), "crate");
  visitor.visit_file(file.syntax);
  // A walk cut short at the nesting limit saw part of the file: leave all of it out.
  if (auto too_deep = file.syntax.nesting_error()) {
    read.errors.push_back(fmt::format("{}: {}", file.path, *too_deep));
    FileRead left;
    left.errors = std::move(read.errors);
    left.left_out = LeftOut{file.path, *too_deep};
    return left;
  }
  read.file = SourceFile{file.path, file.module, file.is_test};
  // Kept until the stream is written, and perhaps for the next run: no room to spare.
  read.journal.records.nodes.shrink_to_fit();
  read.journal.records.edges.shrink_to_fit();
  read.journal.entries.shrink_to_fit();
  read.journal.deferred.shrink_to_fit();
  read.journal.looks_up.shrink_to_fit();
  return read;
}

// Roughly what a read holds: its records with their texts, its journal's bookkeeping and its
// first pass. Texts short enough for the string itself cost nothing more.
std::size_t footprint(const FileRead& read) {
  constexpr std::size_t tree_node = 48;  // a map or set entry's own bytes beside its value
  // A deferred write's captures (an edge or a provenance) and what it writes ahead: at most
  // about a kilobyte.
  constexpr std::size_t captures = 1024;
  const auto text = [](const std::string& value) { return value.capacity() > 15 ? value.capacity() + 1 : 0; };
  const auto texts = [&](const auto& values) {
    std::size_t bytes = 0;
    for (const std::string& value : values) bytes += sizeof(value) + text(value);
    return bytes;
  };
  const auto attrs = [&](const schema::Attrs& all) {
    std::size_t bytes = 0;
    for (const auto& [key, value] : all) {
      bytes += tree_node + sizeof(key) + sizeof(value) + text(key);
      if (value.is_string()) bytes += sizeof(std::string) + text(value.get_ref<const std::string&>());
    }
    return bytes;
  };
  std::size_t bytes = sizeof(read);
  for (const schema::Node& node : read.journal.records.nodes) bytes += sizeof(node) + text(node.id.text) + attrs(node.attrs);
  for (const schema::Edge& edge : read.journal.records.edges) {
    bytes += sizeof(edge) + text(edge.from.text) + text(edge.to.text) + attrs(edge.attrs);
    for (const schema::Evidence& evidence : edge.ev) bytes += sizeof(evidence) + text(evidence.file) + text(evidence.extractor);
  }
  bytes += read.journal.text.capacity() + read.journal.entries.size() * sizeof(schema::Journal::Entry);
  bytes += read.journal.deferred.size() * (sizeof(read.journal.deferred.front()) + captures) + texts(read.journal.looks_up);
  const prepass::PackageFacts& facts = read.facts;
  for (const auto& [path, aliases] : facts.aliases) {
    bytes += tree_node + sizeof(path) + text(path);
    for (const auto& [name, full] : aliases) bytes += tree_node + sizeof(name) * 2 + text(name) + text(full);
  }
  for (const auto* named : {&facts.consts, &facts.literal_fns}) {
    for (const auto& [name, value] : *named) bytes += tree_node + sizeof(name) * 2 + text(name) + text(value);
  }
  for (const auto* lists : {&facts.calls, &facts.env_reads}) {
    for (const auto& [name, values] : *lists) bytes += tree_node + sizeof(name) + sizeof(values) + text(name) + texts(values);
  }
  for (const auto* names : {&facts.env_capped, &facts.fn_names}) bytes += names->size() * tree_node + texts(*names);
  for (const std::string& error : read.errors) bytes += sizeof(error) + text(error);
  for (const PartlyRead& partly : read.partly_read) bytes += sizeof(partly) + text(partly.path) + text(partly.item);
  return bytes;
}

// Writes the header, then each package's facts in metadata order followed by its files'
// journals, in the writer's form: records are joined at once, lines taken one journal after
// another, `written` hearing after each. A failure of `written` ends the run.
Result<Stats> write_all(const vfs::Vfs& files, Prepared& prepared, schema::Writer& writer, schema::Journal::Form form,
                        const std::function<Result<void>()>& written) {
  if (auto header = writer.fact(schema::Fact::header("rust", files.root())); !header) return fail(header.error());

  // Each package's own facts go in a journal ahead of its files' journals; kept reads keep it
  // too, to be referred to until the next run.
  Stats stats;
  std::vector<schema::Journal*> journals;
  std::size_t file = 0;
  std::size_t index = 0;
  for (const json& package : packages_of(prepared.metadata)) {
    const std::string* name = string_at(package, "name");
    if (name == nullptr) continue;
    ++stats.packages;
    schema::Journal& facts = prepared.reads.packages.emplace_back();
    facts.form = form;
    schema::Writer into(facts);
    if (auto own = write_package(into, files, package, *name, prepared.reads.crates); !own) return fail(own.error());
    journals.push_back(&facts);
    for (std::size_t count = prepared.packages[index++].second.size(); count > 0; --count, ++stats.files) {
      journals.push_back(prepared.journals[file++]);
    }
  }
  writer.reserve_for(journals);
  if (form == schema::Journal::Form::records) {
    if (auto joined = writer.join(journals); !joined) return fail(joined.error());
  } else {
    for (schema::Journal* journal : journals) {
      if (auto taken = writer.take(*journal); !taken) return fail(taken.error());
      *journal = {};  // taken: its memory can go
      if (auto heard = written(); !heard) return fail(heard.error());
    }
  }
  if (auto heard = written(); !heard) return fail(heard.error());  // a workspace without packages
  stats.errors = std::move(prepared.errors);
  stats.left_out = std::move(prepared.left_out);
  stats.partly_read = std::move(prepared.partly_read);
  stats.parsed = prepared.parsed;
  stats.nodes = writer.node_count();
  stats.edges = writer.edge_count();
  return stats;
}

}  // namespace

unsigned thread_count(const Options& options) {
  if (options.threads > 0) return options.threads;
  return std::max(1U, std::thread::hardware_concurrency());
}

std::vector<prepass::SourceRoot> source_roots(const json& package, std::string_view folder) {
  std::vector<prepass::SourceRoot> roots;
  if (auto targets = package.find("targets"); targets != package.end() && targets->is_array()) {
    for (const json& target : *targets) {
      const std::string* source = string_at(target, "src_path");
      if (source == nullptr || kind_has(target, {"custom-build"})) continue;
      std::string root = parent_of(*source);
      const bool taken = std::ranges::any_of(roots, [&root](const prepass::SourceRoot& listed) { return listed.folder == root; });
      if (!taken) roots.push_back({std::move(root), kind_has(target, {"test", "bench", "example"})});
    }
  }
  if (roots.empty()) roots.push_back({folder.empty() ? "src" : std::string(folder) + "/src", false});
  return roots;
}

std::optional<std::uint32_t> manifest_line(std::string_view text, std::string_view name) {
  constexpr std::string_view blanks = " \t\r\f\v";
  const auto trim_start = [blanks](std::string_view line) {
    line.remove_prefix(std::min(line.find_first_not_of(blanks), line.size()));
    return line;
  };
  std::uint32_t number = 0;
  for (auto piece : std::views::split(text, '\n')) {
    ++number;
    const std::string_view line = trim_start(std::string_view(piece.begin(), piece.end()));
    if (line.starts_with(name)) {
      const std::string_view rest = trim_start(line.substr(name.size()));
      if (rest.starts_with('=') || rest.starts_with('.')) return number;
    }
    if (line.starts_with('[') && line.find(name) != std::string_view::npos) return number;
  }
  return std::nullopt;
}

Prepared prepare_reporting(const vfs::Vfs& files, manifest::Workspace workspace, const Options& options,
                           schema::Journal::Form form, Reads reads, bool keep) {
  Prepared prepared;
  prepared.left_out = std::move(workspace.left_out);
  for (const std::string& path : files.not_utf8()) prepared.left_out.push_back({path, "not valid UTF-8"});
  json& metadata = workspace.metadata;
  const json& packages = packages_of(metadata);
  std::map<std::string, std::string> crates;
  for (const json& package : packages) {
    if (const std::string* name = string_at(package, "name")) crates[crate_name(*name)] = std::string(schema::prefix::package) + *name;
  }
  const Selection selection = select(files, packages);
  if (options.on_total) options.on_total(selection.files.size());
  for (const auto& id : selection.package_ids) prepared.packages.emplace_back(id, std::vector<SourceFile>{});

  // A visit resolves the file's imports against the crates, so reads hold for theirs only.
  if (reads.crates != crates) {
    reads.files.clear();
    reads.crates = std::move(crates);
  }
  const auto key_of = [&](std::size_t i) {
    return std::pair(selection.package_ids[selection.package_of[i]], selection.files[i].path);
  };
  std::vector<const Reads::Kept*> before(selection.files.size(), nullptr);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (auto found = reads.files.find(key_of(i)); found != reads.files.end()) before[i] = &found->second;
  }

  // Each file's read, or none where the kept one still holds. The kept reads are only looked
  // at while the threads run; every journal is kept until the stream is written, so no window
  // on finished files would bound memory: it would only hold threads back behind a large file.
  struct Outcome {
    std::uint64_t digest = 0;
    std::optional<FileRead> read;
    std::size_t bytes = 0;
  };
  std::vector<Outcome> outcomes(selection.files.size());
  const auto same_place = [&](const Reads::Kept& kept, const prepass::SelectedFile& selected) {
    return kept.selected.root == selected.root && kept.selected.is_test == selected.is_test &&
           kept.selected.edition == selected.edition;
  };
  // A text taken over unread is the one its kept read was made from: no thread need look at it.
  std::vector<std::size_t> to_read;
  for (std::size_t i = 0; i < selection.files.size(); ++i) {
    const prepass::SelectedFile& selected = selection.files[i];
    if (before[i] != nullptr && files.carried(selected.path) && same_place(*before[i], selected)) {
      outcomes[i].digest = before[i]->digest;
      if (options.on_file) options.on_file();
    } else {
      to_read.push_back(i);
    }
  }
  in_order<Outcome>(
      to_read.size(), thread_count(options), to_read.size(), parsing_stack_bytes,
      [&](std::size_t n) {
        const std::size_t i = to_read[n];
        const prepass::SelectedFile& selected = selection.files[i];
        const Reads::Kept* kept = before[i];
        Outcome outcome{keep ? schema::digest(files.read(selected.path).value_or("")) : 0, std::nullopt, 0};
        if (kept != nullptr && kept->digest == outcome.digest && same_place(*kept, selected)) {
          if (options.on_file) options.on_file();
          return outcome;
        }
        outcome.read = read_file(files, selected, key_of(i).first, reads.crates, *reads.gathered, options, form);
        if (keep) outcome.bytes = footprint(*outcome.read);
        return outcome;
      },
      [&](std::size_t n, Outcome outcome) { outcomes[to_read[n]] = std::move(outcome); });

  // The reads of the files selected now, the kept ones moved over where they stand; those of
  // files gone go with the old map.
  std::map<std::pair<std::string, std::string>, Reads::Kept> now;
  std::vector<FileRead*> in_order_read(selection.files.size());
  reads.bytes = 0;
  std::size_t parsed = 0;
  // Whether the files are the last run's, in its order; then what the files parsed again
  // change in the first pass.
  bool same_files = keep && reads.files.size() == selection.files.size();
  prepass::PackageFacts::Names changed_facts;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    Outcome& outcome = outcomes[i];
    same_files = same_files && before[i] != nullptr && before[i]->place == i;
    auto placed = now.end();
    if (outcome.read) {
      ++parsed;
      if (same_files) changed_facts.add_differing(first_pass_of(*outcome.read), first_pass_of(before[i]->read));
      placed = now.insert_or_assign(key_of(i), Reads::Kept{outcome.digest, selection.files[i], outcome.bytes,
                                                           std::move(*outcome.read)}).first;
    } else {
      placed = now.insert(reads.files.extract(key_of(i))).position;
    }
    reads.bytes += placed->second.bytes;
    placed->second.place = i;
    in_order_read[i] = &placed->second.read;
  }
  // What is left of the old map is gone or read again.
  for (const auto& [key, kept] : reads.files) schema::Writer::forget(kept.read.journal, reads.gone);
  reads.files = std::move(now);

  // The first pass gathered again over every file, in order.
  std::vector<prepass::PackageFacts*> first_passes;
  for (std::size_t i = 0; i < in_order_read.size(); ++i) {
    FileRead& read = *in_order_read[i];
    if (keep) {
      std::ranges::copy(read.errors, std::back_inserter(prepared.errors));
      if (read.left_out) prepared.left_out.push_back(*read.left_out);
      std::ranges::copy(read.partly_read, std::back_inserter(prepared.partly_read));
    } else {
      std::ranges::move(read.errors, std::back_inserter(prepared.errors));
      if (read.left_out) prepared.left_out.push_back(std::move(*read.left_out));
      std::ranges::move(read.partly_read, std::back_inserter(prepared.partly_read));
    }
    if (!read.file) continue;
    first_passes.push_back(&read.facts);
    prepared.packages[selection.package_of[i]].second.push_back(*read.file);
    prepared.journals.push_back(&read.journal);
  }
  // A kept journal's deferred writes stand where what they look up is as it was; the others
  // are written ahead again. The journals look for the first pass at one address.
  if (same_files && changed_facts.size() <= most_names_regathered) {
    const std::vector<const prepass::PackageFacts*> in_order(first_passes.begin(), first_passes.end());
    rewrite_looking_up(regathered(reads, in_order, changed_facts), prepared.journals, reads.gone);
  } else {
    prepass::PackageFacts gathered = gathered_in_order(first_passes, keep, thread_count(options));
    if (keep) {
      reads.unresolved_env.env_reads = gathered.env_reads;
      reads.unresolved_env.env_capped = gathered.env_capped;
    }
    gathered.resolve();
    if (keep) rewrite_looking_up(gathered.changed_names(*reads.gathered), prepared.journals, reads.gone);
    *reads.gathered = std::move(gathered);
  }
  // Written ahead on every core, the journals are then only joined; kept ones keep their
  // writes for the next run.
  std::vector<schema::Journal*> to_write;
  std::ranges::copy_if(prepared.journals, std::back_inserter(to_write), [](const schema::Journal* journal) { return !journal->ahead; });
  constexpr std::size_t writing_stack_bytes = std::size_t{1} << 20;
  in_order<bool>(
      to_write.size(), thread_count(options), to_write.size(), writing_stack_bytes,
      [&](std::size_t i) {
        schema::Writer::write_ahead(*to_write[i], keep);
        return true;
      },
      [](std::size_t, bool) {});
  for (const schema::Journal& facts : reads.packages) schema::Writer::forget(facts, reads.gone);
  reads.packages.clear();
  prepared.reads = std::move(reads);
  prepared.parsed = parsed;
  prepared.metadata = std::move(metadata);
  std::ranges::stable_sort(prepared.left_out, {}, &LeftOut::path);
  std::ranges::stable_sort(prepared.partly_read, {}, &PartlyRead::path);
  return prepared;
}

Result<Prepared> prepare(const vfs::Vfs& files, const Options& options, schema::Journal::Form form, Reads reads,
                         bool keep) {
  auto workspace = manifest::read(files);
  if (!workspace) return fail("cargo metadata: " + workspace.error());
  try {
    return prepare_reporting(files, std::move(*workspace), options, form, std::move(reads), keep);
  } catch (const std::system_error& error) {
    return fail(fmt::format("could not start a parsing thread: {}", error.code().message()));
  }
}

Result<Stats> run(const vfs::Vfs& files, std::string& buffer, const Options& options) {
  return run_to(files, [&buffer](std::string_view lines) -> Result<void> {
    buffer.append(lines);
    return {};
  }, options);
}

Result<Stats> run_to(const vfs::Vfs& files, const Sink& sink, const Options& options) {
  auto prepared = prepare(files, options, schema::Journal::Form::lines, {}, false);
  if (!prepared) return fail(prepared.error());
  std::string chunk;
  schema::Writer writer(chunk);
  return write_all(files, *prepared, writer, schema::Journal::Form::lines, [&]() -> Result<void> {
    auto given = sink(chunk);
    chunk.clear();
    return given;
  });
}

Result<Stats> run_records(const vfs::Vfs& files, schema::Records& records, const Options& options) {
  auto prepared = prepare(files, options, schema::Journal::Form::records, {}, false);
  if (!prepared) return fail(prepared.error());
  schema::Writer writer(records);
  return write_all(files, *prepared, writer, schema::Journal::Form::records, []() -> Result<void> { return {}; });
}

Result<Stats> rerun_records(const vfs::Vfs& files, schema::RecordRefs& records, Reads& reads, const Options& options) {
  // Taken, so that a failed run leaves none to be used again.
  auto prepared = prepare(files, options, schema::Journal::Form::records, std::exchange(reads, {}), true);
  if (!prepared) return fail(prepared.error());
  schema::Writer writer(records, &prepared->reads.gone);
  auto stats = write_all(files, *prepared, writer, schema::Journal::Form::records, []() -> Result<void> { return {}; });
  // What was gone stays until a join has taken it into account.
  if (stats) prepared->reads.gone = {};
  reads = std::move(prepared->reads);
  return stats;
}

}  // namespace tevo::rust::extract
