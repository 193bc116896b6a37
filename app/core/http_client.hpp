#pragma once
// Requests to the account service: https only, the certificate and the host verified, no
// redirects followed, each request within its time limit, and its answer read as JSON.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/core/secret.hpp"
#include "engine/base/result.hpp"

namespace tevo::app {

// Why a request failed, in a sentence, and whether the service answered at all with a status
// outside 500–599.
struct HttpFailure {
  std::string text;
  bool reachable = false;
};

struct HttpOptions {
  std::chrono::milliseconds limit{std::chrono::seconds(15)};  // from connecting to the last byte
  std::optional<std::string> trusted_certificate;  // PEM trusted besides the system's: for tests
};

class HttpClient {
 public:
  // Fails with "Could not initialize account networking." when libcurl cannot start.
  static Result<HttpClient> create(HttpOptions options);

  // `method` ("GET" or "POST") to `url`, with the bearer token and a JSON body when given.
  // `cancelled`, asked while the request runs, stops it ("Sign-in cancelled.").
  std::expected<nlohmann::json, HttpFailure> send(std::string_view method, const std::string& url, const Secret* bearer,
                                                  const std::optional<nlohmann::json>& body,
                                                  const std::function<bool()>& cancelled = {}) const;

 private:
  explicit HttpClient(HttpOptions options) : options_(std::move(options)) {}
  HttpOptions options_;
};

// Whether a token may go into a header: no control characters, nothing that could end it.
bool fits_a_header(std::string_view token);

}  // namespace tevo::app
