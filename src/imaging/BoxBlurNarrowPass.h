#pragma once
// The box blur's column-sum pass for windows of at most 257 rows, with
// SSE2: column sums of 16 bits (half the cache of 32-bit ones), moved down
// by one row in a single sweep that adds the entering row and takes away
// the leaving one. The totals are the exact integers of the 32-bit pass
// and their quotients exact, so every byte is that pass's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/BoxBlurRow.h"

#if defined(PENNET_PIXEL_SSE2)

namespace imaging::detail {

class BoxBlurNarrowPass {
 public:
  // The most window rows whose column sums fit 16 bits.
  static constexpr int kMostRows = 65535 / 255;

  // Room for the sums of `columns` columns, the first of them column
  // `origin` of the image; false when there is none.
  bool Allocate(int columns, int origin = 0) {
    origin_ = origin;
    return ClearedColumnSums(columns_, columns);
  }

  // The same sums counted from another image's columns: their first is
  // column `origin` of it.
  void MoveOrigin(int origin) { origin_ = origin; }
  // The memory the sums take.
  std::size_t Bytes() const { return columns_.capacity() * sizeof(std::uint16_t); }

  // Adds (sign +1) or takes away (−1) the bytes of `columns` pixels of one
  // image row (from the first column summed).
  void Accumulate(const std::uint8_t* row, int sign, int columns) {
    if (sign > 0)
      Slide(row, nullptr, columns);
    else
      Slide(nullptr, row, columns);
  }

  // Adds the row entering the window and takes away the one leaving it
  // (either may be missing), `columns` pixels of each. Sums wrap modulo
  // 2^16 on the way and end in range, so the order of the two does not
  // matter.
  void Slide(const std::uint8_t* entering, const std::uint8_t* leaving, int columns) {
    SlideSums(columns_.data(), entering, leaving, columns * 4);
  }

  // Slide over columns [first, end) only (the rows' pixels elsewhere are
  // 0); `entering` and `leaving` point at their rows' first pixels.
  void SlideColumns(const std::uint8_t* entering, const std::uint8_t* leaving, int first, int end) {
    if (first >= end) return;
    const std::size_t skip = static_cast<std::size_t>(first) * 4;
    SlideSums(columns_.data() + skip, entering != nullptr ? entering + skip : nullptr,
              leaving != nullptr ? leaving + skip : nullptr, (end - first) * 4);
  }

  // Writes the span's output pixels of one row (see BoxRowWriter); `out`
  // points at pixel span.x0.
  void WriteRow(unsigned rowsInside, const BoxRowSpan& span, std::uint8_t* out) const {
    BoxRowWriter<std::uint16_t>(columns_.data() + static_cast<std::size_t>(span.FirstColumn() - origin_) * 4, span,
                                rowsInside, out)
        .Write();
  }

 private:
  // `count` sums plus the entering and minus the leaving bytes.
  static void SlideSums(std::uint16_t* __restrict__ sums, const std::uint8_t* __restrict__ entering,
                        const std::uint8_t* __restrict__ leaving, int count) {
#if defined(PENNET_BOX_BLUR_WIDE)
    if (BoxBlurWideVectors()) {
      SlideNarrowSumsWide(sums, entering, leaving, count);
      return;
    }
#endif
    static const std::uint8_t kZeros[16] = {};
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

  std::vector<std::uint16_t> columns_;
  int origin_ = 0;
};

}  // namespace imaging::detail

#endif
