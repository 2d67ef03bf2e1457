#pragma once
// The outline's coverage, shared by the outline of a whole picture
// (SoftEdgesOutline.cpp) and of a part of one (SoftEdgesOutlinePart.cpp):
// which pixels are inside the shape, its edge pixels, their footprints.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/PixelOps.h"
#include "platform/drawing/Blit.h"

namespace imaging::detail {

constexpr std::uint8_t kFull = 255;
// Coverage grows in steps of 63 but stays below full, so a graded pixel is
// never taken for a painted one.
inline void AddCoverage(std::uint8_t& c) { c = static_cast<std::uint8_t>(std::min(254, c + 63)); }

// The edge directions of an uncovered pixel from its four neighbours'
// coverages: with at least two covered (their sum 256 or more), the
// directions whose neighbour is not covered (8 right, 4 left, 2 down, 1
// up), none for a one-pixel gap (covered only left and right, or only
// above and below); none otherwise.
inline int EdgeFlags(int left, int right, int up, int down) {
  if (left + right + up + down < 256) return 0;
  int flags = 15;
  if (left == kFull) flags &= ~4;
  if (right == kFull) flags &= ~8;
  if (up == kFull) flags &= ~1;
  if (down == kFull) flags &= ~2;
  return flags == 12 || flags == 3 ? 0 : flags;
}

// The colour premultiplied by coverage c, with alpha c (0 for none).
inline void ColourPixel(unsigned c, unsigned b, unsigned g, unsigned r, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(b * c / 255);
  out[1] = static_cast<std::uint8_t>(g * c / 255);
  out[2] = static_cast<std::uint8_t>(r * c / 255);
  out[3] = static_cast<std::uint8_t>(c);
}

// The source pixels of the region inside the shape: alpha above 0 (mode
// −1) or 255; a byte a pixel, row by row. The source is a 32-bit picture,
// or an 8-bit picture of its alphas.
std::vector<std::uint8_t> InsideMask(const Image& src, platform::SIZE region, int mode);
// Inside pixels with a 4-neighbour in the region that is not inside.
std::vector<std::uint8_t> EdgeMask(const std::vector<std::uint8_t>& inside, platform::SIZE region);
// Marks every pixel within the box of radii (rx, ry) around a set pixel.
std::vector<std::uint8_t> DilateByBox(const std::vector<std::uint8_t>& mask, platform::SIZE region, int rx, int ry);
// Coverage c becomes the colour premultiplied by c, with alpha c, for the
// pixels of `area` (of a `width` pixels wide coverage), written into dst
// with the area's top-left at `to`.
void ColourCoverage(const std::uint8_t* coverage, int width, const platform::RECT& area, Image& dst,
                    platform::POINT to, platform::COLORREF color);

// The shape laid over its halo's pixels at `placed` in dst: `over` (lying
// on dst's pixels) where given, else src's pixels `from`. Without room for
// the halo's work (`made` false) those pixels are cleared first: the
// picture goes without its halo.
inline void LayShapeOverHalo(Image& dst, const platform::RECT& placed, bool made, const Image& src,
                             const platform::RECT& from, const Image* over) {
  if (!made)
    for (int y = placed.top; y < placed.bottom; ++y)
      std::memset(dst.Row(y) + static_cast<std::ptrdiff_t>(placed.left) * 4, 0,
                  static_cast<std::size_t>(placed.Width()) * 4);
  if (over != nullptr)
    platform::AlphaBlendBits(dst, placed, *over, placed, platform::BlendFunction{255, over->HasAlpha()});
  else
    platform::AlphaBlendBits(dst, placed, src, from, platform::BlendFunction{255, src.HasAlpha()});
}

}  // namespace imaging::detail
