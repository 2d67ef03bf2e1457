// A page's figures exported or printed larger than the page keep the
// page's look: every line grows with the scale, a scale of a part of a
// pixel included, lines past the widest GL draws too, and the window at a
// zoom shows the lines the export of that size draws. The page holds what
// an illustrator's panels hold (a person, a room, a table and a chair in
// plain lines two pixels wide), its faces white so that the ink on the
// page measures the lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "FigureTestSupport.h"
#include "engine/render/GlLayer.h"
#include "facade/KxLibV.h"
#include "page/model/SObj.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"

namespace figurelinescaletest {

using page::SDoc;
using platform::Image;
using pagetest::FigurePageTest;
using pagetest::Keep;

constexpr int kPage = 500;

int Luminance(const Image& image, int x, int y) {
  const platform::Bgra p = image.GetBgra(x, y);
  return (p.r * 299 + p.g * 587 + p.b * 114) / 1000;
}

// The darkness on the page, in pixels of black.
double Ink(const Image& image) {
  double ink = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) ink += (255 - Luminance(image, x, y)) / 255.0;
  return ink;
}

// How wide the lines are across: the middle of the lengths of the dark
// runs along every third row.
int LineWidthAcross(const Image& image) {
  std::vector<int> runs;
  for (int y = 0; y < image.Height(); y += 3) {
    int run = 0;
    for (int x = 0; x <= image.Width(); ++x) {
      if (x < image.Width() && Luminance(image, x, y) < 128) {
        ++run;
      } else if (run > 0) {
        runs.push_back(run);
        run = 0;
      }
    }
  }
  if (runs.empty()) return 0;
  std::nth_element(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2), runs.end());
  return runs[runs.size() / 2];
}

// Each k × k block's average: the export seen at the page's own size.
Image Reduced(const Image& image, int k) {
  Image out(image.Width() / k, image.Height() / k, 32, false);
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) {
      int sum[3] = {0, 0, 0};
      for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
          const platform::Bgra p = image.GetBgra(x * k + i, y * k + j);
          sum[0] += p.b, sum[1] += p.g, sum[2] += p.r;
        }
      const int n = k * k;
      out.SetBgra(x, y, {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                         static_cast<std::uint8_t>(sum[2] / n), 255});
    }
  return out;
}

// Pixels whose darkness over their 3 × 3 neighbourhood differs by more
// than an eighth: where a line is missing, moved or of another width, not
// where one of the same place and width falls on another pixel's edge.
int BlurredOff(const Image& a, const Image& b) {
  const auto blurred = [](const Image& image, int x, int y) {
    int sum = 0;
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        sum += Luminance(image, std::clamp(x + i, 0, image.Width() - 1), std::clamp(y + j, 0, image.Height() - 1));
    return sum / 9;
  };
  int off = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) off += std::abs(blurred(a, x, y) - blurred(b, x, y)) > 32 ? 1 : 0;
  return off;
}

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

}  // namespace figurelinescaletest
