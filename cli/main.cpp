#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.hpp"

// Read by the allocator at start: pages freed in bulk (a scan's sources, then its extracted
// facts) go back to the system after a second rather than ten, which lowers a large scan's
// peak memory by about a tenth at no cost in time.
extern "C" const char* malloc_conf;
const char* malloc_conf = "dirty_decay_ms:1000,muzzy_decay_ms:0";

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tevo::cli::run(args, std::cout, std::cerr);
}
