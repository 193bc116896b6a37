#include "cli/changed.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "app/core/tree.hpp"
#include "engine/base/text_file.hpp"
#include "platform/git/git.hpp"

namespace tevo::cli {

Result<std::set<std::string, std::less<>>> changed_files(const std::string& root) {
  namespace fs = std::filesystem;
  const auto repository = platform::git::folders(root);
  if (!repository) {
    return fail(fmt::format("{} is not in a git repository, so --changed has no last commit to compare with", root));
  }
  // The tree is listed from the repository's top, whose commit it compares with; the
  // workspace's own files are those below it.
  auto tree = app::tree::scan(repository->top.string());
  if (!tree) return fail(tree.error());
  const std::string top = shown(repository->top);
  if (!tree->head) return fail(fmt::format("{} has no commit yet, so --changed has nothing to compare with", top));
  // When git cannot list the commit, the tree marks every file the same and calls it not clean.
  const bool listed = tree->clean || tree->added + tree->modified + tree->deleted > 0;
  if (!listed) return fail(fmt::format("git could not list the last commit of {}, so --changed cannot compare with it", top));

  std::error_code error;
  const fs::path below = fs::relative(root, repository->top, error);
  if (error) return fail(fmt::format("{}: {}", root, error.message()));
  const std::string prefix = below.empty() || below == "." ? std::string() : below.generic_string() + "/";
  std::set<std::string, std::less<>> changed;
  for (const auto& entry : tree->entries) {
    if ((entry.change == "added" || entry.change == "modified") && entry.path.starts_with(prefix)) {
      changed.insert(entry.path.substr(prefix.size()));
    }
  }
  return changed;
}

}  // namespace tevo::cli
