// The three usage files an agent leaves in the home folder, through their readers: the first
// byte picks one ('s' Claude Code's status line, 'c' its configuration, anything else a Codex
// session log, read from an in-memory file), the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/usage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  using namespace tevo::app::usage;
  if (data[0] == 's') {
    status_reading(text, 1735000000000);
  } else if (data[0] == 'c') {
    config_reading(text);
  } else {
    const int file = ::memfd_create("session-log", MFD_CLOEXEC);
    if (file < 0) return 0;
    if (::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size())) session_reading(file);
    ::close(file);
  }
  return 0;
}
