#pragma once
// Work spread over threads, its results taken back in order on the calling thread.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tevo {

// Runs `work(i)` for every i below `count` on `threads` threads and hands each result to
// `take(i, result)` on the calling thread in order of i, so what `take` builds is what one
// thread would have built. At most `window` results wait to be taken, which bounds memory.
// With one thread everything runs on the calling thread. An exception from `work` is
// rethrown from here once the threads have stopped.
template <class Result, class Work, class Take>
void in_order(std::size_t count, unsigned threads, std::size_t window, Work work, Take take) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) take(i, work(i));
    return;
  }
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
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(serve);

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
  {
    std::lock_guard lock(mutex);
    stopping = true;
    changed.notify_all();
  }
  pool.clear();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tevo
