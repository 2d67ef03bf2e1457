/*
 * Checks the blits of Blit.h and the Dc calls against formulas recomputed here, pixel by pixel,
 * from seeded random images. Halftone stretching is compared with a floating-point area mean
 * within half a level, and on large blocks with an exact integer mean rounded halves up. Nearest
 * stretching is compared with the pixel under each centre. Blending is checked against the
 * premultiplied source-over formula with a constant alpha, per pixel or flat. Each call is also
 * shown to refuse unsupported depths and out-of-range or empty source blocks, and the Dc test sets
 * its stretch mode before each StretchBlt, since the calls read that mode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/drawing/Blit.h"
#include "platform/drawing/Dc.h"
#include "platform/drawing/Image.h"

namespace {

using namespace platform;

// Seeded, so each run draws the same bytes. With premultiplied set, each colour is taken mod a + 1
// so it never exceeds alpha; a = 0, for example, forces all three colours to 0.
Image Random32(int w, int h, unsigned seed, bool premultiplied) {
  Image image(w, h, 32, true);
  std::mt19937 random(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Bgra p{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
             static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
      if (premultiplied) {
        p.b = static_cast<std::uint8_t>(p.b % (p.a + 1));
        p.g = static_cast<std::uint8_t>(p.g % (p.a + 1));
        p.r = static_cast<std::uint8_t>(p.r % (p.a + 1));
      }
      image.SetBgra(x, y, p);
    }
  return image;
}

// Maps channel index 0, 1, 2, 3 to b, g, r, a, the order the tests loop over.
std::uint8_t Channel(const Bgra& p, int c) { return c == 0 ? p.b : c == 1 ? p.g : c == 2 ? p.r : p.a; }

// Area-weighted mean of the source under destination pixel (x, y), from
// the overlap of real-valued pixel squares.
double AreaMean(const Image& src, const RECT& s, const RECT& d, int x, int y, int c) {
  // sx and sy are source pixels per destination pixel, and destination pixel x spans [x0, x1) in
  // source coordinates. For example, 13 onto 5 gives sx = 2.6, so pixel 1 spans [2.6, 5.2) and
  // weighs source columns 2 to 5 by 0.4, 1, 1 and 0.2.
  const double sx = static_cast<double>(s.Width()) / d.Width(), sy = static_cast<double>(s.Height()) / d.Height();
  const double x0 = s.left + (x - d.left) * sx, x1 = x0 + sx, y0 = s.top + (y - d.top) * sy, y1 = y0 + sy;
  double sum = 0;
  for (int j = static_cast<int>(std::floor(y0)); j < y1; ++j)
    for (int i = static_cast<int>(std::floor(x0)); i < x1; ++i) {
      const double wx = std::min<double>(i + 1, x1) - std::max<double>(i, x0);
      const double wy = std::min<double>(j + 1, y1) - std::max<double>(j, y0);
      if (wx > 0 && wy > 0) sum += wx * wy * Channel(src.GetBgra(i, j), c);
    }
  // The weights sum to the area sx × sy, so dividing by it turns the weighted sum into a mean.
  return sum / (sx * sy);
}

TEST(StretchBits, HalftoneIsTheAreaWeightedMean) {
  const Image src = Random32(13, 9, 1, false);
  struct Case {
    RECT s, d;
  } const cases[] = {
      {{0, 0, 13, 9}, {0, 0, 5, 4}},    // shrink by uneven factors
      {{2, 1, 11, 8}, {3, 2, 9, 9}},    // part of the source, shrink across, stretch down
      {{0, 0, 4, 3}, {1, 1, 11, 10}},   // enlarge
      {{0, 0, 12, 9}, {0, 0, 4, 3}},    // an integer factor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.d.Width() << " x " << c.d.Height());
    Image dst(12, 11, 32, true);
    ASSERT_TRUE(StretchBits(dst, c.d, src, c.s, StretchMode::kHalftone));
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool inside = x >= c.d.left && x < c.d.right && y >= c.d.top && y < c.d.bottom;
        for (int ch = 0; ch < 4; ++ch) {
          const double expected = inside ? AreaMean(src, c.s, c.d, x, y, ch) : 0;
          // A tolerance of half a level plus a small margin accepts either rounding of the exact
          // mean. Pixels outside the block are expected to keep 0.
          ASSERT_NEAR(Channel(dst.GetBgra(x, y), ch), expected, 0.5 + 1e-9) << x << "," << y << " channel " << ch;
        }
      }
  }
}

// The area mean of the source under destination pixel (x, y) rounded to
// nearest, halves up, in whole numbers: along each axis the destination
// pixel covers [i × srcLen, (i + 1) × srcLen) and source pixel j
// [j × dstLen, (j + 1) × dstLen).
int RoundedAreaMean(const Image& src, const RECT& s, const RECT& d, int x, int y, int c) {
  // Overlap of two intervals on a common integer grid where every length is scaled by the other
  // block's size; it is 0 when the intervals do not meet.
  const auto overlap = [](long long i, long long j, long long srcLen, long long dstLen) {
    const long long lo = std::max(i * srcLen, j * dstLen), hi = std::min((i + 1) * srcLen, (j + 1) * dstLen);
    return std::max(0LL, hi - lo);
  };
  const long long sw = s.Width(), sh = s.Height(), dw = d.Width(), dh = d.Height();
  long long sum = 0;
  for (long long j = 0; j < sh; ++j) {
    const long long wy = overlap(y - d.top, j, sh, dh);
    if (wy == 0) continue;
    for (long long i = 0; i < sw; ++i)
      if (const long long wx = overlap(x - d.left, i, sw, dw); wx != 0)
        sum += wx * wy * Channel(src.GetBgra(static_cast<int>(s.left + i), static_cast<int>(s.top + j)), c);
  }
  // Along each axis a destination pixel's overlaps sum to srcLen, so all the weights together
  // total sw × sh. Adding half of that before dividing rounds halves up: values 200 and 0 from a 2
  // × 1 source onto one pixel give (400 + 1) / 2 = 200 in weighted units, that is 100.
  const long long denominator = sw * sh;
  return static_cast<int>((sum + denominator / 2) / denominator);
}

// Large blocks shrunk and enlarged by uneven factors: means over many
// pixels (sums far past those of small blocks), each rounded to nearest
// exactly, halves too.
TEST(StretchBits, HalftoneOfLargeBlocksIsTheRoundedMean) {
  const Image src = Random32(301, 203, 5, false);
  struct Case {
    RECT s, d;
  } const cases[] = {
      {{0, 0, 301, 203}, {0, 0, 7, 6}},      // shrink
      {{3, 5, 10, 9}, {0, 0, 293, 197}},     // enlarge a few pixels across the destination
      {{0, 0, 301, 203}, {0, 0, 299, 200}},  // almost the same size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s.Width() << " x " << c.s.Height() << " to " << c.d.Width() << " x "
                                    << c.d.Height());
    Image dst(c.d.Width(), c.d.Height(), 32, true);
    ASSERT_TRUE(StretchBits(dst, c.d, src, c.s, StretchMode::kHalftone));
    // Checks every third row and every fifth column against the exact integer mean.
    for (int y = 0; y < c.d.Height(); y += 3)
      for (int x = 0; x < c.d.Width(); x += 5)
        for (int ch = 0; ch < 4; ++ch)
          ASSERT_EQ(Channel(dst.GetBgra(x, y), ch), RoundedAreaMean(src, c.s, c.d, x, y, ch))
              << x << "," << y << " channel " << ch;
  }
}

TEST(StretchBits, NearestTakesThePixelUnderTheCentreAndCutsToTheImage) {
  const Image src = Random32(4, 4, 2, false);
  Image dst(6, 6, 32, true);
  // 4 × 4 onto 8 × 8 at (−2, −2): only the part inside the destination is written.
  ASSERT_TRUE(StretchBits(dst, RECT{-2, -2, 6, 6}, src, RECT{0, 0, 4, 4}, StretchMode::kColorOnColor));
  // Each destination pixel comes from source pixel ((x + 2) / 2, (y + 2) / 2), so destination
  // column 0 shows source column 1.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.GetBgra(x, y), src.GetBgra((x + 2) / 2, (y + 2) / 2)) << x << "," << y;

  Image rgb(4, 4, 24);
  rgb.Fill(Bgra{1, 2, 3, 0});
  // The fill's alpha of 0 is not carried over: the test expects alpha 255 at the destination.
  ASSERT_TRUE(StretchBits(dst, RECT{0, 0, 4, 4}, rgb, RECT{0, 0, 4, 4}, StretchMode::kHalftone));
  EXPECT_EQ(dst.GetBgra(3, 3), (Bgra{1, 2, 3, 255}));  // a 24-bit source is opaque

  Image gray(4, 4, 8);
  // An 8-bit source, a source block past the 4 × 4 picture and a zero-width block are each
  // refused.
  EXPECT_FALSE(StretchBits(dst, RECT{0, 0, 4, 4}, gray, RECT{0, 0, 4, 4}, StretchMode::kHalftone));
  EXPECT_FALSE(StretchBits(dst, RECT{0, 0, 4, 4}, src, RECT{1, 1, 5, 5}, StretchMode::kHalftone));  // source cut off
  EXPECT_FALSE(StretchBits(dst, RECT{0, 0, 4, 4}, src, RECT{2, 2, 2, 4}, StretchMode::kHalftone));  // empty
}

TEST(AlphaBlendBits, PremultipliedSourceOverAndConstantAlpha) {
  const Image src = Random32(7, 5, 3, true);
  const Image under = Random32(7, 5, 4, true);
  // A constant of 0 scales the source to nothing, so both variants must leave the destination as
  // it was.
  for (int constant : {255, 128, 0}) {
    SCOPED_TRACE(constant);
    Image perPixel(under), flat(under);
    ASSERT_TRUE(AlphaBlendBits(perPixel, RECT{0, 0, 7, 5}, src, RECT{0, 0, 7, 5},
                               BlendFunction{static_cast<std::uint8_t>(constant), true}));
    ASSERT_TRUE(AlphaBlendBits(flat, RECT{0, 0, 7, 5}, src, RECT{0, 0, 7, 5},
                               BlendFunction{static_cast<std::uint8_t>(constant), false}));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        const Bgra s = src.GetBgra(x, y), d = under.GetBgra(x, y);
        // With the per-pixel flag, the source alpha scaled by the constant weighs the destination
        // and the sum is clamped at 255. Without it, the constant alone weighs the destination and
        // no clamp is expected.
        const int sa = s.a * constant / 255;
        for (int c = 0; c < 4; ++c) {
          const int sc = Channel(s, c) * constant / 255;
          EXPECT_EQ(Channel(perPixel.GetBgra(x, y), c), std::min(255, sc + Channel(d, c) * (255 - sa) / 255));
          EXPECT_EQ(Channel(flat.GetBgra(x, y), c), sc + Channel(d, c) * (255 - constant) / 255);
        }
      }
  }
  // Opaque source pixels replace, transparent ones leave the destination.
  Image pair(2, 1, 32, true), dst(2, 1, 32, true);
  // Only pixel 0 is set, and pixel 1 of the new image is expected to act as transparent.
  pair.SetBgra(0, 0, Bgra{10, 20, 30, 255});
  dst.Fill(Bgra{100, 100, 100, 200});
  ASSERT_TRUE(AlphaBlendBits(dst, RECT{0, 0, 2, 1}, pair, RECT{0, 0, 2, 1}, BlendFunction{255, true}));
  EXPECT_EQ(dst.GetBgra(0, 0), (Bgra{10, 20, 30, 255}));
  EXPECT_EQ(dst.GetBgra(1, 0), (Bgra{100, 100, 100, 200}));

  Image rgb(2, 1, 24);
  // A 24-bit source carries no alpha to blend with and is refused.
  EXPECT_FALSE(AlphaBlendBits(dst, RECT{0, 0, 2, 1}, rgb, RECT{0, 0, 2, 1}, BlendFunction{255, true}));
}

TEST(AlphaBlendBits, StretchesPremultipliedColourByAreaAveraging) {
  // Half opaque red, half clear: the mean is red at half alpha, which
  // premultiplied averaging keeps as colour 100 at alpha 100.
  Image src(2, 1, 32, true);
  src.SetBgra(0, 0, Bgra{0, 0, 200, 200});
  Image dst(1, 1, 32, true);
  // Two source pixels fall onto one, so each channel averages to (200 + 0) / 2 = 100 before
  // blending.
  ASSERT_TRUE(AlphaBlendBits(dst, RECT{0, 0, 1, 1}, src, RECT{0, 0, 2, 1}, BlendFunction{255, true}));
  EXPECT_EQ(dst.GetBgra(0, 0), (Bgra{0, 0, 100, 100}));
}

TEST(DcBlits, GoThroughTheContextsImageAndStretchMode) {
  Image canvas(8, 8, 32);
  Dc dc(canvas);
  Image src(2, 2, 32);
  src.SetBgra(0, 0, Bgra{0, 0, 0, 255});
  src.SetBgra(1, 0, Bgra{200, 200, 200, 255});
  src.SetBgra(0, 1, Bgra{200, 200, 200, 255});
  src.SetBgra(1, 1, Bgra{200, 200, 200, 255});
  // The call returns the previous mode, which shows that a new context starts in kColorOnColor.
  EXPECT_EQ(dc.SetStretchBltMode(StretchMode::kHalftone), StretchMode::kColorOnColor);
  ASSERT_TRUE(dc.StretchBlt(RECT{0, 0, 1, 1}, src, RECT{0, 0, 2, 2}));
  // Halftone shrinks the 2 × 2 block to one pixel: blue is (0 + 200 × 3) / 4 = 150.
  EXPECT_EQ(canvas.GetBgra(0, 0).b, 150);
  dc.SetStretchBltMode(StretchMode::kColorOnColor);
  ASSERT_TRUE(dc.StretchBlt(RECT{0, 0, 4, 4}, src, RECT{0, 0, 2, 2}));
  // Doubled by nearest, pixel (1, 1) comes from source (0, 0) and pixel (2, 1) from source (1, 0).
  EXPECT_EQ(canvas.GetBgra(1, 1).b, 0);
  EXPECT_EQ(canvas.GetBgra(2, 1).b, 200);
  ASSERT_TRUE(dc.AlphaBlend(RECT{4, 4, 6, 6}, src, RECT{0, 0, 2, 2}, BlendFunction{255, true}));
  // Opaque source pixels replace the destination, so (5, 5) takes source (1, 1) unchanged.
  EXPECT_EQ(canvas.GetBgra(5, 5).b, 200);
}

}  // namespace
