/*
 * Gathers the ignore files that bear on a tree and judges paths by them. The constructor reads the
 * exclude file, the global excludes and the folders above the root once; `load` caches the root
 * and the folders below it as they are needed. `ignored` goes down a path, building the ancestry
 * that `verdict` searches from its deep end.
 */
#include "platform/ignore/rules.hpp"

#include <optional>
#include <ranges>
#include <system_error>
#include <utility>

#include "platform/git/git.hpp"
#include "platform/ignore/ignore_file.hpp"

namespace tevo::platform::ignore {
namespace {

namespace fs = std::filesystem;

// The root's path below the repository's top, or nothing when it is the top or cannot be
// placed below it (then the root is taken as the top).
std::optional<fs::path> below_top(const fs::path& root, const fs::path& top) {
  std::error_code error;
  const fs::path real_root = fs::canonical(root, error);
  if (error) return std::nullopt;
  const fs::path real_top = fs::canonical(top, error);
  if (error) return std::nullopt;
  // With links resolved on both sides, "/r/a/b" against "/r" gives "a/b", equal paths give ".",
  // and a root elsewhere gives a path starting with "..".
  const fs::path below = real_root.lexically_relative(real_top);
  if (below.empty() || below == "." || *below.begin() == "..") return std::nullopt;
  return below;
}

}  // namespace

Rules::Rules(fs::path root) : root_(std::move(root)) {
  const std::optional<git::Folders> repository = git::folders(root_);
  if (!repository) return;
  in_repository_ = true;
  exclude_ = read_named_file(git::exclude_file(*repository));
  if (const std::optional<fs::path> global = git::global_excludes(root_)) global_ = read_named_file(*global);

  const std::optional<fs::path> below = below_top(root_, repository->top);
  if (!below) return;
  fs::path folder = repository->top;
  std::string from_top;
  for (const fs::path& part : *below) {
    // For a root at "a/b" this reads the top with cut 0, then "a" with cut 2; the root's own files
    // are left to `load`.
    above_.push_back({read_tree_file(folder / ".ignore"), read_tree_file(folder / ".gitignore"), from_top.size()});
    folder /= part;
    from_top.append(part.string()).push_back('/');
  }
  root_from_top_ = std::move(from_top);
}

const FolderRules& Rules::load(std::string_view folder, IgnoreFiles present) {
  if (const auto held = folders_.find(folder); held != folders_.end()) return held->second;
  const fs::path path = folder.empty() ? root_ : root_ / folder;
  FolderRules rules;
  // With the root at "sub/" and folder "a" the cut is 4 + 2 = 6, so "sub/a/x.rs" becomes "x.rs".
  rules.cut = root_from_top_.size() + (folder.empty() ? 0 : folder.size() + 1);
  if (present.ignore) rules.ignore = read_tree_file(path / ".ignore");
  if (present.gitignore && in_repository_) rules.gitignore = read_tree_file(path / ".gitignore");
  // Adding to a map moves no other entry, so pointers held in an `Ancestry` survive later loads.
  return folders_.emplace(folder, std::move(rules)).first->second;
}

void Rules::forget(std::string_view folder) {
  if (folder.empty()) {
    folders_.clear();
    return;
  }
  if (const auto held = folders_.find(folder); held != folders_.end()) folders_.erase(held);
  // The folder is erased apart from what lies below it because others can sort between: "a",
  // "a-b", "a/b".
  const std::string inside = std::string(folder) + '/';
  auto first = folders_.lower_bound(inside);
  auto last = first;
  while (last != folders_.end() && last->first.starts_with(inside)) ++last;
  folders_.erase(first, last);
}

Ancestry Rules::above_root() const {
  Ancestry ancestry;
  for (const FolderRules& rules : above_) ancestry.push_back(&rules);
  return ancestry;
}

Verdict Rules::verdict(const Ancestry& ancestry, std::string_view path, Kind kind) const {
  std::string joined;
  std::string_view from_top = path;
  if (!root_from_top_.empty()) {
    joined.append(root_from_top_).append(path);
    from_top = joined;
  }
  // The ".ignore" files from the deepest folder up, then the ".gitignore" files the same way.
  for (const Matcher FolderRules::*file : {&FolderRules::ignore, &FolderRules::gitignore}) {
    for (const FolderRules* rules : std::views::reverse(ancestry)) {
      if ((rules->*file).empty()) continue;
      // Each folder in `ancestry` must hold the path: `substr` throws when `cut` exceeds its
      // length. A kept verdict ends the search too.
      if (const Verdict said = (rules->*file).verdict(from_top.substr(rules->cut), kind); said != Verdict::none) return said;
    }
  }
  for (const Matcher* file : {&exclude_, &global_}) {
    if (const Verdict said = file->verdict(from_top, kind); said != Verdict::none) return said;
  }
  return Verdict::none;
}

bool Rules::ignored(std::string_view path, Kind kind) {
  Ancestry ancestry = above_root();
  ancestry.push_back(&load(""));
  for (std::size_t end = path.find('/');; end = path.find('/', end + 1)) {
    if (end == std::string_view::npos) return verdict(ancestry, path, kind) == Verdict::ignored;
    const std::string_view folder = path.substr(0, end);
    // "a/b/c.rs" has "a" judged, then "a/b", then itself. A folder is judged before its own rules
    // are loaded, so they cannot bring it back.
    if (verdict(ancestry, folder, Kind::folder) == Verdict::ignored) return true;
    ancestry.push_back(&load(folder));
  }
}

}  // namespace tevo::platform::ignore
