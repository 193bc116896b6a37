/*
 * Brings a browser sign-in back into the app through one request on a loopback socket. `bind`
 * opens the socket and makes two secrets, `browser_uri` puts the state and a hash of the verifier
 * into the address to open, and `callback` waits for the request and has `validate_request` check
 * it against the same port and state. `Listener` is shared with whoever cancels: its mutex guards
 * the socket's ownership and an eventfd wakes the waiting polls. On success the open connection
 * leaves in a `Completion`, to be answered later; on failure `callback` answers it itself.
 */
#include "app/core/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>

#include <fmt/format.h>

#include "app/core/signin_page.hpp"
#include "app/core/url.hpp"
#include "engine/base/lines.hpp"
#include "engine/base/utf8.hpp"

namespace tevo::app::loopback {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* cannot_listen = "Could not listen for browser sign-in. Please retry.";
constexpr const char* cannot_receive = "Could not receive browser sign-in. Please retry.";
constexpr const char* invalid_callback = "Invalid browser callback. Please start sign-in again.";
constexpr std::uint16_t lowest_port = 49152;
constexpr std::size_t longest_request = 8192;

// Unpadded base64url of `bytes`.
std::string base64url(const unsigned char* bytes, std::size_t size) {
  // Room for the padded text and the terminating NUL that EVP_EncodeBlock writes. For 32 bytes
  // that is 4 * 11 + 1 = 45; 44 characters are reported, and dropping one '=' leaves 43.
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(size));
  text.resize(static_cast<std::size_t>(written));
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

bool fill_random(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  // getrandom may deliver less than asked or be interrupted by a signal, so it is repeated until
  // the buffer is full.
  for (std::size_t got = 0; got < size;) {
    const ssize_t more = ::getrandom(bytes + got, size - got, 0);
    if (more < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(more);
  }
  return true;
}

// A listening socket on 127.0.0.1 at `port` (0: the system's choice), or the errno.
std::expected<int, int> listen_at(std::uint16_t port) {
  const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listening < 0) return std::unexpected(errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 || ::listen(listening, 16) < 0) {
    // errno is saved first because the close below may overwrite it.
    const int error = errno;
    ::close(listening);
    return std::unexpected(error);
  }
  return listening;
}

enum class Read : std::uint8_t { complete, too_long, ended, timed_out, cancelled };

// Reads a request one byte at a time until its blank line, within `limit`.
Read read_request(int connection, int wake, std::chrono::milliseconds limit, std::string& buffer) {
  // One deadline for the whole request: the time left is worked out anew for each byte, so a
  // sender that trickles bytes cannot extend it.
  const auto end = Clock::now() + limit;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return Read::timed_out;
    pollfd waiting[2] = {{connection, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(waiting, 2, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Read::ended;
    if (ready == 0) return Read::timed_out;
    // Checked before the connection, so a cancel wins even when more bytes are ready.
    if (waiting[1].revents != 0) return Read::cancelled;
    char byte = 0;
    const ssize_t got = ::recv(connection, &byte, 1, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return Read::ended;
    buffer.push_back(byte);
    // Tested before the length, so a request whose blank line ends exactly at byte 8192 is still
    // complete.
    if (buffer.ends_with("\r\n\r\n")) return Read::complete;
    if (buffer.size() >= longest_request) return Read::too_long;
  }
}

bool peer_is_loopback(int connection) {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  return ::getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.sin_family == AF_INET &&
         ntohl(peer.sin_addr.s_addr) == INADDR_LOOPBACK;
}

// Header names ignore case, so "HOST" must match "host". Only ASCII letters are folded, whatever
// the locale.
bool same_letters(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The request's bytes, wiped however the callback ends.
struct RequestBuffer {
  std::string bytes;
  // `read_request` stops at this same length, so the string never reallocates and leaves no
  // unwiped copy of the request behind.
  RequestBuffer() { bytes.reserve(longest_request); }
  ~RequestBuffer() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

}  // namespace

// The raw bytes and the encoded text are both wiped once the Secret is made from them.
Result<Secret> random() {
  std::array<unsigned char, 32> bytes{};
  if (!fill_random(bytes.data(), bytes.size())) return fail("Could not generate a secure sign-in.");
  std::string text = base64url(bytes.data(), bytes.size());
  OPENSSL_cleanse(bytes.data(), bytes.size());
  Secret secret(text);
  OPENSSL_cleanse(text.data(), text.size());
  return secret;
}

// The wake descriptor is closed only here, so `close` can write to it for as long as someone holds
// the listener.
Listener::~Listener() {
  if (socket_ >= 0) ::close(socket_);
  if (wake_ >= 0) ::close(wake_);
}

void Listener::close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
  const std::uint64_t one = 1;
  // Nothing reads the eventfd back, so once written it stays readable and ends every later poll
  // too, whether `callback` is waiting for a connection or reading a request.
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
  // A waiting callback closes the socket itself, so that it is never closed under its poll.
  if (!borrowed_ && socket_ >= 0) ::close(std::exchange(socket_, -1));
}

std::optional<std::pair<int, int>> Listener::borrow() {
  const std::lock_guard lock(mutex_);
  // One borrower at a time, and none after `close` or `finish`: a listener serves a single
  // callback.
  if (closed_ || socket_ < 0 || borrowed_) return std::nullopt;
  borrowed_ = true;
  return std::pair(socket_, wake_);
}

void Listener::finish() {
  const std::lock_guard lock(mutex_);
  borrowed_ = false;
  closed_ = true;
  // The exchange leaves -1 behind, so a second `finish` or the destructor does not close a
  // descriptor number that may since belong to something else.
  if (socket_ >= 0) ::close(std::exchange(socket_, -1));
}

PortRange ephemeral_ports() {
  PortRange range;
  unsigned first = 0;
  unsigned last = 0;
  // If the file cannot be read or its numbers make no valid range, the defaults of `PortRange`
  // stand.
  if (std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> first >> last && first <= last && last <= 65535) {
    range = {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last)};
  }
  return range;
}

Result<Flow> bind(PortRange ephemeral) {
  // When the system never hands out a port this high, choose one ourselves.
  const bool system_chooses = ephemeral.last >= lowest_port;
  int listening = -1;
  std::uint16_t port = 0;
  // With the usual range 32768–60999 the system may offer a port below 49152; it is given back and
  // another is asked for, up to 64 times.
  for (int attempt = 0; attempt < 64 && listening < 0; ++attempt) {
    std::uint16_t wanted = 0;
    if (!system_chooses) {
      if (!fill_random(&wanted, sizeof wanted)) return fail("Could not generate a secure sign-in.");
      // 65536 - 49152 = 16384 divides 65536 evenly, so each port is equally likely. A random 20000
      // gives 20000 % 16384 = 3616, hence port 52768.
      wanted = static_cast<std::uint16_t>(lowest_port + wanted % (65536 - lowest_port));
    }
    const auto opened = listen_at(wanted);
    if (!opened) {
      // Only a port chosen here is worth another try when it is taken; with port 0 the system has
      // already looked for a free one.
      if (!system_chooses && opened.error() == EADDRINUSE) continue;
      return fail(cannot_listen);
    }
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(*opened, reinterpret_cast<sockaddr*>(&address), &size) < 0) {
      ::close(*opened);
      return fail("Could not read the sign-in port.");
    }
    port = ntohs(address.sin_port);
    if (port < lowest_port) {
      ::close(*opened);
      continue;
    }
    listening = *opened;
  }
  if (listening < 0) return fail("No ephemeral sign-in port is available. Please retry.");
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    ::close(listening);
    return fail(cannot_listen);
  }
  Flow flow;
  // From here the listener owns both descriptors, so the early returns below close them through
  // its destructor.
  flow.listener = std::make_shared<Listener>(listening, wake);
  flow.port = port;
  auto verifier = random();
  if (!verifier) return fail(verifier.error());
  auto state = random();
  if (!state) return fail(state.error());
  flow.verifier = std::move(*verifier);
  flow.state = std::move(*state);
  return flow;
}

// Only the verifier's hash goes into the address. The verifier itself stays in the flow and is
// handed out by `callback` with the code, to prove that both ends belong to the same sign-in.
std::string browser_uri(const Flow& flow, std::string_view identity) {
  std::array<unsigned char, 32> digest{};
  unsigned int size = 0;
  EVP_Digest(flow.verifier.view().data(), flow.verifier.view().size(), digest.data(), &size, EVP_sha256(), nullptr);
  return fmt::format("{}/auth/desktop?port={}&state={}&challenge={}", identity, flow.port, form_encoded(flow.state.view()),
                     base64url(digest.data(), size));
}

// Compares origin and path exactly and refuses a user, password or fragment; the query is not
// examined.
Result<void> validate_browser_uri(std::string_view address, std::string_view identity) {
  const auto url = parse_url(address);
  const auto service = parse_url(identity);
  if (!url || !service || !url->same_origin(*service) || url->path != "/auth/desktop" || url->user || url->password ||
      url->fragment) {
    return fail("Invalid tevo sign-in destination. Please update the app.");
  }
  return {};
}

// The source is left with -1, so exactly one object closes the connection.
Completion::Completion(Completion&& other) noexcept
    : connection_(std::exchange(other.connection_, -1)), identity_(std::move(other.identity_)) {}

Completion::~Completion() {
  if (connection_ >= 0) ::close(connection_);
}

void Completion::write(bool success, bool redirect) {
  // A second call does nothing, since the first one closes the connection.
  if (connection_ < 0) return;
  const std::string body = signin_page(success);
  const char* status = redirect ? "302 Found" : success ? "200 OK" : "400 Bad Request";
  const std::string location =
      redirect ? fmt::format("Location: {}/auth/desktop/{}\r\n", identity_, success ? "done" : "failed") : std::string();
  const std::string response = fmt::format(
      "HTTP/1.1 {}\r\n{}Content-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nCache-Control: no-store\r\n"
      "Referrer-Policy: no-referrer\r\nContent-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; "
      "frame-ancestors 'none'\r\nConnection: close\r\n\r\n{}",
      status, location, body.size(), body);
  ::fcntl(connection_, F_SETFL, ::fcntl(connection_, F_GETFL) | O_NONBLOCK);
  // The socket is non-blocking from here on, so a browser that stops reading yields EAGAIN and the
  // poll keeps to the one-second limit, where a blocking send could hang.
  const auto end = Clock::now() + std::chrono::seconds(1);
  for (std::size_t at = 0; at < response.size();) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd writable{connection_, POLLOUT, 0};
    if (left <= 0 || ::poll(&writable, 1, static_cast<int>(left)) <= 0) break;
    // MSG_NOSIGNAL turns a connection closed by the browser into an error; otherwise SIGPIPE could
    // end the process.
    const ssize_t sent = ::send(connection_, response.data() + at, response.size() - at, MSG_NOSIGNAL);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (sent <= 0) break;
    at += static_cast<std::size_t>(sent);
  }
  ::close(std::exchange(connection_, -1));
}

// Deliberately narrow: one GET of /callback with exactly a code and a state, no body, and a Host
// naming this listener. The state is compared before the code's form is looked at, so a request
// from another attempt gets its own sentence.
Result<Secret> validate_request(std::string_view request, std::uint16_t port, std::string_view state) {
  if (!is_utf8(request)) return fail(invalid_callback);
  const auto line_end = request.find("\r\n");
  if (line_end == std::string_view::npos) return fail(invalid_callback);
  const std::string_view line = request.substr(0, line_end);
  const auto first = line.find(' ');
  // A missing first space is passed on as npos; adding 1 to it would wrap to 0 and search from the
  // start.
  const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return fail(invalid_callback);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  if (line.substr(0, first) != "GET" || line.substr(second + 1) != "HTTP/1.1") return fail(invalid_callback);
  if (target.size() <= 9 || !target.starts_with("/callback?") || target.find('#') != std::string_view::npos) {
    return fail(invalid_callback);
  }

  std::vector<std::string_view> hosts;
  for (std::string_view rest = request.substr(line_end + 2);;) {
    const auto end = rest.find("\r\n");
    const std::string_view header = rest.substr(0, end);
    // The empty header is the blank line that ends the request's head.
    if (header.empty() || end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
    const auto colon = header.find(':');
    if (colon == std::string_view::npos) return fail(invalid_callback);
    const std::string_view name = header.substr(0, colon);
    const std::string_view value = trimmed(header.substr(colon + 1));
    if (same_letters(name, "host")) hosts.push_back(value);
    if (same_letters(name, "content-length") && value != "0") return fail(invalid_callback);
    if (same_letters(name, "transfer-encoding")) return fail(invalid_callback);
  }
  if (hosts.size() != 1 || hosts.front() != fmt::format("127.0.0.1:{}", port)) return fail(invalid_callback);

  // The request holds only a path and query, so the known origin is put in front to give the
  // parser a whole address.
  const auto url = parse_url(fmt::format("http://127.0.0.1:{}{}", port, target));
  if (!url || url->path != "/callback") return fail(invalid_callback);
  auto pairs = form_pairs(url->query);
  // The decoded pairs hold the code and the state: wiped on the way out.
  struct Wiped {
    std::vector<std::pair<std::string, std::string>>& pairs;
    ~Wiped() {
      for (auto& [name, value] : pairs) OPENSSL_cleanse(value.data(), value.size());
    }
  } wiped{pairs};
  const auto count = [&](std::string_view name) { return std::ranges::count_if(pairs, [&](const auto& p) { return p.first == name; }); };
  // Two pairs with one of each name leave no room for extras or duplicates, and ensure that
  // `value_of` below finds what it looks for.
  if (pairs.size() != 2 || count("state") != 1 || count("code") != 1) return fail(invalid_callback);
  const auto value_of = [&](std::string_view name) -> const std::string& {
    return std::ranges::find_if(pairs, [&](const auto& p) { return p.first == name; })->second;
  };
  const std::string& given_state = value_of("state");
  // The lengths must match first because the comparison reads `state.size()` bytes from both.
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  if (given_state.size() != state.size() || CRYPTO_memcmp(given_state.data(), state.data(), state.size()) != 0) {
    return fail("Browser sign-in did not match this attempt. Please start again.");
  }
  const std::string& code = value_of("code");
  const bool hex = std::ranges::all_of(code, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (code.size() != 64 || !hex) return fail(invalid_callback);
  // The Secret is made before `wiped` clears the pairs that `code` refers to.
  return Secret(code);
}

Result<Callback> callback(Flow flow, std::string_view identity, std::chrono::milliseconds request_limit) {
  const auto borrowed = flow.listener ? flow.listener->borrow() : std::nullopt;
  if (!borrowed) return fail(cannot_receive);
  const auto [listening, wake] = *borrowed;
  // However this ends, no further connection is taken.
  struct Finish {
    Listener& listener;
    ~Finish() { listener.finish(); }
  } finish{*flow.listener};

  while (true) {
    pollfd waiting[2] = {{listening, POLLIN, 0}, {wake, POLLIN, 0}};
    // No time limit on waiting for a connection: only a connection, a cancel or an error ends it.
    if (::poll(waiting, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(cannot_receive);
    }
    if (waiting[1].revents != 0 || (waiting[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return fail(cannot_receive);
    const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return fail(cannot_receive);
    }
    RequestBuffer request;
    const Read read = read_request(connection, wake, request_limit, request.bytes);
    if (read == Read::cancelled) {
      ::close(connection);
      return fail(cannot_receive);
    }
    // Browsers open connections that never send a request.
    if (read != Read::complete && request.bytes.empty()) {
      ::close(connection);
      // A silent connection holds up the loop until it closes or `request_limit` runs out, and
      // only then is the next one accepted.
      continue;
    }
    // The first request with any bytes uses up the listener, valid or not. It closes before the
    // check, so no second request can try its luck; the call from `finish` later does no harm.
    flow.listener->finish();
    Result<Secret> code = fail(invalid_callback);
    switch (read) {
      case Read::complete:
        if (peer_is_loopback(connection)) code = validate_request(request.bytes, flow.port, flow.state.view());
        break;
      case Read::too_long: code = fail("Invalid browser callback. Please retry."); break;
      case Read::timed_out: code = fail("Browser callback timed out. Please retry."); break;
      default: code = fail("Incomplete browser callback. Please retry."); break;
    }
    // Takes over the connection, which is closed by `write` or by the destructor from here on.
    Completion completion(connection, std::string(identity));
    if (code) return Callback{std::move(*code), std::move(flow.verifier), std::move(completion)};
    completion.write(false, true);
    flow.verifier.wipe();
    flow.state.wipe();
    return fail(code.error());
  }
}

}  // namespace tevo::app::loopback
