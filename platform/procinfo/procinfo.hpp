#pragma once
// What the system tells of another process: the file it runs and its command line.

#include <sys/types.h>

#include <optional>
#include <string>

namespace tevo::platform {

// The path of the file process `pid` runs, from /proc; a file deleted since it started is
// named by its old path. Nothing when the process is gone or not ours to look at.
std::optional<std::string> executable_path(pid_t pid);

// The command line of process `pid` as "/bin/ps -ww -p <pid> -o command=" prints it (in
// full, arguments joined by spaces, a line feed after). Nothing when ps cannot run, fails,
// takes over 5 s, or prints text that is not UTF-8.
std::optional<std::string> command_line(pid_t pid);

}  // namespace tevo::platform
