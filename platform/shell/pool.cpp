/*
 * Runs posted functions on a fixed set of threads that share one queue. The mutex guards both the
 * queue and the stop flag, and the condition variable wakes workers when either changes.
 */
#include "platform/shell/pool.hpp"

#include "engine/base/exception_text.hpp"
#include "engine/base/warning.hpp"

namespace tevo::platform {

WorkerPool::WorkerPool(unsigned threads) {
  // A request for 0 threads still starts one, since otherwise posted work would never run.
  for (unsigned i = 0; i < std::max(threads, 1U); ++i) threads_.emplace_back([this] { serve(); });
}

void WorkerPool::finish() {
  {
    // Setting the flag under the lock keeps a worker from missing the wake-up between its check
    // and its sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  threads_.clear();
}

void WorkerPool::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    // Work posted after finish has begun is dropped without a word to the caller.
    if (stopping_) return;
    queue_.push_back(std::move(work));
  }
  ready_.notify_one();
}

void WorkerPool::serve() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The wait ends with an empty queue only when stopping, so work already queued is still run
      // first.
      if (queue_.empty()) return;
      // Moved out so the task runs without the lock and may itself post.
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // One failed task must not end the process or the thread that serves the rest.
    try {
      work();
    } catch (...) {
      warn("platform::shell", "a background task failed: " + exception_text(std::current_exception()));
    }
  }
}

}  // namespace tevo::platform
