// A rule file's text through its reader, its application to the catalogue and the checks of
// the result, in an empty environment; a configuration that holds is also shown as JSON.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/score/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto config = tevo::score::Config::from_text(text, tevo::score::environment_of({}))) {
    tevo::score::config_json(*config).dump();
  }
  return 0;
}
