#pragma once
// The app's own configuration folder and the files kept in it.

#include <filesystem>
#include <optional>

namespace tevo::app {

// $XDG_CONFIG_HOME/tevo when that is set and not empty, else $HOME/.config/tevo, else nothing.
std::optional<std::filesystem::path> home();

}  // namespace tevo::app
