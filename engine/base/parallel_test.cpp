#include "engine/base/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace tevo {
namespace {

TEST(InOrder, TakesEveryResultInOrderWhateverTheThreads) {
  for (unsigned threads : {1U, 2U, 4U}) {
    for (std::size_t window : {1U, 3U, 64U}) {
      std::vector<std::size_t> seen;
      in_order<std::string>(
          200, threads, window,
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

TEST(InOrder, NeverHoldsMoreThanTheWindowAhead) {
  std::atomic<std::size_t> started = 0;
  std::size_t most_ahead = 0;
  in_order<int>(
      100, 3, 4,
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
                   50, 2, 8,
                   [](std::size_t i) {
                     if (i == 20) throw std::runtime_error("no");
                     return 0;
                   },
                   [&](std::size_t, int) { ++taken; }),
               std::runtime_error);
  EXPECT_LE(taken, 20U);
}

}  // namespace
}  // namespace tevo
