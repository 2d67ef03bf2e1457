#pragma once
// How wide a picture's lines are, measured as a person compares two prints:
// the ink on the page, the pixels of one line colour, the width of the dark
// runs across the lines, and where two pictures of one page differ once
// each pixel is seen with its neighbours. Pictures of one page at different sizes compare by these,
// where no two rasterisations agree pixel for pixel.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/drawing/Image.h"
#include "platform/drawing/WinTypes.h"

namespace testsupport {

inline int Luminance(const platform::Image& image, int x, int y) {
  const platform::Bgra p = image.GetBgra(x, y);
  return (p.r * 299 + p.g * 587 + p.b * 114) / 1000;
}

// The darkness on the picture, in pixels of black.
inline double Ink(const platform::Image& image) {
  double ink = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) ink += (255 - Luminance(image, x, y)) / 255.0;
  return ink;
}

// The pixels of one colour in a part of the picture: the lines drawn in a
// colour nothing else there takes, unblended. A channel may be one off, as
// GL rounds a colour given in parts of one.
inline int PixelsOfColour(const platform::Image& image, platform::COLORREF colour, const platform::RECT& part) {
  const platform::Bgra wanted = platform::Bgra::FromColorRef(colour);
  const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
  int n = 0;
  for (int y = std::max(part.top, 0); y < std::min(part.bottom, image.Height()); ++y)
    for (int x = std::max(part.left, 0); x < std::min(part.right, image.Width()); ++x) {
      const platform::Bgra p = image.GetBgra(x, y);
      n += near(p.r, wanted.r) && near(p.g, wanted.g) && near(p.b, wanted.b) ? 1 : 0;
    }
  return n;
}

// How wide the lines are across: the middle of the lengths of the dark
// runs along every third row.
inline int LineWidthAcross(const platform::Image& image) {
  std::vector<int> runs;
  for (int y = 0; y < image.Height(); y += 3) {
    int run = 0;
    for (int x = 0; x <= image.Width(); ++x) {
      if (x < image.Width() && Luminance(image, x, y) < 128) {
        ++run;
      } else if (run > 0) {
        runs.push_back(run);
        run = 0;
      }
    }
  }
  if (runs.empty()) return 0;
  std::nth_element(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2), runs.end());
  return runs[runs.size() / 2];
}

// Each k × k block's average: a large picture seen at a k-th of its size.
inline platform::Image Reduced(const platform::Image& image, int k) {
  platform::Image out(image.Width() / k, image.Height() / k, 32, false);
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) {
      int sum[3] = {0, 0, 0};
      for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
          const platform::Bgra p = image.GetBgra(x * k + i, y * k + j);
          sum[0] += p.b, sum[1] += p.g, sum[2] += p.r;
        }
      const int n = k * k;
      out.SetBgra(x, y, {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                         static_cast<std::uint8_t>(sum[2] / n), 255});
    }
  return out;
}

// Pixels whose darkness over their 3 × 3 neighbourhood differs by more
// than an eighth: where a line is missing, moved or of another width, not
// where one of the same place and width falls on another pixel's edge.
inline int BlurredOff(const platform::Image& a, const platform::Image& b) {
  const auto blurred = [](const platform::Image& image, int x, int y) {
    int sum = 0;
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        sum += Luminance(image, std::clamp(x + i, 0, image.Width() - 1), std::clamp(y + j, 0, image.Height() - 1));
    return sum / 9;
  };
  int off = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) off += std::abs(blurred(a, x, y) - blurred(b, x, y)) > 32 ? 1 : 0;
  return off;
}

}  // namespace testsupport
