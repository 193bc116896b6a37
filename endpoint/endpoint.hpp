#pragma once
// The MCP endpoint on the loopback interface: agents on this machine reach the analysis at
// http://127.0.0.1:8394/mcp, one request at a time, all sharing one session.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/base/result.hpp"
#include "platform/http/server.hpp"

namespace tevo::endpoint {

inline constexpr std::string_view endpoint_url = "http://127.0.0.1:8394/mcp";
inline constexpr std::uint16_t endpoint_port = 8394;

// Starts listening on 127.0.0.1:8394 and serves on the thread "tevo-mcp" (and its readers)
// for the life of the process. Once per process: later calls return at once. Not being able
// to listen is recorded as the trouble, never thrown or fatal.
void start();

// {"running", "url", "trouble"}, in that order: what the interface shows of the endpoint.
nlohmann::ordered_json state();

// Whether a browser Origin header names this machine (localhost, 127.0.0.1 or ::1, with or
// without scheme, port and brackets).
bool origin_allowed(std::string_view origin);

// Whether a Host header names this machine at `port`: 127.0.0.1, localhost or [::1], with
// that port or none.
bool host_allowed(std::string_view host, std::uint16_t port);

// What a request's head alone refuses it for: a foreign Origin or Host (403), another path
// (404), a method other than POST (405). Nothing when the body is to be read.
std::optional<platform::http::Response> refusal(const platform::http::Request& head);

// Answers one JSON-RPC message: at most one line back, as the MCP session does.
using Messages = std::function<std::optional<std::string>(std::string_view message)>;

// Serves one request, handing its messages to `messages`. A failure while answering is a 500
// whose body is a JSON-RPC internal error, so the agent hears why.
platform::http::Response answer(const platform::http::Request& request, const Messages& messages);

// The endpoint on 127.0.0.1:`port` (0: any free port) with a session of its own, served until
// the server is destroyed. Fails with the operating system's reason.
Result<std::unique_ptr<platform::http::Server>> serve(std::uint16_t port, platform::http::Options options);

}  // namespace tevo::endpoint
