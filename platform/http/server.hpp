#pragma once
// A small blocking HTTP/1.1 server for the loopback interface. One thread accepts; a few
// threads read requests, each within a deadline and the size limits, and write one answer
// per connection. Slow or huge requests cost their own connection only.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/result.hpp"
#include "platform/http/message.hpp"
#include "platform/http/request_reader.hpp"

namespace tevo::platform::http {

struct Options {
  std::chrono::milliseconds deadline{5000};  // to read a request's head and body, and again to write its answer
  Limits limits;
  unsigned readers = 4;
  int backlog = 64;
  std::size_t most_waiting = 256;  // accepted connections waiting for a reader; more are closed at once
  std::string thread_name = "tevo-http";  // the accepting thread's; readers add "-r"
};

struct Handlers {
  Screen screen;  // sees each head before its body is read
  // Answers a whole request. Runs on the reading threads, so possibly on several at once:
  // it serialises whatever it must. What it or the screen throws is answered with a 500.
  std::function<Response(const Request&)> answer;
};

class Server {
 public:
  // Listens on `address`:`port` (0: a free port) and serves on threads of its own. Fails with
  // the operating system's reason.
  static Result<std::unique_ptr<Server>> listen(const std::string& address, std::uint16_t port, Options options,
                                                Handlers handlers);
  // Stops accepting and reading, drops the connections still waiting, and joins every thread
  // once any answer under way has been worked out (it is not sent).
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  Server(int listener, int stop, std::uint16_t port, Options options, Handlers handlers);
  void accept_all();
  void read_all();
  void serve(int socket);

  int listener_;
  int stop_;  // an eventfd, readable once the server stops
  std::uint16_t port_;
  Options options_;
  Handlers handlers_;
  std::mutex mutex_;
  std::condition_variable waiting_ready_;
  std::deque<int> waiting_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace tevo::platform::http
