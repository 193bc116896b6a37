#pragma once
// The usage text, and the answer to a command line that does not follow it.

#include <ostream>
#include <string>

namespace tevo::cli {

extern const char* const usage;

// Prints "tevo: <complaint>" and the usage on `err`; returns the bad-usage status, 2.
int bad_usage(std::ostream& err, const std::string& complaint);

}  // namespace tevo::cli
