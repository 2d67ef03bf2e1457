#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "imaging/DashedLine.h"
#include "imaging/DrawPrimitives.h"
#include "imaging/DrawnRows.h"
#include "imaging/ImagingResult.h"
#include "imaging/PixelOps.h"
#include "platform/drawing/Dc.h"
#include "platform/drawing/Image.h"

namespace {

using namespace imaging;
using platform::COLORREF;
using platform::Image;
using platform::POINT;
using testsupport::SamePixels;

constexpr COLORREF kKey = 0x010101;
constexpr COLORREF kFill = platform::MakeRgb(60, 120, 240);
constexpr COLORREF kLine = platform::MakeRgb(200, 30, 30);
// Odd sizes: the last column and row are no halved pixel's.
constexpr int kWidth = 331, kHeight = 251;

// A drawing as the vector shapes make it: the polygon filled, then the path
// stroked (a closed outline through its first two points again).
struct Drawing {
  const char* what;
  std::vector<POINT> points;
  bool fill;
  int width;  // 0: no stroke
  int lineKind = 0;
  bool roundEnds = false;
  bool closed = true;
};

std::vector<POINT> StrokePath(const Drawing& d) {
  std::vector<POINT> path = d.points;
  if (d.closed && path.size() >= 2) path.insert(path.end(), {d.points[0], d.points[1]});
  return path;
}

// The drawing on a picture of the key, and the rows it names.
void Draw(const Drawing& d, Image& picture, DrawnRows& rows) {
  picture.Fill(platform::Bgra::FromColorRef(kKey));
  rows.Start({picture.Width(), picture.Height()});
  rows.Bound();
  const int count = static_cast<int>(d.points.size());
  std::vector<POINT> path = StrokePath(d);
  {
    platform::Dc dc(picture, platform::Dc::Opaque{});
    if (d.fill) PnUtilFillPolygon(dc, d.points.data(), count, kFill);
    if (d.width > 0)
      PnUtilStrokeDashedPath(dc, path.data(), static_cast<int>(path.size()), d.width, kLine, d.lineKind, d.roundEnds);
  }
  if (d.fill) rows.AddFilledPolygon(d.points.data(), count);
  path = StrokePath(d);
  if (d.width > 0) rows.AddStroke(path.data(), static_cast<int>(path.size()), d.width);
  rows.Finish();
}

std::vector<Drawing> Drawings() {
  return {
      {"turned rectangle, wide mitred line", {{60, 40}, {270, 85}, {245, 200}, {35, 155}}, true, 50},
      {"the same, outline only", {{60, 40}, {270, 85}, {245, 200}, {35, 155}}, false, 50},
      {"the same, fill only", {{60, 40}, {270, 85}, {245, 200}, {35, 155}}, true, 0},
      {"level rectangle on pixel edges", {{40, 30}, {290, 30}, {290, 220}, {40, 220}}, true, 7},
      {"a sharp wedge: long mitres", {{20, 120}, {310, 100}, {20, 135}}, true, 12},
      {"a hairpin: the mitre bevelled", {{30, 125}, {300, 126}, {30, 127}}, false, 20},
      {"a star crossing itself", {{165, 10}, {215, 240}, {20, 90}, {310, 90}, {115, 240}}, true, 9},
      {"dashed with round ends", {{50, 50}, {280, 60}, {200, 210}, {60, 190}}, false, 16, 9, true},
      {"dotted, flat ends", {{50, 50}, {280, 60}, {200, 210}, {60, 190}}, false, 16, 10},
      {"an open zigzag", {{10, 240}, {80, 20}, {150, 230}, {220, 15}, {320, 200}}, false, 24, 0, false, false},
      {"round joins of an open path", {{10, 240}, {80, 20}, {150, 230}, {220, 15}}, false, 30, 0, true, false},
      {"a thin line, one pixel", {{5, 5}, {325, 245}}, false, 1, 0, false, false},
      {"a level line", {{20, 125}, {300, 125}}, false, 6, 0, false, false},
      {"reaching past the picture", {{-80, -40}, {400, 60}, {300, 300}, {-20, 280}}, true, 40},
      // Strokes whose path lies wholly above or below the picture's rows,
      // reaching in with their width or a long mitre.
      {"a wide line just below the picture", {{20, 270}, {310, 262}}, false, 60, 0, false, false},
      {"a wide line just above the picture", {{20, -12}, {310, -25}}, false, 60, 0, false, false},
      {"a mitre reaching up from below the picture", {{100, 600}, {165, 262}, {230, 600}}, false, 30, 0, false, false},
      {"a mitre reaching down from above the picture", {{100, -400}, {165, -8}, {230, -400}}, false, 30, 0, false,
       false},
      {"repeated points", {{60, 60}, {60, 60}, {250, 70}, {250, 70}, {240, 190}, {70, 180}}, true, 18},
  };
}

std::string PixelName(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// Every pixel a drawing leaves other than the key lies in the columns the
// rows name for its halved row: halving only those loses nothing.
TEST(DrawnRows, EveryPixelADrawingLeavesLiesInTheColumnsNamedForItsRow) {
  std::uint32_t keyWord;
  const std::uint8_t keyBytes[4] = {1, 1, 1, 255};
  std::memcpy(&keyWord, keyBytes, 4);
  Image picture(kWidth, kHeight, 32, true);
  DrawnRows rows;
  for (const Drawing& d : Drawings()) {
    SCOPED_TRACE(d.what);
    Draw(d, picture, rows);
    ASSERT_TRUE(rows.Bounded());
    int drawn = 0, outside = 0;
    std::string first;
    for (int y = 0; y < 2 * (kHeight / 2); ++y)
      for (int x = 0; x < 2 * (kWidth / 2); ++x) {
        std::uint32_t word;
        std::memcpy(&word, picture.Row(y) + 4 * x, 4);
        if (word == keyWord) continue;
        ++drawn;
        const ColumnRun run = rows.Columns(y / 2);
        if (x / 2 >= run.first && x / 2 < run.end) continue;
        if (outside++ == 0) first = PixelName(x, y);
      }
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(outside, 0) << "first outside: " << first;
  }
}

// The halving told the rows answers what the whole halving answers, and
// leaves the whole source the key; rows that are not bounded, or told for
// a picture of another size, are not used.
TEST(DrawnRows, TheHalvingOfTheNamedColumnsIsTheWholeHalving) {
  Image picture(kWidth, kHeight, 32, true);
  Image filled(kWidth, kHeight, 32, true);
  filled.Fill(platform::Bgra::FromColorRef(kKey));
  DrawnRows rows;
  for (const Drawing& d : Drawings()) {
    SCOPED_TRACE(d.what);
    Draw(d, picture, rows);
    Image expected(kWidth / 2, kHeight / 2, 32, true);
    ASSERT_EQ(PnUtilShrinkKeyedImage(picture, expected, kKey), kResultOk);
    Image halved = testsupport::RandomImage(kWidth / 2, kHeight / 2, 32, 5);
    ASSERT_EQ(PnUtilShrinkKeyedImageAndRefill(picture, halved, kKey, &rows), kResultOk);
    EXPECT_TRUE(SamePixels(halved, expected));
    EXPECT_TRUE(SamePixels(picture, filled));
  }
  // A drawing the rows know nothing of: an unbounded start, and rows told
  // for a picture a pixel narrower.
  const Drawing d = Drawings()[0];
  for (const bool bounded : {false, true}) {
    SCOPED_TRACE(bounded ? "rows of another size" : "rows not bounded");
    Draw(d, picture, rows);
    rows.Start({bounded ? kWidth - 1 : kWidth, kHeight});
    if (bounded) rows.Bound();
    rows.Finish();
    Image expected(kWidth / 2, kHeight / 2, 32, true);
    ASSERT_EQ(PnUtilShrinkKeyedImage(picture, expected, kKey), kResultOk);
    Image halved = testsupport::RandomImage(kWidth / 2, kHeight / 2, 32, 6);
    ASSERT_EQ(PnUtilShrinkKeyedImageAndRefill(picture, halved, kKey, &rows), kResultOk);
    EXPECT_TRUE(SamePixels(halved, expected));
  }
}

}  // namespace
