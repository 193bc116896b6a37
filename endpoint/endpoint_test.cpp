#include "endpoint/endpoint.hpp"

#include <gtest/gtest.h>

#include "engine/mcp/session.hpp"

namespace tevo::endpoint {
namespace {

TEST(McpEndpoint, AcceptsOriginsOfThisMachineOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"http://localhost:3000", true},  {"http://127.0.0.1", true},         {"http://[::1]:8394", true},
      {"http://[::1]", true},           {"localhost", true},                {"https://localhost/x", true},
      {"http://evil.example", false},   {"http://localhost.evil.example", false},
      {"null", false},                  {"http://127.0.0.1.evil:80", false}, {"", false},
      {"http://localhost:80x", false},
  };
  for (const auto& [origin, allowed] : cases) EXPECT_EQ(origin_allowed(origin), allowed) << origin;
}

Response post(const std::string& body, const std::string& target = "/mcp",
              std::optional<std::string> origin = std::nullopt, const std::string& method = "POST") {
  static tevo::mcp::Session session;
  return answer({method, target, std::move(origin), body}, [](std::string_view line) { return session.handle(line); });
}

TEST(McpEndpoint, AnswersEachRequestAsOneBody) {
  const std::string initialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
  const std::string initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
  const std::string list = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";

  const Response one = post(initialize + "\r\n" + initialized + "\n");
  EXPECT_EQ(one.status, 200);
  EXPECT_EQ(one.content_type, "application/json");
  EXPECT_EQ(nlohmann::json::parse(one.body)["id"], 1);

  const Response two = post(initialize + "\n\n" + list);
  ASSERT_EQ(two.status, 200);
  const auto replies = nlohmann::json::parse(two.body);
  ASSERT_TRUE(replies.is_array());
  ASSERT_EQ(replies.size(), 2U);
  EXPECT_EQ(replies[0]["id"], 1);
  EXPECT_EQ(replies[1]["id"], 2);

  // A request printed over several lines is still one message.
  const Response pretty = post(nlohmann::json::parse(list).dump(2));
  EXPECT_EQ(pretty.status, 200);
  EXPECT_EQ(nlohmann::json::parse(pretty.body)["id"], 2);

  const Response quiet = post(initialized);
  EXPECT_EQ(quiet.status, 202);
  EXPECT_EQ(quiet.body, "");
  EXPECT_EQ(quiet.content_type, "");
  EXPECT_EQ(post("").status, 202);
}

TEST(McpEndpoint, RefusesWhatItDoesNotServe) {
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
      {"a trailing slash", post("{}", "/mcp/"), 404, "not here"},
      {"a query", post("{}", "/mcp?x=1"), 404, "not here"},
      {"another path", post("{}", "/"), 404, "not here"},
      {"not UTF-8", post("\xff\xfe"), 400, "unreadable body"},
      {"an event stream asked for", post("", "/mcp", "http://localhost:5173", "GET"), 405, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.response.status, c.status) << c.name;
    EXPECT_EQ(c.response.body, c.body) << c.name;
  }
  EXPECT_EQ(post("", "/mcp", std::nullopt, "GET").allow, "POST");
}

TEST(McpEndpoint, AnswersAFailureWhileAnsweringWithAnInternalError) {
  const Response failed = answer({"POST", "/mcp", std::nullopt, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"},
                                 [](std::string_view) -> std::optional<std::string> { throw std::bad_alloc(); });
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.content_type, "application/json");
  EXPECT_EQ(failed.body, R"({"error":{"code":-32603,"message":"Internal error: std::bad_alloc"},"id":null,"jsonrpc":"2.0"})");
}

TEST(McpEndpoint, StateNamesTheEndpoint) {
  const auto now = state();
  EXPECT_EQ(now["url"], "http://127.0.0.1:8394/mcp");
  EXPECT_FALSE(now["running"].get<bool>());
  EXPECT_TRUE(now["trouble"].is_null());
  EXPECT_EQ(now.dump(), R"({"running":false,"url":"http://127.0.0.1:8394/mcp","trouble":null})");  // the record's order
}

}  // namespace
}  // namespace tevo::endpoint
