/*
 * Runs the worker pool through its public calls alone. Two of the three tests assert after an
 * inner scope closes, because the pool's destructor drains the queue and joins the threads there.
 */
#include "platform/shell/pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

namespace tevo::platform {
namespace {

TEST(WorkerPool, RunsEveryPostedTaskBeforeItEnds) {
  std::atomic<int> done = 0;
  {
    WorkerPool pool(3);
    for (int i = 0; i < 100; ++i) pool.post([&done] { ++done; });
  }
  EXPECT_EQ(done, 100);
}

TEST(WorkerPool, GoesOnAfterATaskThrows) {
  std::atomic<int> done = 0;
  testing::internal::CaptureStderr();
  {
    // With a single thread the two failure lines come out in posting order, and the last task can
    // count only if that same thread outlived both throws.
    WorkerPool pool(1);
    pool.post([] { throw std::runtime_error("the task broke"); });
    pool.post([] { throw 7; });
    pool.post([&done] { ++done; });
  }
  EXPECT_EQ(done, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "platform::shell: a background task failed: the task broke\n"
            "platform::shell: a background task failed: an unknown failure\n");
}

TEST(WorkerPool, RunsTasksSideBySide) {
  WorkerPool pool(2);
  std::latch both(2);
  std::atomic<int> met = 0;
  // Each task waits for the other: this only finishes when two threads run at once.
  for (int i = 0; i < 2; ++i) {
    pool.post([&] {
      both.arrive_and_wait();
      ++met;
    });
  }
  while (met < 2) std::this_thread::yield();
  EXPECT_EQ(met, 2);
}

}  // namespace
}  // namespace tevo::platform
