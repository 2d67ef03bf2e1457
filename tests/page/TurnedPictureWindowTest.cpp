// A turned picture stretched past the copy its shape keeps is turned
// straight from its own pixels where a zoomed window shows a part of it:
// the window must hold the pixels of that part of the page exported whole,
// which stretches the whole picture and turns it; and the part the shape
// keeps for the next drawing must follow every change of it and the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "PageSpots.h"
#include "RenderFixtures.h"
#include "imaging/ImageTestSupport.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/view/SView.h"
#include "support/WorkerThreads.h"

namespace {

using page::SDoc;
using page::SFigPic;
using page::SView;
using platform::Image;

// Premultiplied pixels of every kind: transparent, opaque and between.
std::unique_ptr<Image> RandomPicture(int width, int height, unsigned seed) {
  auto image = std::make_unique<Image>(width, height, 32, true);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255), kind(0, 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int k = kind(random);
      const int alpha = k == 0 ? 0 : k == 1 ? byte(random) : 255;
      const auto part = [&] { return static_cast<std::uint8_t>(byte(random) * alpha / 255); };
      image->SetBgra(x, y, {part(), part(), part(), static_cast<std::uint8_t>(alpha)});
    }
  return image;
}

// The picture shape of a page of one picture as `Picture` makes it.
SFigPic& PictureOf(SDoc& doc) { return static_cast<SFigPic&>(*doc.GetObject(0)->fig); }

// How the one picture of a page lies, and the window showing it.
struct Picture {
  unsigned seed = 5;
  bool mirrored = false;
  double x = 100, width = 170, margin = 0, angle = 0.35;
  int quality = 2;
  bool filled = true;
  int zoom = 800;
  platform::RECT window{500, 400, 900, 700};

  std::unique_ptr<SDoc> Page() const {
    auto doc = std::make_unique<SDoc>();
    doc->SetPageSize(200, 150);
    doc->grid.showGrid = false;
    doc->grid.flag1 = false;
    auto picture = std::make_unique<page::SFigPic>();
    EXPECT_EQ(picture->SetPicture(RandomPicture(37, 23, seed), false, true), 0);
    if (mirrored) {
      EXPECT_TRUE(picture->MirrorHorizontal());
    }
    page::SObj& object = pagetest::AddShape(*doc, std::move(picture), x, 75, width, 120);
    Place(object);
    return doc;
  }
  void Place(page::SObj& object) const {
    page::Prop2DVal v = object.props2D;
    v.edgeQuality = quality;
    v.fillColorMode = filled ? page::Prop2DVal::kColorGiven : page::Prop2DVal::kColorNone;
    object.ApplyProp2D(v, false);
    // After the values, which give the margin their stroke needs.
    object.placement.x = x, object.placement.width = width, object.placement.height = 120;
    object.placement.margin = margin, object.placement.angle = angle;
  }
};

// The tests below compare windows with the page drawn whole by the same
// renderer; this one says where the picture must be without it. A picture
// of four coloured quarters, 80 × 40 about (100, 75): unturned, its first
// row at the top; turned a quarter clockwise (the page's y axis points
// down), it stands 40 × 80 with its top left quarter at the top right, its
// top right at the bottom right, and so on.
TEST(TurnedPictureWindow, EachQuarterOfThePictureLiesWhereTheTurnPutsIt) {
  const platform::Bgra red{0, 0, 255, 255}, green{0, 255, 0, 255}, blue{255, 0, 0, 255}, yellow{0, 255, 255, 255};
  const platform::Bgra white{255, 255, 255, 255};
  auto image = std::make_unique<Image>(40, 20, 32, true);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) image->SetBgra(x, y, y < 10 ? (x < 20 ? red : green) : (x < 20 ? blue : yellow));
  struct Case {
    double angle;
    std::vector<pagetest::PageSpot> spots;
  };
  const std::vector<pagetest::PageSpot> quarterTurn = {
      {"the top left quarter", 110, 55, red},      {"the top right quarter", 110, 95, green},
      {"the bottom left quarter", 90, 55, blue},   {"the bottom right quarter", 90, 95, yellow},
      {"the page left of the picture", 72, 75, white}, {"the page above the picture", 100, 30, white}};
  const std::vector<Case> cases = {
      {0.0,
       {{"the top left quarter", 80, 65, red},
        {"the top right quarter", 120, 65, green},
        {"the bottom left quarter", 80, 85, blue},
        {"the bottom right quarter", 120, 85, yellow},
        {"the page above the picture", 100, 45, white}}},
      {std::numbers::pi / 2, quarterTurn},
      {-3 * std::numbers::pi / 2, quarterTurn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    SDoc doc;
    doc.SetPageSize(200, 150);
    doc.grid.flag1 = false;
    auto picture = std::make_unique<page::SFigPic>();
    ASSERT_EQ(picture->SetPicture(std::make_unique<Image>(*image), false, true), 0);
    page::SObj& object = pagetest::AddShape(doc, std::move(picture), 100, 75, 80, 40);
    object.placement.angle = c.angle;
    // The whole page, and windows at 400 % over the quarters.
    pagetest::ExpectSpotsInWindows(doc, 400, {{0, 0, 800, 600}, {300, 140, 460, 260}, {380, 340, 540, 460}}, c.spots, 2);
  }
}

// The shape keeps the part of its turned picture a window showed (or of
// its picture not turned, stretched and shrunk): drawn again after each
// change of its picture, turn, size, margin, supersampling, place, fill,
// the zoom or the window (scrolled a little, far, and back), it shows what
// a page drawn afresh shows there; its kept part stays within the room
// kept copies share and goes with the shape.
TEST(TurnedPictureWindow, ADrawnAgainPartFollowsEveryChange) {
  for (const double start : {0.35, 0.0}) {
    SCOPED_TRACE(testing::Message() << "turned by " << start << " at first");
    const long long before = SFigPic::KeptPixelsOfAll();
    Picture now{.angle = start};
    auto doc = now.Page();
    page::SObj& object = *doc->GetObject(0);
    // What changes before each drawing: the window first.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"first drawn", [] {}},
        {"redrawn", [] {}},
        {"scrolled down", [&] { now.window = {500, 440, 900, 740}; }},
        {"scrolled up and left", [&] { now.window = {437, 381, 837, 681}; }},
        {"scrolled far", [&] { now.window = {20, 30, 420, 330}; }},
        {"scrolled back", [&] { now.window = {500, 400, 900, 700}; }},
        {"mirrored",
         [&] {
           now.mirrored = true;
           ASSERT_TRUE(PictureOf(*doc).MirrorHorizontal());
         }},
        {"given another picture of its size",
         [&] {
           now.seed = 6, now.mirrored = false;
           ASSERT_EQ(PictureOf(*doc).SetPicture(RandomPicture(37, 23, now.seed), false, true), 0);
         }},
        // The other way round its extent is the same.
        {"turned the other way", [&] { now.angle = -now.angle; }},
        {"turned further", [&] { now.angle = 0.4; }},
        {"turned back", [&] { now.angle = start; }},
        {"with a wider margin", [&] { now.margin = 4; }},
        {"made wider", [&] { now.width = 173; }},
        {"supersampled three times", [&] { now.quality = 3; }},
        {"moved", [&] { now.x = 103.5; }},
        {"zoomed", [&] { now.zoom = 780; }},
        {"with its fill off", [&] { now.filled = false; }},
        {"with its fill on again", [&] { now.filled = true; }},
        {"as at first", [&] { now = Picture{.seed = now.seed, .angle = start}; }},
    };
    for (const auto& [what, change] : steps) {
      SCOPED_TRACE(what);
      change();
      now.Place(object);
      // A view of its own: what the shape keeps is asked, not the view.
      SView view;
      view.zoom = now.zoom;
      ASSERT_EQ(view.Draw(nullptr, *doc, now.window, page::kDrawScreen), 0);
      {
        const auto fresh = now.Page();
        SView afresh;
        afresh.zoom = now.zoom;
        ASSERT_EQ(afresh.Draw(nullptr, *fresh, now.window, page::kDrawScreen), 0);
        EXPECT_TRUE(testsupport::SamePixels(view.image, afresh.image));
      }
      // With the page drawn afresh gone, only this shape's copies are kept.
      EXPECT_LE(SFigPic::KeptPixelsOfAll(), SFigPic::kKeptPixelsLimit);
      if (now.filled) {
        EXPECT_GT(SFigPic::KeptPixelsOfAll(), before);
      }
    }
    doc.reset();
    EXPECT_EQ(SFigPic::KeptPixelsOfAll(), before);
  }
}

// Every supersampling, turned either way or not, windows at the corners, across
// the middle and one a few rows high, on one thread and several.
TEST(TurnedPictureWindow, ShowsThatPartOfTheWholePageExported) {
  constexpr int kZoom = 800;
  unsigned seed = 17;
  for (const int quality : {1, 2, 3, 4})
    for (const double angle : {0.35, -2.4, 0.0}) {
      SDoc doc;
      doc.SetPageSize(200, 150);
      doc.grid.showGrid = false;
      doc.grid.flag1 = false;
      auto picture = std::make_unique<page::SFigPic>();
      ASSERT_EQ(picture->SetPicture(RandomPicture(37, 23, ++seed), false, true), 0);
      page::SObj& object = pagetest::AddShape(doc, std::move(picture), 100, 75, 170, 120);
      object.placement.angle = angle;
      page::Prop2DVal v = object.props2D;
      v.edgeQuality = quality;
      object.ApplyProp2D(v, false);
      SView sizer;
      sizer.zoom = kZoom;
      const platform::SIZE page = sizer.PagePixelSize(&doc);
      SView exported;
      ASSERT_EQ(exported.Draw(nullptr, doc, {0, 0, page.cx, page.cy}, page::kDrawExport), 0);
      const platform::RECT windows[] = {{0, 0, 400, 300},
                                        {611, 403, 611 + 517, 403 + 389},
                                        {page.cx - 301, page.cy - 211, page.cx, page.cy},
                                        {37, page.cy / 2, 37 + 900, page.cy / 2 + 7}};
      for (const platform::RECT& window : windows)
        for (const int threads : {1, 3}) {
          SCOPED_TRACE(testing::Message() << "quality " << quality << ", angle " << angle << ", window at "
                                          << window.left << "," << window.top << ", " << threads << " threads");
          testsupport::ScopedWorkerThreads scope(threads);
          SView part;
          part.zoom = kZoom;
          ASSERT_EQ(part.Draw(nullptr, doc, window, page::kDrawScreen), 0);
          Image expected(window.Width(), window.Height(), 32);
          for (int y = 0; y < window.Height(); ++y)
            std::copy_n(exported.image.Row(window.top + y) + window.left * 4, window.Width() * 4, expected.Row(y));
          EXPECT_TRUE(testsupport::SamePixels(part.image, expected));
        }
    }
}

}  // namespace
