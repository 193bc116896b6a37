#pragma once
// What the benchmark programs share: a clock, and the minimum and median of their runs.

#include <algorithm>
#include <chrono>
#include <vector>

namespace tevo::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Stats {
  double min;
  double median;
};

// Of at least one value.
inline Stats stats_of(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t n = values.size();
  return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2};
}

}  // namespace tevo::bench
