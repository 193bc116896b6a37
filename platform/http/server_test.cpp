/*
 * Runs real servers on loopback ports and talks to them through raw sockets, so that malformed,
 * oversized, slow and partial requests can be sent byte for byte. Each test starts its own server
 * with small limits and a deadline chosen for what it checks: short where running out of time is
 * expected, long where a timeout must not be mistaken for the right answer. The handlers echo the
 * method and body, which shows what the server really read.
 */
#include "platform/http/server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "tests/support/raw_client.hpp"

namespace tevo::platform::http {
namespace {

using testing_support::body_of;
using testing_support::RawClient;
using testing_support::status_line;
using namespace std::chrono_literals;

// A server that refuses "/refused" from its head alone and answers anything else with the
// method and the body it read; "/throw" makes the answer throw.
std::unique_ptr<Server> test_server(std::chrono::milliseconds deadline = 2000ms, unsigned readers = 4) {
  Options options;
  options.deadline = deadline;
  options.readers = readers;
  // Small enough for a test to pass with little data: 1024 bytes of head, 100 of body.
  options.limits = {.most_head = 1024, .most_body = 100};
  Handlers handlers{
      [](const Request& head) -> std::optional<Response> {
        if (head.target == "/refused") return Response{403, "refused", "text/plain", {}};
        return std::nullopt;
      },
      [](const Request& request) {
        if (request.target == "/throw") throw std::runtime_error("the handler broke");
        return Response{200, request.method + " " + request.body, "text/plain", {}};
      }};
  // Port 0 lets the system choose, so tests do not collide with each other or with a running
  // server; clients ask port() for the number.
  auto server = Server::listen("127.0.0.1", 0, options, std::move(handlers));
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // server that started.
  EXPECT_TRUE(server.has_value()) << server.error();
  return server ? std::move(*server) : nullptr;
}

// Each header in `headers` brings its own line end; the last one in the format is the blank line
// that closes the head. Empty `headers` therefore still give a complete head.
std::string post_head(std::string_view target, std::string_view headers) {
  return fmt::format("POST {} HTTP/1.1\r\nHost: 127.0.0.1\r\n{}\r\n", target, headers);
}

TEST(HttpServer, ReadsWhatHttpAllowsAndRefusesTheRest) {
  const auto server = test_server();
  const std::string big(200, 'x');
  // Chunk sizes are hexadecimal: in "a chunked body past the limit", 64 is 100 bytes, which
  // exactly fills the limit, and the next size line, 1, goes over it. That chunk's data is never
  // sent, so the refusal has to come from the size alone. Likewise the cases with huge lengths
  // send no body at all.
  const struct {
    const char* name;
    std::string sent;
    std::string status;
    std::string body;
  } cases[] = {
      {"a counted body", post_head("/", "Content-Length: 5\r\n") + "hello", "HTTP/1.1 200 OK", "POST hello"},
      {"no body", "GET / HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", "GET "},
      {"blank lines first, bare line feeds", "\r\nPOST / HTTP/1.1\nContent-Length: 2\n\nhi", "HTTP/1.1 200 OK", "POST hi"},
      {"a chunked body", post_head("/", "Transfer-Encoding: chunked\r\n") + "5;x=y\r\nhello\r\n1\r\n!\r\n0\r\nT: 1\r\n\r\n",
       "HTTP/1.1 200 OK", "POST hello!"},
      {"a chunked body past the limit", post_head("/", "Transfer-Encoding: chunked\r\n") + "64\r\n" + big.substr(0, 100) +
                                            "\r\n1\r\n",
       "HTTP/1.1 413 Content Too Large", "a request body may hold at most 100 bytes"},
      {"a counted body past the limit", post_head("/", "Content-Length: 1073741824\r\n"),
       "HTTP/1.1 413 Content Too Large", "a request body may hold at most 100 bytes"},
      {"a length past any number", post_head("/", "Content-Length: 99999999999999999999999\r\n"),
       "HTTP/1.1 413 Content Too Large", "a request body may hold at most 100 bytes"},
      {"a chunk size past any number", post_head("/", "Transfer-Encoding: chunked\r\n") + "fffffffffffffffffffff\r\n",
       "HTTP/1.1 413 Content Too Large", "a request body may hold at most 100 bytes"},
      {"two lengths", post_head("/", "Content-Length: 1\r\nContent-Length: 2\r\n") + "ab", "HTTP/1.1 400 Bad Request",
       "the Content-Length is not one number"},
      {"a signed length", post_head("/", "Content-Length: -1\r\n"), "HTTP/1.1 400 Bad Request",
       "the Content-Length is not one number"},
      {"a length and a coding", post_head("/", "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n") + "0\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "a request may not carry both Content-Length and Transfer-Encoding"},
      {"another coding", post_head("/", "Transfer-Encoding: gzip\r\n"), "HTTP/1.1 501 Not Implemented",
       "only the chunked transfer coding is understood"},
      {"a chunk that runs on", post_head("/", "Transfer-Encoding: chunked\r\n") + "1\r\nab\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "a chunk does not end where its size says"},
      {"a chunk size that is not hex", post_head("/", "Transfer-Encoding: chunked\r\n") + "zz\r\n",
       "HTTP/1.1 400 Bad Request", "a chunk size is not one HTTP can read"},
      {"not HTTP", "hello\r\n\r\n", "HTTP/1.1 400 Bad Request", "the request line is not one HTTP can read"},
      {"another version", "GET / HTTP/2.0\r\n\r\n", "HTTP/1.1 400 Bad Request", "the request line is not one HTTP can read"},
      {"a folded header", post_head("/", "A: 1\r\n  folded\r\n"), "HTTP/1.1 400 Bad Request",
       "a header line is not one HTTP can read"},
      {"headers too long", post_head("/", "A: " + std::string(2000, 'a') + "\r\n"),
       "HTTP/1.1 431 Request Header Fields Too Large", "the request's headers are too long"},
      {"refused from its head", post_head("/refused", "Content-Length: 3\r\n"), "HTTP/1.1 403 Forbidden", "refused"},
      {"an answer that throws", post_head("/throw", "Content-Length: 0\r\n"), "HTTP/1.1 500 Internal Server Error",
       "the handler broke"},
  };
  for (const auto& c : cases) {
    // A new connection for every case, since the server answers one request per connection and
    // then closes it.
    RawClient client(server->port());
    ASSERT_TRUE(client.connected()) << c.name;
    client.send(c.sent);
    const std::string answer = client.receive_all();
    EXPECT_EQ(status_line(answer), c.status) << c.name;
    EXPECT_EQ(body_of(answer), c.body) << c.name;
    // Checked for refusals and errors as well as for successes, because the client must learn in
    // each case that the connection will not be reused.
    EXPECT_THAT(answer, testing::HasSubstr("\r\nConnection: close\r\n")) << c.name;
  }
}

// A client that waits for 100 Continue hears a refusal with its real status instead, before
// it sends any body; one that is let through is told to go on.
TEST(HttpServer, AnswersAnExpectationOfContinueBeforeTheBody) {
  const auto server = test_server();
  const struct {
    const char* name;
    std::string head;
    std::string first_line;
  } cases[] = {
      {"refused", post_head("/refused", "Expect: 100-continue\r\nContent-Length: 3\r\n"), "HTTP/1.1 403 Forbidden"},
      {"too large", post_head("/", "Expect: 100-continue\r\nContent-Length: 1000\r\n"), "HTTP/1.1 413 Content Too Large"},
      {"let through", post_head("/", "Expect: 100-Continue\r\nContent-Length: 3\r\n"), "HTTP/1.1 100 Continue"},
  };
  // Only the head is sent, so the first line to arrive must have been decided without a body. The
  // 1000 bytes announced by "too large" exceed the limit of 100, and "let through" spells the
  // expectation with a capital C to show that case does not matter.
  for (const auto& c : cases) {
    RawClient client(server->port());
    client.send(c.head);
    EXPECT_EQ(status_line(client.receive_until("\r\n\r\n", 5000ms)), c.first_line) << c.name;
  }
  // The whole exchange on one connection: the interim answer, then the body, then the final
  // answer.
  RawClient client(server->port());
  client.send(post_head("/", "Expect: 100-continue\r\nContent-Length: 3\r\n"));
  // Compared in full, since an interim answer is a status line and a blank line with no headers or
  // body.
  EXPECT_EQ(client.receive_until("\r\n\r\n", 5000ms), "HTTP/1.1 100 Continue\r\n\r\n");
  client.send("abc");
  EXPECT_EQ(body_of(client.receive_all()), "POST abc");
}

// A body over the limit is refused without being read: the server answers while the client
// has sent a little of it, and does not wait for the rest.
TEST(HttpServer, RefusesAHugeBodyWithoutReadingIt) {
  // With a deadline of a minute and a client that waits five seconds, a server that tried to read
  // the rest could not pass by timing out.
  const auto server = test_server(60'000ms);
  RawClient client(server->port());
  client.send(post_head("/", "Content-Length: 1073741824\r\n") + std::string(4096, 'x'));
  const std::string answer = client.receive_all(5000ms);
  EXPECT_EQ(status_line(answer), "HTTP/1.1 413 Content Too Large");
}

TEST(HttpServer, AnswersASlowRequestWithATimeOut) {
  const auto server = test_server(200ms);
  RawClient client(server->port());
  // Stops in the middle of a header name, so the head never completes and only the 200 ms deadline
  // can end the reading.
  client.send("POST / HTTP/1.1\r\nContent-Le");
  const std::string answer = client.receive_all();
  EXPECT_EQ(status_line(answer), "HTTP/1.1 408 Request Timeout");
  EXPECT_EQ(body_of(answer), "the request did not arrive in time");
}

// A client that sends a byte now and then holds one reader, never the others.
TEST(HttpServer, ServesOthersBesideASlowClient) {
  const auto server = test_server(60'000ms);
  RawClient slow(server->port());
  // Announces five bytes and sends one, which keeps a reader waiting for the other four.
  slow.send("POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nh");
  RawClient fast(server->port());
  fast.send(post_head("/", "Content-Length: 2\r\n") + "hi");
  EXPECT_EQ(body_of(fast.receive_all(5000ms)), "POST hi");
  EXPECT_EQ(slow.receive_until("", 50ms), "");  // still being read
  // Completes the five bytes, "h" and "ello", showing that the slow request was held up but not
  // dropped.
  slow.send("ello");
  EXPECT_EQ(body_of(slow.receive_all()), "POST hello");
}

// More slow clients than readers: they are all let in, and a request behind them is answered
// once their deadlines have passed.
TEST(HttpServer, ServesARequestBehindManySlowClients) {
  // Two readers facing ten stalled clients clear them in about five rounds of 300 ms, so the
  // normal request waits roughly 1.5 seconds, well within the ten it is allowed. The ten also fit
  // easily in the default queue of 256, so none is closed on arrival.
  const auto server = test_server(300ms, 2);
  // Keeps every slow client connected until the end; one that hung up would free its reader early.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 10; ++i) {
    slow.push_back(std::make_unique<RawClient>(server->port()));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->send("POST / HTTP/1.1\r\n");
  }
  RawClient normal(server->port());
  ASSERT_TRUE(normal.connected());
  normal.send(post_head("/", "Content-Length: 2\r\n") + "ok");
  EXPECT_EQ(body_of(normal.receive_all(10'000ms)), "POST ok");
  // Each slow client gets a real answer, including those that waited in the queue longer than 300
  // ms, because their deadline starts only when a reader takes them.
  for (auto& client : slow) EXPECT_EQ(status_line(client->receive_all()), "HTTP/1.1 408 Request Timeout");
}

TEST(HttpServer, SaysWhyItCannotListen) {
  const auto first = test_server();
  // The first server still listens on this port, and SO_REUSEADDR does not allow a second listener
  // beside it. The empty handlers are never called, as listen fails before any thread starts.
  auto second = Server::listen("127.0.0.1", first->port(), {}, {});
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "Address already in use");
  // Names are not looked up: the address must be in dotted form, and the check comes before a
  // socket is opened.
  EXPECT_EQ(Server::listen("localhost", 0, {}, {}).error(), "localhost is not an IPv4 address");
}

}  // namespace
}  // namespace tevo::platform::http
