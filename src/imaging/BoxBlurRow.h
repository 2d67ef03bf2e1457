#pragma once
// The box blur's horizontal pass, shared by its column-sum passes: one
// output row (or a strip of it) from the column sums of the window's rows.
// Each pixel is the window total over the columns of [x − r, x + r] inside
// the image, divided by the number of window pixels inside. The SSE2 path
// keeps the four channel totals in one register and answers exactly what
// the scalar path answers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "imaging/BoxBlurWide.h"
#include "imaging/PixelOpsInternal.h"
#include "platform/drawing/PixelMath.h"

namespace imaging::detail {

// How many of the 2r + 1 window positions around i lie in [0, n).
inline unsigned InsideCount(int i, int r, int n) {
  return static_cast<unsigned>(std::min(i + r, n - 1) - std::max(i - r, 0) + 1);
}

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

// Where a row writer works: output pixels [x0, x1) of a row of an image
// `width` pixels wide, from the sums of columns [c0, ...) with c0 the
// first column any of those windows reaches.
struct BoxRowSpan {
  int width, r, x0, x1;
  int FirstColumn() const { return std::max(x0 - r, 0); }
  int EndColumn() const { return std::min(x1 + r, width); }
  // Output pixels whose window lies wholly inside the row: [r, width − r)
  // cut to [x0, x1).
  int FirstWhole() const { return std::clamp(std::min(r, width), x0, x1); }
  int EndWhole() const { return std::clamp(std::max(std::min(r, width), width - r), FirstWhole(), x1); }
};

// The row from `columns` (column c0 first, four sums each) into `out`
// (pixel x0 first): `divideInside` divides a total by the count of a window
// wholly inside the row; windows cut by the left or right edge divide by
// their own count.
template <class Sum, class Divide>
void WriteBoxRowScalar(const Sum* columns, const BoxRowSpan& span, unsigned rowsInside, std::uint8_t* out,
                       Divide divideInside) {
  const int w = span.width, r = span.r, c0 = span.FirstColumn();
  const auto at = [columns, c0](int x, int c) { return columns[(x - c0) * 4 + c]; };
  Sum total[4] = {};
  for (int x = c0; x <= std::min(span.x0 + r, w - 1); ++x)
    for (int c = 0; c < 4; ++c) total[c] += at(x, c);
  // Column x + r enters and column x − r − 1 leaves as x moves right.
  const auto slide = [&](int x) {
    if (x + r < w)
      for (int c = 0; c < 4; ++c) total[c] += at(x + r, c);
    if (x - r - 1 >= 0)
      for (int c = 0; c < 4; ++c) total[c] -= at(x - r - 1, c);
  };
  const auto pixel = [out, &span](int x) { return out + (x - span.x0) * 4; };
  const auto writeCut = [&](int x) {
    const std::uint64_t n = static_cast<std::uint64_t>(InsideCount(x, r, w)) * rowsInside;
    for (int c = 0; c < 4; ++c) pixel(x)[c] = static_cast<std::uint8_t>(total[c] / n);
  };
  const int firstWhole = span.FirstWhole(), endWhole = span.EndWhole();
  for (int x = span.x0; x < span.x1; ++x) {
    if (x > span.x0) slide(x);
    if (x >= firstWhole && x < endWhole)
      for (int c = 0; c < 4; ++c) pixel(x)[c] = static_cast<std::uint8_t>(divideInside(total[c]));
    else
      writeCut(x);
  }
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

// The SSE2 row writer over 16-bit or 32-bit column sums. Whole windows
// take four pixels a step; they divide in single precision below
// kFloatDivisionCounts, else by the divider's multiplication, else (counts
// too large for it) every pixel divides as a cut window does.
template <class Sum>
class BoxRowWriter {
  static_assert(std::is_same_v<Sum, std::uint16_t> || std::is_same_v<Sum, std::uint32_t>);

 public:
  BoxRowWriter(const Sum* columns, const BoxRowSpan& span, unsigned rowsInside, std::uint8_t* out)
      : columns_(columns), span_(span), rowsInside_(rowsInside), out_(out) {}

  void Write() {
    const BoxRowSpan& s = span_;
    const std::uint32_t count = static_cast<std::uint32_t>(2 * s.r + 1) * rowsInside_;
    const WindowDivider inside(count);
    total_ = _mm_setzero_si128();
    for (int x = s.FirstColumn(); x <= std::min(s.x0 + s.r, s.width - 1); ++x) total_ = _mm_add_epi32(total_, Column(x));
    int x = s.x0;
    if (!inside.Fast()) {
      for (; x < s.x1; ++x) SlideAndWriteCut(x);
      return;
    }
    for (; x < s.FirstWhole(); ++x) SlideAndWriteCut(x);
    // 16-bit sums below 2^15 take their differences in 16 signed bits.
    const bool shortColumns = std::is_same_v<Sum, std::uint16_t> && rowsInside_ * 255 < 32768;
    if (count < kFloatDivisionCounts) {
      reciprocal_ = 1.0f / static_cast<float>(count);
      const __m128 reciprocal = _mm_set1_ps(reciprocal_);
      const auto divide = [reciprocal](__m128i total) { return DivideByWindowCount(total, reciprocal); };
      if (shortColumns)
        x = WriteWhole(x, divide, std::true_type{});
      else
        x = WriteWhole(x, divide, std::false_type{});
    } else {
      const __m128i multiplier = _mm_set1_epi32(static_cast<int>(inside.Multiplier()));
      const __m128i shift = _mm_cvtsi32_si128(inside.Shift());
      const auto divide = [multiplier, shift](__m128i total) {
        const __m128i even = _mm_srl_epi64(_mm_mul_epu32(total, multiplier), shift);
        const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(total, 32), multiplier), shift);
        return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
      };
      x = WriteWhole(x, divide, std::false_type{});
    }
    for (; x < s.x1; ++x) SlideAndWriteCut(x);
  }

 private:
  static constexpr bool kNarrow = std::is_same_v<Sum, std::uint16_t>;

  // Column x's four sums in 32-bit lanes.
  __m128i Column(int x) const {
    const Sum* p = columns_ + (x - span_.FirstColumn()) * 4;
    if constexpr (kNarrow)
      return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    else
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  // The first 16 bytes of column x's sums (two columns of 16-bit sums).
  __m128i Load(int x) const {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns_ + (x - span_.FirstColumn()) * 4));
  }
  std::uint8_t* Pixel(int x) const { return out_ + (x - span_.x0) * 4; }

  static void WriteOne(std::uint8_t* to, __m128i quotients) {
    quotients = _mm_packs_epi32(quotients, quotients);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(quotients, quotients));
    std::memcpy(to, &bytes, 4);
  }

  // Moves the total to pixel x (from x − 1) and writes it divided by the
  // count of its window cut by the row's ends.
  void SlideAndWriteCut(int x) {
    const int r = span_.r, w = span_.width;
    if (x > span_.x0) {
      if (x + r < w) total_ = _mm_add_epi32(total_, Column(x + r));
      if (x - r - 1 >= 0) total_ = _mm_sub_epi32(total_, Column(x - r - 1));
    }
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), total_);
    const std::uint32_t n = InsideCount(x, r, w) * rowsInside_;
    for (int c = 0; c < 4; ++c) Pixel(x)[c] = static_cast<std::uint8_t>(lanes[c] / n);
  }

  // The differences entering minus leaving of pixels x … x + 3, whose
  // windows lie wholly inside the row past its first.
  template <bool kShort>
  void Differences(int x, __m128i d[4]) const {
    const int r = span_.r;
    const __m128i zero = _mm_setzero_si128();
    if constexpr (kNarrow) {
      const __m128i in01 = Load(x + r), in23 = Load(x + r + 2);
      const __m128i out01 = Load(x - r - 1), out23 = Load(x - r + 1);
      if constexpr (kShort) {
        const __m128i d01 = _mm_sub_epi16(in01, out01), d23 = _mm_sub_epi16(in23, out23);
        const __m128i sign01 = _mm_srai_epi16(d01, 15), sign23 = _mm_srai_epi16(d23, 15);
        d[0] = _mm_unpacklo_epi16(d01, sign01);
        d[1] = _mm_unpackhi_epi16(d01, sign01);
        d[2] = _mm_unpacklo_epi16(d23, sign23);
        d[3] = _mm_unpackhi_epi16(d23, sign23);
      } else {
        d[0] = _mm_sub_epi32(_mm_unpacklo_epi16(in01, zero), _mm_unpacklo_epi16(out01, zero));
        d[1] = _mm_sub_epi32(_mm_unpackhi_epi16(in01, zero), _mm_unpackhi_epi16(out01, zero));
        d[2] = _mm_sub_epi32(_mm_unpacklo_epi16(in23, zero), _mm_unpacklo_epi16(out23, zero));
        d[3] = _mm_sub_epi32(_mm_unpackhi_epi16(in23, zero), _mm_unpackhi_epi16(out23, zero));
      }
    } else {
      for (int k = 0; k < 4; ++k) d[k] = _mm_sub_epi32(Load(x + k + r), Load(x + k - r - 1));
    }
  }

  // The whole windows from x on; returns the first pixel not written.
  template <class Divide, class ShortColumns>
  int WriteWhole(int x, Divide divide, ShortColumns) {
    const int endWhole = span_.EndWhole(), r = span_.r;
    if (x >= endWhole) return x;
    // The first may follow a cut window, whose leaving column is missing.
    if (x > span_.x0) {
      total_ = _mm_add_epi32(total_, Column(x + r));
      if (x - r - 1 >= 0) total_ = _mm_sub_epi32(total_, Column(x - r - 1));
    }
    WriteOne(Pixel(x), divide(total_));
    ++x;
#if defined(PENNET_BOX_BLUR_WIDE)
    if constexpr (kNarrow)
      if (reciprocal_ != 0 && BoxBlurWideVectors())
        x += WriteNarrowWholeWide(columns_ + (x + r - span_.FirstColumn()) * 4, columns_ + (x - r - 1 - span_.FirstColumn()) * 4,
                                  endWhole - x, total_, reciprocal_, ShortColumns::value, Pixel(x));
#endif
    const auto step = [&] {
      total_ = _mm_sub_epi32(_mm_add_epi32(total_, Column(x + r)), Column(x - r - 1));
      WriteOne(Pixel(x), divide(total_));
      ++x;
    };
    // Both columns exist from here on: four pixels a step.
    for (; x + 4 <= endWhole; x += 4) {
      __m128i d[4];
      Differences<ShortColumns::value>(x, d);
      const __m128i t0 = _mm_add_epi32(total_, d[0]);
      const __m128i t1 = _mm_add_epi32(total_, _mm_add_epi32(d[0], d[1]));
      const __m128i t2 = _mm_add_epi32(t1, d[2]);
      total_ = _mm_add_epi32(t1, _mm_add_epi32(d[2], d[3]));
      const __m128i q01 = _mm_packs_epi32(divide(t0), divide(t1));
      const __m128i q23 = _mm_packs_epi32(divide(t2), divide(total_));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Pixel(x)), _mm_packus_epi16(q01, q23));
    }
    while (x < endWhole) step();
    return x;
  }

  const Sum* columns_;
  BoxRowSpan span_;
  unsigned rowsInside_;
  std::uint8_t* out_;
  // The single precision reciprocal of the whole windows' count, when
  // they divide in single precision.
  float reciprocal_ = 0;
  __m128i total_ = _mm_setzero_si128();
};

}  // namespace imaging::detail

#endif
