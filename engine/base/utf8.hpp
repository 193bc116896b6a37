#pragma once
// UTF-8 checks for text read from disk.

#include <string>
#include <string_view>

namespace tevo {

// Whether `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_utf8(std::string_view bytes);

// `bytes` with each maximal ill-formed subsequence replaced by U+FFFD; well-formed input
// comes back unchanged.
std::string lossy_utf8(std::string_view bytes);

// The text split at Unicode white space, the pieces joined with one space.
std::string collapse_whitespace(std::string_view text);

}  // namespace tevo
