/*
 * Looks only for a NUL byte and never at the disk, so the path need not exist.
 */
#include "engine/base/outside_path.hpp"

#include <string>

namespace tevo {

Result<std::filesystem::path> outside_path(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail(std::string(text) + " is not a valid path");
  return std::filesystem::path(text);
}

}  // namespace tevo
