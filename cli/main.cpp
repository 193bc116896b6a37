#include <malloc.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.hpp"

int main(int argc, char** argv) {
  // Two allocator arenas: the main thread's and one the parsing threads share. Memory a
  // scan frees in one phase is then reused by the next instead of held per thread, which
  // keeps a large workspace's scan under a gigabyte and, as touching fresh memory is slow,
  // makes it faster too (measured with the benchmark).
  mallopt(M_ARENA_MAX, 2);
  std::vector<std::string> args(argv + 1, argv + argc);
  return tevo::cli::run(args, std::cout, std::cerr);
}
