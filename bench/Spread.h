#pragma once
// The spread of a benchmark's own repeated measurements: the fastest, the
// median and the slowest, as the benchmarks report them.
#include <algorithm>
#include <vector>

namespace bench {

struct Spread {
  double min, median, max;
};

// No values: all three 0.
inline Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {0, 0, 0};
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

}  // namespace bench
