#pragma once
// Runs a `tevo` command line in-process, as the tests of the command line do.

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.hpp"

namespace tevo::cli {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

inline Outcome tevo(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = run(args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace tevo::cli
