#pragma once
// A fixed set of worker threads for the work that must not hold up the window.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tevo::platform {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool() { finish(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `work` on one of the threads, in arrival order as threads come free. What it throws
  // is written to standard error, and the thread goes on with the next.
  void post(std::function<void()> work);

  // Finishes the queued work, then joins the threads; work posted after is dropped.
  void finish();

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace tevo::platform
