#include "engine/rust/literal.hpp"

#include <charconv>

namespace tevo::rust::syntax {
namespace {

// Expects a code point that hex_value has passed. 0xE9 takes the two-byte branch: 0xC0 | 0x03 is
// C3 and 0x80 | 0x29 is A9.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

std::optional<char32_t> hex_value(std::string_view digits) {
  std::string clean;
  for (char c : digits) {
    if (c != '_') clean.push_back(c);
  }
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(clean.data(), clean.data() + clean.size(), value, 16);
  // from_chars stops at the first character that is no hex digit, so end must be the end of the
  // text: 4G is refused. Surrogates and values above 0x10FFFF are refused because UTF-8 has no
  // form for them.
  if (clean.empty() || error != std::errc() || end != clean.data() + clean.size() || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return static_cast<char32_t>(value);
}

// The body of a "..." literal with its escapes resolved; nothing when an escape is invalid.
std::optional<std::string> unescape(std::string_view body) {
  std::string value;
  value.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;  // CRLF reads as LF
    if (c != '\\') {
      value.push_back(c);
      continue;
    }
    if (++i >= body.size()) return std::nullopt;
    switch (body[i]) {
      case 'n': value.push_back('\n'); break;
      case 'r': value.push_back('\r'); break;
      case 't': value.push_back('\t'); break;
      case '\\': value.push_back('\\'); break;
      case '0': value.push_back('\0'); break;
      case '\'': value.push_back('\''); break;
      case '"': value.push_back('"'); break;
      case 'x': {
        auto code = hex_value(body.substr(i + 1, 2));
        // \x goes no higher than 7F, and the size test refuses a single digit at the end of the
        // body.
        if (!code || *code > 0x7F || i + 2 >= body.size()) return std::nullopt;
        value.push_back(static_cast<char>(*code));
        i += 2;
        break;
      }
      case 'u': {
        const auto close = body.find('}', i);
        if (i + 1 >= body.size() || body[i + 1] != '{' || close == std::string_view::npos) return std::nullopt;
        auto code = hex_value(body.substr(i + 2, close - i - 2));
        if (!code) return std::nullopt;
        append_utf8(value, *code);
        // Leaves i on the closing brace; the loop's ++i then steps past it.
        i = close;
        break;
      }
      case '\r':
      case '\n':
        // A line continuation: the line break and the white space after it are dropped.
        while (i + 1 < body.size() &&
               (body[i + 1] == ' ' || body[i + 1] == '\t' || body[i + 1] == '\n' || body[i + 1] == '\r')) {
          ++i;
        }
        break;
      default:
        return std::nullopt;
    }
  }
  return value;
}

}  // namespace

std::optional<std::string> string_value(Node literal) {
  const std::string_view text = literal.text();
  if (literal.kind() == "string_literal") {
    // A lone quote would pass as both front and back, hence the size test. A b or c prefix fails
    // at front.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
    return unescape(text.substr(1, text.size() - 2));
  }
  if (literal.kind() == "raw_string_literal") {
    if (!text.starts_with("r")) return std::nullopt;  // br"..." and cr"..." are not text
    const auto open = text.find('"');
    // Searching from the end keeps inner quotes: r#"a"b"# gives a"b.
    const auto close = text.rfind('"');
    if (open == std::string_view::npos || close <= open) return std::nullopt;
    return std::string(text.substr(open + 1, close - open - 1));
  }
  return std::nullopt;
}

}  // namespace tevo::rust::syntax
