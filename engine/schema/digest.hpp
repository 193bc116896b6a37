#pragma once

#include <cstdint>
#include <string_view>

namespace tevo::schema {

// SipHash-1-3 with both keys zero over the text's bytes followed by one 0xFF byte: the
// standard 64-bit hashing of a string. Fixed across runs and machines.
std::uint64_t digest(std::string_view text);

}  // namespace tevo::schema
