/*
 * Sorts bytes into well-formed UTF-8 sequences and ill-formed stretches by the sign of one length.
 * The check stops at the first negative length, while the repair steps over its magnitude and
 * writes one replacement for it. White space folding stands apart: it matches encoded patterns
 * directly and validates nothing.
 */
#include "engine/base/utf8.hpp"

namespace tevo {
namespace {

// The length of the well-formed sequence starting at `at`, or the negated length of the
// maximal ill-formed subpart to replace (at least one byte).
long sequence_at(std::string_view bytes, std::size_t at) {
  // Plain char may be signed, which would make bytes from 0x80 up compare as negative.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;

  long length = 0;
  // These bounds apply to the second byte alone; later ones may span 0x80 to 0xBF.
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
    // The offending byte is left out of the count, so it is tried next as a lead: F0 9F A6
    // followed by 'x' gives -3 and keeps the x.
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

std::string collapse_whitespace(std::string_view text) {
  // The White_Space characters: ASCII ones, then U+0085, U+00A0, U+1680, U+2000 to U+200A,
  // U+2028, U+2029, U+202F, U+205F and U+3000, by their UTF-8 encodings.
  const auto space_at = [&text](std::size_t i) -> std::size_t {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && i + 1 < text.size() && (byte(i + 1) == 0x85 || byte(i + 1) == 0xA0)) return 2;
    // Tested only after the shorter forms, so that C2 85 ending the text is still found.
    if (i + 2 >= text.size()) return 0;
    const unsigned c1 = byte(i + 1);
    const unsigned c2 = byte(i + 2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;
    if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;
    return 0;
  };
  std::string collapsed;
  collapsed.reserve(text.size());
  bool pending_space = false;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t width = space_at(i)) {
      // A run only sets this flag, so leading white space adds nothing and a trailing run is
      // dropped.
      pending_space = !collapsed.empty();
      i += width;
      continue;
    }
    if (pending_space) collapsed.push_back(' ');
    pending_space = false;
    // Copying bytewise cannot split a character of well-formed text: continuation bytes never
    // equal a lead byte that space_at looks for.
    collapsed.push_back(text[i++]);
  }
  return collapsed;
}

}  // namespace tevo
