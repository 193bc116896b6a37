// The whole extractor on the input as the one source file of a one-crate workspace. Only
// UTF-8 reaches it, as the source file set keeps nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/utf8.hpp"
#include "engine/rust/extract.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  if (!tevo::is_utf8(source)) return -1;
  tevo::vfs::Vfs::Files files;
  files.insert_or_assign("Cargo.toml", tevo::vfs::FileEntry{"[package]\nname = \"fuzzed\"\nversion = \"0.1.0\"\n"});
  files.insert_or_assign("src/lib.rs", tevo::vfs::FileEntry{std::string(source)});
  tevo::rust::extract::Options one_thread;
  one_thread.threads = 1;
  std::string stream;
  tevo::rust::extract::run(tevo::vfs::Vfs("/repo", std::move(files)), stream, one_thread);
  return 0;
}
