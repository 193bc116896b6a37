#include "engine/schema/digest.hpp"

#include <bit>

namespace tevo::schema {
namespace {

struct SipState {
  // The initialisation constants xored with zero keys.
  std::uint64_t v0 = 0x736f6d6570736575ULL;
  std::uint64_t v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL;
  std::uint64_t v3 = 0x7465646279746573ULL;

  void round() {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
  }

  // One compression round per 8-byte word: the "1" of SipHash-1-3.
  void absorb(std::uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

std::uint64_t load_le(const unsigned char* bytes, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
  return word;
}

}  // namespace

std::uint64_t digest(std::string_view text) {
  SipState state;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t total = text.size() + 1;  // the trailing 0xFF

  std::size_t offset = 0;
  for (; offset + 8 <= text.size(); offset += 8) state.absorb(load_le(bytes + offset, 8));

  // The tail of the text plus 0xFF, padded with zeros, then the length in the top byte.
  const std::size_t rest = text.size() - offset;
  std::uint64_t last = load_le(bytes + offset, rest) | (std::uint64_t{0xFF} << (8 * rest));
  if (rest == 7) {  // 0xFF filled the word: it goes alone, the length gets a word of its own
    state.absorb(last);
    last = 0;
  }
  last |= static_cast<std::uint64_t>(total & 0xFF) << 56;
  state.absorb(last);

  state.v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

}  // namespace tevo::schema
