#include "platform/ignore/ignore_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tevo::platform::ignore {
namespace {

constexpr off_t most_bytes = off_t{100} << 20;

// The patterns of the regular file at `file`, opened with `flags` added; none when it cannot
// be read whole. Opening without blocking keeps a FIFO planted there from stalling us.
Matcher read_with(const std::filesystem::path& file, int flags) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
  if (fd < 0) return {};
  std::string text;
  struct stat about {};
  if (::fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_size <= most_bytes) {
    text.resize(static_cast<std::size_t>(about.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) done = 0;  // half a file could drop a negation and ignore too much
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    text.resize(done);  // a file that shrank while we read holds what we got
  }
  ::close(fd);
  return Matcher::parse(std::move(text));
}

}  // namespace

Matcher read_tree_file(const std::filesystem::path& file) { return read_with(file, O_NOFOLLOW); }

Matcher read_named_file(const std::filesystem::path& file) { return read_with(file, 0); }

}  // namespace tevo::platform::ignore
