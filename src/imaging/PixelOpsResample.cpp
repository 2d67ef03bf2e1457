// Integer down-sampling, rotation and scaling to fit.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "imaging/DrawnRows.h"
#include "imaging/ImagingResult.h"
#include "imaging/PixelOpsInternal.h"
#include "platform/drawing/Blit.h"
#include "platform/drawing/PixelMath.h"
#include "platform/process/Parallel.h"

#if defined(PENNET_PIXEL_SSE2)
#include <immintrin.h>
#endif

namespace imaging {
namespace {

using detail::IsColour;
using platform::SIZE;
using std::uint8_t;

// The sizes a two-image operation works on: from the pairs when the first
// is given, else from the images. False when a size is not positive or
// reaches past its image.
bool ResolveSizes(const Image& src, const Image& dst, OptionalSize srcSize, OptionalSize dstSize, SIZE& s,
                  SIZE& d) {
  s = srcSize ? *srcSize : SIZE{src.Width(), src.Height()};
  d = srcSize && dstSize ? *dstSize : SIZE{dst.Width(), dst.Height()};
  return s.cx > 0 && s.cy > 0 && d.cx > 0 && d.cy > 0 && s.cx <= src.Width() && s.cy <= src.Height() &&
         d.cx <= dst.Width() && d.cy <= dst.Height();
}

// How the shrink reads a 32-bit source pixel: as it is, or with the key
// colour made transparent and all other pixels opaque first, as
// PnUtilKeyColorToPremultiplied would.
struct KeyedPixels {
  std::uint32_t keyWord = 0;    // the key's bytes with alpha 255; 0 reads pixels as they are
  std::uint32_t alphaWord = 0;  // the bytes 0, 0, 0, 255

  void Read(const uint8_t* p, uint8_t out[4]) const {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    if (keyWord != 0) {
      word |= alphaWord;
      if (word == keyWord) word = 0;
    }
    std::memcpy(out, &word, 4);
  }
};

// Sets n 32-bit pixels to the word, writing only the groups of pixels that
// differ from it: rows already the word are only read.
void RefillRow(uint8_t* p, int n, std::uint32_t word) {
  int x = 0;
#if defined(PENNET_PIXEL_SSE2)
  const __m128i words = _mm_set1_epi32(static_cast<int>(word));
  for (; x + 16 <= n; x += 16, p += 64) {
    __m128i* q = reinterpret_cast<__m128i*>(p);
    const __m128i same = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(q), words), _mm_cmpeq_epi32(_mm_loadu_si128(q + 1), words)),
        _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(q + 2), words), _mm_cmpeq_epi32(_mm_loadu_si128(q + 3), words)));
    if (_mm_movemask_epi8(same) == 0xFFFF) continue;
    for (int k = 0; k < 4; ++k) _mm_storeu_si128(q + k, words);
  }
#endif
  for (; x < n; ++x, p += 4) std::memcpy(p, &word, 4);
}

// One destination row of n pixels, each byte the mean of its F × F source
// block in `rows`. F and the pixel size are constants here so the division
// becomes a multiplication.
template <int F, int Bytes>
void ShrinkRowBy(const uint8_t* const* rows, uint8_t* out, int n, KeyedPixels keyed) {
  constexpr unsigned kArea = F * F;
  for (int x = 0; x < n; ++x, out += Bytes) {
    unsigned sum[Bytes] = {};
    for (int k = 0; k < F; ++k) {
      const uint8_t* p = rows[k] + static_cast<std::ptrdiff_t>(F) * x * Bytes;
      for (int i = 0; i < F; ++i, p += Bytes) {
        if constexpr (Bytes == 4) {
          uint8_t pixel[4];
          keyed.Read(p, pixel);
          for (int c = 0; c < 4; ++c) sum[c] += pixel[c];
        } else {
          for (int c = 0; c < Bytes; ++c) sum[c] += p[c];
        }
      }
    }
    for (int c = 0; c < Bytes; ++c) out[c] = static_cast<uint8_t>(sum[c] / kArea);
  }
}

#if defined(PENNET_PIXEL_SSE2)
// ShrinkRowBy<2, 4> four output pixels a step: each channel's sum of its
// 2 × 2 block in 16 bits, a quarter of it by a shift.
void ShrinkRowBy2Sse2(const uint8_t* const* rows, uint8_t* out, int n, KeyedPixels keyed) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(keyed.alphaWord));
  const __m128i keys = _mm_set1_epi32(static_cast<int>(keyed.keyWord));
  const auto read = [&](const uint8_t* p) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (keyed.keyWord == 0) return pixels;
    const __m128i opaque = _mm_or_si128(pixels, alpha);
    return _mm_andnot_si128(_mm_cmpeq_epi32(opaque, keys), opaque);
  };
  const uint8_t* top = rows[0];
  const uint8_t* bottom = rows[1];
  int x = 0;
  for (; x + 4 <= n; x += 4, top += 32, bottom += 32, out += 16) {
    __m128i pairs[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i a = read(top + 16 * half);
      const __m128i b = read(bottom + 16 * half);
      // Columns 0 and 1 of the four in the low register, 2 and 3 in the high.
      const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
      const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
      pairs[half] = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high)), 2);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(pairs[0], pairs[1]));
  }
  for (; x < n; ++x, top += 8, bottom += 8, out += 4) {
    uint8_t pixels[4][4];
    keyed.Read(top, pixels[0]), keyed.Read(top + 4, pixels[1]);
    keyed.Read(bottom, pixels[2]), keyed.Read(bottom + 4, pixels[3]);
    for (int c = 0; c < 4; ++c)
      out[c] = static_cast<uint8_t>((pixels[0][c] + pixels[1][c] + pixels[2][c] + pixels[3][c]) / 4u);
  }
}
#endif

#if defined(PENNET_PIXEL_SSE2) && defined(__GNUC__) && defined(__x86_64__)
#define PENNET_SHRINK_WIDE 1
// A keyed read of eight loaded pixels: the key transparent, every other
// pixel opaque.
__attribute__((target("avx2"))) inline __m256i KeyedEight(__m256i pixels, __m256i alpha, __m256i keys) {
  const __m256i opaque = _mm256_or_si256(pixels, alpha);
  return _mm256_andnot_si256(_mm256_cmpeq_epi32(opaque, keys), opaque);
}

__attribute__((target("avx2"))) inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void Store(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
__attribute__((target("avx2"))) inline bool AllEqual(__m256i a, __m256i b) {
  return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) == -1;
}

// ShrinkRowBy2Sse2 eight output pixels a step, on processors with AVX2 (the
// only functions here using its instructions); the SSE2 kernel takes the
// pixels left over. With kRefill the rows are also made the key word, each
// group of eight source pixels written only where it differs from it, while
// its pixels are in registers: one pass over the rows, not a shrink and a
// refill after it. A keyed source is mostly the key and a few flat colours
// (vector drawings): a block of 16 × 2 pixels of one word shrinks to eight
// pixels of that word read as the key reads it (the mean of equal bytes is
// the byte), without the sums.
template <bool kRefill, class Byte>
__attribute__((target("avx2"))) void ShrinkRowBy2Avx2Rows(Byte* const* rows, uint8_t* out, int n, KeyedPixels keyed) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(keyed.alphaWord));
  const __m256i keys = _mm256_set1_epi32(static_cast<int>(keyed.keyWord));
  const bool keyedRead = keyed.keyWord != 0;
  Byte* top = rows[0];
  Byte* bottom = rows[1];
  int x = 0;
  for (; x + 8 <= n; x += 8, top += 64, bottom += 64, out += 32) {
    const __m256i pixels[4] = {Load(top), Load(top + 32), Load(bottom), Load(bottom + 32)};
    if (keyedRead) {
      std::uint32_t word;
      std::memcpy(&word, top, 4);
      const __m256i words = _mm256_set1_epi32(static_cast<int>(word));
      const __m256i all = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpeq_epi32(pixels[0], words), _mm256_cmpeq_epi32(pixels[1], words)),
          _mm256_and_si256(_mm256_cmpeq_epi32(pixels[2], words), _mm256_cmpeq_epi32(pixels[3], words)));
      if (_mm256_movemask_epi8(all) == -1) {
        Store(out, KeyedEight(words, alpha, keys));
        if constexpr (kRefill) {
          if (word != keyed.keyWord) {
            Store(top, keys), Store(top + 32, keys);
            Store(bottom, keys), Store(bottom + 32, keys);
          }
        }
        continue;
      }
    }
    __m256i sums[2];
    for (int half = 0; half < 2; ++half) {
      __m256i a = pixels[half], b = pixels[2 + half];
      if constexpr (kRefill) {
        if (!AllEqual(a, keys)) Store(top + 32 * half, keys);
        if (!AllEqual(b, keys)) Store(bottom + 32 * half, keys);
      }
      if (keyedRead) a = KeyedEight(a, alpha, keys), b = KeyedEight(b, alpha, keys);
      // In each 128-bit lane: its columns 0 and 1 in `low`, 2 and 3 in `high`.
      const __m256i low = _mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero));
      const __m256i high = _mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero));
      sums[half] = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_unpacklo_epi64(low, high), _mm256_unpackhi_epi64(low, high)), 2);
    }
    // The packed lanes hold output pixels 0 1 4 5 | 2 3 6 7.
    const __m256i packed = _mm256_packus_epi16(sums[0], sums[1]);
    Store(out, _mm256_permute4x64_epi64(packed, 0xD8));
  }
  if (x < n) {
    const uint8_t* rest[2] = {top, bottom};
    ShrinkRowBy2Sse2(rest, out, n - x, keyed);
    if constexpr (kRefill) {
      RefillRow(top, 2 * (n - x), keyed.keyWord);
      RefillRow(bottom, 2 * (n - x), keyed.keyWord);
    }
  }
}

__attribute__((target("avx2"))) void ShrinkRowBy2Avx2(const uint8_t* const* rows, uint8_t* out, int n,
                                                      KeyedPixels keyed) {
  ShrinkRowBy2Avx2Rows<false>(rows, out, n, keyed);
}
#endif

// The row kernel of a factor and pixel size.
using ShrinkRow = void (*)(const uint8_t* const* rows, uint8_t* out, int n, KeyedPixels keyed);

template <int F>
ShrinkRow ShrinkRowFor(int bpp) {
#if defined(PENNET_PIXEL_SSE2)
  if constexpr (F == 2) {
#if defined(PENNET_SHRINK_WIDE)
    if (bpp == 32 && platform::CpuHasAvx2()) return ShrinkRowBy2Avx2;
#endif
    if (bpp == 32) return ShrinkRowBy2Sse2;
  }
#endif
  return bpp == 32 ? ShrinkRowBy<F, 4> : ShrinkRowBy<F, 3>;
}

// The kernel of factors 2 to 4.
ShrinkRow ShrinkRowFor(int factor, int bpp) {
  switch (factor) {
    case 2: return ShrinkRowFor<2>(bpp);
    case 3: return ShrinkRowFor<3>(bpp);
    default: return ShrinkRowFor<4>(bpp);
  }
}

// The shrink of the pixels in `part` of a picture of size `d`, from the
// source `factor` times it, into the destination from `at` on. `refilled`, when
// given, is the source itself (not the destination): each of its pixels
// under the part is made the word once its rows are shrunk, and those past
// the last whole block too where the part reaches the destination's edge.
void ShrinkPart(const Image& src, Image& dst, SIZE d, int factor, const platform::RECT& part, platform::POINT at,
                KeyedPixels keyed, Image* refilled, std::uint32_t word) {
  const int n = part.Width();
  const std::ptrdiff_t bytes = src.Bpp() / 8, srcAt = factor * bytes * part.left, dstAt = bytes * at.x;
  const auto out = [&](int y) { return dst.Row(at.y + y - part.top) + dstAt; };
  // Source columns past the last whole block, refilled with the part at
  // the right edge.
  const int rest = part.right == d.cx ? src.Width() - factor * d.cx : 0;
  const int refillWidth = factor * n + rest;
#if defined(PENNET_SHRINK_WIDE)
  // Halving a keyed source that is refilled with its key: both in one pass
  // where the processor has AVX2; the columns past the last whole block
  // after.
  if (refilled != nullptr && factor == 2 && keyed.keyWord != 0 && word == keyed.keyWord && platform::CpuHasAvx2()) {
    for (int y = part.top; y < part.bottom; ++y) {
      uint8_t* const pair[2] = {refilled->Row(2 * y) + srcAt, refilled->Row(2 * y + 1) + srcAt};
      ShrinkRowBy2Avx2Rows<true>(pair, out(y), n, keyed);
      for (uint8_t* row : pair) RefillRow(row + 8 * static_cast<std::ptrdiff_t>(n), rest, word);
    }
  } else
#endif
  {
    const ShrinkRow shrink = ShrinkRowFor(factor, src.Bpp());
    const uint8_t* rows[4];
    for (int y = part.top; y < part.bottom; ++y) {
      for (int k = 0; k < factor; ++k) rows[k] = src.Row(factor * y + k) + srcAt;
      shrink(rows, out(y), n, keyed);
      // While the rows are in the cache.
      if (refilled != nullptr)
        for (int k = 0; k < factor; ++k) RefillRow(refilled->Row(factor * y + k) + srcAt, refillWidth, word);
    }
  }
  if (refilled != nullptr && part.bottom == d.cy)
    for (int y = factor * d.cy; y < src.Height(); ++y) RefillRow(refilled->Row(y) + srcAt, refillWidth, word);
}

#if defined(PENNET_SHRINK_WIDE)
// A destination row of the halving with refill, only the columns `drawn`
// read (and refilled); the rest of the row is the key's 0.
__attribute__((target("avx2"))) void ShrinkColumnsBy2(uint8_t* const pair[2], uint8_t* out, int n, ColumnRun drawn,
                                                      KeyedPixels keyed) {
  const int first = std::clamp(drawn.first, 0, n), end = std::clamp(drawn.end, first, n);
  std::memset(out, 0, 4 * static_cast<std::size_t>(first));
  if (first < end) {
    uint8_t* const from[2] = {pair[0] + 8 * static_cast<std::ptrdiff_t>(first),
                              pair[1] + 8 * static_cast<std::ptrdiff_t>(first)};
    ShrinkRowBy2Avx2Rows<true>(from, out + 4 * static_cast<std::ptrdiff_t>(first), end - first, keyed);
  }
  std::memset(out + 4 * static_cast<std::ptrdiff_t>(end), 0, 4 * static_cast<std::size_t>(n - end));
}
#endif

// `refilled`, when given, is the source itself (not the destination): each
// of its pixels is made the word once its rows are shrunk; `drawn`, when
// bounded, says where it may hold anything but the word.
int Shrink(const Image& src, Image& dst, OptionalSize srcSize, OptionalSize dstSize, KeyedPixels keyed,
           Image* refilled = nullptr, std::uint32_t word = 0, const DrawnRows* drawn = nullptr) {
  if (!IsColour(src) || !IsColour(dst) || src.Bpp() != dst.Bpp()) return kResultBadImage;
  SIZE s, d;
  if (!ResolveSizes(src, dst, srcSize, dstSize, s, d)) return kResultBadValue;
  const int factor = s.cx / d.cx;
  if (factor != s.cy / d.cy || factor < 2 || factor > 4) return kResultBadValue;
  if (&src == &dst) {
    const Image copy(src);
    return Shrink(copy, dst, s, d, keyed);
  }
#if defined(PENNET_SHRINK_WIDE)
  // Halving a keyed source that is refilled with its key, where the drawing
  // said which columns of each row it may have left other than the key:
  // only those are read, the rest of the shrink is the key's 0 and nothing
  // else is refilled; the columns past the last whole block after.
  if (refilled != nullptr && factor == 2 && keyed.keyWord != 0 && word == keyed.keyWord && drawn != nullptr &&
      drawn->Bounded() && drawn->Source() == SIZE{src.Width(), src.Height()} &&
      d == SIZE{src.Width() / 2, src.Height() / 2} && platform::CpuHasAvx2()) {
    const int rest = src.Width() - 2 * d.cx;
    for (int y = 0; y < d.cy; ++y) {
      uint8_t* const pair[2] = {refilled->Row(2 * y), refilled->Row(2 * y + 1)};
      ShrinkColumnsBy2(pair, dst.Row(y), d.cx, drawn->Columns(y), keyed);
      for (uint8_t* row : pair) RefillRow(row + 8 * static_cast<std::ptrdiff_t>(d.cx), rest, word);
    }
    for (int y = 2 * d.cy; y < src.Height(); ++y) RefillRow(refilled->Row(y), src.Width(), word);
    return kResultOk;
  }
#endif
  ShrinkPart(src, dst, d, factor, {0, 0, d.cx, d.cy}, {0, 0}, keyed, refilled, word);
  return kResultOk;
}

// The fitted size of a source inside the destination, aspect kept.
SIZE FittedSize(const Image& src, const Image& dst) {
  const long long sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
  if (sw * dh < dw * sh) return SIZE{static_cast<int>(dh * sw / sh), static_cast<int>(dh)};
  return SIZE{static_cast<int>(dw), static_cast<int>(dw * sh / sw)};
}

// Where the turns read their source: an image placed with its top-left at
// `at` on a canvas, whose pixels inside `bounds` (the part of the image on
// the canvas) it holds; every other canvas pixel is transparent.
struct Placed {
  const Image& image;
  platform::POINT at;
  platform::RECT bounds;

  // The canvas pixel at (u, v).
  template <int Bytes>
  void Read(long long u, long long v, uint8_t* out) const {
    if (u >= bounds.left && v >= bounds.top && u < bounds.right && v < bounds.bottom)
      std::memcpy(out, image.Bits() + (v - at.y) * image.Pitch() + (u - at.x) * Bytes, Bytes);
    else
      std::memset(out, 0, Bytes);
  }
};

// Where the turns read their source when it is a 32-bit picture enlarged
// into `place` on a transparent canvas, as AlphaBlendBits stretches it
// there (area averaging), without the canvas. Enlarged, a canvas column
// covers one source column, or parts of two (the one column over each
// border between two); so does a row. The canvas pixels that differ are
// made once, one for each kind of column and of row, in `kinds_`: a source
// pixel itself, or the mean of the parts of two or four, weighted by the
// parts and rounded to nearest. Each canvas pixel is looked up through the
// kinds of its column and row.
class Stretched {
 public:
  // The canvas pixels inside `bounds` (which lie in the place) are read;
  // every other is transparent. The place is no smaller than the picture.
  // Made() is false where the kinds could not be held.
  Stretched(const Image& image, const platform::RECT& place, const platform::RECT& bounds)
      : bounds(bounds) {
    try {
      const std::vector<Kind> columns = Kinds(bounds.left, bounds.right, place.left, image.Width(), place.Width(),
                                              columnKinds_);
      const std::vector<Kind> rows = Kinds(bounds.top, bounds.bottom, place.top, image.Height(), place.Height(),
                                           rowKinds_);
      if (static_cast<double>(columns.size()) * static_cast<double>(rows.size()) >= kLargestKinds) return;
      kinds_.resize(columns.size() * rows.size());
      for (int& row : rowKinds_) row *= static_cast<int>(columns.size());
      Make(image, columns, rows);
      made_ = true;
    } catch (const std::bad_alloc&) {
      kinds_.clear();
    }
  }
  bool Made() const { return made_; }

  template <int Bytes>
  void Read(long long u, long long v, uint8_t* out) const {
    static_assert(Bytes == 4);
    if (u < bounds.left || v < bounds.top || u >= bounds.right || v >= bounds.bottom) {
      std::memset(out, 0, 4);
      return;
    }
    std::memcpy(out, &kinds_[static_cast<std::size_t>(rowKinds_[static_cast<std::size_t>(v - bounds.top)]) +
                             static_cast<std::size_t>(columnKinds_[static_cast<std::size_t>(u - bounds.left)])],
                4);
  }

  const int* ColumnKinds() const { return columnKinds_.data(); }
  // The index of each row's first pixel in Pixels().
  const int* RowKinds() const { return rowKinds_.data(); }
  const int* Pixels() const { return reinterpret_cast<const int*>(kinds_.data()); }

  const platform::RECT bounds;

 private:
  static constexpr double kLargestKinds = 1 << 28;

  // A kind of column (row): the first source column (row) it covers and how
  // much of it, of the source's width (height); the rest of it covers the
  // next.
  struct Kind {
    int first;
    std::uint32_t share;
  };

  // The kinds of the canvas columns (rows) [first, end), and the kind of
  // each, canvas pixel i of the place covering [i·from, (i + 1)·from) and
  // source pixel j [j·to, (j + 1)·to).
  static std::vector<Kind> Kinds(int first, int end, int offset, long long from, long long to, std::vector<int>& of) {
    std::vector<Kind> kinds;
    of.resize(static_cast<std::size_t>(std::max(end - first, 0)));
    for (int c = first; c < end; ++c) {
      const long long lo = static_cast<long long>(c - offset) * from, j = lo / to;
      const Kind kind{static_cast<int>(j), static_cast<std::uint32_t>(std::min(lo + from, (j + 1) * to) - lo)};
      if (kinds.empty() || kinds.back().first != kind.first || kinds.back().share != kind.share)
        kinds.push_back(kind);
      of[static_cast<std::size_t>(c - first)] = static_cast<int>(kinds.size()) - 1;
    }
    return kinds;
  }

  // Every kind of pixel, rows of them side by side on the worker threads.
  void Make(const Image& image, const std::vector<Kind>& columns, const std::vector<Kind>& rows) {
    platform::ParallelFor(static_cast<int>(rows.size()), 8, [&](int begin, int end) {
      for (int r = begin; r < end; ++r)
        MakeRow(image, columns, rows[static_cast<std::size_t>(r)], &kinds_[static_cast<std::size_t>(r) * columns.size()]);
    });
  }

  // The kinds of pixels of a kind of row: the source pixel where both kinds
  // cover one, else the weighted mean, its quotient by a multiplication put
  // right where it rounded across a whole number.
  static void MakeRow(const Image& image, const std::vector<Kind>& columns, Kind row, std::uint32_t* out) {
    const std::uint64_t sw = static_cast<std::uint64_t>(image.Width()), sh = static_cast<std::uint64_t>(image.Height());
    const std::uint64_t area = sw * sh;
    const double inverse = 1.0 / static_cast<double>(area);
    const std::uint64_t wy0 = row.share, wy1 = sh - wy0;
    const uint8_t* top = image.Row(row.first);
    const uint8_t* bottom = wy1 != 0 ? image.Row(row.first + 1) : top;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const Kind column = columns[c];
      const std::uint64_t wx0 = column.share, wx1 = sw - wx0;
      const std::ptrdiff_t x0 = 4 * static_cast<std::ptrdiff_t>(column.first), x1 = wx1 != 0 ? x0 + 4 : x0;
      if (wx1 == 0 && wy1 == 0) {
        std::memcpy(&out[c], top + x0, 4);
        continue;
      }
      const std::uint64_t w[4] = {wy0 * wx0, wy0 * wx1, wy1 * wx0, wy1 * wx1};
      uint8_t pixel[4];
      for (int k = 0; k < 4; ++k) {
        const std::uint64_t sum =
            w[0] * top[x0 + k] + w[1] * top[x1 + k] + w[2] * bottom[x0 + k] + w[3] * bottom[x1 + k] + area / 2;
        auto q = static_cast<std::uint64_t>(static_cast<double>(sum) * inverse);
        if (q * area > sum)
          --q;
        else if ((q + 1) * area <= sum)
          ++q;
        pixel[k] = static_cast<uint8_t>(q);
      }
      std::memcpy(&out[c], pixel, 4);
    }
  }

  bool made_ = false;
  std::vector<int> columnKinds_, rowKinds_;
  std::vector<std::uint32_t> kinds_;
};

// The whole image as its own canvas.
Placed Whole(const Image& src, SIZE s) { return {src, {0, 0}, {0, 0, s.cx, s.cy}}; }

// Rows first .. first + Rows − 1 of RotateRows, their `count` pixels from
// column `skip` on written to `rows` (the coordinates stepped over the
// columns before it one addition at a time, so each pixel comes out as in
// the whole row).
template <int Bytes, int Rows, class Source>
void RotateBand(const Source& src, uint8_t* const* rows, SIZE s, SIZE d, double sn, double cs, int first, int skip,
                int count) {
  double u[Rows], v[Rows];
  uint8_t* out[Rows];
  for (int k = 0; k < Rows; ++k) {
    const double dx0 = -d.cx / 2.0, dy = first + k - d.cy / 2.0;
    u[k] = s.cx / 2.0 + dx0 * cs + dy * sn;
    v[k] = s.cy / 2.0 + dy * cs - dx0 * sn;
    out[k] = rows[k];
  }
  for (int x = 0; x < skip; ++x)
    for (int k = 0; k < Rows; ++k) u[k] += cs, v[k] -= sn;
  for (int x = 0; x < count; ++x) {
    for (int k = 0; k < Rows; ++k) {
      // The coordinates stay within a few image sizes of the source, far
      // inside 64 bits, where conversion truncates toward zero as trunc
      // does (−0.5 lands on 0, the first column).
      src.template Read<Bytes>(static_cast<long long>(u[k]), static_cast<long long>(v[k]), out[k]);
      out[k] += Bytes, u[k] += cs, v[k] -= sn;
    }
  }
}

// Nearest-pixel rotation of `s` of the source into `d` of the destination
// by the angle whose sine and cosine are given: source coordinates stepped
// along each row from its first pixel, the pixel under them taken toward
// zero, cleared outside the source.
template <int Bytes>
void RotateRows(const Image& src, Image& dst, SIZE s, SIZE d, double sn, double cs) {
  // Without a finite angle no pixel has a source.
  if (!std::isfinite(sn) || !std::isfinite(cs)) {
    for (int y = 0; y < d.cy; ++y) std::memset(dst.Row(y), 0, static_cast<std::size_t>(d.cx) * Bytes);
    return;
  }
  // Each row steps its coordinates one addition after the other; rows are
  // stepped four at a time so their additions need not wait for each other.
  const Placed whole = Whole(src, s);
  int y = 0;
  for (; y + 4 <= d.cy; y += 4) {
    uint8_t* const rows[4] = {dst.Row(y), dst.Row(y + 1), dst.Row(y + 2), dst.Row(y + 3)};
    RotateBand<Bytes, 4>(whole, rows, s, d, sn, cs, y, 0, d.cx);
  }
  for (; y < d.cy; ++y) {
    uint8_t* const rows[1] = {dst.Row(y)};
    RotateBand<Bytes, 1>(whole, rows, s, d, sn, cs, y, 0, d.cx);
  }
}

#if defined(PENNET_SHRINK_WIDE)
// What RotateShrinkPairBy2Avx2 reads: the source's bounds as exclusive
// limits (below them the conversion's out-of-range answer, the lowest int,
// is refused with every coordinate past them), its place and rows.
struct GatherFrom {
  __m128i left, right, top, bottom, atX, atY;
  __m256i pitch;
  const int* bits;
};

__attribute__((target("avx2"))) inline GatherFrom GatherOf(const Placed& src) {
  const platform::RECT& in = src.bounds;
  return {_mm_set1_epi32(in.left - 1),
          _mm_set1_epi32(in.right),
          _mm_set1_epi32(in.top - 1),
          _mm_set1_epi32(in.bottom),
          _mm_set1_epi32(src.at.x),
          _mm_set1_epi32(src.at.y),
          _mm256_set1_epi64x(src.image.Pitch()),
          reinterpret_cast<const int*>(src.image.Bits())};
}

// Asks for the source pixel at (u, v) ahead of its reading.
inline void AskAhead(const Placed& src, long long u, long long v) {
  const platform::RECT& in = src.bounds;
  if (u >= in.left && v >= in.top && u < in.right && v < in.bottom)
    _mm_prefetch(reinterpret_cast<const char*>(src.image.Bits() + (v - src.at.y) * src.image.Pitch() +
                                               (u - src.at.x) * 4),
                 _MM_HINT_T0);
}

// Truncated coordinates, and which of them lie inside the bounds.
__attribute__((target("avx2"))) inline __m128i InsideOf(const GatherFrom& from, __m256d u, __m256d v, __m128i& tu,
                                                         __m128i& tv) {
  tu = _mm256_cvttpd_epi32(u), tv = _mm256_cvttpd_epi32(v);
  return _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(tu, from.left), _mm_cmpgt_epi32(from.right, tu)),
                       _mm_and_si128(_mm_cmpgt_epi32(tv, from.top), _mm_cmpgt_epi32(from.bottom, tv)));
}

// The four rows' source pixels under truncated coordinates, transparent
// outside the bounds.
__attribute__((target("avx2"))) inline __m128i GatherFour(const GatherFrom& from, __m256d u, __m256d v) {
  __m128i tu, tv;
  const __m128i inside = InsideOf(from, u, v, tu, tv);
  const __m256i offsets =
      _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(_mm_sub_epi32(tv, from.atY)), from.pitch),
                       _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_sub_epi32(tu, from.atX)), 2));
  return _mm256_mask_i64gather_epi32(_mm_setzero_si128(), from.bits, offsets, inside, 1);
}

// What RotateShrinkPairBy2Avx2 reads of a stretched source: its bounds as
// GatherFrom holds them (`atX`, `atY` the bounds' corner), and its tables.
struct StretchedGather {
  GatherFrom bounds;
  const int* columns;
  const int* rows;
};

__attribute__((target("avx2"))) inline StretchedGather GatherOf(const Stretched& src) {
  const platform::RECT& in = src.bounds;
  return {{_mm_set1_epi32(in.left - 1), _mm_set1_epi32(in.right), _mm_set1_epi32(in.top - 1),
           _mm_set1_epi32(in.bottom), _mm_set1_epi32(in.left), _mm_set1_epi32(in.top), _mm256_setzero_si256(),
           src.Pixels()},
          src.ColumnKinds(),
          src.RowKinds()};
}

// The kinds of pixels are few beside the canvas: they stay in the cache.
inline void AskAhead(const Stretched& /*src*/, long long /*u*/, long long /*v*/) {}

// The four rows' canvas pixels under truncated coordinates, looked up
// through the kinds of their columns and rows.
__attribute__((target("avx2"))) inline __m128i GatherFour(const StretchedGather& from, __m256d u, __m256d v) {
  __m128i tu, tv;
  const __m128i inside = InsideOf(from.bounds, u, v, tu, tv);
  const __m128i zero = _mm_setzero_si128();
  const __m128i columns =
      _mm_mask_i32gather_epi32(zero, from.columns, _mm_sub_epi32(tu, from.bounds.atX), inside, 4);
  const __m128i rows = _mm_mask_i32gather_epi32(zero, from.rows, _mm_sub_epi32(tv, from.bounds.atY), inside, 4);
  return _mm_mask_i32gather_epi32(zero, from.bounds.bits, _mm_add_epi32(rows, columns), inside, 4);
}

// The destination pixels [first, end) of a pair of rows, of n, whose
// samples may fall on the source: sample t of turned row k lies at
// (u[k] + t·cs, v[k] − t·sn), give or take rounding, and one on the source
// truncates into its bounds, so lies within a pixel of them. Every pixel
// outside has all its samples off the source.
std::pair<int, int> PixelsReachingSource(const double u[4], const double v[4], double cs, double sn,
                                         const platform::RECT& in, int n) {
  // The samples t where a + b·t lies in (lo − 1, hi), the coordinates that
  // truncate into [lo, hi), widened by a pixel each side.
  const auto along = [](double a, double b, double lo, double hi) -> std::pair<double, double> {
    lo -= 2, hi += 1;
    if (std::fabs(b) < 1e-9) return a >= lo && a <= hi ? std::pair{-1e18, 1e18} : std::pair{1.0, 0.0};
    const double t0 = (lo - a) / b, t1 = (hi - a) / b;
    return {std::min(t0, t1), std::max(t0, t1)};
  };
  double from = 1e18, to = -1e18;
  for (int k = 0; k < 4; ++k) {
    const auto [u0, u1] = along(u[k], cs, in.left, in.right);
    const auto [v0, v1] = along(v[k], -sn, in.top, in.bottom);
    const double t0 = std::max(u0, v0), t1 = std::min(u1, v1);
    if (!(t0 <= t1)) continue;
    from = std::min(from, t0), to = std::max(to, t1);
  }
  if (!(from <= to)) return {0, 0};
  // Two samples a pixel, and a pixel more each side for safety.
  const double first = std::floor(from / 2) - 1, end = std::floor(to / 2) + 2;
  const int clampedFirst = first <= 0 ? 0 : first >= n ? n : static_cast<int>(first);
  const int clampedEnd = end <= clampedFirst ? clampedFirst : end >= n ? n : static_cast<int>(end);
  return {clampedFirst, clampedEnd};
}

// How many turned rows past the first of a pair RotateShrinkPairBy2Avx2
// asks for the source of: the pairs after the next.
constexpr int kPrefetchRows = 11;

// RotateShrinkRows<4, 2> of one pair of destination rows on processors with
// AVX2: the four turned rows' coordinates stepped side by side in one
// register each (the same additions, in the same order, as RotateBand's),
// truncated toward zero as its conversions do for every coordinate that
// can fall inside the source, their pixels gathered and each 2 × 2 block
// averaged at once, without the turned rows.
// Of the pair's whole rows (big.cx / 2 pixels), the `n` pixels from column
// `column` on are written.
template <class Source>
__attribute__((target("avx2"))) void RotateShrinkPairBy2Avx2(const Source& src, uint8_t* top, uint8_t* bottom, SIZE s,
                                                             SIZE big, double sn, double cs, int first, int column,
                                                             int n) {
  double u[4], v[4];
  for (int k = 0; k < 4; ++k) {
    const double dx0 = -big.cx / 2.0, dy = first + k - big.cy / 2.0;
    u[k] = s.cx / 2.0 + dx0 * cs + dy * sn;
    v[k] = s.cy / 2.0 + dy * cs - dx0 * sn;
  }
  __m256d us = _mm256_loadu_pd(u), vs = _mm256_loadu_pd(v);
  const __m256d stepU = _mm256_set1_pd(cs), stepV = _mm256_set1_pd(sn);
  const platform::RECT& in = src.bounds;
  const auto from = GatherOf(src);
  // The path of a turned row further on, whose source pixels are asked
  // for ahead of time: read in turned order they come from memory one by
  // one, too late.
  const double ahead = first + kPrefetchRows - big.cy / 2.0, dx0 = -big.cx / 2.0;
  double pu = s.cx / 2.0 + dx0 * cs + ahead * sn, pv = s.cy / 2.0 + ahead * cs - dx0 * sn;
  const auto prefetch = [&] {
    AskAhead(src, static_cast<long long>(pu), static_cast<long long>(pv));
    pu += cs, pv -= sn;
  };
  // Pixels whose eight samples all fall off the source are transparent:
  // they are written without gathering, their coordinates still stepped so
  // the ones after them come out the same (as are those before the part).
  const auto [wholeFirst, wholeEnd] = PixelsReachingSource(u, v, cs, sn, in, big.cx / 2);
  const int reachFirst = std::clamp(wholeFirst, column, column + n);
  const int reachEnd = std::clamp(wholeEnd, reachFirst, column + n);
  std::memset(top, 0, static_cast<std::size_t>(reachFirst - column) * 4);
  std::memset(bottom, 0, static_cast<std::size_t>(reachFirst - column) * 4);
  for (int x = 0; x < reachFirst; ++x) {
    us = _mm256_add_pd(us, stepU), vs = _mm256_sub_pd(vs, stepV);
    us = _mm256_add_pd(us, stepU), vs = _mm256_sub_pd(vs, stepV);
    pu += 2 * cs, pv -= 2 * sn;
  }
  top += 4 * (reachFirst - column), bottom += 4 * (reachFirst - column);
  std::memset(top + 4 * (reachEnd - reachFirst), 0, static_cast<std::size_t>(column + n - reachEnd) * 4);
  std::memset(bottom + 4 * (reachEnd - reachFirst), 0, static_cast<std::size_t>(column + n - reachEnd) * 4);
  for (int x = reachFirst; x < reachEnd; ++x, top += 4, bottom += 4) {
    prefetch();
    prefetch();
    const __m128i even = GatherFour(from, us, vs);
    us = _mm256_add_pd(us, stepU), vs = _mm256_sub_pd(vs, stepV);
    const __m128i odd = GatherFour(from, us, vs);
    us = _mm256_add_pd(us, stepU), vs = _mm256_sub_pd(vs, stepV);
    // Per row, its two pixels' bytes summed: rows 0 and 1 in the low lane,
    // 2 and 3 in the high one; then each pair of rows summed and quartered.
    const __m256i columns = _mm256_add_epi16(_mm256_cvtepu8_epi16(even), _mm256_cvtepu8_epi16(odd));
    const __m256i blocks = _mm256_srli_epi16(_mm256_add_epi16(columns, _mm256_srli_si256(columns, 8)), 2);
    const __m256i packed = _mm256_packus_epi16(blocks, blocks);
    const int upper = _mm256_extract_epi32(packed, 0), lower = _mm256_extract_epi32(packed, 4);
    std::memcpy(top, &upper, 4);
    std::memcpy(bottom, &lower, 4);
  }
}
#endif

// RotateRows into an image `factor` times the destination's size `d`, then
// the shrink, two destination rows at a time: their turned rows are made in
// `band` (stepped side by side, as RotateRows steps four) and shrunk while
// they are in the cache. `dst` receives the part of the destination with
// its top-left at `from` (every row's pixels computed on their own, so a
// part holds the pixels of the whole there).
template <int Bytes, int F, class Source>
void RotateShrinkRows(const Source& src, Image& dst, SIZE s, SIZE d, platform::POINT from, double sn, double cs,
                      int firstRow, int endRow) {
  const SIZE big{d.cx * F, d.cy * F};
  const int width = dst.Width();
  int y = firstRow;
#if defined(PENNET_SHRINK_WIDE)
  if constexpr (Bytes == 4 && F == 2) {
    if (platform::CpuHasAvx2())
      for (; y + 2 <= endRow; y += 2)
        RotateShrinkPairBy2Avx2(src, dst.Row(y), dst.Row(y + 1), s, big, sn, cs, F * (from.y + y), from.x, width);
  }
#endif
  if (y == endRow) return;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * F * Bytes;
  std::vector<uint8_t> band(rowBytes * 2 * F);
  uint8_t* rows[2 * F];
  for (int k = 0; k < 2 * F; ++k) rows[k] = band.data() + rowBytes * k;
  const ShrinkRow shrink = ShrinkRowFor(F, Bytes * 8);
  const int skip = F * from.x, count = F * width;
  for (; y + 2 <= endRow; y += 2) {
    RotateBand<Bytes, 2 * F>(src, rows, s, big, sn, cs, F * (from.y + y), skip, count);
    shrink(rows, dst.Row(y), width, {});
    shrink(rows + F, dst.Row(y + 1), width, {});
  }
  if (y < endRow) {
    RotateBand<Bytes, F>(src, rows, s, big, sn, cs, F * (from.y + y), skip, count);
    shrink(rows, dst.Row(y), width, {});
  }
}

// PnUtilRotateShrinkImage of the placed source on a canvas of size `s`
// into a destination of size `d`, of which `dst` holds the part at `from`.
int RotateShrink(const Placed& src, SIZE s, Image& dst, SIZE d, platform::POINT from, double angle, int factor) {
  const double sn = std::sin(angle), cs = std::cos(angle);
  if (!std::isfinite(sn) || !std::isfinite(cs)) {
    // No pixel has a source: the shrink of nothing.
    for (int y = 0; y < dst.Height(); ++y)
      std::memset(dst.Row(y), 0, static_cast<std::size_t>(dst.Width()) * (dst.Bpp() / 8));
    return kResultOk;
  }
  const bool four = src.image.Bpp() == 32;
  const auto rows = [&]<int F>() {
    const int height = dst.Height();
    four ? RotateShrinkRows<4, F>(src, dst, s, d, from, sn, cs, 0, height)
         : RotateShrinkRows<3, F>(src, dst, s, d, from, sn, cs, 0, height);
  };
  switch (factor) {
    case 2: rows.template operator()<2>(); break;
    case 3: rows.template operator()<3>(); break;
    default: rows.template operator()<4>(); break;
  }
  return kResultOk;
}

}  // namespace

int PnUtilShrinkImage(const Image& src, Image& dst, OptionalSize srcSize, OptionalSize dstSize) {
  return Shrink(src, dst, srcSize, dstSize, {});
}

namespace {

KeyedPixels KeyedBy(std::uint32_t key) {
  const uint8_t keyBytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                               static_cast<uint8_t>(key >> 16), 255};
  const uint8_t alphaBytes[4] = {0, 0, 0, 255};
  KeyedPixels keyed;
  std::memcpy(&keyed.keyWord, keyBytes, 4);
  std::memcpy(&keyed.alphaWord, alphaBytes, 4);
  return keyed;
}

}  // namespace

int PnUtilShrinkKeyedImage(const Image& src, Image& dst, std::uint32_t key) {
  if (!detail::Is32(src)) return kResultBadImage;
  return Shrink(src, dst, {}, {}, KeyedBy(key));
}

int PnUtilShrinkKeyedImageAndRefill(Image& src, Image& dst, std::uint32_t key, const DrawnRows* drawn) {
  if (!detail::Is32(src) || &src == &dst) return kResultBadImage;
  const KeyedPixels keyed = KeyedBy(key);
  return Shrink(src, dst, {}, {}, keyed, &src, keyed.keyWord, drawn);
}

int PnUtilShrinkKeyedPartAndRefill(Image& src, Image& dst, const platform::RECT& part, platform::POINT at, int factor,
                                   std::uint32_t key) {
  if (!detail::Is32(src) || !detail::Is32(dst) || &src == &dst) return kResultBadImage;
  if (factor < 2 || factor > 4) return kResultBadValue;
  const SIZE d{src.Width() / factor, src.Height() / factor};
  if (part.IsEmpty()) return kResultOk;
  if (part.left < 0 || part.top < 0 || part.right > d.cx || part.bottom > d.cy || at.x < 0 || at.y < 0 ||
      at.x > dst.Width() - part.Width() || at.y > dst.Height() - part.Height())
    return kResultBadValue;
  const KeyedPixels keyed = KeyedBy(key);
  ShrinkPart(src, dst, d, factor, part, at, keyed, &src, keyed.keyWord);
  return kResultOk;
}

int PnUtilRotateImage(const Image& src, Image& dst, double angle, OptionalSize srcSize, OptionalSize dstSize) {
  if (!IsColour(src) || !IsColour(dst) || src.Bpp() != dst.Bpp()) return kResultBadImage;
  SIZE s, d;
  if (!ResolveSizes(src, dst, srcSize, dstSize, s, d)) return kResultBadValue;
  if (&src == &dst) {
    const Image copy(src);
    return PnUtilRotateImage(copy, dst, angle, s, d);
  }
  const double sn = std::sin(angle), cs = std::cos(angle);
  if (src.Bpp() == 32)
    RotateRows<4>(src, dst, s, d, sn, cs);
  else
    RotateRows<3>(src, dst, s, d, sn, cs);
  return kResultOk;
}

int PnUtilRotatePlacedPart(const Image& src, platform::POINT at, platform::SIZE canvas, Image& dst,
                           platform::SIZE whole, platform::POINT from, double angle) {
  if (!IsColour(src) || !IsColour(dst) || src.Bpp() != dst.Bpp() || &src == &dst) return kResultBadImage;
  if (canvas.cx <= 0 || canvas.cy <= 0 || from.x < 0 || from.y < 0 ||
      static_cast<long long>(from.x) + dst.Width() > whole.cx || static_cast<long long>(from.y) + dst.Height() > whole.cy)
    return kResultBadValue;
  const double sn = std::sin(angle), cs = std::cos(angle);
  const int bytes = dst.Bpp() / 8, n = dst.Width();
  if (!std::isfinite(sn) || !std::isfinite(cs)) {
    for (int y = 0; y < dst.Height(); ++y) std::memset(dst.Row(y), 0, static_cast<std::size_t>(n) * bytes);
    return kResultOk;
  }
  const auto clamp = [](long long v, int most) { return static_cast<int>(std::clamp<long long>(v, 0, most)); };
  const Placed placed{src, at,
                      {clamp(at.x, canvas.cx), clamp(at.y, canvas.cy),
                       clamp(static_cast<long long>(at.x) + src.Width(), canvas.cx),
                       clamp(static_cast<long long>(at.y) + src.Height(), canvas.cy)}};
  // Each row stepped on its own, as RotateRows steps them.
  for (int y = 0; y < dst.Height(); ++y) {
    uint8_t* const rows[1] = {dst.Row(y)};
    if (bytes == 4)
      RotateBand<4, 1>(placed, rows, canvas, whole, sn, cs, from.y + y, from.x, n);
    else
      RotateBand<3, 1>(placed, rows, canvas, whole, sn, cs, from.y + y, from.x, n);
  }
  return kResultOk;
}

int PnUtilRotateShrinkImage(const Image& src, Image& dst, double angle, int factor) {
  if (!IsColour(src) || !IsColour(dst) || src.Bpp() != dst.Bpp() || &src == &dst) return kResultBadImage;
  if (factor < 2 || factor > 4) return kResultBadValue;
  const SIZE s{src.Width(), src.Height()};
  return RotateShrink(Whole(src, s), s, dst, {dst.Width(), dst.Height()}, {0, 0}, angle, factor);
}

int PnUtilRotateShrinkPlacedImage(const Image& src, platform::POINT at, platform::SIZE canvas, Image& dst,
                                  double angle, int factor) {
  return PnUtilRotateShrinkPlacedPart(src, at, canvas, dst, {dst.Width(), dst.Height()}, {0, 0}, angle, factor);
}

int PnUtilRotateShrinkPlacedPart(const Image& src, platform::POINT at, platform::SIZE canvas, Image& dst,
                                 platform::SIZE whole, platform::POINT from, double angle, int factor) {
  if (!IsColour(src) || !IsColour(dst) || src.Bpp() != dst.Bpp() || &src == &dst) return kResultBadImage;
  if (factor < 2 || factor > 4 || canvas.cx <= 0 || canvas.cy <= 0) return kResultBadValue;
  // The part lies inside the whole destination, whose turned image's size
  // fits an int.
  if (from.x < 0 || from.y < 0 || static_cast<long long>(from.x) + dst.Width() > whole.cx ||
      static_cast<long long>(from.y) + dst.Height() > whole.cy || static_cast<long long>(whole.cx) * factor > INT_MAX ||
      static_cast<long long>(whole.cy) * factor > INT_MAX)
    return kResultBadValue;
  // The part of the source on the canvas, in 64 bits: a source placed far
  // off may have its edges past the int range.
  const auto clamp = [](long long v, int most) { return static_cast<int>(std::clamp<long long>(v, 0, most)); };
  const platform::RECT bounds{clamp(at.x, canvas.cx), clamp(at.y, canvas.cy),
                              clamp(static_cast<long long>(at.x) + src.Width(), canvas.cx),
                              clamp(static_cast<long long>(at.y) + src.Height(), canvas.cy)};
  return RotateShrink({src, at, bounds}, canvas, dst, whole, from, angle, factor);
}

int PnUtilRotateShrinkStretchedPart(const Image& src, const platform::RECT& place, const platform::RECT& reads,
                                    platform::SIZE canvas, Image& dst, platform::SIZE whole, platform::POINT from,
                                    double angle, int factor) {
  if (!detail::Is32(src) || !detail::Is32(dst) || &src == &dst) return kResultBadImage;
  if (factor < 1 || factor > 4 || canvas.cx <= 0 || canvas.cy <= 0 || place.Width() < src.Width() ||
      place.Height() < src.Height())
    return kResultBadValue;
  if (from.x < 0 || from.y < 0 || static_cast<long long>(from.x) + dst.Width() > whole.cx ||
      static_cast<long long>(from.y) + dst.Height() > whole.cy || static_cast<long long>(whole.cx) * factor > INT_MAX ||
      static_cast<long long>(whole.cy) * factor > INT_MAX)
    return kResultBadValue;
  const double sn = std::sin(angle), cs = std::cos(angle);
  const int height = dst.Height();
  if (!std::isfinite(sn) || !std::isfinite(cs)) {
    for (int y = 0; y < height; ++y) std::memset(dst.Row(y), 0, static_cast<std::size_t>(dst.Width()) * 4);
    return kResultOk;
  }
  platform::RECT bounds{std::max({place.left, reads.left, 0}), std::max({place.top, reads.top, 0}),
                        std::min({place.right, reads.right, canvas.cx}),
                        std::min({place.bottom, reads.bottom, canvas.cy})};
  if (bounds.IsEmpty()) bounds = {};
  const Stretched stretched(src, place, bounds);
  if (!stretched.Made()) return kResultNoMemory;
  // Rows two at a time, as the turn pairs them; each pixel comes out the
  // same on any thread.
  platform::ParallelFor((height + 1) / 2, 16, [&](int begin, int end) {
    const int first = 2 * begin, last = std::min(2 * end, height);
    if (factor == 1) {
      for (int y = first; y < last; ++y) {
        uint8_t* const rows[1] = {dst.Row(y)};
        RotateBand<4, 1>(stretched, rows, canvas, whole, sn, cs, from.y + y, from.x, dst.Width());
      }
      return;
    }
    const auto rows = [&]<int F>() {
      RotateShrinkRows<4, F>(stretched, dst, canvas, whole, from, sn, cs, first, last);
    };
    switch (factor) {
      case 2: rows.template operator()<2>(); break;
      case 3: rows.template operator()<3>(); break;
      default: rows.template operator()<4>(); break;
    }
  });
  return kResultOk;
}

int PnUtilScaleImageToFit(const Image& src, Image& dst, int factor, bool centre) {
  if (!IsColour(src) || !detail::Is32(dst)) return kResultBadImage;
  const int k = std::clamp(factor, 1, 3);
  if (static_cast<long long>(k) * dst.Width() > INT_MAX || static_cast<long long>(k) * dst.Height() > INT_MAX)
    return kResultNoMemory;
  Image work;
  if (!work.Create(k * dst.Width(), k * dst.Height(), 32, true)) return kResultNoMemory;
  const SIZE fit = FittedSize(src, dst);
  platform::RECT target{0, 0, k * fit.cx, k * fit.cy};
  if (centre) {
    const int left = (k * (dst.Width() - fit.cx)) >> 1, top = ((dst.Height() - fit.cy) * k) >> 1;
    target = platform::RECT{left, top, left + k * fit.cx, top + k * fit.cy};
  }
  const platform::RECT whole{0, 0, src.Width(), src.Height()};
  if (src.Bpp() == 24) {
    platform::StretchBits(work, target, src, whole, platform::StretchMode::kHalftone);
    PnUtilSetAlpha(work, 255);  // the margins too
  } else {
    platform::AlphaBlendBits(work, target, src, whole, platform::BlendFunction{255, true});
  }
  PnUtilFillImage(dst, 0, 0);
  if (k == 1) {
    PnUtilCopyImageBits(work, dst);
    return kResultOk;
  }
  return PnUtilShrinkImage(work, dst);
}

}  // namespace imaging
