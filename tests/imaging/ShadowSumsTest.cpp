// A drop shadow made a strip at a time, as a scrolled window makes the rows
// it shows anew, from parts of a shape's whole picture (each part's pixels
// the whole's where the strip reads them, as a window's alphas kept around
// it are): the blur's column sums kept from the strip before slide on from
// there, and every strip is the whole shadow's pixels whatever changed in
// between: the direction, the columns, the part the source is, the shadow's
// move, colour or blur.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/SoftEdges.h"
#include "ImageTestSupport.h"
#include "support/WorkerThreads.h"

namespace {

using imaging::ShadowSums;
using platform::COLORREF;
using platform::Image;
using platform::RECT;
using testsupport::GetPx;
using testsupport::Px;
using testsupport::SetPx;

// A shape's picture: a turned oval with a soft rim and a ring of holes,
// premultiplied, on a transparent picture (rows without it on purpose:
// the blur skips their columns).
Image Shape(int w, int h) {
  Image image(w, h, 32, true);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double px = x + 0.5 - w / 2.0, py = y + 0.5 - h / 2.0;
      const double u = (px * 0.9 + py * 0.2) / (w * 0.42), v = (py * 0.9 - px * 0.2) / (h * 0.4);
      const double d = u * u + v * v;
      if (d >= 1 || (d > 0.3 && d < 0.35 && (x / 9 + y / 13) % 3 == 0)) continue;
      const int a = d > 0.9 ? static_cast<int>((1 - d) * 2550) : 255;
      SetPx(image, x, y, Px{(x * 7 % 256) * a / 255, (y * 3 % 256) * a / 255, 90 * a / 255, a});
    }
  return image;
}

// The pixels `place` (frame pixels, inside the whole picture) of the whole
// picture, with `junk` rows and columns along the sides that lie inside
// the whole holding something else: a part drawn on its own comes out a
// shade apart near where it is cut.
Image PartOf(const Image& whole, const RECT& place, int junk) {
  Image part(place.Width(), place.Height(), 32, true);
  for (int y = 0; y < part.Height(); ++y)
    for (int x = 0; x < part.Width(); ++x) {
      const int fx = place.left + x, fy = place.top + y;
      const bool cut = (x < junk && place.left > 0) || (y < junk && place.top > 0) ||
                       (part.Width() - x <= junk && place.right < whole.Width()) ||
                       (part.Height() - y <= junk && place.bottom < whole.Height());
      SetPx(part, x, y, cut ? Px{9, 200, 3, 250} : GetPx(whole, fx, fy));
    }
  return part;
}

struct Shadow {
  int dx, dy, blur;
  COLORREF colour;
};

// One strip: the frame pixels `wanted` of the shadow, made from the part
// `source` of the whole picture (its cut sides `junk` pixels off, whose
// pixels then are not the frame's), with the sums given.
struct Strip {
  std::string what;
  RECT wanted;
  RECT source;
  int junk = 0;
  Shadow shadow;
  bool slides = false;  // whether it should slide on from the sums before
};

class ShadowSumsTest : public testing::Test {
 public:
  static constexpr int kWidth = 300, kHeight = 700;

 protected:
  Image whole_ = Shape(kWidth, kHeight);

  // The whole picture's shadow (the shape over it), as each strip must make
  // its pixels.
  Image WholeShadow(const Shadow& s) const {
    Image out(kWidth, kHeight, 32, true);
    imaging::PnUtilMakeOutlineOrShadow(whole_, out, s.dx, s.dy, s.colour, s.blur);
    return out;
  }

  // Makes the strip with the sums; the pixels of it that differ from the
  // whole shadow's.
  int Make(const Strip& strip, ShadowSums& sums) const {
    const Image source = PartOf(whole_, strip.source, strip.junk);
    const RECT& w = strip.wanted;
    Image out(w.Width(), w.Height(), 32, true);
    const RECT inSource{w.left - strip.source.left, w.top - strip.source.top, w.right - strip.source.left,
                        w.bottom - strip.source.top};
    const Shadow& s = strip.shadow;
    imaging::PnUtilMakeShadowPartInto(source, out, s.dx, s.dy, s.colour, s.blur, inSource, {0, 0}, {},
                                      {&sums, {strip.source.left, strip.source.top}, strip.junk == 0});
    const Image expected = WholeShadow(s);
    int off = 0;
    for (int y = 0; y < w.Height(); ++y)
      for (int x = 0; x < w.Width(); ++x) off += GetPx(out, x, y) != GetPx(expected, w.left + x, w.top + y);
    return off;
  }
};

// The part a window shows around it: `reach` more on each side, cut to the
// whole picture.
RECT Around(const RECT& window, int reach, int junk = 0) {
  return {std::max(window.left - reach - junk, 0), std::max(window.top - reach - junk, 0),
          std::min(window.right + reach + junk, ShadowSumsTest::kWidth),
          std::min(window.bottom + reach + junk, ShadowSumsTest::kHeight)};
}

TEST_F(ShadowSumsTest, EveryStripIsTheWholeShadowsAndAScrollSlidesOnFromTheStripBefore) {
  const testsupport::ScopedWorkerThreads threads(2);
  const Shadow far{7, 9, 90, platform::MakeRgb(30, 60, 90)};
  const int reach = 90 + 9;  // the blur and the move
  const int step = 24, top = 150, high = 160;
  std::vector<Strip> strips;
  // The whole window first, from a part cut with junk along its sides.
  const RECT first{0, top, kWidth, top + high};
  strips.push_back({"the window whole", first, Around(first, reach, 8), 8, far, false});
  // Down a step at a time: each strip the window's new rows at its foot.
  int at = top;
  for (int k = 0; k < 4; ++k) {
    at += step;
    const RECT window{0, at, kWidth, at + high};
    strips.push_back({"down", {0, at + high - step, kWidth, at + high}, Around(window, reach), 0, far, true});
  }
  // Down from a part whose first row (which the sums hold, the strip does
  // not read) is not the frame's: summed anew, then slid on.
  for (int k = 0; k < 2; ++k) {
    at += step;
    const RECT wanted{0, at + high - step, kWidth, at + high};
    const RECT source{0, wanted.top - 1 - far.blur - far.dy, kWidth, wanted.bottom + reach + 1};
    strips.push_back({"down, from a part cut with its first row off", wanted, source, k == 0 ? 1 : 0, far, k > 0});
  }
  // Up: far from the last strip's rows at first, then near.
  for (int k = 0; k < 3; ++k) {
    at -= step;
    const RECT window{0, at, kWidth, at + high};
    strips.push_back({"up", {0, at, kWidth, at + step}, Around(window, reach), 0, far, k > 0});
  }
  // Other columns: summed anew, then slid on.
  for (int k = 0; k < 2; ++k) {
    at -= step;
    const RECT window{160, at, 220, at + high};
    strips.push_back({"up, narrower", {160, at, 220, at + step}, Around(window, reach), 0, far, k > 0});
  }
  // A part cut just where the strip's reads end, above the rows the sums
  // hold: they must not be slid on from.
  {
    const RECT wanted{160, at - step, 220, at};
    const RECT source{0, wanted.top - reach, kWidth, std::min(wanted.bottom + reach, kHeight)};
    strips.push_back({"from a part cut shorter", wanted, source, 0, far, false});
    at -= step;
  }
  // Another colour, move or blur with the same sums: made anew.
  const RECT wanted{160, at - step, 220, at};
  const RECT source = Around({160, at - step, 220, at - step + high}, reach + 20);
  strips.push_back({"another colour", wanted, source, 0, {7, 9, 90, platform::MakeRgb(200, 10, 10)}, false});
  strips.push_back({"another move", wanted, source, 0, {5, 9, 90, platform::MakeRgb(200, 10, 10)}, false});
  strips.push_back({"another blur", wanted, source, 0, {5, 9, 100, platform::MakeRgb(200, 10, 10)}, false});
  // A source lying elsewhere in the frame holding the same pixels: slid on.
  strips.push_back({"the same again from a larger part", wanted,
                    Around({160, at - step, 220, at - step + high}, reach + 40), 0,
                    {5, 9, 100, platform::MakeRgb(200, 10, 10)}, true});

  ShadowSums sums;
  for (const Strip& strip : strips) {
    SCOPED_TRACE(strip.what + ", rows " + std::to_string(strip.wanted.top) + " to " +
                 std::to_string(strip.wanted.bottom));
    EXPECT_EQ(Make(strip, sums), 0);
    // The blur's window at the strip's first row, within the source.
    const int r = strip.shadow.blur, firstRow = strip.wanted.top - strip.source.top;
    const int window = std::min(firstRow + r, strip.source.Height() - 1) - std::max(firstRow - r, 0) + 1;
    // Slid on: the rows between the last strip's last row and this one's
    // first, twice (in and out).
    if (strip.slides)
      EXPECT_LE(sums.RowsSummed(), 4 * step);
    else
      EXPECT_EQ(sums.RowsSummed(), window);
  }
  EXPECT_FALSE(sums.Empty());
  EXPECT_GT(sums.Bytes(), 0u);
}

// A window tall enough to be cut into bands on several threads leaves the
// last band's sums: the strip below it slides on from them.
TEST_F(ShadowSumsTest, TheLastBandsSumsAreLeftForTheStripBelow) {
  const testsupport::ScopedWorkerThreads threads(3);
  constexpr int kW = 64, kH = 24000;
  const Image shape = Shape(kW, kH);
  const Shadow near{-3, 4, 12, platform::MakeRgb(10, 10, 10)};
  Image expected(kW, kH, 32, true);
  imaging::PnUtilMakeOutlineOrShadow(shape, expected, near.dx, near.dy, near.colour, near.blur);
  ShadowSums sums;
  const auto make = [&](const RECT& wanted) {
    Image out(wanted.Width(), wanted.Height(), 32, true);
    imaging::PnUtilMakeShadowPartInto(shape, out, near.dx, near.dy, near.colour, near.blur, wanted, {0, 0}, {},
                                      {&sums, {0, 0}, true});
    int off = 0;
    for (int y = 0; y < wanted.Height(); ++y)
      for (int x = 0; x < wanted.Width(); ++x) off += GetPx(out, x, y) != GetPx(expected, x, wanted.top + y);
    return off;
  };
  EXPECT_EQ(make({0, 100, kW, 22000}), 0);
  EXPECT_EQ(make({0, 22000, kW, 22030}), 0);
  EXPECT_LE(sums.RowsSummed(), 2);
}

}  // namespace
