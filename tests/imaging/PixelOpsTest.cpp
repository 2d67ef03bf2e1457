#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "imaging/ImagingResult.h"
#include "imaging/PixelOps.h"
#include "platform/drawing/Dc.h"
#include "platform/process/Hooks.h"

namespace {

using namespace imaging;
using platform::Image;
using platform::MakeRgb;
using platform::POINT;
using platform::RECT;
using platform::SIZE;
using testsupport::GetPx;
using testsupport::Px;
using testsupport::RandomImage;
using testsupport::SamePixels;
using testsupport::SetPx;

// Installs a fatal hook that throws, so a broken rule can be seen.
class ThrowingFatal {
 public:
  ThrowingFatal()
      : old_(platform::SetFatalHook([](const std::string& text) { throw std::runtime_error(text); })) {}
  ~ThrowingFatal() { platform::SetFatalHook(old_); }

 private:
  platform::FatalHook old_;
};

// Applies `expected(px)` to every pixel of a copy of `image`.
template <class Fn>
Image MapPixels(const Image& image, Fn expected) {
  Image out(image);
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) SetPx(out, x, y, expected(GetPx(image, x, y)));
  return out;
}

TEST(AlphaConversions, MatchThePerPixelFormulas) {
  Image pixel(1, 1, 32, true);
  SetPx(pixel, 0, 0, Px{200, 200, 200, 128});
  PnUtilPremultiplyAlpha(pixel);
  EXPECT_EQ(GetPx(pixel, 0, 0), (Px{100, 100, 100, 128}));
  PnUtilUnpremultiplyAlpha(pixel);
  EXPECT_EQ(GetPx(pixel, 0, 0), (Px{199, 199, 199, 128}));

  const Image straight = RandomImage(9, 7, 32, 1);
  Image premultiplied(straight);
  PnUtilPremultiplyAlpha(premultiplied);
  EXPECT_TRUE(SamePixels(premultiplied, MapPixels(straight, [](Px p) {
    for (int c = 0; c < 3; ++c) p[c] = static_cast<int>(std::floor(p[c] * (p[3] / 255.0) + 1e-9));
    return p;
  })));
  Image back(premultiplied);
  PnUtilUnpremultiplyAlpha(back);
  EXPECT_TRUE(SamePixels(back, MapPixels(premultiplied, [](Px p) {
    if (p[3] != 0 && p[3] != 255)
      for (int c = 0; c < 3; ++c) p[c] = std::min(255, static_cast<int>(std::floor(p[c] * 255.0 / p[3] + 1e-9)));
    return p;
  })));

  Image opacity = RandomImage(9, 7, 32, 2, true);
  const Image before(opacity);
  PnUtilScaleOpacity(opacity, 255);
  EXPECT_TRUE(SamePixels(opacity, before));
  PnUtilScaleOpacity(opacity, 77);
  EXPECT_TRUE(SamePixels(opacity, MapPixels(before, [](Px p) {
    for (int& b : p) b = b * 77 / 255;
    return p;
  })));

  // Other depths are left alone.
  Image rgb = RandomImage(5, 5, 24, 3);
  const Image rgbBefore(rgb);
  PnUtilPremultiplyAlpha(rgb);
  PnUtilSetAlpha(rgb, 7);
  EXPECT_TRUE(SamePixels(rgb, rgbBefore));
}

TEST(Fills, StayInsideTheImageAndKeepTheirDepthRules) {
  Image image(6, 5, 32, true);
  PnUtilFillImage(image, MakeRgb(10, 20, 30), 40, SIZE{4, 99});  // height cut to the image
  EXPECT_EQ(GetPx(image, 3, 4), (Px{30, 20, 10, 40}));
  EXPECT_EQ(GetPx(image, 4, 0), (Px{0, 0, 0, 0}));
  PnUtilFillImage(image, MakeRgb(1, 2, 3), 9, SIZE{0, 3});  // a zero member means the whole image
  EXPECT_EQ(GetPx(image, 5, 4), (Px{3, 2, 1, 9}));

  Image rgb(3, 3, 24);
  PnUtilFillImage(rgb, MakeRgb(50, 60, 70), 0);
  EXPECT_EQ(GetPx(rgb, 2, 2), (Px{70, 60, 50, 0}));

  Image mono(20, 3, 1);
  PnUtilFillImage(mono, 0xA5, 0);
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < mono.Pitch(); ++i) EXPECT_EQ(mono.Row(y)[i], 0xA5);
  ThrowingFatal fatal;
  EXPECT_THROW(PnUtilFillImage(mono, 0, 0, SIZE{2, 2}), std::runtime_error);

  Image rect(6, 5, 32, true);
  PnUtilFillRect32(rect, RECT{-3, 3, 99, 4}, MakeRgb(9, 8, 7));
  for (int x = 0; x < 6; ++x) EXPECT_EQ(GetPx(rect, x, 3), (Px{7, 8, 9, 255}));
  EXPECT_EQ(GetPx(rect, 0, 2), (Px{0, 0, 0, 0}));

  Image washed = RandomImage(6, 5, 32, 4);
  const Image original(washed);
  PnUtilWashOutRect(washed, RECT{4, -2, 10, 2});  // cut to the image
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      Px expected = GetPx(original, x, y);
      if (x >= 4 && y < 2)
        for (int c = 0; c < 3; ++c) expected[c] = expected[c] / 8 + 223;
      EXPECT_EQ(GetPx(washed, x, y), expected) << x << "," << y;
    }
}

TEST(CopyImageBits, CopiesTheCommonAreaByDepth) {
  struct Case {
    int srcBpp, dstBpp;
    bool copies;
  } const cases[] = {{32, 32, true}, {32, 24, true}, {24, 32, true}, {24, 24, true}, {32, 8, true},
                     {8, 8, true},   {8, 32, true},  {24, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.srcBpp << " -> " << c.dstBpp);
    const Image src = RandomImage(5, 7, c.srcBpp, 5);
    Image dst = RandomImage(6, 4, c.dstBpp, 6);
    const Image before(dst);
    PnUtilCopyImageBits(src, dst);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        Px expected = GetPx(before, x, y);
        const Px s = GetPx(src, std::min(x, 4), y);
        if (c.copies && x < 5) {
          if (c.dstBpp == 8)
            expected[0] = c.srcBpp == 32 ? s[3] : s[0];
          else if (c.srcBpp == 8)
            expected = Px{s[0], s[0], s[0], expected[3]};
          else
            expected = Px{s[0], s[1], s[2], c.srcBpp == 32 && c.dstBpp == 32 ? s[3] : expected[3]};
        }
        ASSERT_EQ(GetPx(dst, x, y), expected) << x << "," << y;
      }
  }
}

// The mean of each f × f block, per byte, truncated.
Image BoxMeans(const Image& src, int f, int w, int h) {
  Image out(w, h, src.Bpp(), src.HasAlpha());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Px sum{};
      for (int j = 0; j < f; ++j)
        for (int i = 0; i < f; ++i) {
          const Px p = GetPx(src, f * x + i, f * y + j);
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
      for (int& s : sum) s /= f * f;
      SetPx(out, x, y, sum);
    }
  return out;
}

TEST(ShrinkImage, AveragesBlocksForFactorsTwoToFour) {
  // Widths on both sides of four- and eight-pixel steps, odd pixels left
  // over (fewer than the width, which would raise the factor).
  for (int bpp : {24, 32})
    for (int f : {2, 3, 4})
      for (int w : {1, 3, 4, 5, 8, 11, 16, 19}) {
        SCOPED_TRACE(testing::Message() << bpp << " bpp by " << f << " to width " << w);
        const Image src = RandomImage(w * f + std::min(f - 1, w - 1), 3 * f, bpp, static_cast<unsigned>(f + w));
        Image dst(w, 3, bpp, bpp == 32);
        EXPECT_EQ(PnUtilShrinkImage(src, dst), kResultOk);
        EXPECT_TRUE(SamePixels(dst, BoxMeans(src, f, w, 3)));
      }
  // Size pairs pick the top-left parts.
  const Image src = RandomImage(20, 20, 32, 9);
  Image dst(8, 8, 32, true);
  EXPECT_EQ(PnUtilShrinkImage(src, dst, SIZE{12, 9}, SIZE{4, 3}), kResultOk);
  const Image means = BoxMeans(src, 3, 4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPx(dst, x, y), GetPx(means, x, y));
  EXPECT_EQ(GetPx(dst, 5, 5), (Px{0, 0, 0, 0}));
}

// The keyed shrink against its two steps: keys black and grey, pixels of
// the key with any alpha (the key's), near the key, and others; factors 2
// to 4 with pixels left over past four- and eight-pixel steps. The source
// stays.
TEST(ShrinkImage, KeyedIsTheKeyColourStepThenTheShrink) {
  for (const std::uint32_t key : {0x000000u, 0x010101u, 0x020202u})
    for (int f : {2, 3, 4})
      for (int w : {1, 3, 4, 5, 9, 17}) {
        SCOPED_TRACE(testing::Message() << "key " << key << " by " << f << " to width " << w);
        Image src = RandomImage(w * f, 3 * f, 32, key + static_cast<unsigned>(f * 16 + w));
        // Every third pixel the key (with the alpha it happens to have),
        // every seventh one step from it.
        for (int y = 0; y < src.Height(); ++y)
          for (int x = 0; x < src.Width(); ++x) {
            std::uint8_t* p = src.Row(y) + 4 * x;
            const auto k = static_cast<std::uint8_t>(key);
            if ((x + y) % 3 == 0) p[0] = p[1] = p[2] = k;
            if ((x + 2 * y) % 7 == 0) p[0] = k, p[1] = k, p[2] = static_cast<std::uint8_t>(k + 1);
          }
        const Image before(src);
        Image keyed = src;
        PnUtilKeyColorToPremultiplied(keyed, key);
        Image expected(w, 3, 32, true);
        ASSERT_EQ(PnUtilShrinkImage(keyed, expected), kResultOk);
        Image dst = RandomImage(w, 3, 32, 5);
        ASSERT_EQ(PnUtilShrinkKeyedImage(src, dst, key), kResultOk);
        EXPECT_TRUE(SamePixels(dst, expected));
        EXPECT_TRUE(SamePixels(src, before));
      }
  Image wrongDepth = RandomImage(8, 8, 24, 3), dst(4, 4, 24);
  EXPECT_EQ(PnUtilShrinkKeyedImage(wrongDepth, dst, 0), kResultBadImage);
  Image factorFive = RandomImage(20, 20, 32, 4), small(4, 4, 32, true);
  EXPECT_EQ(PnUtilShrinkKeyedImage(factorFive, small, 0), kResultBadValue);
}

// The shrink that puts the key back: the keyed shrink's bytes, and a source
// that is then what filling it with the key makes, whether its pixels held
// the key already (with alpha 255 or another), something near it or
// anything; sizes with rows and columns past the last whole block and
// widths past the groups of sixteen pixels.
TEST(ShrinkImage, KeyedWithRefillShrinksAsKeyedAndLeavesTheKeyFill) {
  // Shrunk sizes and the source's columns and rows past the whole blocks.
  const int cases[][4] = {{1, 1, 0, 0}, {17, 3, 1, 0}, {16, 2, 0, 1}, {25, 5, 1, 1}, {8, 7, 0, 0}, {41, 4, 1, 1}};
  unsigned seed = 90;
  for (const std::uint32_t key : {0x000000u, 0x010101u, 0x020202u})
    for (int f : {2, 3, 4})
      for (const auto& c : cases) {
        const int w = c[0], h = c[1];
        const SIZE size{w * f + c[2], h * f + c[3]};
        SCOPED_TRACE(testing::Message() << "key " << key << " by " << f << ", " << size.cx << " x " << size.cy);
        Image src = RandomImage(size.cx, size.cy, 32, ++seed);
        // Runs of the key fill, the key with another alpha and its near
        // neighbour among random pixels; whole rows of the key fill, and
        // rows of it at every fourth pixel.
        const auto k = static_cast<std::uint8_t>(key);
        for (int y = 0; y < size.cy; ++y)
          for (int x = 0; x < size.cx; ++x) {
            std::uint8_t* p = src.Row(y) + 4 * x;
            const int kind = y % 4 == 1 ? 0 : y % 4 == 3 ? (x % 4 == 0 ? 0 : 3) : (x / 5 + y) % 4;
            if (kind == 0) p[0] = p[1] = p[2] = k, p[3] = 255;
            if (kind == 1) p[0] = p[1] = p[2] = k;
            if (kind == 2) p[0] = p[1] = k, p[2] = static_cast<std::uint8_t>(k + 1), p[3] = 255;
          }
        Image expected = RandomImage(w, h, 32, ++seed);
        ASSERT_EQ(PnUtilShrinkKeyedImage(src, expected, key), kResultOk);
        Image filled(src);
        PnUtilFillImage(filled, key, 255);
        Image dst = RandomImage(w, h, 32, ++seed);
        ASSERT_EQ(PnUtilShrinkKeyedImageAndRefill(src, dst, key), kResultOk);
        EXPECT_TRUE(SamePixels(dst, expected));
        EXPECT_TRUE(SamePixels(src, filled));
      }
  Image src = RandomImage(8, 8, 32, 3);
  const Image before(src);
  Image wrongDepth = RandomImage(8, 8, 24, 3), small(4, 4, 32, true);
  EXPECT_EQ(PnUtilShrinkKeyedImageAndRefill(wrongDepth, small, 0), kResultBadImage);
  EXPECT_EQ(PnUtilShrinkKeyedImageAndRefill(src, src, 0), kResultBadImage);
  Image byOne(5, 5, 32, true);
  EXPECT_EQ(PnUtilShrinkKeyedImageAndRefill(src, byOne, 0), kResultBadValue);
  EXPECT_TRUE(SamePixels(src, before));
}

// The shrink of a part: into the destination at its place, the bytes the
// whole keyed shrink gives there; the source refilled under the part (and
// past its last whole block where the part reaches its edge) and nowhere
// else; the destination untouched off the part. Parts past either picture
// are refused with nothing changed.
TEST(ShrinkImage, KeyedPartShrinksAsTheWholeThereAndRefillsOnlyUnderIt) {
  struct PartCase {
    int w, h, extraX, extraY;  // the shrunk size; source columns and rows past the whole blocks
    RECT part;
    POINT at;
  };
  const PartCase cases[] = {{40, 20, 0, 0, {0, 0, 40, 20}, {0, 0}},    {40, 20, 1, 1, {3, 2, 37, 9}, {1, 5}},
                            {40, 20, 1, 1, {20, 11, 40, 20}, {0, 0}}, {33, 9, 0, 1, {0, 8, 33, 9}, {2, 3}},
                            {25, 7, 1, 0, {24, 0, 25, 7}, {9, 0}},    {17, 30, 0, 0, {5, 5, 6, 6}, {0, 29}}};
  unsigned seed = 300;
  for (const std::uint32_t key : {0x000000u, 0x020202u})
    for (int f : {2, 3, 4})
      for (const PartCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "by " << f << ", part " << c.part.left << "," << c.part.top << " "
                                        << c.part.right << "," << c.part.bottom << " of " << c.w << " x " << c.h);
        const SIZE size{c.w * f + c.extraX, c.h * f + c.extraY};
        Image src = RandomImage(size.cx, size.cy, 32, ++seed);
        const auto k = static_cast<std::uint8_t>(key);
        for (int y = 0; y < size.cy; ++y)
          for (int x = 0; x < size.cx; ++x)
            if ((x / 7 + y / 3) % 3 != 0) {
              std::uint8_t* p = src.Row(y) + 4 * x;
              p[0] = p[1] = p[2] = k, p[3] = 255;
            }
        Image whole(c.w, c.h, 32, true);
        ASSERT_EQ(PnUtilShrinkKeyedImage(src, whole, key), kResultOk);
        const Image before(src);
        Image dst = RandomImage(c.w + 10, c.h + 30, 32, ++seed);
        const Image dstBefore(dst);
        ASSERT_EQ(PnUtilShrinkKeyedPartAndRefill(src, dst, c.part, c.at, f, key), kResultOk);
        int wrong = 0;
        for (int y = 0; y < dst.Height(); ++y)
          for (int x = 0; x < dst.Width(); ++x) {
            const int px = x - c.at.x + c.part.left, py = y - c.at.y + c.part.top;
            const bool inPart = px >= c.part.left && px < c.part.right && py >= c.part.top && py < c.part.bottom;
            wrong += dst.GetBgra(x, y) == (inPart ? whole.GetBgra(px, py) : dstBefore.GetBgra(x, y)) ? 0 : 1;
          }
        EXPECT_EQ(wrong, 0);
        const int right = c.part.right == c.w ? size.cx : c.part.right * f;
        const int bottom = c.part.bottom == c.h ? size.cy : c.part.bottom * f;
        const platform::Bgra keyPixel{k, k, k, 255};
        int misfilled = 0;
        for (int y = 0; y < size.cy; ++y)
          for (int x = 0; x < size.cx; ++x) {
            const bool under = x >= c.part.left * f && x < right && y >= c.part.top * f && y < bottom;
            misfilled += src.GetBgra(x, y) == (under ? keyPixel : before.GetBgra(x, y)) ? 0 : 1;
          }
        EXPECT_EQ(misfilled, 0);
      }
  Image src = RandomImage(16, 16, 32, 5), dst = RandomImage(8, 8, 32, 6);
  const Image before(src), dstBefore(dst);
  for (const auto& [part, at] : {std::pair{RECT{0, 0, 9, 4}, POINT{0, 0}}, {RECT{-1, 0, 4, 4}, POINT{0, 0}},
                                 {RECT{0, 0, 4, 4}, POINT{5, 0}}, {RECT{0, 0, 4, 4}, POINT{0, -1}}})
    EXPECT_EQ(PnUtilShrinkKeyedPartAndRefill(src, dst, part, at, 2, 0), kResultBadValue);
  EXPECT_EQ(PnUtilShrinkKeyedPartAndRefill(src, dst, {0, 0, 4, 4}, {0, 0}, 5, 0), kResultBadValue);
  EXPECT_EQ(PnUtilShrinkKeyedPartAndRefill(src, src, {0, 0, 4, 4}, {0, 0}, 2, 0), kResultBadImage);
  EXPECT_TRUE(SamePixels(src, before));
  EXPECT_TRUE(SamePixels(dst, dstBefore));
}

// Vector drawings are flat runs of the key and a few colours: blocks of
// one word (the key fill, the key with another alpha, a colour, a colour
// next to the key, transparent black) with, in every other block, one
// pixel of another word at each of the block's places in turn, and blocks
// that straddle the eight-pixel steps. Both keyed shrinks answer what the
// key step and the plain shrink answer, and the refill leaves the key fill.
TEST(ShrinkImage, KeyedShrinksOfFlatBlocksAreTheKeyStepThenTheShrink) {
  constexpr int kWidth = 2 * (8 * 6 + 3), kHeight = 2 * 9 + 1;
  for (const std::uint32_t key : {0x000000u, 0x010101u, 0x020202u})
    for (const int shift : {0, 5}) {
      SCOPED_TRACE(testing::Message() << "key " << key << ", blocks moved by " << shift);
      const auto k = static_cast<std::uint8_t>(key);
      const std::uint8_t words[][4] = {{k, k, k, 255},   {k, k, k, 7},       {0x30, 0x50, 0xF0, 255},
                                       {k, k, k, 0},     {k, k, static_cast<std::uint8_t>(k + 1), 255},
                                       {0, 0, 0, 0},     {0x20, 0x20, 0x20, 255}};
      constexpr int kWords = static_cast<int>(std::size(words));
      Image src(kWidth, kHeight, 32, true);
      int odd = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const int bx = (x + shift) / 16, by = y / 2;
          std::memcpy(src.Row(y) + 4 * x, words[(bx + 3 * by) % kWords], 4);
        }
      for (int by = 0; by < kHeight / 2; ++by)
        for (int bx = (by % 2); bx * 16 + 16 <= kWidth; bx += 2, ++odd) {
          // The odd pixel: at each of the block's 32 places in turn, of
          // the next word.
          const int place = odd % 32;
          std::memcpy(src.Row(2 * by + place / 16) + 4 * (16 * bx + place % 16), words[(bx + 3 * by + 1) % kWords], 4);
        }
      Image keyed(src);
      PnUtilKeyColorToPremultiplied(keyed, key);
      Image expected(kWidth / 2, kHeight / 2, 32, true);
      ASSERT_EQ(PnUtilShrinkImage(keyed, expected), kResultOk);
      Image dst = RandomImage(kWidth / 2, kHeight / 2, 32, 8);
      ASSERT_EQ(PnUtilShrinkKeyedImage(src, dst, key), kResultOk);
      EXPECT_TRUE(SamePixels(dst, expected));
      Image filled(src);
      PnUtilFillImage(filled, key, 255);
      Image refilled = RandomImage(kWidth / 2, kHeight / 2, 32, 9);
      ASSERT_EQ(PnUtilShrinkKeyedImageAndRefill(src, refilled, key), kResultOk);
      EXPECT_TRUE(SamePixels(refilled, expected));
      EXPECT_TRUE(SamePixels(src, filled));
    }
}

TEST(ShrinkImage, RefusesWhatItCannotDoAndTouchesNothing) {
  struct Case {
    const char* what;
    int srcW, srcH, srcBpp, dstW, dstH, dstBpp;
    std::optional<SIZE> srcSize, dstSize;
    int result;
  } const cases[] = {
      {"2.5 across but 3 down", 100, 120, 32, 40, 40, 32, {}, {}, kResultBadValue},
      {"factor 5", 50, 50, 32, 10, 10, 32, {}, {}, kResultBadValue},
      {"factor 1", 10, 10, 32, 10, 10, 32, {}, {}, kResultBadValue},
      {"source pair past the image", 20, 20, 32, 10, 10, 32, SIZE{40, 40}, SIZE{10, 10}, kResultBadValue},
      {"destination pair past the image", 40, 40, 32, 10, 10, 32, SIZE{40, 40}, SIZE{20, 20}, kResultBadValue},
      {"zero destination", 40, 40, 32, 10, 10, 32, SIZE{40, 40}, SIZE{0, 10}, kResultBadValue},
      {"depths differ", 20, 20, 32, 10, 10, 24, {}, {}, kResultBadImage},
      {"8-bit", 20, 20, 8, 10, 10, 8, {}, {}, kResultBadImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Image src = RandomImage(c.srcW, c.srcH, c.srcBpp, 10);
    Image dst = RandomImage(c.dstW, c.dstH, c.dstBpp, 11);
    const Image before(dst);
    EXPECT_EQ(PnUtilShrinkImage(src, dst, c.srcSize, c.dstSize), c.result);
    EXPECT_TRUE(SamePixels(dst, before));
  }
}

// Nearest-pixel rotation computed directly for each pixel.
Image RotatedReference(const Image& src, double angle, int w, int h) {
  Image out(w, h, src.Bpp(), src.HasAlpha());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = x - w / 2.0, dy = y - h / 2.0;
      const double u = std::trunc(src.Width() / 2.0 + dx * std::cos(angle) + dy * std::sin(angle));
      const double v = std::trunc(src.Height() / 2.0 + dy * std::cos(angle) - dx * std::sin(angle));
      if (u >= 0 && v >= 0 && u < src.Width() && v < src.Height())
        SetPx(out, x, y, GetPx(src, static_cast<int>(u), static_cast<int>(v)));
    }
  return out;
}

TEST(RotateImage, TakesTheNearestSourcePixelAndClearsTheRest) {
  const Image square = RandomImage(6, 6, 32, 12);
  Image copy(6, 6, 32, true);
  EXPECT_EQ(PnUtilRotateImage(square, copy, 0), kResultOk);
  EXPECT_TRUE(SamePixels(copy, square));

  // Odd and even sizes keep every source coordinate off a pixel boundary.
  for (int bpp : {24, 32}) {
    SCOPED_TRACE(bpp);
    const Image src = RandomImage(5, 4, bpp, 13);
    Image turned = RandomImage(5, 6, bpp, 14);
    EXPECT_EQ(PnUtilRotateImage(src, turned, 3.14159265358979 / 2), kResultOk);
    EXPECT_TRUE(SamePixels(turned, RotatedReference(src, 3.14159265358979 / 2, 5, 6)));
    EXPECT_EQ(GetPx(turned, 0, 5), (Px{0, 0, 0, 0}));  // a corner the source does not reach

    Image tilted(9, 7, bpp, bpp == 32);
    EXPECT_EQ(PnUtilRotateImage(src, tilted, 0.3), kResultOk);
    EXPECT_TRUE(SamePixels(tilted, RotatedReference(src, 0.3, 9, 7)));
  }
  Image wrongDepth(5, 5, 24);
  EXPECT_EQ(PnUtilRotateImage(square, wrongDepth, 1.0), kResultBadImage);
  Image small(5, 5, 32);
  EXPECT_EQ(PnUtilRotateImage(square, small, 1.0, SIZE{6, 6}, SIZE{9, 9}), kResultBadValue);
}

// The rotation as the page draws it: source coordinates stepped along each
// row from its first pixel (so rounding builds up as it does there), the
// pixel under them taken toward zero, cleared outside the source.
Image SteppedRotation(const Image& src, Image dst, double angle, SIZE s, SIZE d) {
  const double sn = std::sin(angle), cs = std::cos(angle);
  for (int y = 0; y < d.cy; ++y) {
    double u = s.cx / 2.0 - d.cx / 2.0 * cs + (y - d.cy / 2.0) * sn;
    double v = s.cy / 2.0 + (y - d.cy / 2.0) * cs + d.cx / 2.0 * sn;
    for (int x = 0; x < d.cx; ++x, u += cs, v -= sn) {
      const double tu = std::trunc(u), tv = std::trunc(v);
      const bool inside = tu >= 0 && tv >= 0 && tu < s.cx && tv < s.cy;
      SetPx(dst, x, y, inside ? GetPx(src, static_cast<int>(tu), static_cast<int>(tv)) : Px{0, 0, 0, 0});
    }
  }
  return dst;
}

// Every byte against the stepped rotation: both depths, odd and even
// sizes, size pairs, angles small and large, negative and not a number.
TEST(RotateImage, MatchesTheSteppedRotationByteForByte) {
  struct Case {
    int srcW, srcH, dstW, dstH;
    std::optional<SIZE> srcSize, dstSize;
  };
  const Case cases[] = {{1, 1, 3, 2, {}, {}},           {5, 4, 5, 6, {}, {}},        {61, 47, 80, 71, {}, {}},
                        {64, 64, 91, 91, {}, {}},       {40, 30, 50, 45, SIZE{33, 21}, SIZE{41, 40}},
                        {7, 200, 150, 150, {}, {}}};
  const double angles[] = {0.0, 0.2, 3.14159265358979 / 12, -1.0, 3.14159265358979 / 2, 3.14159265358979, 3.0,
                           100.0, -1e-9, std::nan("")};
  unsigned seed = 20;
  for (const Case& c : cases)
    for (int bpp : {24, 32})
      for (double angle : angles) {
        SCOPED_TRACE(testing::Message() << c.srcW << " x " << c.srcH << " -> " << c.dstW << " x " << c.dstH
                                        << " bpp " << bpp << " angle " << angle);
        const Image src = RandomImage(c.srcW, c.srcH, bpp, ++seed);
        Image dst = RandomImage(c.dstW, c.dstH, bpp, ++seed);
        const SIZE s = c.srcSize.value_or(SIZE{c.srcW, c.srcH}), d = c.dstSize.value_or(SIZE{c.dstW, c.dstH});
        const Image expected = SteppedRotation(src, dst, angle, s, d);
        ASSERT_EQ(PnUtilRotateImage(src, dst, angle, c.srcSize, c.dstSize), kResultOk);
        EXPECT_TRUE(SamePixels(dst, expected));
      }
}

// The one-pass turn and shrink against the turn into the large picture
// then its shrink: every byte, for each factor, both depths, odd sizes,
// angles small, large, negative and not a number; refusals touch nothing.
TEST(RotateShrinkImage, IsTheTurnIntoTheLargePictureThenItsShrink) {
  const SIZE sizes[][2] = {{{5, 4}, {3, 4}}, {{61, 47}, {40, 36}}, {{64, 64}, {46, 46}}, {{7, 200}, {75, 75}}};
  const double angles[] = {0.2, 3.14159265358979 / 12, -1.0, 3.14159265358979 / 2, 3.0, 100.0, std::nan("")};
  unsigned seed = 40;
  for (const auto& size : sizes)
    for (int factor : {2, 3, 4})
      for (int bpp : {24, 32})
        for (double angle : angles) {
          SCOPED_TRACE(testing::Message() << size[0].cx << " x " << size[0].cy << " -> " << size[1].cx << " x "
                                          << size[1].cy << " by " << factor << ", bpp " << bpp << ", angle " << angle);
          const Image src = RandomImage(size[0].cx, size[0].cy, bpp, ++seed);
          Image turned(size[1].cx * factor, size[1].cy * factor, bpp, bpp == 32);
          ASSERT_EQ(PnUtilRotateImage(src, turned, angle), kResultOk);
          Image expected(size[1].cx, size[1].cy, bpp, bpp == 32);
          ASSERT_EQ(PnUtilShrinkImage(turned, expected), kResultOk);
          Image dst = RandomImage(size[1].cx, size[1].cy, bpp, ++seed);
          ASSERT_EQ(PnUtilRotateShrinkImage(src, dst, angle, factor), kResultOk);
          EXPECT_TRUE(SamePixels(dst, expected));
        }
  const Image src = RandomImage(9, 9, 32, 60);
  Image dst = RandomImage(4, 4, 32, 61);
  const Image before = dst;
  Image wrongDepth(4, 4, 24);
  EXPECT_EQ(PnUtilRotateShrinkImage(src, wrongDepth, 0.5, 2), kResultBadImage);
  EXPECT_EQ(PnUtilRotateShrinkImage(src, dst, 0.5, 5), kResultBadValue);
  EXPECT_EQ(PnUtilRotateShrinkImage(src, dst, 0.5, 1), kResultBadValue);
  EXPECT_TRUE(SamePixels(dst, before));
}

// The turn and shrink of a picture placed on a transparent canvas against
// that canvas made and turned: the picture inside it, past each of its
// edges, wholly off it, far off, and larger than it; each factor, both
// depths, angles small, large and not a number.
TEST(RotateShrinkImage, OfAPlacedPictureIsThatOfItsCanvas) {
  struct Case {
    SIZE src, canvas;
    POINT at;
    SIZE dst;
  };
  const Case cases[] = {{{40, 30}, {47, 36}, {3, 3}, {30, 28}},        {{40, 30}, {44, 34}, {-5, 7}, {25, 25}},
                        {{40, 30}, {44, 34}, {9, -4}, {27, 21}},        {{21, 13}, {30, 20}, {25, 15}, {19, 17}},
                        {{21, 13}, {30, 20}, {40, 0}, {16, 11}},        {{21, 13}, {30, 20}, {-2147483647, 0}, {16, 11}},
                        {{50, 50}, {20, 30}, {-10, -5}, {18, 21}},      {{7, 9}, {7, 9}, {0, 0}, {5, 5}}};
  const double angles[] = {0.2, 3.14159265358979 / 12, -1.0, 3.0, 100.0, std::nan("")};
  unsigned seed = 120;
  for (const Case& c : cases)
    for (int factor : {2, 3, 4})
      for (int bpp : {24, 32})
        for (double angle : angles) {
          SCOPED_TRACE(testing::Message() << c.src.cx << " x " << c.src.cy << " at " << c.at.x << "," << c.at.y
                                          << " on " << c.canvas.cx << " x " << c.canvas.cy << " by " << factor
                                          << ", bpp " << bpp << ", angle " << angle);
          const Image src = RandomImage(c.src.cx, c.src.cy, bpp, ++seed);
          Image canvas(c.canvas.cx, c.canvas.cy, bpp, bpp == 32);
          for (int y = 0; y < c.canvas.cy; ++y)
            for (int x = 0; x < c.canvas.cx; ++x) {
              const long long sx = x - static_cast<long long>(c.at.x), sy = y - static_cast<long long>(c.at.y);
              if (sx >= 0 && sy >= 0 && sx < c.src.cx && sy < c.src.cy)
                SetPx(canvas, x, y, GetPx(src, static_cast<int>(sx), static_cast<int>(sy)));
            }
          Image expected = RandomImage(c.dst.cx, c.dst.cy, bpp, ++seed);
          ASSERT_EQ(PnUtilRotateShrinkImage(canvas, expected, angle, factor), kResultOk);
          Image dst = RandomImage(c.dst.cx, c.dst.cy, bpp, ++seed);
          ASSERT_EQ(PnUtilRotateShrinkPlacedImage(src, c.at, c.canvas, dst, angle, factor), kResultOk);
          EXPECT_TRUE(SamePixels(dst, expected));
        }
  const Image src = RandomImage(9, 9, 32, 60);
  Image dst = RandomImage(4, 4, 32, 61);
  const Image before = dst;
  Image wrongDepth(4, 4, 24);
  EXPECT_EQ(PnUtilRotateShrinkPlacedImage(src, {0, 0}, {9, 9}, wrongDepth, 0.5, 2), kResultBadImage);
  EXPECT_EQ(PnUtilRotateShrinkPlacedImage(src, {0, 0}, {9, 9}, dst, 0.5, 5), kResultBadValue);
  EXPECT_EQ(PnUtilRotateShrinkPlacedImage(src, {0, 0}, {0, 9}, dst, 0.5, 2), kResultBadValue);
  EXPECT_TRUE(SamePixels(dst, before));
}

// The pixels of `part` of an image.
Image PartOf(const Image& image, const RECT& part) {
  Image cut(part.Width(), part.Height(), image.Bpp(), image.Bpp() == 32);
  for (int y = 0; y < part.Height(); ++y)
    for (int x = 0; x < part.Width(); ++x) SetPx(cut, x, y, GetPx(image, part.left + x, part.top + y));
  return cut;
}

// A part of the turn holds the pixels of the whole turn there, wherever it
// starts (odd rows and columns, at the edges, one pixel wide) and however
// the rows pair up; a part reaching outside the whole is refused.
TEST(RotateShrinkImage, APartIsThatPartOfTheWhole) {
  const SIZE whole{90, 81};
  const RECT parts[] = {{0, 0, 90, 81}, {0, 0, 37, 20}, {13, 7, 50, 44}, {1, 1, 2, 80},
                        {53, 30, 90, 81}, {20, 77, 89, 81}, {44, 40, 45, 41}, {7, 3, 88, 6}};
  unsigned seed = 300;
  for (int factor : {2, 3, 4})
    for (int bpp : {24, 32})
      for (double angle : {0.3, -2.0, 3.14159265358979 / 12}) {
        const SIZE canvas{60 * factor, 40 * factor};
        const Image src = RandomImage(canvas.cx - 7, canvas.cy - 3, bpp, ++seed);
        Image expected = RandomImage(whole.cx, whole.cy, bpp, ++seed);
        ASSERT_EQ(PnUtilRotateShrinkPlacedImage(src, {5, 2}, canvas, expected, angle, factor), kResultOk);
        for (const RECT& part : parts) {
          SCOPED_TRACE(testing::Message() << "by " << factor << ", bpp " << bpp << ", angle " << angle << ", part at "
                                          << part.left << "," << part.top << " of " << part.Width() << " x "
                                          << part.Height());
          Image dst = RandomImage(part.Width(), part.Height(), bpp, ++seed);
          ASSERT_EQ(PnUtilRotateShrinkPlacedPart(src, {5, 2}, canvas, dst, whole, {part.left, part.top}, angle, factor),
                    kResultOk);
          EXPECT_TRUE(SamePixels(dst, PartOf(expected, part)));
        }
      }
  const Image src = RandomImage(9, 9, 32, 70);
  Image dst = RandomImage(4, 4, 32, 71);
  const Image before = dst;
  for (const POINT from : {POINT{-1, 0}, POINT{0, -1}, POINT{7, 0}, POINT{0, 7}})
    EXPECT_EQ(PnUtilRotateShrinkPlacedPart(src, {0, 0}, {9, 9}, dst, {10, 10}, from, 0.5, 2), kResultBadValue);
  EXPECT_EQ(PnUtilRotateShrinkPlacedPart(src, {0, 0}, {9, 9}, dst, {1 << 30, 10}, {0, 0}, 0.5, 2), kResultBadValue);
  EXPECT_TRUE(SamePixels(dst, before));
}

// The same of a turn without the shrink, against the whole canvas turned.
TEST(RotateImage, APartOfAPlacedPictureIsThatPartOfItsCanvasTurned) {
  const SIZE whole{90, 81}, canvas{60, 40};
  const RECT parts[] = {{0, 0, 90, 81}, {13, 7, 50, 44}, {1, 1, 2, 80}, {53, 30, 90, 81}, {7, 3, 88, 6}};
  unsigned seed = 500;
  for (int bpp : {24, 32})
    for (double angle : {0.3, -2.0, 3.14159265358979 / 12, std::nan("")}) {
      const Image src = RandomImage(canvas.cx - 7, canvas.cy - 3, bpp, ++seed);
      Image placed(canvas.cx, canvas.cy, bpp, bpp == 32);
      for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) SetPx(placed, x + 5, y + 2, GetPx(src, x, y));
      Image expected = RandomImage(whole.cx, whole.cy, bpp, ++seed);
      ASSERT_EQ(PnUtilRotateImage(placed, expected, angle), kResultOk);
      for (const RECT& part : parts) {
        SCOPED_TRACE(testing::Message() << "bpp " << bpp << ", angle " << angle << ", part at " << part.left << ","
                                        << part.top);
        Image dst = RandomImage(part.Width(), part.Height(), bpp, ++seed);
        ASSERT_EQ(PnUtilRotatePlacedPart(src, {5, 2}, canvas, dst, whole, {part.left, part.top}, angle), kResultOk);
        EXPECT_TRUE(SamePixels(dst, PartOf(expected, part)));
      }
    }
  const Image src = RandomImage(9, 9, 32, 80);
  Image dst = RandomImage(4, 4, 32, 81);
  const Image before = dst;
  EXPECT_EQ(PnUtilRotatePlacedPart(src, {0, 0}, {9, 9}, dst, {10, 10}, {7, 0}, 0.5), kResultBadValue);
  EXPECT_EQ(PnUtilRotatePlacedPart(src, {0, 0}, {0, 9}, dst, {10, 10}, {0, 0}, 0.5), kResultBadValue);
  EXPECT_TRUE(SamePixels(dst, before));
}

TEST(ApplyMask, MultipliesByTheMaskAndClearsOutsideIt) {
  for (int bpp : {32, 8}) {
    SCOPED_TRACE(bpp);
    Image image = RandomImage(7, 6, bpp, 15);
    const Image before(image);
    const Image mask = RandomImage(5, 5, 8, 16);
    // Image at page (10, 20), mask at page (12, 19): image (x, y) meets mask (x − 2, y + 1).
    PnUtilApplyMask(image, POINT{10, 20}, SIZE{6, 5}, mask, POINT{12, 19}, SIZE{4, 5});
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 7; ++x) {
        Px expected = GetPx(before, x, y);
        if (x < 6 && y < 5) {
          const int mx = x - 2, my = y + 1;
          const int m = mx >= 0 && mx < 4 && my >= 0 && my < 5 ? mask.Row(my)[mx] : 0;
          for (int& b : expected) b = b * m / 255;
          if (bpp == 8) expected = Px{expected[0], 0, 0, 0};
        }
        ASSERT_EQ(GetPx(image, x, y), expected) << x << "," << y;
      }
  }
  Image image(4, 4, 32);
  const Image mask(4, 4, 8);
  ThrowingFatal fatal;
  EXPECT_THROW(PnUtilApplyMask(image, POINT{}, SIZE{5, 4}, mask, POINT{}, SIZE{4, 4}), std::runtime_error);
  EXPECT_THROW(PnUtilApplyMask(image, POINT{}, SIZE{4, 4}, mask, POINT{}, SIZE{4, 5}), std::runtime_error);
  // A part reaching past the image from where it lies.
  EXPECT_THROW(PnUtilApplyMask(image, POINT{}, SIZE{3, 3}, mask, POINT{}, SIZE{4, 4}, POINT{2, 0}), std::runtime_error);
  EXPECT_THROW(PnUtilApplyMask(image, POINT{}, SIZE{3, 3}, mask, POINT{}, SIZE{4, 4}, POINT{0, 2}), std::runtime_error);
  EXPECT_THROW(PnUtilApplyMask(image, POINT{}, SIZE{3, 3}, mask, POINT{}, SIZE{4, 4}, POINT{-1, 0}), std::runtime_error);
}

// Counts around the sixteen pixels a step takes, alphas across the whole
// byte (above 127 too, where a signed narrowing would saturate), and the
// bytes past the count left as they were; the rows of a picture whose
// width leaves pixels after the last step.
TEST(AlphasOfPixels, TakeEveryPixelsFourthByteAtAnyCountAndNothingPast) {
  for (const int count : {0, 1, 15, 16, 17, 31, 32, 33, 100}) {
    SCOPED_TRACE(count);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(count) * 4);
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(k * 37 + 11);
    std::vector<std::uint8_t> alphas(static_cast<std::size_t>(count) + 8, 0xA5);
    PnUtilAlphasOfPixels(pixels.data(), count, alphas.data());
    for (std::size_t x = 0; x < static_cast<std::size_t>(count); ++x) ASSERT_EQ(alphas[x], pixels[x * 4 + 3]) << x;
    for (std::size_t k = static_cast<std::size_t>(count); k < alphas.size(); ++k) ASSERT_EQ(alphas[k], 0xA5) << k;
  }
  const Image src = RandomImage(37, 9, 32, 91);
  Image alphas = RandomImage(37, 12, 8, 92);
  const Image before(alphas);
  ASSERT_TRUE(PnUtilCopyAlphaRows(src, 2, 7, alphas, 6));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 37; ++x)
      ASSERT_EQ(alphas.Row(y)[x], y >= 6 && y < 11 ? GetPx(src, x, y - 4)[3] : before.Row(y)[x]) << x << "," << y;
}

// Every byte against the per-pixel rule, with the mask reaching past each
// side of the image's part, lying wholly inside or outside it, widths that
// leave pixels after the last group of four, and parts inside the image
// (a piece of a picture packed with others): nothing off the part changes.
TEST(ApplyMask, MatchesThePerPixelRuleWhereverTheMaskLies) {
  struct Case {
    SIZE image, size, mask, maskSize;
    POINT origin, maskOrigin;
    POINT at{0, 0};
  };
  const Case cases[] = {
      {{37, 23}, {37, 23}, {30, 20}, {30, 20}, {0, 0}, {3, 2}},        // inside, reaching past right and bottom
      {{37, 23}, {33, 21}, {30, 20}, {29, 19}, {5, 4}, {0, 0}},        // past the left and top
      {{16, 9}, {16, 9}, {40, 40}, {40, 40}, {10, 10}, {0, 0}},        // the image wholly inside the mask
      {{16, 9}, {16, 9}, {8, 8}, {8, 8}, {100, 0}, {0, 0}},            // the mask wholly left of it
      {{16, 9}, {16, 9}, {8, 8}, {8, 8}, {0, 0}, {100, 0}},            // ... right of it
      {{16, 9}, {16, 9}, {8, 8}, {8, 8}, {0, 50}, {0, 0}},             // ... above it
      {{5, 3}, {5, 3}, {3, 2}, {3, 2}, {0, 0}, {1, 1}},                // narrower than four pixels
      {{61, 5}, {61, 5}, {70, 7}, {0, 7}, {0, 0}, {0, 0}},             // an empty mask size
      {{29, 11}, {29, 11}, {29, 11}, {29, 11}, {-2147483647, 0}, {5, 0}},  // offsets far apart
      {{37, 23}, {13, 6}, {30, 20}, {30, 20}, {4, 3}, {0, 0}, {21, 9}},   // a part inside, the mask over it
      {{37, 23}, {16, 23}, {12, 12}, {12, 12}, {8, 2}, {0, 0}, {21, 0}},  // a part to the right edge, past the mask
  };
  unsigned seed = 70;
  for (const Case& c : cases)
    for (int bpp : {32, 8}) {
      SCOPED_TRACE(testing::Message() << c.image.cx << " x " << c.image.cy << " at " << c.origin.x << ","
                                      << c.origin.y << ", mask at " << c.maskOrigin.x << "," << c.maskOrigin.y
                                      << ", " << bpp << " bits");
      Image image = RandomImage(c.image.cx, c.image.cy, bpp, ++seed);
      const Image before(image);
      Image mask = RandomImage(c.mask.cx, c.mask.cy, 8, ++seed);
      // Mask bytes of 0 and 255 turn up often.
      for (int y = 0; y < c.mask.cy; y += 3) mask.Row(y)[y % c.mask.cx] = 0, mask.Row(y)[(y + 1) % c.mask.cx] = 255;
      PnUtilApplyMask(image, c.origin, c.size, mask, c.maskOrigin, c.maskSize, c.at);
      for (int y = 0; y < c.image.cy; ++y)
        for (int x = 0; x < c.image.cx; ++x) {
          Px expected = GetPx(before, x, y);
          const int px = x - c.at.x, py = y - c.at.y;  // in the part
          if (px >= 0 && py >= 0 && px < c.size.cx && py < c.size.cy) {
            const long long mx = px + static_cast<long long>(c.origin.x) - c.maskOrigin.x;
            const long long my = py + static_cast<long long>(c.origin.y) - c.maskOrigin.y;
            const bool inside = mx >= 0 && mx < c.maskSize.cx && my >= 0 && my < c.maskSize.cy;
            const int m = inside ? mask.Row(static_cast<int>(my))[mx] : 0;
            for (int& b : expected) b = b * m / 255;
          }
          ASSERT_EQ(GetPx(image, x, y), expected) << x << "," << y;
        }
    }
}

TEST(KeyColorToAlpha, MakesTheUntouchedBackgroundTransparent) {
  Image image(20, 10, 32, true);
  PnUtilFillImage(image, MakeRgb(1, 1, 1), 255);
  {
    platform::Dc dc(image);
    dc.FillRect(RECT{2, 2, 8, 8}, MakeRgb(0, 0, 0));   // black drawn on the 0x010101 key
    dc.FillRect(RECT{10, 2, 14, 8}, MakeRgb(1, 1, 2));  // one byte away from the key
  }
  PnUtilKeyColorToAlpha(image, 0x010101);
  EXPECT_EQ(GetPx(image, 0, 0)[3], 0);
  EXPECT_EQ(GetPx(image, 19, 9)[3], 0);
  EXPECT_EQ(GetPx(image, 3, 3), (Px{0, 0, 0, 255}));
  EXPECT_EQ(GetPx(image, 11, 3), (Px{2, 1, 1, 255}));
  EXPECT_EQ(GetPx(image, 0, 0), (Px{1, 1, 1, 0}));  // colours stay

  // Memory order: the first pixel byte is the key's low byte.
  Image ordered(3, 1, 32, true);
  SetPx(ordered, 0, 0, Px{0x11, 0x22, 0x33, 9});
  SetPx(ordered, 1, 0, Px{0x33, 0x22, 0x11, 9});
  SetPx(ordered, 2, 0, Px{0x11, 0x22, 0x33, 9});
  PnUtilKeyColorToAlpha(ordered, 0x332211, SIZE{2, 1});
  EXPECT_EQ(GetPx(ordered, 0, 0)[3], 0);
  EXPECT_EQ(GetPx(ordered, 1, 0)[3], 255);
  EXPECT_EQ(GetPx(ordered, 2, 0)[3], 9);  // outside the size pair
}

TEST(GetPixel, ClampsThePointAndAnswersByDepth) {
  Image image(3, 2, 32, true);
  SetPx(image, 0, 0, Px{1, 2, 3, 4});
  SetPx(image, 2, 1, Px{5, 6, 7, 8});
  struct Case {
    POINT point;
    std::uint32_t color;
    int alpha;
  } const cases[] = {{{0, 0}, 0x030201, 4}, {{-5, -5}, 0x030201, 4}, {{2, 1}, 0x070605, 8}, {{99, 99}, 0x070605, 8}};
  for (const Case& c : cases) {
    std::uint32_t color = 0;
    int alpha = -1;
    PnUtilGetPixel(image, c.point, color, alpha);
    EXPECT_EQ(color, c.color);
    EXPECT_EQ(alpha, c.alpha);
  }
  Image rgb(2, 2, 24);
  SetPx(rgb, 1, 1, Px{9, 8, 7, 0});
  std::uint32_t color = 0;
  int untouched = -1;
  PnUtilGetPixel(rgb, POINT{5, 5}, color, untouched);
  EXPECT_EQ(color, 0x070809u);
  EXPECT_EQ(untouched, -1);
  Image mask(2, 2, 8);
  mask.Row(0)[1] = 200;
  int byte = -1;
  PnUtilGetPixel(mask, POINT{1, -1}, color, byte);
  EXPECT_EQ(byte, 200);
}

TEST(GreyAndLighten, FollowTheirFormulasAndKeepPremultipliedColour) {
  const Image src = RandomImage(8, 6, 32, 17, true);
  Image grey(8, 6, 32, true);
  PnUtilToGrey(src, grey);
  EXPECT_TRUE(SamePixels(grey, MapPixels(src, [](Px p) {
    if (p[3] == 0) return Px{0, 0, 0, 0};
    const int g = (p[0] + 4 * p[1] + 2 * p[2]) / 7;
    return Px{g, g, g, p[3]};
  })));

  for (int amount : {-100, 0, 60, 300}) {
    SCOPED_TRACE(amount);
    Image lighter(8, 6, 32, true);
    PnUtilLighten(src, lighter, amount);
    EXPECT_TRUE(SamePixels(lighter, MapPixels(src, [amount](Px p) {
      if (p[3] == 0) return Px{0, 0, 0, 0};
      for (int c = 0; c < 3; ++c)
        p[c] = std::min(p[3], static_cast<int>(std::floor(std::max(0, p[c] + amount) * 255.0 / (amount + 255))));
      return p;
    })));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const Px p = GetPx(lighter, x, y);
        ASSERT_LE(std::max({p[0], p[1], p[2]}), p[3]) << "colour above alpha at " << x << "," << y;
      }
  }
  // In place, and an amount that would divide by zero does nothing.
  Image inPlace(src);
  PnUtilToGrey(inPlace, inPlace);
  EXPECT_TRUE(SamePixels(inPlace, grey));
  Image kept(src);
  PnUtilLighten(kept, kept, -255);
  EXPECT_TRUE(SamePixels(kept, src));
  for (int amount : {1, 60, 300}) {
    Image lighter(8, 6, 32, true), lighterInPlace(src);
    PnUtilLighten(src, lighter, amount);
    PnUtilLighten(lighterInPlace, lighterInPlace, amount);
    EXPECT_TRUE(SamePixels(lighterInPlace, lighter)) << amount;
  }
}

// Any int amount keeps its sum and quotient: an amount within 254 of the
// int limit lightens almost to white (capped by alpha), never wraps round
// to black.
TEST(GreyAndLighten, AmountsUpToTheIntLimitLightenWithoutOverflow) {
  const Image src = RandomImage(8, 6, 32, 23, true);
  constexpr long long kMax = std::numeric_limits<int>::max();
  for (const long long amount : {kMax - 254, kMax - 200, kMax - 1, kMax}) {
    SCOPED_TRACE(amount);
    Image lighter(8, 6, 32, true);
    PnUtilLighten(src, lighter, static_cast<int>(amount));
    EXPECT_TRUE(SamePixels(lighter, MapPixels(src, [amount](Px p) {
      if (p[3] == 0) return Px{0, 0, 0, 0};
      for (int c = 0; c < 3; ++c) p[c] = static_cast<int>(std::min<long long>(p[3], (p[c] + amount) * 255 / (amount + 255)));
      return p;
    })));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const Px p = GetPx(lighter, x, y);
        if (p[3] == 0) continue;
        ASSERT_GE(std::min({p[0], p[1], p[2]}), std::min(p[3], 254)) << "not lightened at " << x << "," << y;
      }
  }
}

TEST(MirrorHorizontal, ExchangesColumns) {
  for (int width : {1, 4, 5}) {
    const Image src = RandomImage(width, 3, 32, 18);
    Image mirrored(src);
    PnUtilMirrorHorizontal(mirrored);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < width; ++x) EXPECT_EQ(GetPx(mirrored, x, y), GetPx(src, width - 1 - x, y));
  }
}

// The lighter-pixel rule for one pair of premultiplied pixels.
Px Lighter(Px s, Px d) {
  if (s[3] == 0) return d;
  if (d[3] == 0) return s;
  const int ls = (s[0] + 4 * s[1] + 2 * s[2]) * 255 / s[3], ld = (d[0] + 4 * d[1] + 2 * d[2]) * 255 / d[3];
  if (ld <= ls) {
    if (d[3] < s[3]) return s;
    return Px{s[0] * d[3] / s[3], s[1] * d[3] / s[3], s[2] * d[3] / s[3], d[3]};
  }
  if (d[3] < s[3]) return Px{d[0] * s[3] / d[3], d[1] * s[3] / d[3], d[2] * s[3] / d[3], s[3]};
  return d;
}

TEST(CompositeLighter, KeepsTheLighterPixel) {
  Image white(1, 1, 32, true), black(1, 1, 32, true);
  SetPx(white, 0, 0, Px{128, 128, 128, 128});
  SetPx(black, 0, 0, Px{0, 0, 0, 255});
  PnUtilCompositeLighter(white, SIZE{1, 1}, POINT{0, 0}, black);
  EXPECT_EQ(GetPx(black, 0, 0), (Px{255, 255, 255, 255}));  // opaque and white

  const Image src = RandomImage(6, 5, 32, 19, true);
  const Image dstBefore = RandomImage(7, 6, 32, 20, true);
  Image dst(dstBefore);
  // The region reaches past the destination's right and bottom edges: it is cut.
  PnUtilCompositeLighter(src, SIZE{6, 5}, POINT{3, 2}, dst);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x) {
      const int sx = x - 3, sy = y - 2;
      const bool covered = sx >= 0 && sy >= 0 && sx < 6 && sy < 5;
      const Px expected = covered ? Lighter(GetPx(src, sx, sy), GetPx(dstBefore, x, y)) : GetPx(dstBefore, x, y);
      ASSERT_EQ(GetPx(dst, x, y), expected) << x << "," << y;
    }
  // A negative offset cuts the region's top-left part.
  Image shifted(dstBefore);
  PnUtilCompositeLighter(src, SIZE{6, 5}, POINT{-4, -3}, shifted);
  EXPECT_EQ(GetPx(shifted, 1, 1), Lighter(GetPx(src, 5, 4), GetPx(dstBefore, 1, 1)));
  EXPECT_EQ(GetPx(shifted, 2, 2), GetPx(dstBefore, 2, 2));
}

TEST(ScaleImageToFit, ReducesTheOversampledPicture) {
  // A 6 × 6 source into 2 × 2 at factor 3: the work image is the source
  // itself, so each pixel is the mean of a 3 × 3 block, made opaque.
  const Image src = RandomImage(6, 6, 24, 21);
  Image dst = RandomImage(2, 2, 32, 22);
  EXPECT_EQ(PnUtilScaleImageToFit(src, dst, 3, false), kResultOk);
  const Image means = BoxMeans(src, 3, 2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      Px expected = GetPx(means, x, y);
      expected[3] = 255;
      EXPECT_EQ(GetPx(dst, x, y), expected);
    }
}

TEST(ScaleImageToFit, KeepsTheAspectAndCentresForEveryFactor) {
  Image red(8, 4, 24);
  red.Fill(platform::Bgra{0, 0, 200, 0});
  Image half(8, 4, 32, true);
  half.Fill(platform::Bgra{0, 50, 0, 100});  // premultiplied green at alpha 100
  for (int factor : {0, 1, 2, 3, 7}) {  // 0 and 7 are clamped to 1 and 3
    SCOPED_TRACE(factor);
    Image dst = RandomImage(4, 4, 32, 23);
    EXPECT_EQ(PnUtilScaleImageToFit(red, dst, factor, true), kResultOk);
    // Fitted 4 × 2, centred: rows 1 and 2. A 24-bit source leaves opaque black margins.
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(GetPx(dst, x, 0), (Px{0, 0, 0, 255}));
      EXPECT_EQ(GetPx(dst, x, 1), (Px{0, 0, 200, 255}));
      EXPECT_EQ(GetPx(dst, x, 2), (Px{0, 0, 200, 255}));
      EXPECT_EQ(GetPx(dst, x, 3), (Px{0, 0, 0, 255}));
    }
    EXPECT_EQ(PnUtilScaleImageToFit(half, dst, factor, false), kResultOk);
    // At the top; a 32-bit source leaves transparent margins.
    EXPECT_EQ(GetPx(dst, 2, 0), (Px{0, 50, 0, 100}));
    EXPECT_EQ(GetPx(dst, 2, 1), (Px{0, 50, 0, 100}));
    EXPECT_EQ(GetPx(dst, 2, 2), (Px{0, 0, 0, 0}));
  }
  Image rgbDst(4, 4, 24);
  EXPECT_EQ(PnUtilScaleImageToFit(red, rgbDst, 3, true), kResultBadImage);
}

}  // namespace
