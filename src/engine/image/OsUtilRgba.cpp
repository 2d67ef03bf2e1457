/*
 * Allocates, fills, edits and frees RGBA pixel buffers held in RgbaImageRecord, at four bytes a
 * pixel. OsUtilImageToRgba fills a record from a platform image through OsUtilAllocPixels, and
 * OsUtilFreeImage gives the buffer back. The shift, repack and blend functions change a filled
 * record in place and return early when its pixels are null. After OsUtilRgbaToRgbRows, the buffer
 * holds RGB rows while the record still gives its RGBA width and height.
 */
#include <algorithm>
#include <cstring>

#include "engine/core/EngAlloc.h"
#include "engine/core/EngRuntime.h"
#include "engine/image/OsUtilImage.h"

namespace engine {

std::uint8_t* OsUtilAllocPixels(int width, int height) {
  RgbaImageRecord probe{width, height, nullptr};
  // Returns null instead of allocating when the record reports zero bytes.
  return probe.ByteSize() == 0 ? nullptr : EngAllocArray<std::uint8_t>(probe.ByteSize());
}

void OsUtilFreeImage(RgbaImageRecord& image) {
  EngFree(image.pixels);
  // Cleared so that later calls see no buffer and skip it.
  image.pixels = nullptr;
}

void OsUtilShiftImage(RgbaImageRecord& image, double fx, double fy) {
  if (image.pixels == nullptr) return;
  // Offsets truncate toward zero: width 100 with fx 0.25 gives dx 25, moving columns 0..74 to
  // 25..99, and fx -0.25 gives x0 25 and n 75, moving columns 25..99 to 0..74. Pixels that the
  // move uncovers keep their old values.
  const int dx = static_cast<int>(image.width * fx), dy = static_cast<int>(image.height * fy);
  // Columns that stay inside: sources [x0, x0 + n), targets [x0 + dx, ...).
  const int x0 = std::max(0, -dx), n = image.width - std::abs(dx);
  // A move of the whole width or height leaves nothing to copy, so the image stays unchanged.
  if (n <= 0 || std::abs(dy) >= image.height) return;
  const std::size_t bytes = static_cast<std::size_t>(n) * 4;
  // Rows are copied from the far end of the move, so no row is overwritten
  // before it is read; within a row memmove takes care of the overlap.
  if (dy > 0) {
    for (int y = image.height - 1 - dy; y >= 0; --y) std::memmove(image.Pixel(x0 + dx, y + dy), image.Pixel(x0, y), bytes);
  } else {
    for (int y = -dy; y < image.height; ++y) std::memmove(image.Pixel(x0 + dx, y + dy), image.Pixel(x0, y), bytes);
  }
}

int OsUtilRgbRowStride(int width) {
  const int bytes = width * 3;
  const int padding = (4 - bytes % 4) % 4;
  return padding == 3 ? bytes + 3 : bytes;
}

void OsUtilRgbaToRgbRows(RgbaImageRecord& image) {
  if (image.pixels == nullptr) return;
  const std::size_t stride = static_cast<std::size_t>(OsUtilRgbRowStride(image.width));
  // Every RGB row starts at or before its RGBA row, so a forward walk never
  // overwrites bytes it has still to read.
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* from = image.Pixel(0, y);
    std::uint8_t* to = image.pixels + stride * static_cast<std::size_t>(y);
    for (int x = 0; x < image.width; ++x, from += 4, to += 3) {
      const std::uint8_t r = from[0], g = from[1], b = from[2];
      to[0] = r;
      to[1] = g;
      to[2] = b;
    }
    // Bytes past a row's pixels, up to the stride, are zeroed.
    for (std::size_t i = static_cast<std::size_t>(image.width) * 3; i < stride; ++i, ++to) *to = 0;
  }
}

void OsUtilBlendImageOver(RgbaImageRecord& target, const RgbaImageRecord& overlay) {
  // Images of different sizes, or without pixels, leave the target unchanged.
  if (target.width != overlay.width || target.height != overlay.height || !target.pixels || !overlay.pixels) return;
  const std::size_t count = target.ByteSize() / 4;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* t = target.pixels + i * 4;
    const std::uint8_t* o = overlay.pixels + i * 4;
    const int a = o[3];
    // Colour is mixed by the overlay's alpha: with a = 128, overlay 255 and target 0, the result
    // is 128, and alpha 0 keeps the target.
    for (int c = 0; c < 3; ++c) t[c] = static_cast<std::uint8_t>((o[c] * a + t[c] * (255 - a)) / 255);
    // Alpha values add and saturate at 255.
    t[3] = static_cast<std::uint8_t>(std::min(255, t[3] + a));
  }
}

int OsUtilImageToRgba(const platform::Image& image, RgbaImageRecord& out, bool keepOrder) {
  // Returns -1 for a null image, and when allocation fails leaves out with zero size. Otherwise it
  // returns 4 for a 32 bpp source and 3 for any other.
  if (image.IsNull()) return -1;
  const int width = image.Width(), height = image.Height();
  out.pixels = OsUtilAllocPixels(width, height);
  if (out.pixels == nullptr) {
    out.width = out.height = 0;
    EngRecordFailure(kEngReasonOutOfMemory);
    return -1;
  }
  out.width = width;
  out.height = height;
  const bool alpha = image.Bpp() == 32 && image.HasAlpha();
  for (int y = 0; y < height; ++y) {
    // Without keepOrder, rows are stored bottom-up, so source row 0 lands in the last row.
    std::uint8_t* to = out.Pixel(0, keepOrder ? y : height - 1 - y);
    for (int x = 0; x < width; ++x, to += 4) {
      const platform::Bgra p = image.GetBgra(x, y);
      to[0] = p.r;
      to[1] = p.g;
      to[2] = p.b;
      // Sources without alpha give opaque pixels.
      to[3] = alpha ? p.a : 255;
    }
  }
  return image.Bpp() == 32 ? 4 : 3;
}

}  // namespace engine
