/*
 * Hands the command line's window options to app::run field by field and returns its status.
 */
#include "cli/window.hpp"

#include "app/window/app.hpp"

namespace tevo::cli {

int open_window(const WindowOptions& options, std::ostream& err) {
  return app::run({.automation = options.automation, .account_service = options.account_service, .account_certificate = options.account_certificate}, err);
}

}  // namespace tevo::cli
