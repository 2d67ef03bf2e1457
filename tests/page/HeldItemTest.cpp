// The sample library's held items on a standard figure: each at its true
// size against the figure, its handle centred on the hand's grip and lying
// along the grip's axis, and a golden picture of the sword held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "StandardFigure.h"
#include "engine/core/EngMathValues.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "page/model/SDoc.h"
#include "page/model/SFig3D.h"
#include "platform/pictures/ImageCodec.h"
#include "support/GoldenImage.h"
#include "view/QView.h"

namespace helditemtest {

using engine::PointRecord;

class HeldItemTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pagetest::StartFigures(); }
  static void TearDownTestSuite() { pagetest::StopFigures(); }
};

double Dot(const PointRecord& a, const PointRecord& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
PointRecord Sub(const PointRecord& a, const PointRecord& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The figure's picture seen from its side, the holding hand's item (a blade
// points forward from the hanging hand) across the view, where it shows its
// length.
const platform::Image* FromTheHoldingSide(page::SObj& object) {
  facade::KxLibV& view = pagetest::ViewOf(object);
  double yaw = 0, pitch = 0, roll = 0;
  view.View().GetAngles(yaw, pitch, roll);
  view.View().MakeCurrent(true);
  view.View().SetAngles(yaw + 2.3 * standardfigure::kHoldingSide, pitch, roll);
  view.View().MakeCurrent(false);
  view.SetImageValid(false, true);
  return view.GetImage(false);
}

// The meshes an item brought: those in the item's tool group.
std::vector<engine::MMeshObj*> ItemMeshes(engine::MDocObj& scene, const std::string& title) {
  engine::PtrArray meshes;
  scene.CollectMeshes(&scene, meshes);
  std::vector<engine::MMeshObj*> out;
  const std::string group = "/tamarik/tool/" + title;
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<engine::MMeshObj*>(meshes[i]);
    if (mesh->FindMorph(group.c_str()) != nullptr) out.push_back(mesh);
  }
  return out;
}

PointRecord Centroid(engine::MMeshObj& mesh) {
  PointRecord sum{0, 0, 0};
  int n = 0;
  for (engine::MVertex* v : mesh.vertices) sum = {sum.x + v->position.x, sum.y + v->position.y, sum.z + v->position.z}, ++n;
  return {sum.x / n, sum.y / n, sum.z / n};
}

// The mesh's reach along a unit direction, from its lowest to its highest.
double Extent(engine::MMeshObj& mesh, const PointRecord& direction) {
  double low = 1e9, high = -1e9;
  for (engine::MVertex* v : mesh.vertices) {
    low = std::min(low, Dot(v->position, direction));
    high = std::max(high, Dot(v->position, direction));
  }
  return high - low;
}

// The greatest distance between two vertices of the meshes.
double Size(const std::vector<engine::MMeshObj*>& meshes) {
  std::vector<PointRecord> points;
  for (engine::MMeshObj* mesh : meshes)
    for (engine::MVertex* v : mesh->vertices) points.push_back(v->position);
  double most = 0;
  for (std::size_t i = 0; i < points.size(); i += 3)
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      const PointRecord d = Sub(points[i], points[j]);
      most = std::max(most, std::sqrt(Dot(d, d)));
    }
  return most;
}

// Each item dropped on a standing figure: as large as what it is against
// the figure's leg (hip joint to floor), and one of its meshes, the handle,
// centred on the grip of the hand that holds items (the figure's own right
// hand), in the palm's plane, thin enough for the curled fingers and along
// the grip's axis, or for the sword diagonally across the palm, turned from
// the axis towards the knuckles as a sword's hilt is held. The cup's body
// hangs on the palm's side of its handle, towards the thigh, not through
// the back of the hand.
TEST_F(HeldItemTest, EachItemIsItsTrueSizeWithItsHandleInTheGrip) {
  const struct {
    const char* title;
    double lowest, highest;  // its size against the leg
    const char* look;
    bool bodyOnThePalmSide;  // its mesh farthest from the handle nearer the figure's middle than its handle
    double heldAngle;        // degrees from the grip's axis towards its reach
  } items[] = {{"剣", 0.85, 1.05, "held-sword", false, 45},
               {"鞄", 0.35, 0.55, "held-bag", false, 0},
               {"カップ", 0.12, 0.2, "held-cup", true, 0}};
  for (const auto& item : items) {
    SCOPED_TRACE(item.title);
    page::SDoc doc;
    doc.SetPageSize(500, 500);
    page::SObj& object = pagetest::AddStandardFigure(doc, 250, 250);
    pagetest::SelectExactly(doc, {object.id});
    std::vector<std::string> replaced;
    const std::string file = std::string(PENNET_SAMPLE_LIBRARY) + "/Human/持ち物/" + item.title + ".z4i";
    ASSERT_GE(doc.ApplyLibraryFile(file, -1, -1, replaced), 0);
    for (const std::string& path : replaced) std::remove(path.c_str());
    engine::MDocObj& scene = *pagetest::Figure3DOf(object).GetScene()->GetScene();
    const std::vector<engine::MMeshObj*> meshes = ItemMeshes(scene, item.title);
    ASSERT_FALSE(meshes.empty());
    engine::MBoneObj* figure = engine::FindBoneObj(&scene);
    ASSERT_NE(figure, nullptr);
    const double leg = figure->GetVertexByIndex(standardfigure::kHipR)->position.y;
    const double size = Size(meshes);
    EXPECT_GT(size, item.lowest * leg);
    EXPECT_LT(size, item.highest * leg);

    const standardfigure::HandGrip grip = standardfigure::StandardGrip(standardfigure::kHoldingSide);
    engine::MMeshObj* handle = nullptr;
    for (engine::MMeshObj* mesh : meshes) {
      const PointRecord off = Sub(Centroid(*mesh), grip.centre);
      if (std::sqrt(Dot(off, off)) > 0.003) continue;
      handle = mesh;
      const double turn = item.heldAngle * std::numbers::pi / 180;
      const auto mix = [](const PointRecord& u, double a, const PointRecord& v, double b) {
        return PointRecord{u.x * a + v.x * b, u.y * a + v.y * b, u.z * a + v.z * b};
      };
      const PointRecord along = mix(grip.axis, std::cos(turn), grip.reach, std::sin(turn));
      const PointRecord reach = mix(grip.axis, -std::sin(turn), grip.reach, std::cos(turn));
      const PointRecord across = engine::Cross(grip.axis, grip.reach);
      EXPECT_GT(Extent(*mesh, along), 2 * Extent(*mesh, reach)) << "along the held direction";
      EXPECT_LE(Extent(*mesh, reach), 2 * grip.radius) << "inside the curled fingers";
      EXPECT_LE(Extent(*mesh, across), 2 * grip.radius) << "in the palm's plane";
    }
    ASSERT_NE(handle, nullptr) << "a handle centred on the holding hand's grip";
    if (item.bodyOnThePalmSide) {
      const auto fromHandle = [&](engine::MMeshObj* mesh) {
        const PointRecord d = Sub(Centroid(*mesh), grip.centre);
        return Dot(d, d);
      };
      engine::MMeshObj* body = *std::max_element(meshes.begin(), meshes.end(), [&](auto* a, auto* b) {
        return fromHandle(a) < fromHandle(b);
      });
      EXPECT_LT(std::abs(Centroid(*body).x), std::abs(Centroid(*handle).x));
    }
    // For the eye.
    const platform::Image* picture = FromTheHoldingSide(object);
    ASSERT_NE(picture, nullptr);
    pagetest::Keep(*picture, item.look);
  }
}

// The sword in the grip of a standing figure, seen from its side, so that
// the blade shows its length.
TEST_F(HeldItemTest, TheSwordHeldMatchesItsGoldenPicture) {
  page::SDoc doc;
  doc.SetPageSize(400, 400);
  page::SObj& object = pagetest::AddStandardFigure(doc, 200, 200);
  pagetest::SelectExactly(doc, {object.id});
  std::vector<std::string> replaced;
  ASSERT_GE(doc.ApplyLibraryFile(std::string(PENNET_SAMPLE_LIBRARY) + "/Human/持ち物/剣.z4i", -1, -1, replaced), 0);
  for (const std::string& path : replaced) std::remove(path.c_str());
  const platform::Image* picture = FromTheHoldingSide(object);
  ASSERT_NE(picture, nullptr);
  pagetest::Keep(*picture, "sword-held");
  const std::string golden = std::string(PENNET_PAGE_TEST_DATA) + "/golden/sword_held.png";
  if (std::getenv("PENNET_UPDATE_GOLDEN")) {
    ASSERT_TRUE(platform::SaveImageFile(*picture, golden, "png"));
    GTEST_SKIP() << "golden image written to " << golden;
  }
  platform::Image expected;
  ASSERT_TRUE(platform::LoadImageFile(golden, expected)) << golden;
  EXPECT_LE(testsupport::PixelsOffGolden(*picture, expected), 8);
}

}  // namespace helditemtest
