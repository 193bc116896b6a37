#include "engine/base/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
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

// "1 MiB" for whole mebibytes, else the count of bytes.
std::string size_text(std::size_t bytes) {
  constexpr std::size_t mebibyte = std::size_t{1} << 20;
  if (bytes >= mebibyte && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Reads what `fd` holds, up to one byte past `most_bytes` (so that a file still growing is
// caught too); the error number of a failure, or 0.
int read_up_to(int fd, std::size_t most_bytes, std::string& text) {
  char buffer[64 * 1024];
  while (text.size() <= most_bytes) {
    const std::size_t want = std::min(sizeof buffer, most_bytes + 1 - text.size());
    const ssize_t got = ::read(fd, buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return 0;
}

// Flushes the folder holding `path`, so that a rename in it survives a crash, where the folder
// can be opened and flushed.
void sync_folder_of(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string shown(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

bool is_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

Result<std::string> read_text(const std::filesystem::path& path, std::size_t most_bytes) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer that never comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(os_reason(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(os_reason(error));
  }
  if (S_ISDIR(status.st_mode)) {
    ::close(fd);
    return fail(os_reason(EISDIR));
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  std::string text;
  const int error = read_up_to(fd, most_bytes, text);
  ::close(fd);
  if (error != 0) return fail(os_reason(error));
  if (text.size() > most_bytes) return fail("the file is larger than " + size_text(most_bytes));
  if (!is_utf8(text)) return fail("the file is not valid UTF-8");
  return text;
}

std::expected<void, WriteTrouble> write_through(const std::filesystem::path& path,
                                                const std::filesystem::path& sibling, std::string_view text) {
  // Whatever sits at the sibling's name (a link planted there, a FIFO, a file left by a crash)
  // goes; the new file is then created afresh, never opened through a link.
  ::unlink(sibling.c_str());
  const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(WriteTrouble{true, os_reason(errno)});
  int error = write_all(fd, text);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return std::unexpected(WriteTrouble{true, os_reason(error)});
  if (std::rename(sibling.c_str(), path.c_str()) != 0) return std::unexpected(WriteTrouble{false, os_reason(errno)});
  // The file is in place: a folder that cannot be flushed (unreadable, say) leaves it only
  // less sure to survive a crash, which is no reason to call the write failed.
  sync_folder_of(path);
  return {};
}

Result<void> write_replacing(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::path sibling = path;
  sibling += ".tevo-new";
  auto written = write_through(path, sibling, text);
  if (written) return {};
  ::unlink(sibling.c_str());
  return fail(std::move(written.error().reason));
}

}  // namespace tevo
