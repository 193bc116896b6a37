// A request the browser sends back to the sign-in listener, through its checks: the bytes up
// to the blank line as the listener reads them, against a fixed port and state.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/loopback.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view request(reinterpret_cast<const char*>(data), size);
  tevo::app::loopback::validate_request(request, 50123, "hK3c2w8Zq0tV9YbR1mN4pL6sX7dF5gJ2aE8uI0oQyTw");
  return 0;
}
