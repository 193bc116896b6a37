#pragma once
// The desktop application's window: start-up, the hooks, and the wiring of the desktop core's
// commands to the shell.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace tevo::app {

struct RunOptions {
  bool automation = false;  // let a WebDriver session drive the window (tests)
  std::optional<std::string> account_service;      // instead of the built-in addresses (tests)
  std::optional<std::string> account_certificate;  // a PEM file to trust for it (tests)
};

// Opens the window and runs until it closes. Returns the exit status: 0, or 2 with a sentence
// on `err` when the app cannot start (no display, for one).
int run(const RunOptions& options, std::ostream& err);

// The folder the page is served from: "out" beside the executable when installed, else the
// build tree's.
std::filesystem::path pages_folder();

}  // namespace tevo::app
