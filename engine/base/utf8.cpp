#include "engine/base/utf8.hpp"

namespace tevo {
namespace {

// The length of the well-formed sequence starting at `at`, or the negated length of the
// maximal ill-formed subpart to replace (at least one byte).
long sequence_at(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;

  long length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;       // no overlongs
    if (lead == 0xED) high = 0x9F;      // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;       // no overlongs
    if (lead == 0xF4) high = 0x8F;      // nothing above U+10FFFF
  } else {
    return -1;
  }

  for (long i = 1; i < length; ++i) {
    const std::size_t next = at + static_cast<std::size_t>(i);
    if (next >= bytes.size()) return -i;
    const unsigned char continuation = byte(next);
    const bool in_range = i == 1 ? continuation >= low && continuation <= high
                                 : continuation >= 0x80 && continuation <= 0xBF;
    if (!in_range) return -i;
  }
  return length;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const long length = sequence_at(bytes, at);
    if (length < 0) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_utf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() + 8);
  for (std::size_t at = 0; at < bytes.size();) {
    const long length = sequence_at(bytes, at);
    if (length > 0) {
      text.append(bytes.substr(at, static_cast<std::size_t>(length)));
      at += static_cast<std::size_t>(length);
    } else {
      text.append("\xEF\xBF\xBD");
      at += static_cast<std::size_t>(-length);
    }
  }
  return text;
}

}  // namespace tevo
