// The Cargo manifest reader on a snapshot made from the input: the root Cargo.toml, then any
// number of files, each as a NUL, its path, a NUL and its text. Only UTF-8 reaches the reader,
// as the source file set keeps nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/utf8.hpp"
#include "engine/rust/manifest.hpp"

namespace {

// The text up to the next NUL, taken off the front of `rest`.
std::string_view next_piece(std::string_view& rest) {
  const auto end = rest.find('\0');
  const auto piece = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  if (!tevo::is_utf8(rest)) return -1;
  tevo::vfs::Vfs::Files files;
  files.insert_or_assign("Cargo.toml", tevo::vfs::FileEntry{std::string(next_piece(rest))});
  while (!rest.empty()) {
    const std::string path = tevo::vfs::normalise(next_piece(rest));
    const std::string_view text = next_piece(rest);
    if (!path.empty() && tevo::vfs::is_interesting(path)) {
      files.insert_or_assign(path, tevo::vfs::FileEntry{std::string(text)});
    }
  }
  const tevo::vfs::Vfs snapshot("/repo", std::move(files));
  if (const auto workspace = tevo::rust::manifest::read(snapshot)) workspace->metadata.dump();
  return 0;
}
