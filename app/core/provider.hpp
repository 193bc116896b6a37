#pragma once
// Which coding agent a program is: from its executable path and arguments, looking through
// the interpreters agents run on (node, bun, python) to the script or module they run.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::app::usage {

enum class Provider : std::uint8_t { claude, codex, grok, kimi, gemini };

// "claude", "codex", "grok", "kimi", "gemini".
std::string_view to_text(Provider provider);

// The agent a program path or name stands for: its file name without ".exe", ".js" or ".mjs",
// or a package folder of an agent somewhere in the path. "\" counts as "/".
std::optional<Provider> named(std::string_view path);

// The agent a process runs, given the file it runs and its arguments (the first being the
// program as invoked).
std::optional<Provider> provider_for(std::string_view executable, const std::vector<std::string>& arguments);

// The agent process `pid` runs (a terminal's foreground process group leader), from its
// command line and its executable.
std::optional<Provider> foreground(pid_t pid);

}  // namespace tevo::app::usage
