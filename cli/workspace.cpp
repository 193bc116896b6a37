#include "cli/workspace.hpp"

#include <filesystem>

#include "engine/base/text_file.hpp"
#include "engine/rust/manifest.hpp"
#include "engine/vfs/vfs.hpp"

namespace tevo::cli {
namespace {

namespace fs = std::filesystem;

// Far above any real manifest; a larger file is not read in search of a workspace.
constexpr std::size_t largest_manifest = std::size_t{1} << 20;

std::string text_of(const fs::path& path) {
  std::string text = path.string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

// The workspace that takes the package at `package`: the nearest folder above it whose manifest
// declares a workspace listing it, else the package itself.
fs::path workspace_of(const fs::path& package) {
  for (fs::path folder = package.parent_path(); ; folder = folder.parent_path()) {
    const fs::path manifest = folder / "Cargo.toml";
    if (is_file(manifest)) {
      const auto text = read_text(manifest, largest_manifest);
      if (text && rust::manifest::workspace_takes(*text, package.lexically_relative(folder).string())) return folder;
    }
    if (folder == folder.parent_path()) return package;
  }
}

}  // namespace

Result<std::string> workspace_root(const std::optional<std::string>& path) {
  std::error_code error;
  fs::path given = fs::absolute(path.value_or("."), error).lexically_normal();
  const std::string shown_path = path.value_or(".");
  if (error || !fs::exists(given, error)) return fail(shown_path + ": No such file or directory");
  if (given.filename() == "Cargo.toml" && is_file(given)) return text_of(given.parent_path());
  if (!given.has_filename()) given = given.parent_path();  // "/repo/" after normalising
  if (vfs::holds_manifest(given)) return text_of(given);
  for (fs::path folder = given.parent_path(); ; folder = folder.parent_path()) {
    if (is_file(folder / "Cargo.toml")) return text_of(workspace_of(folder));
    if (folder == folder.parent_path()) break;
  }
  return fail("no Cargo.toml in " + shown_path + ", below it or above it");
}

}  // namespace tevo::cli
