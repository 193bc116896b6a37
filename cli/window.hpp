#pragma once
// The desktop app's window, as the command line opens it. Builds without the window (for CI
// images without GTK) link `no_window.cpp` instead of `window.cpp`.

#include <ostream>

namespace tevo::cli {

struct WindowOptions {
  bool automation = false;  // let a WebDriver session drive the window (tests)
};

// Opens the window and runs until it closes; the exit status, 2 with a sentence on `err` when
// it cannot open or this build has none.
int open_window(const WindowOptions& options, std::ostream& err);

}  // namespace tevo::cli
