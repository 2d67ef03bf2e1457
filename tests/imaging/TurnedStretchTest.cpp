// A picture enlarged onto a transparent canvas and turned (and shrunk)
// without the canvas being made: every pixel must be the one of the canvas
// made by the area-averaging stretch and turned as a placed picture.
#include <gtest/gtest.h>

#include <cstring>

#include "ImageTestSupport.h"
#include "imaging/ImagingResult.h"
#include "imaging/PixelOps.h"
#include "platform/drawing/Blit.h"
#include "support/WorkerThreads.h"

namespace {

using namespace imaging;
using platform::Image;
using platform::POINT;
using platform::RECT;
using platform::SIZE;
using testsupport::RandomImage;
using testsupport::SamePixels;

// The canvas of `canvas` size with the source stretched into `place`,
// transparent outside `reads`, turned into the part at `from` of a
// destination of `whole` size.
Image ThroughTheCanvas(const Image& src, const RECT& place, const RECT& reads, SIZE canvas, SIZE whole, const RECT& part,
                       double angle, int factor) {
  Image made(canvas.cx, canvas.cy, 32, true);
  platform::AlphaBlendBits(made, place, src, {0, 0, src.Width(), src.Height()}, {255, true});
  for (int y = 0; y < canvas.cy; ++y)
    for (int x = 0; x < canvas.cx; ++x)
      if (x < reads.left || x >= reads.right || y < reads.top || y >= reads.bottom)
        std::memset(made.Row(y) + 4 * x, 0, 4);
  Image turned(part.Width(), part.Height(), 32, true);
  const int rc = factor == 1
                     ? PnUtilRotatePlacedPart(made, {0, 0}, canvas, turned, whole, {part.left, part.top}, angle)
                     : PnUtilRotateShrinkPlacedPart(made, {0, 0}, canvas, turned, whole, {part.left, part.top}, angle,
                                                    factor);
  EXPECT_EQ(rc, kResultOk);
  return turned;
}

// Enlargements by whole and uneven ratios (also none: a place of the
// source's size), places reaching past the canvas, canvas pixels left out
// of the reading, whole turns and parts of them on odd rows and columns,
// for every factor, on one thread and several.
TEST(RotateShrinkStretched, IsTheStretchedCanvasTurned) {
  struct Case {
    SIZE source;
    RECT place;
    SIZE canvas;
    RECT reads;
  };
  const Case cases[] = {
      {{7, 5}, {3, 2, 60, 41}, {64, 44}, {0, 0, 64, 44}},
      {{16, 9}, {0, 0, 160, 90}, {160, 90}, {0, 0, 160, 90}},
      {{13, 11}, {5, 4, 18, 15}, {24, 20}, {0, 0, 24, 20}},
      {{9, 8}, {-6, -3, 71, 66}, {60, 58}, {0, 0, 60, 58}},
      {{10, 7}, {2, 1, 97, 70}, {100, 72}, {21, 9, 77, 50}},
      {{5, 12}, {4, 4, 44, 127}, {48, 131}, {0, 30, 48, 131}},
  };
  const double angles[] = {0.35, -2.0, 3.14159265358979 / 12};
  unsigned seed = 900;
  for (const Case& c : cases)
    for (int factor : {1, 2, 3, 4})
      for (double angle : angles) {
        const Image src = RandomImage(c.source.cx, c.source.cy, 32, ++seed, true);
        const SIZE whole{(c.canvas.cx * 5 / 4 + factor - 1) / factor, (c.canvas.cy * 5 / 4 + factor - 1) / factor};
        const RECT parts[] = {{0, 0, whole.cx, whole.cy},
                              {3, 1, whole.cx - 2, whole.cy / 2 + 1},
                              {whole.cx / 3, whole.cy / 3, whole.cx / 3 + 1, whole.cy - 1}};
        for (const RECT& part : parts) {
          SCOPED_TRACE(testing::Message() << "source " << c.source.cx << " x " << c.source.cy << " into " << c.place.left
                                          << "," << c.place.top << " " << c.place.Width() << " x " << c.place.Height()
                                          << ", by " << factor << ", angle " << angle << ", part at " << part.left
                                          << "," << part.top << " of " << part.Width() << " x " << part.Height());
          const Image expected = ThroughTheCanvas(src, c.place, c.reads, c.canvas, whole, part, angle, factor);
          for (int threads : {1, 3}) {
            testsupport::ScopedWorkerThreads scope(threads);
            Image dst = RandomImage(part.Width(), part.Height(), 32, ++seed);
            ASSERT_EQ(PnUtilRotateShrinkStretchedPart(src, c.place, c.reads, c.canvas, dst, whole,
                                                      {part.left, part.top}, angle, factor),
                      kResultOk);
            EXPECT_TRUE(SamePixels(dst, expected)) << threads << " threads";
          }
        }
      }
}

// A place smaller than the source either way, another factor, other
// depths or a part outside the whole are refused, the destination
// untouched.
TEST(RotateShrinkStretched, RefusesWhatItCannotDoAndTouchesNothing) {
  const Image src = RandomImage(8, 6, 32, 40);
  Image dst = RandomImage(5, 5, 32, 41);
  const Image before = dst;
  const RECT reads{0, 0, 40, 40};
  const SIZE canvas{40, 40}, whole{20, 20};
  struct Refused {
    RECT place;
    POINT from;
    int factor;
  };
  const Refused refused[] = {{{0, 0, 7, 30}, {0, 0}, 2},  {{0, 0, 30, 5}, {0, 0}, 2},  {{0, 0, 30, 30}, {0, 0}, 0},
                             {{0, 0, 30, 30}, {0, 0}, 5}, {{0, 0, 30, 30}, {16, 0}, 2}, {{0, 0, 30, 30}, {0, -1}, 2}};
  for (const Refused& r : refused)
    EXPECT_EQ(PnUtilRotateShrinkStretchedPart(src, r.place, reads, canvas, dst, whole, r.from, 0.4, r.factor),
              kResultBadValue);
  Image deep(5, 5, 24);
  EXPECT_EQ(PnUtilRotateShrinkStretchedPart(src, {0, 0, 30, 30}, reads, canvas, deep, whole, {0, 0}, 0.4, 2),
            kResultBadImage);
  EXPECT_EQ(PnUtilRotateShrinkStretchedPart(RandomImage(8, 6, 24, 42), {0, 0, 30, 30}, reads, canvas, dst, whole,
                                            {0, 0}, 0.4, 2),
            kResultBadImage);
  EXPECT_TRUE(SamePixels(dst, before));
}

}  // namespace
