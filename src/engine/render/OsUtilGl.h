#pragma once
// The picture helpers that ask OpenGL: XOR overlays and fitting a picture to
// the texture sides GL takes. The rest of the picture helpers, which never
// call GL, are in engine/image.
#include "engine/core/RgbaImageRecord.h"
#include "engine/image/OsUtilImage.h"
#include "platform/WinTypes.h"

namespace engine {

// ---- overlays: OsUtilGl.cpp ---------------------------------------------------

// Switches XOR drawing on (unless `noXor`) and answers the overlay colour:
// white for kinds 2 and 3, black for the others.
platform::COLORREF OsUtilOverlayColor(int kind, bool noXor);

// ---- textures: OsUtilGl.cpp ---------------------------------------------------

// Rescales the picture to the sides GlPowerOfTwoSize gives (further limited
// by `limit` when it is on); nothing when those are the current sides. Out
// of memory records reason 1 and leaves the image without pixels.
void OsUtilFitTextureSizeWithin(RgbaImageRecord& image, const TextureSizeLimit& limit);
// The same with the preferences' limit.
void OsUtilFitTextureSize(RgbaImageRecord& image);

// Copies the rectangle (all four edges inclusive) of the source into the
// destination, whose old pixels are freed first; fits the result when `fit`
// is set. A rectangle not inside the source is a fatal error. Out of memory
// records reason 1 and leaves the destination without pixels.
void OsUtilCropImage(const RgbaImageRecord& source, RgbaImageRecord& destination, const platform::RECT& rect,
                     bool fit);

}  // namespace engine
