/*
 * Reads and writes one socket without blocking in recv or send: each attempt first goes through
 * wait_for, which polls the socket and the stop descriptor together. When the socket turns out not
 * to be ready after all, the loops go back to waiting. The deadline covers all calls together
 * until extend_deadline moves it, and timed_out_ tells its passing from other failures.
 */
#include "platform/http/connection.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace tevo::platform::http {

Connection::Connection(int socket, int stop, Clock::time_point deadline)
    : socket_(socket), stop_(stop), deadline_(deadline) {}

Connection::~Connection() {
  // Our answer goes out first; the client's unread rest, if any, is dropped with the socket.
  ::shutdown(socket_, SHUT_WR);
  ::close(socket_);
}

std::uint16_t Connection::local_port() const {
  sockaddr_in ours{};
  socklen_t size = sizeof ours;
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&ours), &size) != 0) return 0;
  return ntohs(ours.sin_port);
}

void Connection::extend_deadline(Clock::duration by) { deadline_ = Clock::now() + by; }

bool Connection::wait_for(short events) {
  for (;;) {
    // Rounded up, so that a remainder of 0.3 ms still waits 1 ms instead of counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    if (left <= 0) {
      timed_out_ = true;
      return false;
    }
    std::array<pollfd, 2> watched{{{socket_, events, 0}, {stop_, POLLIN, 0}}};
    // Capped at a minute so that the value fits an int; the loop waits again until the deadline.
    const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(std::min<long long>(left, 60'000)));
    if (ready < 0 && errno != EINTR) return false;
    // Looked at before the socket, so stop wins when both are ready.
    if (watched[1].revents != 0) return false;
    if (watched[0].revents != 0) return true;
  }
}

bool Connection::receive(std::string& bytes) {
  std::array<char, 16 * 1024> chunk{};
  for (;;) {
    if (!wait_for(POLLIN)) return false;
    const ssize_t got = ::recv(socket_, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (got > 0) {
      bytes.append(chunk.data(), static_cast<std::size_t>(got));
      return true;
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
  }
}

bool Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!wait_for(POLLOUT)) return false;
    const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      // The kernel may accept only part; the rest goes out on the next turn.
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace tevo::platform::http
