#pragma once
// A plain TCP client for tests of the HTTP servers: it sends exactly the bytes it is given, as
// slowly or as wrongly as a test needs, and reads whatever comes back.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::testing_support {

class RawClient {
 public:
  // Connects to 127.0.0.1:`port`; `connected()` says whether that worked.
  explicit RawClient(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(socket_, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
  }
  ~RawClient() { ::close(socket_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }

  // Sends what it can of `bytes`; false once the server has closed its side.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Closes the sending side: the server reads the end of the request.
  void finish_sending() { ::shutdown(socket_, SHUT_WR); }

  // What arrives until the server closes the connection or `patience` passes.
  std::string receive_all(std::chrono::milliseconds patience = std::chrono::seconds(10)) {
    return receive_until({}, patience);
  }

  // What arrives until it holds `marker` (or, with no marker, until the server closes), the
  // server closes, or `patience` passes.
  std::string receive_until(std::string_view marker, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::string got;
    char chunk[4096];
    while (marker.empty() || got.find(marker) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd watched{socket_, POLLIN, 0};
      if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) break;
      const ssize_t read = ::recv(socket_, chunk, sizeof chunk, 0);
      if (read <= 0) break;
      got.append(chunk, static_cast<std::size_t>(read));
    }
    return got;
  }

 private:
  int socket_;
  bool connected_ = false;
};

// The status line of an HTTP answer: its text up to the first line end.
inline std::string status_line(std::string_view answer) { return std::string(answer.substr(0, answer.find("\r\n"))); }

// The body of an HTTP answer: everything after its head.
inline std::string body_of(std::string_view answer) {
  const auto end = answer.find("\r\n\r\n");
  return end == std::string_view::npos ? std::string() : std::string(answer.substr(end + 4));
}

}  // namespace tevo::testing_support
