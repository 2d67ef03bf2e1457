// Drop shadows. The blur slides its column sums down the wanted rows,
// making each unblurred shadow row from the source as the window reaches
// it and again as it leaves (no copy of the rows between is kept), and
// works only on the columns a row's shape reaches: around a shape much of
// its picture is empty, and the blur of nothing is 0. The sums it ends
// with may be kept (ShadowSums): a strip of the same shadow a scroll shows
// next slides them on from the last row written instead of summing the
// 2r + 1 rows of its first row's window again. Every byte is the one the
// shadow made whole and then blurred by PnUtilBoxBlur would hold.
#include "imaging/SoftEdgesShadow.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "imaging/BoxBlurNarrowPass.h"
#include "imaging/BoxBlurPass.h"
#include "imaging/BoxBlurRow.h"
#include "imaging/PixelOpsInternal.h"
#include "imaging/SoftEdges.h"
#include "platform/drawing/PixelMath.h"
#include "platform/process/Parallel.h"

namespace imaging {
namespace detail {

// Columns [first, end) of a row; none when first >= end.
struct ShadowReach {
  int first = 0, end = 0;
  bool Empty() const { return first >= end; }
};

}  // namespace detail

// What a shadow's blur left: its column sums at a row of the frame, and
// all that decides whether a strip of a later shadow may slide on from
// them (see ShadowSumsAt).
struct ShadowSums::State {
  int r = 0, dx = 0, dy = 0;
  platform::COLORREF color = 0;
  // The source's columns and rows, and the columns summed, in the frame.
  int sourceLeft = 0, sourceRight = 0, sourceTop = 0, sourceBottom = 0;
  int c0 = 0, c1 = 0;
  // The rows of the frame the sums hold: the blur's window at the last
  // row written, within the source's rows.
  int top = 0, bottom = 0;
  int rowsSummed = 0;  // by the last shadow made with them
  // The columns each of those rows reaches, in the frame.
  std::vector<detail::ShadowReach> reaches;
  std::variant<std::monostate,
#if defined(PENNET_PIXEL_SSE2)
               detail::BoxBlurNarrowPass,
#endif
               detail::BoxBlurPass<std::uint32_t>, detail::BoxBlurPass<std::uint64_t>>
      pass;
  std::size_t Bytes() const {
    const std::size_t sums = std::visit(
        [](const auto& p) -> std::size_t {
          if constexpr (std::is_same_v<std::decay_t<decltype(p)>, std::monostate>)
            return 0;
          else
            return p.Bytes();
        },
        pass);
    return sizeof(State) + reaches.capacity() * sizeof(detail::ShadowReach) + sums;
  }
};

ShadowSums::ShadowSums() = default;
ShadowSums::~ShadowSums() = default;
ShadowSums::ShadowSums(ShadowSums&&) noexcept = default;
ShadowSums& ShadowSums::operator=(ShadowSums&&) noexcept = default;
bool ShadowSums::Empty() const { return !state_ || std::holds_alternative<std::monostate>(state_->pass); }
std::size_t ShadowSums::Bytes() const { return state_ ? state_->Bytes() : 0; }
int ShadowSums::RowsSummed() const { return state_ ? state_->rowsSummed : 0; }
void ShadowSums::Clear() {
  if (state_) state_->pass = std::monostate{};
}
ShadowSums::State* ShadowSums::Make() {
  if (!state_) state_.reset(new (std::nothrow) State);
  return state_.get();
}

namespace detail {
namespace {

using Columns = ShadowReach;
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
  // The rows [knownTop, knownBottom) reach `known` (columns counted
  // `knownShift` from the source's) and are not looked at again.
  ShadowRows(const Image& src, SIZE region, int dx, int dy, COLORREF color, const platform::RECT& made,
             const Columns* known = nullptr, int knownTop = 0, int knownBottom = 0, int knownShift = 0)
      : src_(src), alphas_(src.Bpp() == 8), dx_(dx), dy_(dy), color_(color), top_(made.top),
        reach_(static_cast<std::size_t>(made.Height())) {
    // The columns whose source x − dx lies in the region.
    const int first = static_cast<int>(std::clamp<long long>(dx, made.left, made.right));
    const int end = static_cast<int>(std::clamp<long long>(static_cast<long long>(region.cx) + dx, first, made.right));
    if (first == end) return;
    for (int y = made.top; y < made.bottom; ++y) {
      if (y >= knownTop && y < knownBottom) {
        const Columns c = known[y - knownTop];
        if (!c.Empty()) reach_[static_cast<std::size_t>(y - top_)] = {c.first - knownShift, c.end - knownShift};
        continue;
      }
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

// The rows [top, bottom) of the source whose sums a band's pass holds
// when it starts from sums kept (of the window at a row before).
struct HeldRows {
  int top = 0, bottom = 0;
};

// Rows [first, end) of the blurred shadow, by radius r, their columns
// [left, right), written into dst `shift` up and left of their places; the
// sums cover the columns [c0, c1) the windows reach. `pass` holds the
// sums of the rows `held` when given (they are slid to the first row's
// window: the rows only one of the two windows holds added or taken away),
// else it is made and primed; it holds the sums at the last row after.
// False when memory runs out.
template <class Pass>
bool BlurShadowBand(const ShadowRows& rows, Image& dst, SIZE region, int r, int first, int end, int left, int right,
                    int c0, int c1, platform::POINT shift, Pass& pass, const HeldRows* held) {
  const int width = region.cx, height = region.cy;
  MadeRow entering, leaving;
  if (!entering.Allocate(c1 - c0) || !leaving.Allocate(c1 - c0) || (held == nullptr && !pass.Allocate(c1 - c0, c0)))
    return false;
  ReachOfWindow window;
  const auto slide = [&](int in, int out) {
    const Columns a = in >= 0 ? rows.Reach(in) : Columns{};
    const Columns b = out >= 0 ? rows.Reach(out) : Columns{};
    const Columns c = Joined(a, b);
    if (c.Empty()) return;
    pass.SlideColumns(a.Empty() ? nullptr : entering.Make(rows, in, c0), b.Empty() ? nullptr : leaving.Make(rows, out, c0),
                      c.first - c0, c.end - c0);
  };
  const int top = std::max(first - r, 0), bottom = std::min(first + r, height - 1) + 1;
  if (held == nullptr) {
    for (int y = top; y < bottom; ++y) slide(y, -1);
  } else {
    // Rows a kept window holds may lie outside the region now: slide takes
    // any row whose reach the rows hold (none past the region's rows).
    const auto takeAway = [&](int y) {
      const Columns b = rows.Reach(y);
      if (!b.Empty()) pass.SlideColumns(nullptr, leaving.Make(rows, y, c0), b.first - c0, b.end - c0);
    };
    for (int y = held->top; y < std::min(held->bottom, top); ++y) takeAway(y);
    for (int y = std::max(held->top, bottom); y < held->bottom; ++y) takeAway(y);
    for (int y = top; y < std::min(bottom, held->top); ++y) slide(y, -1);
    for (int y = std::max(top, held->bottom); y < bottom; ++y) slide(y, -1);
  }
  for (int y = top; y < bottom; ++y) window.Add(y, rows.Reach(y));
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

// What a shadow is made of and where its source lies in the frame of the
// sums it leaves.
struct ShadowOf {
  int r, dx, dy;
  COLORREF color;
  SIZE region;
  platform::POINT origin;
  platform::RECT read;  // the rows and columns the wanted pixels' windows reach
};

// Rows [top, bottom) of the source: the blur's window at row y there.
HeldRows WindowAt(int y, int r, int height) { return {std::max(y - r, 0), std::min(y + r, height - 1) + 1}; }

// The rows of the source whose sums `kept` holds when a strip of the
// shadow starting at row `first` may slide on from them (see ShadowSumsAt),
// and sliding them costs less than summing the window anew; none else.
std::optional<HeldRows> RowsToSlideFrom(const ShadowSums::State& kept, const ShadowOf& s, int first) {
  const long long ox = s.origin.x, oy = s.origin.y;
  if (kept.r != s.r || kept.dx != s.dx || kept.dy != s.dy || kept.color != s.color || kept.c0 != s.read.left + ox ||
      kept.c1 != s.read.right + ox)
    return std::nullopt;
  // The source's pixels the sums were made of: each present in this source
  // if and only if it was in that one, so the rows both hold are alike and
  // those taken away are what was added.
  const auto cut = [](long long a, long long b, long long c, long long d) {
    const long long from = std::max(a, c), to = std::min(b, d);
    return from < to ? std::pair{from, to} : std::pair{0LL, 0LL};
  };
  const long long left = static_cast<long long>(kept.c0) - s.dx, right = static_cast<long long>(kept.c1) - s.dx;
  const long long from = static_cast<long long>(kept.top) - s.dy, to = static_cast<long long>(kept.bottom) - s.dy;
  if (cut(left, right, kept.sourceLeft, kept.sourceRight) != cut(left, right, ox, ox + s.region.cx) ||
      cut(from, to, kept.sourceTop, kept.sourceBottom) != cut(from, to, oy, oy + s.region.cy))
    return std::nullopt;
  const long long top = kept.top - oy, bottom = kept.bottom - oy;
  if (top < INT_MIN / 2 || bottom > INT_MAX / 2) return std::nullopt;
  const HeldRows held{static_cast<int>(top), static_cast<int>(bottom)};
  const HeldRows now = WindowAt(first, s.r, s.region.cy);
  const long long common = std::max(0, std::min(held.bottom, now.bottom) - std::max(held.top, now.top));
  const long long moved = (held.bottom - held.top - common) + (now.bottom - now.top - common);
  if (moved >= now.bottom - now.top) return std::nullopt;
  return held;
}

// The shadow's wanted rows cut into bands, as PnUtilBoxBlur cuts them.
// With sums kept (`kept`, of this pass), a single band slides on from
// them where it may; the last band leaves its sums there.
template <class Pass>
bool BlurredShadow(const Image& src, Image& dst, const ShadowOf& s, const platform::RECT& wanted, platform::POINT shift,
                   ShadowSums::State* kept, bool sourceExact) {
  const int r = s.r;
  const platform::RECT& read = s.read;
  const int wantedRows = wanted.Height();
  constexpr long long kPixelsPerBand = 1 << 19;
  const long long minRows = std::max<long long>(4LL * (r + 1), kPixelsPerBand / std::max(read.Width(), 1));
  const int bands =
      static_cast<int>(std::clamp<long long>(wantedRows / std::max(minRows, 1LL), 1, platform::WorkerThreads()));
  std::optional<HeldRows> held;
  if (kept != nullptr && sourceExact && bands == 1 && std::holds_alternative<Pass>(kept->pass))
    held = RowsToSlideFrom(*kept, s, wanted.top);
  // The rows whose reach the sums kept tell: the rows they hold but for
  // those the source does not hold any more.
  platform::RECT made = read;
  if (held) made.top = std::min(made.top, held->top), made.bottom = std::max(made.bottom, held->bottom);
  const ShadowRows rows(src, s.region, s.dx, s.dy, s.color, made, held ? kept->reaches.data() : nullptr,
                        held ? held->top : 0, held ? held->bottom : 0, s.origin.x);
  if (kept != nullptr) {
    const HeldRows first = WindowAt(wanted.top, r, s.region.cy);
    const int common = held ? std::max(0, std::min(held->bottom, first.bottom) - std::max(held->top, first.top)) : 0;
    kept->rowsSummed =
        held ? held->bottom - held->top + first.bottom - first.top - 2 * common : first.bottom - first.top;
  }
  std::vector<Pass> passes(static_cast<std::size_t>(bands));
  if (held) {
    passes[0] = std::move(std::get<Pass>(kept->pass));
    passes[0].MoveOrigin(read.left);
  }
  if (kept != nullptr) kept->pass = std::monostate{};
  std::atomic<bool> done{true};
  platform::ParallelFor(bands, 1, [&](int from, int to) {
    for (int b = from; b < to; ++b)
      if (!BlurShadowBand<Pass>(rows, dst, s.region, r,
                                wanted.top + static_cast<int>(static_cast<long long>(wantedRows) * b / bands),
                                wanted.top + static_cast<int>(static_cast<long long>(wantedRows) * (b + 1) / bands),
                                wanted.left, wanted.right, read.left, read.right, shift, passes[static_cast<std::size_t>(b)],
                                held && b == 0 ? &*held : nullptr))
        done = false;
  });
  if (!done || kept == nullptr) return done;
  // The last band's sums, at the last wanted row, with the reaches of the
  // rows they hold.
  const HeldRows window = WindowAt(wanted.bottom - 1, r, s.region.cy);
  // Frames far out are left without sums: their places must fit an int.
  const auto far = [](long long v) { return v < INT_MIN / 2 || v > INT_MAX / 2; };
  if (far(static_cast<long long>(s.origin.x) - r) || far(static_cast<long long>(s.origin.x) + s.region.cx + r) ||
      far(static_cast<long long>(s.origin.y) - r) || far(static_cast<long long>(s.origin.y) + s.region.cy + r))
    return done;
  try {
    kept->reaches.resize(static_cast<std::size_t>(window.bottom - window.top));
  } catch (const std::bad_alloc&) {
    return done;
  }
  for (int y = window.top; y < window.bottom; ++y) {
    const Columns c = rows.Reach(y);
    kept->reaches[static_cast<std::size_t>(y - window.top)] =
        c.Empty() ? Columns{} : Columns{c.first + s.origin.x, c.end + s.origin.x};
  }
  kept->r = r, kept->dx = s.dx, kept->dy = s.dy, kept->color = s.color;
  kept->sourceLeft = s.origin.x, kept->sourceRight = s.origin.x + s.region.cx;
  kept->sourceTop = s.origin.y, kept->sourceBottom = s.origin.y + s.region.cy;
  kept->c0 = s.origin.x + read.left, kept->c1 = s.origin.x + read.right;
  kept->top = s.origin.y + window.top, kept->bottom = s.origin.y + window.bottom;
  kept->pass = std::move(passes.back());
  return done;
}

}  // namespace

bool MakeShadow(const Image& src, Image& dst, SIZE region, int dx, int dy, COLORREF color, int blur,
                const platform::RECT& wanted, platform::POINT shift, ShadowSumsAt sums) {
  const int width = region.cx, height = region.cy;
  const int r = std::clamp(blur, 0, std::max(width, height));
  // The rows and columns the windows of the wanted pixels reach.
  const platform::RECT read{std::max(wanted.left - r, 0), std::max(wanted.top - r, 0),
                            std::min(wanted.right + r, width), std::min(wanted.bottom + r, height)};
  ShadowSums::State* kept = sums.sums != nullptr ? sums.sums->Make() : nullptr;
  try {
    if (r == 0) {
      if (kept != nullptr) kept->pass = std::monostate{};
      const ShadowRows rows(src, region, dx, dy, color, read);
      for (int y = wanted.top; y < wanted.bottom; ++y) {
        uint8_t* out = dst.Row(y - shift.y) + static_cast<std::ptrdiff_t>(wanted.left - shift.x) * 4;
        std::memset(out, 0, static_cast<std::size_t>(wanted.Width()) * 4);
        const Columns c = rows.Reach(y);
        const int x0 = std::clamp(c.first, wanted.left, wanted.right), x1 = std::clamp(c.end, x0, wanted.right);
        if (x0 < x1) rows.Run(x0, x1, y, out + static_cast<std::ptrdiff_t>(x0 - wanted.left) * 4);
      }
      return true;
    }
    const ShadowOf of{r, dx, dy, color, region, sums.origin, read};
    const std::uint64_t largestTotal = static_cast<std::uint64_t>(std::min(2 * r + 1, width)) *
                                       static_cast<std::uint64_t>(std::min(2 * r + 1, height)) * 255;
#if defined(PENNET_PIXEL_SSE2)
    if (largestTotal <= UINT32_MAX && std::min(2 * r + 1, height) <= BoxBlurNarrowPass::kMostRows)
      return BlurredShadow<BoxBlurNarrowPass>(src, dst, of, wanted, shift, kept, sums.sourceExact);
#endif
    if (largestTotal <= UINT32_MAX)
      return BlurredShadow<BoxBlurPass<std::uint32_t>>(src, dst, of, wanted, shift, kept, sums.sourceExact);
    return BlurredShadow<BoxBlurPass<std::uint64_t>>(src, dst, of, wanted, shift, kept, sums.sourceExact);
  } catch (const std::bad_alloc&) {
    if (kept != nullptr) kept->pass = std::monostate{};
    return false;
  }
}

}  // namespace detail
}  // namespace imaging
