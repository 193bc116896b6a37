#include "engine/base/text_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "engine/base/utf8.hpp"

namespace tevo {
namespace {

std::string os_reason(int error) { return std::generic_category().message(error); }

// Writes all of `text` to `fd`; the error number of the first failure, or 0.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
}

}  // namespace

std::string shown(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

bool is_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

Result<std::string> read_text(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_reason(errno));
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return fail(os_reason(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!is_utf8(text)) return fail("the file is not valid UTF-8");
  return text;
}

Result<void> write_replacing(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::path sibling = path;
  sibling += ".tevo-new";
  const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(os_reason(errno));
  int error = write_all(fd, text);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(sibling.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(sibling.c_str());
    return fail(os_reason(error));
  }
  return {};
}

}  // namespace tevo
