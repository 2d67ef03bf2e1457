// The exact 8-bit arithmetic the blits share.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "platform/drawing/PixelMath.h"

namespace pixel_math_test {

// Every quotient as the integer division gives it: numerators at and
// around each multiple of the divisor (where an inverse rounded the wrong
// way lands a step off), at random, and at the edge of the fast range
// (2^32) and past it; divisors small and large, powers of two and not, up
// to 2^32 and past it.
TEST(FloorDivider, AnswersTheIntegerQuotientExactly) {
  const std::uint64_t divisors[] = {1,      2,      3,          6,           7,          10,          49,
                                    255,    1000,   61103,      65536,       999983,     (1ULL << 31) + 11,
                                    (1ULL << 32) - 1, 1ULL << 32, 12345678901ULL, (1ULL << 40) + 3};
  std::mt19937_64 random(9);
  for (const std::uint64_t d : divisors) {
    SCOPED_TRACE(d);
    const platform::FloorDivider divide(d);
    for (std::uint64_t k = 0; k < 2000; ++k)
      for (const std::uint64_t n : {k * d, k * d + d / 2, k * d + d - 1, k * d + (d > 1 ? 1 : 0)})
        ASSERT_EQ(divide(n), n / d) << n;
    for (int k = 0; k < 20000; ++k) {
      const std::uint64_t n = random() >> (random() % 60);
      ASSERT_EQ(divide(n), n / d) << n;
    }
    for (const std::uint64_t n : {(1ULL << 32) - 1, 1ULL << 32, (1ULL << 32) + 1, ~0ULL})
      ASSERT_EQ(divide(n), n / d) << n;
  }
}

}  // namespace pixel_math_test
