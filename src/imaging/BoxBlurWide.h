#pragma once
// The narrow box blur's two inner loops in 256-bit AVX2, for processors
// that have it (chosen while running; the program itself asks only for
// SSE2). They answer exactly what the SSE2 loops answer: the same integer
// sums and the same single precision division.
#include <cstdint>

#include "platform/drawing/PixelMath.h"

#if defined(PENNET_PIXEL_SSE2) && defined(__GNUC__) && defined(__x86_64__)
#define PENNET_BOX_BLUR_WIDE 1
#endif

#if defined(PENNET_BOX_BLUR_WIDE)

namespace imaging::detail {

// True when the processor has AVX2 and the wide loops are allowed.
bool BoxBlurWideVectors();
// Allows or forbids the wide loops (tests compare both ways); they stay
// off where the processor lacks AVX2.
void AllowBoxBlurWideVectors(bool allowed);

// The 16-bit column sums plus the entering and minus the leaving bytes
// (either may be null), `count` bytes, wrapping modulo 2^16.
void SlideNarrowSumsWide(std::uint16_t* sums, const std::uint8_t* entering, const std::uint8_t* leaving, int count);

// Whole windows eight pixels a step: `entering` holds the 16-bit sums of
// column x + r on, `leaving` those of column x − r − 1 on, `total` the
// channel totals of pixel x − 1; writes as many eight-pixel steps as
// fit in `pixels` to `out` (pixel x first), each total divided by the
// window count whose single precision reciprocal is given, and returns
// the pixels written, `total` then that of the last of them. `shortSums`:
// every sum is below 2^15.
int WriteNarrowWholeWide(const std::uint16_t* entering, const std::uint16_t* leaving, int pixels, __m128i& total,
                         float reciprocal, bool shortSums, std::uint8_t* out);

}  // namespace imaging::detail

#endif
