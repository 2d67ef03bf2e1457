// Drop shadows. The blur slides its column sums down the wanted rows,
// making each unblurred shadow row from the source as the window reaches
// it and again as it leaves (no copy of the rows between is kept), and
// works only on the columns a row's shape reaches: around a shape much of
// its picture is empty, and the blur of nothing is 0.
#include "imaging/SoftEdgesShadow.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "imaging/BoxBlurNarrowPass.h"
#include "imaging/BoxBlurPass.h"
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

// `n` pixels of the colour at the alphas of `from`, a byte each (an alpha
// picture's row), premultiplied, as ShadowRun makes them.
void ShadowRunOfAlphas(const uint8_t* from, uint8_t* out, int n, COLORREF color) {
  const unsigned b = platform::GetBValue(color), g = platform::GetGValue(color), r = platform::GetRValue(color);
  const std::uint32_t solid = b | g << 8 | r << 16 | 0xFF000000u;
  for (int x = 0; x < n; ++x, out += 4) {
    const unsigned alpha = from[x];
    if (alpha == 255) {
      std::memcpy(out, &solid, 4);
      continue;
    }
    out[0] = static_cast<uint8_t>(b * alpha / 255);
    out[1] = static_cast<uint8_t>(g * alpha / 255);
    out[2] = static_cast<uint8_t>(r * alpha / 255);
    out[3] = static_cast<uint8_t>(alpha);
  }
}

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
// none.
int FirstWithAlpha(const uint8_t* row, int lo, int hi) {
#if defined(PENNET_PIXEL_SSE2)
  // Four pixels a step over the empty ones.
  const __m128i alphaMask = platform::sse2::AlphaMask(), zero = _mm_setzero_si128();
  for (; lo + 4 <= hi; lo += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + static_cast<std::size_t>(lo) * 4));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(pixels, alphaMask), zero)) != 0xFFFF) break;
  }
#endif
  while (lo < hi && row[static_cast<std::size_t>(lo) * 4 + 3] == 0) ++lo;
  return lo;
}

// One past the last of pixels [lo, hi) of a row whose alpha is above 0; lo
// for none.
int EndWithAlpha(const uint8_t* row, int lo, int hi) {
#if defined(PENNET_PIXEL_SSE2)
  const __m128i alphaMask = platform::sse2::AlphaMask(), zero = _mm_setzero_si128();
  for (; hi - 4 >= lo; hi -= 4) {
    const __m128i pixels =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + static_cast<std::size_t>(hi - 4) * 4));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(pixels, alphaMask), zero)) != 0xFFFF) break;
  }
#endif
  while (hi > lo && row[static_cast<std::size_t>(hi - 1) * 4 + 3] == 0) --hi;
  return hi;
}

// The same over a row of alphas, a byte each (sixteen a step over the
// empty ones: a far shadow's rows are read across the window and more).
int FirstWithAlphaByte(const uint8_t* row, int lo, int hi) {
#if defined(PENNET_PIXEL_SSE2)
  const __m128i zero = _mm_setzero_si128();
  for (; lo + 16 <= hi; lo += 16)
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + lo)), zero)) != 0xFFFF)
      break;
#endif
  while (lo < hi && row[lo] == 0) ++lo;
  return lo;
}
int EndWithAlphaByte(const uint8_t* row, int lo, int hi) {
#if defined(PENNET_PIXEL_SSE2)
  const __m128i zero = _mm_setzero_si128();
  for (; hi - 16 >= lo; hi -= 16)
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + hi - 16)), zero)) !=
        0xFFFF)
      break;
#endif
  while (hi > lo && row[hi - 1] == 0) --hi;
  return hi;
}

// The unblurred shadow a row at a time (shadow row y is the source's row
// y − dy moved by dx, in the colour at its alphas; 0 elsewhere), and the
// columns of each row that may hold a pixel other than 0: those whose
// source pixel's alpha is above 0.
class ShadowRows {
 public:
  // Only the rows [made.top, made.bottom) and columns [made.left,
  // made.right) are made. The source is a 32-bit picture, or an 8-bit
  // picture of its alphas.
  ShadowRows(const Image& src, SIZE region, int dx, int dy, COLORREF color, const platform::RECT& made)
      : src_(src), alphas_(src.Bpp() == 8), dx_(dx), dy_(dy), color_(color), top_(made.top),
        reach_(static_cast<std::size_t>(made.Height())) {
    // The columns whose source x − dx lies in the region.
    const int first = static_cast<int>(std::clamp<long long>(dx, made.left, made.right));
    const int end = static_cast<int>(std::clamp<long long>(static_cast<long long>(region.cx) + dx, first, made.right));
    if (first == end) return;
    for (int y = made.top; y < made.bottom; ++y) {
      const long long sy = static_cast<long long>(y) - dy;
      if (sy < 0 || sy >= region.cy) continue;
      // In source columns; the move keeps them within the region's width.
      const uint8_t* row = src.Row(static_cast<int>(sy));
      const int lo = alphas_ ? FirstWithAlphaByte(row, first - dx, end - dx) : FirstWithAlpha(row, first - dx, end - dx);
      const int hi = alphas_ ? EndWithAlphaByte(row, lo, end - dx) : EndWithAlpha(row, lo, end - dx);
      if (lo < hi) reach_[static_cast<std::size_t>(y - top_)] = {lo + dx, hi + dx};
    }
  }
  Columns Reach(int y) const { return reach_[static_cast<std::size_t>(y - top_)]; }
  // Writes the columns Reach(y) of row y into the row whose pixel x0 is at
  // `out`.
  void Write(int y, int x0, uint8_t* out) const {
    const Columns c = Reach(y);
    if (c.Empty()) return;
    Run(c.first, c.end, y, out + static_cast<std::ptrdiff_t>(c.first - x0) * 4);
  }
  // Shadow pixels [first, end) of row y into `out`.
  void Run(int first, int end, int y, uint8_t* out) const {
    const uint8_t* row = src_.Row(y - dy_);
    if (alphas_)
      ShadowRunOfAlphas(row + (first - dx_), out, end - first, color_);
    else
      ShadowRun(row + static_cast<std::ptrdiff_t>(first - dx_) * 4, out, end - first, color_);
  }

 private:
  const Image& src_;
  bool alphas_;
  int dx_, dy_;
  COLORREF color_;
  int top_;
  std::vector<Columns> reach_;
};

// A shadow row made into memory of its own, 0 outside the reach of the
// row last made there.
class MadeRow {
 public:
  bool Allocate(int columns) {
    try {
      pixels_.assign(static_cast<std::size_t>(columns) * 4, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  // Row y's columns from x0 on.
  const uint8_t* Make(const ShadowRows& rows, int y, int x0) {
    if (!held_.Empty())
      std::memset(pixels_.data() + static_cast<std::size_t>(held_.first - x0) * 4, 0,
                  static_cast<std::size_t>(held_.end - held_.first) * 4);
    held_ = rows.Reach(y);
    rows.Write(y, x0, pixels_.data());
    return pixels_.data();
  }

 private:
  std::vector<uint8_t> pixels_;
  Columns held_;
};

// The union of the reaches of the rows in a window sliding down: the
// least first and greatest end of the rows it holds that reach anything.
class ReachOfWindow {
 public:
  void Add(int y, Columns c) {
    if (c.Empty()) return;
    while (!firsts_.empty() && firsts_.back().second >= c.first) firsts_.pop_back();
    firsts_.emplace_back(y, c.first);
    while (!ends_.empty() && ends_.back().second <= c.end) ends_.pop_back();
    ends_.emplace_back(y, c.end);
  }
  // Forgets the rows above `top`.
  void DropAbove(int top) {
    while (!firsts_.empty() && firsts_.front().first < top) firsts_.pop_front();
    while (!ends_.empty() && ends_.front().first < top) ends_.pop_front();
  }
  Columns Get() const {
    if (firsts_.empty()) return {};
    return {firsts_.front().second, ends_.front().second};
  }

 private:
  std::deque<std::pair<int, int>> firsts_, ends_;
};

// Rows [first, end) of the blurred shadow, by radius r, their columns
// [left, right), written into dst `shift` up and left of their places; the
// sums cover the columns [c0, c1) the windows reach. False when memory
// runs out.
template <class Pass>
bool BlurShadowBand(const ShadowRows& rows, Image& dst, SIZE region, int r, int first, int end, int left, int right,
                    int c0, int c1, platform::POINT shift) {
  const int width = region.cx, height = region.cy;
  MadeRow entering, leaving;
  Pass pass;
  if (!entering.Allocate(c1 - c0) || !leaving.Allocate(c1 - c0) || !pass.Allocate(c1 - c0, c0)) return false;
  ReachOfWindow window;
  const auto slide = [&](int in, int out) {
    const Columns a = in >= 0 ? rows.Reach(in) : Columns{};
    const Columns b = out >= 0 ? rows.Reach(out) : Columns{};
    const Columns c = Joined(a, b);
    if (c.Empty()) return;
    pass.SlideColumns(a.Empty() ? nullptr : entering.Make(rows, in, c0), b.Empty() ? nullptr : leaving.Make(rows, out, c0),
                      c.first - c0, c.end - c0);
  };
  for (int y = std::max(first - r, 0); y <= std::min(first + r, height - 1); ++y) {
    slide(y, -1);
    window.Add(y, rows.Reach(y));
  }
  for (int y = first; y < end; ++y) {
    if (y > first) {
      const int in = y + r < height ? y + r : -1;
      slide(in, y - r - 1 >= 0 ? y - r - 1 : -1);
      if (in >= 0) window.Add(in, rows.Reach(in));
      window.DropAbove(y - r);
    }
    uint8_t* out = dst.Row(y - shift.y) - static_cast<std::ptrdiff_t>(shift.x) * 4;
    const auto zero = [out](int from, int to) {
      if (from < to) std::memset(out + static_cast<std::ptrdiff_t>(from) * 4, 0, static_cast<std::size_t>(to - from) * 4);
    };
    // The sums are 0 outside the columns the window's rows reach, and so is
    // every pixel farther than r from them.
    const Columns reach = window.Get();
    if (reach.Empty()) {
      zero(left, right);
      continue;
    }
    const int x0 = std::clamp(reach.first - r, left, right), x1 = std::clamp(reach.end + r, x0, right);
    zero(left, x0);
    zero(x1, right);
    if (x0 < x1)
      pass.WriteRow(InsideCount(y, r, height), BoxRowSpan{width, r, x0, x1}, out + static_cast<std::ptrdiff_t>(x0) * 4);
  }
  return true;
}

// The shadow's wanted rows cut into bands, as PnUtilBoxBlur cuts them.
template <class Pass>
bool BlurredShadow(const ShadowRows& rows, Image& dst, SIZE region, int r, const platform::RECT& wanted,
                   const platform::RECT& read, platform::POINT shift) {
  const int wantedRows = wanted.Height();
  constexpr long long kPixelsPerBand = 1 << 19;
  const long long minRows = std::max<long long>(4LL * (r + 1), kPixelsPerBand / std::max(read.Width(), 1));
  const int bands =
      static_cast<int>(std::clamp<long long>(wantedRows / std::max(minRows, 1LL), 1, platform::WorkerThreads()));
  std::atomic<bool> done{true};
  platform::ParallelFor(bands, 1, [&](int from, int to) {
    for (int b = from; b < to; ++b)
      if (!BlurShadowBand<Pass>(rows, dst, region, r,
                                wanted.top + static_cast<int>(static_cast<long long>(wantedRows) * b / bands),
                                wanted.top + static_cast<int>(static_cast<long long>(wantedRows) * (b + 1) / bands),
                                wanted.left, wanted.right, read.left, read.right, shift))
        done = false;
  });
  return done;
}

}  // namespace

bool MakeShadow(const Image& src, Image& dst, SIZE region, int dx, int dy, COLORREF color, int blur,
                const platform::RECT& wanted, platform::POINT shift) {
  const int width = region.cx, height = region.cy;
  const int r = std::clamp(blur, 0, std::max(width, height));
  // The rows and columns the windows of the wanted pixels reach.
  const platform::RECT read{std::max(wanted.left - r, 0), std::max(wanted.top - r, 0),
                            std::min(wanted.right + r, width), std::min(wanted.bottom + r, height)};
  try {
    const ShadowRows rows(src, region, dx, dy, color, read);
    if (r == 0) {
      for (int y = wanted.top; y < wanted.bottom; ++y) {
        uint8_t* out = dst.Row(y - shift.y) + static_cast<std::ptrdiff_t>(wanted.left - shift.x) * 4;
        std::memset(out, 0, static_cast<std::size_t>(wanted.Width()) * 4);
        const Columns c = rows.Reach(y);
        const int x0 = std::clamp(c.first, wanted.left, wanted.right), x1 = std::clamp(c.end, x0, wanted.right);
        if (x0 < x1) rows.Run(x0, x1, y, out + static_cast<std::ptrdiff_t>(x0 - wanted.left) * 4);
      }
      return true;
    }
    const std::uint64_t largestTotal = static_cast<std::uint64_t>(std::min(2 * r + 1, width)) *
                                       static_cast<std::uint64_t>(std::min(2 * r + 1, height)) * 255;
#if defined(PENNET_PIXEL_SSE2)
    if (largestTotal <= UINT32_MAX && std::min(2 * r + 1, height) <= BoxBlurNarrowPass::kMostRows)
      return BlurredShadow<BoxBlurNarrowPass>(rows, dst, region, r, wanted, read, shift);
#endif
    if (largestTotal <= UINT32_MAX)
      return BlurredShadow<BoxBlurPass<std::uint32_t>>(rows, dst, region, r, wanted, read, shift);
    return BlurredShadow<BoxBlurPass<std::uint64_t>>(rows, dst, region, r, wanted, read, shift);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace imaging::detail
