// The page style's outlines at a picture's own small size: a figure's
// silhouettes and a room's wall edges are drawn without breaks wherever
// the same drawing made four times as large and reduced shows a line.
#include <algorithm>
#include <array>
#include <memory>
#include <span>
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

// A piece of a set: a box, a cylinder or a cone of twelve sides, its
// corners and colour.
struct Slab {
  PointRecord low, high, colour;
  int solid = 0;  // 0 box, 1 cylinder, 2 cone
};

// The scene of the pieces, each a mesh of its own, as the sample scenes
// are built.
std::unique_ptr<engine::MDocObj> SetScene(std::span<const Slab> slabs) {
  return scenetest::SceneTest::MakeScene([&](engine::MDocObj& s) {
    for (const Slab& slab : slabs) {
      auto* mesh = new engine::MMeshObj();
      const PointRecord a{slab.low.x, slab.low.y, slab.high.z}, b{slab.high.x, slab.high.y, slab.low.z};
      if (slab.solid == 1) mesh->MakeCylinder(a, b, 0, 12);
      else if (slab.solid == 2) mesh->MakeCone(a, b, 0, 12);
      else mesh->MakeBox(a, b, 0);
      for (engine::MShader* shader : mesh->GetShaderList()) shader->diffuseColor = slab.colour;
      scenetest::SceneTest::Add(s, mesh);
    }
  });
}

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
  // camera: a floor, the back wall with a window, two side walls running
  // on to just before the camera and a table, boxes whose edges are sharp
  // lines.
  static std::unique_ptr<engine::MDocObj> RoomScene() {
    const PointRecord floor{0.60, 0.52, 0.42}, wall{0.88, 0.86, 0.80}, glass{0.62, 0.80, 0.92}, wood{0.62, 0.42, 0.25};
    const Slab slabs[] = {
        {{-2.0, -0.05, -3.5}, {2.0, 0, 2.0}, floor},    {{-2.0, 0, 2.0}, {2.0, 2.6, 2.1}, wall},
        {{2.0, 0, -3.5}, {2.1, 2.6, 2.0}, wall},        {{-2.1, 0, -3.5}, {-2.0, 2.6, 2.0}, wall},
        {{0.3, 1.0, 1.98}, {1.5, 2.0, 1.999}, glass},   {{0.3, 0.70, 0.8}, {1.5, 0.74, 1.6}, wood},
        {{0.35, 0, 1.5}, {0.4, 0.70, 1.55}, wood},      {{1.4, 0, 1.5}, {1.45, 0.70, 1.55}, wood},
    };
    return SetScene(slabs);
  }
  // A street corner as the sample scene builds one: the road, the
  // pavement with a street lamp (a thin pole) and a tree, two houses.
  static std::unique_ptr<engine::MDocObj> StreetScene() {
    const PointRecord road{0.30, 0.30, 0.33}, pavement{0.66, 0.64, 0.60}, house1{0.85, 0.72, 0.55};
    const PointRecord house2{0.70, 0.76, 0.84}, metal{0.25, 0.27, 0.30}, trunk{0.45, 0.30, 0.18}, leaves{0.20, 0.52, 0.25};
    const Slab slabs[] = {
        {{-5.0, -0.05, -2.5}, {5.0, 0, 1.5}, road},
        {{-5.0, -0.05, 1.5}, {5.0, 0.12, 3.6}, pavement},
        {{-4.5, 0.12, 3.6}, {-1.0, 3.2, 8.0}, house1},
        {{0.5, 0.12, 3.6}, {4.5, 5.0, 8.0}, house2},
        {{1.95, 0.12, 1.95}, {2.05, 3.2, 2.05}, metal, 1},
        {{1.95, 3.2, 1.6}, {2.05, 3.3, 2.1}, metal},
        {{-3.1, 0.12, 2.5}, {-2.9, 1.02, 2.7}, trunk, 1},
        {{-3.6, 0.72, 2.0}, {-2.4, 2.52, 3.2}, leaves, 2},
    };
    return SetScene(slabs);
  }
  // The scene in the page's toned style with black outlines (or none),
  // `width` x `height`, rendered at that size or `factor` times as large
  // and reduced; the camera turned by `yaw` and `pitch` frames `framed`.
  static Image Render(engine::MDocObj& scene, const engine::BoundsRecord& framed, int width, int height, int factor,
                      bool lines, double yaw, double pitch, double* worldPerPixel = nullptr,
                      engine::MatrixRecord* worldToPicture = nullptr) {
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
    Image picture = viewtest::RenderPicture(v, &scene);
    if (worldPerPixel != nullptr) *worldPerPixel = v.GetWorldPerPixel();
    if (worldToPicture != nullptr) {
      v.MakeCurrent(true);
      v.GetProjectionMatrix(*worldToPicture);
      v.MakeCurrent(false);
    }
    return picture;
  }
};

// Each scene at sizes of a figure or a panel on a page shown at 100 % or
// exported for the web, from two sides. The outlines of lines of width 1
// were 0.5 pixels wide and their sharp lines 0.25: narrower than a pixel,
// they cover pixel centres only here and there and showed as dotted
// lines, the walls' edges as stray dashes.
TEST_F(SmallOutlineTest, OutlinesAtASmallSizeHaveNoBreaksWhereTheFourTimesLargerDrawingHasLines) {
  const std::unique_ptr<engine::MDocObj> figure = FigureScene(), room = RoomScene(), street = StreetScene();
  ASSERT_TRUE(figure && room && street);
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
      {"street", street.get(), {-3.2, 0.0, 1.4, 3.2, 3.6, 3.2, 0}, {0.25, -0.1}, -0.12, {{300, 214}, {150, 107}, {223, 159}}},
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

// The lines of thin ribbons are drawn a pixel's depth nearer the eye than
// their edges, so that the faces whose edges they are do not hide them:
// a box two pixels' depth behind a wall stays hidden, lines and all.
TEST_F(SmallOutlineTest, LinesTwoPixelsDepthBehindAFaceStayHidden) {
  const PointRecord grey{0.7, 0.7, 0.7}, red{0.8, 0.2, 0.2};
  const engine::BoundsRecord wallBox{-1.0, -1.0, 0.0, 1.0, 1.0, 0.001, 0};
  for (const auto& size : {std::array<int, 2>{160, 120}, std::array<int, 2>{80, 60}}) {
    SCOPED_TRACE(size[0]);
    const Slab wall[] = {{{-1.0, -1.0, 0.0}, {1.0, 1.0, 0.001}, grey}};
    const std::unique_ptr<engine::MDocObj> alone = SetScene(wall);
    double worldPerPixel = 0.0;
    const Image shown = Render(*alone, wallBox, size[0], size[1], 0, true, 0.3, -0.2, &worldPerPixel);
    ASSERT_GT(worldPerPixel, 0.0);
    const double behind = 2.0 * worldPerPixel;
    const Slab walled[] = {wall[0], {{-0.3, -0.3, behind}, {0.3, 0.3, behind + 0.6}, red}};
    const std::unique_ptr<engine::MDocObj> hiding = SetScene(walled);
    const Image hidden = Render(*hiding, wallBox, size[0], size[1], 0, true, 0.3, -0.2);
    ASSERT_EQ(FailState(), engine::kEngFailNone);
    EXPECT_EQ(viewtest::PixelsOff(shown, hidden, 0), 0) << "the box or its lines show";
  }
}

// A room whose side walls and floor run on far past the camera, as a set
// that leaves a panel at its edges is built: the walls' top edges leave
// the picture at its edge, drawn to there without a break at the picture's
// own size as in the drawing four times as large and reduced. A strip of
// a line running past the eye had no width at its end behind the eye, and
// a thin one no line: the edges faded out towards the picture's edge.
TEST_F(SmallOutlineTest, EdgesRunningPastTheCameraAreDrawnToThePicturesEdge) {
  const PointRecord floor{0.60, 0.52, 0.42}, wall{0.88, 0.86, 0.80};
  constexpr double kPast = -40.0;  // the camera stands about 5 in front of the back wall
  const Slab slabs[] = {
      {{-2.0, -0.05, kPast}, {2.0, 0, 2.0}, floor},
      {{-2.0, 0, 2.0}, {2.0, 2.6, 2.1}, wall},
      {{2.0, 0, kPast}, {2.1, 2.6, 2.0}, wall},
      {{-2.1, 0, kPast}, {-2.0, 2.6, 2.0}, wall},
  };
  const std::unique_ptr<engine::MDocObj> room = SetScene(slabs);
  const engine::BoundsRecord framed{-2.0, 0.0, -0.6, 2.0, 2.4, 1.2, 0};
  // The walls' inner top edges, from the back wall towards the camera.
  const PointRecord edges[2][2] = {{{-2.0, 2.6, 2.0}, {-2.0, 2.6, kPast}}, {{2.0, 2.6, 2.0}, {2.0, 2.6, kPast}}};
  struct View {
    int width, height;
    double yaw;
  };
  const View views[] = {{300, 214, 0.25}, {150, 107, 0.25}, {300, 214, -0.1}, {223, 159, -0.1}};
  for (const View& view : views) {
    const std::string name = "walls_past_the_camera_" + std::to_string(view.width) + (view.yaw < 0 ? "_turned" : "");
    SCOPED_TRACE(name);
    engine::MatrixRecord toPicture{};
    const auto render = [&](int factor, bool lines, engine::MatrixRecord* matrix = nullptr) {
      return Render(*room, framed, view.width, view.height, factor, lines, view.yaw, -0.12, nullptr, matrix);
    };
    const Image lined = render(0, true, &toPicture), bare = render(0, false);
    const Image reduced = render(4, true), reducedBare = render(4, false);
    ASSERT_EQ(FailState(), engine::kEngFailNone);
    const testsupport::OutlineGaps gaps = testsupport::MeasureOutlineGaps(lined, bare, reduced, reducedBare);
    viewtest::SavePicture(viewtest::SideBySide({testsupport::MarkMissed(lined, gaps), reduced}), name);
    EXPECT_GT(gaps.reference, view.width + view.height) << "the reduced drawing has lines";
    EXPECT_EQ(gaps.missed, 0) << "of " << gaps.reference << "; the longest break " << gaps.longestBreak;
    // Along each top edge, from where it shows in the picture to where it
    // leaves it, a line pixel lies within a pixel of every point.
    for (const auto& edge : edges) {
      int shown = 0, missed = 0;
      double lastX = -1.0, lastY = -1.0;
      constexpr int kSteps = 20000;
      for (int i = 0; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        const PointRecord at{edge[0].x, edge[0].y, edge[0].z + t * (edge[1].z - edge[0].z)};
        PointRecord screen;
        engine::MUtilProjectPoint(toPicture, at, screen);
        if (screen.z <= 0.0 || screen.x < 0.0 || screen.y < 0.0 || screen.x >= view.width || screen.y >= view.height)
          continue;
        ++shown;
        lastX = screen.x, lastY = screen.y;
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx) {
            const int x = static_cast<int>(screen.x) + dx, y = static_cast<int>(screen.y) + dy;
            near = x >= 0 && y >= 0 && x < view.width && y < view.height &&
                   testsupport::PixelsDiffer(lined, bare, x, y, 0);
          }
        missed += !near;
      }
      ASSERT_GT(shown, 0) << "the edge shows";
      const double toTheEdge = std::min({lastX, lastY, view.width - lastX, view.height - lastY});
      EXPECT_LT(toTheEdge, 1.0) << "the edge leaves the picture";
      EXPECT_EQ(missed, 0) << "of " << shown << " points along the edge";
    }
  }
}

}  // namespace
