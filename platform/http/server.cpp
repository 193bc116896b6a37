/*
 * Accepts connections on one thread and hands their sockets through a bounded queue to a pool of
 * reading threads, which read, answer and write one request each. The queue and the stopping flag
 * are shared under one mutex, with a condition variable to wake readers. An eventfd carries the
 * same stop signal to code that waits on descriptors rather than on that variable. Threads start
 * only once the listening socket is bound.
 */
#include "platform/http/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "engine/base/exception_text.hpp"
#include "platform/http/connection.hpp"

namespace tevo::platform::http {
namespace {

std::string system_reason() { return std::strerror(errno); }

// Linux takes at most 15 characters and rejects a longer name outright, so it is cut first.
void name_thread(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

}  // namespace

Result<std::unique_ptr<Server>> Server::listen(const std::string& address, std::uint16_t port, Options options,
                                               Handlers handlers) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) return fail(address + " is not an IPv4 address");

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return fail(system_reason());
  // Only SO_REUSEADDR: SO_REUSEPORT would let a second server listen on the same port and
  // take half of the requests.
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  socklen_t size = sizeof where;
  // getsockname overwrites `where`, so after a request for port 0 it holds the port the system
  // picked.
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
      ::listen(listener, options.backlog) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
    // Taken before close, which may change errno.
    const std::string reason = system_reason();
    ::close(listener);
    return fail(reason);
  }
  const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop < 0) {
    const std::string reason = system_reason();
    ::close(listener);
    return fail(reason);
  }
  auto server = std::unique_ptr<Server>(new Server(listener, stop, ntohs(where.sin_port), std::move(options), std::move(handlers)));
  // The raw pointer stays good when the unique_ptr is moved to the caller: the Server itself does
  // not move, and its destructor joins the threads.
  server->threads_.emplace_back([raw = server.get()] { raw->accept_all(); });
  for (unsigned i = 0; i < std::max(server->options_.readers, 1U); ++i) {
    server->threads_.emplace_back([raw = server.get()] { raw->read_all(); });
  }
  return server;
}

Server::Server(int listener, int stop, std::uint16_t port, Options options, Handlers handlers)
    : listener_(listener), stop_(stop), port_(port), options_(std::move(options)), handlers_(std::move(handlers)) {}

Server::~Server() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a reader cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
    for (const int socket : waiting_) ::close(socket);
    waiting_.clear();
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(stop_, &one, sizeof one);
  waiting_ready_.notify_all();
  // Joins the threads; only then may the descriptors they use be closed.
  threads_.clear();
  ::close(listener_);
  ::close(stop_);
}

void Server::accept_all() {
  name_thread(options_.thread_name);
  for (;;) {
    std::array<pollfd, 2> watched{{{listener_, POLLIN, 0}, {stop_, POLLIN, 0}}};
    if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
    if (watched[1].revents != 0) return;
    // An interrupted poll leaves the freshly zeroed revents alone, so it ends up here and polls
    // again.
    if (watched[0].revents == 0) continue;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
      // Out of descriptors, the listener stays readable: wait for some to be freed, not spin.
      if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    {
      std::lock_guard lock(mutex_);
      // Once stopping, the destructor has already emptied the queue, and a socket added now would
      // never be closed.
      if (stopping_ || waiting_.size() >= options_.most_waiting) {
        ::close(socket);
        continue;
      }
      waiting_.push_back(socket);
    }
    waiting_ready_.notify_one();
  }
}

void Server::read_all() {
  name_thread(options_.thread_name + "-r");
  for (;;) {
    int socket = -1;
    {
      std::unique_lock lock(mutex_);
      waiting_ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      socket = waiting_.front();
      waiting_.pop_front();
    }
    serve(socket);
  }
}

void Server::serve(int socket) {
  // The deadline starts when a reader takes the connection, so time spent in the queue does not
  // count against the client.
  Connection connection(socket, stop_, Connection::Clock::now() + options_.deadline);
  Response response;
  try {
    Reading reading = read_request(connection, options_.limits, handlers_.screen);
    if (!reading.request && !reading.refusal) return;
    response = reading.request ? handlers_.answer(*reading.request) : std::move(*reading.refusal);
  } catch (...) {
    // An exception leaving a thread's function would end the whole process.
    response = {500, exception_text(std::current_exception()), "text/plain", {}};
  }
  // A request that used up its deadline still gets time for its answer to be written.
  connection.extend_deadline(options_.deadline);
  connection.send(wire_text(response));
}

}  // namespace tevo::platform::http
