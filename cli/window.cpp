#include "cli/window.hpp"

#include "app/window/app.hpp"

namespace tevo::cli {

int open_window(const WindowOptions& options, std::ostream& err) {
  return app::run({.automation = options.automation}, err);
}

}  // namespace tevo::cli
