#include "app/core/loopback.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "tests/support/raw_client.hpp"

namespace tevo::app::loopback {
namespace {

using namespace std::chrono_literals;

constexpr const char* identity = "https://account.test";
const std::string code(64, 'a');

// A connection to the flow's port that sends `request` (closing its sending side after when
// asked), and what came back until the server closed.
std::string converse(std::uint16_t port, const std::string& request, bool half_close = false) {
  testing_support::RawClient client(port);
  if (!client.connected()) return "connect failed";
  client.send(request);
  if (half_close) client.finish_sending();
  return client.receive_all(5s);
}

std::string request_of(const std::string& line, std::uint16_t port, const std::string& extra_headers = "") {
  return fmt::format("{}\r\nHost: 127.0.0.1:{}\r\nUser-Agent: test\r\n{}\r\n", line, port, extra_headers);
}

TEST(Loopback, RandomValuesAndTheProofKeyChallenge) {
  const auto first = random();
  const auto second = random();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->view().size(), 43u);
  EXPECT_NE(first->view(), second->view());
  EXPECT_EQ(first->view().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string_view::npos);

  // The example of RFC 7636, appendix B.
  const Flow flow{Secret("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), Secret("st-ate_1"), nullptr, 50123};
  EXPECT_EQ(browser_uri(flow, identity),
            "https://account.test/auth/desktop?port=50123&state=st-ate_1&challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Loopback, OnlyTheServicesOwnSignInPageIsOpened) {
  const struct {
    const char* address;
    bool valid;
  } cases[] = {
      {"https://account.test/auth/desktop?port=50000&state=x&challenge=y", true},
      {"https://ACCOUNT.test:443/auth/desktop", true},
      {"https://account.test/auth/desktop/", false},
      {"https://account.test/auth/desktopx", false},
      {"http://account.test/auth/desktop", false},
      {"https://account.test:8443/auth/desktop", false},
      {"https://evil.test/auth/desktop", false},
      {"https://account.test.evil.test/auth/desktop", false},
      {"https://user@account.test/auth/desktop", false},
      {"https://user:secret@account.test/auth/desktop", false},
      {"https://account.test/auth/desktop#fragment", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validate_browser_uri(c.address, identity).has_value(), c.valid) << c.address;
  const Flow flow{Secret("v"), Secret("s"), nullptr, 50000};
  EXPECT_TRUE(validate_browser_uri(browser_uri(flow, identity), identity));
}

TEST(Loopback, BindsAHighPortEvenWhereTheSystemGivesNone) {
  for (const PortRange range : {ephemeral_ports(), PortRange{1024, 40000}}) {
    const auto flow = bind(range);
    ASSERT_TRUE(flow) << flow.error();
    EXPECT_GE(flow->port, 49152);
    EXPECT_EQ(flow->verifier.view().size(), 43u);
    EXPECT_EQ(flow->state.view().size(), 43u);
    EXPECT_NE(flow->verifier.view(), flow->state.view());
  }
}

TEST(Loopback, ChecksEveryCallbackOverARealSocket) {
  const std::string invalid = "Invalid browser callback. Please start sign-in again.";
  const std::string mismatch = "Browser sign-in did not match this attempt. Please start again.";
  // {port} and {state} are filled in for each flow.
  const struct {
    const char* name;
    std::string request;
    std::string failure;  // empty: accepted
    bool half_close = false;
  } cases[] = {
      {"good", "GET /callback?state={state}&code=" + code + " HTTP/1.1", ""},
      {"code first", "GET /callback?code=" + code + "&state={state} HTTP/1.1", ""},
      {"POST", "POST /callback?state={state}&code=" + code + " HTTP/1.1", invalid},
      {"HTTP/1.0", "GET /callback?state={state}&code=" + code + " HTTP/1.0", invalid},
      {"two spaces", "GET  /callback?state={state}&code=" + code + " HTTP/1.1", invalid},
      {"upper-case code", "GET /callback?state={state}&code=" + std::string(64, 'A') + " HTTP/1.1", invalid},
      {"short code", "GET /callback?state={state}&code=" + std::string(63, 'a') + " HTTP/1.1", invalid},
      {"no code", "GET /callback?state={state} HTTP/1.1", invalid},
      {"extra parameter", "GET /callback?state={state}&code=" + code + "&x=1 HTTP/1.1", invalid},
      {"state twice", "GET /callback?state={state}&state={state}&code=" + code + " HTTP/1.1", invalid},
      {"other path", "GET /callbacks?state={state}&code=" + code + " HTTP/1.1", invalid},
      {"fragment", "GET /callback?state={state}&code=" + code + "#x HTTP/1.1", invalid},
      {"last character", "GET /callback?state={other}&code=" + code + " HTTP/1.1", mismatch},
  };
  for (const auto& c : cases) {
    auto flow = bind();
    ASSERT_TRUE(flow);
    const std::uint16_t port = flow->port;
    std::string state(flow->state.view());
    std::string other = state;
    other.back() = other.back() == 'A' ? 'B' : 'A';
    std::string line = c.request;
    for (const auto& [key, value] : {std::pair{"{state}", state}, std::pair{"{other}", other}}) {
      for (auto at = line.find(key); at != std::string::npos; at = line.find(key)) line.replace(at, std::string(key).size(), value);
    }
    auto waiting = std::async(std::launch::async, [&] { return callback(std::move(*flow), identity, 2s); });
    auto answered = std::async(std::launch::async, [&] { return converse(port, request_of(line, port), c.half_close); });
    auto result = waiting.get();
    if (result) result->completion.write(true, true);
    const std::string answer = answered.get();
    if (c.failure.empty()) {
      ASSERT_TRUE(result) << c.name << ": " << result.error();
      EXPECT_EQ(result->code.view(), code);
      EXPECT_EQ(result->verifier.view().size(), 43u);
    } else {
      EXPECT_EQ(result, fail(c.failure)) << c.name;
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 302 Found\r\nLocation: https://account.test/auth/desktop/failed\r\n")) << c.name;
    }
  }
}

TEST(Loopback, HeadersHostsAndBrokenRequests) {
  const std::string invalid = "Invalid browser callback. Please start sign-in again.";
  const auto attempt = [](const std::function<std::string(std::uint16_t, const std::string&)>& request, bool half_close = false) {
    auto flow = bind();
    EXPECT_TRUE(flow);
    const std::uint16_t port = flow->port;
    const std::string state(flow->state.view());
    auto waiting = std::async(std::launch::async, [&] { return callback(std::move(*flow), identity, 500ms); });
    auto answered = std::async(std::launch::async, [&] { return converse(port, request(port, state), half_close); });
    auto result = waiting.get();
    if (result) result->completion.write(true, true);
    answered.get();
    return result;
  };
  const auto line = [](const std::string& state) { return fmt::format("GET /callback?state={}&code={} HTTP/1.1", state, code); };
  EXPECT_EQ(attempt([&](auto, auto& state) { return fmt::format("{}\r\nHost: localhost\r\n\r\n", line(state)); }), fail(invalid));
  EXPECT_EQ(attempt([&](auto port, auto& state) {
              return fmt::format("{}\r\nHost: 127.0.0.1:{}\r\nHost: 127.0.0.1:{}\r\n\r\n", line(state), port, port);
            }),
            fail(invalid));
  EXPECT_EQ(attempt([&](auto, auto& state) { return fmt::format("{}\r\n\r\n", line(state)); }), fail(invalid));
  EXPECT_EQ(attempt([&](auto port, auto& state) { return request_of(line(state), port, "Content-Length: 5\r\n"); }), fail(invalid));
  EXPECT_TRUE(attempt([&](auto port, auto& state) { return request_of(line(state), port, "content-length:  0 \r\n"); }));
  EXPECT_EQ(attempt([&](auto port, auto& state) { return request_of(line(state), port, "Transfer-Encoding: chunked\r\n"); }),
            fail(invalid));
  EXPECT_EQ(attempt([&](auto port, auto& state) { return request_of(line(state), port, "No colon here\r\n"); }), fail(invalid));
  EXPECT_EQ(attempt([&](auto port, auto& state) { return request_of(line(state), port, "X-Bytes: \xff\xfe\r\n"); }), fail(invalid));
  EXPECT_EQ(attempt([&](auto, auto&) { return "GET /callback?" + std::string(8200, 'a'); }),
            fail(std::string("Invalid browser callback. Please retry.")));
  EXPECT_EQ(attempt([&](auto, auto& state) { return line(state) + "\r\nHost: 127"; }, true),
            fail(std::string("Incomplete browser callback. Please retry.")));
  EXPECT_EQ(attempt([&](auto, auto& state) { return line(state) + "\r\nHost: 127"; }),
            fail(std::string("Browser callback timed out. Please retry.")));
}

TEST(Loopback, SilentConnectionsAreDroppedAndCancelWakesTheWait) {
  auto flow = bind();
  ASSERT_TRUE(flow);
  const std::uint16_t port = flow->port;
  const std::string state(flow->state.view());
  auto waiting = std::async(std::launch::async, [&] { return callback(std::move(*flow), identity, 300ms); });
  EXPECT_EQ(converse(port, ""), "") << "a silent connection is closed without an answer";
  converse(port, "", true);  // one that closes without a byte
  auto answered = std::async(std::launch::async, [&] {
    return converse(port, request_of(fmt::format("GET /callback?state={}&code={} HTTP/1.1", state, code), port));
  });
  auto result = waiting.get();
  ASSERT_TRUE(result) << result.error();
  result->completion.write(true, false);
  EXPECT_TRUE(answered.get().starts_with("HTTP/1.1 200 OK\r\n"));
  // The listener is closed once the callback came.
  EXPECT_EQ(converse(port, "GET / HTTP/1.1\r\n\r\n"), "connect failed");

  auto cancelled = bind();
  ASSERT_TRUE(cancelled);
  const auto listener = cancelled->listener;
  const auto start = std::chrono::steady_clock::now();
  auto stopped = std::async(std::launch::async, [&] { return callback(std::move(*cancelled), identity); });
  std::this_thread::sleep_for(100ms);
  listener->close();
  EXPECT_EQ(stopped.get(), fail(std::string("Could not receive browser sign-in. Please retry.")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(Loopback, TheFinalPage) {
  for (const bool success : {true, false}) {
    for (const bool redirect : {true, false}) {
      auto flow = bind();
      ASSERT_TRUE(flow);
      const std::uint16_t port = flow->port;
      const std::string state(flow->state.view());
      auto waiting = std::async(std::launch::async, [&] { return callback(std::move(*flow), identity); });
      auto answered = std::async(std::launch::async, [&] {
        return converse(port, request_of(fmt::format("GET /callback?state={}&code={} HTTP/1.1", state, code), port));
      });
      auto result = waiting.get();
      ASSERT_TRUE(result);
      result->completion.write(success, redirect);
      const std::string answer = answered.get();
      const std::string status = redirect ? "302 Found" : success ? "200 OK" : "400 Bad Request";
      const std::string location =
          redirect ? fmt::format("Location: https://account.test/auth/desktop/{}\r\n", success ? "done" : "failed") : "";
      const auto body_at = answer.find("\r\n\r\n") + 4;
      const std::string body = answer.substr(body_at);
      EXPECT_EQ(answer.substr(0, body_at),
                fmt::format("HTTP/1.1 {}\r\n{}Content-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\n"
                            "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nContent-Security-Policy: "
                            "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'\r\nConnection: close\r\n\r\n",
                            status, location, body.size()));
      EXPECT_NE(body.find(success ? "<h1>You're signed in to tevo.</h1>" : "<h1>Sign-in could not be completed.</h1>"),
                std::string::npos);
      EXPECT_NE(body.find("<title>tevo sign-in</title>"), std::string::npos);
      EXPECT_NE(body.find("<p class=\"wordmark\">tevo</p>"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tevo::app::loopback
