#pragma once
// The desktop application: start-up, and the operations of the core itself.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "app/commands.hpp"

namespace tevo::app {

struct RunOptions {
  bool automation = false;  // let a WebDriver session drive the window (tests)
};

// Opens the window and runs until it closes. Returns the exit status: 0, or 2 with a sentence
// on `err` when the app cannot start (no display, for one).
int run(const RunOptions& options, std::ostream& err);

// Whether `path`/.git exists, as a folder or a file (a worktree's); false on any failure.
bool is_repo(const std::string& path);

// The configuration folder as text, or null when there is none.
Answer config_home();

// Registers every operation built so far with `dispatcher`.
void register_commands(Dispatcher& dispatcher);

// The folder the page is served from: "out" beside the executable when installed, else the
// build tree's.
std::filesystem::path pages_folder();

}  // namespace tevo::app
