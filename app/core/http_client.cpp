/*
 * Sends each request through a fresh libcurl handle and turns the outcome into JSON or a sentence
 * for the user. `HttpClient::create` comes first, as it starts libcurl and checks that https is
 * available. `send` then prepares the handle and runs the transfer, during which `receive`
 * collects the answer and `progress` asks about cancelling. The outcome is judged in a fixed
 * order: cancelled, no status, a status outside 2xx, then a broken or unreadable body.
 */
#include "app/core/http_client.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "engine/base/json_fault.hpp"

namespace tevo::app {
namespace {

constexpr const char* unreachable = "Cannot reach tevo. Check your connection and retry.";
constexpr const char* unreadable = "tevo returned an unreadable response. Please retry.";
constexpr std::size_t largest_answer = 4 * 1024 * 1024;

struct Easy {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct Headers {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The answer's bytes, wiped when done with: a token travels in them.
struct Received {
  std::string bytes;
  bool too_long = false;
  ~Received() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// libcurl's write callback. Returning fewer bytes than were offered makes libcurl abort the
// transfer, so an answer past 4 MiB stops here instead of growing the buffer; one of exactly 4 MiB
// still fits.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* target) {
  auto* received = static_cast<Received*>(target);
  const std::size_t length = size * count;
  if (received->bytes.size() + length > largest_answer) {
    received->too_long = true;
    return 0;
  }
  received->bytes.append(data, length);
  return length;
}

int progress(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* asked = static_cast<const std::function<bool()>*>(cancelled);
  // A nonzero return aborts the transfer. The function is tested before it is called because an
  // empty std::function throws.
  return *asked && (*asked)() ? 1 : 0;
}

}  // namespace

bool fits_a_header(std::string_view token) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative
  // and count as a control character.
  return std::ranges::none_of(token, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

Result<HttpClient> HttpClient::create(HttpOptions options) {
  // A static, so libcurl is started once per process, even with several threads here; later calls
  // see the same result.
  static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (started != CURLE_OK) return fail("Could not initialize account networking.");
  const std::unique_ptr<CURL, Easy> probe(curl_easy_init());
  // Setting the protocol fails when libcurl was built without https. `send` does not look at this
  // option's result, so it is settled here.
  if (!probe || curl_easy_setopt(probe.get(), CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK) {
    return fail("Could not initialize account networking.");
  }
  return HttpClient(std::move(options));
}

std::expected<nlohmann::json, HttpFailure> HttpClient::send(std::string_view method, const std::string& url,
                                                            const Secret* bearer, const std::optional<nlohmann::json>& body,
                                                            const std::function<bool()>& cancelled) const {
  const std::unique_ptr<CURL, Easy> easy(curl_easy_init());
  if (!easy) return std::unexpected(HttpFailure{unreachable, false});
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.limit.count()));
  // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
  if (options_.trusted_certificate) {
    curl_blob certificate{const_cast<char*>(options_.trusted_certificate->data()), options_.trusted_certificate->size(),
                          CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &certificate);
  }
  Received received;
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &cancelled);
  // Progress reporting is off by default, and `progress` would never be called without this.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

  curl_slist* list = curl_slist_append(nullptr, "Accept: application/json");
  std::string payload;
  if (body) {
    payload = body->dump();
    list = curl_slist_append(list, "Content-Type: application/json");
  }
  if (bearer != nullptr) {
    // The header's one copy here is wiped; libcurl keeps its own until the handle goes.
    if (!fits_a_header(bearer->view())) {
      curl_slist_free_all(list);
      return std::unexpected(HttpFailure{unreadable, false});
    }
    std::string header = fmt::format("Authorization: Bearer {}", bearer->view());
    // The list takes its own copy of the string, which is why `header` can be wiped right after.
    list = curl_slist_append(list, header.c_str());
    OPENSSL_cleanse(header.data(), header.size());
  }
  const std::unique_ptr<curl_slist, Headers> headers(list);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  if (method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    // libcurl keeps only the pointer, so `payload` must stay unchanged until the transfer ends.
    // Without a body this sends an empty POST.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, payload.c_str());
  }

  const CURLcode done = curl_easy_perform(handle);
  OPENSSL_cleanse(payload.data(), payload.size());
  if (done == CURLE_ABORTED_BY_CALLBACK) return std::unexpected(HttpFailure{"Sign-in cancelled.", false});
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status == 0) return std::unexpected(HttpFailure{unreachable, false});
  // A 404 counts as reachable, a 503 does not.
  const bool reachable = status < 500 || status > 599;
  if (status < 200 || status > 299) return std::unexpected(HttpFailure{fmt::format("tevo returned HTTP {}. Please retry.", status), reachable});
  // A 2xx status can still come with a failed transfer, for instance when time runs out halfway
  // through the body.
  if (done != CURLE_OK || received.too_long || json_fault(received.bytes, 64)) return std::unexpected(HttpFailure{unreadable, reachable});
  nlohmann::json answer = nlohmann::json::parse(received.bytes, nullptr, false);
  if (answer.is_discarded()) return std::unexpected(HttpFailure{unreadable, reachable});
  return answer;
}

}  // namespace tevo::app
