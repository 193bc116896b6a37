#pragma once
// The ignore rules of one tree, one order for the walk and the watcher: the ".ignore" files of
// the folders a path lies in from the deepest up, then their ".gitignore" files in the same
// order, then the repository's exclude file, then the user's global excludes. The first with
// an opinion decides.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ignore/kind.hpp"
#include "platform/ignore/matcher.hpp"

namespace tevo::platform::ignore {

// The ignore files of one folder.
struct FolderRules {
  Matcher ignore;       // its ".ignore"
  Matcher gitignore;    // its ".gitignore"; none outside a repository
  std::size_t cut = 0;  // where a path below the folder starts, in a path from the repository's top
};

// Which of a folder's ignore files may exist: both, unless its listing was read.
struct IgnoreFiles {
  bool ignore = true;
  bool gitignore = true;
};

// The rules of the folders a path lies in, from the highest down; pointers into a `Rules`,
// valid until it forgets the folder.
using Ancestry = std::vector<const FolderRules*>;

// The rules of the tree at a root folder, each folder's read when first needed. Inside a git
// repository they include the ".gitignore" files, those of the folders between the
// repository's top and the root, the exclude file and the global excludes; outside one, only
// the ".ignore" files of the root and below. The root itself is never judged. Not for two
// threads at once.
class Rules {
 public:
  explicit Rules(std::filesystem::path root);

  // Whether `path` (relative to the root, "/"-separated, not empty) naming a `kind` is
  // ignored, itself or through a folder it lies in (those matched as folders): git's rule
  // that nothing below an ignored folder comes back. Reads the rules of those folders.
  bool ignored(std::string_view path, Kind kind);

  // The rules of `folder` (relative to the root; "" is the root), read from its ".ignore"
  // and ".gitignore" unless already held. Missing files give no patterns; files `present`
  // rules out are not looked for.
  const FolderRules& load(std::string_view folder, IgnoreFiles present = {});

  // Lets go of the rules of `folder` and of every folder below it (all of them for ""), so
  // that they are read again when next needed: for when ignore files change.
  void forget(std::string_view folder);

  // The rules of the folders above the root, from the repository's top down; a walk adds
  // `load(folder)` for each folder it enters.
  Ancestry above_root() const;

  // The verdict on `path` (relative to the root) naming a `kind`, by the rules of the folders
  // it lies in (`ancestry`, down to its own folder), without judging those folders.
  Verdict verdict(const Ancestry& ancestry, std::string_view path, Kind kind) const;

 private:
  std::filesystem::path root_;
  bool in_repository_ = false;
  std::string root_from_top_;  // the root's path from the repository's top and a "/", or ""
  std::vector<FolderRules> above_;
  std::map<std::string, FolderRules, std::less<>> folders_;
  Matcher exclude_;
  Matcher global_;
};

}  // namespace tevo::platform::ignore
