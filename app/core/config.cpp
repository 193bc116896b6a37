#include "app/core/config.hpp"

#include <cstdlib>

namespace tevo::app {

std::optional<std::filesystem::path> home() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / "tevo";
  }
  if (const char* user = std::getenv("HOME")) return std::filesystem::path(user) / ".config" / "tevo";
  return std::nullopt;
}

}  // namespace tevo::app
