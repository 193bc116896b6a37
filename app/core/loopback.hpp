#pragma once
// The browser's way back into the app after signing in: a one-shot HTTP listener on
// 127.0.0.1 that takes exactly one valid callback carrying the one-time code, and the proof
// key (PKCE, S256) that goes with it. The browser's connection is kept so that the final page
// can be written once the session is made.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/secret.hpp"
#include "engine/base/result.hpp"

namespace tevo::app::loopback {

// 32 bytes from the system's secure random source as 43 characters of unpadded base64url.
Result<Secret> random();

// The listening socket, shared by the callback that waits on it and whoever may cancel.
class Listener {
 public:
  Listener(int socket, int wake) : socket_(socket), wake_(wake) {}
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Closes the socket; a callback waiting on it returns at once.
  void close();

  // For the callback: the socket and the descriptor that wakes it, or nothing once closed.
  std::optional<std::pair<int, int>> borrow();
  // The callback is done with the socket: it closes.
  void finish();

 private:
  std::mutex mutex_;
  int socket_;
  int wake_;
  bool borrowed_ = false;
  bool closed_ = false;
};

// One sign-in's listener and secrets.
struct Flow {
  Secret verifier;
  Secret state;
  std::shared_ptr<Listener> listener;
  std::uint16_t port = 0;
};

// The ports the system hands out for port 0.
struct PortRange {
  std::uint16_t first = 32768;
  std::uint16_t last = 60999;
};
PortRange ephemeral_ports();

// Listens on 127.0.0.1 at a port of 49152 or above (asked of the system, or chosen at random
// when the system's own range lies wholly below), and makes the flow's verifier and state.
Result<Flow> bind(PortRange ephemeral = ephemeral_ports());

// "<identity>/auth/desktop?port=…&state=…&challenge=…", the challenge being the unpadded
// base64url of the SHA-256 of the verifier.
std::string browser_uri(const Flow& flow, std::string_view identity);

// Whether `address` is the identity service's own desktop sign-in page, to open and nothing else.
Result<void> validate_browser_uri(std::string_view address, std::string_view identity);

// The browser's connection, to be answered with the final page.
class Completion {
 public:
  Completion(int connection, std::string identity) : connection_(connection), identity_(std::move(identity)) {}
  Completion(Completion&& other) noexcept;
  Completion& operator=(Completion&&) = delete;
  ~Completion();

  // Writes the page (redirecting to the identity service's "done" or "failed" page, or not)
  // within 1 s, whatever comes of it, and closes the connection.
  void write(bool success, bool redirect);

 private:
  int connection_;
  std::string identity_;
};

struct Callback {
  Secret code;
  Secret verifier;
  Completion completion;
};

// The one-time code of a request the browser sent (its bytes, read up to the blank line),
// checked against the port and the flow's state; fails with the sentence for the page.
Result<Secret> validate_request(std::string_view request, std::uint16_t port, std::string_view state);

// Waits for the browser's callback, each request read within `request_limit`. Connections
// that send nothing are dropped and the next one is waited for. The listener closes in every
// case; a failed request gets the failure page.
Result<Callback> callback(Flow flow, std::string_view identity, std::chrono::milliseconds request_limit = std::chrono::seconds(5));

}  // namespace tevo::app::loopback
