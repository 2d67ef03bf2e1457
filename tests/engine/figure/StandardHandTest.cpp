// The standard figure's hands and feet: five hand shapes that give five
// different hands close up and at a page panel's size, golden pictures of
// three of them, the grip that the fingers close round, and feet with a
// heel and five toes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "FigureRender.h"
#include "FigureTestSupport.h"
#include "engine/core/EngMath.h"
#include "engine/scene/MDocObj.h"
#include "platform/pictures/ImageCodec.h"
#include "support/LookPictures.h"

namespace figuretest {
namespace {

using namespace engine;

class StandardHandTest : public StandardFigureFixture {
 protected:
  void SetUp() override {
    StandardFigureFixture::SetUp();
    group = group_.release();
    ASSERT_TRUE(scene.AddChild(group));
    scene.EndEdit(0);
    ASSERT_TRUE(standardfigure::AddStandardMorphTargets(scene, *group));
  }

  // The right hand's named shape alone at full weight (every other at 0).
  void Shape(const std::string& name) {
    for (const standardfigure::StandardMorph& m : standardfigure::StandardHandMorphs()) {
      if (m.path != standardfigure::kHandMorphPathR) continue;
      ASSERT_TRUE(standardfigure::SetStandardMorphWeight(scene, m, m.name == name ? 1.0 : 0.0));
    }
  }

  // The right hand seen from outside and a little from the front, close
  // (or from in front, where the thumb shows).
  platform::Image CloseUp(int side, bool fromFront = false) {
    platform::Image image;
    std::string error;
    const PointRecord centre = fromFront ? PointRecord{0.42, 0.835, 0} : PointRecord{0.19, 0.835, 0};
    EXPECT_TRUE(RenderGroupAround(*group, side, side, fromFront ? 40 : -70, false, centre, 0.11, image, &error))
        << error;
    return image;
  }

  // The whole figure as tall as a person in a panel of the sample layouts
  // (about 190 pixels), seen from a little to its right; the right hand's
  // part of the picture.
  platform::Image AtPanelSize() {
    platform::Image whole;
    std::string error;
    EXPECT_TRUE(RenderGroup(*group, 160, 240, 30, false, whole, &error)) << error;
    return whole;
  }

  MDocObj scene;
  MGroupObj* group = nullptr;
};

std::vector<std::string> ShapeNames() {
  std::vector<std::string> names;
  for (const standardfigure::StandardMorph& m : standardfigure::StandardHandMorphs())
    if (m.path == standardfigure::kHandMorphPathR) names.push_back(m.name);
  return names;
}

// Each hand shape against every other: close up, and at the size a person
// has in a panel, where a hand is some twenty pixels long.
TEST_F(StandardHandTest, TheFiveHandShapesGiveFiveDifferentHands) {
  const std::vector<std::string> names = ShapeNames();
  ASSERT_EQ(names.size(), 5u);
  std::vector<platform::Image> close, panel;
  for (const std::string& name : names) {
    ASSERT_NO_FATAL_FAILURE(Shape(name));
    close.push_back(CloseUp(200));
    panel.push_back(AtPanelSize());
    EXPECT_TRUE(testsupport::SaveLookPicture(close.back(), "figure_pictures", "hand_" + name));
    EXPECT_TRUE(testsupport::SaveLookPicture(panel.back(), "figure_pictures", "hand_panel_" + name));
    EXPECT_TRUE(testsupport::SaveLookPicture(CloseUp(200, true), "figure_pictures", "hand_front_" + name));
    // As large as a hand of a panel's person exported at 600 dpi.
    EXPECT_TRUE(testsupport::SaveLookPicture(CloseUp(600), "figure_pictures", "hand_600dpi_" + name));
  }
  for (std::size_t a = 0; a < names.size(); ++a)
    for (std::size_t b = a + 1; b < names.size(); ++b) {
      SCOPED_TRACE(names[a] + " against " + names[b]);
      EXPECT_GT(PixelsOffGolden(close[a], close[b]), 1000);
      EXPECT_GT(PixelsOffGolden(panel[a], panel[b]), 10);
    }
}

TEST_F(StandardHandTest, OpenFistAndPointMatchTheirGoldenImages) {
  for (const std::string name : {"open", "fist", "point"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(Shape(name));
    const platform::Image picture = CloseUp(120);
    const std::string golden = std::string(PENNET_ENGINE_TEST_DATA) + "/golden/standard_hand_" + name + ".png";
    if (std::getenv("PENNET_UPDATE_GOLDEN")) {
      ASSERT_TRUE(platform::SaveImageFile(picture, golden));
      continue;
    }
    platform::Image expected;
    ASSERT_TRUE(platform::LoadImageFile(golden, expected)) << golden;
    EXPECT_LE(PixelsOffGolden(picture, expected), 8);
  }
}

// Distance of p from the line through c along the unit axis.
double FromAxis(const PointRecord& p, const PointRecord& c, const PointRecord& axis) {
  const PointRecord d{p.x - c.x, p.y - c.y, p.z - c.z};
  const double along = d.x * axis.x + d.y * axis.y + d.z * axis.z;
  return std::sqrt(std::max(0.0, d.x * d.x + d.y * d.y + d.z * d.z - along * along));
}

// The right hand's finger mesh (the one carrying its morph).
MMeshObj* RightFingers(MGroupObj& group) {
  for (int i = 0; i < group.GetChildCount(); ++i) {
    MObject* child = group.ChildAt(i);
    if (child->IsBoneObject()) continue;
    auto* mesh = static_cast<MMeshObj*>(child);
    if (mesh->FindMorph(standardfigure::kHandMorphPathR) != nullptr) return mesh;
  }
  return nullptr;
}

// In the grip shape the four fingers ring the grip axis: nothing of them
// inside a handle of the grip's radius, and a third of the skin of the
// digits across it within a finger's thickness of it. The open hand leaves it.
TEST_F(StandardHandTest, TheGripShapesFingersCloseRoundTheGripAxis) {
  const standardfigure::HandGrip grip = standardfigure::StandardGrip(1);
  EXPECT_GT(grip.radius, 0.010);
  EXPECT_LT(grip.radius, 0.025);
  EXPECT_NEAR(grip.axis.x * grip.reach.x + grip.axis.y * grip.reach.y + grip.axis.z * grip.reach.z, 0, 1e-9);
  // The axis runs forwards: the thumb's side at rest.
  EXPECT_GT(grip.axis.z, 0.9);
  MMeshObj* fingers = RightFingers(*group);
  ASSERT_NE(fingers, nullptr);
  struct Case {
    const char* shape;
    bool rings;
  };
  for (const Case& c : {Case{"grip", true}, Case{"open", false}}) {
    SCOPED_TRACE(c.shape);
    ASSERT_NO_FATAL_FAILURE(Shape(c.shape));
    int near = 0, inside = 0, total = 0;
    double nearest = 1;
    for (MVertex* v : fingers->vertices) {
      // The four fingers' part across the axis (the thumb lies beyond
      // the index finger).
      const PointRecord d{v->position.x - grip.centre.x, v->position.y - grip.centre.y, v->position.z - grip.centre.z};
      const double along = d.x * grip.axis.x + d.y * grip.axis.y + d.z * grip.axis.z;
      if (std::fabs(along) > 0.035) continue;
      ++total;
      const double r = FromAxis(v->position, grip.centre, grip.axis);
      nearest = std::min(nearest, r);
      inside += r < grip.radius * 0.9;
      near += r < grip.radius + 0.012;
    }
    ASSERT_GT(total, 100);
    if (c.rings) {
      EXPECT_EQ(inside, 0) << "nearest " << nearest;
      EXPECT_GT(near, total / 3);
    } else {
      EXPECT_LT(near, total / 5);
    }
  }
}

// Each foot: a heel behind the ankle, the sole on the floor, and five toes
// ahead of the ball of the foot, each a shell of its own.
TEST_F(StandardHandTest, EachFootHasAHeelAndFiveToes) {
  int feet = 0;
  for (int i = 0; i < group->GetChildCount(); ++i) {
    MObject* child = group->ChildAt(i);
    if (child->IsBoneObject()) continue;
    auto* mesh = static_cast<MMeshObj*>(child);
    double low = 1, back = 1, front = -1;
    for (MVertex* v : mesh->vertices) {
      low = std::min(low, v->position.y);
      back = std::min(back, v->position.z);
      front = std::max(front, v->position.z);
    }
    if (low > 0.02 || front < 0.1) continue;  // not a foot
    ++feet;
    EXPECT_LT(back, -0.06) << "a heel behind the ankle";
    EXPECT_GE(low, -0.005) << "standing on the floor";
    // Shells: the vertices joined by lines, counted by an explicit walk.
    std::vector<MVertex*> unseen;
    for (MVertex* v : mesh->vertices) unseen.push_back(v);
    std::vector<bool> seen(unseen.size(), false);
    std::map<MVertex*, std::size_t> index;
    for (std::size_t k = 0; k < unseen.size(); ++k) index[unseen[k]] = k;
    std::vector<double> shellFronts;
    for (std::size_t k = 0; k < unseen.size(); ++k) {
      if (seen[k]) continue;
      double shellFront = -1;
      std::vector<MVertex*> stack{unseen[k]};
      seen[k] = true;
      while (!stack.empty()) {
        MVertex* v = stack.back();
        stack.pop_back();
        shellFront = std::max(shellFront, v->position.z);
        for (MLine* line : mesh->lines) {
          MVertex* other = line->end0 == v ? line->end1 : line->end1 == v ? line->end0 : nullptr;
          if (other == nullptr || seen[index[other]]) continue;
          seen[index[other]] = true;
          stack.push_back(other);
        }
      }
      shellFronts.push_back(shellFront);
    }
    ASSERT_EQ(shellFronts.size(), 6u) << "the foot and five toes";
    std::sort(shellFronts.begin(), shellFronts.end());
    // The toes reach past the foot's own front.
    for (std::size_t s = 1; s < shellFronts.size(); ++s) EXPECT_GT(shellFronts[s], shellFronts[0] + 0.01);
  }
  EXPECT_EQ(feet, 2);
  // For the eye: the feet from in front and a little from the right.
  platform::Image foot;
  std::string error;
  ASSERT_TRUE(RenderGroupAround(*group, 300, 200, -20, false, {0.0, 0.07, 0}, 0.12, foot, &error)) << error;
  EXPECT_TRUE(testsupport::SaveLookPicture(foot, "figure_pictures", "foot"));
}

}  // namespace
}  // namespace figuretest
