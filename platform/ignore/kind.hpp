#pragma once
// What a path names, as the ignore rules and the walk see it.

namespace tevo::platform::ignore {

// A symbolic link is never a folder here, even when it points at one: git matches it as a file.
enum class Kind { file, folder, link };

}  // namespace tevo::platform::ignore
