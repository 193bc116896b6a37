#pragma once
// An HTTP/1.1 request as the server reads it, and the answer a handler gives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::platform::http {

struct Header {
  std::string name;  // lower case
  std::string value;
};

struct Request {
  std::string method;
  std::string target;  // the path and query as sent
  std::vector<Header> headers;
  std::string body;        // empty until the whole body is read
  std::uint16_t port = 0;  // the server's port the request arrived on

  // The first value sent for the header `name` (lower case), if any.
  std::optional<std::string_view> header(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string body;
  std::string content_type;     // empty: no Content-Type header
  std::vector<Header> headers;  // any others, as written
};

// The response's bytes on the wire: its status line, its headers, Content-Length and
// "Connection: close" (one request per connection), and its body.
std::string wire_text(const Response& response);

}  // namespace tevo::platform::http
