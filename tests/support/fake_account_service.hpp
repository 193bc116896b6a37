#pragma once
// A stand-in for the account service in tests: an HTTPS server on 127.0.0.1 with a throwaway
// self-signed certificate, answering each "METHOD path" as the test scripted it and recording
// every request it received.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tevo::testing_support {

struct ScriptedAnswer {
  int status = 200;
  std::string body;                                  // sent as is, Content-Type: application/json
  std::chrono::milliseconds delay{0};                // waited before answering
  std::vector<std::pair<std::string, std::string>> headers;  // extra response headers (e.g. Location)
};

struct ReceivedRequest {
  std::string method;
  std::string path;           // the request target, query included
  std::string authorization;  // the Authorization header's value, "" when absent
  std::string body;
};

class FakeAccountService {
 public:
  // Makes a throwaway key and self-signed certificate and listens with TLS on 127.0.0.1, at a
  // free port; throws std::runtime_error when any of that fails.
  FakeAccountService();
  // Stops at once: the serving thread ends and is joined. It also stops by itself after 120 s.
  ~FakeAccountService();
  FakeAccountService(const FakeAccountService&) = delete;
  FakeAccountService& operator=(const FakeAccountService&) = delete;

  // "https://127.0.0.1:<port>"
  std::string base() const;
  // The certificate in PEM, for a client to trust.
  const std::string& certificate() const;
  // The answer to "METHOD path" (path without the query), replacing any earlier one;
  // unscripted requests get 404 with the body {"error":"not scripted"}.
  void answer(const std::string& method, const std::string& path, ScriptedAnswer answer);
  // Every request received so far, in order.
  std::vector<ReceivedRequest> received() const;

 private:
  class Server;
  std::unique_ptr<Server> server_;
};

}  // namespace tevo::testing_support
