#pragma once
// Running a program and capturing its output: separate arguments and never a shell, in a
// process group of its own, with a time-out after which the whole group is stopped.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/result.hpp"

namespace tevo::platform {

struct RunOptions {
  std::filesystem::path folder;       // where the program runs; empty: where we run
  std::optional<std::string> input;   // its standard input; nothing: /dev/null
  std::chrono::milliseconds time_out{std::chrono::seconds(30)};
  std::vector<std::string> unset;     // variables taken out of its environment
  std::vector<std::pair<std::string, std::string>> set;  // variables set in it
};

// How a program ended, and what it wrote.
struct Ran {
  int status = 0;                // its exit status, when it exited
  std::optional<int> signal;     // the signal that ended it, when one did
  std::optional<std::chrono::milliseconds> stopped_after;  // the time-out, when it ran into it
  std::string out;               // what it wrote before it ended or was stopped
  std::string err;

  bool succeeded() const { return !signal && !stopped_after && status == 0; }
};

// Runs `program` (looked up on PATH when it holds no "/") with `args`, and gives how it ended.
// Fails with a sentence only when it cannot be started ("git: No such file or directory").
Result<Ran> run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// How `ran` ended, for a sentence: "exited with status 3", "was ended by signal 9 (Killed)",
// "did not finish within 30 s and was stopped".
std::string ending(const Ran& ran);

// A time as a sentence gives it: "30 s", "0.3 s".
std::string seconds_text(std::chrono::milliseconds time);

}  // namespace tevo::platform
