// The whole extractor on a real workspace, the every-fact fixture, with the input in place of
// its binary crate's root: the file's facts meet the other crates and modules it names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/utf8.hpp"
#include "engine/rust/extract.hpp"

namespace {

const tevo::vfs::Vfs& fixture() {
  static const tevo::vfs::Vfs files = tevo::vfs::Vfs::from_dir(TEVO_FIXTURES "/every-fact");
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  if (!tevo::is_utf8(source)) return -1;
  tevo::vfs::Vfs::Files files = fixture().files();
  files.insert_or_assign("app/src/main.rs", tevo::vfs::FileEntry{std::string(source)});
  tevo::rust::extract::Options one_thread;
  one_thread.threads = 1;
  std::string stream;
  tevo::rust::extract::run(tevo::vfs::Vfs(fixture().root(), std::move(files)), stream, one_thread);
  return 0;
}
