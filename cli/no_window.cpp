/*
 * Answers a request for the desktop window with a notice and status 2.
 */
#include "cli/window.hpp"

namespace tevo::cli {

int open_window(const WindowOptions&, std::ostream& err) {
  err << "this build of tevo has no desktop app; the command line works without one: run `tevo --help`.\n";
  return 2;
}

}  // namespace tevo::cli
