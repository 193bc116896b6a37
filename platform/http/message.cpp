/*
 * Looks up request headers and turns a Response into the bytes sent to the client, with the status
 * line's phrase taken from reason.
 */
#include "platform/http/message.hpp"

#include <fmt/format.h>

namespace tevo::platform::http {
namespace {

std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    default: return "Unknown";
  }
}

}  // namespace

std::optional<std::string_view> Request::header(std::string_view name) const {
  for (const auto& header : headers) {
    // The comparison is exact and relies on stored names being lower case, so asking for "Host"
    // would find nothing.
    if (header.name == name) return header.value;
  }
  return std::nullopt;
}

std::string wire_text(const Response& response) {
  std::string text = fmt::format("HTTP/1.1 {} {}\r\n", response.status, reason(response.status));
  if (!response.content_type.empty()) text += fmt::format("Content-Type: {}\r\n", response.content_type);
  for (const auto& header : response.headers) text += fmt::format("{}: {}\r\n", header.name, header.value);
  // The length counts the body's bytes, so an empty body gives 0. The second CRLF is the empty
  // line that ends the headers.
  text += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", response.body.size());
  return text + response.body;
}

}  // namespace tevo::platform::http
