#pragma once
// Reading ignore files. A file that is missing, unreadable, not a regular file or larger than
// 100 MiB has no patterns: an ignore file only ever narrows what is listed, so it is never
// worth a failure.

#include <filesystem>

#include "platform/ignore/matcher.hpp"

namespace tevo::platform::ignore {

// An ignore file inside the tree (".gitignore", ".ignore"). A symbolic link there is not
// followed: git does not follow one either, and it could point anywhere.
Matcher read_tree_file(const std::filesystem::path& file);

// An ignore file named by the repository or the user (the exclude file, the global
// excludes), followed through symbolic links as git follows it.
Matcher read_named_file(const std::filesystem::path& file);

}  // namespace tevo::platform::ignore
