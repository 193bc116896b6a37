/*
 * Splits a web address into its parts with libcurl, compares two addresses by origin, and decodes
 * or encodes query text. parse_url owns one libcurl handle for the length of the call and copies
 * the parts out through part, so a Url holds no libcurl memory. form_pairs cuts the raw query
 * first and decodes the pieces after, so an escaped "&" or "=" stays inside its name or value.
 */
#include "app/core/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

namespace tevo::app {
namespace {

struct UrlHandle {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// The part of `handle`, or nothing when it is not written; `present` says whether it is.
std::string part(CURLU* handle, CURLUPart which, unsigned flags = 0, bool* present = nullptr) {
  // libcurl allocates this text and the caller must free it, so it is copied into `value` before
  // curl_free.
  char* text = nullptr;
  const CURLUcode got = curl_url_get(handle, which, &text, flags);
  if (present != nullptr) *present = got == CURLUE_OK;
  std::string value = got == CURLUE_OK && text != nullptr ? text : "";
  curl_free(text);
  return value;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" without two hex digits after it is kept as it stands: "%41+%4" gives "A %4".
std::string form_decoded(std::string_view text) {
  std::string decoded;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '+') {
      decoded.push_back(' ');
    } else if (text[at] == '%' && at + 2 < text.size() && hex_value(text[at + 1]) >= 0 && hex_value(text[at + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hex_value(text[at + 1]) * 16 + hex_value(text[at + 2])));
      at += 2;
    } else {
      decoded.push_back(text[at]);
    }
  }
  return decoded;
}

}  // namespace

bool Url::same_origin(const Url& other) const {
  const auto lower = [](std::string text) {
    std::ranges::transform(text, text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
  };
  return lower(scheme) == lower(other.scheme) && lower(host) == lower(other.host) && port == other.port;
}

std::optional<Url> parse_url(std::string_view text) {
  const std::unique_ptr<CURLU, UrlHandle> handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string whole(text);
  // c_str() would end at a NUL, and libcurl would parse only the text before it.
  if (whole.find('\0') != std::string::npos) return std::nullopt;
  // Schemes libcurl cannot transfer are accepted too, but text without a scheme is refused, as no
  // flag asks for one to be guessed.
  if (curl_url_set(handle.get(), CURLUPART_URL, whole.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  Url url;
  url.scheme = part(handle.get(), CURLUPART_SCHEME);
  url.host = part(handle.get(), CURLUPART_HOST);
  url.port = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  url.path = part(handle.get(), CURLUPART_PATH);
  url.query = part(handle.get(), CURLUPART_QUERY);
  part(handle.get(), CURLUPART_USER, 0, &url.user);
  part(handle.get(), CURLUPART_PASSWORD, 0, &url.password);
  part(handle.get(), CURLUPART_FRAGMENT, 0, &url.fragment);
  return url;
}

std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    const auto end = query.find('&');
    const std::string_view piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (piece.empty()) continue;
    // The first "=" parts name from value: "c=x=y" gives "c" and "x=y". A piece without one is a
    // name with an empty value.
    const auto equals = piece.find('=');
    pairs.emplace_back(form_decoded(piece.substr(0, equals)),
                       equals == std::string_view::npos ? std::string() : form_decoded(piece.substr(equals + 1)));
  }
  return pairs;
}

std::string form_encoded(std::string_view text) {
  std::string encoded;
  for (const char c : text) {
    // A plain char may be negative; as an unsigned byte, 0xC3 prints as "C3".
    const auto byte = static_cast<unsigned char>(c);
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (letter_or_digit || c == '-' || c == '.' || c == '_' || c == '*') {
      encoded.push_back(c);
    } else if (c == ' ') {
      encoded.push_back('+');
    } else {
      encoded += fmt::format("%{:02X}", byte);
    }
  }
  return encoded;
}

}  // namespace tevo::app
