// A figure's picture as the screen shows it at the zoom is kept: scrolling
// copies it, and a change of the zoom or of the figure makes it again.
#include <gtest/gtest.h>

#include "FigureTestSupport.h"
#include "facade/KxLibV.h"
#include "page/model/SObj.h"
#include "page/view/SView.h"
#include "platform/Image.h"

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

}  // namespace figurezoomtest
