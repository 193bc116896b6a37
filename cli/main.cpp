#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.hpp"

#ifdef TEVO_JEMALLOC
#include <jemalloc/jemalloc.h>
#endif

// Read by the allocator at start: pages freed in bulk (a scan's sources, then its extracted
// facts) go back to the system after a second rather than ten, which lowers a large scan's
// peak memory by about a tenth at no cost in time.
extern "C" const char* malloc_conf;
const char* malloc_conf = "dirty_decay_ms:1000,muzzy_decay_ms:0";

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
  const std::string every_arena = "arena." + std::to_string(MALLCTL_ARENAS_ALL) + ".dirty_decay_ms";
  mallctl(every_arena.c_str(), nullptr, nullptr, &never, sizeof never);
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
