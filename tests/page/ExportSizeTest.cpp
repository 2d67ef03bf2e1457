// A page exported at another size is the same page: the same text lines
// and the same shapes with their effects, only finer. The page is exported
// at 1x, 2x and 8x; each thing on it must leave about the same ink in its
// place at every size (the ink of the larger exports taken over their
// larger places, divided by the area's growth: what they would leave
// reduced to 1x). A line left out at one size leaves none.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FigureTestSupport.h"
#include "RenderFixtures.h"
#include "page/base/STextDevice.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigRect.h"
#include "page/model/SFigText.h"
#include "page/view/SView.h"
#include "platform/drawing/Dc.h"

namespace {

using page::Prop2DVal;
using page::SDoc;
using page::SObj;

constexpr int kExportWidth = 320, kExportHeight = 200;

// The least size across the lines (in eighths of a page pixel) of a box
// that shows every line of the text at the layout's scale: its last line
// nearly fills the box.
double NearlyFilledAcross(SObj& object, bool vertical) {
  auto& text = dynamic_cast<page::SFigText&>(*object.fig);
  platform::Image scratch(8, 8, 32, true);
  platform::Dc dc(scratch);
  page::DcTextDevice device(dc);
  const double scale = page::SFigText::kLayoutScale;
  const auto shown = [&](double across) {
    // The box the drawing lays the text out in: the object's less its margin.
    const double margin = object.placement.margin;
    const page::SPoint box = vertical ? page::SPoint(across, object.placement.height - margin)
                                      : page::SPoint(object.placement.width - margin, across);
    return text.Layout(device, box * scale, box * (scale / 2), 0, scale, scale, 0, false);
  };
  const int all = shown(1000);
  double low = 1, high = 1000;  // shown(low) < all <= shown(high)
  while (high - low > 1.0 / scale) {
    const double middle = std::floor((low + high) / 2 * scale) / scale;
    (shown(middle) == all ? high : low) = middle;
  }
  return high + 1 / scale;  // a pixel more there: wherever the box lies, it holds them
}

// A thing on the page whose ink is compared: a rectangle of page pixels.
struct InkPlace {
  std::string what;
  platform::RECT rect;
};

// Ink: how far the pixels of the place fall below white, summed, per page
// pixel of it (an export `scale` times larger has scale² pixels a page
// pixel).
double Ink(const platform::Image& image, const platform::RECT& rect, int scale) {
  double sum = 0;
  for (int y = rect.top * scale; y < rect.bottom * scale; ++y)
    for (int x = rect.left * scale; x < rect.right * scale; ++x) {
      const platform::Bgra p = image.GetBgra(x, y);
      sum += 765 - (p.r + p.g + p.b);
    }
  return sum / (scale * scale);
}

// Text of the point size in a box as small as shows all its lines,
// centred on (x, y), `along` long; the places of its first and second
// halves across (the lines, or columns, in each).
void AddNearlyFilledText(SDoc& doc, std::vector<InkPlace>& places, const std::string& text, bool vertical, int size,
                         int x, int y, double along) {
  SObj& object = pagetest::AddText(doc, text, vertical, x, y, vertical ? 100 : along, vertical ? along : 100);
  auto& fig = dynamic_cast<page::SFigText&>(*object.fig);
  page::STextSettings s = fig.GetSettings();
  s.size = size;
  fig.ApplySettings(s);
  double& across = vertical ? object.placement.width : object.placement.height;
  across = NearlyFilledAcross(object, vertical) + object.placement.margin;
  const int half = static_cast<int>(std::ceil(across / 2)) + 1;
  const int end = static_cast<int>(std::ceil(along / 2)) + 1;
  const std::string what = std::to_string(size) + " pt " + (vertical ? "column" : "line");
  if (vertical) {
    places.push_back({"first " + what, {x, y - end, x + half, y + end}});
    places.push_back({"second " + what, {x - half, y - end, x, y + end}});
  } else {
    places.push_back({"first " + what, {x - end, y - half, x + end, y}});
    places.push_back({"second " + what, {x - end, y, x + end, y + half}});
  }
}

// Text across and in columns, at several sizes, each box as small as shows
// its lines; shapes with a shadow, an outline and a blur; a panel frame
// whose member reaches past it.
std::unique_ptr<SDoc> MixedPage(std::vector<InkPlace>& places) {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(kExportWidth, kExportHeight);
  doc->grid.secondColor = 0xFFFFFF;
  doc->grid.flag1 = false;
  AddNearlyFilledText(*doc, places, "横書きの一行目です。\n二行目も見えます。", false, 12, 75, 35, 140);
  AddNearlyFilledText(*doc, places, "縦書きの一列目。\n二列目です。", true, 12, 170, 75, 140);
  for (int k = 0; k < 6; ++k)
    AddNearlyFilledText(*doc, places, "見出しの文字\n二行目", false, 8 + k, 255, 15 + k * 32, 126);

  SObj& shadowed = pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), 40, 95, 50, 30);
  pagetest::StyleShape(shadowed, 0x202020, 0x40A0F0, 2);
  shadowed.props2D.effectColorMode = 0, shadowed.props2D.effectColor = 0x404040;
  shadowed.props2D.effectX = 4, shadowed.props2D.effectY = 3, shadowed.props2D.effectBlur = 2;
  shadowed.placement.margin += 12;  // room for the shadow
  shadowed.placement.width += 12, shadowed.placement.height += 12;
  places.push_back({"shadowed rectangle", {10, 75, 70, 115}});
  SObj& outlined = pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 105, 95, 50, 34);
  outlined.placement.angle = 0.3;
  pagetest::StyleShape(outlined, 0x102040, 0xF0C040, 2);
  outlined.props2D.effectColorMode = 0, outlined.props2D.effectColor = 0x2020A0;
  outlined.props2D.effectX = 2, outlined.props2D.effectY = 2, outlined.props2D.effectBlur = -1;
  places.push_back({"outlined oval", {75, 70, 135, 120}});
  SObj& blurred = pagetest::AddShape(*doc, pagetest::MakePoly({{0, 0}, {50, 8}, {44, 40}, {4, 34}}), 40, 138, 50, 36);
  blurred.placement.angle = -0.2;
  pagetest::StyleShape(blurred, 0x206020, 0x80E080, 2);
  blurred.props2D.wholeBlur = 2;
  places.push_back({"blurred polygon", {8, 117, 72, 159}});
  SObj& frame = pagetest::AddFrame(*doc, std::make_unique<page::SFigRect>(), 110, 140, 60, 30);
  pagetest::StyleShape(frame, 0x000000, 0xF0F0E0, 2);
  SObj& member = pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 130, 140, 50, 40, frame.id);
  pagetest::StyleShape(member, 0x800000, 0xFF8080, 1);
  places.push_back({"panel frame and its member", {78, 123, 142, 157}});
  return doc;
}

TEST(ExportSize, TheSameLinesAndShapesShowAtEverySize) {
  std::vector<InkPlace> places;
  auto doc = MixedPage(places);
  std::vector<platform::Image> exports;
  for (const int scale : {1, 2, 8}) {
    page::SView view;
    ASSERT_EQ(view.Draw(nullptr, *doc, {0, 0, kExportWidth * scale, kExportHeight * scale}, page::kDrawExport), 0);
    ASSERT_EQ(view.image.Width(), kExportWidth * scale);
    pagetest::Keep(view.image, "export-size-" + std::to_string(scale) + "x");
    exports.push_back(view.image);
  }
  for (const InkPlace& place : places) {
    const platform::RECT& r = place.rect;
    ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= kExportWidth && r.bottom <= kExportHeight) << place.what;
    const double at1 = Ink(exports[0], place.rect, 1);
    EXPECT_GT(at1, 0) << place.what << " leaves no ink at 1x";
    if (at1 <= 0) continue;
    for (const int k : {1, 2}) {
      const int scale = k == 1 ? 2 : 8;
      const double ratio = Ink(exports[static_cast<std::size_t>(k)], place.rect, scale) / at1;
      // Glyphs are hinted to each size and edges smoothed at each: the ink
      // differs a little; a line or shape left out leaves none.
      EXPECT_GT(ratio, 0.6) << place.what << " at " << scale << "x";
      EXPECT_LT(ratio, 1.6) << place.what << " at " << scale << "x";
    }
  }
}

}  // namespace
