#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.hpp"

#ifdef TEVO_JEMALLOC
#include <jemalloc/jemalloc.h>
#endif

namespace {

// A scan that runs once and exits keeps the pages it frees for its next allocations: handing
// them back to the system only to take them again cost a large scan a tenth of its time.
void keep_freed_pages(const std::vector<std::string>& args) {
#ifdef TEVO_JEMALLOC
  const bool once = !args.empty() && (args[0] == "score" || args[0] == "facts");
  const bool watches = std::ranges::find(args, "--watch") != args.end();
  if (!once || watches) return;
  ssize_t never = -1;
  mallctl("arenas.dirty_decay_ms", nullptr, nullptr, &never, sizeof never);
  // The arenas made before this call keep their own setting; "all arenas" is not taken here.
  unsigned made = 0;
  std::size_t size = sizeof made;
  mallctl("arenas.narenas", &made, &size, nullptr, 0);
  for (unsigned arena = 0; arena < made; ++arena) {
    const std::string name = "arena." + std::to_string(arena) + ".dirty_decay_ms";
    mallctl(name.c_str(), nullptr, nullptr, &never, sizeof never);
  }
#else
  (void)args;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  keep_freed_pages(args);
  return tevo::cli::run(args, std::cout, std::cerr);
}
