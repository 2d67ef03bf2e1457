#pragma once
// The picture helpers that ask OpenGL: XOR overlays and fitting a picture to
// the texture sides GL takes. The rest of the picture helpers, which never
// call GL, are in engine/image.
#include "engine/core/RgbaImageRecord.h"
#include "engine/image/OsUtilImage.h"
#include "platform/drawing/WinTypes.h"

namespace engine {

// ---- overlays: OsUtilGl.cpp ---------------------------------------------------

// Switches XOR drawing on (unless `noXor`) and answers the overlay colour:
// white for kinds 2 and 3, black for the others.
platform::COLORREF OsUtilOverlayColor(int kind, bool noXor);

// ---- textures: OsUtilGl.cpp ---------------------------------------------------

// What fitting a copy of a picture gave.
enum class TextureFit {
  kAlreadyFits,  // the picture has the sides already: nothing made
  kFitted,       // a new rescaled copy
  kCannotScale,  // GL could not scale it: nothing made
  kOutOfMemory,  // nothing made (and nothing recorded: the caller decides)
};
// A new copy of the picture at the sides GlPowerOfTwoSize gives (further
// limited by `limit` when it is on) into `fitted`, which the caller frees;
// the picture itself never changes, so that what a scene keeps does not
// depend on what was drawn or on memory running out.
TextureFit OsUtilFitTextureCopy(const RgbaImageRecord& image, const TextureSizeLimit& limit,
                                RgbaImageRecord& fitted);
// The picture replaced by its fitted copy; when no copy is made (out of
// memory: reason 1 recorded) it stays as it was, pixels and sides.
void OsUtilFitTextureSizeWithin(RgbaImageRecord& image, const TextureSizeLimit& limit);
// The same with the preferences' limit.
void OsUtilFitTextureSize(RgbaImageRecord& image);

// Copies the rectangle (all four edges inclusive) of the source into the
// destination, whose old pixels are freed first; fits the result when `fit`
// is set. A rectangle not inside the source is a fatal error. Out of memory
// records reason 1 and leaves the destination without pixels (or, when only
// the fitting ran out, with the crop unfitted).
void OsUtilCropImage(const RgbaImageRecord& source, RgbaImageRecord& destination, const platform::RECT& rect,
                     bool fit);

}  // namespace engine
