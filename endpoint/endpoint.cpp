/*
 * Answers MCP messages posted over HTTP by programs on this machine. start() opens the server once
 * through serve(), which gives it refusal() to judge a request's head and a handler that calls
 * answer() with one shared session, under a lock. answer() checks the head and the encoding,
 * splits the body into messages, and packs the replies into one response. state() reports whether
 * the endpoint runs and what went wrong.
 */
#include "endpoint/endpoint.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "engine/base/exception_text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/mcp/session.hpp"

namespace tevo::endpoint {
namespace {

using platform::http::Request;
using platform::http::Response;

// Set before listening begins and taken back on failure, so it also serves as the claim that keeps
// a second start() out.
std::atomic<bool> running = false;
// Guards `trouble`, which start() writes and state() reads, possibly on different threads.
std::mutex trouble_mutex;
std::optional<std::string> trouble;
// The endpoint's server, kept for the life of the process: never destroyed, so that leaving
// the process does not wait for a scan under way.
platform::http::Server* serving = nullptr;

constexpr std::string_view only_here = "tevo only answers this port for programs on this machine. ";

Response plain(int status, std::string text) { return {status, std::move(text), "text/plain", {}}; }

// Lines are split at \n alone, so a body with CRLF line ends leaves one \r to remove here.
std::string trimmed_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

bool is_loopback_name(std::string_view host) {
  std::string lower(host);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 can be.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "localhost" || lower == "127.0.0.1" || lower == "::1";
}

Response answer_unguarded(const Request& request, const Messages& messages) {
  // serve() also gives refusal() to the server; checking again here holds a request passed
  // straight to answer() to the same rules.
  if (auto refused = refusal(request)) return std::move(*refused);
  if (!is_utf8(request.body)) return plain(400, "unreadable body");

  std::vector<std::string> replies;
  // A body that is one JSON value is one message, however many lines it is printed on.
  if (nlohmann::json::accept(request.body)) {
    if (auto reply = messages(request.body)) replies.push_back(std::move(*reply));
  } else {
    // Otherwise each line that is not blank is a message of its own. A line that is not valid JSON
    // still goes to `messages`, which decides what to reply.
    std::string_view rest = request.body;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const std::string line = trimmed_line(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (blank(line)) continue;
      if (auto reply = messages(line)) replies.push_back(std::move(*reply));
    }
  }
  // No message called for a reply, so the request is accepted with an empty body.
  if (replies.empty()) return {202, "", "", {}};
  if (replies.size() == 1) return {200, std::move(replies.front()), "application/json", {}};
  // Each reply is already JSON text, so commas and brackets are enough to make an array. A single
  // reply was returned above without brackets.
  std::string joined = "[";
  for (std::size_t i = 0; i < replies.size(); ++i) joined += (i > 0 ? "," : "") + replies[i];
  return {200, joined + "]", "application/json", {}};
}

}  // namespace

bool origin_allowed(std::string_view origin) {
  if (const auto scheme = origin.find("://"); scheme != std::string_view::npos) origin.remove_prefix(scheme + 3);
  origin = origin.substr(0, origin.find('/'));
  if (const auto colon = origin.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = origin.substr(colon + 1);
    // Only digits count as a port. In "[::1]" the last colon is followed by "1]", so the address
    // stays whole.
    if (!port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos) origin = origin.substr(0, colon);
  }
  if (origin.starts_with('[') && origin.ends_with(']')) origin = origin.substr(1, origin.size() - 2);
  return origin == "localhost" || origin == "127.0.0.1" || origin == "::1";
}

// Only the given port is removed: for port 80, "localhost:80" passes, while "localhost:81" keeps
// its suffix and matches nothing. An IPv6 address must be in brackets, so a bare "::1" is turned
// down although is_loopback_name() knows it.
bool host_allowed(std::string_view host, std::uint16_t port) {
  const std::string with_port = ":" + std::to_string(port);
  if (host.ends_with(with_port)) host.remove_suffix(with_port.size());
  if (host.starts_with('[') && host.ends_with(']')) return host.substr(1, host.size() - 2) == "::1";
  return host != "::1" && is_loopback_name(host);
}

std::optional<Response> refusal(const Request& head) {
  // A missing Origin is accepted, since programs other than browsers seldom send one; a missing
  // Host is not.
  if (const auto origin = head.header("origin"); origin && !origin_allowed(*origin)) {
    return plain(403, std::string(only_here) + "Refused an Origin of " + std::string(*origin) + ".");
  }
  // A web page that renames a server of its own to 127.0.0.1 reaches us with its own name as Host.
  const auto host = head.header("host");
  if (!host) return plain(403, std::string(only_here) + "Refused a request that names no Host.");
  if (!host_allowed(*host, head.port)) {
    return plain(403, std::string(only_here) + "Refused a Host of " + std::string(*host) + ".");
  }
  if (head.target != "/mcp") return plain(404, "not here");
  // MCP clients open an event stream with GET; we have none to offer, and saying so stops
  // them from retrying it every second.
  if (head.method != "POST") return Response{405, "", "", {{"Allow", "POST"}}};
  return std::nullopt;
}

Response answer(const Request& request, const Messages& messages) {
  try {
    return answer_unguarded(request, messages);
  } catch (...) {
    // The id is null because the failing message's own id is not known at this point. Replies
    // already gathered for the same body are lost with the exception.
    return {500, tevo::mcp::error_reply(nullptr, -32603, "Internal error: " + exception_text(std::current_exception())),
            "application/json", {}};
  }
}

Result<std::unique_ptr<platform::http::Server>> serve(std::uint16_t port, platform::http::Options options) {
  struct Shared {
    std::mutex mutex;
    tevo::mcp::Session session;
  };
  // The handler holds a copy of this pointer, so the session and its mutex live as long as the
  // server can call it.
  auto shared = std::make_shared<Shared>();
  platform::http::Handlers handlers{
      refusal,
      [shared](const Request& request) {
        // Requests are read side by side but answered one at a time, in the one session.
        std::lock_guard lock(shared->mutex);
        return answer(request, [&shared](std::string_view line) { return shared->session.handle(line); });
      }};
  return platform::http::Server::listen("127.0.0.1", port, std::move(options), std::move(handlers));
}

void start() {
  // exchange() returns the old value, so of several callers just one goes on to listen and the
  // others return at once.
  if (running.exchange(true)) return;
  platform::http::Options options;
  options.thread_name = "tevo-mcp";
  auto server = serve(endpoint_port, std::move(options));
  if (!server) {
    std::lock_guard lock(trouble_mutex);
    trouble = "could not listen on 127.0.0.1:8394: " + server.error() + ". Another tevo may already be running.";
    // Lets a later start() try again, for instance once the port is free.
    running = false;
    return;
  }
  serving = server->release();
}

nlohmann::ordered_json state() {
  std::optional<std::string> now;
  {
    std::lock_guard lock(trouble_mutex);
    // Copied under the lock, so the JSON below is built without holding it.
    now = trouble;
  }
  return {{"running", running.load()}, {"url", endpoint_url}, {"trouble", now ? nlohmann::ordered_json(*now) : nullptr}};
}

}  // namespace tevo::endpoint
