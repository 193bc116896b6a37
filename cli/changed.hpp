#pragma once
// Which files of a workspace a change under review touches: those added or modified since the
// last commit, as the app's tree marks them.

#include <set>
#include <string>

#include "engine/base/result.hpp"

namespace tevo::cli {

// The files below `root` added or modified against the last commit of the git repository
// holding `root`, as paths relative to `root` ("src/lib.rs"), which may lie below the
// repository's top. Fails with a sentence outside a git repository, in one without a commit,
// or when git cannot list the commit.
Result<std::set<std::string, std::less<>>> changed_files(const std::string& root);

}  // namespace tevo::cli
