#pragma once
// The extraction driver: a source file set in, the whole fact stream out.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"
#include "engine/rust/prepass.hpp"
#include "engine/vfs/vfs.hpp"

namespace tevo::rust::extract {

// Everything parsed and known before the first fact is written.
struct Prepared {
  std::vector<std::pair<std::string, std::vector<prepass::ParsedFile>>> packages;  // (package id, files)
  std::vector<std::string> errors;            // one per file with a syntax error
  nlohmann::json metadata;                    // the workspace metadata document
  std::map<std::string, std::string> crates;  // crate name ("-" as "_") → package id

  // The first pass over every parsed file, in package then file order.
  prepass::PackageFacts gathered() const;
};

struct Stats {
  std::vector<std::string> errors;
  std::uint64_t packages = 0;
  std::uint64_t files = 0;
  std::uint64_t nodes = 0;
  std::uint64_t edges = 0;
};

// Writes the header, then each package's facts in metadata order, into `buffer`. Fails with
// "cargo metadata: <message>" when the workspace cannot be read (nothing written then), or
// with the writer's text when a package's own facts cannot be written.
Result<Stats> run(const vfs::Vfs& files, std::string& buffer);

// Reads the workspace and parses every package, reporting nothing.
Result<Prepared> prepare(const vfs::Vfs& files);

// Parses every package: `on_total` hears the number of files once, `on_file` once per file.
Prepared prepare_reporting(const vfs::Vfs& files, nlohmann::json metadata,
                           const std::function<void(std::size_t)>& on_total,
                           const std::function<void()>& on_file);

// The folders holding a package's sources, build scripts left out; `folder`/src when its
// targets name none.
std::vector<prepass::SourceRoot> source_roots(const nlohmann::json& package, std::string_view folder);

// The 1-based line of a manifest that declares the dependency `name`, if any.
std::optional<std::uint32_t> manifest_line(std::string_view text, std::string_view name);

}  // namespace tevo::rust::extract
