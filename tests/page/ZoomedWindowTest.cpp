// A zoomed, scrolled window must show the pixels the renderer has always
// drawn there, however little of the page it shows: panel frames (nested,
// turned, shadowed, unfilled, feathered) with members reaching past them
// or lying in a corner of them, text reaching off the page,
// dotted and dashed free-hand lines running far off the page, and turned
// pictures. The
// kept pictures (golden/zoomed_*.png) hold the windows one under another;
// PENNET_UPDATE_GOLDEN=1 writes them afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "PageSpots.h"
#include "RenderFixtures.h"
#include "page/base/KeptPicture.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigPoly.h"
#include "page/model/SFigRect.h"
#include "page/model/SFigText.h"
#include "page/view/SView.h"
#include "platform/pictures/ImageCodec.h"
#include "support/WorkerThreads.h"

namespace {

using page::Prop2DVal;
using page::SDoc;
using page::SObj;
using page::SView;
using platform::Image;

void Style(SObj& object, platform::COLORREF line, platform::COLORREF fill, int width,
           const std::function<void(Prop2DVal&)>& more = {}) {
  pagetest::StyleShape(object, line, fill, width, more);
}

using pagetest::AddFrame;

using pagetest::MakePoly;

// A 200 × 150 page of panel frames with members.
std::unique_ptr<SDoc> PanelPage() {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(200, 150);
  doc->grid.flag1 = false;
  // A plain frame with an oval reaching past it and a frame nested in it
  // holding a triangle.
  SObj& outer = AddFrame(*doc, std::make_unique<page::SFigRect>(), 55, 45, 90, 70);
  Style(outer, 0x000000, 0xE0F0FF, 2);
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 30, 60, 80, 50, outer.id), 0x0000C0, 0x40C0FF, 1);
  SObj& inner = AddFrame(*doc, std::make_unique<page::SFigRect>(), 70, 40, 40, 30, outer.id);
  Style(inner, 0x800000, 0xFFFFC0, 1);
  Style(pagetest::AddShape(*doc, MakePoly({{0, 30}, {20, 0}, {40, 30}}), 80, 50, 50, 40, inner.id), 0x008000, 0x80FF80, 1);
  // A turned frame of four points, unfilled, with a shadow, over a rectangle.
  SObj& turned = AddFrame(*doc, MakePoly({{0, 0}, {50, 8}, {44, 40}, {4, 34}}), 150, 45, 70, 55);
  Style(turned, 0x404040, 0xFFFFFF, 3, [](Prop2DVal& v) {
    v.fillColorMode = Prop2DVal::kColorNone;
    v.effectColorMode = 0, v.effectX = 3, v.effectY = 4, v.effectBlur = 2;
  });
  turned.placement.angle = std::numbers::pi / 9;
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), 160, 60, 70, 40, turned.id), 0x000080, 0xFF8040, 2);
  // A feathered frame with a dashed outline holding an oval.
  SObj& soft = AddFrame(*doc, std::make_unique<page::SFigRect>(), 60, 115, 100, 50);
  Style(soft, 0x202020, 0xC0FFC0, 2, [](Prop2DVal& v) { v.edgeBlur = 3, v.lineStyle = 10; });
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 75, 120, 60, 60, soft.id), 0xC00000, 0xFFC0C0, 2);
  // A frame of an oval at the page's corner, mostly off the page.
  SObj& off = AddFrame(*doc, std::make_unique<page::SFigOval>(), 190, 140, 80, 60);
  Style(off, 0x000000, 0xF0E0FF, 1);
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), 180, 130, 40, 40, off.id), 0x004000, 0x40A040, 1);
  return doc;
}

// A 200 × 150 page of panel frames whose members lie here and there: a
// frame the size of the page holding one small oval; a frame of thin
// lines at the lowest edge quality with members across its corner and,
// shadowed, across its edge; a turned oval frame holding a frame; a frame
// whose one small member lies in its corner; and a small frame far from
// most of its long member.
std::unique_ptr<SDoc> FramedMembersPage() {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(200, 150);
  doc->grid.flag1 = false;
  const auto unfilled = [](Prop2DVal& v) { v.fillColorMode = Prop2DVal::kColorNone; };
  SObj& page = AddFrame(*doc, std::make_unique<page::SFigRect>(), 100, 75, 190, 140);
  Style(page, 0x000000, 0xFFFFFF, 1, unfilled);
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 170, 20, 12, 10, page.id), 0x102030, 0x40A0F0, 1);
  SObj& thin = AddFrame(*doc, std::make_unique<page::SFigRect>(), 45, 40, 70, 50);
  Style(thin, 0x000000, 0xFFFFFF, 1, [&](Prop2DVal& v) { unfilled(v), v.edgeQuality = 1; });
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 25, 25, 30, 24, thin.id), 0x0000C0, 0x40C0FF, 1);
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), 100, 55, 40, 20, thin.id), 0x000080, 0xFF8040, 2,
        [](Prop2DVal& v) { v.effectColorMode = 0, v.effectX = 4, v.effectY = 3, v.effectBlur = 2; });
  Style(pagetest::AddShape(*doc, MakePoly({{0, 10}, {5, 0}, {10, 10}}), 50, 45, 10, 10, thin.id), 0x008000, 0x80FF80, 1);
  SObj& turned = AddFrame(*doc, std::make_unique<page::SFigOval>(), 135, 50, 50, 40);
  Style(turned, 0x402000, 0xFFF0E0, 2, [](Prop2DVal& v) { v.edgeQuality = 4; });
  turned.placement.angle = 0.3;
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), 155, 35, 30, 30, turned.id), 0x800000, 0xFFFFC0, 1);
  SObj& inner = AddFrame(*doc, std::make_unique<page::SFigRect>(), 128, 55, 20, 14, turned.id);
  Style(inner, 0x004000, 0xC0FFC0, 1);
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 131, 59, 16, 12, inner.id), 0xC00000, 0xFFC0C0, 1);
  SObj& corner = AddFrame(*doc, std::make_unique<page::SFigRect>(), 40, 125, 50, 30);
  Style(corner, 0x202020, 0xF0E0FF, 1);
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 22, 116, 10, 8, corner.id), 0x400040, 0xFF80FF, 1);
  SObj& far = AddFrame(*doc, std::make_unique<page::SFigRect>(), 185, 115, 20, 16);
  Style(far, 0x000000, 0xE0F0FF, 1);
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), 115, 115, 150, 8, far.id), 0x004040, 0x40C0C0, 1);
  return doc;
}

// A 200 × 150 page of text: large lines reaching off the page, underlined
// and struck out, centred and italic, a vertical column, text turned, and
// text with a shadow.
std::unique_ptr<SDoc> TextPage() {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(200, 150);
  doc->grid.flag1 = false;
  const auto add = [&](const std::string& text, bool vertical, double x, double y, double w, double h,
                       const std::function<void(page::STextSettings&)>& settings) -> SObj& {
    auto fig = pagetest::MakeText(text, vertical);
    page::STextSettings s = fig->GetSettings();
    settings(s);
    fig->ApplySettings(s);
    return pagetest::AddShape(*doc, std::move(fig), x, y, w, h);
  };
  add("Large words run off the page's edge", false, 90, 30, 260, 60, [](page::STextSettings& s) {
    s.size = 28, s.underline = true;
  });
  add("Centred, italic and struck out, over two lines", false, 100, 80, 150, 40, [](page::STextSettings& s) {
    s.size = 14, s.italic = true, s.strikeOut = true, s.alignment = 1;
  });
  add("縦書きの文章、ABC123。", true, 180, 90, 30, 150, [](page::STextSettings& s) { s.size = 18; });
  SObj& turned = add("Turned text", false, 60, 125, 120, 30, [](page::STextSettings& s) { s.size = 20, s.bold = true; });
  turned.placement.angle = 0.35;
  SObj& shadowed = add("Shadow", false, 140, 130, 90, 30, [](page::STextSettings& s) { s.size = 22; });
  Style(shadowed, 0x800000, 0xFFFFFF, 1, [](Prop2DVal& v) {
    v.effectColorMode = 0, v.effectX = 2, v.effectY = 2, v.effectBlur = 1;
  });
  return doc;
}

// A 200 × 150 page crossed by free-hand lines whose boxes reach far past
// it: dots with round ends, dashes and dash-dots with flat ends, one with
// arrows.
std::unique_ptr<SDoc> DottedPage() {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(200, 150);
  doc->grid.flag1 = false;
  struct Line {
    int style;
    bool round;
    int width;
    double size;
    int arrow;
  };
  const Line lines[] = {{9, true, 2, 3000, Prop2DVal::kArrowNone},
                        {10, false, 1, 1500, Prop2DVal::kArrowBoth},
                        {11, false, 2, 800, Prop2DVal::kArrowNone},
                        {12, true, 1, 250, Prop2DVal::kArrowEnd}};
  std::uint32_t seed = 7;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) & 0xFFFF) / 65535.0;
  };
  for (const Line& line : lines) {
    std::vector<page::SPoint> points;
    for (int k = 0; k < 40; ++k) points.push_back({next(), next()});
    // Half of the points fall near the page's middle, so the lines cross it.
    for (int k = 0; k < 40; k += 2) points[static_cast<std::size_t>(k)] = {0.45 + next() * 0.1, 0.45 + next() * 0.1};
    SObj& object = pagetest::AddShape(*doc, MakePoly(points), 100, 75, line.size, line.size * 0.8);
    Style(object, 0x102040 * (line.style - 8), 0xFFFFFF, line.width, [&](Prop2DVal& v) {
      v.fillColorMode = Prop2DVal::kColorNone;
      v.lineStyle = line.style;
      v.pathFlags = Prop2DVal::kPathOpen | (line.round ? Prop2DVal::kPathCurve : 0);
      v.arrow = line.arrow;
    });
  }
  return doc;
}

using pagetest::CheckedPicture;

// A 200 × 150 page of turned pictures: a large one reaching off the page, one with
// a shadow, a feathered and faded one at the highest edge quality, a grey
// blurred one, a small one turned upside down at the lowest quality that
// still smooths, and one with a shadow at the lowest quality.
std::unique_ptr<SDoc> PicturePage() {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(200, 150);
  doc->grid.flag1 = false;
  const auto add = [&](int width, int height, double x, double y, double w, double h, double angle,
                       const std::function<void(Prop2DVal&)>& more) {
    auto picture = std::make_unique<page::SFigPic>();
    picture->SetPicture(CheckedPicture(width, height), false, false);
    SObj& object = pagetest::AddShape(*doc, std::move(picture), x, y, w, h);
    object.placement.angle = angle;
    Style(object, 0x000000, 0xFFFFFF, 1, more);
  };
  // Stretched at 400 % larger than the shape keeps stretched.
  add(60, 40, 150, 30, 260, 180, 0.3, [](Prop2DVal& v) { v.edgeQuality = 3; });
  add(30, 24, 50, 45, 70, 50, -0.5, [](Prop2DVal& v) {
    v.edgeQuality = 3, v.effectColorMode = 0, v.effectX = 4, v.effectY = 3, v.effectBlur = 2;
  });
  add(40, 30, 60, 110, 80, 55, 1.1, [](Prop2DVal& v) { v.edgeQuality = 4, v.edgeBlur = 5, v.opacity = 70; });
  add(24, 20, 140, 110, 60, 45, 0.7, [](Prop2DVal& v) { v.edgeQuality = 2, v.grayscale = true, v.wholeBlur = 1; });
  add(16, 12, 105, 70, 30, 20, 2.8, [](Prop2DVal& v) { v.edgeQuality = 2; });
  add(20, 16, 95, 125, 90, 40, -0.25, [](Prop2DVal& v) { v.edgeQuality = 1, v.effectColorMode = 0, v.effectX = 2; });
  return doc;
}

struct Window {
  int zoom;
  platform::RECT rect;
};

constexpr int kWindowWidth = 160, kWindowHeight = 120;

// Windows at 400 % at the page's corners, edges and middle, and the whole
// page at 100 %.
std::vector<Window> Windows() {
  const auto at = [](int zoom, int left, int top) {
    return Window{zoom, {left, top, left + kWindowWidth, top + kWindowHeight}};
  };
  return {at(400, 0, 0), at(400, 170, 95), at(400, 420, 230), at(400, 640, 480), at(250, 180, 150), at(100, 20, 15)};
}

std::string GoldenPath(const std::string& name) {
  return std::string(PENNET_PAGE_TEST_DATA) + "/golden/zoomed_" + name + ".png";
}

// The windows one under another.
Image DrawWindows(SDoc& doc) {
  const std::vector<Window> windows = Windows();
  Image strip(kWindowWidth, kWindowHeight * static_cast<int>(windows.size()), 32);
  SView view;
  for (std::size_t k = 0; k < windows.size(); ++k) {
    view.zoom = windows[k].zoom;
    EXPECT_EQ(view.Draw(nullptr, doc, windows[k].rect, page::kDrawScreen), 0);
    if (view.image.Width() != kWindowWidth || view.image.Height() != kWindowHeight) {
      ADD_FAILURE() << "window " << k << " came out " << view.image.Width() << " × " << view.image.Height();
      continue;
    }
    for (int y = 0; y < kWindowHeight; ++y)
      for (int x = 0; x < kWindowWidth; ++x) {
        platform::Bgra p = view.image.GetBgra(x, y);
        p.a = 255;
        strip.SetBgra(x, static_cast<int>(k) * kWindowHeight + y, p);
      }
  }
  return strip;
}

// The pixels that differ, with the first one named.
testing::AssertionResult SamePixels(const Image& actual, const Image& golden) {
  if (actual.Width() != golden.Width() || actual.Height() != golden.Height())
    return testing::AssertionFailure() << "sizes differ";
  int off = 0;
  std::string first;
  for (int y = 0; y < actual.Height(); ++y)
    for (int x = 0; x < actual.Width(); ++x) {
      const platform::Bgra a = actual.GetBgra(x, y), g = golden.GetBgra(x, y);
      if (a.b == g.b && a.g == g.g && a.r == g.r) continue;
      if (off++ == 0)
        first = "window " + std::to_string(y / kWindowHeight) + " pixel (" + std::to_string(x) + ", " +
                std::to_string(y % kWindowHeight) + ")";
    }
  if (off == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << off << " pixels differ, the first in " << first;
}

TEST(ZoomedWindow, ShowsWhatTheRendererAlwaysDrewThere) {
  const struct {
    const char* name;
    std::unique_ptr<SDoc> (*make)();
  } pages[] = {{"panels", PanelPage}, {"dotted", DottedPage}, {"frames", FramedMembersPage}, {"text", TextPage},
               {"pictures", PicturePage}};
  for (const auto& page : pages) {
    auto doc = page.make();
    for (int threads : {1, 3}) {
      SCOPED_TRACE(testing::Message() << page.name << ", " << threads << " threads");
      testsupport::ScopedWorkerThreads scope(threads);
      const Image actual = DrawWindows(*doc);
      if (std::getenv("PENNET_UPDATE_GOLDEN")) {
        ASSERT_TRUE(platform::SaveImageFile(actual, GoldenPath(page.name)));
        continue;
      }
      Image golden;
      ASSERT_TRUE(platform::LoadImageFile(GoldenPath(page.name), golden)) << GoldenPath(page.name);
      EXPECT_TRUE(SamePixels(actual, golden));
    }
  }
}

// After a draw the panel frames hold no mask pictures (their members are
// drawn), yet a click anywhere in a zoomed, scrolled window finds what a
// click at that place of the whole page drawn at that zoom finds, through
// the frames' clipping, on one thread or several.
TEST(ZoomedWindow, FramesKeepOnlyWhatHitsNeedAndHitAsTheWholePage) {
  auto doc = PanelPage();
  for (int threads : {1, 3}) {
    testsupport::ScopedWorkerThreads scope(threads);
    for (const Window& window : Windows()) {
      SCOPED_TRACE(testing::Message() << threads << " threads, zoom " << window.zoom << ", window at "
                                      << window.rect.left << "," << window.rect.top);
      SView whole;
      whole.zoom = window.zoom;
      const platform::SIZE size = whole.PagePixelSize(doc.get());
      ASSERT_EQ(whole.Draw(nullptr, *doc, {0, 0, size.cx, size.cy}, page::kDrawScreen), 0);
      // The whole page's answers, before the window's draw makes the masks anew.
      std::vector<const SObj*> expected;
      for (int y = 0; y < kWindowHeight; y += 3)
        for (int x = 0; x < kWindowWidth; x += 3) {
          int handle = -1;
          expected.push_back(whole.HitTest(*doc, {window.rect.left + x, window.rect.top + y}, handle));
        }
      SView shown;
      shown.zoom = window.zoom;
      // Drawn afresh: nothing kept of the whole page serves it.
      page::ForgetKeptPictures();
      ASSERT_EQ(shown.Draw(nullptr, *doc, window.rect, page::kDrawScreen), 0);
      for (const auto& object : doc->Objects())
        if (object->IsFrame()) {
          EXPECT_TRUE(object->frame.mask.IsNull()) << "object " << object->id;
        }
      int differing = 0, framed = 0;
      std::size_t k = 0;
      for (int y = 0; y < kWindowHeight; y += 3)
        for (int x = 0; x < kWindowWidth; x += 3, ++k) {
          int handle = -1;
          const SObj* hit = shown.HitTest(*doc, {x, y}, handle);
          differing += hit != expected[k];
          framed += hit != nullptr && hit->parentId >= 0;
        }
      EXPECT_EQ(differing, 0);
      if (window.zoom == 100) {
        EXPECT_GT(framed, 0);  // members are hit through their frames
      }
    }
  }
}

// A 200 × 150 page of shapes with feathered edges: a frame with a shadow
// holding an oval, a turned polygon, a blurred oval and a plain rectangle.
std::unique_ptr<SDoc> SoftPage() {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(200, 150);
  doc->grid.flag1 = false;
  SObj& frame = AddFrame(*doc, std::make_unique<page::SFigRect>(), 60, 50, 90, 70);
  Style(frame, 0x202020, 0xC0FFC0, 2, [](Prop2DVal& v) {
    v.edgeBlur = 4;
    v.effectColorMode = 0, v.effectX = 4, v.effectY = 3, v.effectBlur = 3;
  });
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 80, 60, 80, 70, frame.id), 0xC00000, 0xFFC0C0, 2,
        [](Prop2DVal& v) { v.edgeBlur = 2; });
  SObj& turned = pagetest::AddShape(*doc, MakePoly({{0, 0}, {50, 8}, {44, 40}, {4, 34}}), 150, 50, 70, 60);
  Style(turned, 0x000080, 0x80C0FF, 3, [](Prop2DVal& v) { v.edgeBlur = 6; });
  turned.placement.angle = 0.4;
  // Feathered wider than any effect reaches: the fading bands of a part
  // are those of the whole.
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 140, 115, 90, 50), 0x004000, 0x40C040, 1,
        [](Prop2DVal& v) { v.edgeBlur = 8, v.wholeBlur = 2, v.effectX = v.effectY = 0; });
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), 45, 120, 70, 40), 0x400040, 0xFF80FF, 2,
        [](Prop2DVal& v) { v.edgeBlur = 10, v.effectX = v.effectY = 0; });
  return doc;
}

// The test below compares a window with the whole page drawn by the same
// renderer; this one says where the shapes must be without it: a panel
// frame (60 to 140 across, 45 to 105 down) holding a red bar that reaches
// past its right edge (110 to 170, 65 to 85), looked at through windows at
// 400 % and on the whole page, at points well inside each area.
TEST(ZoomedWindow, AWindowShowsEachShapeWhereThePageHasIt) {
  SDoc doc;
  doc.SetPageSize(200, 150);
  doc.grid.flag1 = false;
  SObj& frame = AddFrame(doc, std::make_unique<page::SFigRect>(), 100, 75, 80, 60);
  Style(frame, 0x202020, 0xC0FFC0, 2);
  Style(pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), 140, 75, 60, 20, frame.id), 0x0000FF, 0x0000FF, 1);
  const platform::Bgra white{255, 255, 255, 255}, green{0xC0, 0xFF, 0xC0, 255}, red{0, 0, 255, 255};
  // The whole page, and windows whose corners lie in each area.
  const std::vector<platform::RECT> windows = {
      {0, 0, 800, 600}, {420, 200, 580, 320}, {240, 200, 400, 320}, {560, 250, 720, 370}};
  pagetest::ExpectSpotsInWindows(doc, 400, windows,
                                 {{"the bar inside the frame", 120, 75, red},
                                  {"the frame beside the bar", 75, 75, green},
                                  {"the frame above the bar", 120, 57, green},
                                  {"the frame below the bar", 120, 95, green},
                                  {"the bar past the frame, clipped away", 155, 75, white},
                                  {"the bar's far end, clipped away", 165, 82, white},
                                  {"the page beside the frame", 30, 75, white},
                                  {"the page above the frame", 100, 20, white}});
}

// Every window of a grid across the page at 250 % and 400 % holds exactly
// that part of the whole page drawn at the zoom: shapes drawn in parts
// (feathered ones and text too) and frames keeping masks for the window only, and
// there only where their members show (a window showing a member but not
// its frame shows nothing of it). (Dashed lines are left to the kept
// pictures: a few edge pixels of a dash have always come out a shade apart
// in a part and in the whole.)
TEST(ZoomedWindow, EveryWindowIsThatPartOfTheWholePage) {
  for (auto make : {PanelPage, SoftPage, FramedMembersPage, TextPage, PicturePage}) {
    auto doc = make();
    for (int zoom : {250, 400}) {
      SView whole;
      whole.zoom = zoom;
      const platform::SIZE size = whole.PagePixelSize(doc.get());
      ASSERT_EQ(whole.Draw(nullptr, *doc, {0, 0, size.cx, size.cy}, page::kDrawScreen), 0);
      for (int top = 0; top + kWindowHeight <= size.cy; top += 97)
        for (int left = 0; left + kWindowWidth <= size.cx; left += 131) {
          SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", window at " << left << "," << top);
          SView part;
          part.zoom = zoom;
          page::ForgetKeptPictures();
          ASSERT_EQ(part.Draw(nullptr, *doc, {left, top, left + kWindowWidth, top + kWindowHeight}, page::kDrawScreen),
                    0);
          Image expected(kWindowWidth, kWindowHeight, 32);
          for (int y = 0; y < kWindowHeight; ++y)
            for (int x = 0; x < kWindowWidth; ++x) expected.SetBgra(x, y, whole.image.GetBgra(left + x, top + y));
          EXPECT_TRUE(SamePixels(part.image, expected));
        }
    }
  }
}

// A window's redraw comes out the same on one thread or several at every
// zoom: drawing side by side keeps only a few windows' bytes of work
// pictures in flight, fewer objects at once the larger each is against the
// window, and that never changes a pixel. Windows at the page's corner,
// middle and far corner.
TEST(ZoomedWindow, EveryRedrawIsTheSameOnOneThreadOrSeveral) {
  for (auto make : {PanelPage, SoftPage, DottedPage, FramedMembersPage, TextPage, PicturePage}) {
    auto doc = make();
    for (const int zoom : {25, 50, 100, 250, 400, 800}) {
      SView sizer;
      sizer.zoom = zoom;
      const platform::SIZE size = sizer.PagePixelSize(doc.get());
      const int middleX = std::max(0, size.cx / 2 - kWindowWidth / 2), middleY = std::max(0, size.cy / 2 - kWindowHeight / 2);
      const int farX = std::max(0, size.cx - kWindowWidth), farY = std::max(0, size.cy - kWindowHeight);
      for (const auto& [left, top] : {std::pair{0, 0}, {middleX, middleY}, {farX, farY}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", window at " << left << "," << top);
        const platform::RECT window{left, top, left + kWindowWidth, top + kWindowHeight};
        const auto drawn = [&](int threads) {
          testsupport::ScopedWorkerThreads scope(threads);
          SView view;
          view.zoom = zoom;
          EXPECT_EQ(view.Draw(nullptr, *doc, window, page::kDrawScreen), 0);
          // Drawn again in the same view: its kept work pictures reused.
          EXPECT_EQ(view.Draw(nullptr, *doc, window, page::kDrawScreen), 0);
          return view.image;
        };
        const Image one = drawn(1);
        for (const int threads : {3, 8}) EXPECT_TRUE(SamePixels(drawn(threads), one)) << threads << " threads";
      }
    }
  }
}

}  // namespace
