#pragma once
// The first pass over every parsed file of the workspace: the names a file's imports and
// type aliases stand for, string constants, functions that just return a string literal,
// who calls whom, and which environment variables each function reads.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/rust/partly_read.hpp"
#include "engine/rust/syntax.hpp"
#include "engine/vfs/vfs.hpp"

namespace tevo::rust::prepass {

// A folder holding a package's sources; test, bench and example folders are test roots.
struct SourceRoot {
  std::string folder;
  bool is_test = false;
};

// A file selected for parsing, with the root that took it and its package's edition.
struct SelectedFile {
  std::string root;
  bool is_test = false;
  std::string path;
  syntax::Edition edition = syntax::Edition::rust2015;
};

struct ParsedFile {
  std::string path;
  syntax::File syntax;
  std::string module;  // the file's module path in its crate, "" for a crate root
  bool is_test = false;
};

struct ParsedPackage {
  std::vector<ParsedFile> files;
  std::vector<std::string> errors;  // "{path}: {parser message}", one per file with an error
};

// Every ".rs" file below the roots, in root order then path order, leaving out files below
// an excluded folder; a file below two roots belongs to the first.
std::vector<SelectedFile> files_of(const vfs::Vfs& snapshot, const std::vector<SourceRoot>& roots,
                                   const std::vector<std::string>& excluded);

// One selected file parsed in its package's edition: the file when its item list holds, and
// the messages of its syntax errors ("{path}: {parser message}").
struct ParsedOutcome {
  std::optional<ParsedFile> file;
  std::vector<std::string> errors;
  std::optional<std::string> failure;  // the parser's reason, when there is no file
  std::vector<PartlyRead> partly_read;  // of the file kept, each item an error cut short
};
ParsedOutcome parse_selected(const vfs::Vfs& snapshot, const SelectedFile& selected, syntax::Parser& parser);

// Parses the files `files_of` selects, calling `on_file` once per file read. A file whose
// item list is broken is left out with its message; one with an error deeper inside is
// kept, and its message is listed too.
ParsedPackage parse_package_watched(const vfs::Vfs& snapshot, const std::vector<SourceRoot>& roots,
                                    const std::vector<std::string>& excluded,
                                    const std::function<void()>& on_file, syntax::Parser& parser);

// A string literal's value through `&` and `.into()`, `.to_owned()`, `.to_string()` calls.
std::optional<std::string> string_literal(syntax::Node expression);

// Workspace-wide knowledge, keyed by bare names: two functions of the same name anywhere in
// the workspace are one entry.
struct PackageFacts {
  std::map<std::string, std::map<std::string, std::string>> aliases;  // file → local name → path
  std::map<std::string, std::string> consts;
  std::map<std::string, std::string> literal_fns;
  std::map<std::string, std::vector<std::string>> calls;
  std::map<std::string, std::vector<std::string>> env_reads;
  std::set<std::string> env_capped;
  std::set<std::string> fn_names;

  bool operator==(const PackageFacts&) const = default;

  // The first pass over `files`, in order.
  static PackageFacts gather(const std::vector<const ParsedFile*>& files);
  // The first pass over one file: what it alone contributes, its aliases under `path`.
  static PackageFacts gather_file(const std::string& path, const syntax::File& file);
  // Adds what a later file contributed, as gathering it after these would have: lists grow,
  // later texts replace earlier ones.
  void merge(PackageFacts&& later);
  void merge(const PackageFacts& later);
  // Spreads environment reads from callees to their callers; once, before any visit.
  void resolve();
  // The names whose look-ups give another answer here than in `before`: a function's name,
  // constant, literal, variables read or cap that one has and the other has not or has
  // otherwise.
  std::set<std::string> changed_names(const PackageFacts& before) const;
  // Of those, the ones whose environment reads or cap differ.
  std::set<std::string> changed_env_names(const PackageFacts& before) const;
  // Names, each kind of fact apart.
  struct Names {
    std::set<std::string> aliases, consts, literal_fns, calls, env_reads, env_capped, fn_names;

    // Adds the names under which `now` holds other facts than `before`: what one file's new
    // facts change in a gathering.
    void add_differing(const PackageFacts& now, const PackageFacts& before);
    std::size_t size() const;
  };
  // Gathers again, over `files` in order, what `names` hold, as `merge` would have; the other
  // names are left as they are. What a whole gathering gives when only those names' facts
  // changed, without touching the rest. Answers the names whose facts it changed.
  Names regather(const Names& names, const std::vector<const PackageFacts*>& files);
  // A copy of the file's alias map; empty when it has none.
  std::map<std::string, std::string> aliases_for(const std::string& path) const;
};

// Appends the variables callees read to their callers' lists, by name, for at most 8
// rounds and up to 8 names a function; a caller that had more to take is `capped`.
void propagate_env(const std::map<std::string, std::vector<std::string>>& calls,
                   std::map<std::string, std::vector<std::string>>& env_reads,
                   std::set<std::string>& capped);

}  // namespace tevo::rust::prepass
