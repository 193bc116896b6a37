/*
 * Runs an HTTPS server on the loopback address that answers from a script and remembers what it
 * was asked. Server makes a fresh key and self-signed certificate, opens a port and starts a
 * thread that takes one client at a time: Connection does the handshake and reads a single
 * request, record stores it and looks up the answer, and the connection closes once that is sent.
 * The script and the stored requests are shared with the callers' threads under one mutex. A wake
 * descriptor, watched in each poll, cuts the thread's waits short when Server is destroyed.
 */
#include "tests/support/fake_account_service.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

namespace tevo::testing_support {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A client gets this long for its handshake and request, and again for taking the answer.
constexpr auto connection_limit = 5s;
// A service a test forgot to destroy still goes away.
constexpr auto lifetime = 120s;
// Tested before each read, so the data may run past this by up to one 4096-byte chunk before it is
// refused.
constexpr std::size_t head_limit = 64 * 1024;
// A larger Content-Length is refused while the headers are parsed, before the body is waited for.
constexpr std::size_t body_limit = 16 * 1024 * 1024;

// Makes a C release function into a stateless deleter, so the pointers below free their OpenSSL
// objects on the throwing paths too.
template <auto release>
struct Releaser {
  template <class T>
  void operator()(T* object) const {
    release(object);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Releaser<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Releaser<X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Releaser<X509_EXTENSION_free>>;
using Number = std::unique_ptr<BIGNUM, Releaser<BN_free>>;
using Memory = std::unique_ptr<BIO, Releaser<BIO_free>>;
using Context = std::unique_ptr<SSL_CTX, Releaser<SSL_CTX_free>>;
using Tls = std::unique_ptr<SSL, Releaser<SSL_free>>;

// Sole owner of a file descriptor. A moved-from one holds -1, which the destructor skips, so
// nothing is closed twice. The result of a failed call can be held as well; callers test get() for
// it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Takes the oldest error in this thread's OpenSSL queue, the one nearest the cause when several
// were pushed.
[[noreturn]] void fail_tls(std::string_view what) {
  char detail[256] = "";
  ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
  throw std::runtime_error(fmt::format("fake account service: {}: {}", what, detail));
}

// Reads errno, so it has to be called straight after the failing call, before anything else can
// change it.
[[noreturn]] void fail_system(std::string_view what) {
  throw std::system_error(errno, std::generic_category(), fmt::format("fake account service: {}", what));
}

// --- The throwaway identity ---

Key make_key() {
  char curve[] = "P-256";  // read back as a char* through the variadic arguments
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
  if (!key) fail_tls("making a key");
  return key;
}

void add_extension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context{};
  // The certificate stands as both issuer and subject because it signs itself. X509_add_ext below
  // stores a copy, so the extension made here is still freed at the end of the scope.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  const Extension extension(X509V3_EXT_nconf_nid(nullptr, &context, nid, value));
  if (!extension || X509_add_ext(certificate, extension.get(), -1) != 1) fail_tls("adding a certificate extension");
}

void set_random_serial(X509* certificate) {
  const Number serial(BN_new());
  // The top bit set keeps the serial positive and never zero.
  if (!serial || BN_rand(serial.get(), 64, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) != 1 ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate))) {
    fail_tls("choosing a serial number");
  }
}

Certificate make_certificate(EVP_PKEY* key) {
  Certificate certificate(X509_new());
  // The extensions added below exist only in version 3 certificates.
  if (!certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1) fail_tls("making a certificate");
  set_random_serial(certificate.get());
  // Valid from an hour ago, so that a clock a little behind still accepts it, for a day.
  if (!X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) ||
      !X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 23 * 3600)) {
    fail_tls("setting the certificate's validity");
  }
  X509_NAME* name = X509_get_subject_name(certificate.get());
  const auto* common_name = reinterpret_cast<const unsigned char*>("127.0.0.1");
  if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, common_name, -1, -1, 0) != 1 ||
      X509_set_issuer_name(certificate.get(), name) != 1 || X509_set_pubkey(certificate.get(), key) != 1) {
    fail_tls("naming the certificate");
  }
  // A client that checks the host compares the address it dialled with this entry, so it has to
  // agree with base() and with the address listen_locally binds.
  add_extension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1");
  // Marked as an authority, so that a client can take this one certificate as its trust anchor.
  add_extension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(certificate.get(), NID_key_usage, "digitalSignature,keyCertSign");
  // Signing comes last because the signature covers the fields set above; changing one afterwards
  // would make it invalid.
  if (X509_sign(certificate.get(), key, EVP_sha256()) <= 0) fail_tls("signing the certificate");
  return certificate;
}

std::string pem_of(X509* certificate) {
  const Memory memory(BIO_new(BIO_s_mem()));
  if (!memory || PEM_write_bio_X509(memory.get(), certificate) != 1) fail_tls("writing the certificate");
  char* data = nullptr;
  const long size = BIO_get_mem_data(memory.get(), &data);
  // `data` points into the BIO's own buffer, so the text is copied out before `memory` frees it.
  return std::string(data, static_cast<std::size_t>(size));
}

Context make_context(EVP_PKEY* key, X509* certificate) {
  Context context(SSL_CTX_new(TLS_server_method()));
  if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate(context.get(), certificate) != 1 || SSL_CTX_use_PrivateKey(context.get(), key) != 1 ||
      SSL_CTX_check_private_key(context.get()) != 1) {
    fail_tls("setting up TLS");
  }
  return context;
}

// --- Sockets ---

Descriptor listen_locally() {
  Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) fail_system("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the kernel pick a free port, so several services can run at once; port_of reads
  // back which one it was.
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fail_system("bind");
  if (::listen(listener.get(), 16) != 0) fail_system("listen");
  return listener;
}

std::uint16_t port_of(int socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) fail_system("getsockname");
  return ntohs(address.sin_port);
}

enum class Woken { ready, timeout, stop };

// Waits until `fd` is ready for `events` (a negative `fd` is never ready), `until` passes, or
// `wake` is signalled; says which came first. The wake signal is never consumed, so once
// given it stops every later wait too.
Woken wait_for(int fd, short events, int wake, Clock::time_point until) {
  for (;;) {
    // Rounded up, so 0.4 ms left becomes a 1 ms poll; rounding down would give 0 and end the wait
    // early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return Woken::timeout;
    pollfd watched[] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(watched, 2, static_cast<int>(left.count()));
    // After an interruption the time left is worked out afresh from the fixed end, so signals do
    // not stretch the wait.
    if (ready < 0 && errno == EINTR) continue;
    // Looked at before `fd`, so a stop wins when both are ready. A poll that fails for another
    // reason ends the wait as a stop too.
    if (ready < 0 || watched[1].revents != 0) return Woken::stop;
    if (watched[0].revents != 0) return Woken::ready;
  }
}

// --- HTTP ---

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Header names ignore case. The casts are needed because tolower is undefined for a negative char.
bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

struct Head {
  std::string method;
  std::string target;
  std::string authorization;
  std::size_t content_length = 0;
  bool expects_continue = false;
};

// Applies one "Name: value" line to `head`; false when the line or its value is malformed.
bool apply_header(std::string_view line, Head& head) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = trim(line.substr(colon + 1));
  if (same_name(name, "Authorization")) {
    head.authorization = value;
  } else if (same_name(name, "Content-Length")) {
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), head.content_length);
    // The whole value has to be one number: "12x" stops before its end, "-1" does not parse as
    // unsigned, and an empty value has no digits, so each of them fails the request.
    return error == std::errc{} && end == value.data() + value.size() && !value.empty() &&
           head.content_length <= body_limit;
  } else if (same_name(name, "Expect")) {
    head.expects_continue = same_name(value, "100-continue");
  }
  // Headers other than these three are accepted and ignored.
  return true;
}

// The request line and headers, without the blank line that ends them.
std::optional<Head> parse_head(std::string_view text) {
  const auto line_end = text.find("\r\n");
  const std::string_view request_line = text.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4. With
  // no space at all, first_space + 1 wraps to 0, which does no harm as the check below refuses the
  // line.
  const auto second_space = request_line.find(' ', first_space + 1);
  if (first_space == 0 || first_space == std::string_view::npos || second_space == std::string_view::npos ||
      second_space == first_space + 1 || !request_line.substr(second_space + 1).starts_with("HTTP/1.")) {
    return std::nullopt;
  }
  Head head;
  head.method = request_line.substr(0, first_space);
  head.target = request_line.substr(first_space + 1, second_space - first_space - 1);
  for (std::string_view rest = line_end == std::string_view::npos ? "" : text.substr(line_end + 2); !rest.empty();) {
    // The last line has no line break after it, since the caller cuts the text before the blank
    // line; npos then takes the rest and ends the loop.
    const auto end = rest.find("\r\n");
    if (!apply_header(rest.substr(0, end), head)) return std::nullopt;
    rest = end == std::string_view::npos ? "" : rest.substr(end + 2);
  }
  return head;
}

std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Unknown";
  }
}

// Content-Length is the body's size in bytes. "Connection: close" tells the client that no second
// request will be read here.
std::string response_of(const ScriptedAnswer& answer) {
  std::string extra;
  for (const auto& [name, value] : answer.headers) extra += fmt::format("{}: {}\r\n", name, value);
  return fmt::format("HTTP/1.1 {} {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n{}Connection: close\r\n\r\n{}",
                     answer.status, reason(answer.status), answer.body.size(), extra, answer.body);
}

// --- One client's connection ---

// TLS over a non-blocking socket, so that every step waits within the connection's time and
// gives up at once when the service stops.
class Connection {
 public:
  // SSL_new may give null, which only handshake tests for, so it has to succeed before the other
  // calls. The deadline set here covers the handshake and the request together.
  Connection(SSL_CTX* context, int socket, int wake)
      : socket_(socket), wake_(wake), tls_(SSL_new(context)), deadline_(Clock::now() + connection_limit) {}

  bool handshake() {
    return tls_ && SSL_set_fd(tls_.get(), socket_) == 1 && complete([this] { return SSL_accept(tls_.get()); }) > 0;
  }

  std::optional<ReceivedRequest> read_request() {
    std::string data;
    std::size_t head_end;
    // A read may bring part of the head, or the head and some of the body, so the bytes are
    // gathered and searched again after each one.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (data.size() > head_limit || !receive(data)) return std::nullopt;
    }
    const auto head = parse_head(std::string_view(data).substr(0, head_end));
    // A client that asked for 100-continue may hold its body back until this interim reply, so it
    // goes out before the body is waited for.
    if (!head || (head->expects_continue && !send("HTTP/1.1 100 Continue\r\n\r\n"))) return std::nullopt;
    const std::size_t body_start = head_end + 4;
    // The 4 bytes of the mark are known to be in `data`, so the subtraction cannot wrap. Without a
    // Content-Length the length is 0 and nothing more is read.
    while (data.size() - body_start < head->content_length) {
      if (!receive(data)) return std::nullopt;
    }
    return ReceivedRequest{head->method, head->target, head->authorization, data.substr(body_start, head->content_length)};
  }

  // Sends the answer, then close_notify without waiting for the client's.
  void answer(const std::string& response) {
    // A new span starts here, so a scripted delay takes nothing from the time for sending.
    deadline_ = Clock::now() + connection_limit;
    if (send(response)) SSL_shutdown(tls_.get());
  }

 private:
  // Runs a TLS step, waiting on the socket as often as OpenSSL asks; its positive result, or
  // 0 when it failed, the time ran out or the service stopped.
  template <class Step>
  int complete(Step step) {
    for (;;) {
      // SSL_get_error also looks at this thread's error queue, so an entry left from earlier could
      // make a plain request to wait look like a failure.
      ERR_clear_error();
      const int result = step();
      if (result > 0) return result;
      short events = 0;
      switch (SSL_get_error(tls_.get(), result)) {
        case SSL_ERROR_WANT_READ: events = POLLIN; break;
        case SSL_ERROR_WANT_WRITE: events = POLLOUT; break;
        default: return 0;
      }
      if (wait_for(socket_, events, wake_, deadline_) != Woken::ready) return 0;
    }
  }

  bool receive(std::string& data) {
    char chunk[4096];
    const int got = complete([&] { return SSL_read(tls_.get(), chunk, sizeof chunk); });
    data.append(chunk, static_cast<std::size_t>(std::max(got, 0)));
    return got > 0;
  }

  // No bytes count as sent, since SSL_write is undefined for a length of 0. A repeated call passes
  // the same pointer and length, as OpenSSL demands of a retry.
  bool send(std::string_view bytes) {
    // Without partial writes SSL_write sends everything or asks to be called again alike.
    return bytes.empty() ||
           complete([&] { return SSL_write(tls_.get(), bytes.data(), static_cast<int>(bytes.size())); }) > 0;
  }

  int socket_;
  int wake_;
  Tls tls_;
  Clock::time_point deadline_;
};

}  // namespace

// --- The service ---

class FakeAccountService::Server {
 public:
  // Members are initialised in the order they are declared, and several use earlier ones, so the
  // order of the fields matters. The thread starts in the body, once the wake descriptor is
  // checked and everything it uses exists.
  Server()
      : key_(make_key()),
        certificate_(make_certificate(key_.get())),
        pem_(pem_of(certificate_.get())),
        context_(make_context(key_.get(), certificate_.get())),
        listener_(listen_locally()),
        port_(port_of(listener_.get())),
        wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wake_.get() < 0) fail_system("eventfd");
    thread_ = std::thread([this] { run(); });
  }

  ~Server() {
    // Ends whichever poll the thread is in. The join has to come before the members go, as the
    // thread uses them until it returns.
    eventfd_write(wake_.get(), 1);
    thread_.join();
  }

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const { return port_; }
  const std::string& pem() const { return pem_; }

  void answer(const std::string& method, const std::string& path, ScriptedAnswer answer) {
    const std::lock_guard lock(mutex_);
    // The key is method and path, as in "GET /auth/me", and scripting it again replaces the
    // answer. This may be done while the service runs and holds from the next request recorded.
    answers_.insert_or_assign(fmt::format("{} {}", method, path), std::move(answer));
  }

  std::vector<ReceivedRequest> received() const {
    const std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void run() {
    // A client that leaves before its answer is written would raise SIGPIPE; blocked on this
    // thread it stays pending here and the write just fails.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const auto end = Clock::now() + lifetime;
    // Each client is finished with before the next is accepted, so a scripted delay holds up the
    // ones queued behind it.
    while (wait_for(listener_.get(), POLLIN, wake_.get(), end) == Woken::ready) {
      const Descriptor client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (client.get() >= 0) serve(client.get());
    }
  }

  void serve(int socket) {
    Connection connection(context_.get(), socket, wake_.get());
    if (!connection.handshake()) return;
    const auto request = connection.read_request();
    if (!request) return;
    // A copy, so the mutex is free during the delay and the sending, and callers can script
    // answers or read requests meanwhile.
    const ScriptedAnswer answer = record(*request);
    // With a descriptor of -1 this is a sleep that the wake signal can end; running out of time is
    // its normal outcome.
    if (answer.delay.count() > 0 && wait_for(-1, 0, wake_.get(), Clock::now() + answer.delay) == Woken::stop) return;
    connection.answer(response_of(answer));
  }

  // Keeps `request` and finds its answer, by method and the target without its query.
  ScriptedAnswer record(const ReceivedRequest& request) {
    const std::lock_guard lock(mutex_);
    // Stored before the answer goes out, so whoever has an answer already finds its request in
    // received(). Unscripted requests are kept too.
    received_.push_back(request);
    // "/api/repos?page=2" is looked up as "/api/repos", while the stored request keeps its query.
    // With no "?" the whole target is used.
    const std::string_view path = std::string_view(request.path).substr(0, request.path.find('?'));
    const auto scripted = answers_.find(fmt::format("{} {}", request.method, path));
    if (scripted != answers_.end()) return scripted->second;
    return ScriptedAnswer{404, R"({"error":"not scripted"})", 0ms, {}};
  }

  Key key_;
  Certificate certificate_;
  std::string pem_;
  Context context_;
  Descriptor listener_;
  std::uint16_t port_;
  Descriptor wake_;
  // Guards answers_ and received_; the other members are not changed once the thread runs, apart
  // from the thread's own handle.
  mutable std::mutex mutex_;
  std::map<std::string, ScriptedAnswer> answers_;
  std::vector<ReceivedRequest> received_;
  std::thread thread_;
};

FakeAccountService::FakeAccountService() : server_(std::make_unique<Server>()) {}

// Destroying Server wakes and joins its thread, so no request is being served once this returns.
FakeAccountService::~FakeAccountService() = default;

std::string FakeAccountService::base() const { return fmt::format("https://127.0.0.1:{}", server_->port()); }

// The reference is to text held by Server, so it is good only as long as the service lives.
const std::string& FakeAccountService::certificate() const { return server_->pem(); }

void FakeAccountService::answer(const std::string& method, const std::string& path, ScriptedAnswer answer) {
  server_->answer(method, path, std::move(answer));
}

std::vector<ReceivedRequest> FakeAccountService::received() const { return server_->received(); }

}  // namespace tevo::testing_support
