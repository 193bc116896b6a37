/*
 * Exercises the endpoint in three ways: the Origin and Host checks called directly, `answer` given
 * hand-built requests, and a real server reached over sockets. Most hand-built requests go through
 * `post`, which feeds their messages to one MCP session kept for the life of the process, so the
 * tests that use it share that session's state. The loopback test takes whatever port is free. The
 * last test reads the process-wide state and holds only while nothing in this process has called
 * `start`.
 */
#include "endpoint/endpoint.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/mcp/session.hpp"
#include "tests/support/raw_client.hpp"

namespace tevo::endpoint {
namespace {

using platform::http::Header;
using platform::http::Request;
using platform::http::Response;

TEST(McpEndpoint, AcceptsOriginsOfThisMachineOnly) {
  // The host must match whole: localhost.evil.example and 127.0.0.1.evil begin with an allowed
  // name and are still refused. The port may be any number, since a page on this machine can come
  // from any port, but 80x is not a number. An opaque origin arrives as the text null and is
  // refused like an empty one.
  const std::pair<const char*, bool> cases[] = {
      {"http://localhost:3000", true},  {"http://127.0.0.1", true},         {"http://[::1]:8394", true},
      {"http://[::1]", true},           {"localhost", true},                {"https://localhost/x", true},
      {"http://evil.example", false},   {"http://localhost.evil.example", false},
      {"null", false},                  {"http://127.0.0.1.evil:80", false}, {"", false},
      {"http://localhost:80x", false},
  };
  for (const auto& [origin, allowed] : cases) EXPECT_EQ(origin_allowed(origin), allowed) << origin;
}

TEST(McpEndpoint, AcceptsHostsOfThisMachineAtItsPortOnly) {
  // Unlike an Origin, a Host is held to the port passed below: 8395 and 80 fail against 8394,
  // while leaving the port out passes. Letter case does not matter, and the IPv6 address counts
  // only in brackets, so a bare ::1 is refused.
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1:8394", true},   {"localhost:8394", true},       {"[::1]:8394", true},
      {"127.0.0.1", true},        {"localhost", true},            {"[::1]", true},
      {"LocalHost:8394", true},   {"127.0.0.1:8395", false},      {"localhost:80", false},
      {"evil.example", false},    {"evil.example:8394", false},   {"localhost.evil.example:8394", false},
      {"::1", false},             {"[::2]:8394", false},          {"127.0.0.1:8394:8394", false},
      {"", false},
  };
  for (const auto& [host, allowed] : cases) EXPECT_EQ(host_allowed(host, 8394), allowed) << host;
}

// The defaults make a request that is accepted, so a test names only what it changes. An origin or
// host of nullopt leaves the header out altogether, which is not the same as sending it empty.
Response post(const std::string& body, const std::string& target = "/mcp",
              std::optional<std::string> origin = std::nullopt, const std::string& method = "POST",
              std::optional<std::string> host = "127.0.0.1:8394") {
  // Static, so the session outlives the call and the lambda below can use it without capturing it.
  static tevo::mcp::Session session;
  Request request{method, target, {}, body, 8394};
  if (origin) request.headers.push_back({"origin", *origin});
  if (host) request.headers.push_back({"host", *host});
  return answer(request, [](std::string_view line) { return session.handle(line); });
}

TEST(McpEndpoint, AnswersEachRequestAsOneBody) {
  const std::string initialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
  const std::string initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
  const std::string list = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";

  // Two messages but one reply, since a notification gets none: the body is then the bare reply
  // object, not an array of one. The lines end differently to show that both CRLF and LF separate
  // messages.
  const Response one = post(initialize + "\r\n" + initialized + "\n");
  EXPECT_EQ(one.status, 200);
  EXPECT_EQ(one.content_type, "application/json");
  EXPECT_EQ(nlohmann::json::parse(one.body)["id"], 1);

  // The blank line between the messages is skipped, and two replies come back as an array in the
  // order of the requests.
  const Response two = post(initialize + "\n\n" + list);
  ASSERT_EQ(two.status, 200);
  const auto replies = nlohmann::json::parse(two.body);
  ASSERT_TRUE(replies.is_array());
  // Indexing a const array past its end is undefined, so a wrong size has to end the test here.
  ASSERT_EQ(replies.size(), 2U);
  EXPECT_EQ(replies[0]["id"], 1);
  EXPECT_EQ(replies[1]["id"], 2);

  // A request printed over several lines is still one message.
  const Response pretty = post(nlohmann::json::parse(list).dump(2));
  EXPECT_EQ(pretty.status, 200);
  EXPECT_EQ(nlohmann::json::parse(pretty.body)["id"], 2);

  // With nothing to reply the status is 202, and both body and content type stay empty; an empty
  // request body ends the same way.
  const Response quiet = post(initialized);
  EXPECT_EQ(quiet.status, 202);
  EXPECT_EQ(quiet.body, "");
  EXPECT_EQ(quiet.content_type, "");
  EXPECT_EQ(post("").status, 202);
}

TEST(McpEndpoint, RefusesWhatItDoesNotServe) {
  // The responses are made while the table is built, so every request has been answered before the
  // first check. The order of the refusals shows in the second row: a foreign origin on a wrong
  // path gets 403, not 404. The path is compared with its query, so /mcp?x=1 is another path.
  const struct {
    const char* name;
    Response response;
    int status;
    std::string body;
  } cases[] = {
      {"a foreign origin", post("{}", "/mcp", "http://evil.example"), 403,
       "tevo only answers this port for programs on this machine. Refused an Origin of http://evil.example."},
      {"a foreign origin elsewhere", post("{}", "/other", "null"), 403,
       "tevo only answers this port for programs on this machine. Refused an Origin of null."},
      {"a foreign host", post("{}", "/mcp", std::nullopt, "POST", "evil.example:8394"), 403,
       "tevo only answers this port for programs on this machine. Refused a Host of evil.example:8394."},
      {"no host", post("{}", "/mcp", std::nullopt, "POST", std::nullopt), 403,
       "tevo only answers this port for programs on this machine. Refused a request that names no Host."},
      {"a trailing slash", post("{}", "/mcp/"), 404, "not here"},
      {"a query", post("{}", "/mcp?x=1"), 404, "not here"},
      {"another path", post("{}", "/"), 404, "not here"},
      {"not UTF-8", post("\xff\xfe"), 400, "unreadable body"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.response.status, c.status) << c.name;
    EXPECT_EQ(c.response.body, c.body) << c.name;
  }
}

// Only POST carries messages; every other method is told so, with no body.
TEST(McpEndpoint, AnswersOnlyPost) {
  for (const char* method : {"GET", "HEAD", "OPTIONS", "PUT", "PATCH", "DELETE", "TRACE"}) {
    // Origin, host, path and body are all acceptable here, which leaves the method as the only
    // ground for refusal.
    const Response response = post(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", "/mcp", "http://localhost:5173", method);
    EXPECT_EQ(response.status, 405) << method;
    EXPECT_EQ(response.body, "") << method;
    EXPECT_EQ(response.content_type, "") << method;
    EXPECT_THAT(response.headers, testing::ElementsAre(testing::AllOf(testing::Field(&Header::name, "Allow"),
                                                                       testing::Field(&Header::value, "POST"))))
        << method;
  }
}

TEST(McpEndpoint, AnswersAFailureWhileAnsweringWithAnInternalError) {
  const Request request{"POST", "/mcp", {{"host", "localhost"}}, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", 8394};
  // The thrower stands in for the session. The reply's id is null although the message had id 1,
  // and the body is compared as exact text, so the order of its keys counts too.
  const Response failed = answer(request, [](std::string_view) -> std::optional<std::string> { throw std::bad_alloc(); });
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.content_type, "application/json");
  EXPECT_EQ(failed.body, R"({"error":{"code":-32603,"message":"Internal error: std::bad_alloc"},"id":null,"jsonrpc":"2.0"})");
}

// Over a real connection: a client that waits for 100 Continue hears a refusal's real status
// before sending its body, and an agent's request is answered.
TEST(McpEndpoint, ServesOverTheLoopback) {
  using testing_support::body_of;
  using testing_support::RawClient;
  using testing_support::status_line;
  // Port 0 lets the system choose, so the test cannot clash with an endpoint already on 8394. The
  // server stops when destroyed and so has to outlive the clients below.
  auto server = serve(0, {});
  ASSERT_TRUE(server.has_value()) << server.error();
  const std::string port = std::to_string((*server)->port());
  const std::string list = R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})";
  // The rows with Expect announce a body but never send it, so a server that waited for the body
  // or sent 100 Continue first would fail them. 4194305 is 4 * 1024 * 1024 + 1, one byte over the
  // limit.
  const struct {
    const char* name;
    std::string head;
    std::string status;
  } cases[] = {
      {"a foreign origin", "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                               "\r\nOrigin: http://evil.example\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"a foreign host", "POST /mcp HTTP/1.1\r\nHost: evil.example:" + port + "\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"another path", "POST /x HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n",
       "HTTP/1.1 404 Not Found"},
      {"a body over 4 MiB", "POST /mcp HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\nContent-Length: 4194305\r\n\r\n",
       "HTTP/1.1 413 Content Too Large"},
      {"HEAD", "HEAD /mcp HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"a request", "POST /mcp HTTP/1.1\r\nHost: [::1]:" + port + "\r\nContent-Length: " + std::to_string(list.size()) +
                        "\r\n\r\n" + list,
       "HTTP/1.1 200 OK"},
  };
  for (const auto& c : cases) {
    // A new connection for each case, so a refusal that leaves an announced body unsent cannot
    // disturb the next request.
    RawClient client((*server)->port());
    client.send(c.head);
    const std::string answer = client.receive_all(std::chrono::seconds(10));
    EXPECT_EQ(status_line(answer), c.status) << c.name;
  }
  // The loop compares status lines only; this request shows that the session's reply arrives in
  // the body.
  RawClient client((*server)->port());
  client.send("POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(list.size()) + "\r\n\r\n" + list);
  EXPECT_THAT(body_of(client.receive_all()), testing::HasSubstr(R"("id":4)"));
}

TEST(McpEndpoint, StateNamesTheEndpoint) {
  const auto now = state();
  EXPECT_EQ(now["url"], "http://127.0.0.1:8394/mcp");
  EXPECT_FALSE(now["running"].get<bool>());
  EXPECT_TRUE(now["trouble"].is_null());
  // Comparing the dumped text checks the order of the keys, which the lookups above cannot see.
  EXPECT_EQ(now.dump(), R"({"running":false,"url":"http://127.0.0.1:8394/mcp","trouble":null})");  // the record's order
}

}  // namespace
}  // namespace tevo::endpoint
