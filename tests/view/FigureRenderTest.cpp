// The standard figure in a scene rendered through a real view: its body
// drawn by the mesh drawing in every draw style (shaded, lines, page tones,
// page outlines) and kept as one golden picture, and its bones' influence
// lines drawn as the view's draw mode allows.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "StandardFigure.h"
#include "engine/figure/MBoneObj.h"
#include "support/GoldenImage.h"
#include "support/PixelCensus.h"
#include "view/ViewTestSupport.h"

namespace {

using platform::Bgra;
using platform::Image;
using platform::RECT;
using view::QView;

constexpr int kWidth = 160;
constexpr int kHeight = 240;

// One draw style of the view.
struct Style {
  const char* name;
  int drawMode;
  int shadingKind;
  int lineKind;
};
constexpr Style kStyles[] = {{"shaded", 2, 2, 1}, {"lines", 0, 2, 1}, {"page_toned", 6, 2, 1},
                             {"page_outlines", 6, 0, 1}};

class FigureRenderTest : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    auto group = standardfigure::BuildStandardFigure();
    ASSERT_NE(group, nullptr);
    figure_ = standardfigure::FigureOf(*group);
    engine::MPose pose;
    ASSERT_TRUE(standardfigure::MakeStandardPose(*figure_, "walking", pose));
    scene_ = scenetest::SceneTest::MakeScene(
        [&](engine::MDocObj& s) { scenetest::SceneTest::Add(s, group.release()); });
  }
  // The scene in the style, seen from the front left (or turned by `yaw`),
  // the whole figure in the picture, without the floor grid.
  Image Render(const Style& style, double yaw = -0.6) {
    QView v(RECT{0, 0, kWidth, kHeight});
    v.shadingKind = style.shadingKind;
    v.lineKind = style.lineKind;
    if (style.drawMode == 6) {
      // Outlines two pixels wide, as the page's figure view asks for them.
      v.SetLineWidthOverride(true);
      v.SetLineWidth(2);
    }
    v.SetGridShown(false);
    viewtest::OpenWhitePicture(v, kWidth, kHeight, style.drawMode);
    v.SetAngles(yaw, -0.15, 0.0);
    v.SetViewport(RECT{0, 0, kWidth, kHeight}, true);
    v.FitToBounds(scene_->ChildAt(1));
    v.SetDistance(0.75 * v.GetDistance());  // closer than the fit's margin
    v.InvalidateMatrices();
    return viewtest::RenderPicture(v, scene_.get());
  }

  std::unique_ptr<engine::MDocObj> scene_;
  engine::MBoneObj* figure_ = nullptr;
};

TEST_F(FigureRenderTest, TheStandardFigureRendersInEveryDrawStyle) {
  prefs_.vertexDisplayMode = 1;  // no vertex points over the faces
  std::vector<Image> pictures;
  std::vector<testsupport::PixelCensus> censuses;
  for (const Style& style : kStyles) {
    SCOPED_TRACE(style.name);
    Image picture = Render(style);
    viewtest::SavePicture(picture, std::string("figure_") + style.name);
    ASSERT_EQ(FailState(), engine::kEngFailNone);
    const testsupport::PixelCensus census = testsupport::CountPixels(picture);
    EXPECT_GT(census.background, kWidth * kHeight / 2) << "the figure stands in the middle";
    EXPECT_GT(census.dark, 150) << "its lines or outlines";
    const bool faces = style.drawMode == 2 || (style.drawMode == 6 && style.shadingKind != 0);
    if (!faces) {
      EXPECT_LT(census.other, census.dark) << "only lines";
    }
    censuses.push_back(census);
    pictures.push_back(std::move(picture));
  }
  // The styles with faces fill the body between the lines: many more
  // coloured pixels than the lines alone leave (the smooth body's many
  // lines cover much of it in the shaded style).
  EXPECT_GT(censuses[0].other, 3 * censuses[1].other + 500) << "shaded";
  EXPECT_GT(censuses[2].other, 1500) << "page tones";
  // The toned page style differs from the shaded one (tones, not shading).
  EXPECT_GT(viewtest::PixelsOff(pictures[0], pictures[2], 24), 500);

  Image all = viewtest::SideBySide(pictures);
  all.SetHasAlpha(false);
  Image expected;
  if (viewtest::FetchGoldenPicture(all, "standard_figure_styles", expected)) {
    EXPECT_LE(testsupport::PixelsOffGolden(all, expected, 4), 12);
  }
}

// The body standing, from the front, the side and the back in every style,
// written for the eye: the face and hands show from the front, the feet
// and the face's profile from the side. Seen from the side the body is
// narrower than from the front or back.
TEST_F(FigureRenderTest, TheStandardFigureFromTheFrontSideAndBackInEveryStyle) {
  prefs_.vertexDisplayMode = 1;
  engine::MPose pose;
  ASSERT_TRUE(standardfigure::MakeStandardPose(*figure_, "standing", pose));
  const struct {
    const char* name;
    double yaw;
  } views[] = {{"front", M_PI}, {"side", M_PI / 2}, {"back", 0.0}};
  for (const Style& style : kStyles) {
    std::vector<Image> row;
    int widths[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(std::string(style.name) + " " + views[i].name);
      Image picture = Render(style, views[i].yaw);
      ASSERT_EQ(FailState(), engine::kEngFailNone);
      EXPECT_GT(testsupport::CountPixels(picture).dark, 150);
      for (int x = 0; x < picture.Width(); ++x) {
        bool body = false;
        for (int y = 0; y < picture.Height() && !body; ++y) {
          const Bgra p = picture.GetBgra(x, y);
          body = p.r != 255 || p.g != 255 || p.b != 255;
        }
        widths[i] += body ? 1 : 0;
      }
      row.push_back(std::move(picture));
    }
    EXPECT_LT(widths[1], widths[0]) << style.name;
    EXPECT_LT(widths[1], widths[2]) << style.name;
    viewtest::SavePicture(viewtest::SideBySide(row), std::string("figure_views_") + style.name);
  }
}

TEST_F(FigureRenderTest, InBoneEditingTheInfluenceLinesFollowTheViewsDrawMode) {
  prefs_.lineDisplayMode = 2;  // the body draws no lines of its own
  (*figure_->bones)[9].line->flags |= engine::kLineSelected;
  struct Case {
    int drawMode;
    bool influence;
  };
  for (const Case& c : {Case{2, true}, Case{0, true}, Case{3, false}, Case{6, false}}) {
    SCOPED_TRACE(c.drawMode);
    const Image picture = Render({"bones", c.drawMode, 2, 1});
    ASSERT_EQ(FailState(), engine::kEngFailNone);
    if (c.drawMode == 2) viewtest::SavePicture(picture, "figure_bone_influence");
    int green = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const Bgra p = picture.GetBgra(x, y);
        green += p.g > 150 && p.r < 60 && p.b < 60;
      }
    if (c.influence)
      EXPECT_GT(green, 40) << "the selected arm's lines in green";
    else
      EXPECT_EQ(green, 0);
  }
}

}  // namespace
