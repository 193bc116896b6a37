#pragma once
// The help texts, and the answer to a command line that does not follow them.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tevo::cli {

// `tevo --help`: every command in a line or two.
extern const char* const usage;

// `tevo COMMAND --help` and `tevo help COMMAND`: the command's usage and one line per option;
// nothing for a name that is no command.
std::optional<std::string_view> command_help(std::string_view command);

// Prints "tevo: <complaint>" and where the usage is (`tevo <command> --help`, or `tevo --help`
// for an empty command) on `err`; returns the bad-usage status, 2.
int bad_usage(std::ostream& err, std::string_view command, const std::string& complaint);

}  // namespace tevo::cli
