#pragma once
// One accepted connection, read and written within a deadline: a client that sends or reads
// slowly, or not at all, holds its connection no longer than that.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tevo::platform::http {

class Connection {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes `socket` and closes it when done. Reads and writes give up at `deadline`, or at once
  // when `stop` (an eventfd) becomes readable.
  Connection(int socket, int stop, Clock::time_point deadline);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Appends what has arrived (at least one byte) to `bytes`; false at the end of the stream,
  // on an error, at the deadline or on stop.
  bool receive(std::string& bytes);

  // Sends all of `bytes`; false when that could not be done before the deadline.
  bool send(std::string_view bytes);

  // The port of our side of the connection.
  std::uint16_t local_port() const;

  void extend_deadline(Clock::duration by);
  bool timed_out() const { return timed_out_; }

 private:
  // Waits until the socket is ready for `events`; false at the deadline or on stop.
  bool wait_for(short events);

  int socket_;
  int stop_;
  Clock::time_point deadline_;
  bool timed_out_ = false;
};

}  // namespace tevo::platform::http
