/*
 * Gives the overlay colour and fits pictures to GL's texture sides. OsUtilFitTextureCopy rounds
 * each side with GlPowerOfTwoSize, caps it by the limit and scales into a new buffer, leaving the
 * source untouched. OsUtilFitTextureSizeWithin swaps that copy in only when one was made.
 * OsUtilCropImage copies a rectangle row by row and can then fit it the same way.
 */
#include "engine/render/OsUtilGl.h"

#include <algorithm>
#include <cstring>

#include "engine/core/EngAlloc.h"
#include "engine/core/EngRuntime.h"
#include "engine/render/GlLayer.h"

namespace engine {

// ---- overlays -------------------------------------------------------------------

platform::COLORREF OsUtilOverlayColor(int kind, bool noXor) {
  if (!noXor) GlSetXorDrawing(true);
  return kind == 2 || kind == 3 ? platform::MakeRgb(255, 255, 255) : platform::MakeRgb(0, 0, 0);
}

// ---- textures -------------------------------------------------------------------

TextureFit OsUtilFitTextureCopy(const RgbaImageRecord& image, const TextureSizeLimit& limit,
                                RgbaImageRecord& fitted) {
  fitted = RgbaImageRecord{};
  // A picture without pixels or with a side of zero or less counts as fitting, so nothing is
  // allocated and nothing needs freeing.
  if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return TextureFit::kAlreadyFits;
  int width = 0, height = 0;
  GlPowerOfTwoSize(image.width, width);
  GlPowerOfTwoSize(image.height, height);
  if (limit.on) {
    // A side limit of zero or less leaves that side at its power-of-two size.
    if (limit.maxWidth > 0) width = std::min(width, limit.maxWidth);
    if (limit.maxHeight > 0) height = std::min(height, limit.maxHeight);
  }
  // The comparison comes after the cap, so a picture already at the capped sides needs no copy.
  if (width == image.width && height == image.height) return TextureFit::kAlreadyFits;
  std::uint8_t* scaled = OsUtilAllocPixels(width, height);
  if (scaled == nullptr) return TextureFit::kOutOfMemory;
  if (GlScaleImage(kGlFormatRgba, image.width, image.height, kGlTypeUnsignedByte, image.pixels, width, height,
                   scaled) != 0) {
    // The scaled buffer is freed on failure so that `fitted` stays empty.
    EngFree(scaled);
    return TextureFit::kCannotScale;
  }
  fitted = RgbaImageRecord{width, height, scaled};
  return TextureFit::kFitted;
}

void OsUtilFitTextureSizeWithin(RgbaImageRecord& image, const TextureSizeLimit& limit) {
  // Out of memory, or a picture GL cannot scale, keeps the picture as it was.
  RgbaImageRecord fitted;
  const TextureFit fit = OsUtilFitTextureCopy(image, limit, fitted);
  // Only running out of memory is recorded; a picture GL cannot scale returns without a record.
  if (fit == TextureFit::kOutOfMemory) EngRecordFailure(kEngReasonOutOfMemory);
  if (fit != TextureFit::kFitted) return;
  // The old pixels are freed before the copy's buffer is taken over, and `image` now owns it.
  OsUtilFreeImage(image);
  image = fitted;
}

void OsUtilFitTextureSize(RgbaImageRecord& image) { OsUtilFitTextureSizeWithin(image, EngTextureSizeLimit()); }

void OsUtilCropImage(const RgbaImageRecord& source, RgbaImageRecord& destination, const platform::RECT& rect,
                     bool fit) {
  ENG_FATAL_IF(rect.left < 0 || rect.top < 0 || rect.right >= source.width || rect.bottom >= source.height ||
               rect.right < rect.left || rect.bottom < rect.top || source.pixels == nullptr);
  OsUtilFreeImage(destination);
  // The edges are inclusive: left 2 and right 5 give a width of 4.
  const int width = rect.right - rect.left + 1, height = rect.bottom - rect.top + 1;
  destination.width = width;
  destination.height = height;
  destination.pixels = OsUtilAllocPixels(width, height);
  if (destination.pixels == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return;
  }
  for (int y = 0; y < height; ++y)
    std::memcpy(destination.Pixel(0, y), source.Pixel(rect.left, rect.top + y), static_cast<std::size_t>(width) * 4);
  if (fit) OsUtilFitTextureSize(destination);
}

}  // namespace engine
