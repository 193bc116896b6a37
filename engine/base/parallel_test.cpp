#include "engine/base/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tevo {
namespace {

constexpr std::size_t stack = std::size_t{1} << 20;

TEST(InOrder, TakesEveryResultInOrderWhateverTheThreads) {
  for (unsigned threads : {1U, 2U, 4U}) {
    for (std::size_t window : {1U, 3U, 64U}) {
      std::vector<std::size_t> seen;
      in_order<std::string>(
          200, threads, window, stack,
          [](std::size_t i) {
            // Uneven work, so that later items often finish first.
            if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            return std::to_string(i);
          },
          [&](std::size_t i, std::string result) {
            EXPECT_EQ(result, std::to_string(i));
            seen.push_back(i);
          });
      ASSERT_EQ(seen.size(), 200U) << threads << " threads, window " << window;
      for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i);
    }
  }
}

// The runs cover every index once, in order, with more threads than indices and with none.
TEST(InRuns, TheRunsTakenInOrderCoverEveryIndexOnce) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
    for (const unsigned threads : {0U, 1U, 2U, 8U}) {
      std::vector<std::size_t> covered;
      in_runs<std::vector<std::size_t>>(
          count, threads, stack,
          [](std::size_t begin, std::size_t end) {
            std::vector<std::size_t> run;
            for (std::size_t i = begin; i < end; ++i) run.push_back(i);
            return run;
          },
          [&](std::vector<std::size_t> run) { covered.insert(covered.end(), run.begin(), run.end()); });
      ASSERT_EQ(covered.size(), count) << threads << " threads";
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(covered[i], i);
    }
  }
}

TEST(InOrder, NeverHoldsMoreThanTheWindowAhead) {
  std::atomic<std::size_t> started = 0;
  std::size_t most_ahead = 0;
  in_order<int>(
      100, 3, 4, stack,
      [&](std::size_t) {
        ++started;
        return 0;
      },
      [&](std::size_t i, int) { most_ahead = std::max(most_ahead, started.load() - i); });
  EXPECT_LE(most_ahead, 4U + 1U);
}

TEST(InOrder, PassesOnAFailureOfTheWork) {
  std::size_t taken = 0;
  EXPECT_THROW(in_order<int>(
                   50, 2, 8, stack,
                   [](std::size_t i) {
                     if (i == 20) throw std::runtime_error("no");
                     return 0;
                   },
                   [&](std::size_t, int) { ++taken; }),
               std::runtime_error);
  EXPECT_LE(taken, 20U);
}

// Deep recursion on outside input needs the stack asked for, on one thread as on many: the
// work never runs on the calling thread, whose stack is whatever the system gave it.
TEST(InOrder, WorksOnThreadsWithTheStackAskedFor) {
  constexpr std::size_t asked = std::size_t{48} << 20;
  const pthread_t caller = pthread_self();
  for (unsigned threads : {0U, 1U, 2U}) {
    for (std::size_t count : {1U, 5U}) {
      in_order<std::size_t>(
          count, threads, count, asked,
          [&](std::size_t) {
            EXPECT_FALSE(pthread_equal(pthread_self(), caller));
            pthread_attr_t attributes;
            std::size_t size = 0;
            EXPECT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
            pthread_attr_getstacksize(&attributes, &size);
            pthread_attr_destroy(&attributes);
            return size;
          },
          [&](std::size_t, std::size_t size) { EXPECT_GE(size, asked) << threads << " threads"; });
    }
  }
}

// A failure while taking a result, with workers still waiting for room in the window, once
// left them waiting and the join hung the process: they are told to stop first.
TEST(InOrder, AFailureWhileTakingStopsTheWorkers) {
  for (unsigned threads : {1U, 2U}) {
    EXPECT_THROW(in_order<int>(
                     100, threads, 2, stack, [](std::size_t) { return 0; },
                     [](std::size_t i, int) {
                       if (i == 3) throw std::runtime_error("taken badly");
                     }),
                 std::runtime_error);
  }
}

// A thread that cannot start is said, never a crash: here not one can, asking each for more
// stack than the machine has.
TEST(InOrder, SaysWhenNoThreadCanStart) {
  std::size_t taken = 0;
  EXPECT_THROW(in_order<int>(
                   4, 2, 4, std::size_t{1} << 46, [](std::size_t) { return 0; }, [&](std::size_t, int) { ++taken; }),
               std::system_error);
  EXPECT_EQ(taken, 0U);
}

}  // namespace
}  // namespace tevo
