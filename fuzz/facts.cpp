// The fact stream reader on arbitrary bytes: every line is skipped or read, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/store/facts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tevo::facts::Stream::from_ndjson(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
