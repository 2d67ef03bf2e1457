#pragma once
// The box blur's row pass for windows of at most 257 rows, four pixels at a
// time with SSE2: column sums of 16 bits (half the cache of 32-bit ones),
// moved down by one row in a single sweep that adds the entering row and
// takes away the leaving one, and window totals slid along the row four
// pixels per step. The totals are the exact integers of the 32-bit pass and
// their quotients exact (its multiplication, or single precision where that
// is proven exact), so every byte is that pass's.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "imaging/PixelOpsInternal.h"
#include "platform/PixelMath.h"

namespace imaging::detail {

// Four zeroed column sums a pixel; false when memory runs out.
template <class Sum>
bool ClearedColumnSums(std::vector<Sum>& columns, int width) {
  try {
    columns.assign(static_cast<std::size_t>(width) * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace imaging::detail

#if defined(PENNET_PIXEL_SSE2)

namespace imaging::detail {

// Window counts below this divide in single precision: (t + 0.5) · (1/n)
// then lies within 256 · 2^-23 < 0.5 / n of (t + 0.5) / n, which itself
// lies at least 0.5 / n inside (k, k + 1) for k = t / n, so truncating it
// gives k for every total t up to 255 n.
constexpr std::uint32_t kFloatDivisionCounts = 1u << 14;

// Each 32-bit lane's window total divided by the count whose single
// precision reciprocal is given (a count below kFloatDivisionCounts).
inline __m128i DivideByWindowCount(__m128i total, __m128 reciprocal) {
  return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(total), _mm_set1_ps(0.5f)), reciprocal));
}

class BoxBlurNarrowPass {
 public:
  // The most window rows whose column sums fit 16 bits.
  static constexpr int kMostRows = 65535 / 255;

  BoxBlurNarrowPass(int width, int r) : width_(width), r_(r) {}
  // False when there is no room for the column sums.
  bool Allocate() { return ClearedColumnSums(columns_, width_); }

  // Adds (sign +1) or takes away (−1) one image row's bytes.
  void Accumulate(const std::uint8_t* row, int sign) {
    if (sign > 0)
      Slide(row, nullptr);
    else
      Slide(nullptr, row);
  }

  // Adds the row entering the window and takes away the one leaving it
  // (either may be missing). Sums wrap modulo 2^16 on the way and end in
  // range, so the order of the two does not matter.
  void Slide(const std::uint8_t* __restrict__ entering, const std::uint8_t* __restrict__ leaving) {
    static const std::uint8_t kZeros[16] = {};
    std::uint16_t* __restrict__ sums = columns_.data();
    const int count = width_ * 4;
    const std::size_t step = 16;
    const std::uint8_t* in = entering != nullptr ? entering : kZeros;
    const std::uint8_t* out = leaving != nullptr ? leaving : kZeros;
    const std::size_t inStep = entering != nullptr ? step : 0, outStep = leaving != nullptr ? step : 0;
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= count; i += 16, in += inStep, out += outStep) {
      if (i + 9 * 16 <= count) {
        _mm_prefetch(reinterpret_cast<const char*>(in + 8 * inStep), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(out + 8 * outStep), _MM_HINT_T0);
      }
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
      const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
      const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
      __m128i* s = reinterpret_cast<__m128i*>(sums + i);
      _mm_storeu_si128(s, _mm_add_epi16(_mm_loadu_si128(s), low));
      _mm_storeu_si128(s + 1, _mm_add_epi16(_mm_loadu_si128(s + 1), high));
    }
    for (; i < count; ++i) {
      const int a = entering != nullptr ? entering[i] : 0, b = leaving != nullptr ? leaving[i] : 0;
      sums[i] = static_cast<std::uint16_t>(sums[i] + a - b);
    }
  }

  // Writes one output row: each pixel is the window total of the column
  // sums over the columns of [x − r, x + r] inside the region, divided by
  // the number of window pixels inside.
  void WriteRow(unsigned rowsInside, std::uint8_t* out) const {
    const WindowDivider inside(static_cast<std::uint32_t>(2 * r_ + 1) * rowsInside);
    const std::uint16_t* columns = columns_.data();
    const int w = width_, r = r_;
    const __m128i zero = _mm_setzero_si128();
    const auto column = [columns, zero](int x) {
      return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + x * 4)), zero);
    };
    const std::uint32_t count = static_cast<std::uint32_t>(2 * r + 1) * rowsInside;
    const __m128i multiplier = _mm_set1_epi32(static_cast<int>(inside.Multiplier()));
    const __m128i shift = _mm_cvtsi32_si128(inside.Shift());
    const bool inFloat = count < kFloatDivisionCounts;
    const __m128 reciprocal = _mm_set1_ps(1.0f / static_cast<float>(count));
    // Each 32-bit lane divided; the quotients stay below 256.
    const auto divideInFloat = [reciprocal](__m128i total) { return DivideByWindowCount(total, reciprocal); };
    const auto divideExactly = [&](__m128i total) {
      const __m128i even = _mm_srl_epi64(_mm_mul_epu32(total, multiplier), shift);
      const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(total, 32), multiplier), shift);
      return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    };
    const auto writeOne = [](std::uint8_t* to, __m128i q) {
      q = _mm_packs_epi32(q, q);
      const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(q, q));
      std::memcpy(to, &bytes, 4);
    };
    __m128i total = zero;
    for (int x = 0; x <= std::min(r, w - 1); ++x) total = _mm_add_epi32(total, column(x));
    const auto slide = [&](int x) {
      if (x + r < w) total = _mm_add_epi32(total, column(x + r));
      if (x - r - 1 >= 0) total = _mm_sub_epi32(total, column(x - r - 1));
    };
    // Windows cut by the left or right edge divide by their own count.
    const auto writeCut = [&](int x) {
      alignas(16) std::uint32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), total);
      const std::uint32_t n = static_cast<std::uint32_t>(std::min(x + r, w - 1) - std::max(x - r, 0) + 1) * rowsInside;
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<std::uint8_t>(lanes[c] / n);
    };
    if (!inside.Fast()) {
      for (int x = 0; x < w; ++x) {
        if (x > 0) slide(x);
        writeCut(x);
      }
      return;
    }
    const int firstWhole = std::min(r, w), endWhole = std::max(firstWhole, w - r);
    for (int x = 0; x < firstWhole; ++x) {
      if (x > 0) slide(x);
      writeCut(x);
    }
    int x = firstWhole;
    const auto writeWhole = [&](auto divide, auto shortSums) {
      constexpr bool shortColumns = decltype(shortSums)::value;
      if (x < endWhole) {
        if (x > 0) slide(x);
        writeOne(out + x * 4, divide(total));
        ++x;
      }
      // Inside the row both columns exist: four pixels a step, the entering
      // and leaving columns two pixels to a load.
      for (; x + 4 <= endWhole; x += 4) {
        const __m128i in01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + (x + r) * 4));
        const __m128i in23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + (x + r + 2) * 4));
        const __m128i out01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + (x - r - 1) * 4));
        const __m128i out23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + (x - r + 1) * 4));
        __m128i d0, d1, d2, d3;
        if (shortColumns) {
          // Sums below 2^15: the differences fit 16 signed bits.
          const __m128i d01 = _mm_sub_epi16(in01, out01), d23 = _mm_sub_epi16(in23, out23);
          const __m128i sign01 = _mm_srai_epi16(d01, 15), sign23 = _mm_srai_epi16(d23, 15);
          d0 = _mm_unpacklo_epi16(d01, sign01);
          d1 = _mm_unpackhi_epi16(d01, sign01);
          d2 = _mm_unpacklo_epi16(d23, sign23);
          d3 = _mm_unpackhi_epi16(d23, sign23);
        } else {
          d0 = _mm_sub_epi32(_mm_unpacklo_epi16(in01, zero), _mm_unpacklo_epi16(out01, zero));
          d1 = _mm_sub_epi32(_mm_unpackhi_epi16(in01, zero), _mm_unpackhi_epi16(out01, zero));
          d2 = _mm_sub_epi32(_mm_unpacklo_epi16(in23, zero), _mm_unpacklo_epi16(out23, zero));
          d3 = _mm_sub_epi32(_mm_unpackhi_epi16(in23, zero), _mm_unpackhi_epi16(out23, zero));
        }
        const __m128i t0 = _mm_add_epi32(total, d0);
        const __m128i t1 = _mm_add_epi32(total, _mm_add_epi32(d0, d1));
        const __m128i t2 = _mm_add_epi32(t1, d2);
        total = _mm_add_epi32(t1, _mm_add_epi32(d2, d3));
        const __m128i q01 = _mm_packs_epi32(divide(t0), divide(t1));
        const __m128i q23 = _mm_packs_epi32(divide(t2), divide(total));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(q01, q23));
      }
      for (; x < endWhole; ++x) {
        total = _mm_sub_epi32(_mm_add_epi32(total, column(x + r)), column(x - r - 1));
        writeOne(out + x * 4, divide(total));
      }
    };
    const bool shortColumns = rowsInside * 255 < 32768;
    if (inFloat && shortColumns)
      writeWhole(divideInFloat, std::true_type{});
    else if (inFloat)
      writeWhole(divideInFloat, std::false_type{});
    else
      writeWhole(divideExactly, std::false_type{});
    for (; x < w; ++x) {
      if (x > 0) slide(x);
      writeCut(x);
    }
  }

 private:
  int width_, r_;
  std::vector<std::uint16_t> columns_;
};

}  // namespace imaging::detail

#endif
