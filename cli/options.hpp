#pragma once
// The arguments of one subcommand: a few positional arguments, switches, and options with a
// value.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/base/result.hpp"

namespace tevo::cli {

struct Grammar {
  std::set<std::string, std::less<>> switches;  // "--json"
  std::set<std::string, std::less<>> valued;    // "--config" (takes the next argument)
  std::size_t positionals = 1;                  // the most positional arguments taken
};

struct Options {
  std::vector<std::string> positionals;
  std::set<std::string, std::less<>> switches;
  std::map<std::string, std::string, std::less<>> values;

  bool has(std::string_view flag) const { return switches.contains(flag); }
  // The positional argument at `index`, if given.
  std::optional<std::string> positional(std::size_t index) const {
    return index < positionals.size() ? std::optional(positionals[index]) : std::nullopt;
  }
};

// Reads `args` against `grammar`; fails with a complaint for the usage text on an unknown
// option, an option without its value, or one positional argument too many. A negative
// number ("-1") is a positional argument.
Result<Options> parse(std::span<const std::string> args, const Grammar& grammar);

// The value of `--threads`: a whole number from 1 to 256, or nothing when not given (every
// core). Fails with a complaint for the usage text.
Result<unsigned> thread_option(const Options& options);

}  // namespace tevo::cli
