#pragma once
// Breaks in a picture's lines, measured against the same drawing made four
// times as large and reduced: each drawing is made with its lines and
// without them, so that the pixels its lines cover are those that differ.
// A pixel the reduced drawing's lines cover with no line pixel of the
// picture within one pixel is missed; missed pixels that touch form one
// break.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/drawing/Image.h"

namespace testsupport {

struct OutlineGaps {
  int reference = 0;     // pixels the reduced drawing's lines cover
  int missed = 0;        // of those, pixels with no line pixel near them
  int longestBreak = 0;  // the most missed pixels touching one another
  std::vector<platform::POINT> missedAt;
};

// The picture with the missed pixels in red, for people to look at.
inline platform::Image MarkMissed(const platform::Image& picture, const OutlineGaps& gaps) {
  platform::Image marked = picture;
  for (const platform::POINT& p : gaps.missedAt) marked.SetBgra(p.x, p.y, platform::Bgra{0, 0, 255, 255});
  return marked;
}

// Whether the pixel's colour differs by more than `levels` in a channel
// (or in alpha).
inline bool PixelsDiffer(const platform::Image& a, const platform::Image& b, int x, int y, int levels) {
  const platform::Bgra p = a.GetBgra(x, y), q = b.GetBgra(x, y);
  return std::abs(p.b - q.b) > levels || std::abs(p.g - q.g) > levels || std::abs(p.r - q.r) > levels ||
         std::abs(p.a - q.a) > levels;
}

// `lined` and `bare`: the picture with and without its lines; `reduced`
// and `reducedBare`: the drawing made four times as large and reduced to
// the picture's size, with and without. A reduced pixel counts as covered
// when its line share changes it by more than half of what one pixel of
// the large drawing in sixteen changes it by, a dark line on white: the
// faintest trace a line leaves. The pixels along the picture's edges are
// not measured: the picture's pixel nearest a line that the reduced
// drawing shows faintly there may lie outside it. All four are of one
// size.
inline OutlineGaps MeasureOutlineGaps(const platform::Image& lined, const platform::Image& bare,
                                      const platform::Image& reduced, const platform::Image& reducedBare) {
  OutlineGaps gaps;
  const int w = lined.Width(), h = lined.Height();
  if (bare.Width() != w || reduced.Width() != w || reducedBare.Width() != w || bare.Height() != h ||
      reduced.Height() != h || reducedBare.Height() != h) {
    gaps.missed = gaps.longestBreak = -1;
    return gaps;
  }
  std::vector<char> line(static_cast<std::size_t>(w) * h), missed(line.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) line[static_cast<std::size_t>(y) * w + x] = PixelsDiffer(lined, bare, x, y, 0);
  const auto lineNear = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < w && ny < h && line[static_cast<std::size_t>(ny) * w + nx]) return true;
      }
    return false;
  };
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      if (!PixelsDiffer(reduced, reducedBare, x, y, 8)) continue;
      ++gaps.reference;
      if (lineNear(x, y)) continue;
      ++gaps.missed;
      gaps.missedAt.push_back({x, y});
      missed[static_cast<std::size_t>(y) * w + x] = 1;
    }
  // The breaks: groups of missed pixels touching at sides or corners.
  std::vector<int> stack;
  for (std::size_t start = 0; start < missed.size(); ++start) {
    if (!missed[start]) continue;
    int size = 0;
    missed[start] = 0;
    stack.assign(1, static_cast<int>(start));
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      ++size;
      const int x = at % w, y = at / w;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const std::size_t next = static_cast<std::size_t>(ny) * w + nx;
          if (!missed[next]) continue;
          missed[next] = 0;
          stack.push_back(static_cast<int>(next));
        }
    }
    gaps.longestBreak = std::max(gaps.longestBreak, size);
  }
  return gaps;
}

}  // namespace testsupport
