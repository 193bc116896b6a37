#pragma once
// Wildcards as gitignore patterns use them: "*", "?", "[...]" and "**".

#include <string_view>

namespace tevo::platform::ignore {

// Whether `text` (a "/"-separated path, or a name) matches the wildcard `pattern` as git
// matches a gitignore pattern against a path: "*" and "?" never match "/", "[a-z]", "[!a-z]",
// "[^a-z]" and "[[:alpha:]]" match one character other than "/", "\" takes the next character
// literally, and "**" between slashes (or at either end) stands for any number of folders.
// A bracket that never closes, an unknown class or a trailing "\" make the pattern match nothing.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace tevo::platform::ignore
