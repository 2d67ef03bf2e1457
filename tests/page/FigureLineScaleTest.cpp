// A page's figures exported larger than the page keep the page's look:
// every line grows with the scale, a scale of a part of a pixel included,
// lines past the widest GL draws too, section lines and the modelling
// style's strips alike, and the window at a zoom shows the lines the
// export of that size draws; a supersampled figure whose export the render
// limit takes the supersampling from draws the page's lines all the same,
// in work memory, leaving the page's own picture of the figure.
// The page holds what an illustrator's panels hold (a person, a room, a
// table and a chair in plain lines two pixels wide), its faces white so
// that the ink on the page measures the lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "FigureTestSupport.h"
#include "engine/core/CrPrefs.h"
#include "engine/core/EngRuntime.h"
#include "engine/render/GlLayer.h"
#include "facade/KxLibV.h"
#include "page/model/SObj.h"
#include "page/stored/PropVal.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"
#include "support/LineInk.h"
#include "view/QView.h"

namespace figurelinescaletest {

using page::SDoc;
using platform::Image;
using pagetest::FigurePageTest;
using pagetest::Keep;
using testsupport::BlurredOff;
using testsupport::Ink;
using testsupport::LineWidthAcross;
using testsupport::PixelsOfColour;
using testsupport::Reduced;

constexpr int kPage = 500;
constexpr int kWidePage = 1100, kWidePageHeight = 400;

class FigureLineScaleTest : public FigurePageTest {
 protected:
  void SetUp() override {
    FigurePageTest::SetUp();
    doc_.SetPageSize(kPage, kPage);
    doc_.grid.flag1 = false;  // an opaque white page
    const std::string library = PENNET_SAMPLE_LIBRARY;
    const struct {
      const char* file;
      double x, y;
    } materials[] = {{"Human/基本人物/標準人物s.z4h", 125, 125},
                     {"Object/シーン/部屋.z4t", 375, 125},
                     {"Object/小物/机.z4t", 125, 375},
                     {"Object/小物/椅子.z4t", 375, 375}};
    for (const auto& material : materials) {
      int result = 0;
      auto object = SDoc::MakeFigureObjectFromFile(library + "/" + material.file, {material.x, material.y}, result,
                                                   false);
      ASSERT_NE(object, nullptr) << material.file << " " << result;
      pagetest::ViewOf(*object).SetFaceColor(platform::MakeRgb(255, 255, 255), 0);
      doc_.AddObject(std::move(object), -1, -1);
    }
    // The chair in the page style's plain lines, which GL draws as lines.
    facade::KxLibV& chair = pagetest::ViewOf(*doc_.GetObject(doc_.GetObjectCount() - 1));
    chair.SetLineColor(platform::MakeRgb(0, 0, 0), 0, kPlainLines);
    chair.SetLineWidth(2);
  }
  static constexpr int kPlainLines = 7;
  static constexpr int kModellingStyle = 2;  // the view's draw mode: faces, lines in strips

  Image Export(int side) {
    page::SView view;
    EXPECT_EQ(view.Draw(nullptr, doc_, {0, 0, side, side}, page::kDrawExport), 0);
    return view.image;
  }
  Image Window(int zoom) {
    page::SView view;
    view.zoom = zoom;
    const int side = kPage * zoom / 100;
    EXPECT_EQ(view.Draw(nullptr, doc_, {0, 0, side, side}, page::kDrawScreen), 0);
    return view.image;
  }

  SDoc doc_;
};

TEST_F(FigureLineScaleTest, AnExportDrawsTheFiguresLinesToItsScale) {
  const Image page = Export(kPage);
  Keep(page, "line_scale_page");
  const double ink = Ink(page);
  const int width = LineWidthAcross(page);
  ASSERT_GT(ink, 1000) << "the figures show lines";
  for (const int k : {2, 4, 8}) {
    SCOPED_TRACE(testing::Message() << k << " times the page");
    const Image large = Export(kPage * k);
    if (k == 8) Keep(large, "line_scale_8x");
    EXPECT_EQ(LineWidthAcross(large), width * k);
    // The same lines, only finer: as much ink for the page's area.
    EXPECT_NEAR(Ink(large) / (k * k), ink, 0.05 * ink);
    const Image reduced = Reduced(large, k);
    if (k == 8) Keep(reduced, "line_scale_8x_reduced");
    EXPECT_LT(BlurredOff(reduced, page), kPage * kPage / 60);
  }
  // A scale of a part of a pixel: GL's whole-pixel widths would draw the
  // page's one-pixel lines two pixels wide.
  EXPECT_NEAR(Ink(Export(kPage * 3 / 2)) / 2.25, ink, 0.05 * ink);
}

// Where GL's widest line is narrower than a scaled line needs, the line is
// drawn as polygons: the same export.
TEST_F(FigureLineScaleTest, LinesPastTheWidestGlDrawsAreDrawnAsPolygons) {
  const Image byGl = Export(kPage * 8);
  engine::GlSetWidestLine(2.0f);
  const Image byPolygons = Export(kPage * 8);
  engine::GlSetWidestLine(0.0f);
  Keep(byPolygons, "line_scale_8x_polygons");
  EXPECT_NEAR(Ink(byPolygons), Ink(byGl), 0.01 * Ink(byGl));
  EXPECT_LT(BlurredOff(Reduced(byPolygons, 8), Reduced(byGl, 8)), kPage * kPage / 1000);
}

// The window shows the page's own picture of a figure stretched to the
// zoom; an export of the window's size draws the same lines at that size.
TEST_F(FigureLineScaleTest, TheWindowAtAZoomShowsTheLinesOfTheExportOfThatSize) {
  for (const int zoom : {150, 400}) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom);
    const Image window = Window(zoom);
    const Image exported = Export(kPage * zoom / 100);
    if (zoom == 400) Keep(window, "line_scale_window_400");
    EXPECT_NEAR(Ink(exported), Ink(window), 0.05 * Ink(window));
    EXPECT_NEAR(LineWidthAcross(exported), LineWidthAcross(window), 1);
  }
}

// A figure whose view shows its section lines (plane cuts in the grid's
// colour) and one drawn in the modelling style, its lines chained into
// strips (in the line colour): exported at 1.5 and 4 times the page, the
// pixels each kind takes are the page's for the page's area.
TEST_F(FigureLineScaleTest, SectionLinesAndStripsGrowWithTheExport) {
  facade::KxLibV& room = pagetest::ViewOf(*doc_.GetObject(1));
  room.View().SetOutlineShown(true);
  room.SetImageValid(false, true);
  facade::KxLibV& person = pagetest::ViewOf(*doc_.GetObject(0));
  person.View().SetDrawMode(kModellingStyle);
  person.SetImageValid(false, true);
  const Image page = Export(kPage);
  Keep(page, "line_scale_sections_and_strips");
  double grid[3];
  room.View().GetGridColor(grid);
  const auto byte = [](double c) { return static_cast<int>(std::lround(c * 255)); };
  const engine::PrefColour line = engine::EngContext().prefs->colours[engine::kColourLine];
  const struct {
    const char* name;
    platform::COLORREF colour;
    platform::RECT part;  // of the page; the person's strips are as black as the others' outlines
  } kinds[] = {
      {"section lines", platform::MakeRgb(byte(grid[0]), byte(grid[1]), byte(grid[2])), {0, 0, kPage, kPage}},
      {"strips", platform::MakeRgb(line.r, line.g, line.b), {0, 0, kPage * 2 / 5, kPage / 2}}};
  for (const auto& kind : kinds) ASSERT_GT(PixelsOfColour(page, kind.colour, kind.part), 500) << kind.name << " show";
  for (const double k : {1.5, 4.0}) {
    const Image large = Export(static_cast<int>(kPage * k));
    if (k == 4.0) Keep(large, "line_scale_sections_and_strips_4x");
    for (const auto& kind : kinds) {
      SCOPED_TRACE(testing::Message() << kind.name << " at " << k << " times the page");
      const int atPage = PixelsOfColour(page, kind.colour, kind.part);
      const auto scaled = [k](int side) { return static_cast<int>(side * k); };
      const platform::RECT part{scaled(kind.part.left), scaled(kind.part.top), scaled(kind.part.right),
                                scaled(kind.part.bottom)};
      EXPECT_NEAR(PixelsOfColour(large, kind.colour, part) / (k * k), atPage, 0.05 * atPage);
    }
  }
}

// The standard figure on a page 1,100 pixels wide, supersampled twice,
// its faces white so that the ink on the page measures its lines.
struct SupersampledWidePage {
  SupersampledWidePage() {
    doc.SetPageSize(kWidePage, kWidePageHeight);
    doc.grid.flag1 = false;  // an opaque white page
    page::SObj& figure = pagetest::AddStandardFigure(doc, kWidePage / 2, kWidePageHeight / 2);
    page::PropSCVal size;
    figure.TakePropSC(size);
    size.width = kWidePage, size.height = kWidePageHeight;
    figure.ApplyPropSC(size, false);
    page::Prop2DVal style;
    figure.TakeProp2D(style);
    style.edgeQuality = 2;
    style.fillColor = platform::MakeRgb(255, 255, 255), style.fillColorMode = 0;
    figure.ApplyProp2D(style, false);
    view = &pagetest::ViewOf(figure);
  }
  SDoc doc;
  facade::KxLibV* view = nullptr;
};

Image ExportAt(SDoc& doc, int k) {
  page::SView view;
  EXPECT_EQ(view.Draw(nullptr, doc, {0, 0, doc.GetPageWidth() * k, doc.GetPageHeight() * k}, page::kDrawExport), 0);
  return view.image;
}

// Twice the page asks the figure for a render past the largest it renders:
// the limit drops the supersampling. The export is the page's lines, only
// finer, whether the page was drawn at its own size before or not.
TEST_F(FigurePageTest, ASupersampledFigurePastTheRenderLimitExportsThePagesLinesAfterThePage) {
  SupersampledWidePage drawn;
  int width = 0, height = 0, factor = 0;
  double lineScale = 0;
  drawn.view->GetOutputSize(width, height, factor, lineScale);
  ASSERT_EQ(factor, 2);
  ASSERT_GT(2 * 2 * width, facade::kMaxRenderSide) << "twice the page is past the render limit";
  const Image atPage = pagetest::DrawPage(drawn.doc);
  const std::uint64_t renders = drawn.view->ImageSerial();
  const Image after = ExportAt(drawn.doc, 2);
  // Rendered in work memory: the page's own picture of the figure stays.
  EXPECT_TRUE(drawn.view->IsImageValid());
  EXPECT_EQ(drawn.view->ImageSerial(), renders) << "the export rendered the figure's own picture";
  SupersampledWidePage fresh;
  const Image first = ExportAt(fresh.doc, 2);
  Keep(atPage, "supersampled_past_limit_page");
  Keep(after, "supersampled_past_limit_2x_after_the_page");
  ASSERT_GT(Ink(atPage), 500) << "the figure shows lines";
  EXPECT_NEAR(Ink(after), Ink(first), 0.01 * Ink(first));
  EXPECT_LT(BlurredOff(after, first), kWidePage * kWidePageHeight / 1000);
  // The page's thin lines are a render pixel, half a page pixel reduced:
  // so are the export's without supersampling.
  EXPECT_NEAR(Ink(first) / 4, Ink(atPage), 0.05 * Ink(atPage));
}

}  // namespace figurelinescaletest
