#pragma once
// Work spread over threads, its results taken back in order on the calling thread.

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace tevo {

// A thread with a stack of `stack_bytes`, joined when destroyed. std::thread takes the system's
// default stack, which a recursive walk of deeply nested input may outrun. Throws
// std::system_error when the system cannot start it.
class Worker {
 public:
  Worker(std::size_t stack_bytes, std::function<void()> run);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

 private:
  std::unique_ptr<std::function<void()>> run_;
  pthread_t thread_{};
};

// Runs `work(i)` for every i below `count` on `threads` threads (at least one, never the
// calling thread), each with a stack of `stack_bytes`, and hands each result to
// `take(i, result)` on the calling thread in order of i, so what `take` builds is what one
// thread would have built. At most `window` results wait to be taken, which bounds memory.
// An exception from `work` is rethrown from here once the threads have stopped; so is
// std::system_error when not one thread could start (fewer than asked do the work).
template <class Result, class Work, class Take>
void in_order(std::size_t count, unsigned threads, std::size_t window, std::size_t stack_bytes, Work work, Take take) {
  if (count == 0) return;
  threads = static_cast<unsigned>(std::clamp<std::size_t>(threads, 1, count));
  window = std::max<std::size_t>(window, threads);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<Result>> slots(window);
  std::size_t next = 0;   // the next index a thread claims
  std::size_t taken = 0;  // how many results `take` has had
  bool stopping = false;
  std::exception_ptr failure;

  const auto serve = [&] {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || next == count || next < taken + window; });
        if (stopping || next == count) return;
        index = next++;
      }
      std::optional<Result> result;
      try {
        result.emplace(work(index));
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        stopping = true;
        changed.notify_all();
        return;
      }
      std::lock_guard lock(mutex);
      slots[index % window] = std::move(result);
      changed.notify_all();
    }
  };
  const auto stop = [&] {
    std::lock_guard lock(mutex);
    stopping = true;
    changed.notify_all();
  };
  std::vector<std::unique_ptr<Worker>> pool;
  // However this function is left (`take` may throw), the workers are told to stop before
  // the pool waits for them.
  struct StopFirst {
    const decltype(stop)& stop_all;
    std::vector<std::unique_ptr<Worker>>& workers;
    ~StopFirst() {
      stop_all();
      workers.clear();
    }
  } stop_first{stop, pool};
  pool.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    try {
      pool.push_back(std::make_unique<Worker>(stack_bytes, serve));
    } catch (const std::system_error&) {
      if (pool.empty()) throw;  // not one thread: the caller says so
      break;                    // the threads already running do the work
    }
  }

  for (std::size_t i = 0; i < count; ++i) {
    std::optional<Result> result;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return stopping || slots[i % window].has_value(); });
      if (stopping) break;
      result = std::move(slots[i % window]);
      slots[i % window].reset();
      ++taken;
      changed.notify_all();
    }
    take(i, std::move(*result));
  }
  stop();
  pool.clear();
  if (failure) std::rethrow_exception(failure);
}

// Splits [0, count) into one run of indices per thread, runs `work(begin, end)` for each run
// on a thread of its own and hands the results to `take(result)` in order: for work whose runs
// add up, as one pass over all would have built it. Throws as `in_order` does.
template <class Result, class Work, class Take>
void in_runs(std::size_t count, unsigned threads, std::size_t stack_bytes, Work work, Take take) {
  const std::size_t runs = std::max(1U, threads);
  in_order<Result>(
      runs, static_cast<unsigned>(runs), runs, stack_bytes,
      [&](std::size_t run) { return work(count * run / runs, count * (run + 1) / runs); },
      [&](std::size_t, Result result) { take(std::move(result)); });
}

}  // namespace tevo
