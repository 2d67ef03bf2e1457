// The page style's outlines at a picture's own small size: a figure's
// silhouettes and a room's wall edges are drawn without breaks wherever
// the same drawing made four times as large and reduced shows a line.
#include <memory>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "StandardFigure.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MShader.h"
#include "engine/scene/MDocObj.h"
#include "support/OutlineGaps.h"
#include "view/ViewTestSupport.h"

namespace {

using engine::PointRecord;
using platform::Image;
using platform::RECT;
using view::QView;

// A box of the room, its corners and colour.
struct Slab {
  PointRecord low, high, colour;
};

class SmallOutlineTest : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    prefs_.vertexDisplayMode = 1;  // no vertex points over the faces
  }
  // The standard figure walking.
  static std::unique_ptr<engine::MDocObj> FigureScene() {
    auto group = standardfigure::BuildStandardFigure();
    if (!group) return nullptr;
    engine::MPose pose;
    if (!standardfigure::MakeStandardPose(*standardfigure::FigureOf(*group), "walking", pose)) return nullptr;
    return scenetest::SceneTest::MakeScene([&](engine::MDocObj& s) { scenetest::SceneTest::Add(s, group.release()); });
  }
  // A room as the sample scenes build one, its back wall away from the
  // camera: a floor, the back wall with a window, two side walls and a
  // table, boxes whose edges are sharp lines.
  static std::unique_ptr<engine::MDocObj> RoomScene() {
    const PointRecord floor{0.60, 0.52, 0.42}, wall{0.88, 0.86, 0.80}, glass{0.62, 0.80, 0.92}, wood{0.62, 0.42, 0.25};
    const Slab slabs[] = {
        {{-2.0, -0.05, -2.0}, {2.0, 0, 2.0}, floor},    {{-2.0, 0, 2.0}, {2.0, 2.6, 2.1}, wall},
        {{2.0, 0, -2.0}, {2.1, 2.6, 2.0}, wall},        {{-2.1, 0, -2.0}, {-2.0, 2.6, 2.0}, wall},
        {{0.3, 1.0, 1.98}, {1.5, 2.0, 1.999}, glass},   {{0.3, 0.70, 0.8}, {1.5, 0.74, 1.6}, wood},
        {{0.35, 0, 1.5}, {0.4, 0.70, 1.55}, wood},      {{1.4, 0, 1.5}, {1.45, 0.70, 1.55}, wood},
    };
    return scenetest::SceneTest::MakeScene([&](engine::MDocObj& s) {
      for (const Slab& slab : slabs) {
        auto* mesh = new engine::MMeshObj();
        mesh->MakeBox({slab.low.x, slab.low.y, slab.high.z}, {slab.high.x, slab.high.y, slab.low.z}, 0);
        for (engine::MShader* shader : mesh->GetShaderList()) shader->diffuseColor = slab.colour;
        scenetest::SceneTest::Add(s, mesh);
      }
    });
  }
  // The scene in the page's toned style with black outlines (or none),
  // `width` x `height`, rendered at that size or `factor` times as large
  // and reduced; the camera turned by `yaw` and `pitch` frames `framed`.
  static Image Render(engine::MDocObj& scene, const engine::BoundsRecord& framed, int width, int height, int factor,
                      bool lines, double yaw, double pitch) {
    QView v(RECT{0, 0, width, height});
    v.shadingKind = 2;
    v.lineKind = lines ? 1 : 0;
    v.SetLineColorOverride(true);
    v.SetLineColor(0);
    v.SetGridShown(false);
    v.SetSamplingFactor(factor);
    viewtest::OpenWhitePicture(v, width, height, 6);
    v.SetAngles(yaw, pitch, 0.0);
    v.SetViewport(RECT{0, 0, width, height}, true);
    v.FitToBox(framed);
    v.InvalidateMatrices();
    return viewtest::RenderPicture(v, &scene);
  }
};

// Each scene at sizes of a figure or a panel on a page shown at 100 % or
// exported for the web, from two sides. The outlines of lines of width 1
// were 0.5 pixels wide and their sharp lines 0.25: narrower than a pixel,
// they cover pixel centres only here and there and showed as dotted
// lines, the walls' edges as stray dashes.
TEST_F(SmallOutlineTest, OutlinesAtASmallSizeHaveNoBreaksWhereTheFourTimesLargerDrawingHasLines) {
  const std::unique_ptr<engine::MDocObj> figure = FigureScene(), room = RoomScene();
  ASSERT_TRUE(figure && room);
  engine::BoundsRecord person{};
  figure->ChildAt(1)->GetWorldBounds(person);
  struct Scene {
    const char* name;
    engine::MDocObj* scene;
    engine::BoundsRecord framed;
    double yaws[2];
    double pitch;
    int sizes[3][2];
  };
  // The room framed as the sample scene is, around where a person stands.
  const Scene scenes[] = {
      {"figure", figure.get(), person, {-0.6, 2.2}, -0.15, {{120, 180}, {60, 90}, {87, 131}}},
      {"room", room.get(), {-2.0, 0.0, -0.6, 2.0, 2.4, 1.2, 0}, {0.25, -0.1}, -0.12, {{300, 214}, {150, 107}, {223, 159}}},
  };
  for (const Scene& scene : scenes) {
    for (const double yaw : scene.yaws) {
      for (const auto& size : scene.sizes) {
        const std::string name =
            std::string(scene.name) + "_" + std::to_string(size[0]) + (yaw == scene.yaws[0] ? "" : "_turned");
        SCOPED_TRACE(name);
        const auto render = [&](int factor, bool lines) {
          return Render(*scene.scene, scene.framed, size[0], size[1], factor, lines, yaw, scene.pitch);
        };
        const Image lined = render(0, true), bare = render(0, false);
        const Image reduced = render(4, true), reducedBare = render(4, false);
        ASSERT_EQ(FailState(), engine::kEngFailNone);
        const testsupport::OutlineGaps gaps = testsupport::MeasureOutlineGaps(lined, bare, reduced, reducedBare);
        viewtest::SavePicture(viewtest::SideBySide({testsupport::MarkMissed(lined, gaps), reduced}),
                              "small_outlines_" + name);
        EXPECT_GT(gaps.reference, size[0] + size[1]) << "the reduced drawing has lines";
        EXPECT_EQ(gaps.missed, 0) << "of " << gaps.reference << "; the longest break " << gaps.longestBreak;
      }
    }
  }
}

}  // namespace
