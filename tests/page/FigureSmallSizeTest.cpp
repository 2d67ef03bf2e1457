// The sample scenes in the two-panel layout, as a new user drops them,
// drawn as the window shows the page at 100 % and as exports of web and
// print sizes: each scene's set fills its panel to the panel's edges, and
// the figures' and walls' outlines have no breaks where the page exported
// four times as large and reduced shows lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "facade/KxLibV.h"
#include "page/model/PnGlobal.h"
#include "page/model/SObj.h"
#include "page/stored/PropVal.h"
#include "page/tracks/STrackFactory.h"
#include "page/tracks/STrackLibDrop.h"
#include "page/view/SView.h"
#include "platform/drawing/Blit.h"
#include "support/OutlineGaps.h"

namespace figuresmallsizetest {

using platform::Bgra;
using platform::Image;
using platform::RECT;

class FigureSmallSize : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pagetest::StartFigures(); }
  static void TearDownTestSuite() { pagetest::StopFigures(); }

  FigureSmallSize() { doc.SetPageSize(500, 500); }

  // The library drag of the file released at the page point.
  int Drag(const std::string& path, double x, double y) {
    page::PnGlobal::Get().pendingLibPath = path;
    bool resetTool = false;
    std::unique_ptr<page::STrack> drop = page::MakeTracker(page::kToolLibDrag, doc, view, {0, 0}, nullptr, resetTool);
    if (!drop) return -1000;
    EXPECT_EQ(drop->Init(&doc, &view, {0, 0, 600, 600}), 0);
    EXPECT_EQ(drop->OnButtonDown(0, 0, 0), 0);
    const platform::POINT at = view.PageToScreen(page::SPoint(x, y));
    drop->OnMouseMove(0, at.x, at.y);
    return drop->OnButtonUp(0, at.x, at.y);
  }
  // The two-panel layout with the room in the upper panel and the street
  // corner in the lower one: the panels, top first, and each one's scene.
  void DropScenesIntoPanels(std::vector<page::SObj*>& panels, std::vector<page::SObj*>& scenes) {
    const std::string library = PENNET_SAMPLE_LIBRARY;
    ASSERT_EQ(Drag(library + "/Object/コマ割り/2コマ.z4g", 250, 250), 1);
    for (const auto& object : doc.Objects())
      if (object->IsFrame()) panels.push_back(object.get());
    ASSERT_EQ(panels.size(), 2u);
    std::sort(panels.begin(), panels.end(), [](auto* a, auto* b) { return a->placement.y < b->placement.y; });
    for (const char* scene : {"部屋", "街角"}) {
      page::SObj* panel = panels[scenes.size()];
      ASSERT_EQ(Drag(library + "/Object/シーン/" + scene + ".z4t", panel->placement.x, panel->placement.y), 1);
      page::SObj* dropped = nullptr;
      for (const auto& object : doc.Objects())
        if (object->parentId == panel->id) dropped = object.get();
      ASSERT_NE(dropped, nullptr) << scene;
      scenes.push_back(dropped);
    }
  }
  // The page drawn as the window shows it at 100 %, or exported at `scale`
  // times its size.
  Image Draw(bool screen, int scale = 1) {
    page::SView out;
    const RECT target{0, 0, doc.GetPageWidth() * scale, doc.GetPageHeight() * scale};
    EXPECT_EQ(out.Draw(nullptr, doc, target, screen ? page::kDrawScreen : page::kDrawExport), 0);
    return out.image;
  }

  page::SDoc doc{20};
  page::SView view;
  pagetest::ScopedDropHooks hooks;
};

// Page pixels of the rectangle (left, top, right, bottom) that show the
// colour.
int PixelsOfColour(const Image& page, const RECT& part, Bgra colour) {
  int count = 0;
  for (int y = part.top; y < part.bottom; ++y)
    for (int x = part.left; x < part.right; ++x) {
      const Bgra p = page.GetBgra(x, y);
      count += p.r == colour.r && p.g == colour.g && p.b == colour.b;
    }
  return count;
}

// In each column of the part, the rows from its bottom up that are not of
// the colour: how high the set's ground and what stands on it reach.
std::vector<int> CoveredFromTheBottom(const Image& page, const RECT& part, Bgra colour) {
  std::vector<int> heights;
  for (int x = part.left; x < part.right; ++x) {
    int y = part.bottom - 1;
    while (y >= part.top) {
      const Bgra p = page.GetBgra(x, y);
      if (p.r == colour.r && p.g == colour.g && p.b == colour.b) break;
      --y;
    }
    heights.push_back(part.bottom - 1 - y);
  }
  return heights;
}

// A set runs off the panel's edges, as a panel shows a scene: the room's
// floor and walls and the street's road and pavement cover the lower
// quarter of the panel from its left edge to its right edge, on screen at
// 100 % and in exports at the page's size and at twice it, and the set's
// ground reaches as high at the panel's sides as in its middle, less what
// its far edge falls across a sixth of the panel. The room's right wall
// and floor ended in sight and left a white strip at the panel's right and
// its floor a corner at the panel's lower left; the street's pavement
// ended in sight at the left of its panel, a notch over the road.
TEST_F(FigureSmallSize, EachSampleSceneCoversTheLowerPartOfItsPanelToTheEdges) {
  std::vector<page::SObj*> panels, scenes;
  DropScenesIntoPanels(panels, scenes);
  ASSERT_EQ(scenes.size(), 2u);
  // Where the set leaves the panel uncovered, the panel's fill and the
  // page show: both in a colour no scene has.
  const platform::COLORREF key = platform::MakeRgb(255, 0, 255);
  doc.grid.secondColor = key;
  for (page::SObj* panel : panels) {
    page::Prop2DVal fill;
    panel->TakeProp2D(fill);
    fill.fillColor = key;
    panel->ApplyProp2D(fill, false);
  }
  const struct {
    const char* name;
    bool screen;
    int scale;
  } drawings[] = {{"screen_100", true, 1}, {"export", false, 1}, {"export_2x", false, 2}};
  for (const auto& drawing : drawings) {
    const Image page = Draw(drawing.screen, drawing.scale);
    pagetest::Keep(page, std::string("sample_scenes_in_panels_") + drawing.name);
    for (std::size_t i = 0; i < panels.size(); ++i) {
      SCOPED_TRACE(std::string(drawing.name) + (i == 0 ? " room" : " street"));
      const page::PropSCVal& panel = panels[i]->placement;
      const page::PropSCVal& scene = scenes[i]->placement;
      // The scene takes the panel's box inside its frame line.
      EXPECT_DOUBLE_EQ(scene.x, panel.x);
      EXPECT_DOUBLE_EQ(scene.y, panel.y);
      EXPECT_DOUBLE_EQ(scene.width - scene.margin, panel.width - panel.margin);
      EXPECT_DOUBLE_EQ(scene.height - scene.margin, panel.height - panel.margin);
      // The lower quarter inside the frame line.
      const double s = drawing.scale, inner = panel.margin;
      const RECT lowerQuarter{static_cast<int>(s * (panel.x - panel.width / 2 + inner)),
                              static_cast<int>(s * (panel.y + panel.height / 4)),
                              static_cast<int>(s * (panel.x + panel.width / 2 - inner)),
                              static_cast<int>(s * (panel.y + panel.height / 2 - inner))};
      EXPECT_EQ(PixelsOfColour(page, lowerQuarter, Bgra{255, 0, 255, 255}), 0);
      // The ground's height in each column inside the frame line; the
      // lowest in the middle two thirds, and the sides' against it.
      const RECT inside{lowerQuarter.left, static_cast<int>(s * (panel.y - panel.height / 2 + inner)),
                        lowerQuarter.right, lowerQuarter.bottom};
      const std::vector<int> heights = CoveredFromTheBottom(page, inside, Bgra{255, 0, 255, 255});
      const std::size_t sixth = heights.size() / 6;
      const int middle = *std::min_element(heights.begin() + sixth, heights.end() - sixth);
      const int allowance = static_cast<int>(3 * s);
      for (const bool left : {true, false}) {
        const auto from = left ? heights.begin() : heights.end() - sixth;
        const auto side = std::span<const int>(from, sixth);
        EXPECT_EQ(std::count_if(side.begin(), side.end(), [&](int h) { return h < middle - allowance; }), 0)
            << (left ? "left" : "right") << ": the ground as high as " << *std::min_element(side.begin(), side.end())
            << " pixels, in the middle " << middle;
      }
    }
  }
}

// The page as the window shows it at 100 % and as a web export (its own
// size) against the page exported four times as large and reduced: the
// figures' outlines and the walls' edges leave no break where the large
// export shows a line. They showed dotted and as stray dashes.
TEST_F(FigureSmallSize, OutlinesOnScreenAndInAWebExportHaveNoBreaksWhereTheLargeExportHasLines) {
  std::vector<page::SObj*> panels, scenes;
  DropScenesIntoPanels(panels, scenes);
  ASSERT_EQ(scenes.size(), 2u);
  // Black outlines, or none, on both scenes.
  const auto setLines = [&](bool shown) {
    for (page::SObj* scene : scenes) {
      facade::KxLibV& figure = pagetest::ViewOf(*scene);
      int width = 0, kind = 0, lineMode = 0, faceMode = 0, factor = 0;
      platform::COLORREF lineColour = 0, faceColour = 0;
      figure.GetDrawStyle(width, kind, lineColour, faceColour, lineMode, faceMode, factor);
      figure.SetLineColor(0, shown ? 0 : 1, kind);
    }
  };
  const auto reduced = [](const Image& large) {
    Image small(large.Width() / 4, large.Height() / 4, 32, large.HasAlpha());
    EXPECT_TRUE(platform::StretchBits(small, RECT{0, 0, small.Width(), small.Height()}, large,
                                      RECT{0, 0, large.Width(), large.Height()}, platform::StretchMode::kHalftone));
    return small;
  };
  setLines(true);
  const Image screen = Draw(true), web = Draw(false), large = reduced(Draw(false, 4));
  setLines(false);
  const Image screenBare = Draw(true), webBare = Draw(false), largeBare = reduced(Draw(false, 4));
  const struct {
    const char* name;
    const Image& lined;
    const Image& bare;
  } drawings[] = {{"screen_100", screen, screenBare}, {"web_export", web, webBare}};
  for (const auto& drawing : drawings) {
    SCOPED_TRACE(drawing.name);
    const testsupport::OutlineGaps gaps = testsupport::MeasureOutlineGaps(drawing.lined, drawing.bare, large, largeBare);
    pagetest::Keep(testsupport::MarkMissed(drawing.lined, gaps), std::string("scene_outlines_") + drawing.name);
    EXPECT_GT(gaps.reference, 2000) << "the scenes' lines";
    // The large export draws its lines as wide as the page's: where the
    // floor's edge lies under the wall's, its many pixels show bits of the
    // line the faces hide from the page's one pixel. Single pixels at
    // most; a line shown dotted leaves breaks.
    EXPECT_LE(gaps.longestBreak, 1) << gaps.missed << " missed of " << gaps.reference;
    EXPECT_LE(gaps.missed * 1000, gaps.reference) << gaps.missed << " missed of " << gaps.reference;
  }
  pagetest::Keep(large, "scene_outlines_large_reduced");
}

}  // namespace figuresmallsizetest
