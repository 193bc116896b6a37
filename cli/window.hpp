#pragma once
// The desktop app's window, as the command line opens it. Builds without the window (for CI
// images without GTK) link `no_window.cpp` instead of `window.cpp`.

#include <optional>
#include <ostream>
#include <string>

namespace tevo::cli {

struct WindowOptions {
  bool automation = false;  // let a WebDriver session drive the window (tests)
  // Under automation only: the account service to use instead of the built-in one, and a
  // certificate (a PEM file) to trust for it besides the system's.
  std::optional<std::string> account_service;
  std::optional<std::string> account_certificate;
};

// Opens the window and runs until it closes; the exit status, 2 with a sentence on `err` when
// it cannot open or this build has none.
int open_window(const WindowOptions& options, std::ostream& err);

}  // namespace tevo::cli
