// Box blur and feathered edges.
#include <array>
#include <limits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "imaging/BoxBlurNarrowPass.h"
#include "imaging/BoxBlurPass.h"
#include "imaging/BoxBlurRow.h"
#include "imaging/ImagingResult.h"
#include "imaging/PixelOpsInternal.h"
#include "imaging/SoftEdges.h"
#include "platform/drawing/PixelMath.h"

namespace imaging {
namespace {

using detail::Is32;
using std::uint64_t;
using std::uint8_t;

using detail::BoxBlurPass;
using detail::BoxRowSpan;
using detail::InsideCount;

// Row copies kept from one blur to the next: the bands of a large picture
// need megabytes of them, and fresh memory costs a fault on every page.
class ScratchRows {
 public:
  static ScratchRows& Instance() {
    static ScratchRows* rows = new ScratchRows;  // lives as long as the process
    return *rows;
  }
  // A block of the size; throws std::bad_alloc.
  std::vector<uint8_t> Take(std::size_t bytes) {
    std::vector<uint8_t> block;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      auto best = kept_.end();
      for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->capacity() >= bytes && (best == kept_.end() || it->capacity() < best->capacity())) best = it;
      if (best != kept_.end()) {
        block = std::move(*best);
        kept_.erase(best);
        keptBytes_ -= block.capacity();
      }
    }
    block.resize(bytes);
    return block;
  }
  void Give(std::vector<uint8_t>&& block) {
    constexpr std::size_t kMostKept = std::size_t{64} << 20;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (block.capacity() == 0 || keptBytes_ + block.capacity() > kMostKept) return;
    keptBytes_ += block.capacity();
    kept_.push_back(std::move(block));
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> kept_;
  std::size_t keptBytes_ = 0;
};

// One band of output rows [first, end) of the blur, its pixels of columns
// [x0, x1) only, read from columns [c0, c1) (those the windows reach),
// each written `shift` up and left of its place in the destination.
// Reading in place, the rows above and below the band that its window
// reaches and another band writes (all bands write rows [top, bottom))
// come from `above` and `below`, copied before any band wrote. `Pass`
// keeps the column sums and writes the rows.
struct BlurColumns {
  int x0, x1, c0, c1;
};
struct BlurRows {
  int top, bottom;
};

template <class Pass>
class BoxBlurBand {
 public:
  BoxBlurBand(const Image& src, int width, int height, int r, int first, int end, BlurColumns columns,
              BlurRows written, platform::POINT shift)
      : src_(src), width_(width), height_(height), r_(r), first_(first), end_(end), columns_(columns),
        writtenRows_(written), shift_(shift) {}
  ~BoxBlurBand() {
    for (std::vector<uint8_t>* rows : {&saved_, &above_, &below_}) ScratchRows::Instance().Give(std::move(*rows));
  }
  BoxBlurBand(const BoxBlurBand&) = delete;
  BoxBlurBand& operator=(const BoxBlurBand&) = delete;

  // The rows outside the band the window reads that other bands write.
  int AboveFirst() const { return std::max(first_ - r_ - 1, writtenRows_.top); }
  int BelowEnd() const { return std::min(end_ + r_, writtenRows_.bottom); }

  // Takes copies of the rows outside the band (reading in place). False
  // when memory runs out.
  bool Prepare(bool inPlace) {
    const std::size_t rowBytes = RowBytes();
    if (!pass_.Allocate(columns_.c1 - columns_.c0, columns_.c0)) return false;
    try {
      if (!inPlace) return true;
      inPlace_ = true;
      // Writing in place overwrites rows the window still has to take
      // away: keep the last r + 1 original rows of the band.
      ScratchRows& scratch = ScratchRows::Instance();
      saved_ = scratch.Take(rowBytes * static_cast<std::size_t>(std::min(r_ + 1, end_ - first_)));
      above_ = scratch.Take(rowBytes * static_cast<std::size_t>(first_ - AboveFirst()));
      below_ = scratch.Take(rowBytes * static_cast<std::size_t>(BelowEnd() - end_));
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int y = AboveFirst(); y < first_; ++y)
      std::memcpy(above_.data() + static_cast<std::size_t>(y - AboveFirst()) * rowBytes, Read(y), rowBytes);
    for (int y = end_; y < BelowEnd(); ++y)
      std::memcpy(below_.data() + static_cast<std::size_t>(y - end_) * rowBytes, Read(y), rowBytes);
    return true;
  }

  void Run(Image& dst) {
    const std::size_t rowBytes = RowBytes();
    const int r = r_, height = height_, columns = columns_.c1 - columns_.c0;
    const BoxRowSpan span{width_, r, columns_.x0, columns_.x1};
    for (int y = std::max(first_ - r, 0); y <= std::min(first_ + r, height - 1); ++y)
      pass_.Accumulate(Source(y), +1, columns);
    for (int y = first_; y < end_; ++y) {
      if (y > first_)
        pass_.Slide(y + r < height ? Source(y + r) : nullptr, y - r - 1 >= 0 ? Source(y - r - 1) : nullptr, columns);
      // Row y of the source is kept before the row is written over.
      if (inPlace_) std::memcpy(SavedRow(y), Read(y), rowBytes);
      pass_.WriteRow(InsideCount(y, r, height), span,
                     dst.Row(y - shift_.y) + static_cast<std::ptrdiff_t>(columns_.x0 - shift_.x) * 4);
      written_ = y + 1;
    }
  }

 private:

  std::size_t RowBytes() const { return static_cast<std::size_t>(columns_.c1 - columns_.c0) * 4; }
  // The columns read of source row y, as it stands.
  const uint8_t* Read(int y) const { return src_.Row(y) + static_cast<std::size_t>(columns_.c0) * 4; }
  uint8_t* SavedRow(int y) {
    const std::size_t ring = saved_.size() / RowBytes();
    return saved_.data() + static_cast<std::size_t>(y - first_) % ring * RowBytes();
  }
  // The columns read of source row y as it was before the blur.
  const uint8_t* Source(int y) {
    if (!inPlace_) return Read(y);
    if (y < writtenRows_.top || y >= writtenRows_.bottom) return Read(y);  // never written
    if (y < first_) return above_.data() + static_cast<std::size_t>(y - AboveFirst()) * RowBytes();
    if (y >= end_) return below_.data() + static_cast<std::size_t>(y - end_) * RowBytes();
    return y < written_ ? SavedRow(y) : Read(y);
  }

  const Image& src_;
  int width_, height_, r_, first_, end_;
  BlurColumns columns_;
  BlurRows writtenRows_;
  platform::POINT shift_;
  int written_ = 0;
  bool inPlace_ = false;
  Pass pass_;
  std::vector<uint8_t> saved_, above_, below_;
};

// The output rows [top, bottom) are cut into bands, one per thread, each
// at least a few windows high; every band works out its own window sums,
// so the result is the same for any number of bands.
template <class Pass>
int BoxBlurWith(const Image& src, Image& dst, int width, int height, int r, const platform::RECT& out,
                platform::POINT shift) {
  const BlurColumns columns{out.left, out.right, std::max(out.left - r, 0), std::min(out.right + r, width)};
  const int rows = out.Height();
  constexpr long long kPixelsPerBand = 1 << 19;
  const long long minRows = std::max<long long>(4LL * (r + 1), kPixelsPerBand / std::max(columns.c1 - columns.c0, 1));
  const int bands = static_cast<int>(std::clamp<long long>(rows / std::max(minRows, 1LL), 1, platform::WorkerThreads()));
  std::vector<std::unique_ptr<BoxBlurBand<Pass>>> work;
  try {
    for (int b = 0; b < bands; ++b)
      work.push_back(std::make_unique<BoxBlurBand<Pass>>(
          src, width, height, r, out.top + static_cast<int>(static_cast<long long>(rows) * b / bands),
          out.top + static_cast<int>(static_cast<long long>(rows) * (b + 1) / bands), columns,
          BlurRows{out.top, out.bottom}, shift));
  } catch (const std::bad_alloc&) {
    return kResultNoMemory;
  }
  for (auto& band : work)
    if (!band->Prepare(&src == &dst)) return kResultNoMemory;
  platform::ParallelFor(bands, 1, [&](int first, int end) {
    for (int b = first; b < end; ++b) work[static_cast<std::size_t>(b)]->Run(dst);
  });
  return kResultOk;
}

}  // namespace

int PnUtilBoxBlur(const Image& src, Image& dst, int radius, OptionalSize size) {
  return PnUtilBoxBlurPart(src, dst, radius, {0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
                           size);
}

namespace {

// The blur of `wanted` (cut to the region) written `shift` up and left of
// its place.
int BoxBlurShifted(const Image& src, Image& dst, int radius, const platform::RECT& wanted, platform::POINT shift,
                   OptionalSize size) {
  if (!Is32(src) || !Is32(dst)) return kResultBadImage;
  const platform::SIZE region = detail::RegionOf(src, size);
  const int width = region.cx, height = region.cy;
  if (width <= 0 || height <= 0) return kResultOk;
  const platform::RECT out{std::clamp(wanted.left, 0, width), std::clamp(wanted.top, 0, height),
                           std::clamp(wanted.right, 0, width), std::clamp(wanted.bottom, 0, height)};
  if (out.left >= out.right || out.top >= out.bottom) return kResultOk;
  if (out.left - shift.x < 0 || out.top - shift.y < 0 || out.right - shift.x > dst.Width() ||
      out.bottom - shift.y > dst.Height() || (&src == &dst && (shift.x != 0 || shift.y != 0)))
    return kResultBadValue;
  // A window wider than the region holds the whole region either way.
  const int r = std::clamp(radius, 0, std::max(width, height));
  if (r == 0) {
    if (&src != &dst)
      for (int y = out.top; y < out.bottom; ++y)
        std::memcpy(dst.Row(y - shift.y) + static_cast<std::ptrdiff_t>(out.left - shift.x) * 4,
                    src.Row(y) + static_cast<std::size_t>(out.left) * 4, static_cast<std::size_t>(out.Width()) * 4);
    return kResultOk;
  }
  const uint64_t largestTotal = static_cast<uint64_t>(std::min(2 * r + 1, width)) *
                                static_cast<uint64_t>(std::min(2 * r + 1, height)) * 255;
#if defined(PENNET_PIXEL_SSE2)
  if (largestTotal <= UINT32_MAX && std::min(2 * r + 1, height) <= detail::BoxBlurNarrowPass::kMostRows)
    return BoxBlurWith<detail::BoxBlurNarrowPass>(src, dst, width, height, r, out, shift);
#endif
  if (largestTotal <= UINT32_MAX)
    return BoxBlurWith<BoxBlurPass<std::uint32_t>>(src, dst, width, height, r, out, shift);
  return BoxBlurWith<BoxBlurPass<uint64_t>>(src, dst, width, height, r, out, shift);
}

}  // namespace

int PnUtilBoxBlurPart(const Image& src, Image& dst, int radius, const platform::RECT& wanted, OptionalSize size) {
  // The common region: the destination holds every pixel it may write.
  if (!Is32(src) || !Is32(dst)) return kResultBadImage;
  const platform::SIZE region = detail::CommonRegion(src, dst, size);
  if (region.cx <= 0 || region.cy <= 0) return kResultOk;
  return BoxBlurShifted(src, dst, radius, wanted, {}, region);
}

int PnUtilBoxBlurPartInto(const Image& src, Image& dst, int radius, const platform::RECT& wanted, platform::POINT to,
                          OptionalSize size) {
  return BoxBlurShifted(src, dst, radius, wanted, {wanted.left - to.x, wanted.top - to.y}, size);
}

namespace {

// x / alpha, truncated, for x below 65536 and alpha 1 to 255, by one
// multiplication: with m = 2^32 / alpha + 1 (truncated), x · m / 2^32 lies
// less than 2^-16 above x / alpha, too little to reach the next whole
// number (x / alpha falls at least 1 / 255 short of it).
constexpr std::array<std::uint64_t, 256> kAlphaReciprocals = [] {
  std::array<std::uint64_t, 256> m{};
  for (std::uint64_t a = 1; a < 256; ++a) m[a] = (std::uint64_t{1} << 32) / a + 1;
  return m;
}();

inline unsigned QuotientByAlpha(unsigned x, unsigned alpha) {
  return static_cast<unsigned>((x * kAlphaReciprocals[alpha]) >> 32);
}

}  // namespace

void PnUtilFeatherEdges(const Image& src, Image& dst, int border, OptionalSize size, PartPlace place) {
  if (!Is32(src) || !Is32(dst)) return;
  const platform::SIZE region = detail::CommonRegion(src, dst, size);
  const int width = region.cx, height = region.cy;
  // Positions are taken in the whole picture.
  const bool part = place.whole.cx > 0 && place.whole.cy > 0;
  const long long wholeWidth = part ? place.whole.cx : width, wholeHeight = part ? place.whole.cy : height;
  const long long atX = part ? place.at.x : 0, atY = part ? place.at.y : 0;
  const long long r = std::max(border, 0);
  // The weight of a pixel i columns and j rows into the border.
  auto weight = [r](long long i, long long j) {
    const double distance = std::sqrt(static_cast<double>(i * i + j * j));
    return distance > static_cast<double>(r + 1) ? 0.0 : 1.0 - distance / static_cast<double>(r + 1);
  };
  // A table of the weights, unless it would outgrow the picture.
  std::vector<double> table;
  const bool useTable = (r + 1) * (r + 1) <= static_cast<long long>(width) * height;
  if (useTable) {
    table.resize(static_cast<std::size_t>((r + 1) * (r + 1)));
    for (long long i = 0; i <= r; ++i)
      for (long long j = 0; j <= r; ++j) table[static_cast<std::size_t>(i * (r + 1) + j)] = weight(i, j);
  }
  auto lookup = [&](long long i, long long j) {
    return useTable ? table[static_cast<std::size_t>(i * (r + 1) + j)] : weight(i, j);
  };
  // How far into the border position p of n lies (0 outside it).
  auto depth = [r](long long p, long long n) {
    long long d = 0;
    if (p < r) d = r - p;
    if (p >= n - r) d = std::max(d, p - (n - r - 1));
    return d;
  };
  for (int y = 0; y < height; ++y) {
    const long long t = depth(y + atY, wholeHeight);
    const uint8_t* srcRow = src.Row(y);
    uint8_t* dstRow = dst.Row(y);
    const auto fade = [&](int x) {
      const uint8_t* s = srcRow + static_cast<std::size_t>(x) * 4;
      uint8_t* d = dstRow + static_cast<std::size_t>(x) * 4;
      const long long o = depth(x + atX, wholeWidth);
      if (o == 0 && t == 0) {
        if (s != d) std::memcpy(d, s, 4);
        return;
      }
      const unsigned alpha = s[3];
      if (alpha == 0) {
        std::memset(d, 0, 4);
        return;
      }
      const double w = o > 0 && t > 0 ? lookup(t, o) : lookup(0, std::max(o, t));
      const auto faded = static_cast<unsigned>(alpha * w);
      // Premultiplied colour scales with its alpha.
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(QuotientByAlpha(s[c] * faded, alpha));
      d[3] = static_cast<uint8_t>(faded);
    };
    // Between the border's columns a row outside its rows is copied whole;
    // one inside them fades there by its depth alone.
    const int runFirst = static_cast<int>(std::clamp<long long>(r - atX, 0, width));
    const int runEnd = static_cast<int>(std::clamp<long long>(wholeWidth - r - atX, runFirst, width));
    for (int x = 0; x < runFirst; ++x) fade(x);
    if (t == 0) {
      if (runEnd > runFirst && srcRow != dstRow)
        std::memcpy(dstRow + static_cast<std::size_t>(runFirst) * 4, srcRow + static_cast<std::size_t>(runFirst) * 4,
                    static_cast<std::size_t>(runEnd - runFirst) * 4);
    } else {
      // As fade, with the run's one weight.
      const double w = lookup(0, t);
      const uint8_t* s = srcRow + static_cast<std::size_t>(runFirst) * 4;
      uint8_t* d = dstRow + static_cast<std::size_t>(runFirst) * 4;
      const auto fadePixel = [w](const uint8_t* from, uint8_t* to) {
        const unsigned alpha = from[3];
        if (alpha == 0) {
          std::memset(to, 0, 4);
          return;
        }
        const auto f = static_cast<unsigned>(alpha * w);
        for (int c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>(QuotientByAlpha(from[c] * f, alpha));
        to[3] = static_cast<uint8_t>(f);
      };
      int x = runFirst;
#if defined(PENNET_PIXEL_SSE2)
      // Most of a shape is opaque or empty: four opaque pixels fade every
      // byte b to b · f / 255 with f their faded alpha (which the alpha
      // byte itself becomes), four empty ones stay 0.
      const __m128i zero = _mm_setzero_si128(), alphaMask = platform::sse2::AlphaMask();
      const __m128i opaqueFaded = _mm_set1_epi16(static_cast<short>(static_cast<unsigned>(255 * w)));
      for (; x + 4 <= runEnd; x += 4, s += 16, d += 16) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i alphas = _mm_and_si128(pixels, alphaMask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaMask)) == 0xFFFF) {
          const __m128i lo = platform::sse2::Div255(_mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), opaqueFaded));
          const __m128i hi = platform::sse2::Div255(_mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), opaqueFaded));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
        } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xFFFF) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d), zero);
        } else {
          for (int k = 0; k < 4; ++k) fadePixel(s + 4 * k, d + 4 * k);
        }
      }
#endif
      for (; x < runEnd; ++x, s += 4, d += 4) fadePixel(s, d);
    }
    for (int x = runEnd; x < width; ++x) fade(x);
  }
}

}  // namespace imaging
