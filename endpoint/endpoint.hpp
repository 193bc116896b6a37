#pragma once
// The MCP endpoint on the loopback interface: agents on this machine reach the analysis at
// http://127.0.0.1:8394/mcp, one request at a time, all sharing one session.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tevo::endpoint {

inline constexpr std::string_view endpoint_url = "http://127.0.0.1:8394/mcp";

// Starts listening on 127.0.0.1:8394 and serves on the thread "tevo-mcp". Once per process:
// later calls return at once. Not being able to listen is recorded as the trouble, never
// thrown or fatal.
void start();

// {"running", "url", "trouble"}, in that order: what the interface shows of the endpoint.
nlohmann::ordered_json state();

// Whether a browser Origin header names this machine (localhost, 127.0.0.1 or ::1, with or
// without scheme, port and brackets).
bool origin_allowed(std::string_view origin);

// One HTTP request, as the endpoint reads it.
struct Request {
  std::string method;
  std::string target;                 // the path and query as sent
  std::optional<std::string> origin;  // the Origin header, when sent
  std::string body;
};

struct Response {
  int status = 200;
  std::string body;
  std::string content_type;  // empty: no Content-Type header
  std::string allow;         // empty: no Allow header
};

// Answers one JSON-RPC message: at most one line back, as the MCP session does.
using Messages = std::function<std::optional<std::string>(std::string_view message)>;

// Serves one request, handing its messages to `messages`. A failure while answering is a 500
// whose body is a JSON-RPC internal error, so the agent hears why.
Response answer(const Request& request, const Messages& messages);

}  // namespace tevo::endpoint
