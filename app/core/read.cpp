/*
 * Reads a repository file in two stages. file checks the path by name, which gives early refusals
 * and the size; read_beneath then opens it again below the canonical root and checks what it
 * really got. The second stage holds even if the path changed in between, because its type check
 * and its read use one descriptor. Failures come back as sentences, while binary and oversized
 * files are successful answers without text.
 */
#include "app/core/read.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "engine/base/text_file.hpp"
#include "engine/base/utf8.hpp"

namespace tevo::app::read {
namespace {

namespace fs = std::filesystem;

// The leading bytes searched for a zero byte: one at offset 7999 makes a file binary, one at
// offset 8000 does not.
constexpr std::size_t binary_window = 8000;

std::string reason(int error) { return std::generic_category().message(error); }

// A descriptor closed when dropped.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int opened) : fd(opened) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same descriptor number twice, perhaps after it had been given to
  // another file.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// Opens `relative` below the folder `root` without ever leaving it: the kernel resolves the
// path beneath the folder, so a link swapped in after the checks cannot lead out. Without
// openat2, each component is opened in turn without following links. -1 and errno on failure
// (EXDEV when the path would leave the folder).
int open_beneath(int root, const fs::path& relative) {
  open_how how{};
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, since the type
  // can be checked only after the open.
  how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long opened = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
  // A kernel without openat2 leads to the fallback; other failures, EXDEV among them, are the
  // answer.
  if (opened >= 0 || errno != ENOSYS) return static_cast<int>(opened);
  // The loop closes each folder it is done with, so it starts from a duplicate and the caller
  // keeps its own descriptor.
  int folder = ::dup(root);
  for (auto part = relative.begin(); folder >= 0 && part != relative.end(); ++part) {
    const bool last = std::next(part) == relative.end();
    // O_PATH with O_NOFOLLOW alone would open a link itself; O_DIRECTORY makes that fail for the
    // folders on the way.
    const int next = ::openat(folder, part->c_str(), (last ? O_RDONLY | O_NONBLOCK : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
    // close may overwrite errno, which the caller needs from openat.
    const int error = errno;
    ::close(folder);
    folder = next;
    errno = error;
  }
  return folder;
}

std::uint64_t line_count(std::string_view text) {
  if (text.empty()) return 0;
  // A last line without a line break counts too: "a\nb" and "a\nb\n" both have 2 lines.
  return static_cast<std::uint64_t>(std::ranges::count(text, '\n')) + (text.ends_with('\n') ? 0 : 1);
}

}  // namespace

Result<std::string> read_beneath(const fs::path& root, const std::string& path, std::size_t most) {
  const Descriptor folder(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) return fail(fmt::format("{}: {}", shown(root), reason(errno)));
  const Descriptor opened(open_beneath(folder.fd, path));
  if (opened.fd < 0) {
    if (errno == EXDEV) return fail(fmt::format("{} resolves outside this repository", path));
    return fail(fmt::format("{}: {}", path, reason(errno)));
  }
  struct stat about {};
  if (::fstat(opened.fd, &about) != 0) return fail(fmt::format("{}: {}", path, reason(errno)));
  if (!S_ISREG(about.st_mode)) return fail(fmt::format("{} is not a file", path));
  std::string bytes(most, '\0');
  std::size_t filled = 0;
  // read may return less than asked for, so it goes on until the buffer is full or the file ends.
  // A file longer than `most` is cut without a failure.
  while (filled < bytes.size()) {
    const ssize_t got = ::read(opened.fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(fmt::format("{}: {}", path, reason(errno)));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

Result<File> file(const std::string& root, const std::string& path) {
  const fs::path relative(path);
  if (relative.is_absolute()) return fail(fmt::format("{} is not inside this repository", path));
  for (const auto& part : relative) {
    if (part == "." || part == ".." || part.has_root_directory() || part.has_root_name()) {
      return fail(fmt::format("{} is not a path inside this repository", path));
    }
  }
  std::error_code error;
  const fs::path joined = fs::path(root) / relative;
  const fs::path canonical_file = fs::canonical(joined, error);
  if (error) return fail(fmt::format("{}: {}", shown(joined), error.message()));
  const fs::path canonical_root = fs::canonical(root, error);
  if (error) return fail(fmt::format("{}: {}", shown(root), error.message()));
  // Compared component by component: /work/repo-old/a is not inside /work/repo, though its text
  // starts the same.
  const auto [root_end, file_end] = std::ranges::mismatch(canonical_root, canonical_file);
  if (root_end != canonical_root.end()) return fail(fmt::format("{} resolves outside this repository", path));
  struct stat about {};
  if (::stat(canonical_file.c_str(), &about) != 0) return fail(fmt::format("{}: {}", path, reason(errno)));
  if (!S_ISREG(about.st_mode)) return fail(fmt::format("{} is not a file", path));

  File answer{path, std::nullopt, static_cast<std::uint64_t>(about.st_size), false, false, 0};
  if (answer.bytes > largest_file) {
    answer.too_big = true;
    return answer;
  }

  // What was checked above may have changed since: the read trusts only its own descriptor.
  auto read = read_beneath(canonical_root, path, largest_file + 1);
  // One byte over the limit was asked for, so 1048577 bytes mean too large, while 1048576 are a
  // full file that is still shown.
  if (!read) return fail(read.error());
  const std::string& bytes = *read;
  if (bytes.size() > largest_file) {  // it grew since its size was read
    answer.too_big = true;
    return answer;
  }
  if (std::string_view(bytes).substr(0, binary_window).find('\0') != std::string_view::npos) {
    answer.binary = true;
    return answer;
  }
  // Invalid bytes become U+FFFD, so the text can be longer than `bytes`: "x\xff" is 2 bytes on
  // disk and 4 once decoded.
  answer.text = lossy_utf8(bytes);
  answer.lines = line_count(*answer.text);
  return answer;
}

nlohmann::ordered_json to_json(const File& file) {
  return {{"path", file.path},
          {"text", file.text ? nlohmann::ordered_json(*file.text) : nlohmann::ordered_json(nullptr)},
          {"bytes", file.bytes},
          {"binary", file.binary},
          {"too_big", file.too_big},
          {"lines", file.lines}};
}

}  // namespace tevo::app::read
