#include "engine/base/warning.hpp"

#include <unistd.h>

#include <string>

namespace tevo {

void warn(std::string_view module, std::string_view text) {
  std::string line;
  line.append(module).append(": ").append(text).append("\n");
  // One write, so that lines from several threads never interleave.
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace tevo
