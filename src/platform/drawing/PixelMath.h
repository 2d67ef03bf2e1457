#pragma once
// Exact 8-bit colour arithmetic shared by the blits and the pixel
// operations: truncating division by 255 as a multiplication and a shift,
// and the same four pixels at a time with SSE2 where the compiler offers it
// (always on x86-64). Every vector path answers exactly what its scalar
// path answers.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define PENNET_PIXEL_SSE2 1
#endif

namespace platform {

// Whether the processor runs AVX2: the pixel loops that have an AVX2 form
// ask before taking it (the build targets plain x86-64).
inline bool CpuHasAvx2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

// x / 255, truncated, for every x below 65536.
constexpr unsigned Div255(unsigned x) { return (x * 0x8081u) >> 23; }

// n / d rounded down for one d and many n (the area means of a stretch):
// for numerators below 2^32 a multiplication by the inverse of d in fixed
// point (2^(32 + l) / d rounded up, l the bits of d) and a shift, which is
// exact there; else the integer division. d must not be 0.
class FloorDivider {
 public:
  explicit FloorDivider(std::uint64_t d) : d_(d) {
    int l = 0;
    while (l < 64 && (std::uint64_t{1} << l) < d) ++l;
    if (l > 32) return;  // every n is divided
    // 2^(32 + l) / d in two steps: 2^l = q·d + r, then (r·2^32) / d.
    const std::uint64_t q = (std::uint64_t{1} << l) / d, r = (std::uint64_t{1} << l) - q * d;
    const std::uint64_t low = (r << 32) / d;
    const bool inexact = (r << 32) % d != 0;
    const std::uint64_t inverse = (q << 32) + low + (inexact ? 1 : 0);
    high_ = inverse >> 32;
    low_ = inverse & 0xFFFFFFFFu;
    shift_ = l;
    fast_ = true;
  }
  std::uint64_t operator()(std::uint64_t n) const {
    if (!fast_ || (n >> 32) != 0) return n / d_;
    return ((n * low_ >> 32) + n * high_) >> shift_;
  }

 private:
  std::uint64_t d_;
  std::uint64_t high_ = 0, low_ = 0;
  int shift_ = 0;
  bool fast_ = false;
};

#if defined(PENNET_PIXEL_SSE2)
namespace sse2 {

// x / 255 in each 16-bit lane.
inline __m128i Div255(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7); }

// Each pixel's fourth word copied into its four words (two pixels of four
// 16-bit lanes).
inline __m128i BroadcastAlpha(__m128i pixels16) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, 0xFF), 0xFF);
}

// The fourth byte of each 32-bit pixel.
inline __m128i AlphaMask() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }

}  // namespace sse2
#endif

// The n 32-bit pixels from `s` with every byte b multiplied by its pixel's
// mask byte m, b·m/255 truncated, into `out` (which may be `s`).
inline void MultiplyByMask(const std::uint8_t* s, const std::uint8_t* m, int n, std::uint8_t* out) {
  int x = 0;
#if defined(PENNET_PIXEL_SSE2)
  const __m128i zero = _mm_setzero_si128();
  for (; x + 4 <= n; x += 4, s += 16, out += 16) {
    std::uint32_t four;
    std::memcpy(&four, m + x, 4);
    // Each mask byte in the four 16-bit lanes of its pixel.
    const __m128i masks16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
    const __m128i pairs = _mm_unpacklo_epi16(masks16, masks16);
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), _mm_unpacklo_epi32(pairs, pairs));
    const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), _mm_unpackhi_epi32(pairs, pairs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(sse2::Div255(lo), sse2::Div255(hi)));
  }
#endif
  for (; x < n; ++x, s += 4, out += 4)
    for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>(Div255(s[c] * unsigned{m[x]}));
}

}  // namespace platform
