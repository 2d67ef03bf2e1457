// Many figures on one page render through the one GL context of the thread:
// what one figure's render leaves in the context (draw mode, lights, line
// widths, colours, tiles of a supersampled render) must never show in the
// next figure's picture.
#include <gtest/gtest.h>

#include <vector>

#include "FigureTestSupport.h"
#include "facade/KxLibV.h"
#include "page/model/SObj.h"
#include "platform/drawing/Image.h"
#include "view/QView.h"

namespace figuresharedcontexttest {

using page::SDoc;
using page::SObj;
using pagetest::AddStandardFigure;
using pagetest::DrawPage;
using pagetest::FigurePageTest;
using pagetest::Keep;
using pagetest::PixelsDiffering;
using pagetest::ViewOf;

// Figure i's own style: each leaves different GL state behind it.
void Vary(facade::KxLibV& view, int i) {
  view.SetLight(30 * (i % 7) - 90, 20 * (i % 5) - 40, 20 + 5 * (i % 6), 30 + 10 * (i % 4));
  view.SetLineWidth(1 + i % 4);
  view.SetLineColor(platform::MakeRgb(40 * (i % 6), 0, 200 - 30 * (i % 5)), i % 3 == 0 ? 0 : 2, i % 2);
  view.SetFaceColor(platform::MakeRgb(250 - 10 * i, 120 + 5 * i, 60 + 8 * i), i % 4 == 1 ? 0 : 2);
  view.SetCameraAngles(0.15 * (i % 9) - 0.6, -0.1 * (i % 5), 0.05 * (i % 3));
  if (i % 5 == 3) view.SetSupersampling(2);  // rendered in tiles and reduced
  if (i % 6 == 4) view.View().SetDrawMode(3);  // lines without depth
}

TEST_F(FigurePageTest, EachFigureOfAPageRendersAsItDoesAloneInTheSharedContext) {
  constexpr int kFigures = 20;
  SDoc doc;
  doc.SetPageSize(620, 1020);
  std::vector<SObj*> objects;
  for (int i = 0; i < kFigures; ++i) {
    objects.push_back(&AddStandardFigure(doc, 70 + (i % 5) * 120, 130 + (i / 5) * 250));
    Vary(ViewOf(*objects.back()), i);
  }
  // Drawn in page order: every figure renders just after another one.
  const platform::Image page = DrawPage(doc);
  Keep(page, "shared_context_page_of_20");
  std::vector<platform::Image> onPage;
  for (SObj* object : objects) {
    const platform::Image* picture = ViewOf(*object).GetImage(true);
    ASSERT_NE(picture, nullptr);
    onPage.push_back(*picture);
  }

  // Alone: rendered twice in a row, so the second render finds only the
  // figure's own state in the context, as a context of its own would hold.
  int distinct = 0;
  for (int i = 0; i < kFigures; ++i) {
    facade::KxLibV& view = ViewOf(*objects[static_cast<std::size_t>(i)]);
    for (int pass = 0; pass < 2; ++pass) ASSERT_EQ(view.Render(true), 0);
    const platform::Image* alone = view.GetImage(true);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(PixelsDiffering(*alone, onPage[static_cast<std::size_t>(i)]), 0) << "figure " << i;
    if (i > 0 && PixelsDiffering(onPage[static_cast<std::size_t>(i)], onPage[static_cast<std::size_t>(i - 1)]) > 0)
      ++distinct;
    if (i == 3 || i == 4) Keep(*alone, "shared_context_figure_" + std::to_string(i));
  }
  // The styles differ, so the pictures do: a leak would have shown.
  EXPECT_GE(distinct, kFigures - 2);
}

}  // namespace figuresharedcontexttest
