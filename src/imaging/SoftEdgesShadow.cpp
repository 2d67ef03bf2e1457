// Drop shadows. The blur reads the unblurred shadow from a ring of the rows
// its window holds, each made as the window reaches it, and works only on
// the columns a row's shape reaches: around a shape much of its picture is
// empty, and the blur of nothing is 0.
#include "imaging/SoftEdgesShadow.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/BoxBlurNarrowPass.h"
#include "imaging/BoxBlurRow.h"
#include "imaging/PixelOpsInternal.h"
#include "imaging/SoftEdges.h"
#include "platform/Parallel.h"
#include "platform/PixelMath.h"

namespace imaging::detail {
namespace {

using platform::COLORREF;
using platform::SIZE;
using std::uint8_t;

// `n` pixels of the colour at the alphas of `from`'s pixels, premultiplied.
void ShadowRun(const uint8_t* from, uint8_t* out, int n, COLORREF color) {
  const unsigned b = platform::GetBValue(color), g = platform::GetGValue(color), r = platform::GetRValue(color);
  int x = 0;
#if defined(PENNET_PIXEL_SSE2)
  // Each byte c · alpha / 255, alpha itself as 255 · alpha / 255.
  const __m128i colour = _mm_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 255,
                                        static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 255);
  const __m128i zero = _mm_setzero_si128();
  // Most of a shape's picture is opaque or empty: four such pixels give the
  // colour itself or nothing, as the products would.
  const __m128i alphaMask = platform::sse2::AlphaMask();
  const __m128i solid = _mm_set1_epi32(static_cast<int>(b | g << 8 | r << 16 | 0xFF000000u));
  for (; x + 4 <= n; x += 4, from += 16, out += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i alphas = _mm_and_si128(pixels, alphaMask);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaMask)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), solid);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), zero);
      continue;
    }
    const __m128i lo = _mm_mullo_epi16(platform::sse2::BroadcastAlpha(_mm_unpacklo_epi8(pixels, zero)), colour);
    const __m128i hi = _mm_mullo_epi16(platform::sse2::BroadcastAlpha(_mm_unpackhi_epi8(pixels, zero)), colour);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(platform::sse2::Div255(lo), platform::sse2::Div255(hi)));
  }
#endif
  for (; x < n; ++x, from += 4, out += 4) {
    const unsigned alpha = from[3];
    out[0] = static_cast<uint8_t>(b * alpha / 255);
    out[1] = static_cast<uint8_t>(g * alpha / 255);
    out[2] = static_cast<uint8_t>(r * alpha / 255);
    out[3] = static_cast<uint8_t>(alpha);
  }
}

// The columns whose source x − dx lies in a region `width` wide:
// [first, end), empty when the move takes the shape out of it.
struct MovedColumns {
  int first, end;
  MovedColumns(int width, int dx)
      : first(static_cast<int>(std::clamp<long long>(dx, 0, width))),
        end(static_cast<int>(std::clamp<long long>(static_cast<long long>(width) + dx, first, width))) {}
};

// The shadow made where the blur of `wanted` reads it, then blurred in
// place there.
void ShadowThenBlur(const Image& src, Image& dst, SIZE region, int dx, int dy, COLORREF color, int blur,
                    const platform::RECT& wanted) {
  const long long r = std::clamp(blur, 0, std::max(region.cx, region.cy));
  const int left = static_cast<int>(std::max<long long>(wanted.left - r, 0));
  const int right = static_cast<int>(std::min<long long>(wanted.right + r, region.cx));
  const MovedColumns moved(region.cx, dx);
  const int first = std::clamp(moved.first, left, right), end = std::clamp(moved.end, first, right);
  const auto zero = [](uint8_t* row, int from, int to) {
    if (from < to) std::memset(row + static_cast<std::size_t>(from) * 4, 0, static_cast<std::size_t>(to - from) * 4);
  };
  const int top = static_cast<int>(std::max<long long>(wanted.top - r - 1, 0));
  const int bottom = static_cast<int>(std::min<long long>(wanted.bottom + r + 1, region.cy));
  for (int y = top; y < bottom; ++y) {
    uint8_t* p = dst.Row(y);
    const long long sy = static_cast<long long>(y) - dy;
    if (sy < 0 || sy >= region.cy || first == end) {
      zero(p, left, right);
      continue;
    }
    zero(p, left, first);
    ShadowRun(PixelAt(src, static_cast<int>(first - static_cast<long long>(dx)), static_cast<int>(sy)),
              p + static_cast<std::size_t>(first) * 4, end - first, color);
    zero(p, end, right);
  }
  PnUtilBoxBlurPart(dst, dst, blur, wanted, region);
}

#if defined(PENNET_PIXEL_SSE2)

// Columns [first, end) of a row; none when first >= end.
struct Columns {
  int first = 0, end = 0;
  bool Empty() const { return first >= end; }
};

Columns Joined(Columns a, Columns b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.first, b.first), std::max(a.end, b.end)};
}

// The first of pixels [lo, hi) of a row whose alpha is above 0; hi for
// none. Four pixels a step over the empty ones.
int FirstWithAlpha(const uint8_t* row, int lo, int hi) {
  const __m128i alphaMask = platform::sse2::AlphaMask(), zero = _mm_setzero_si128();
  for (; lo + 4 <= hi; lo += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + static_cast<std::size_t>(lo) * 4));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(pixels, alphaMask), zero)) != 0xFFFF) break;
  }
  while (lo < hi && row[static_cast<std::size_t>(lo) * 4 + 3] == 0) ++lo;
  return lo;
}

// One past the last of pixels [lo, hi) of a row whose alpha is above 0; lo
// for none.
int EndWithAlpha(const uint8_t* row, int lo, int hi) {
  const __m128i alphaMask = platform::sse2::AlphaMask(), zero = _mm_setzero_si128();
  for (; hi - 4 >= lo; hi -= 4) {
    const __m128i pixels =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + static_cast<std::size_t>(hi - 4) * 4));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(pixels, alphaMask), zero)) != 0xFFFF) break;
  }
  while (hi > lo && row[static_cast<std::size_t>(hi - 1) * 4 + 3] == 0) --hi;
  return hi;
}

// The unblurred shadow a row at a time, and the columns of each row that
// may hold a pixel other than 0: those whose source pixel's alpha is above
// 0 (the shadow's pixel is 0 at alpha 0).
class ShadowRows {
 public:
  // Only the rows [top, bottom) and columns [left, right) are made.
  ShadowRows(const Image& src, SIZE region, int dx, int dy, COLORREF color, const platform::RECT& made)
      : src_(src), dx_(dx), dy_(dy), color_(color), reach_(static_cast<std::size_t>(region.cy)) {
    const MovedColumns moved(region.cx, dx);
    const int first = std::clamp(moved.first, static_cast<int>(made.left), static_cast<int>(made.right));
    const int end = std::clamp(moved.end, first, static_cast<int>(made.right));
    if (first == end) return;
    for (int y = made.top; y < made.bottom; ++y) {
      const long long sy = static_cast<long long>(y) - dy;
      if (sy < 0 || sy >= region.cy) continue;
      // In source columns; the move keeps them within the region's width.
      const uint8_t* row = src.Row(static_cast<int>(sy));
      const int lo = FirstWithAlpha(row, first - dx, end - dx);
      const int hi = EndWithAlpha(row, lo, end - dx);
      if (lo < hi) reach_[static_cast<std::size_t>(y)] = {lo + dx, hi + dx};
    }
  }
  Columns Reach(int y) const { return reach_[static_cast<std::size_t>(y)]; }
  // Writes the columns Reach(y) of row y into the row starting at `out`.
  void Write(int y, uint8_t* out) const {
    const Columns c = Reach(y);
    if (c.Empty()) return;
    ShadowRun(PixelAt(src_, c.first - dx_, y - dy_), out + static_cast<std::size_t>(c.first) * 4, c.end - c.first,
              color_);
  }

 private:
  const Image& src_;
  int dx_, dy_;
  COLORREF color_;
  std::vector<Columns> reach_;
};

// Rows [first, end) of the blurred shadow, by radius r, into dst, their
// columns [left, right). False when memory runs out.
bool BlurShadowBand(const ShadowRows& rows, Image& dst, SIZE region, int r, int first, int end, int left, int right) {
  const int width = region.cx, height = region.cy;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  // The rows the window holds, and one leaving it: row y in slot y % ringRows.
  const int ringRows = std::min(2 * r + 2, height);
  // Kept from shadow to shadow on each thread, unless it grew large.
  thread_local std::vector<uint8_t> ring;
  std::vector<Columns> held;
  BoxBlurNarrowPass pass;
  try {
    ring.assign(rowBytes * static_cast<std::size_t>(ringRows), 0);
    held.resize(static_cast<std::size_t>(ringRows));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!pass.Allocate(width)) return false;
  const auto slot = [&](int y) { return ring.data() + static_cast<std::size_t>(y % ringRows) * rowBytes; };
  // Outside its columns a row in the ring holds 0: the sums slide over the
  // columns either of two rows reaches.
  const auto make = [&](int y) {
    uint8_t* row = slot(y);
    Columns& was = held[static_cast<std::size_t>(y % ringRows)];
    if (!was.Empty())
      std::memset(row + static_cast<std::size_t>(was.first) * 4, 0, static_cast<std::size_t>(was.end - was.first) * 4);
    was = rows.Reach(y);
    rows.Write(y, row);
  };
  for (int y = std::max(first - r, 0); y <= std::min(first + r, height - 1); ++y) {
    make(y);
    const Columns c = rows.Reach(y);
    pass.SlideColumns(slot(y), nullptr, c.first, c.end);
  }
  for (int y = first; y < end; ++y) {
    if (y > first) {
      const int entering = y + r, leaving = y - r - 1;
      Columns c;
      if (entering < height) {
        make(entering);
        c = rows.Reach(entering);
      }
      if (leaving >= 0) c = Joined(c, rows.Reach(leaving));
      pass.SlideColumns(entering < height ? slot(entering) : nullptr, leaving >= 0 ? slot(leaving) : nullptr, c.first,
                        c.end);
    }
    // The sums are 0 outside the columns the window's rows reach, and so is
    // every pixel farther than r from them.
    Columns reach;
    for (int j = std::max(y - r, 0); j <= std::min(y + r, height - 1); ++j) reach = Joined(reach, rows.Reach(j));
    uint8_t* out = dst.Row(y);
    const auto zero = [out](int from, int to) {
      if (from < to) std::memset(out + static_cast<std::size_t>(from) * 4, 0, static_cast<std::size_t>(to - from) * 4);
    };
    if (reach.Empty()) {
      zero(left, right);
      continue;
    }
    const int x0 = std::clamp(reach.first - r, left, right), x1 = std::clamp(reach.end + r, x0, right);
    zero(left, x0);
    zero(x1, right);
    if (x0 < x1)
      pass.WriteRow(InsideCount(y, r, height), BoxRowSpan{width, r, x0, x1}, out + static_cast<std::size_t>(x0) * 4);
  }
  constexpr std::size_t kMostKept = std::size_t{8} << 20;
  if (ring.capacity() > kMostKept) std::vector<uint8_t>().swap(ring);
  return true;
}

// The shadow blurred from the ring, in bands of rows as PnUtilBoxBlur cuts
// them; false where that blur would not take its 16-bit sums (the plain
// way then makes it) or memory runs out.
bool BlurredShadow(const Image& src, Image& dst, SIZE region, int dx, int dy, COLORREF color, int blur,
                   const platform::RECT& wanted) {
  const int width = region.cx, height = region.cy;
  const int r = std::clamp(blur, 0, std::max(width, height));
  const std::uint64_t largestTotal = static_cast<std::uint64_t>(std::min(2 * r + 1, width)) *
                                     static_cast<std::uint64_t>(std::min(2 * r + 1, height)) * 255;
  if (r == 0 || largestTotal > UINT32_MAX || std::min(2 * r + 1, height) > BoxBlurNarrowPass::kMostRows) return false;
  // The rows and columns the windows of the wanted pixels reach.
  const platform::RECT read{std::max(wanted.left - r, 0), std::max(wanted.top - r, 0),
                            std::min(wanted.right + r, width), std::min(wanted.bottom + r, height)};
  const ShadowRows rows(src, region, dx, dy, color, read);
  const int wantedRows = wanted.Height();
  constexpr long long kPixelsPerBand = 1 << 19;
  const long long minRows = std::max<long long>(4LL * (r + 1), kPixelsPerBand / std::max(read.Width(), 1));
  const int bands =
      static_cast<int>(std::clamp<long long>(wantedRows / std::max(minRows, 1LL), 1, platform::WorkerThreads()));
  std::atomic<bool> done{true};
  platform::ParallelFor(bands, 1, [&](int from, int to) {
    for (int b = from; b < to; ++b)
      if (!BlurShadowBand(rows, dst, region, r, wanted.top + static_cast<int>(static_cast<long long>(wantedRows) * b / bands),
                          wanted.top + static_cast<int>(static_cast<long long>(wantedRows) * (b + 1) / bands),
                          wanted.left, wanted.right))
        done = false;
  });
  return done;
}

#endif

}  // namespace

void MakeShadow(const Image& src, Image& dst, SIZE region, int dx, int dy, COLORREF color, int blur,
                const platform::RECT& wanted) {
#if defined(PENNET_PIXEL_SSE2)
  if (BlurredShadow(src, dst, region, dx, dy, color, blur, wanted)) return;
#endif
  ShadowThenBlur(src, dst, region, dx, dy, color, blur, wanted);
}

}  // namespace imaging::detail
