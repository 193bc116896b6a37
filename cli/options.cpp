/*
 * Sorts a subcommand's arguments into switches, valued options and positionals in one pass, and
 * reads the thread count out of the result. `thread_option` works on what `parse` stored, so
 * `--threads` has to be among the grammar's valued options.
 */
#include "cli/options.hpp"

#include <cctype>

namespace tevo::cli {
namespace {

bool looks_numeric(std::string_view arg) {
  // After the dash, `-1` and `-.5` count as numbers and `-x` does not.
  return arg.size() > 1 && (std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.');
}

}  // namespace

Result<Options> parse(std::span<const std::string> args, const Grammar& grammar) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (grammar.switches.contains(arg)) {
      options.switches.insert(arg);
    } else if (grammar.valued.contains(arg)) {
      if (i + 1 == args.size()) return fail(arg + " needs a value");
      // Whatever follows is the value, even if it starts with a dash; a repeated option keeps its
      // last value.
      options.values[arg] = args[++i];
    } else if (arg.starts_with("-") && arg != "-" && !looks_numeric(arg)) {
      return fail("unknown option '" + arg + "'");
    } else if (options.positionals.size() == grammar.positionals) {
      return fail("unexpected argument '" + arg + "'");
    } else {
      options.positionals.push_back(arg);
    }
  }
  return options;
}

Result<unsigned> thread_option(const Options& options) {
  const auto given = options.values.find("--threads");
  if (given == options.values.end()) return 0U;
  const std::string& text = given->second;
  unsigned threads = 0;
  // At most three digits, so `std::stoul` can neither throw nor overflow; other text leaves 0,
  // which the range check refuses.
  const bool digits = !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
  if (digits) threads = static_cast<unsigned>(std::stoul(text));
  if (threads < 1 || threads > 256) return fail("--threads takes a whole number from 1 to 256, not '" + text + "'");
  return threads;
}


}  // namespace tevo::cli
