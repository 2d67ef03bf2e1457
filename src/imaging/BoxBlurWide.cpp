// The narrow box blur's inner loops in AVX2 (see BoxBlurWide.h). Only the
// functions marked for AVX2 use its instructions, and they run only after
// the processor says it has them.
#include "imaging/BoxBlurWide.h"

#if defined(PENNET_BOX_BLUR_WIDE)

#include <immintrin.h>

#include <atomic>

#include "platform/drawing/PixelMath.h"

namespace imaging::detail {
namespace {

// A process-wide switch read by every call of BoxBlurWideVectors; it starts true, so the wide
// loops run wherever the processor has AVX2 until AllowBoxBlurWideVectors turns them off.
std::atomic<bool>& WideAllowed() {
  static std::atomic<bool> allowed{true};
  return allowed;
}

// Lets only the functions marked with it use AVX2 while the rest of the program is built for SSE2;
// callers must ask BoxBlurWideVectors before reaching any of them.
#define PENNET_AVX2 __attribute__((target("avx2")))

// Two pixels' four 32-bit differences each → [d0 | d0 + d1].
PENNET_AVX2 inline __m256i PairPrefix(__m256i d) { return _mm256_add_epi32(d, _mm256_permute2x128_si256(d, d, 0x08)); }

// The upper pixel's lanes in both halves.
PENNET_AVX2 inline __m256i UpperBoth(__m256i v) { return _mm256_permute2x128_si256(v, v, 0x11); }

// Each lane's total divided as DivideByWindowCount does.
PENNET_AVX2 inline __m256i Divide(__m256i total, __m256 reciprocal) {
  // Mirrors DivideByWindowCount step for step (add 0.5, multiply by the reciprocal, truncate), so
  // each quotient matches the SSE2 path's.
  return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(total), _mm256_set1_ps(0.5f)), reciprocal));
}

// The differences of four columns' 16-bit sums as two registers of two
// pixels' 32-bit lanes.
template <bool kShort>
PENNET_AVX2 inline void Differences(__m256i in, __m256i out, __m256i& d01, __m256i& d23) {
  // When every sum is below 2^15, the 16-bit difference fits signed and is sign-extended.
  // Otherwise both sums widen unsigned and subtract in 32 bits. The low 128 bits hold pixels 0 and
  // 1, the high ones pixels 2 and 3.
  if constexpr (kShort) {
    const __m256i d = _mm256_sub_epi16(in, out);
    d01 = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(d));
    d23 = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(d, 1));
  } else {
    d01 = _mm256_sub_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(in)),
                           _mm256_cvtepu16_epi32(_mm256_castsi256_si128(out)));
    d23 = _mm256_sub_epi32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(in, 1)),
                           _mm256_cvtepu16_epi32(_mm256_extracti128_si256(out, 1)));
  }
}

template <bool kShort>
PENNET_AVX2 int WriteWhole(const std::uint16_t* entering, const std::uint16_t* leaving, int pixels, __m128i& total,
                           float reciprocal, std::uint8_t* out) {
  const __m256 inverse = _mm256_set1_ps(reciprocal);
  // Packing works within halves: the eight quotients come out as pixels
  // 0 2 4 6 | 1 3 5 7.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  // The running total sits in both halves, since each half feeds one of a pair of pixels.
  __m256i sum = _mm256_broadcastsi128_si256(total);
  int x = 0;
  for (; x + 8 <= pixels; x += 8) {
    const std::uint16_t* in = entering + x * 4;
    const std::uint16_t* away = leaving + x * 4;
    __m256i d01, d23, d45, d67;
    Differences<kShort>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(away)), d01, d23);
    Differences<kShort>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(away + 16)), d45, d67);
    // With total T and each difference 1: e01 = [1 | 2], s01 = [2 | 2], t01 = [T+1 | T+2], t23 =
    // [T+3 | T+4], and sum ends at T+8 in both halves.
    const __m256i e01 = PairPrefix(d01), e23 = PairPrefix(d23), e45 = PairPrefix(d45), e67 = PairPrefix(d67);
    const __m256i s01 = UpperBoth(e01), s23 = UpperBoth(e23), s45 = UpperBoth(e45), s67 = UpperBoth(e67);
    const __m256i s0123 = _mm256_add_epi32(s01, s23);
    const __m256i t01 = _mm256_add_epi32(sum, e01);
    const __m256i t23 = _mm256_add_epi32(_mm256_add_epi32(sum, s01), e23);
    const __m256i base45 = _mm256_add_epi32(sum, s0123);
    const __m256i t45 = _mm256_add_epi32(base45, e45);
    const __m256i t67 = _mm256_add_epi32(_mm256_add_epi32(base45, s45), e67);
    sum = _mm256_add_epi32(sum, _mm256_add_epi32(s0123, _mm256_add_epi32(s45, s67)));
    // packs_epi32 interleaves by 128-bit half, so the 16-bit quotients come out as pixels 0 2 | 1
    // 3 and 4 6 | 5 7. Quotients of at most 255 never saturate.
    const __m256i q0123 = _mm256_packs_epi32(Divide(t01, inverse), Divide(t23, inverse));
    const __m256i q4567 = _mm256_packs_epi32(Divide(t45, inverse), Divide(t67, inverse));
    // packus gives bytes of 0 2 4 6 | 1 3 5 7 as 32-bit pixels; the order restores 0 through 7.
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(q0123, q4567), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4), bytes);
  }
  // Both halves hold the last pixel's total; the low one goes back to the caller. The returned x
  // is a multiple of 8, and the caller's SSE2 loops finish any pixels left over.
  total = _mm256_castsi256_si128(sum);
  return x;
}

}  // namespace

// AVX2 is checked first. A relaxed load is enough for a lone flag.
bool BoxBlurWideVectors() { return platform::CpuHasAvx2() && WideAllowed().load(std::memory_order_relaxed); }

void AllowBoxBlurWideVectors(bool allowed) { WideAllowed().store(allowed, std::memory_order_relaxed); }

PENNET_AVX2 void SlideNarrowSumsWide(std::uint16_t* sums, const std::uint8_t* entering, const std::uint8_t* leaving,
                                     int count) {
  // A missing row reads these zeros with a step of 0, so the loop adds or takes away nothing
  // without a branch per block.
  static const std::uint8_t kZeros[16] = {};
  const std::uint8_t* in = entering != nullptr ? entering : kZeros;
  const std::uint8_t* away = leaving != nullptr ? leaving : kZeros;
  const std::size_t inStep = entering != nullptr ? 16 : 0, awayStep = leaving != nullptr ? 16 : 0;
  int i = 0;
  for (; i + 16 <= count; i += 16, in += inStep, away += awayStep) {
    // 16 bytes widen to sixteen 16-bit lanes, one register of sums; the additions wrap modulo 2^16
    // as the SSE2 loop's do.
    const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(away)));
    __m256i* s = reinterpret_cast<__m256i*>(sums + i);
    _mm256_storeu_si256(s, _mm256_add_epi16(_mm256_loadu_si256(s), _mm256_sub_epi16(a, b)));
  }
  // The last count mod 16 bytes are handled one at a time.
  for (; i < count; ++i) {
    const int a = entering != nullptr ? entering[i] : 0, b = leaving != nullptr ? leaving[i] : 0;
    sums[i] = static_cast<std::uint16_t>(sums[i] + a - b);
  }
}

int WriteNarrowWholeWide(const std::uint16_t* entering, const std::uint16_t* leaving, int pixels, __m128i& total,
                         float reciprocal, bool shortSums, std::uint8_t* out) {
  // shortSums picks the template once per call, not once per step.
  return shortSums ? WriteWhole<true>(entering, leaving, pixels, total, reciprocal, out)
                   : WriteWhole<false>(entering, leaving, pixels, total, reciprocal, out);
}

}  // namespace imaging::detail

#endif
