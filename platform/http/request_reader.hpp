#pragma once
// Reading one HTTP/1.1 request from a connection, within limits on the size of its head and
// body: a request over a limit is refused as soon as that is known, without reading the rest.

#include <cstddef>
#include <functional>
#include <optional>

#include "platform/http/connection.hpp"
#include "platform/http/message.hpp"

namespace tevo::platform::http {

struct Limits {
  std::size_t most_head = 64 * 1024;        // the request line and headers
  std::size_t most_body = 4 * 1024 * 1024;  // the body, after any chunked coding is removed
};

// Looks at a request's head (no body yet): a response refuses the request, nothing lets it go on.
using Screen = std::function<std::optional<Response>(const Request& head)>;

// What reading a request came to: the whole request, or else the answer that refuses it, or
// neither when the client went away or the server is stopping.
struct Reading {
  std::optional<Request> request;
  std::optional<Response> refusal;
};

// Reads the request on `connection`. The head is screened before any body is read and before
// a client that expects 100-continue is told to send it.
Reading read_request(Connection& connection, const Limits& limits, const Screen& screen);

}  // namespace tevo::platform::http
