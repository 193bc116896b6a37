/*
 * Builds a JSON list of a Rust workspace's packages from the Cargo.toml files in a snapshot,
 * without running cargo. read finds the workspace folder, collects package folders from the member
 * lists and path dependencies, then writes out each package's edition, version, dependencies and
 * targets. A missing or invalid root manifest fails the whole read, while another package's bad
 * manifest goes to left_out and the rest go on. One Manifests cache serves the whole read, and
 * references to its tables are held while it grows. workspace_takes stands apart: it answers from
 * one manifest's text alone.
 */
#include "engine/rust/manifest.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "engine/parse/parser.hpp"

namespace tevo::rust::manifest {
namespace {

using nlohmann::json;

// Gives nothing for a missing key or a value of another type; no conversion is made, so version =
// 1 counts as no text.
std::optional<std::string> string_at(toml::node_view<const toml::node> node) {
  if (auto text = node.value_exact<std::string>()) return text;
  return std::nullopt;
}

// True only for a written false. A missing flag, or one of another type, does not count, which
// leaves automatic targets on by default.
bool is_false(toml::node_view<const toml::node> node) {
  return node.value_exact<bool>() == std::optional<bool>(false);
}

// Each manifest parsed once, by snapshot path.
class Manifests {
 public:
  // Keeps a reference, so the snapshot must outlive this object.
  explicit Manifests(const vfs::Vfs& snapshot) : snapshot_(snapshot) {}

  // The parsed manifest, or the reason it has none: missing, or the TOML reader's message
  // (without the path).
  const Result<toml::table>& parse(const std::string& path) {
    auto found = parsed_.find(path);
    // Failures are stored too, so a bad manifest is read once and gives the same message each
    // time. A std::map does not move its entries on insertion, so references returned earlier stay
    // valid as more manifests are added; read_workspace relies on that for root.
    if (found == parsed_.end()) found = parsed_.emplace(path, parse_text(path)).first;
    return found->second;
  }

  // The parsed manifest of `folder`, or null when it is missing or invalid.
  const toml::table* of_folder(std::string_view folder) {
    const auto& parsed = parse(join(folder, "Cargo.toml"));
    return parsed ? &*parsed : nullptr;
  }

 private:
  // Turns the TOML reader's exception into a failed Result, so one bad manifest does not end the
  // walk over the others.
  Result<toml::table> parse_text(const std::string& path) const {
    auto text = snapshot_.read(path);
    if (!text) return fail("vanished between finding it and reading it");
    try {
      return toml::parse(*text);
    } catch (const toml::parse_error& error) {
      const auto& at = error.source().begin;
      return fail(fmt::format("{} (line {}, column {})", error.description(), at.line, at.column));
    }
  }

  const vfs::Vfs& snapshot_;
  std::map<std::string, Result<toml::table>, std::less<>> parsed_;
};

std::string_view folder_of_manifest(std::string_view path) {
  // The path must end in "/Cargo.toml", which workspace_folder checks first; a bare Cargo.toml is
  // shorter than the suffix and must not come here. a/b/Cargo.toml gives a/b, as a view into the
  // caller's text.
  path.remove_suffix(std::string_view("/Cargo.toml").size());
  return path;
}

// The workspace folder: the root when it has a manifest, else the shallowest manifest's
// folder, a [workspace] manifest winning among equals, then the smallest folder text.
std::optional<std::string> workspace_folder(const vfs::Vfs& snapshot, Manifests& manifests) {
  // An empty folder text stands for the snapshot's root from here on; join puts no slash after it.
  if (snapshot.contains("Cargo.toml")) return "";
  std::vector<std::string_view> shallowest;
  auto least_depth = std::string_view::npos;
  for (const auto& [path, entry] : snapshot.files()) {
    if (!path.ends_with("/Cargo.toml")) continue;
    const auto folder = folder_of_manifest(path);
    // Depth is the number of slashes in the folder: a is 0, a/b is 1.
    const auto depth = static_cast<std::size_t>(std::ranges::count(folder, '/'));
    // A shallower folder throws out those gathered so far and is then added below. Starting from
    // npos lets the first manifest through.
    if (depth < least_depth) {
      shallowest.clear();
      least_depth = depth;
    }
    if (depth == least_depth) shallowest.push_back(folder);
  }
  if (shallowest.empty()) return std::nullopt;
  // Files come in byte-wise order, so the first workspace manifest, or else the first
  // manifest, is the one with the smallest folder.
  for (auto folder : shallowest) {
    // An invalid manifest cannot win as a workspace but can still be the first of the list;
    // read_workspace then fails with its error.
    const toml::table* table = manifests.of_folder(folder);
    if (table != nullptr && table->contains("workspace")) return std::string(folder);
  }
  return std::string(shallowest.front());
}

// Folders in the order found, each once.
class FolderList {
 public:
  void add(std::string folder) {
    // insert copies the text into seen_, so it can still be moved into order_ afterwards.
    if (seen_.insert(folder).second) order_.push_back(std::move(folder));
  }
  std::size_t size() const { return order_.size(); }
  const std::string& operator[](std::size_t i) const { return order_[i]; }

 private:
  std::vector<std::string> order_;
  std::set<std::string, std::less<>> seen_;
};

bool is_excluded(std::string_view folder, const std::vector<std::string>& excludes) {
  return std::ranges::any_of(excludes, [folder](const std::string& exclude) {
    // The slash test keeps the exclude a/foo from taking a/foobar, while a/foo/x is taken.
    return folder == exclude ||
           (folder.starts_with(exclude) && folder.size() > exclude.size() &&
            folder[exclude.size()] == '/');
  });
}

std::vector<std::string> strings_of(toml::node_view<const toml::node> node) {
  std::vector<std::string> texts;
  // Anything but an array gives an empty list, and items that are not strings are passed over.
  if (const toml::array* array = node.as_array()) {
    for (const auto& item : *array) {
      if (auto text = item.value_exact<std::string>()) texts.push_back(std::move(*text));
    }
  }
  return texts;
}

// The member folders a pattern with "*" names: direct sub-folders of the part before the
// "*" that end with the part after it and hold a manifest, in path order.
std::set<std::string> pattern_members(const vfs::Vfs& snapshot, std::string_view pattern) {
  const auto star = pattern.find('*');
  std::string_view parent = pattern.substr(0, star);
  std::string_view suffix = pattern.substr(star + 1);
  while (parent.ends_with('/')) parent.remove_suffix(1);
  while (suffix.starts_with('/')) suffix.remove_prefix(1);

  std::set<std::string> members;
  // No path begins with "/", and a folder part that normalises to the root ("/.", "./")
  // names no folder the files sit under by that text.
  if (parent.empty() || parent.starts_with('/')) return members;
  for (std::string_view path : snapshot.under(parent)) {
    if (!path.starts_with(parent) || path.size() <= parent.size() || path[parent.size()] != '/') continue;
    std::string_view rest = path.substr(parent.size() + 1);
    const std::string_view component = rest.substr(0, rest.find('/'));
    if (!component.ends_with(suffix)) continue;
    std::string candidate = fmt::format("{}/{}", parent, component);
    // A file lying directly in the parent also arrives here as a component and is dropped, since
    // no manifest sits below it. The set folds the many files of one folder into a single member.
    if (snapshot.contains(join(candidate, "Cargo.toml"))) members.insert(std::move(candidate));
  }
  return members;
}

// Adds each path dependency of `table` (a "dependencies"-shaped table) that has a manifest.
template <class Accept>
void add_path_dependencies(const vfs::Vfs& snapshot, const toml::table* table,
                           std::string_view base, FolderList& folders, Accept accept) {
  if (table == nullptr) return;
  for (const auto& [name, value] : *table) {
    const toml::table* dependency = value.as_table();
    // A plain version such as serde = "1" is no table and so has no path.
    if (dependency == nullptr) continue;
    auto path = string_at(toml::node_view<const toml::node>(dependency->get("path")));
    if (!path) continue;
    // The path is relative to the manifest that names it: ../b seen from crates/a is crates/b.
    // Resolving it also lets FolderList recognise one folder reached by two different texts.
    std::string folder = resolve(base, *path);
    if (snapshot.contains(join(folder, "Cargo.toml")) && accept(folder)) folders.add(std::move(folder));
  }
}

FolderList package_folders(const vfs::Vfs& snapshot, Manifests& manifests,
                           const std::string& workspace, const toml::table& root) {
  FolderList folders;
  // The order of adding here is the order of the packages in the result, so the root package comes
  // first.
  if (root.contains("package")) folders.add(workspace);

  // Must be filled before the members are read, since plain and pattern members are both tested
  // against it.
  std::vector<std::string> excludes;
  if (const toml::table* table = root["workspace"].as_table()) {
    const toml::node_view<const toml::node> workspace_table(table);
    for (const auto& entry : strings_of(workspace_table["exclude"])) {
      excludes.push_back(join(workspace, entry));
    }
    for (const auto& member : strings_of(workspace_table["members"])) {
      std::string path = join(workspace, member);
      if (path.find('*') == std::string::npos) {
        while (path.ends_with('/')) path.pop_back();
        // Added without looking for a manifest; read_workspace passes over a folder that has none.
        if (!is_excluded(path, excludes)) folders.add(std::move(path));
        continue;
      }
      for (auto candidate : pattern_members(snapshot, path)) {
        if (!is_excluded(candidate, excludes)) folders.add(std::move(candidate));
      }
    }
    add_path_dependencies(snapshot, workspace_table["dependencies"].as_table(), workspace, folders,
                          [](const std::string&) { return true; });
  }

  // Path dependencies, followed transitively: the list grows while it is walked.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // A copy, because adding to folders below may reallocate its vector and leave a reference
    // dangling. Packages that depend on each other do not loop, as add drops a folder it has seen.
    const std::string folder = folders[i];
    const toml::table* manifest = manifests.of_folder(folder);
    // Nothing is reported here; read_workspace comes to the same folder later and puts an invalid
    // manifest in left_out.
    if (manifest == nullptr) continue;
    for (const char* section : {"dependencies", "dev-dependencies", "build-dependencies"}) {
      add_path_dependencies(snapshot, (*manifest)[section].as_table(), folder, folders,
                            [&](const std::string& dependency) {
                              return !is_excluded(dependency, excludes);
                            });
    }
  }
  return folders;
}

std::string version_of(const toml::table& manifest, const toml::table& root) {
  const auto version = manifest["package"]["version"];
  if (auto text = string_at(version)) return *text;
  // With version.workspace = true the version comes from the root's [workspace.package]. If it is
  // absent there too, the result is an empty string, not an error.
  if (version.is_table() && version["workspace"].value_exact<bool>() == std::optional<bool>(true)) {
    return string_at(root["workspace"]["package"]["version"]).value_or("");
  }
  return "";
}

// The package's edition as cargo reads it: its own, or the workspace's with
// `edition.workspace = true`; 2015, cargo's default, when absent or not one it knows.
std::string edition_of(const toml::table& manifest, const toml::table& root) {
  auto edition = manifest["package"]["edition"];
  if (edition.is_table() && edition["workspace"].value_exact<bool>() == std::optional<bool>(true)) {
    // Assigning a node_view only points it at another node; neither table changes.
    edition = root["workspace"]["package"]["edition"];
  }
  return std::string(parse::name_of(parse::edition_named(string_at(edition).value_or(""))));
}

// Declared targets of one array key: each takes its "name" or the package's, and its
// "path" or the conventional file named after it.
void declared_targets(const vfs::Vfs& snapshot, json& list, const toml::table& manifest,
                      std::string_view folder, std::string_view key, std::string_view kind,
                      std::string_view conventional_folder, const std::string& package) {
  const toml::array* declared = manifest[key].as_array();
  if (declared == nullptr) return;
  for (const auto& item : *declared) {
    const toml::table* target = item.as_table();
    if (target == nullptr) continue;
    const toml::node_view<const toml::node> view(target);
    const std::string name = string_at(view["name"]).value_or(package);
    auto path = string_at(view["path"]);
    // A [[bench]] named speed without a path is looked for at benches/speed.rs under the package's
    // folder.
    targets(snapshot, list, name, kind,
            path ? join(folder, *path)
                 : join(folder, fmt::format("{}/{}.rs", conventional_folder, name)));
  }
}

void automatic_targets(const vfs::Vfs& snapshot, json& list, std::string_view folder,
                       std::string_view kind, std::string_view conventional_folder) {
  for (const auto& path : auto_paths(snapshot, join(folder, conventional_folder))) {
    // src/bin/tool.rs and src/bin/tool/main.rs are both named tool.
    targets(snapshot, list, stem(path), kind, path);
  }
}

// Declared targets must come before automatic ones, because targets keeps the first entry for a
// path. A [[bin]] named cli with the path src/main.rs keeps that name, and the automatic entry
// under the package's name is dropped.
json targets_of(const vfs::Vfs& snapshot, const toml::table& manifest, std::string_view folder,
                const std::string& package) {
  json list = json::array();
  const auto package_table = manifest["package"];

  if (const toml::table* lib = manifest["lib"].as_table()) {
    const toml::node_view<const toml::node> view(lib);
    auto path = string_at(view["path"]);
    targets(snapshot, list, string_at(view["name"]).value_or(package), "lib",
            join(folder, path ? *path : "src/lib.rs"));
  } else {
    targets(snapshot, list, package, "lib", join(folder, "src/lib.rs"));
  }

  declared_targets(snapshot, list, manifest, folder, "bin", "bin", "src/bin", package);
  // The flag turns off discovery alone; declared binaries are already in the list.
  if (!is_false(package_table["autobins"])) {
    targets(snapshot, list, package, "bin", join(folder, "src/main.rs"));
    automatic_targets(snapshot, list, folder, "bin", "src/bin");
  }

  struct Row {
    const char* key;
    const char* kind;
    const char* folder;
    const char* flag;
  };
  // These three kinds take the same two steps, declared then automatic, and differ only in key,
  // folder and flag.
  for (const auto& row : {Row{"test", "test", "tests", "autotests"},
                          Row{"bench", "bench", "benches", "autobenches"},
                          Row{"example", "example", "examples", "autoexamples"}}) {
    declared_targets(snapshot, list, manifest, folder, row.key, row.kind, row.folder, package);
    if (!is_false(package_table[row.flag])) {
      automatic_targets(snapshot, list, folder, row.kind, row.folder);
    }
  }

  auto build = string_at(package_table["build"]);
  targets(snapshot, list, "build-script-build", "custom-build",
          join(folder, build ? *build : "build.rs"));
  return list;
}

json dependencies_of(const toml::table& manifest) {
  json list = json::array();
  const std::pair<const char*, const char*> sections[] = {
      {"dependencies", "normal"}, {"dev-dependencies", "dev"}, {"build-dependencies", "build"}};
  for (const auto& [section, kind] : sections) {
    const toml::table* table = manifest[section].as_table();
    if (table == nullptr) continue;
    for (const auto& [name, value] : *table) {
      // The name is the table's key. A dependency found in two sections is listed twice, once for
      // each kind.
      list.push_back({{"kind", kind}, {"name", std::string(name.str())}});
    }
  }
  return list;
}

}  // namespace

// Only a leading "./" is removed; ".." stays as written, unlike in resolve. crates/a/ with
// ./src/lib.rs gives crates/a/src/lib.rs, and an empty folder gives the relative text with no
// slash in front.
std::string join(std::string_view folder, std::string_view relative) {
  while (relative.starts_with("./")) relative.remove_prefix(2);
  if (folder.empty()) return std::string(relative);
  while (folder.ends_with('/')) folder.remove_suffix(1);
  return fmt::format("{}/{}", folder, relative);
}

// Walks the relative path over the segments of base: crates/a with ../b pops a, then pushes b,
// giving crates/b. A ".." with nothing left to pop is ignored, and a leading slash has no effect.
// The pieces of base are taken as they are, without this cleaning.
std::string resolve(std::string_view base, std::string_view relative) {
  std::vector<std::string_view> segments;
  if (!base.empty()) {
    for (auto piece : std::views::split(base, '/')) segments.emplace_back(piece.begin(), piece.end());
  }
  // The segments are views into this copy and into base, so both must live until joined is built.
  std::string path(relative);
  std::ranges::replace(path, '\\', '/');
  for (auto range : std::views::split(std::string_view(path), '/')) {
    std::string_view piece(range.begin(), range.end());
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(piece);
  }
  std::string joined;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) joined.push_back('/');
    joined.append(segments[i]);
  }
  return joined;
}

std::string stem(std::string_view path) {
  // With no slash, npos + 1 wraps to 0 and the whole text is the last component.
  const auto last_component = [](std::string_view text) { return text.substr(text.rfind('/') + 1); };
  std::string_view name = last_component(path);
  if (name == "main.rs") {
    while (path.ends_with("/main.rs")) path.remove_suffix(std::string_view("/main.rs").size());
    return std::string(last_component(path));
  }
  while (name.ends_with(".rs")) name.remove_suffix(3);
  return std::string(name);
}

std::vector<std::string> auto_paths(const vfs::Vfs& snapshot, std::string_view folder) {
  std::string prefix = vfs::normalise(folder);
  while (prefix.ends_with('/')) prefix.pop_back();
  // Counts the prefix and the slash after it; at the root there is no slash to skip.
  const std::size_t skip = prefix.empty() ? 0 : prefix.size() + 1;
  std::vector<std::string> paths;
  for (const std::string& path : snapshot.under(folder)) {
    const std::string_view rest = std::string_view(path).substr(skip);
    const auto slashes = std::ranges::count(rest, '/');
    // Below tests, it.rs and big/main.rs qualify, but common/mod.rs does not, so shared helper
    // modules are not taken for targets.
    if ((slashes == 0 && rest.ends_with(".rs")) || (slashes == 1 && rest.ends_with("/main.rs"))) {
      paths.push_back(path);
    }
  }
  return paths;
}

void targets(const vfs::Vfs& snapshot, json& list, std::string_view name, std::string_view kind,
             const std::string& path) {
  // Each target passes through here, so callers can offer a conventional path without checking
  // that the file exists.
  if (!snapshot.contains(path)) return;
  // One file gives one target, and the first entry for a path wins. Paths are compared as plain
  // text.
  const bool taken = std::ranges::any_of(list, [&](const json& target) {
    return target["src_path"].get_ref<const std::string&>() == path;
  });
  if (taken) return;
  list.push_back({{"kind", json::array({kind})}, {"name", name}, {"src_path", path}});
}

namespace {

// The workspace's packages as `read` gives them; the manifests' reader may throw.
Result<Workspace> read_workspace(const vfs::Vfs& snapshot) {
  Manifests manifests(snapshot);
  const auto workspace = workspace_folder(snapshot, manifests);
  if (!workspace) return fail("no Cargo.toml anywhere in the snapshot");
  const std::string root_path = join(*workspace, "Cargo.toml");
  const auto& parsed_root = manifests.parse(root_path);
  // Without the root there are no member lists and no values to inherit, so this is an error and
  // not a left_out entry.
  if (!parsed_root) return fail(root_path + ": " + parsed_root.error());
  const toml::table& root = *parsed_root;

  const FolderList folders = package_folders(snapshot, manifests, *workspace, root);
  json packages = json::array();
  std::vector<LeftOut> left_out;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string& folder = folders[i];
    const std::string path = join(folder, "Cargo.toml");
    if (!snapshot.contains(path)) continue;  // a member listed but not there: cargo's own complaint
    const auto& manifest = manifests.parse(path);
    if (!manifest) {
      left_out.push_back({path, manifest.error()});
      continue;
    }
    auto name = string_at((*manifest)["package"]["name"]);
    if (!name) {
      // The workspace's own manifest may be virtual; any other names a package.
      if (folder != *workspace) left_out.push_back({path, "names no package"});
      continue;
    }
    packages.push_back({
        {"dependencies", dependencies_of(*manifest)},
        {"edition", edition_of(*manifest, root)},
        {"manifest_path", join(folder, "Cargo.toml")},
        {"name", *name},
        {"targets", targets_of(snapshot, *manifest, folder, *name)},
        {"version", version_of(*manifest, root)},
    });
  }
  // Folders come in the order they were found; sorting by path gives left_out an order that does
  // not depend on it.
  std::ranges::sort(left_out, {}, &LeftOut::path);
  return Workspace{json{{"packages", std::move(packages)}}, std::move(left_out)};
}

}  // namespace

// The folder is relative to the workspace's own folder, as the entries of members are. An exclude
// wins over a matching member, and text that does not parse or has no [workspace] table gives
// false. Path dependencies are not considered.
bool workspace_takes(std::string_view text, std::string_view folder) {
  try {
    const toml::table manifest = toml::parse(text);
    const toml::table* workspace = manifest["workspace"].as_table();
    if (workspace == nullptr) return false;
    const toml::node_view<const toml::node> table(workspace);
    // Resolving against an empty base cleans folder and entries alike, so ./crates/a/ and crates/a
    // compare equal.
    const std::string member = resolve("", folder);
    const auto names = [&member](const std::string& entry) {
      const std::string pattern = resolve("", entry);
      return ::fnmatch(pattern.c_str(), member.c_str(), FNM_PATHNAME) == 0;
    };
    const auto under = [&member](const std::string& entry) {
      const std::string excluded = resolve("", entry);
      // The added slash keeps an exclude of a from covering ab.
      return member == excluded || member.starts_with(excluded + "/");
    };
    return std::ranges::any_of(strings_of(table["members"]), names) &&
           std::ranges::none_of(strings_of(table["exclude"]), under);
  } catch (const toml::parse_error&) {
    return false;
  }
}

Result<Workspace> read(const vfs::Vfs& snapshot) {
  // Manifests come from the repository: whatever they hold, a failure is a sentence.
  try {
    return read_workspace(snapshot);
  } catch (const std::exception& error) {
    return fail(fmt::format("the workspace's manifests could not be read: {}", error.what()));
  }
}

}  // namespace tevo::rust::manifest
