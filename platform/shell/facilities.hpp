#pragma once
// What the page may ask of the desktop besides the application's commands: a folder picker,
// opening a link in its usual application, and showing a file in the file manager.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "engine/base/result.hpp"

namespace tevo::platform {

// Asks for one folder; `done` hears its path, or nothing when the person cancels.
void pick_folder(GtkWindow* parent, const std::string& title,
                 std::function<void(std::optional<std::string> folder)> done);

// Whether `url` is a link the opener hands on: http, https, mailto and tel only.
bool is_openable_link(std::string_view url);

// Opens the link in the desktop's application for it, never through a shell.
Result<void> open_link(const std::string& url);

// Shows `path` in the file manager, selected where the file manager can, else its folder.
Result<void> reveal(const std::string& path);

}  // namespace tevo::platform
