// Outlines and drop shadows behind a picture (the shadow itself in
// SoftEdgesShadow.cpp).
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "imaging/OutlineCoverage.h"
#include "imaging/PixelOpsInternal.h"
#include "imaging/SoftEdges.h"
#include "imaging/SoftEdgesShadow.h"
#include "platform/drawing/Blit.h"
#include "platform/drawing/PixelMath.h"

namespace imaging {
namespace detail {

using platform::SIZE;
using std::uint8_t;

// The source pixels inside the shape: alpha above 0 (mode −1) or 255.
std::vector<uint8_t> InsideMask(const Image& src, SIZE region, int mode) {
  std::vector<uint8_t> inside(static_cast<std::size_t>(region.cx) * region.cy);
  // A 32-bit picture's alpha is its fourth byte; an 8-bit one is alphas.
  const int step = src.Bpp() == 8 ? 1 : 4, at = step - 1;
  for (int y = 0; y < region.cy; ++y) {
    const uint8_t* s = src.Row(y) + at;
    for (int x = 0; x < region.cx; ++x)
      inside[static_cast<std::size_t>(y) * region.cx + x] = mode == -1 ? s[x * step] != 0 : s[x * step] == 255;
  }
  return inside;
}

// Inside pixels with a 4-neighbour in the region that is not inside.
std::vector<uint8_t> EdgeMask(const std::vector<uint8_t>& inside, SIZE region) {
  const int w = region.cx, h = region.cy;
  std::vector<uint8_t> edge(inside.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      if (!inside[i]) continue;
      edge[i] = (x > 0 && !inside[i - 1]) || (x + 1 < w && !inside[i + 1]) ||
                (y > 0 && !inside[i - static_cast<std::size_t>(w)]) ||
                (y + 1 < h && !inside[i + static_cast<std::size_t>(w)]);
    }
  return edge;
}

// Marks every pixel within the box of radii (rx, ry) around a set pixel:
// a running count across rows, then down columns, so the cost does not
// grow with the radii.
std::vector<uint8_t> DilateByBox(const std::vector<uint8_t>& mask, SIZE region, int rx, int ry) {
  const int w = region.cx, h = region.cy;
  std::vector<uint8_t> across(mask.size()), result(mask.size());
  for (int y = 0; y < h; ++y) {
    const uint8_t* m = mask.data() + static_cast<std::size_t>(y) * w;
    uint8_t* out = across.data() + static_cast<std::size_t>(y) * w;
    int count = 0;
    for (int x = 0; x <= std::min(rx, w - 1); ++x) count += m[x];
    for (int x = 0; x < w; ++x) {
      if (x > 0 && x + rx < w) count += m[x + rx];
      if (x > 0 && x - rx - 1 >= 0) count -= m[x - rx - 1];
      out[x] = count > 0;
    }
  }
  std::vector<int> counts(static_cast<std::size_t>(w), 0);
  for (int y = 0; y <= std::min(ry, h - 1); ++y)
    for (int x = 0; x < w; ++x) counts[static_cast<std::size_t>(x)] += across[static_cast<std::size_t>(y) * w + x];
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int& count = counts[static_cast<std::size_t>(x)];
      if (y > 0 && y + ry < h) count += across[static_cast<std::size_t>(y + ry) * w + x];
      if (y > 0 && y - ry - 1 >= 0) count -= across[static_cast<std::size_t>(y - ry - 1) * w + x];
      result[static_cast<std::size_t>(y) * w + x] = count > 0;
    }
  }
  return result;
}

// Coverage c becomes the colour premultiplied by c, with alpha c, for the
// pixels of `area` (of a `width` pixels wide coverage), written into dst
// with the area's top-left at `to`.
void ColourCoverage(const std::uint8_t* coverage, int width, const platform::RECT& area, Image& dst,
                    platform::POINT to, platform::COLORREF color) {
  const unsigned b = platform::GetBValue(color), g = platform::GetGValue(color), r = platform::GetRValue(color);
  for (int y = area.top; y < area.bottom; ++y) {
    const uint8_t* c = coverage + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + area.left;
    uint8_t* p = dst.Row(to.y + y - area.top) + static_cast<std::ptrdiff_t>(to.x) * 4;
    for (int x = area.left; x < area.right; ++x, ++c, p += 4) ColourPixel(*c, b, g, r, p);
  }
}

}  // namespace detail

namespace {

using detail::Is32;
using platform::SIZE;
using std::uint8_t;

using detail::AddCoverage;
using detail::kFull;

// The second byte of each uncovered pixel with at least two covered
// neighbours gets the directions whose neighbour is not covered: 8 right,
// 4 left, 2 down, 1 up; a pixel covered only left and right (3) or only
// above and below (12) is a one-pixel gap and gets none.
void MarkEdgeDirections(Image& dst, SIZE region) {
  auto cover = [&](int x, int y) -> int {
    return x < 0 || y < 0 || x >= region.cx || y >= region.cy ? 0 : detail::PixelAt(dst, x, y)[0];
  };
  for (int y = 0; y < region.cy; ++y)
    for (int x = 0; x < region.cx; ++x) {
      uint8_t* p = detail::PixelAt(dst, x, y);
      if (p[0] != 0) continue;
      p[1] = static_cast<uint8_t>(detail::EdgeFlags(cover(x - 1, y), cover(x + 1, y), cover(x, y - 1), cover(x, y + 1)));
    }
}

void SmoothEdges(Image& dst, SIZE region) {
  const std::ptrdiff_t pitch = dst.Pitch();
  for (int y = 0; y < region.cy; ++y)
    for (int x = 0; x < region.cx; ++x) {
      uint8_t* p = detail::PixelAt(dst, x, y);
      const int flags = p[1];
      if (p[0] == kFull || flags == 0) continue;
      if (flags & 8) PnUtilSmoothEdgeRun(p, 4, pitch, x, region.cx, y, region.cy, +1);
      if (flags & 4) PnUtilSmoothEdgeRun(p, 4, pitch, x, region.cx, y, region.cy, -1);
      if (flags & 2) PnUtilSmoothEdgeRun(p, pitch, 4, y, region.cy, x, region.cx, +1);
      if (flags & 1) PnUtilSmoothEdgeRun(p, pitch, 4, y, region.cy, x, region.cx, -1);
    }
}

// Coverage c becomes the colour premultiplied by c, with alpha c.
void ColourCoverage(Image& dst, SIZE region, platform::COLORREF color) {
  const unsigned b = platform::GetBValue(color), g = platform::GetGValue(color), r = platform::GetRValue(color);
  for (int y = 0; y < region.cy; ++y) {
    uint8_t* p = dst.Row(y);
    for (int x = 0; x < region.cx; ++x, p += 4) detail::ColourPixel(p[0], b, g, r, p);
  }
}

void MakeOutline(const Image& src, Image& dst, SIZE region, int rx, int ry, platform::COLORREF color, int mode) {
  // Beyond the region's size a box footprint covers the whole region anyway.
  rx = std::clamp(rx, 0, region.cx);
  ry = std::clamp(ry, 0, region.cy);
  const std::vector<uint8_t> inside = detail::InsideMask(src, region, mode);
  const std::vector<uint8_t> stamped = detail::DilateByBox(detail::EdgeMask(inside, region), region, rx, ry);
  for (int y = 0; y < region.cy; ++y) {
    uint8_t* p = dst.Row(y);
    for (int x = 0; x < region.cx; ++x, p += 4) {
      const std::size_t i = static_cast<std::size_t>(y) * region.cx + x;
      std::memset(p, inside[i] || stamped[i] ? kFull : 0, 4);
    }
  }
  MarkEdgeDirections(dst, region);
  SmoothEdges(dst, region);
  ColourCoverage(dst, region, color);
}

}  // namespace

void PnUtilMakeOutlineOrShadow(const Image& src, Image& dst, int pairX, int pairY, platform::COLORREF color,
                               int modeOrBlur, OptionalSize size) {
  PnUtilMakeOutlineOrShadowPart(src, dst, pairX, pairY, color, modeOrBlur,
                                {0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}, size);
}

void PnUtilMakeOutlineOrShadowPart(const Image& src, Image& dst, int pairX, int pairY, platform::COLORREF color,
                                   int modeOrBlur, const platform::RECT& wanted, OptionalSize size) {
  if (!Is32(src) || !Is32(dst)) return;
  const SIZE region = detail::CommonRegion(src, dst, size);
  if (region.cx <= 0 || region.cy <= 0) return;
  // The halo is built in the destination, so a shared image is copied first.
  if (&src == &dst) {
    const Image copy(src);
    PnUtilMakeOutlineOrShadowPart(copy, dst, pairX, pairY, color, modeOrBlur, wanted, region);
    return;
  }
  // The outline is made whole: its smoothing runs along the steps of its
  // edge as far as they go.
  const platform::RECT area =
      modeOrBlur < 0 ? platform::RECT{0, 0, region.cx, region.cy}
                     : platform::RECT{std::clamp(wanted.left, 0, region.cx), std::clamp(wanted.top, 0, region.cy),
                                      std::clamp(wanted.right, 0, region.cx), std::clamp(wanted.bottom, 0, region.cy)};
  if (area.IsEmpty()) return;
  try {
    if (modeOrBlur >= 0)
      detail::MakeShadow(src, dst, region, pairX, pairY, color, modeOrBlur, area);
    else
      MakeOutline(src, dst, region, pairX, pairY, color, modeOrBlur);
  } catch (const std::bad_alloc&) {
    return;  // no room for the work masks: the picture goes without its halo
  }
  platform::AlphaBlendBits(dst, area, src, area, platform::BlendFunction{255, src.HasAlpha()});
}

namespace {

// The shadow of `src` (a 32-bit picture, or an 8-bit one of its alphas)
// for the wanted pixels, placed in dst as PnUtilBoxBlurPartInto places
// them, and `over` (lying on dst's pixels, or on src's when null) drawn
// over it.
void ShadowPartInto(const Image& src, const Image* over, Image& dst, int dx, int dy, platform::COLORREF color, int blur,
                    const platform::RECT& wanted, platform::POINT to, OptionalSize size, ShadowSumsAt sums) {
  if ((src.Bpp() != 8 && !Is32(src)) || !Is32(dst) || &src == &dst) return;
  const SIZE region = detail::RegionOf(src, size);
  const platform::RECT area{std::clamp(wanted.left, 0, region.cx), std::clamp(wanted.top, 0, region.cy),
                            std::clamp(wanted.right, 0, region.cx), std::clamp(wanted.bottom, 0, region.cy)};
  const platform::POINT shift{wanted.left - to.x, wanted.top - to.y};
  const platform::RECT placed{area.left - shift.x, area.top - shift.y, area.right - shift.x, area.bottom - shift.y};
  if (area.IsEmpty() || placed.left < 0 || placed.top < 0 || placed.right > dst.Width() || placed.bottom > dst.Height())
    return;
  // Without room for its work the picture goes without its shadow.
  const bool made = detail::MakeShadow(src, dst, region, dx, dy, color, std::max(blur, 0), area, shift, sums);
  detail::LayShapeOverHalo(dst, placed, made, src, area, over);
}

}  // namespace

void PnUtilMakeShadowPartInto(const Image& src, Image& dst, int dx, int dy, platform::COLORREF color, int blur,
                              const platform::RECT& wanted, platform::POINT to, OptionalSize size, ShadowSumsAt sums) {
  if (!Is32(src)) return;
  ShadowPartInto(src, nullptr, dst, dx, dy, color, blur, wanted, to, size, sums);
}

void PnUtilMakeShadowOfAlphasInto(const Image& alphas, const Image& over, Image& dst, int dx, int dy,
                                  platform::COLORREF color, int blur, const platform::RECT& wanted, platform::POINT to,
                                  ShadowSumsAt sums) {
  if (alphas.Bpp() != 8 || !Is32(over)) return;
  ShadowPartInto(alphas, &over, dst, dx, dy, color, blur, wanted, to, {}, sums);
}

void PnUtilSmoothEdgeRun(uint8_t* coverage, std::ptrdiff_t stepAlong, std::ptrdiff_t stepAcross, int posAlong,
                         int limitAlong, int posAcross, int limitAcross, int direction) {
  uint8_t* const p = coverage;
  const std::ptrdiff_t step = stepAlong * direction;
  const bool hasBefore = posAcross > 0, hasAfter = posAcross + 1 < limitAcross;
  auto inRange = [&](long long k) {
    const long long pos = posAlong + k * direction;
    return pos >= 0 && pos < limitAlong;
  };
  // Forward, while the lines beside the run stay covered.
  bool before = hasBefore, after = hasAfter;
  for (long long k = 1; inRange(k - 1); ++k) {
    uint8_t* q = p + (k - 1) * step;
    if (*q == kFull) {
      for (long long i = 0; i < k - 1; ++i) p[i * step] = 126;
      break;
    }
    if (before && q[-stepAcross] != kFull) before = false;
    if (after && q[stepAcross] != kFull) after = false;
    if (!before && !after) {
      const auto m = static_cast<long long>(static_cast<double>(k) / 1.618);
      for (long long i = 0; i < m; ++i) AddCoverage(p[i * step]);
      const auto m2 = static_cast<long long>(static_cast<double>(m) / 1.618);
      for (long long i = 0; i < m2; ++i) AddCoverage(p[i * step]);
      break;
    }
  }
  *p = 127;
  // Backward, along a covered run with an empty line on one side.
  if (!hasBefore || !hasAfter) return;
  const uint8_t beforeCover = p[-stepAcross], afterCover = p[stepAcross];
  std::ptrdiff_t side;
  if (beforeCover == 0 && afterCover == kFull)
    side = -stepAcross;
  else if (afterCover == 0 && beforeCover == kFull)
    side = stepAcross;
  else
    return;
  for (long long n = 0;; ++n) {
    if (!inRange(-n) || !inRange(-(n + 1))) return;
    if (p[-n * step + side] != 0) return;
    if (p[-(n + 1) * step] == kFull) continue;
    for (long long i = 1; i <= n; ++i) AddCoverage(p[-i * step + side]);
    const auto m = static_cast<long long>(static_cast<double>(n + 1) / 3.618);
    if (m < n - m)
      for (long long i = m + 1; i <= n - m; ++i) AddCoverage(p[-i * step + side]);
    return;
  }
}

}  // namespace imaging
