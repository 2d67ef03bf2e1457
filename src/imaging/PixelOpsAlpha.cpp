// Alpha conversions, fills, copies, masks and key colours.
#include <string>

#include "imaging/PixelOpsInternal.h"
#include "platform/drawing/PixelMath.h"
#include "platform/process/Hooks.h"

namespace imaging {
namespace {

using detail::Is32;
using detail::IsColour;
using platform::COLORREF;
using std::uint8_t;

// The page's fatal-exit text for a broken rule of these operations.
[[noreturn]] void FatalPixelRule(int line) {
  // The fixed text is followed by the tag and the number passed in, so each caller (368 and 1241
  // here) ends the process with a message of its own.
  platform::FatalExit(std::string("予期せぬ問題のためプログラムを強制終了します。　") + " PnUtilImage " +
                      std::to_string(line));
}

// Calls span(row, width) for each row of a 32-bit image, rows in parallel.
template <class Span>
void ForEachRow32(Image& image, Span span) {
  const int width = image.Width();
  // Each call of span writes only the row it is handed, which keeps the parallel bands from
  // touching each other's rows.
  detail::ForRowBands(image.Height(), width, [&](int first, int end) {
    for (int y = first; y < end; ++y) span(image.Row(y), width);
  });
}

// c·a/255 for the colour bytes of n pixels; alpha stays. It leaves alpha
// 255 unchanged and clears alpha 0, so it needs no branch.
void PremultiplySpan(uint8_t* p, int n) {
  int x = 0;
#if defined(PENNET_PIXEL_SSE2)
  const __m128i zero = _mm_setzero_si128(), alphaMask = platform::sse2::AlphaMask();
  // Four pixels per SSE2 step; the scalar loop below takes the one to three pixels left over.
  for (; x + 4 <= n; x += 4, p += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Widening each byte to 16 bits lets the products fit: 255 · 255 = 65025 still fits an
    // unsigned 16-bit lane, so the low half that _mm_mullo_epi16 keeps is exact.
    __m128i lo = _mm_unpacklo_epi8(pixels, zero), hi = _mm_unpackhi_epi8(pixels, zero);
    lo = platform::sse2::Div255(_mm_mullo_epi16(lo, platform::sse2::BroadcastAlpha(lo)));
    hi = platform::sse2::Div255(_mm_mullo_epi16(hi, platform::sse2::BroadcastAlpha(hi)));
    // The alpha lane was multiplied by itself too, so it is masked off here and restored from the
    // loaded pixels on the next line.
    const __m128i colour = _mm_andnot_si128(alphaMask, _mm_packus_epi16(lo, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(colour, _mm_and_si128(alphaMask, pixels)));
  }
#endif
  for (; x < n; ++x, p += 4) {
    // For example, colour 200 at alpha 128 gives 200 · 128 = 25600, which Div255 brings to about
    // 100.
    const unsigned a = p[3];
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(platform::Div255(p[c] * a));
  }
}

// The 32-bit value of a pixel's four bytes in memory order.
inline std::uint32_t PixelWord(const uint8_t pixel[4]) {
  std::uint32_t word;
  // Copying the bytes gives the word in host byte order. Every mask and key here is built the same
  // way, so comparing them with pixel words stays consistent.
  std::memcpy(&word, pixel, 4);
  return word;
}

// Sets n 32-bit pixels from p on to the word.
inline void FillWords(uint8_t* p, int n, std::uint32_t word) {
  for (int x = 0; x < n; ++x, p += 4) std::memcpy(p, &word, 4);
}

}  // namespace

void PnUtilPremultiplyAlpha(Image& image) {
  // Images that are null or not 32-bit are left unchanged, with no error.
  if (!Is32(image)) return;
  ForEachRow32(image, PremultiplySpan);
}

void PnUtilUnpremultiplyAlpha(Image& image) {
  if (!Is32(image)) return;
  ForEachRow32(image, [](uint8_t* p, int n) {
    for (int x = 0; x < n; ++x, p += 4) {
      const unsigned a = p[3];
      // Alpha 0 would divide by zero, and alpha 255 would give back the same colour, so both are
      // skipped.
      if (a == 0 || a == 255) continue;
      // For example, colour 100 at alpha 128 gives 25500 / 128 = 199. A colour above its alpha is
      // clamped: 200 at alpha 100 gives 510, kept as 255.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255u, p[c] * 255u / a));
    }
  });
}

void PnUtilSetAlpha(Image& image, uint8_t alpha) {
  if (!Is32(image)) return;
  const uint8_t keep[4] = {255, 255, 255, 0}, set[4] = {0, 0, 0, alpha};
  // One AND clears byte 3 and one OR puts the new alpha there, whatever the host byte order.
  const std::uint32_t keepMask = PixelWord(keep), alphaWord = PixelWord(set);
  ForEachRow32(image, [=](uint8_t* p, int n) {
    for (int x = 0; x < n; ++x, p += 4) {
      std::uint32_t word;
      std::memcpy(&word, p, 4);
      word = (word & keepMask) | alphaWord;
      std::memcpy(p, &word, 4);
    }
  });
}

void PnUtilSetBitmapAlpha(Image& bitmap, uint8_t alpha) { PnUtilSetAlpha(bitmap, alpha); }

void PnUtilScaleOpacity(Image& image, int opacity) {
  if (!Is32(image)) return;
  // Opacity outside 0..255 is clamped. 255 changes nothing, so it returns early; 0 clears every
  // byte.
  const unsigned k = static_cast<unsigned>(std::clamp(opacity, 0, 255));
  if (k == 255) return;
  ForEachRow32(image, [k](uint8_t* p, int n) {
    // Alpha is scaled along with the colour bytes, so a premultiplied pixel stays premultiplied.
    for (int i = 0; i < n * 4; ++i) p[i] = static_cast<uint8_t>(platform::Div255(p[i] * k));
  });
}

bool PnUtilCopyAlphaRows(const Image& src, int top, int bottom, Image& alphas, int toRow) {
  // The source rows [top, bottom) must lie inside src, and they must fit in alphas from toRow on;
  // alphas must be 8-bit and exactly as wide as src. When top == bottom, nothing is copied and the
  // result is true.
  if (!detail::Is32(src) || alphas.IsNull() || alphas.Bpp() != 8 || alphas.Width() != src.Width() || top < 0 ||
      bottom > src.Height() || top > bottom || toRow < 0 || toRow + (bottom - top) > alphas.Height())
    return false;
  // Source row y lands on alphas row toRow + (y − top).
  for (int y = top; y < bottom; ++y) PnUtilAlphasOfPixels(src.Row(y), src.Width(), alphas.Row(toRow + y - top));
  return true;
}

void PnUtilAlphasOfPixels(const uint8_t* pixels, int count, uint8_t* alphas) {
  int x = 0;
#if defined(PENNET_PIXEL_SSE2)
  // Sixteen pixels a step: each alpha shifted to the low byte of its
  // pixel's word, then the words narrowed twice (no value exceeds 255, so
  // neither narrowing saturates).
  for (; x + 16 <= count; x += 16, pixels += 64, alphas += 16) {
    const auto load = [pixels](int k) {
      // Shifting each 32-bit lane right by 24 leaves byte 3, the alpha, as the lane's whole value.
      return _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * k)), 24);
    };
    const __m128i low = _mm_packs_epi32(load(0), load(1)), high = _mm_packs_epi32(load(2), load(3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(alphas), _mm_packus_epi16(low, high));
  }
#endif
  // The scalar tail reads byte 3 of each remaining pixel.
  for (; x < count; ++x, pixels += 4) *alphas++ = pixels[3];
}

void PnUtilFillImage(Image& image, COLORREF color, uint8_t alpha, OptionalSize size) {
  if (image.IsNull()) return;
  if (image.Bpp() == 1) {
    // A 1-bit image can only be filled whole; asking for a size ends the process.
    if (size) FatalPixelRule(368);
    const auto byte = static_cast<uint8_t>(color & 0xFF);
    // The whole pitch is filled, so row padding gets the low byte of color as well. For example,
    // color 0xFF sets every bit.
    for (int y = 0; y < image.Height(); ++y) std::memset(image.Row(y), byte, static_cast<std::size_t>(image.Pitch()));
    return;
  }
  // After the 1-bit case, 8-bit images and other depths are left untouched.
  if (!IsColour(image)) return;
  const platform::SIZE region = detail::RegionOf(image, size);
  // Bytes are laid out in memory as blue, green, red, alpha. A 24-bit image receives only the
  // first three.
  const uint8_t pixel[4] = {static_cast<uint8_t>(platform::GetBValue(color)),
                            static_cast<uint8_t>(platform::GetGValue(color)),
                            static_cast<uint8_t>(platform::GetRValue(color)), alpha};
  const int bytes = image.Bpp() / 8;
  // This guard runs before Row(0) is touched, so an empty region writes nothing.
  if (region.cx <= 0 || region.cy <= 0) return;
  // One row made, then copied to the others.
  uint8_t* first = image.Row(0);
  if (bytes == 4) {
    FillWords(first, region.cx, PixelWord(pixel));
  } else {
    for (int x = 0; x < region.cx; ++x) std::memcpy(first + x * bytes, pixel, static_cast<std::size_t>(bytes));
  }
  const std::size_t rowBytes = static_cast<std::size_t>(region.cx) * static_cast<std::size_t>(bytes);
  // Rows 1 to cy − 1 copy only the region's width from row 0; the rest of each row keeps its
  // pixels.
  for (int y = 1; y < region.cy; ++y) std::memcpy(image.Row(y), first, rowBytes);
}

void PnUtilWashOutRect(Image& image, const platform::RECT& rect) {
  if (!IsColour(image)) return;
  // ClipToImage returns an empty rectangle when nothing overlaps, so the loops then do nothing.
  const platform::RECT r = detail::ClipToImage(image, rect);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      uint8_t* p = detail::PixelAt(image, x, y);
      // Each colour byte is mapped into 223..254 (255 / 8 = 31, and 31 + 223 = 254). Alpha is left
      // untouched.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] / 8 + 223);
    }
}

void PnUtilFillRect32(Image& image, const platform::RECT& rect, COLORREF color) {
  if (!Is32(image)) return;
  const platform::RECT r = detail::ClipToImage(image, rect);
  const uint8_t pixel[4] = {static_cast<uint8_t>(platform::GetBValue(color)),
                            static_cast<uint8_t>(platform::GetGValue(color)),
                            static_cast<uint8_t>(platform::GetRValue(color)), 255};
  const std::uint32_t word = PixelWord(pixel);
  for (int y = r.top; y < r.bottom; ++y) FillWords(detail::PixelAt(image, r.left, y), r.right - r.left, word);
}

void PnUtilCopyImageBits(const Image& src, Image& dst) {
  auto usable = [](const Image& image) {
    return !image.IsNull() && (image.Bpp() == 8 || image.Bpp() == 24 || image.Bpp() == 32);
  };
  // A 24-bit source cannot go into an 8-bit image, and an image cannot be copied onto itself. Only
  // the common top-left width × height is copied.
  if (!usable(src) || !usable(dst) || (src.Bpp() == 24 && dst.Bpp() == 8) || &src == &dst) return;
  const int width = std::min(src.Width(), dst.Width()), height = std::min(src.Height(), dst.Height());
  const int sb = src.Bpp() / 8, db = dst.Bpp() / 8;
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* d = dst.Row(y);
    for (int x = 0; x < width; ++x, s += sb, d += db) {
      if (db == 1) {
        // Into 8 bits, a 32-bit source gives its alpha, and an 8-bit source gives its byte.
        d[0] = sb == 4 ? s[3] : s[0];
      } else if (sb == 1) {
        // An 8-bit source becomes grey: its one byte goes into all three colour bytes.
        d[0] = d[1] = d[2] = s[0];
      } else {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        // 32 to 24 drops alpha. 24 to 32 leaves the destination's alpha as it was.
        if (sb == 4 && db == 4) d[3] = s[3];
      }
    }
  }
}

void PnUtilApplyMask(Image& image, platform::POINT origin, platform::SIZE size, const Image& mask,
                     platform::POINT maskOrigin, platform::SIZE maskSize, platform::POINT at) {
  // Images of an unsuitable depth make this return silently; the placement checks below are fatal
  // instead.
  if (image.IsNull() || (image.Bpp() != 32 && image.Bpp() != 8) || mask.IsNull() || mask.Bpp() != 8) return;
  // Sums are taken in 64 bits so that at + size cannot overflow before it is compared with the
  // image size.
  if (at.x < 0 || at.y < 0 || static_cast<long long>(at.x) + size.cx > image.Width() ||
      static_cast<long long>(at.y) + size.cy > image.Height() || maskSize.cx > mask.Width() ||
      maskSize.cy > mask.Height())
    FatalPixelRule(1241);
  if (size.cx <= 0 || size.cy <= 0) return;
  const int bytes = image.Bpp() / 8;
  // Column x of the part reads mask column x + offsetX; rows work the same way with offsetY.
  const long long offsetX = static_cast<long long>(origin.x) - maskOrigin.x;
  const long long offsetY = static_cast<long long>(origin.y) - maskOrigin.y;
  // The columns of a row that meet the mask; the others are cleared.
  const auto first = static_cast<int>(std::clamp<long long>(-offsetX, 0, size.cx));
  const auto end = static_cast<int>(std::clamp<long long>(maskSize.cx - offsetX, first, size.cx));
  for (int y = 0; y < size.cy; ++y) {
    uint8_t* p = image.Row(at.y + y) + static_cast<std::ptrdiff_t>(at.x) * bytes;
    const long long my = y + offsetY;
    // A row with no mask row under it, or with no columns meeting the mask, is cleared whole.
    if (my < 0 || my >= maskSize.cy || first == end) {
      std::memset(p, 0, static_cast<std::size_t>(size.cx) * bytes);
      continue;
    }
    std::memset(p, 0, static_cast<std::size_t>(first) * bytes);
    std::memset(p + static_cast<std::size_t>(end) * bytes, 0, static_cast<std::size_t>(size.cx - end) * bytes);
    // b·m/255 on every byte; a mask byte of 0 clears the pixel by itself.
    const uint8_t* m = mask.Row(static_cast<int>(my)) + (first + offsetX);
    p += static_cast<std::size_t>(first) * bytes;
    const int n = end - first;
    if (bytes == 4) {
      // The 32-bit row is passed to MultiplyByMask as both input and output.
      platform::MultiplyByMask(p, m, n, p);
      continue;
    }
    for (int x = 0; x < n; ++x, p += bytes) {
      const unsigned k = m[x];
      for (int c = 0; c < bytes; ++c) p[c] = static_cast<uint8_t>(platform::Div255(p[c] * k));
    }
  }
}

void PnUtilKeyColorToAlpha(Image& image, std::uint32_t key, OptionalSize size) {
  if (!Is32(image)) return;
  const platform::SIZE region = detail::RegionOf(image, size);
  // The key's low byte is compared with pixel byte 0, the next byte with byte 1, and the third
  // with byte 2; the key's top byte is ignored.
  const uint8_t k0 = key & 0xFF, k1 = (key >> 8) & 0xFF, k2 = (key >> 16) & 0xFF;
  for (int y = 0; y < region.cy; ++y) {
    uint8_t* p = image.Row(y);
    // Only alpha is written, and only inside the region; colour bytes stay as they are.
    for (int x = 0; x < region.cx; ++x, p += 4) p[3] = p[0] == k0 && p[1] == k1 && p[2] == k2 ? 0 : 255;
  }
}

void PnUtilKeyColorToPremultiplied(Image& image, std::uint32_t key) {
  if (!Is32(image)) return;
  const uint8_t opaque[4] = {0, 0, 0, 255};
  const uint8_t keyBytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                               static_cast<uint8_t>(key >> 16), 255};
  // Every pixel's alpha is first forced to 255 and then compared with the key plus alpha 255. The
  // pixel's old alpha therefore never matters: key pixels become all zero, and all others become
  // opaque.
  const std::uint32_t alphaWord = PixelWord(opaque), keyWord = PixelWord(keyBytes);
  ForEachRow32(image, [=](uint8_t* p, int n) {
    int x = 0;
#if defined(PENNET_PIXEL_SSE2)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(alphaWord));
    const __m128i keys = _mm_set1_epi32(static_cast<int>(keyWord));
    for (; x + 4 <= n; x += 4, p += 16) {
      const __m128i opaquePixels = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), alpha);
      // _mm_cmpeq_epi32 sets a lane to all ones for a key pixel, and the andnot then clears that
      // lane to zero.
      const __m128i isKey = _mm_cmpeq_epi32(opaquePixels, keys);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_andnot_si128(isKey, opaquePixels));
    }
#endif
    for (; x < n; ++x, p += 4) {
      std::uint32_t word;
      std::memcpy(&word, p, 4);
      word |= alphaWord;
      if (word == keyWord) word = 0;
      std::memcpy(p, &word, 4);
    }
  });
}

void PnUtilGetPixel(const Image& image, platform::POINT point, std::uint32_t& color, int& alphaOrByte) {
  if (image.IsNull()) return;
  // An out-of-range point reads the nearest edge pixel. For example, (−3, 500) on a 100 × 100
  // image reads (0, 99).
  const int x = std::max(0, std::min(point.x, image.Width() - 1));
  const int y = std::max(0, std::min(point.y, image.Height() - 1));
  const uint8_t* p = detail::PixelAt(image, x, y);
  // Each depth writes only its own outputs: 24-bit leaves alphaOrByte unchanged, 8-bit leaves
  // color unchanged, other depths change neither, and a null image returns before anything is
  // written.
  switch (image.Bpp()) {
    case 32:
      color = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
      alphaOrByte = p[3];
      break;
    case 24: color = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16); break;
    case 8: alphaOrByte = p[0]; break;
    default: break;
  }
}

}  // namespace imaging
