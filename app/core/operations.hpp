#pragma once
// The operations of the desktop core that need no service of their own yet.

#include <string>

#include "app/core/commands.hpp"

namespace tevo::app {

// Whether `path`/.git exists, as a folder or a file (a worktree's); false on any failure.
bool is_repo(const std::string& path);

// The configuration folder as text, or null when there is none.
Answer config_home();

// Registers every operation built so far with `dispatcher`.
void register_commands(Dispatcher& dispatcher);

}  // namespace tevo::app
