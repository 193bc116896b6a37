#pragma once
// The `tevo` command line, callable in-process so that tests run it like a user would.

#include <ostream>
#include <span>
#include <string>

namespace tevo::cli {

// Runs one command line (`args` without the program name), writing to `out` and `err`; no
// arguments open the desktop app. Returns the exit status: 0 on success, 2 on bad usage or
// failure (1 where a command says so).
int run(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tevo::cli
