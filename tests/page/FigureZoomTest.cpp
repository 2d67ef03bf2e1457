// A figure's picture as the screen shows it at the zoom is kept: scrolling
// copies it, and a change of the zoom or of the figure makes it again. Only
// the part the window shows is scaled: a scroll scales the strip it shows
// anew, and a figure out of the window is neither rendered nor scaled,
// while every window shows that part of the whole page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FigureTestSupport.h"
#include "RenderFixtures.h"
#include "facade/KxLibV.h"
#include "page/base/KeptPicture.h"
#include "page/model/SFig3D.h"
#include "page/model/SFigRect.h"
#include "page/model/SObj.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"
#include "support/WorkerThreads.h"

namespace figurezoomtest {

using page::SDoc;
using pagetest::AddStandardFigure;
using pagetest::FigurePageTest;
using pagetest::Keep;
using pagetest::PixelsDiffering;
using pagetest::ViewOf;

platform::Image DrawWindow(page::SView& view, SDoc& doc, int left, int top) {
  EXPECT_EQ(view.Draw(nullptr, doc, {left, top, left + 300, top + 260}, page::kDrawScreen), 0);
  return view.image;
}

TEST_F(FigurePageTest, AScrolledFigureShowsTheSamePixelsAndChangesWithTheZoomAndTheFigure) {
  SDoc doc;
  doc.SetPageSize(400, 500);
  page::SObj& object = AddStandardFigure(doc, 200, 250);
  page::SView view;
  view.zoom = 200;
  // The first draw at the zoom scales the picture; the ones after the
  // scroll copy what was kept.
  const platform::Image first = DrawWindow(view, doc, 150, 200);
  DrawWindow(view, doc, 300, 420);
  const platform::Image back = DrawWindow(view, doc, 150, 200);
  Keep(back, "figure_scrolled_at_200");
  EXPECT_EQ(PixelsDiffering(first, back), 0);

  // The figure changes: its kept picture is made again.
  ViewOf(object).SetFaceColor(platform::MakeRgb(200, 40, 40), 0);
  const platform::Image recoloured = DrawWindow(view, doc, 150, 200);
  EXPECT_GT(PixelsDiffering(recoloured, first), 1000);

  // Another zoom and back: the same pixels as at first sight.
  view.zoom = 100;
  const platform::Image at100 = DrawWindow(view, doc, 0, 0);
  view.zoom = 200;
  EXPECT_EQ(PixelsDiffering(DrawWindow(view, doc, 150, 200), recoloured), 0);
  // A second view at 100 % draws as the first did there.
  page::SView other;
  EXPECT_EQ(PixelsDiffering(DrawWindow(other, doc, 0, 0), at100), 0);
}

// How many pixels of the window differ from that part of the whole page.
int DifferingFromPage(const platform::Image& window, const platform::Image& whole, platform::POINT at) {
  int off = 0;
  for (int y = 0; y < window.Height(); ++y)
    for (int x = 0; x < window.Width(); ++x) off += window.GetBgra(x, y) == whole.GetBgra(at.x + x, at.y + y) ? 0 : 1;
  return off;
}

// A page of a figure in a panel frame, drawn whole at 400 %, and windows
// scrolled over it step by step in one view: partly over the figure, over
// all of it, and off it, each that part of the whole page; a scroll step
// scales no more of the figure than the strip it shows anew.
TEST_F(FigurePageTest, ScrolledWindowsShowTheWholePageAndScaleOnlyTheNewStrip) {
  testsupport::ScopedWorkerThreads threads(2);
  SDoc doc;
  doc.SetPageSize(400, 500);
  page::SObj& frame = pagetest::AddFrame(doc, std::make_unique<page::SFigRect>(), 200, 250, 300, 380);
  pagetest::StyleShape(frame, 0x000000, 0xF0E8D8, 3);
  page::SObj& figure = AddStandardFigure(doc, 200, 250);
  figure.parentId = frame.id;
  constexpr int kZoom = 400, kWidth = 320, kHeight = 240, kStep = 48;
  page::SView wholeView;
  wholeView.zoom = kZoom;
  page::ForgetKeptPictures();
  const platform::SIZE size = wholeView.PagePixelSize(&doc);
  ASSERT_EQ(wholeView.Draw(nullptr, doc, {0, 0, size.cx, size.cy}, page::kDrawScreen), 0);
  const platform::Image whole = wholeView.image;
  Keep(whole, "figure_page_at_400");

  page::SView view;
  view.zoom = kZoom;
  page::ForgetKeptPictures();
  // Down the figure's middle, from above its head to past its feet.
  platform::POINT at{640, 200};
  for (int k = 0; k < 12; ++k, at.y += kStep) {
    const long long before = page::SFig3D::ScaledPixels();
    ASSERT_EQ(view.Draw(nullptr, doc, {at.x, at.y, at.x + kWidth, at.y + kHeight}, page::kDrawScreen), 0);
    EXPECT_EQ(DifferingFromPage(view.image, whole, at), 0) << "window at " << at.x << "," << at.y;
    const long long scaled = page::SFig3D::ScaledPixels() - before;
    if (k > 0) {
      EXPECT_LE(scaled, static_cast<long long>(kWidth) * kStep) << "window at " << at.x << "," << at.y;
    }
  }
  // On a slant over the figure, up and left and down and right: the part
  // kept moves within its memory both ways, only the strips shown anew
  // scaled.
  struct Slant {
    platform::POINT start, step;
  };
  for (const Slant& slant : {Slant{{900, 1300}, {-53, -45}}, Slant{{300, 300}, {41, 57}}}) {
    page::ForgetKeptPictures();
    at = slant.start;
    for (int k = 0; k < 10; ++k, at = {at.x + slant.step.x, at.y + slant.step.y}) {
      const long long before = page::SFig3D::ScaledPixels();
      ASSERT_EQ(view.Draw(nullptr, doc, {at.x, at.y, at.x + kWidth, at.y + kHeight}, page::kDrawScreen), 0);
      EXPECT_EQ(DifferingFromPage(view.image, whole, at), 0) << "window at " << at.x << "," << at.y;
      const long long scaled = page::SFig3D::ScaledPixels() - before;
      if (k > 0) {
        EXPECT_LE(scaled, static_cast<long long>(kWidth) * std::abs(slant.step.y) +
                              static_cast<long long>(kHeight) * std::abs(slant.step.x))
            << "window at " << at.x << "," << at.y;
      }
    }
  }
  // Across, off the figure's side.
  for (at = {100, 900}; at.x < 1200; at.x += 97) {
    ASSERT_EQ(view.Draw(nullptr, doc, {at.x, at.y, at.x + kWidth, at.y + kHeight}, page::kDrawScreen), 0);
    EXPECT_EQ(DifferingFromPage(view.image, whole, at), 0) << "window at " << at.x << "," << at.y;
  }
}

// A figure wholly outside the window is neither rendered nor scaled,
// though its picture is out of date; it is once the window shows it.
TEST_F(FigurePageTest, AFigureOutOfTheWindowDoesNoWork) {
  SDoc doc;
  doc.SetPageSize(600, 400);
  page::SObj& shown = AddStandardFigure(doc, 150, 200);
  page::SObj& hidden = AddStandardFigure(doc, 450, 200);
  page::SView view;
  view.zoom = 400;
  const platform::RECT left{0, 0, 800, 600}, right{1600, 0, 2400, 600};
  ASSERT_EQ(view.Draw(nullptr, doc, left, page::kDrawScreen), 0);
  for (page::SObj* object : {&shown, &hidden}) ViewOf(*object).SetImageValid(false, false);
  const int renders = ViewOf(hidden).GetRenderCount();
  const long long scaled = page::SFig3D::ScaledPixels();
  ASSERT_EQ(view.Draw(nullptr, doc, left, page::kDrawScreen), 0);
  EXPECT_EQ(ViewOf(hidden).GetRenderCount(), renders) << "the figure out of the window was rendered";
  const long long shownScaled = page::SFig3D::ScaledPixels() - scaled;
  EXPECT_GT(shownScaled, 0);
  // Only the figure in the window was scaled: no more than the window.
  EXPECT_LE(shownScaled, static_cast<long long>(left.Width()) * left.Height());
  ASSERT_EQ(view.Draw(nullptr, doc, right, page::kDrawScreen), 0);
  EXPECT_EQ(ViewOf(hidden).GetRenderCount(), renders + 1);
}

}  // namespace figurezoomtest
