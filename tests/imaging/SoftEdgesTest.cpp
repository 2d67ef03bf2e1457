#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "imaging/BoxBlurNarrowPass.h"
#include "imaging/BoxBlurWide.h"
#include "imaging/ImagingResult.h"
#include "imaging/PixelOpsInternal.h"
#include "imaging/SoftEdges.h"
#include "ImageTestSupport.h"
#include "support/WorkerThreads.h"

namespace {

using namespace imaging;
using platform::COLORREF;
using platform::Image;
using platform::MakeRgb;
using platform::SIZE;
using testsupport::GetPx;
using testsupport::Px;
using testsupport::RandomImage;
using testsupport::SamePixels;
using testsupport::SetPx;

// The mean of the window pixels inside the w × h region, per byte.
Image BlurReference(const Image& src, int r, int w, int h) {
  Image out(src);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      long long sum[4] = {}, n = 0;
      for (int j = y - r; j <= y + r; ++j)
        for (int i = x - r; i <= x + r; ++i) {
          if (i < 0 || j < 0 || i >= w || j >= h) continue;
          const Px p = GetPx(src, i, j);
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
          ++n;
        }
      SetPx(out, x, y, Px{int(sum[0] / n), int(sum[1] / n), int(sum[2] / n), int(sum[3] / n)});
    }
  return out;
}

// Premultiplied source over destination, per byte, truncating.
Px Over(Px s, Px d) {
  Px out;
  for (int c = 0; c < 4; ++c) out[c] = std::min(255, s[c] + d[c] * (255 - s[3]) / 255);
  return out;
}

TEST(BoxBlur, AveragesTheWindowInsideTheRegion) {
  const Image src = RandomImage(23, 17, 32, 30, true);
  for (int r : {0, 1, 2, 5, 40}) {
    SCOPED_TRACE(r);
    Image dst(23, 17, 32, true);
    EXPECT_EQ(PnUtilBoxBlur(src, dst, r), kResultOk);
    const Image expected = BlurReference(src, r, 23, 17);
    EXPECT_TRUE(SamePixels(dst, expected));
    Image inPlace(src);
    EXPECT_EQ(PnUtilBoxBlur(inPlace, inPlace, r), kResultOk);
    EXPECT_TRUE(SamePixels(inPlace, expected));
  }
  // A size pair blurs only its part, with the edges of that part.
  Image part(src);
  EXPECT_EQ(PnUtilBoxBlur(src, part, 2, SIZE{5, 4}), kResultOk);
  const Image partExpected = BlurReference(src, 2, 5, 4);
  EXPECT_TRUE(SamePixels(part, partExpected));

  Image rgb(9, 7, 24);
  Image dst(9, 7, 32);
  EXPECT_EQ(PnUtilBoxBlur(rgb, dst, 1), kResultBadImage);
  EXPECT_EQ(PnUtilBoxBlur(src, rgb, 1), kResultBadImage);
}

// Runs the test body with the wide (AVX2) loops allowed and forbidden;
// where the processor lacks them both runs take the SSE2 loops.
class BoxBlurPaths : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Allow(GetParam()); }
  void TearDown() override { Allow(true); }
  static void Allow([[maybe_unused]] bool wide) {
#if defined(PENNET_BOX_BLUR_WIDE)
    detail::AllowBoxBlurWideVectors(wide);
#endif
  }
};
INSTANTIATE_TEST_SUITE_P(WideAndNarrowVectors, BoxBlurPaths, testing::Bool());

// Every path of the blur against the direct loop: single pixels, single
// rows and columns, odd widths around the four- and eight-pixel steps,
// windows as wide as the image and past it, and premultiplied pictures
// with alpha 0 and 255, written to another image and in place.
TEST_P(BoxBlurPaths, MatchesTheDirectMeanOverShapesRadiiAndEdges) {
  struct Case {
    int width, height;
    std::vector<int> radii;
  };
  const Case cases[] = {{1, 1, {1, 2, 50}},           {1, 9, {1, 4, 8, 9, 20}},    {9, 1, {1, 4, 8, 9, 20}},
                        {2, 2, {1, 2}},               {3, 5, {1, 2, 3, 6}},        {5, 3, {1, 2, 4, 5, 6}},
                        {7, 6, {1, 3, 6, 7}},         {13, 4, {1, 2, 5, 12, 13}},  {17, 11, {1, 2, 3, 7, 16, 30}},
                        {31, 9, {1, 2, 4, 14, 15, 16}}, {37, 21, {1, 3, 8, 17, 18, 40}},
                        {53, 5, {1, 2, 3, 9}}};
  unsigned seed = 1;
  for (const Case& c : cases)
    for (int r : c.radii)
      for (bool premultiplied : {true, false}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " r " << r << " premultiplied "
                                        << premultiplied);
        const Image src = RandomImage(c.width, c.height, 32, ++seed, premultiplied);
        const Image expected = BlurReference(src, r, c.width, c.height);
        Image dst(c.width, c.height, 32, true);
        ASSERT_EQ(PnUtilBoxBlur(src, dst, r), kResultOk);
        EXPECT_TRUE(SamePixels(dst, expected));
        Image inPlace(src);
        ASSERT_EQ(PnUtilBoxBlur(inPlace, inPlace, r), kResultOk);
        EXPECT_TRUE(SamePixels(inPlace, expected));
      }
}

// The same mean from a table of running sums, for images and windows too
// large for the direct loop.
Image BlurBySummedArea(const Image& src, int r) {
  const int w = src.Width(), h = src.Height();
  std::vector<long long> table(static_cast<std::size_t>(w + 1) * (h + 1) * 4, 0);
  const auto at = [&](int x, int y, int c) -> long long& {
    return table[(static_cast<std::size_t>(y) * (w + 1) + x) * 4 + c];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        at(x + 1, y + 1, c) = src.Row(y)[x * 4 + c] + at(x, y + 1, c) + at(x + 1, y, c) - at(x, y, c);
  Image out(w, h, 32, true);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int x0 = std::max(x - r, 0), x1 = std::min(x + r, w - 1) + 1;
      const int y0 = std::max(y - r, 0), y1 = std::min(y + r, h - 1) + 1;
      const long long n = static_cast<long long>(x1 - x0) * (y1 - y0);
      for (int c = 0; c < 4; ++c)
        out.Row(y)[x * 4 + c] =
            static_cast<std::uint8_t>((at(x1, y1, c) - at(x0, y1, c) - at(x1, y0, c) + at(x0, y0, c)) / n);
    }
  return out;
}

// Wide rows take four or eight pixels a step and windows of up to 257
// rows keep 16-bit column sums: odd widths, windows at and past that
// limit, bright images that fill the sums to the top, in place and not.
TEST_P(BoxBlurPaths, WideRowsAndTallWindowsAverageExactly) {
  struct Case {
    int width, height, r;
    bool bright;
  };
  const Case cases[] = {{97, 61, 1, false},   {97, 61, 2, false},   {97, 61, 3, true},     {103, 40, 30, false},
                        {301, 280, 128, true}, {301, 280, 129, true}, {300, 259, 128, false}, {9, 300, 2, false},
                        {40, 3, 1000, true},  {2100, 2, 600, false},  {300, 200, 63, true},   {300, 200, 64, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " r " << c.r);
    Image src = RandomImage(c.width, c.height, 32, static_cast<unsigned>(c.r), false);
    if (c.bright)
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width * 4; ++x) src.Row(y)[x] = static_cast<std::uint8_t>(255 - src.Row(y)[x] % 3);
    const Image expected = BlurBySummedArea(src, c.r);
    Image dst(c.width, c.height, 32, true);
    ASSERT_EQ(PnUtilBoxBlur(src, dst, c.r), kResultOk);
    EXPECT_TRUE(SamePixels(dst, expected));
    Image inPlace(src);
    ASSERT_EQ(PnUtilBoxBlur(inPlace, inPlace, c.r), kResultOk);
    EXPECT_TRUE(SamePixels(inPlace, expected));
  }
}

TEST(BoxBlur, KeepsAFlatColourFlatWhateverTheRadius) {
  Image narrow(3, 12, 32, true);
  narrow.Fill(platform::Bgra{40, 80, 120, 200});
  Image dst(3, 12, 32, true);
  EXPECT_EQ(PnUtilBoxBlur(narrow, dst, 5), kResultOk);
  EXPECT_TRUE(SamePixels(dst, narrow));
  EXPECT_EQ(PnUtilBoxBlur(narrow, dst, 1 << 30), kResultOk);  // a radius far beyond the image
  EXPECT_TRUE(SamePixels(dst, narrow));
}

TEST(BoxBlur, WindowDivisionIsExactAtEveryQuotientBoundary) {
  std::vector<std::uint64_t> counts;
  for (std::uint64_t n = 1; n <= 700; ++n) counts.push_back(n);
  for (std::uint64_t n : {4225ull, 456040ull, (1ull << 20) + 7, 3000001ull, 1ull << 24, 70000000ull}) counts.push_back(n);
  for (std::uint64_t n : counts) {
    const detail::WindowDivider divide(n);
    for (std::uint64_t k = 0; k <= 255; ++k)
      for (std::uint64_t x : {k * n, k * n + n - 1, k * n + n / 2}) {
        if (x > 255 * n) continue;
        ASSERT_EQ(divide(x), x / n) << x << " / " << n;
      }
  }
}

#if defined(PENNET_PIXEL_SSE2)
TEST(BoxBlur, SinglePrecisionDivisionIsExactForEverySmallWindow) {
  for (std::uint32_t n = 1; n < detail::kFloatDivisionCounts; ++n) {
    const __m128 reciprocal = _mm_set1_ps(1.0f / static_cast<float>(n));
    for (std::uint32_t k = 0; k <= 255; ++k) {
      const std::uint32_t last = k < 255 ? k * n + n - 1 : k * n;
      const __m128i totals = _mm_setr_epi32(static_cast<int>(k * n), static_cast<int>(k * n + n / 2),
                                            static_cast<int>(last), static_cast<int>(k * n + (n - 1) / 3));
      alignas(16) std::uint32_t q[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(q), detail::DivideByWindowCount(totals, reciprocal));
      for (std::uint32_t lane : q) ASSERT_EQ(lane, k) << "n " << n << " k " << k;
    }
  }
}
#endif

// The feathered pixel for a weight w: alpha trunc(a·w), colour keeping
// its ratio to alpha.
Px Feathered(Px p, double weight) {
  if (p[3] == 0) return Px{0, 0, 0, 0};
  const int alpha = static_cast<int>(p[3] * weight);
  return Px{p[0] * alpha / p[3], p[1] * alpha / p[3], p[2] * alpha / p[3], alpha};
}

double FeatherWeight(int x, int y, int w, int h, int r) {
  auto depth = [r](int p, int n) { return std::max({0, r - p, p - (n - r - 1)}); };
  const int o = depth(x, w), t = depth(y, h);
  const double distance = o > 0 && t > 0 ? std::hypot(o, t) : std::max(o, t);
  return distance > r + 1 ? 0.0 : 1.0 - distance / (r + 1);
}

TEST(FeatherEdges, FadesTheBorderAndCopiesTheInterior) {
  Image flat(8, 6, 32, true);
  flat.Fill(platform::Bgra{200, 200, 200, 255});
  Image dst(8, 6, 32, true);
  PnUtilFeatherEdges(flat, dst, 2);
  EXPECT_EQ(GetPx(dst, 0, 0)[3], static_cast<int>(255 * (1 - std::sqrt(8.0) / 3)));  // corner: T[2][2]
  EXPECT_EQ(GetPx(dst, 7, 3), (Px{66, 66, 66, 85}));                                 // last column: 1/3
  EXPECT_EQ(GetPx(dst, 6, 3), (Px{133, 133, 133, 170}));                             // next: 2/3
  EXPECT_EQ(GetPx(dst, 3, 2), (Px{200, 200, 200, 255}));                             // interior

  // A semi-transparent edge keeps its colour's ratio to alpha (it does not darken).
  Image soft(8, 6, 32, true);
  soft.Fill(platform::Bgra{100, 100, 100, 128});
  PnUtilFeatherEdges(soft, dst, 2);
  EXPECT_EQ(GetPx(dst, 6, 3), (Px{66, 66, 66, 85}));

  // Every pixel, written to another image (holding other pixels before)
  // and in place, of random pictures and of ones with runs of opaque and of
  // transparent pixels among the random ones, as shapes have (the
  // transparent ones with colour bytes, which the fade clears, or empty).
  enum Runs { kNoRuns, kRunsWithColour, kRunsEmpty };
  for (const SIZE size : {SIZE{9, 7}, SIZE{40, 30}, SIZE{1, 5}, SIZE{200, 41}})
    for (int r : {0, 1, 3, 16, 50})
      for (bool inPlace : {false, true})
        for (const Runs runs : {kNoRuns, kRunsWithColour, kRunsEmpty}) {
          SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy << " r " << r << " in place " << inPlace
                                          << " runs " << runs);
          const int w = size.cx, h = size.cy;
          Image src = RandomImage(w, h, 32, 31, true);
          for (int y = 0; y < h && runs != kNoRuns; ++y)
            for (int x = 0; x < w; ++x) {
              const int run = (x + 3 * y) / 9 % 3;
              const Px p = GetPx(src, x, y);
              if (run == 0) SetPx(src, x, y, Px{p[0], p[1], p[2], 255});
              if (run == 1) SetPx(src, x, y, runs == kRunsEmpty ? Px{0, 0, 0, 0} : Px{p[0], p[1], p[2], 0});
            }
          Image out = inPlace ? src : RandomImage(w, h, 32, 32, true);
          PnUtilFeatherEdges(inPlace ? out : src, out, r);
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const bool border = x < r || y < r || x >= w - r || y >= h - r;
              const Px expected = border ? Feathered(GetPx(src, x, y), FeatherWeight(x, y, w, h, r)) : GetPx(src, x, y);
              ASSERT_EQ(GetPx(out, x, y), expected) << x << "," << y;
            }
        }
}

TEST(Outline, OfOnePixelFillsItsFootprintInTheColour) {
  Image src(9, 9, 32, true);
  SetPx(src, 4, 4, Px{10, 20, 30, 255});
  Image dst = RandomImage(9, 9, 32, 32);
  PnUtilMakeOutlineOrShadow(src, dst, 1, 1, MakeRgb(200, 100, 50), -1);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      Px expected{0, 0, 0, 0};
      if (std::abs(x - 4) <= 1 && std::abs(y - 4) <= 1) expected = Px{50, 100, 200, 255};
      if (x == 4 && y == 4) expected = Px{10, 20, 30, 255};  // the object over its outline
      ASSERT_EQ(GetPx(dst, x, y), expected) << x << "," << y;
    }
}

TEST(Outline, SmoothsTheInsideCornerOfAStep) {
  // An L of three pixels with no footprint: the empty pixel in its corner
  // is graded and so are the two empty pixels beside the L's ends.
  //   . . . . .
  //   . . . . .
  //   . . # # .      (2,2) (3,2)
  //   . . # c .      c = (3,3)
  //   . . . . .
  Image src(6, 6, 32, true);
  for (auto [x, y] : {std::pair{2, 2}, {3, 2}, {2, 3}}) SetPx(src, x, y, Px{0, 0, 0, 255});
  Image dst(6, 6, 32, true);
  PnUtilMakeOutlineOrShadow(src, dst, 0, 0, MakeRgb(255, 255, 255), -1);
  EXPECT_EQ(GetPx(dst, 3, 3), (Px{127, 127, 127, 127}));
  EXPECT_EQ(GetPx(dst, 2, 4), (Px{126, 126, 126, 126}));
  EXPECT_EQ(GetPx(dst, 4, 2), (Px{126, 126, 126, 126}));
  EXPECT_EQ(GetPx(dst, 2, 2), (Px{0, 0, 0, 255}));
  int graded = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) graded += GetPx(dst, x, y)[3] != 0;
  EXPECT_EQ(graded, 6);
}

TEST(Outline, ModeMinusTwoCountsOnlyOpaquePixelsAsInside) {
  Image src(7, 7, 32, true);
  SetPx(src, 3, 3, Px{0, 0, 0, 128});
  Image dst(7, 7, 32, true);
  PnUtilMakeOutlineOrShadow(src, dst, 1, 1, MakeRgb(255, 0, 0), -2);
  EXPECT_EQ(GetPx(dst, 2, 3), (Px{0, 0, 0, 0}));  // no halo around a half-transparent pixel
  PnUtilMakeOutlineOrShadow(src, dst, 1, 1, MakeRgb(255, 0, 0), -1);
  EXPECT_EQ(GetPx(dst, 2, 3), (Px{0, 0, 255, 255}));
}

// The footprint of the outline before smoothing, pixel by pixel: the
// pixels inside the shape and every pixel within the box of radii
// (rx, ry) around an inside pixel that has an outside 4-neighbour.
std::vector<bool> StampedReference(const Image& src, int rx, int ry, int mode) {
  const int w = src.Width(), h = src.Height();
  auto inside = [&](int x, int y) {
    const int a = GetPx(src, x, y)[3];
    return mode == -1 ? a != 0 : a == 255;
  };
  std::vector<bool> stamped(static_cast<std::size_t>(w * h), false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!inside(x, y)) continue;
      stamped[static_cast<std::size_t>(y * w + x)] = true;
      const bool edge = (x > 0 && !inside(x - 1, y)) || (x + 1 < w && !inside(x + 1, y)) ||
                        (y > 0 && !inside(x, y - 1)) || (y + 1 < h && !inside(x, y + 1));
      if (!edge) continue;
      for (int j = std::max(0, y - ry); j <= std::min(h - 1, y + ry); ++j)
        for (int i = std::max(0, x - rx); i <= std::min(w - 1, x + rx); ++i) stamped[static_cast<std::size_t>(j * w + i)] = true;
    }
  return stamped;
}

// Random blobs of opaque pixels with some half-transparent ones among them.
Image Blobs(int w, int h, unsigned seed, int count = 5) {
  Image image(w, h, 32, true);
  std::mt19937 random(seed);
  for (int blob = 0; blob < count; ++blob) {
    const int x0 = static_cast<int>(random() % w), y0 = static_cast<int>(random() % h);
    const int x1 = std::min(w, x0 + 1 + static_cast<int>(random() % 6)), y1 = std::min(h, y0 + 1 + static_cast<int>(random() % 5));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) SetPx(image, x, y, random() % 5 == 0 ? Px{20, 30, 40, 128} : Px{60, 70, 80, 255});
  }
  return image;
}

TEST(Outline, FullCoverageIsExactlyTheFootprintAndGradedPixelsTouchIt) {
  constexpr int kW = 26, kH = 19;
  const COLORREF colour = MakeRgb(200, 120, 40);  // B 40, G 120, R 200
  struct Case {
    int rx, ry, mode;
  } const cases[] = {{0, 0, -1}, {1, 0, -1}, {2, 1, -1}, {0, 3, -1}, {3, 3, -1}, {1, 2, -2}, {4, 0, -2}};
  for (unsigned seed = 1; seed <= 4; ++seed)
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " radii " << c.rx << "," << c.ry << " mode " << c.mode);
      const Image src = Blobs(kW, kH, seed);
      Image dst = RandomImage(kW, kH, 32, seed + 100);
      PnUtilMakeOutlineOrShadow(src, dst, c.rx, c.ry, colour, c.mode);
      const std::vector<bool> stamped = StampedReference(src, c.rx, c.ry, c.mode);
      auto isStamped = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < kW && y < kH && stamped[static_cast<std::size_t>(y * kW + x)];
      };
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const Px s = GetPx(src, x, y), d = GetPx(dst, x, y);
          if (s[3] == 255) {
            ASSERT_EQ(d, s) << x << "," << y;  // the object over its outline
            continue;
          }
          if (s[3] != 0) continue;  // a half-transparent pixel blends with what is behind it
          const int a = d[3];
          ASSERT_EQ(d, (Px{40 * a / 255, 120 * a / 255, 200 * a / 255, a})) << x << "," << y;
          if (isStamped(x, y)) {
            ASSERT_EQ(a, 255) << x << "," << y;
            continue;
          }
          ASSERT_LT(a, 255) << x << "," << y;
          // Smoothing only grades pixels along the footprint's edges.
          if (a > 0) {
            ASSERT_TRUE(isStamped(x - 1, y) || isStamped(x + 1, y) || isStamped(x, y - 1) || isStamped(x, y + 1))
                << x << "," << y;
          }
        }
    }
}

TEST(SmoothEdgeRun, SaturatesCoverageBelowFull) {
  // Three rows of eight pixels; the run starts at (0, 1) and walks right
  // between covered rows up to x = 3. Pixel (1, 1) already holds 200 from
  // an earlier run and gets 63 more.
  std::vector<std::uint8_t> bytes(3 * 8 * 4, 0);
  auto cover = [&](int x, int y) -> std::uint8_t& { return bytes[static_cast<std::size_t>((y * 8 + x) * 4)]; };
  for (int x = 0; x < 4; ++x) cover(x, 0) = cover(x, 2) = 255;
  cover(1, 1) = 200;
  PnUtilSmoothEdgeRun(&cover(0, 1), 4, 8 * 4, 0, 8, 1, 3, +1);
  EXPECT_EQ(cover(0, 1), 127);
  EXPECT_EQ(cover(1, 1), 254);  // not 263 wrapped to 7
  EXPECT_EQ(cover(2, 1), 63);
  EXPECT_EQ(cover(3, 1), 0);
}

TEST(Shadow, IsTheShapeInTheColourBlurredBehindTheObject) {
  // Wide enough for four pixels a step, with offsets within the picture,
  // past its edges and far beyond them. Runs of opaque and of empty pixels,
  // whole steps of them and runs across steps, among the random ones.
  constexpr int kW = 21, kH = 6;
  Image src = RandomImage(kW, kH, 32, 33, true);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int run = (x + 3 * y) / 6 % 3;
      const Px p = GetPx(src, x, y);
      if (run == 0) SetPx(src, x, y, Px{p[0], p[1], p[2], 255});
      if (run == 1) SetPx(src, x, y, Px{0, 0, 0, 0});
    }
  const auto shadowOf = [&](int dx, int dy) {
    Image shadow(kW, kH, 32, true);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const long long sx = static_cast<long long>(x) - dx, sy = static_cast<long long>(y) - dy;
        const int a = sx >= 0 && sy >= 0 && sx < kW && sy < kH ? GetPx(src, static_cast<int>(sx), static_cast<int>(sy))[3] : 0;
        SetPx(shadow, x, y, Px{90 * a / 255, 60 * a / 255, 30 * a / 255, a});
      }
    return shadow;
  };
  struct Case {
    int dx, dy, blur;
  } const cases[] = {{0, 0, 0},  {2, 1, 0},   {-1, 2, 1}, {3, 3, 2},          {9, 0, 0},
                     {-13, 1, 0}, {20, -2, 1}, {2, 40, 0}, {1 << 30, 0, 0}, {-(1 << 30), -3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " blur " << c.blur);
    const Image behind = BlurReference(shadowOf(c.dx, c.dy), c.blur, kW, kH);
    Image dst = RandomImage(kW, kH, 32, 34);
    PnUtilMakeOutlineOrShadow(src, dst, c.dx, c.dy, MakeRgb(30, 60, 90), c.blur);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        ASSERT_EQ(GetPx(dst, x, y), Over(GetPx(src, x, y), GetPx(behind, x, y))) << x << "," << y;
  }
}

// A picture of w × h holding a rectangle of half sizes (hx, hy) turned by
// `angle` about its centre: opaque inside, its alpha falling off over a
// pixel and a half at the edge, empty around; colours premultiplied.
Image TurnedRectangle(int w, int h, double hx, double hy, double angle) {
  Image image(w, h, 32, true);
  const double c = std::cos(angle), s = std::sin(angle);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double px = x + 0.5 - w / 2.0, py = y + 0.5 - h / 2.0;
      const double u = std::fabs(px * c + py * s) - hx, v = std::fabs(py * c - px * s) - hy;
      const int a = static_cast<int>(std::clamp(1.0 - std::max(u, v) / 1.5, 0.0, 1.0) * 255);
      SetPx(image, x, y, Px{(x * 7 % 256) * a / 255, (y * 5 % 256) * a / 255, 128 * a / 255, a});
    }
  return image;
}

// The shadow is blurred only where the shape's rows reach, from the rows
// its window holds, in bands on several threads: it must be the whole
// shadow blurred, under the picture, for shapes with empty rows and
// columns around them, moved within the picture, past its edges and far
// off, windows of one row up to the whole picture and past the rows the
// 16-bit sums hold, grey and coloured shadows, and a region smaller than
// the images (whose pixels outside it stay).
TEST_P(BoxBlurPaths, AShadowIsTheWholeMovedShapeBlurredUnderThePicture) {
  struct Case {
    int w, h;
    double hx, hy, angle;
    int dx, dy, blur, threads;
    SIZE region;  // 0 × 0: the whole images
    COLORREF colour;
  };
  const COLORREF grey = 0xC8C8C8, coloured = MakeRgb(30, 60, 90);
  const Case cases[] = {
      {90, 70, 30, 15, 0.2, 6, 6, 4, 1, {}, grey},
      {90, 70, 30, 15, 0.2, -10, 3, 16, 2, {}, coloured},
      {64, 40, 20, 10, 1.0, 0, 0, 60, 1, {}, grey},
      {300, 20, 100, 6, 0.05, 3, -2, 200, 2, {}, coloured},
      {40, 300, 10, 100, 0.3, 1, 2, 129, 2, {}, grey},
      {1100, 600, 400, 200, 0.4, 25, 25, 16, 3, {}, grey},
      {50, 50, 40, 40, 0.7, 45, -45, 5, 1, {}, coloured},
      {50, 50, 40, 40, 0.7, -49, 49, 2, 1, {}, grey},
      {60, 30, 20, 8, 0.0, 1 << 30, 0, 3, 1, {}, grey},
      {60, 30, 20, 8, 0.0, -(1 << 30), -(1 << 30), 3, 1, {}, grey},
      {37, 29, 0.4, 0.4, 0.0, 2, 1, 7, 1, {}, coloured},
      {37, 29, 0, 0, 0.0, 2, 1, 7, 1, {}, coloured},
      {80, 60, 25, 12, 2.5, 4, -3, 9, 2, {61, 47}, coloured},
      {203, 150, 60, 40, 0.9, -7, 11, 1, 3, {}, grey},
  };
  unsigned seed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " by " << c.dx << "," << c.dy << " blur " << c.blur
                                    << " threads " << c.threads);
    const testsupport::ScopedWorkerThreads threads(c.threads);
    const Image src = TurnedRectangle(c.w, c.h, c.hx, c.hy, c.angle);
    const int w = c.region.cx != 0 ? c.region.cx : c.w, h = c.region.cy != 0 ? c.region.cy : c.h;
    // The shape of the region moved, in the colour at its alpha.
    Image shadow(w, h, 32, true);
    const int b = platform::GetBValue(c.colour), g = platform::GetGValue(c.colour), r = platform::GetRValue(c.colour);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const long long sx = static_cast<long long>(x) - c.dx, sy = static_cast<long long>(y) - c.dy;
        const int a = sx >= 0 && sy >= 0 && sx < w && sy < h ? GetPx(src, static_cast<int>(sx), static_cast<int>(sy))[3] : 0;
        SetPx(shadow, x, y, Px{b * a / 255, g * a / 255, r * a / 255, a});
      }
    const Image behind = BlurBySummedArea(shadow, std::min(c.blur, std::max(w, h)));
    const Image before = RandomImage(c.w, c.h, 32, ++seed);
    Image dst(before);
    PnUtilMakeOutlineOrShadow(src, dst, c.dx, c.dy, c.colour, c.blur, c.region);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const Px expected = x < w && y < h ? Over(GetPx(src, x, y), GetPx(behind, x, y)) : GetPx(before, x, y);
        ASSERT_EQ(GetPx(dst, x, y), expected) << x << "," << y;
      }
  }
}

// The rectangles a part of a blur or shadow is wanted in: inside, across
// each edge, one pixel, a row, a column, the whole picture and past it,
// and none.
std::vector<platform::RECT> WantedParts(int w, int h) {
  return {{w / 4, h / 5, w / 2 + 1, h / 2 + 3}, {-5, -3, w / 3, h / 2},     {w / 2, h / 3, w + 9, h + 4},
          {w / 2, h / 2, w / 2 + 1, h / 2 + 1}, {0, h / 3, w, h / 3 + 1},   {w - 1, 0, w, h},
          {0, 0, w, h},                         {-100, -100, w + 100, h + 100}, {w + 1, 0, w + 5, h}};
}

// An 8-bit picture of the picture's alphas.
Image AlphasOf(const Image& picture) {
  Image alphas(picture.Width(), picture.Height(), 8);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) alphas.Row(y)[x] = static_cast<std::uint8_t>(GetPx(picture, x, y)[3]);
  return alphas;
}

// The pixels of `area` of the picture, in a picture of `size` with the
// area's top-left at `at`, transparent elsewhere: what is drawn over a
// halo made from alphas alone.
Image OverOf(const Image& picture, const platform::RECT& area, platform::SIZE size, platform::POINT at) {
  Image over(size.cx, size.cy, 32, true);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) SetPx(over, at.x + x - area.left, at.y + y - area.top, GetPx(picture, x, y));
  return over;
}

// Only the wanted pixels of a part's blur and shadow are worked out, each
// as the whole picture's blur or shadow gives it; a blur leaves the other
// pixels of its destination as they were. Radii within the 16-bit sums'
// windows and past them, in place and not, on several threads.
TEST_P(BoxBlurPaths, APartIsThoseOfTheWholePicturesPixels) {
  struct Case {
    int w, h, r, threads;
  };
  // The tall one is cut into bands of rows, some wanted rows in each.
  const Case cases[] = {{61, 47, 3, 1},     {97, 80, 17, 2}, {203, 150, 40, 3},
                        {300, 280, 129, 2}, {40, 33, 1000, 1}, {16, 100000, 3, 3}};
  unsigned seed = 70;
  for (const Case& c : cases) {
    const testsupport::ScopedWorkerThreads threads(c.threads);
    const Image src = RandomImage(c.w, c.h, 32, ++seed, true);
    Image whole(c.w, c.h, 32, true);
    ASSERT_EQ(PnUtilBoxBlur(src, whole, c.r), kResultOk);
    const Image shape = TurnedRectangle(c.w, c.h, c.w / 3.0, c.h / 4.0, 0.3);
    const COLORREF colour = MakeRgb(30, 60, 90);
    const std::vector<std::pair<int, int>> moves = {{5, 4}, {-9, 3}, {2, -11}, {-4, -4}};
    // The tall picture is moved one way only: it is there for the bands.
    for (const auto& [dx, dy] : std::span(moves).first(c.h > 1000 ? 1 : moves.size())) {
      Image wholeShadow(RandomImage(c.w, c.h, 32, seed));
      PnUtilMakeOutlineOrShadow(shape, wholeShadow, dx, dy, colour, c.r);
      for (const platform::RECT& wanted : WantedParts(c.w, c.h)) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " r " << c.r << " by " << dx << "," << dy
                                        << ", wanted " << wanted.left << "," << wanted.top << " to " << wanted.right
                                        << "," << wanted.bottom);
        const auto inside = [&](int x, int y) {
          return x >= wanted.left && x < wanted.right && y >= wanted.top && y < wanted.bottom;
        };
        const Image before = RandomImage(c.w, c.h, 32, seed + 1);
        Image dst(before), inPlace(src), shadow(before);
        ASSERT_EQ(PnUtilBoxBlurPart(src, dst, c.r, wanted), kResultOk);
        ASSERT_EQ(PnUtilBoxBlurPart(inPlace, inPlace, c.r, wanted), kResultOk);
        PnUtilMakeOutlineOrShadowPart(shape, shadow, dx, dy, colour, c.r, wanted);
        // Into pictures holding just the wanted pixels that lie in the
        // picture, with a frame of two pixels around them, which stays.
        const platform::RECT held{std::max<int>(wanted.left, 0), std::max<int>(wanted.top, 0),
                                  std::min<int>(wanted.right, c.w), std::min<int>(wanted.bottom, c.h)};
        const int heldW = std::max(held.right - held.left, 0), heldH = std::max(held.bottom - held.top, 0);
        const Image frame = RandomImage(heldW + 4, heldH + 4, 32, seed + 2);
        Image blurInto(frame), shadowInto(frame), ofAlphas(frame);
        const platform::POINT to{2 + wanted.left - held.left, 2 + wanted.top - held.top};
        ASSERT_EQ(PnUtilBoxBlurPartInto(src, blurInto, c.r, wanted, to), kResultOk);
        PnUtilMakeShadowPartInto(shape, shadowInto, dx, dy, colour, c.r, wanted, to);
        // From the shape's alphas alone, the shape's wanted pixels over it.
        PnUtilMakeShadowOfAlphasInto(AlphasOf(shape), OverOf(shape, held, {heldW + 4, heldH + 4}, {2, 2}), ofAlphas,
                                     dx, dy, colour, c.r, wanted, to);
        int off = 0;
        for (int y = 0; y < c.h; ++y)
          for (int x = 0; x < c.w; ++x) {
            const bool in = inside(x, y);
            off += GetPx(dst, x, y) != GetPx(in ? whole : before, x, y);
            off += GetPx(inPlace, x, y) != GetPx(in ? whole : src, x, y);
            if (in) off += GetPx(shadow, x, y) != GetPx(wholeShadow, x, y);
          }
        for (int y = 0; y < heldH + 4; ++y)
          for (int x = 0; x < heldW + 4; ++x) {
            const bool in = x >= 2 && y >= 2 && x < heldW + 2 && y < heldH + 2;
            const int wx = held.left + x - 2, wy = held.top + y - 2;
            off += GetPx(blurInto, x, y) != (in ? GetPx(whole, wx, wy) : GetPx(frame, x, y));
            off += GetPx(shadowInto, x, y) != (in ? GetPx(wholeShadow, wx, wy) : GetPx(frame, x, y));
            off += GetPx(ofAlphas, x, y) != GetPx(shadowInto, x, y);
          }
        EXPECT_EQ(off, 0);
      }
    }
  }
}

// Shapes whose outlines have long stair steps (a blurred rectangle's
// straight edges make one step each, as long as the shape; a slightly
// turned one makes long steps all along) and short ones (a blob, a turned
// oval), each outlined whole and in parts: a part of the picture, exact but
// for a few pixels along its cut sides, grown on the sides the outline asks
// for until it makes its wanted pixels, which are then those of the whole.
Image BlurredRectangle(int w, int h) {
  Image sharp(w, h, 32, true);
  for (int y = h / 5; y < h - h / 4; ++y)
    for (int x = w / 6; x < w - w / 5; ++x) SetPx(sharp, x, y, Px{40, 90, 160, 255});
  Image blurred(w, h, 32, true);
  EXPECT_EQ(PnUtilBoxBlur(sharp, blurred, 3), kResultOk);
  return blurred;
}

Image Oval(int w, int h, double angle) {
  Image image(w, h, 32, true);
  const double c = std::cos(angle), s = std::sin(angle);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double px = x + 0.5 - w / 2.0, py = y + 0.5 - h / 2.0;
      const double u = (px * c + py * s) / (w * 0.4), v = (py * c - px * s) / (h * 0.35);
      const double d = u * u + v * v;
      if (d < 1) SetPx(image, x, y, d > 0.93 ? Px{30, 30, 30, 140} : Px{200, 60, 40, 255});
    }
  return image;
}

int PixelsOff(const Image& a, const Image& b) {
  int off = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) off += GetPx(a, x, y) != GetPx(b, x, y);
  return off;
}

// The outline of `want` made from a part of `shape` around it, exact but
// for `unsure` pixels along its cut sides, grown on the sides the outline
// asks for until it makes them; each must then be the whole picture's
// (`whole`). Answers how many times the part grew.
int ExpectAGrownPartIsTheWhole(const Image& shape, const Image& whole, int rx, int ry, int mode,
                               const platform::RECT& want, int unsure, int spare = 1) {
  const int w = shape.Width(), h = shape.Height();
  const COLORREF colour = MakeRgb(20, 200, 90);
  // At first the least part that may do: its unsure pixels, the radii, a
  // pixel for the edges and one for the flags, and `spare` more.
  const int first = 2 + unsure + spare;
  int reach[4] = {rx + first, ry + first, rx + first, ry + first};
  for (int attempt = 0;; ++attempt) {
    if (attempt == 30) {
      ADD_FAILURE() << "the part never grows to what it needs";
      return attempt;
    }
    const platform::RECT part{std::max<int>(want.left - reach[0], 0), std::max<int>(want.top - reach[1], 0),
                              std::min<int>(want.right + reach[2], w), std::min<int>(want.bottom + reach[3], h)};
    // The part as a drawing of it would hold it: its pixels along the cut
    // sides changed.
    Image src(part.Width(), part.Height(), 32, true);
    for (int y = 0; y < part.Height(); ++y)
      for (int x = 0; x < part.Width(); ++x) {
        const bool cut = (part.left > 0 && x < unsure) || (part.top > 0 && y < unsure) ||
                         (part.right < w && x >= part.Width() - unsure) || (part.bottom < h && y >= part.Height() - unsure);
        SetPx(src, x, y, cut ? Px{9, 9, 9, (x * 31 + y * 17) % 3 == 0 ? 255 : 0} : GetPx(shape, part.left + x, part.top + y));
      }
    const platform::RECT exact{part.left > 0 ? unsure : 0, part.top > 0 ? unsure : 0,
                               part.Width() - (part.right < w ? unsure : 0), part.Height() - (part.bottom < h ? unsure : 0)};
    Image out = RandomImage(want.Width(), want.Height(), 32, 5);
    const platform::RECT inPart{want.left - part.left, want.top - part.top, want.right - part.left,
                                want.bottom - part.top};
    const PartSides more =
        PnUtilMakeOutlinePart(src, out, rx, ry, colour, mode, inPart, {0, 0}, {{part.left, part.top}, {w, h}}, exact);
    // From the part's alphas alone, the part's wanted pixels over it: the
    // same answer and pixels.
    Image ofAlphas = RandomImage(want.Width(), want.Height(), 32, 5);
    const PartSides moreOfAlphas =
        PnUtilMakeOutlinePartOfAlphas(AlphasOf(src), OverOf(src, inPart, {want.Width(), want.Height()}, {0, 0}),
                                      ofAlphas, rx, ry, colour, mode, inPart, {0, 0}, {{part.left, part.top}, {w, h}},
                                      exact);
    EXPECT_EQ(more.Any(), moreOfAlphas.Any());
    if (!more.Any()) {
      EXPECT_EQ(PixelsOff(ofAlphas, out), 0);
    }
    if (more.Any()) {
      int* const sides[4] = {more.left ? &reach[0] : nullptr, more.top ? &reach[1] : nullptr,
                             more.right ? &reach[2] : nullptr, more.bottom ? &reach[3] : nullptr};
      for (int* side : sides)
        if (side != nullptr) *side = *side * 2 + 1;
      continue;
    }
    int off = 0;
    for (int y = 0; y < want.Height(); ++y)
      for (int x = 0; x < want.Width(); ++x) off += GetPx(out, x, y) != GetPx(whole, want.left + x, want.top + y);
    EXPECT_EQ(off, 0) << "after " << attempt << " growths";
    return attempt;
  }
}

TEST(OutlinePart, AGrownPartMakesTheWholePicturesPixels) {
  constexpr int kW = 150, kH = 110;
  struct Shape {
    const char* name;
    Image image;
  };
  const Shape shapes[] = {{"blurred rectangle", BlurredRectangle(kW, kH)},
                          {"turned rectangle", TurnedRectangle(kW, kH, 55, 30, 0.04)},
                          {"turned oval", Oval(kW, kH, 0.5)},
                          {"blobs", Blobs(kW, kH, 9)},
                          {"many blobs", Blobs(kW, kH, 10, 400)},
                          {"many more blobs", Blobs(kW, kH, 11, 900)}};
  struct Outline {
    int rx, ry, mode;
  };
  const Outline outlines[] = {{1, 1, -1}, {3, 2, -1}, {0, 0, -2}, {2, 4, -2}};
  // Where the wanted pixels lie: cutting a long step, the middle, a
  // corner, a single pixel, a row across the whole, the whole.
  const platform::RECT wanted[] = {{40, 12, 70, 30}, {60, 40, 90, 70}, {0, 0, 25, 20}, {77, 20, 78, 21},
                                   {0, 50, kW, 52},  {0, 0, kW, kH}};
  int grown = 0, asked = 0;
  for (const Shape& shape : shapes)
    for (const Outline& o : outlines) {
      Image whole(kW, kH, 32, true);
      PnUtilMakeOutlineOrShadow(shape.image, whole, o.rx, o.ry, MakeRgb(20, 200, 90), o.mode);
      for (const platform::RECT& want : wanted) {
        SCOPED_TRACE(testing::Message() << shape.name << ", radii " << o.rx << "," << o.ry << " mode " << o.mode
                                        << ", wanted " << want.left << "," << want.top << " to " << want.right << ","
                                        << want.bottom);
        grown += ExpectAGrownPartIsTheWhole(shape.image, whole, o.rx, o.ry, o.mode, want, 3) > 0;
        ++asked;
      }
    }
  // The long steps make some parts grow: the doubt is not idle.
  EXPECT_GT(grown, 10) << "of " << asked;
}

// Random shapes, radii, parts and unsure margins (PENNET_OUTLINE_CASES
// names another count of cases).
TEST(OutlinePart, RandomPartsOfRandomShapes) {
  int cases = 150;
  if (const char* count = std::getenv("PENNET_OUTLINE_CASES")) cases = std::atoi(count);
  std::mt19937 random(71);
  const auto pick = [&random](int least, int most) {
    return least + static_cast<int>(random() % static_cast<unsigned>(most - least + 1));
  };
  for (int k = 0; k < cases; ++k) {
    const int w = pick(20, 140), h = pick(20, 120);
    const int kind = pick(0, 3);
    const Image shape = kind == 0   ? Blobs(w, h, random(), pick(1, w * h / 8))
                        : kind == 1 ? TurnedRectangle(w, h, w * 0.3, h * 0.3, pick(-30, 30) / 200.0)
                        : kind == 2 ? Oval(w, h, pick(0, 31) / 10.0)
                                    : BlurredRectangle(w, h);
    const int rx = pick(0, 4), ry = pick(0, 4), mode = pick(0, 1) ? -1 : -2;
    Image whole(w, h, 32, true);
    PnUtilMakeOutlineOrShadow(shape, whole, rx, ry, MakeRgb(20, 200, 90), mode);
    const int x0 = pick(0, w - 1), y0 = pick(0, h - 1);
    const platform::RECT want{x0, y0, pick(x0 + 1, w), pick(y0 + 1, h)};
    SCOPED_TRACE(testing::Message() << "case " << k << ": kind " << kind << ", " << w << " x " << h << ", radii " << rx
                                    << "," << ry << " mode " << mode << ", wanted " << want.left << "," << want.top
                                    << " to " << want.right << "," << want.bottom);
    ExpectAGrownPartIsTheWhole(shape, whole, rx, ry, mode, want, pick(0, 4), pick(0, 3));
    if (HasFailure()) return;
  }
}

}  // namespace
