#include "endpoint/endpoint.hpp"

#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "engine/base/exception_text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/mcp/session.hpp"

namespace tevo::endpoint {
namespace {

std::atomic<bool> running = false;
std::mutex trouble_mutex;
std::optional<std::string> trouble;

// Runs each request on the listening thread itself, so that one thread serves them all, in
// arrival order.
class ServeInline : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

std::string trimmed_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

}  // namespace

bool origin_allowed(std::string_view origin) {
  if (const auto scheme = origin.find("://"); scheme != std::string_view::npos) origin.remove_prefix(scheme + 3);
  origin = origin.substr(0, origin.find('/'));
  if (const auto colon = origin.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = origin.substr(colon + 1);
    if (!port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos) origin = origin.substr(0, colon);
  }
  if (origin.starts_with('[') && origin.ends_with(']')) origin = origin.substr(1, origin.size() - 2);
  return origin == "localhost" || origin == "127.0.0.1" || origin == "::1";
}

namespace {

Response answer_unguarded(const Request& request, const Messages& messages) {
  if (request.origin && !origin_allowed(*request.origin)) {
    return {403, "tevo only answers this port for programs on this machine. Refused an Origin of " + *request.origin + ".",
            "text/plain", ""};
  }
  if (request.target != "/mcp") return {404, "not here", "text/plain", ""};
  // MCP clients open an event stream with GET; we have none to offer, and saying so stops
  // them from retrying it every second.
  if (request.method == "GET") return {405, "", "", "POST"};
  if (!is_utf8(request.body)) return {400, "unreadable body", "text/plain", ""};

  std::vector<std::string> replies;
  // A body that is one JSON value is one message, however many lines it is printed on.
  if (nlohmann::json::accept(request.body)) {
    if (auto reply = messages(request.body)) replies.push_back(std::move(*reply));
  } else {
    std::string_view rest = request.body;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const std::string line = trimmed_line(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (blank(line)) continue;
      if (auto reply = messages(line)) replies.push_back(std::move(*reply));
    }
  }
  if (replies.empty()) return {202, "", "", ""};
  if (replies.size() == 1) return {200, std::move(replies.front()), "application/json", ""};
  std::string joined = "[";
  for (std::size_t i = 0; i < replies.size(); ++i) joined += (i > 0 ? "," : "") + replies[i];
  return {200, joined + "]", "application/json", ""};
}

}  // namespace

Response answer(const Request& request, const Messages& messages) {
  try {
    return answer_unguarded(request, messages);
  } catch (...) {
    return {500, tevo::mcp::error_reply(nullptr, -32603, "Internal error: " + exception_text(std::current_exception())),
            "application/json", ""};
  }
}

void start() {
  if (running.exchange(true)) return;
  auto server = std::make_shared<httplib::Server>();
  // Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which would let a second
  // tevo listen on the same port and take half of the agents' requests.
  server->set_socket_options([](int socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server->new_task_queue = [] { return new ServeInline; };
  // One request per connection: an idle kept-alive connection would hold the only thread.
  server->set_keep_alive_max_count(1);
  server->set_read_timeout(2, 0);
  server->set_payload_max_length(64 * 1024 * 1024);

  if (!server->bind_to_port("127.0.0.1", 8394)) {
    const std::string reason = std::strerror(errno);
    {
      std::lock_guard lock(trouble_mutex);
      trouble = "could not listen on 127.0.0.1:8394: " + reason + ". Another tevo may already be running.";
    }
    running = false;
    return;
  }

  auto session = std::make_shared<tevo::mcp::Session>();
  // A client that waits for 100 Continue hears a refusal first, before its body is sent.
  server->set_expect_100_continue_handler([](const httplib::Request& in, httplib::Response& out) {
    const bool foreign = in.has_header("Origin") && !origin_allowed(in.get_header_value("Origin"));
    if (!foreign && in.target == "/mcp") return 100;
    const Response refusal = foreign ? Response{403, "tevo only answers this port for programs on this machine. "
                                                     "Refused an Origin of " + in.get_header_value("Origin") + ".",
                                                "text/plain", ""}
                                     : Response{404, "not here", "text/plain", ""};
    out.set_content(refusal.body, refusal.content_type.c_str());
    return refusal.status;
  });
  const httplib::Server::Handler handle = [session](const httplib::Request& in, httplib::Response& out) {
    Request request{in.method, in.target, std::nullopt, in.body};
    if (in.has_header("Origin")) request.origin = in.get_header_value("Origin");
    const Response response = answer(request, [&session](std::string_view line) { return session->handle(line); });
    out.status = response.status;
    if (!response.allow.empty()) out.set_header("Allow", response.allow);
    if (!response.content_type.empty()) out.set_content(response.body, response.content_type.c_str());
  };
  server->Get(".*", handle).Post(".*", handle).Put(".*", handle).Patch(".*", handle).Delete(".*", handle);
  server->Options(".*", handle);

  std::thread([server] {
    pthread_setname_np(pthread_self(), "tevo-mcp");
    server->listen_after_bind();
  }).detach();
}

nlohmann::ordered_json state() {
  std::optional<std::string> now;
  {
    std::lock_guard lock(trouble_mutex);
    now = trouble;
  }
  return {{"running", running.load()}, {"url", endpoint_url}, {"trouble", now ? nlohmann::ordered_json(*now) : nullptr}};
}

}  // namespace tevo::endpoint
