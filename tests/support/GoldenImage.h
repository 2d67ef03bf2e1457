#pragma once
// Comparing a rendered image with a golden one kept in the source tree.
#include <climits>
#include <cstdlib>

#include "platform/drawing/Image.h"

namespace testsupport {

// What a comparison counts a picture that cannot be compared at all (no
// pixels, or a size other than the golden's): more than any tolerance.
constexpr int kPicturesNotComparable = INT_MAX;

namespace detail {

// The pixels of `from` that match no pixel of `to` at their place nor at a
// neighbour within `levels` in each channel compared.
inline int PixelsUnmatched(const platform::Image& from, const platform::Image& to, int levels, bool alpha) {
  int off = 0;
  for (int y = 0; y < from.Height(); ++y)
    for (int x = 0; x < from.Width(); ++x) {
      const platform::Bgra a = from.GetBgra(x, y);
      bool matched = false;
      for (int dy = -1; dy <= 1 && !matched; ++dy)
        for (int dx = -1; dx <= 1 && !matched; ++dx) {
          if (!to.Contains(x + dx, y + dy)) continue;
          const platform::Bgra g = to.GetBgra(x + dx, y + dy);
          matched = std::abs(a.b - g.b) <= levels && std::abs(a.g - g.g) <= levels &&
                    std::abs(a.r - g.r) <= levels && (!alpha || std::abs(a.a - g.a) <= levels);
        }
      off += matched ? 0 : 1;
    }
  return off;
}

}  // namespace detail

// The pixels that differ at all between two pictures of one size (alpha
// too); `kPicturesNotComparable` for pictures of different sizes.
inline int PixelsDiffering(const platform::Image& a, const platform::Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return kPicturesNotComparable;
  int off = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) off += a.GetBgra(x, y) == b.GetBgra(x, y) ? 0 : 1;
  return off;
}

// The number of pixels that differ between the two pictures, counted both
// ways: a pixel of either picture that matches the other neither at its
// place nor at a neighbour (edges may move by a pixel between rasterisers)
// within `levels` in every channel. A stroke that is missing from one
// picture counts as much as one that was added. Pictures of different
// sizes, or without pixels, are `kPicturesNotComparable`.
inline int PixelsOffGolden(const platform::Image& actual, const platform::Image& golden, int levels = 3,
                           bool compareAlpha = true) {
  if (actual.IsNull() || golden.IsNull() || actual.Width() <= 0 || actual.Height() <= 0 ||
      actual.Width() != golden.Width() || actual.Height() != golden.Height())
    return kPicturesNotComparable;
  return detail::PixelsUnmatched(actual, golden, levels, compareAlpha) +
         detail::PixelsUnmatched(golden, actual, levels, compareAlpha);
}

}  // namespace testsupport
