/*
 * Looks up another process by its id, once through its link in /proc and once by running ps
 * through run(), and gives nothing whenever a step fails.
 */
#include "platform/procinfo/procinfo.hpp"

#include <unistd.h>

#include <array>
#include <chrono>
#include <string_view>

#include "engine/base/utf8.hpp"
#include "platform/process/process.hpp"

namespace tevo::platform {

std::optional<std::string> executable_path(pid_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::array<char, 4096> buffer{};
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  // readlink does not say when it cuts a path short, so a completely filled buffer counts as
  // failure.
  if (length <= 0 || static_cast<std::size_t>(length) == buffer.size()) return std::nullopt;
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  constexpr std::string_view deleted = " (deleted)";
  // The kernel adds these ten characters to the link's text once the file is unlinked.
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return path;
}

std::optional<std::string> command_line(pid_t pid) {
  RunOptions options;
  options.time_out = std::chrono::seconds(5);
  const auto ran = run("/bin/ps", {"-ww", "-p", std::to_string(pid), "-o", "command="}, options);
  if (!ran || !ran->succeeded() || !is_utf8(ran->out)) return std::nullopt;
  return ran->out;
}

}  // namespace tevo::platform
