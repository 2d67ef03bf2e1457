// The page renderer on screen and in images: transforms, background, grid,
// border, the area outside the page, the outline pass of panel frames,
// selection marks, hits and rubber bands.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "RenderFixtures.h"
#include "page/base/ResultCodes.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigRect.h"
#include "page/view/SView.h"
#include "platform/process/Parallel.h"

namespace {

using page::SDoc;
using page::SObj;
using page::SView;
using platform::Bgra;
using platform::COLORREF;
using platform::RECT;

// COLORREF keeps red in the low byte and blue in the high one, so 0xFF0000 is blue and 0x0000FF
// red.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kRed = 0x0000FF;

COLORREF At(const platform::Image& image, int x, int y) { return image.GetBgra(x, y).ToColorRef(); }

// Adds a rectangle centred on (x, y) whose outline has the fill colour, so the shape reads as one
// colour; parentId -1 puts it at the top level. The returned reference points at the object the
// document now holds, since moving the unique_ptr moves only the pointer.
SObj& AddRect(SDoc& doc, double x, double y, double w, double h, COLORREF fill, int parentId = -1) {
  auto object = std::make_unique<SObj>();
  object->SetFig(std::make_unique<page::SFigRect>(), true);
  object->placement.x = x, object->placement.y = y, object->placement.width = w, object->placement.height = h;
  object->props2D.fillColor = fill;
  object->props2D.lineColor = fill;
  object->props2D.lineWidth = 1;
  object->props2D.edgeQuality = 1;
  object->parentId = parentId;
  SObj& added = *object;
  doc.AddObject(std::move(object), -1, -1);
  return added;
}

// Modes are written as plain numbers here (4 export, 0 screen, 5 print, as the cases name them).
// Export fits the page: 500 × 250 into 100 × 100 takes scale min(0.2, 0.4) = 0.2 and centres the
// 100 × 50 result, origin y (100 - 50) / 2 = 25. On screen the scale is zoom / 100; a page larger
// than the window is scrolled by the window's offset (origin -40, 8 for a window at 40, -8), and a
// smaller one is centred, (800 - 250) / 2 = 275. Print ignores the target.
TEST(SViewTransform, EachModeFitsOrScrollsThePage) {
  struct Case {
    const char* what;
    int pageW, pageH, zoom, mode;
    RECT target;
    double scale, originX, originY;
  };
  const Case cases[] = {
      {"export, wider target: margins left and right", 500, 500, 100, 4, {0, 0, 1000, 500}, 1, 250, 0},
      {"export, taller target", 500, 500, 100, 4, {0, 0, 500, 1000}, 1, 0, 250},
      {"export, smaller target", 500, 250, 100, 4, {0, 0, 100, 100}, 0.2, 0, 25},
      {"screen, page larger than the window: scrolled", 500, 500, 200, 0, {40, -8, 840, 592}, 2, -40, 8},
      {"screen, smaller page: centred", 500, 500, 50, 0, {-8, -8, 792, 592}, 0.5, 275, 175},
      {"print: the page at its own size", 500, 500, 300, 5, {0, 0, 10, 10}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SDoc doc;
    doc.SetPageSize(c.pageW, c.pageH);
    SView view;
    view.zoom = c.zoom;
    // With a null device context the view draws into its own image, which later tests read back; 0
    // means success.
    ASSERT_EQ(view.Draw(nullptr, doc, c.target, c.mode), 0) << c.what;
    EXPECT_DOUBLE_EQ(view.transform.scale, c.scale) << c.what;
    EXPECT_DOUBLE_EQ(view.transform.originX, c.originX) << c.what;
    EXPECT_DOUBLE_EQ(view.transform.originY, c.originY) << c.what;
    EXPECT_EQ(view.transform.mode, c.mode);
  }
}

// grid.flag1 chooses a transparent export; the 500-wide page sits centred in the 1000-wide target,
// so x 100 lies in the left margin and (500, 250) lies at the page's middle.
TEST(SViewDraw, ExportsFillMarginsWithTheBackgroundOrLeaveThemTransparent) {
  SDoc doc;
  doc.grid.secondColor = 0xE0E0E0;
  AddRect(doc, 250, 250, 100, 100, kBlue);
  SView view;
  for (const bool transparent : {false, true}) {
    doc.grid.flag1 = transparent;
    ASSERT_EQ(view.Draw(nullptr, doc, {0, 0, 1000, 500}, page::kDrawExport), 0);
    const Bgra margin = view.image.GetBgra(100, 250);
    if (transparent)
      EXPECT_EQ(margin.a, 0);
    else
      EXPECT_EQ(margin, (Bgra{0xE0, 0xE0, 0xE0, 255}));
    EXPECT_EQ(view.image.GetBgra(500, 250), (Bgra{255, 0, 0, 255})) << "the rectangle at the page's middle";
    EXPECT_EQ(view.image.HasAlpha(), transparent);
  }
}

// A 100 × 80 page in a 200 × 160 window is centred at (50, 40): (52, 42) is inside it, (54, 42)
// would lie under a 5-wide border, and (49, 39) is just outside its corner, on the grey frame.
TEST(SViewDraw, AnEmptyPageShowsItsBackgroundAndFrameOnly) {
  SDoc doc;
  doc.SetPageSize(100, 80);
  doc.grid.secondColor = 0x00FFFF;
  doc.grid.extra2 = 5;  // a border, which only pages with shapes show
  SView view;
  ASSERT_EQ(view.Draw(nullptr, doc, {-8, -8, 192, 152}, page::kDrawScreen), 0);
  // Centred: origin (50, 40).
  EXPECT_EQ(At(view.image, 52, 42), 0x00FFFFu);
  EXPECT_EQ(At(view.image, 54, 42), 0x00FFFFu) << "no border without shapes";
  EXPECT_EQ(At(view.image, 49, 39), platform::MakeRgb(150, 150, 150)) << "the page's frame";
  EXPECT_EQ(At(view.image, 10, 10), kWhite);
}

// The rectangle spans page x 80 to 120, so screen x 160 (page 110) lies past the page's right
// edge, where extra3 picks how it shows: unchanged, veiled (each expected channel is c / 8 + 223,
// blue's 255 giving 254 and its zeros 223), or hidden under white.
TEST(SViewDraw, GridBorderAndTheAreaOutsideThePage) {
  SDoc doc;
  doc.SetPageSize(100, 100);
  doc.grid.showGrid = true;
  doc.grid.spacing = 20;
  doc.grid.lineColor = 0x00FF00;
  doc.grid.extra1 = kRed, doc.grid.extra2 = 4;
  // A rectangle reaching past the page's right edge.
  AddRect(doc, 100, 50, 40, 20, kBlue);
  struct Case {
    int outside;
    COLORREF beyond;  // the rectangle's colour past the page
  };
  const Case cases[] = {{0, kBlue}, {1, platform::MakeRgb(223, 223, 255 / 8 + 223)}, {2, kWhite}};
  for (const Case& c : cases) {
    doc.grid.extra3 = c.outside;
    SView view;
    ASSERT_EQ(view.Draw(nullptr, doc, {-8, -8, 192, 192}, page::kDrawScreen), 0);
    // The page lies at (50, 50) to (150, 150).
    EXPECT_EQ(At(view.image, 160, 100), c.beyond) << c.outside;
    EXPECT_EQ(At(view.image, 51, 100), kRed) << "border";
    EXPECT_EQ(At(view.image, 70, 100), 0x00FF00u) << "grid line at 20";
    EXPECT_EQ(At(view.image, 71, 100), kWhite);
    EXPECT_EQ(At(view.image, 130, 100), kBlue);
  }
}

// The frame spans 30 to 70 and its member 10 to 90; the page fills the target at scale 1, so
// screen and page pixels coincide.
TEST(SViewDraw, APanelFramesOutlineLiesOverItsClippedMembers) {
  SDoc doc;
  doc.SetPageSize(100, 100);
  doc.grid.flag1 = false;  // an opaque export
  SObj& frame = AddRect(doc, 50, 50, 40, 40, kRed);
  frame.SetFlagsAll(page::kObjContainer | page::kObjFrame);
  frame.props2D.fillColorMode = page::Prop2DVal::kColorNone;
  frame.props2D.lineWidth = 3;
  // A member larger than the frame: clipped to it, under its outline.
  AddRect(doc, 50, 50, 80, 80, kBlue, frame.id);
  SView view;
  ASSERT_EQ(view.Draw(nullptr, doc, {0, 0, 100, 100}, page::kDrawExport), 0);
  EXPECT_EQ(At(view.image, 50, 50), kBlue);
  EXPECT_EQ(At(view.image, 30, 50), kRed) << "the outline over the member";
  EXPECT_EQ(At(view.image, 20, 50), kWhite) << "the member outside the frame is cut";
}

// The shapes page with many small shapes over it, some in its panel frame,
// and large thin outlines (drawn in pieces where they lie).
std::unique_ptr<SDoc> CrowdedShapesPage() {
  auto doc = pagetest::MakeShapesPage();
  // The last frame found receives the in-frame shapes; -1 leaves them at the top level if the page
  // has none.
  int frameId = -1;
  for (const auto& object : doc->Objects())
    if (object->IsFrame()) frameId = object->id;
  for (int k = 0; k < 240; ++k) {
    std::unique_ptr<page::SFig> fig;
    if (k % 2)
      fig = std::make_unique<page::SFigOval>();
    else
      fig = std::make_unique<page::SFigRect>();
    // Every fifth shape goes into the frame, within x 62 to 98 and y 45 to 73; the rest spread
    // over x 5 to 154 and y 5 to 114 by stepping k by 37 and 53 modulo 150 and 110. Sizes run 4 to
    // 10 by 3 to 11, and odd k makes ovals.
    const bool inFrame = k % 5 == 0;
    const double x = inFrame ? 62 + k % 37 : 5 + (k * 37) % 150, y = inFrame ? 45 + k % 29 : 5 + (k * 53) % 110;
    SObj& shape = pagetest::AddShape(*doc, std::move(fig), x, y, 4 + k % 7, 3 + k % 9, inFrame ? frameId : -1);
    pagetest::StyleShape(shape, 0x102030 + static_cast<COLORREF>(k), 0x40A0F0 - static_cast<COLORREF>(k), 1 + k % 2);
  }
  for (int k = 0; k < 3; ++k) {
    SObj& ring = pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 80, 60, 150 - 30 * k, 110 - 20 * k);
    pagetest::StyleShape(ring, 0x2050C0, 0x2050C0, 1);
    ring.props2D.fillColorMode = page::Prop2DVal::kColorNone;
  }
  return doc;
}

// One view drawing pages of unlike structure and size one after another,
// on the screen at two zooms and as images, keeps what it worked out for
// one drawing out of the next: each drawing is, pixel for pixel, that of a
// view drawing it first.
TEST(SViewDraw, AViewDrawsEachPageAfterAnotherAsAViewOfItsOwnDoes) {
  const std::unique_ptr<SDoc> crowded = CrowdedShapesPage(), plain = pagetest::MakeShapesPage();
  SDoc empty;
  empty.SetPageSize(160, 120);
  struct Drawing {
    const char* name;
    SDoc* doc;
    int zoom, mode;
    RECT target;
  };
  const Drawing drawings[] = {
      {"crowded on the screen", crowded.get(), 100, page::kDrawScreen, {0, 0, 200, 160}},
      {"crowded exported", crowded.get(), 100, page::kDrawExport, {0, 0, 320, 240}},
      {"crowded at 200 %, scrolled", crowded.get(), 200, page::kDrawScreen, {40, 30, 240, 190}},
      {"crowded exported after", crowded.get(), 100, page::kDrawExport, {0, 0, 320, 240}},
      {"plain on the screen", plain.get(), 100, page::kDrawScreen, {0, 0, 200, 160}},
      {"crowded at 200 %, scrolled", crowded.get(), 200, page::kDrawScreen, {40, 30, 240, 190}},
      {"empty on the screen", &empty, 100, page::kDrawScreen, {0, 0, 200, 160}},
      {"plain exported", plain.get(), 100, page::kDrawExport, {0, 0, 320, 240}},
      {"crowded on the screen again", crowded.get(), 100, page::kDrawScreen, {0, 0, 200, 160}},
      {"crowded at 200 % again", crowded.get(), 200, page::kDrawScreen, {40, 30, 240, 190}},
  };
  // Side by side, as a machine of several cores draws.
  const int kept = platform::WorkerThreads();
  // Three worker threads make the drawing run in parallel even on a machine with fewer cores; the
  // count is put back at the end.
  platform::SetWorkerThreads(3);
  SView reused;
  for (const Drawing& d : drawings) {
    SView fresh;
    // fresh has never drawn before, so it gives the reference picture; any state reused keeps from
    // earlier drawings shows up as pixels that differ.
    fresh.zoom = reused.zoom = d.zoom;
    ASSERT_EQ(reused.Draw(nullptr, *d.doc, d.target, d.mode), 0) << d.name;
    ASSERT_EQ(fresh.Draw(nullptr, *d.doc, d.target, d.mode), 0) << d.name;
    ASSERT_EQ(reused.image.Width(), fresh.image.Width()) << d.name;
    ASSERT_EQ(reused.image.Height(), fresh.image.Height()) << d.name;
    int differing = 0;
    for (int y = 0; y < fresh.image.Height(); ++y)
      for (int x = 0; x < fresh.image.Width(); ++x)
        if (!(reused.image.GetBgra(x, y) == fresh.image.GetBgra(x, y))) ++differing;
    EXPECT_EQ(differing, 0) << d.name;
  }
  platform::SetWorkerThreads(kept);
}

// The rectangle spans 30 to 70, so (30, 30) is its corner: on screen a selection mark covers it,
// while in an export the plain fill shows.
TEST(SViewDraw, SelectedObjectsShowTheirMarksOnScreenOnly) {
  SDoc doc;
  doc.SetPageSize(100, 100);
  AddRect(doc, 50, 50, 40, 40, kBlue).SetSelected(true);
  SView view;
  ASSERT_EQ(view.Draw(nullptr, doc, {0, 0, 100, 100}, page::kDrawScreen), 0);
  const COLORREF corner = At(view.image, 30, 30);
  EXPECT_NE(corner, kBlue);
  ASSERT_EQ(view.Draw(nullptr, doc, {0, 0, 100, 100}, page::kDrawExport), 0);
  EXPECT_EQ(At(view.image, 30, 30), kBlue);
}

// A shape whose rendering fails, as a 3D figure's can.
class FailingFig : public page::SFig {
 public:
  // Reporting the 3D kind makes the view ask RenderImage for a picture; that call fails with
  // kResultPersonFile in result.
  int GetDrawKind() const override { return page::kDrawKind3D; }
  bool RenderImage(platform::Image&, const page::SDrawSize&, const page::Prop2DVal&, bool, int& result) override {
    result = page::kResultPersonFile;
    return false;
  }
};

TEST(SViewDraw, AShapesFailureEndsTheDrawingWithItsCode) {
  SDoc doc;
  AddRect(doc, 50, 50, 20, 20, kBlue);
  doc.GetObject(0)->SetFig(std::make_unique<FailingFig>(), true);
  AddRect(doc, 50, 50, 20, 20, kRed);
  SView view;
  EXPECT_EQ(view.Draw(nullptr, doc, {0, 0, 50, 50}, page::kDrawExport), page::kResultPersonFile);
}

TEST(SViewDraw, PrintingCoversThePagesPhysicalSize) {
  SDoc doc;
  EXPECT_EQ(SView::PrintedSize(doc, {600, 600}).cx, 4166);
  EXPECT_EQ(SView::PrintedSize(doc, {600, 300}).cy, 2083);
  doc.SetPageSize(100, 50);
  AddRect(doc, 50, 25, 100, 50, kBlue);
  // At 144 dots per inch the 100 × 50 page covers about 200 × 100 printer pixels from the corner,
  // so (190, 90) is blue while (205, 50) and (50, 105) lie beyond it; the target rectangle plays
  // no part in print mode.
  platform::Image printer(400, 400, 32);
  printer.Fill(Bgra::FromColorRef(kWhite));
  platform::Dc dc(printer);
  dc.SetLogPixels({144, 144});
  SView view;
  ASSERT_EQ(view.Draw(&dc, doc, {0, 0, 1, 1}, page::kDrawPrint), 0);
  EXPECT_EQ(At(printer, 190, 90), kBlue);
  EXPECT_EQ(At(printer, 205, 50), kWhite);
  EXPECT_EQ(At(printer, 50, 105), kWhite);
}

// Screen and page coincide here. back spans 50 to 110, front 80 to 140, and hidden 105 to 115: at
// (115, 115) front wins and hidden, added last, is passed over; -1 means no handle was hit.
TEST(SViewHits, TheFrontObjectIsHitUnlessAHandleBehindIs) {
  SDoc doc;
  doc.SetPageSize(200, 200);
  SObj& back = AddRect(doc, 80, 80, 60, 60, kBlue);
  SObj& front = AddRect(doc, 110, 110, 60, 60, kRed);
  SObj& hidden = AddRect(doc, 110, 110, 10, 10, kRed);
  hidden.flags |= page::kObjHidden;
  SView view;
  ASSERT_EQ(view.Draw(nullptr, doc, {0, 0, 200, 200}, page::kDrawScreen), 0);
  int handle = 0;
  EXPECT_EQ(view.HitTest(doc, {115, 115}, handle), &front);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(view.HitTest(doc, {60, 60}, handle), &back);
  EXPECT_EQ(view.HitTest(doc, {190, 20}, handle), nullptr);
  // The selected back object's bottom-right corner handle lies inside the front one.
  back.SetSelected(true);
  EXPECT_EQ(view.HitTest(doc, {110, 110}, handle), &back);
  // A selected object's handles are tested before the objects in front of it.
  EXPECT_EQ(handle, 3);
}

// The member spans 90 to 110 inside the frame's 50 to 150: a hit on the member, or on the frame's
// empty area, finds the frame.
TEST(SViewHits, PanelFramesAreFoundThroughTheirMembers) {
  SDoc doc;
  doc.SetPageSize(200, 200);
  SObj& frame = AddRect(doc, 100, 100, 100, 100, kRed);
  frame.SetFlagsAll(page::kObjContainer | page::kObjFrame);
  AddRect(doc, 100, 100, 20, 20, kBlue, frame.id);
  SView view;
  ASSERT_EQ(view.Draw(nullptr, doc, {0, 0, 200, 200}, page::kDrawScreen), 0);
  EXPECT_EQ(view.HitTestPanelFrame(doc, {100, 100}), &frame);
  EXPECT_EQ(view.HitTestPanelFrame(doc, {70, 70}), &frame);
  EXPECT_EQ(view.HitTestPanelFrame(doc, {5, 5}), nullptr);
  EXPECT_EQ(SView::FindCropFrame(doc, *doc.GetObject(1)), &frame.frame);
  frame.flags |= page::kObjFrameNoClip;
  EXPECT_EQ(SView::FindCropFrame(doc, *doc.GetObject(1)), nullptr);
}

// At zoom 200 the view is scrolled by the target's offset: page (100, 100) maps to 2 × 100 - 30 =
// 170 and 2 × 100 - 20 = 180, and back again.
TEST(SViewHits, PointsRectanglesAndOutlines) {
  SDoc doc;
  doc.SetPageSize(400, 400);
  AddRect(doc, 100, 100, 40, 40, kBlue);
  AddRect(doc, 300, 300, 40, 40, kBlue);
  SView view;
  view.zoom = 200;
  ASSERT_EQ(view.Draw(nullptr, doc, {30, 20, 830, 620}, page::kDrawScreen), 0);
  const platform::POINT window = view.PageToScreen({100, 100});
  EXPECT_EQ(window.x, 170);
  EXPECT_EQ(window.y, 180);
  const page::SPoint back = view.ScreenToPage(window);
  EXPECT_DOUBLE_EQ(back.x, 100);
  std::vector<int> ids;
  // The band from page 50 to 200 holds the first rectangle (80 to 120) wholly and misses the
  // second (280 to 320).
  view.CollectInRect(doc, view.PageToScreen({50, 50}), view.PageToScreen({200, 200}), ids);
  EXPECT_EQ(ids, std::vector<int>{1000});
  std::vector<page::STLine> lines;
  view.AddObjectOutline(*doc.GetObject(0), lines);
  ASSERT_EQ(lines.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(lines[k].x2, lines[(k + 1) % 4].x1) << "each line starts where the last ended";
    EXPECT_EQ(lines[k].y2, lines[(k + 1) % 4].y1);
    EXPECT_EQ(lines[k].kind, page::STLine::kThickLine);
  }
}

// Track lines must undo themselves when drawn a second time so that a rubber band can be erased;
// the gradient makes any changed pixel show, and each line kind from 0 to 6 is drawn.
TEST(SViewHits, RubberBandsDrawnTwiceLeaveNoTrace) {
  platform::Image image(60, 60, 32);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) image.SetBgra(x, y, Bgra{static_cast<std::uint8_t>(x * 4), 90, static_cast<std::uint8_t>(y * 4), 255});
  const platform::Image before = image;
  std::vector<page::STLine> lines;
  for (int kind = 0; kind <= 6; ++kind) lines.push_back({kind, 5 + kind, 10, 50, 40 + kind});
  platform::Dc dc(image);
  SView::DrawTrackLines(dc, lines);
  EXPECT_NE(std::memcmp(image.Bits(), before.Bits(), image.SizeBytes()), 0);
  SView::DrawTrackLines(dc, lines);
  EXPECT_EQ(std::memcmp(image.Bits(), before.Bits(), image.SizeBytes()), 0);
}

}  // namespace
