#pragma once
// The extraction driver: a source file set in, the whole fact stream out.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"
#include "engine/rust/left_out.hpp"
#include "engine/rust/manifest.hpp"
#include "engine/rust/partly_read.hpp"
#include "engine/rust/prepass.hpp"
#include "engine/rust/syntax.hpp"
#include "engine/schema/writer.hpp"
#include "engine/vfs/vfs.hpp"

namespace tevo::rust::extract {

// How a run uses the machine, and who hears of its progress.
struct Options {
  unsigned threads = 0;  // parsing threads; 0 means one per core
  // Hears once how many files the run will parse, then once per file, from the parsing
  // threads: it must be safe to call from any thread.
  std::function<void(std::size_t)> on_total;
  std::function<void()> on_file;
  // Makes the parser each thread reads its files with; ours when null.
  syntax::Parser (*new_parser)() = nullptr;
};

// The threads a run with these options uses: the given number, or one per core.
unsigned thread_count(const Options& options);

// A source file whose item list parsed: what its visit needs besides its text.
struct SourceFile {
  std::string path;
  std::string module;  // its module path in its crate, "" for a crate root
  bool is_test = false;
};

// One selected file as read: its first pass and its visit kept as a journal whose workspace
// lookups wait until every file is read; or, with no file, why it was left out.
struct FileRead {
  std::optional<SourceFile> file;
  std::vector<std::string> errors;  // "path: message" of its syntax errors
  std::optional<LeftOut> left_out;
  std::vector<PartlyRead> partly_read;  // of a file kept, each item an error cut short
  prepass::PackageFacts facts;
  schema::Journal journal;
};

// What runs over one workspace keep of its files' reads, so that the next run parses again
// only the files whose text or place (package, source root, test or not) changed and drops
// the files gone. A kept journal reads `gathered` when it is taken, so that keeps its address
// from run to run; reads hold only for the crates they were made with.
struct Reads {
  struct Kept {
    std::uint64_t digest = 0;  // of the file's text
    prepass::SelectedFile selected;
    std::size_t bytes = 0;  // what it holds, roughly
    FileRead read;
    std::size_t place = 0;  // among the files selected by the run that kept it
  };
  std::map<std::string, std::string> crates;  // crate name ("-" as "_") → package id
  std::map<std::pair<std::string, std::string>, Kept> files;  // by package id and path
  std::unique_ptr<prepass::PackageFacts> gathered = std::make_unique<prepass::PackageFacts>();
  // The environment reads and caps as the files gave them, before `gathered` spread them over
  // callers: spread again only when they or the calls change.
  prepass::PackageFacts unresolved_env;
  std::deque<schema::Journal> packages;  // each package's own facts, of the last run
  // The texts the last run read, for the next reading to take over where files are unchanged
  // (`Vfs::from_dir`): a file's text taken over is the one its kept read was made from.
  vfs::Vfs sources;
  // The digests of what the journals joined last wrote and no longer do, for the next join to
  // ask about again (`schema::Writer`); emptied by a join.
  schema::DigestSet gone;
  std::size_t bytes = 0;  // what `files` and `sources` hold, roughly
};

// Everything known before the first fact is written. Each file is parsed once, its first
// pass gathered and its visit kept as a journal, and its tree freed at once: a tree costs
// about 27 bytes per byte of source, so holding a large workspace's trees would take
// gigabytes. What a visit needs of the whole workspace waits in its journal until taken.
struct Prepared {
  std::vector<std::pair<std::string, std::vector<SourceFile>>> packages;  // (package id, files)
  std::vector<std::string> errors;            // one per file with a syntax error
  std::vector<LeftOut> left_out;              // every file that could not be used, by path
  std::vector<PartlyRead> partly_read;        // every item of a kept file cut short, by path
  nlohmann::json metadata;                    // the workspace metadata document
  Reads reads;  // every selected file's read; the first pass gathered in package then file order
  std::vector<schema::Journal*> journals;  // one per file of `packages`, in the same order, in `reads`
  std::size_t parsed = 0;  // files parsed; the others' reads were kept
};

struct Stats {
  std::vector<std::string> errors;  // "path: message" of each syntax error, kept files' too
  // Every file that could not be used, by path: not UTF-8, failing to parse (syntax error,
  // nesting, size) or a member manifest that is not TOML or names no package.
  std::vector<LeftOut> left_out;
  // Each item of a file kept that an error cut short, by path, then in source order.
  std::vector<PartlyRead> partly_read;
  std::uint64_t packages = 0;
  std::uint64_t files = 0;
  std::uint64_t parsed = 0;  // files parsed, the others' kept reads taken as they were
  std::uint64_t nodes = 0;
  std::uint64_t edges = 0;
};

// Writes the header, then each package's facts in metadata order, into `buffer`. Fails with
// "cargo metadata: <message>" when the workspace cannot be read (nothing written then), or
// with the writer's text when a package's own facts cannot be written. The stream is the
// same whatever the number of threads.
Result<Stats> run(const vfs::Vfs& files, std::string& buffer, const Options& options = {});

// As `run`, handing the stream to `sink` in whole lines as it is written, so that no one
// buffer has to hold all of it. A failure of the sink ends the run with its text.
using Sink = std::function<Result<void>(std::string_view lines)>;
Result<Stats> run_to(const vfs::Vfs& files, const Sink& sink, const Options& options = {});

// As `run`, keeping the records themselves instead of their lines: what reading the stream
// back would give, without writing and reading it. There is no header record.
Result<Stats> run_records(const vfs::Vfs& files, schema::Records& records, const Options& options = {});

// As `run_records`, parsing only the files whose reads `reads` do not hold as they are now,
// and leaving this run's reads there for the next one; `records` refers to records held in
// `reads` until its next run. The records are `run_records`' own.
Result<Stats> rerun_records(const vfs::Vfs& files, schema::RecordRefs& records, Reads& reads,
                            const Options& options = {});

// Reads the workspace and parses every package that `reads` does not hold, keeping each file's
// facts in the form asked. The reads move into the result.
Result<Prepared> prepare(const vfs::Vfs& files, const Options& options, schema::Journal::Form form, Reads reads,
                         bool keep);

// Parses every package and gathers the first pass, reporting through the options' hooks.
Prepared prepare_reporting(const vfs::Vfs& files, manifest::Workspace workspace, const Options& options,
                           schema::Journal::Form form, Reads reads, bool keep);

// The folders holding a package's sources, build scripts left out; `folder`/src when its
// targets name none.
std::vector<prepass::SourceRoot> source_roots(const nlohmann::json& package, std::string_view folder);

// The 1-based line of a manifest that declares the dependency `name`, if any.
std::optional<std::uint32_t> manifest_line(std::string_view text, std::string_view name);

}  // namespace tevo::rust::extract
