#pragma once
// Numbers computed in doubles that must become ints (pixels, degrees, bar
// values): a double outside the int range is undefined behaviour to cast,
// and values from damaged files or far cameras reach such casts.
#include <limits>

namespace platform {

// A number truncated towards zero to an int; numbers beyond the int range
// stop at its ends, and not-a-number gives the lowest int.
inline int TruncateToInt(double v) {
  constexpr double kLowest = static_cast<double>(std::numeric_limits<int>::min());
  constexpr double kHighest = static_cast<double>(std::numeric_limits<int>::max());
  if (!(v > kLowest)) return std::numeric_limits<int>::min();
  if (!(v < kHighest)) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

}  // namespace platform
