#pragma once
// Paths named from outside: an agent's arguments, the command line, the page.

#include <filesystem>
#include <string_view>

#include "engine/base/result.hpp"

namespace tevo {

// `text` as a path, or "<text> is not a valid path" when it holds a NUL byte: the operating
// system would stop reading the name there, so the path would name another file than the one
// every other step of the work takes it for.
Result<std::filesystem::path> outside_path(std::string_view text);

}  // namespace tevo
