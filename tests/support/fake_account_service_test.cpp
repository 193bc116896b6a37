/*
 * These tests drive FakeAccountService as a client would, over real TLS connections to its
 * loopback port, and then compare the client's view with the service's own record. Tests build a
 * Call, fetch runs it through libcurl and gives back a Reply, and received() shows what reached
 * the server. RawClient covers what libcurl would not send, such as plain text or a handshake that
 * stops halfway. A test scripts its answers before sending the request that needs them, and each
 * test makes its own service, so recorded requests never mix between tests.
 */
#include "tests/support/fake_account_service.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <charconv>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/raw_client.hpp"

namespace tevo::testing_support {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What one transfer left behind. When the connection fails before an answer, code holds the
// reason, status stays 0 and both strings stay empty.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string head;
  std::string body;
};

struct Call {
  std::string url;
  std::optional<std::string> trusted;  // the PEM the client trusts; none: the system's list
  std::string authorization;
  std::optional<std::string> post;  // a JSON body to POST; none: a GET
};

// The libcurl callback for both header lines and body pieces; `into` is the string given as
// HEADERDATA or WRITEDATA. It may run many times per transfer, hence the append. Returning
// anything but the full byte count would make libcurl abort the transfer.
std::size_t append(char* data, std::size_t size, std::size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// One request through libcurl with peer and host verification on, as the app makes them.
Reply fetch(const Call& call) {
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  Reply reply;
  CURL* easy = handle.get();
  curl_easy_setopt(easy, CURLOPT_URL, call.url.c_str());
  // "*" rules out a proxy for every host, so proxy variables in the environment can't divert the
  // loopback request.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 20000L);
  // Keeps libcurl from using signals for timeouts, which matters because StopsPromptly calls fetch
  // from a second thread.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // With CURL_BLOB_COPY libcurl takes its own copy of the PEM when the option is set.
  curl_blob blob{nullptr, 0, CURL_BLOB_COPY};
  if (call.trusted) {
    blob.data = const_cast<char*>(call.trusted->data());
    blob.len = call.trusted->size();
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (!call.authorization.empty()) {
    headers.reset(curl_slist_append(nullptr, fmt::format("Authorization: {}", call.authorization).c_str()));
  }
  if (call.post) {
    // release() passes the existing list on, so the Authorization line is kept and freed once.
    // Without authorization it passes null, and the append starts a new list.
    headers.reset(curl_slist_append(headers.release(), "Content-Type: application/json"));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(call.post->size()));
    // Setting the body also turns the request into a POST. libcurl keeps only the pointer, so
    // call.post must outlive the perform below; the size set before it spares libcurl from
    // measuring the body by its terminator.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, call.post->c_str());
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, append);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reply.head);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply.body);
  reply.code = curl_easy_perform(easy);
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

std::string url(const FakeAccountService& service, std::string_view path) { return fmt::format("{}{}", service.base(), path); }

Reply get(const FakeAccountService& service, std::string_view path) {
  return fetch({url(service, path), service.certificate(), "", std::nullopt});
}

std::uint16_t port_of(const FakeAccountService& service) {
  const std::string base = service.base();
  std::uint16_t port = 0;
  std::from_chars(base.data() + base.rfind(':') + 1, base.data() + base.size(), port);
  return port;
}

TEST(FakeAccountService, AnswersAScriptedGetAndRecordsIt) {
  FakeAccountService service;
  EXPECT_TRUE(service.base().starts_with("https://127.0.0.1:"));
  EXPECT_TRUE(service.certificate().starts_with("-----BEGIN CERTIFICATE-----"));
  service.answer("GET", "/auth/me", {200, R"({"email":"a@b.test"})", 0ms, {{"X-Request-Id", "r-1"}}});

  // The script is keyed on the path alone, yet the record checked below keeps "?fields=all".
  const Reply reply = fetch({url(service, "/auth/me?fields=all"), service.certificate(), "Bearer t0ken", std::nullopt});
  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"email":"a@b.test"})");
  EXPECT_NE(reply.head.find("Content-Type: application/json\r\n"), std::string::npos) << reply.head;
  EXPECT_NE(reply.head.find("X-Request-Id: r-1\r\n"), std::string::npos) << reply.head;

  const auto received = service.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "GET");
  EXPECT_EQ(received[0].path, "/auth/me?fields=all");
  EXPECT_EQ(received[0].authorization, "Bearer t0ken");
  EXPECT_EQ(received[0].body, "");
}

TEST(FakeAccountService, RecordsAPostsBodyAndTheLatestScriptWins) {
  FakeAccountService service;
  service.answer("POST", "/auth/token", {500, "{}", 0ms, {}});
  service.answer("POST", "/auth/token", {201, R"({"token":"t"})", 0ms, {{"Location", "/auth/token/1"}}});

  const Reply reply = fetch({url(service, "/auth/token"), service.certificate(), "", R"({"code":"c0de"})"});
  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(reply.body, R"({"token":"t"})");
  EXPECT_NE(reply.head.find("Location: /auth/token/1\r\n"), std::string::npos) << reply.head;

  const auto received = service.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/auth/token");
  EXPECT_EQ(received[0].authorization, "");
  EXPECT_EQ(received[0].body, R"({"code":"c0de"})");
}

TEST(FakeAccountService, TakesALargeBodyWithoutKeepingTheClientWaitingToSendIt) {
  FakeAccountService service;
  service.answer("POST", "/upload", {200, "{}", 0ms, {}});
  // Doubled braces are fmt's escape for single ones, and the inner {} takes the filler: 2,097,152
  // x's plus 11 bytes of JSON around them.
  const std::string large = fmt::format(R"({{"data":"{}"}})", std::string(2 * 1024 * 1024, 'x'));
  const auto start = Clock::now();
  const Reply reply = fetch({url(service, "/upload"), service.certificate(), "", large});
  // libcurl asks "Expect: 100-continue" before a body this large, and waits a second for it.
  EXPECT_LT(Clock::now() - start, 900ms);
  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 200);
  const auto received = service.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].body, large);
}

TEST(FakeAccountService, UnscriptedRequestsGetNotFound) {
  FakeAccountService service;
  service.answer("GET", "/auth/me", {200, "{}", 0ms, {}});

  const Reply other_path = get(service, "/auth/other");
  ASSERT_EQ(other_path.code, CURLE_OK) << curl_easy_strerror(other_path.code);
  EXPECT_EQ(other_path.status, 404);
  EXPECT_EQ(other_path.body, R"({"error":"not scripted"})");

  // Having a body makes this a POST, so the GET script for the same path must not match. The count
  // below shows that unscripted requests are recorded too.
  const Reply other_method = fetch({url(service, "/auth/me"), service.certificate(), "", "{}"});
  EXPECT_EQ(other_method.status, 404);
  EXPECT_EQ(service.received().size(), 2u);
}

TEST(FakeAccountService, WaitsTheScriptedDelay) {
  FakeAccountService service;
  service.answer("GET", "/slow", {200, "{}", 300ms, {}});
  const auto start = Clock::now();
  const Reply reply = get(service, "/slow");
  EXPECT_GE(Clock::now() - start, 300ms);
  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 200);
}

TEST(FakeAccountService, AClientThatDoesNotTrustItsCertificateRefusesIt) {
  FakeAccountService service;
  // Its certificate is well formed but belongs to another key, so the second fetch fails on trust
  // and not on an unreadable PEM.
  FakeAccountService stranger;
  service.answer("GET", "/auth/me", {200, "{}", 0ms, {}});

  const Reply trusting_the_system = fetch({url(service, "/auth/me"), std::nullopt, "", std::nullopt});
  // Which code comes back depends on the machine: the second one appears when the system's
  // certificate list can't be loaded.
  EXPECT_TRUE(trusting_the_system.code == CURLE_PEER_FAILED_VERIFICATION ||
              trusting_the_system.code == CURLE_SSL_CACERT_BADFILE)
      << curl_easy_strerror(trusting_the_system.code);
  const Reply trusting_another = fetch({url(service, "/auth/me"), stranger.certificate(), "", std::nullopt});
  EXPECT_EQ(trusting_another.code, CURLE_PEER_FAILED_VERIFICATION) << curl_easy_strerror(trusting_another.code);

  // Verification fails during the handshake, before libcurl sends any HTTP, so nothing may be
  // recorded. The last request shows the refusals left the service working.
  EXPECT_TRUE(service.received().empty());
  EXPECT_EQ(get(service, "/auth/me").status, 200);
}

TEST(FakeAccountService, MisbehavingClientsDoNotStopIt) {
  FakeAccountService service;
  service.answer("GET", "/auth/me", {200, "{}", 0ms, {}});
  const std::uint16_t port = port_of(service);
  {
    // The inner scopes matter: each client's destructor closes its socket before the next one
    // connects.
    const RawClient closes_at_once(port);
    EXPECT_TRUE(closes_at_once.connected());
  }
  {
    RawClient plain_text(port);
    EXPECT_TRUE(plain_text.send("GET /auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // Waits up to 5 s for the server to close; what it sends back, if anything, is ignored.
    plain_text.receive_all(5s);
  }
  {
    // The start of a ClientHello, then nothing more.
    RawClient half_a_hello(port);
    // The explicit length keeps the zero byte and the one after it; as a plain C string this would
    // end after four bytes.
    EXPECT_TRUE(half_a_hello.send(std::string("\x16\x03\x01\x02\x00\x01", 6)));
  }
  const Reply reply = get(service, "/auth/me");
  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(service.received().size(), 1u);
}

TEST(FakeAccountService, StopsPromptly) {
  auto idle = std::make_unique<FakeAccountService>();
  EXPECT_EQ(get(*idle, "/auth/me").status, 404);
  auto start = Clock::now();
  idle.reset();
  EXPECT_LT(Clock::now() - start, 500ms);

  // Neither a client that never finishes its handshake nor an answer still being delayed
  // holds it up.
  auto busy = std::make_unique<FakeAccountService>();
  const RawClient silent(port_of(*busy));
  ASSERT_TRUE(silent.connected());
  // Gives the server time to take up the silent connection, so that the stop below happens while a
  // handshake is pending.
  std::this_thread::sleep_for(100ms);
  start = Clock::now();
  busy.reset();
  EXPECT_LT(Clock::now() - start, 500ms);

  auto delaying = std::make_unique<FakeAccountService>();
  delaying->answer("GET", "/slow", {200, "{}", 30s, {}});
  // The Call is built here and owns copies of the URL and certificate, so the thread never touches
  // the service that is destroyed while it runs.
  auto pending = std::async(std::launch::async, [call = Call{url(*delaying, "/slow"), delaying->certificate(), "", std::nullopt}] {
    return fetch(call);
  });
  // Waits until the request is recorded, which has to happen before its 30 s delay ends; the reset
  // then falls inside that delay. After 10 s the loop gives up.
  for (const auto end = Clock::now() + 10s; delaying->received().empty() && Clock::now() < end;) {
    std::this_thread::sleep_for(10ms);
  }
  start = Clock::now();
  delaying.reset();
  EXPECT_LT(Clock::now() - start, 500ms);
  // get() waits for the client thread, whose connection was cut before any answer, so its transfer
  // must report an error.
  EXPECT_NE(pending.get().code, CURLE_OK);
}

}  // namespace
}  // namespace tevo::testing_support
