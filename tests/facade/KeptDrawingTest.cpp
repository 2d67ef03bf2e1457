// A figure view that keeps its meshes' page-style drawings (a bone drag's
// frames): after every kind of edit the frame drawn from what was kept is,
// pixel for pixel, the frame drawn afresh; what did not change is played,
// what did is drawn again; a drag's steps equal the same drag drawn afresh
// at every step.
#include <functional>
#include <string>
#include <vector>

#include "FacadeTestSupport.h"
#include "engine/core/EngMath.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MVertex.h"
#include "engine/mesh/MeshKeptDrawing.h"
#include "facade/KxLibAnim.h"
#include "view/QView.h"

namespace {

using engine::PointRecord;
using facadetest::FacadeTest;
using facadetest::PixelsDiffering;

class KeptDrawingTest : public FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    figure_ = facadetest::StandardFigure(240, 320);
    ASSERT_NE(figure_, nullptr);
    ASSERT_NE(V().GetImage(false), nullptr);
    group_ = static_cast<engine::MGroupObj*>(Scene().ChildAt(1));
  }
  facade::KxLibV& V() { return figure_->GetView(); }
  engine::MDocObj& Scene() { return *figure_->GetScene(); }
  std::vector<engine::MMeshObj*> Meshes() {
    engine::PtrArray meshes;
    Scene().CollectMeshes(&Scene(), meshes);
    std::vector<engine::MMeshObj*> out;
    for (int i = 0; i < meshes.count; ++i) out.push_back(static_cast<engine::MMeshObj*>(meshes[i]));
    return out;
  }
  // The body mesh with the most faces (the figure's own skeleton aside).
  engine::MMeshObj* LargestBodyMesh() {
    engine::MMeshObj* largest = nullptr;
    for (engine::MMeshObj* mesh : Meshes())
      if (!mesh->IsBoneObject() && (largest == nullptr || mesh->GetFaceList().Length() > largest->GetFaceList().Length()))
        largest = mesh;
    return largest;
  }
  // The figure's picture drawn now (from what is kept, while the view keeps).
  platform::Image Render() {
    V().SetImageValid(false, false);
    const platform::Image* image = V().GetImage(false);
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(FailState(), 0);
    return image != nullptr ? *image : platform::Image();
  }
  // The same frame with nothing kept: every mesh drawn afresh (the view
  // keeps again afterwards, holding the same depth unit).
  platform::Image RenderAfresh() {
    V().KeepMeshDrawings(false);
    V().KeepMeshDrawings(true);
    return Render();
  }
  // Passes played and recorded by a render.
  engine::MeshKeptPassCounts RenderCounting(platform::Image& out) {
    const engine::MeshKeptPassCounts before = engine::MeshKeptPassCountsOfThread();
    out = Render();
    const engine::MeshKeptPassCounts after = engine::MeshKeptPassCountsOfThread();
    return {after.played - before.played, after.recorded - before.recorded};
  }

  // The page point `along` the way from the right elbow to the wrist (near
  // the middle the pose tool twists the bone, near an end it swings it).
  platform::POINT Forearm(double along = 1.0 / 3) {
    engine::MBoneObj* bones = standardfigure::FigureOf(*group_);
    EXPECT_NE(bones, nullptr);
    const auto joint = [&](standardfigure::Joint j) {
      int i = 0;
      for (engine::MVertex* v : bones->GetVertexList())
        if (i++ == j) return v->position;
      return PointRecord{};
    };
    const PointRecord a = joint(standardfigure::kElbowR), b = joint(standardfigure::kWristR);
    return facadetest::PagePointOf(
        V(), {a.x + (b.x - a.x) * along, a.y + (b.y - a.y) * along, a.z + (b.z - a.z) * along});
  }

  std::unique_ptr<facade::KxLibR> figure_;
  engine::MGroupObj* group_ = nullptr;
};

// Every kind of change, one after the other, each drawn from what was kept
// and afresh. `redraws`: what a frame after it must draw again: none of
// the passes, some of them (the rest played), all of them, or any (a pose
// may move every mesh or not).
TEST_F(KeptDrawingTest, EveryKindOfChangeDrawsAsAFreshFrame) {
  enum Redraws { kNone, kSome, kAll, kAny };
  facade::KxLibAnimArray none;
  const std::string pose = facadetest::WriteStandardAnimation("sitting", Path("sitting.z4e"), true);
  const std::string saved = Path("saved.z4t");
  ASSERT_EQ(figure_->SaveWithOptions(saved, 0, nullptr, {}), facade::kFacadeOk);
  const std::string human = Path("human.z4h");
  {
    auto other = facadetest::StandardFigure(60, 80);
    engine::PtrArray meshes;
    other->GetScene()->CollectMeshes(other->GetScene(), meshes);
    for (int i = 0; i < meshes.count; ++i)
      for (engine::MShader* shader : static_cast<engine::MMeshObj*>(meshes[i])->shaders)
        shader->diffuseColor = {0.2, 0.6, 0.3};
    ASSERT_EQ(other->SaveWithOptions(human, 0, nullptr, {}), facade::kFacadeOk);
  }
  ASSERT_TRUE(standardfigure::AddStandardMorphTargets(Scene(), *group_));
  Scene().EndEdit(0);
  const auto turnLight = [&](int da, int dValue3) {
    int a = 0, b = 0, value1 = 0, value3 = 0;
    V().GetLight(a, b, value1, value3);
    V().SetLight(a + da, b, value1, value3 + dValue3);
  };
  // Every vertex of the body, to see that a change moved some.
  const auto positions = [&] {
    std::vector<PointRecord> out;
    for (engine::MMeshObj* mesh : Meshes())
      for (engine::MVertex* v : mesh->GetVertexList()) out.push_back(v->position);
    return out;
  };
  struct Change {
    const char* what;
    Redraws redraws;
    std::function<void()> apply;
    bool shows = true;  // the picture changes
  };
  const Change changes[] = {
      {"nothing", kNone, [] {}},
      // Closing a step empties every mesh's step, which counts as a change.
      {"a step closed with nothing in it", kAll, [&] { Scene().EndEdit(0); }, false},
      {"a vertex moved", kSome,
       [&] {
         engine::MMeshObj* mesh = LargestBodyMesh();
         mesh->SaveEditState();
         engine::MVertex* v = mesh->GetVertexList().First();
         v->SaveUndo();
         v->SetPosition({v->position.x + 0.05, v->position.y + 0.05, v->position.z});
       }},
      {"that step undone", kSome, [&] { Scene().UndoEdit(0); }},
      {"and redone", kSome, [&] { Scene().UndoEdit(1); }},
      {"the step closed", kAll, [&] { Scene().EndEdit(0); }, false},
      {"a material's colour set in place", kSome,
       [&] { LargestBodyMesh()->shaders.First()->diffuseColor = {0.9, 0.2, 0.1}; }},
      {"a face's colour", kSome,
       [&] {
         engine::MMeshObj* mesh = LargestBodyMesh();
         int index = -1, i = 0;
         for (engine::MMeshObj* m : Meshes()) {
           if (m == mesh) index = i;
           ++i;
         }
         figure_->SetElementColor(index, mesh->GetFaceList().First()->id, platform::MakeRgb(30, 30, 200));
       }},
      {"a pose", kAny, [&] { ASSERT_EQ(figure_->ApplyAnimFile(pose, 1, none, true), facade::kFacadeOk); }},
      // A few pixels of a face this small: the mouth's vertices move.
      {"a smile", kAny,
       [&] {
         const std::vector<PointRecord> unsmiling = positions();
         Scene().SetObjectMorphWeights(standardfigure::kFaceMorphPath, nullptr, nullptr, 2, "smile", 1.0, true);
         EXPECT_NE(facadetest::Farthest(unsmiling, positions()), 0.0);
       },
       false},
      {"the camera turned", kAll,
       [&] {
         double x = 0, y = 0, z = 0;
         V().GetCameraAngles(x, y, z);
         V().SetCameraAngles(x + 0.3, y, z);
       }},
      // The tone bands follow the light; the outlines do not.
      {"the light turned", kSome, [&] { turnLight(40, 0); }},
      {"the tone's contrast", kSome, [&] { turnLight(0, 30); }},
      {"the line width", kSome, [&] { V().SetLineWidth(3); }},
      {"the line colour", kSome, [&] { V().SetLineColor(platform::MakeRgb(200, 0, 0), 0, 1); }},
      {"the face colour", kSome, [&] { V().SetFaceColor(platform::MakeRgb(250, 250, 120), 0); }},
      {"own face colours again", kSome, [&] { V().SetFaceColor(platform::MakeRgb(250, 250, 120), 2); }},
      {"the shading kind", kSome, [&] { V().SetShadingKind(3); }},
      // The bands are the same at another size; the ribbons are not.
      {"the picture's size", kSome, [&] { V().SetOutputSize(200, 280, 0, 1.0); }},
      {"supersampled", kSome, [&] { V().SetSupersampling(2); }},
      {"the figure swapped for a library person", kAll,
       [&] {
         std::string copy;
         ASSERT_EQ(figure_->ApplyLibraryFile(human, 1, copy, false), facade::kFacadeOk);
         V().KeepMeshDrawings(true);
       }},
      {"the scene read again", kAll,
       [&] {
         ASSERT_EQ(figure_->Open(saved), facade::kFacadeOk);
         V().KeepMeshDrawings(true);
       }},
  };
  V().KeepMeshDrawings(true);
  platform::Image before = Render();
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.apply();
    ASSERT_EQ(FailState(), 0);
    platform::Image kept;
    const engine::MeshKeptPassCounts counts = RenderCounting(kept);
    const platform::Image fresh = RenderAfresh();
    EXPECT_EQ(PixelsDiffering(kept, fresh), 0);
    if (change.redraws == kNone) {
      EXPECT_EQ(counts.recorded, 0);
      EXPECT_GT(counts.played, 0);
    } else {
      if (change.shows) {
        EXPECT_NE(PixelsDiffering(before, kept), 0) << "the change shows";
      }
      EXPECT_GT(counts.recorded, 0);
      if (change.redraws == kAll) {
        EXPECT_EQ(counts.played, 0);
      } else if (change.redraws == kSome) {
        EXPECT_GT(counts.played, 0);
      }
    }
    if (PixelsDiffering(kept, fresh) != 0) {
      facadetest::SavePicture(kept, std::string("kept_") + change.what);
      facadetest::SavePicture(fresh, std::string("fresh_") + change.what);
    }
    before = kept;
  }
  facadetest::SavePicture(before, "kept_after_every_change");
}

// A drag of the forearm, drawn from what was kept at each step, and the
// same drag (undone and done again through the same points) with every
// step drawn afresh: the same pictures, and most meshes played.
TEST_F(KeptDrawingTest, ADragsStepsDrawAsFreshFrames) {
  const platform::POINT at = Forearm();
  const int x = at.x, y = at.y;

  const auto drag = [&](bool afresh, std::vector<platform::Image>& steps, long& played) {
    played = 0;
    ASSERT_EQ(V().BeginBoneDrag(x, y, false, 1.0), 1);
    for (int step = 1; step <= 5; ++step) {
      V().DragBone(x + 7 * step, y - 5 * step);
      platform::Image picture;
      if (afresh) {
        picture = RenderAfresh();
      } else {
        played += RenderCounting(picture).played;
      }
      steps.push_back(picture);
    }
    EXPECT_EQ(V().EndBoneDrag(x + 35, y - 25), facade::kFacadeOk);
    EXPECT_EQ(FailState(), 0);
  };
  std::vector<platform::Image> kept, fresh;
  long played = 0, playedAfresh = 0;
  drag(false, kept, played);
  Scene().UndoEdit(0);
  Scene().EndEdit(0);
  drag(true, fresh, playedAfresh);
  ASSERT_EQ(kept.size(), fresh.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(PixelsDiffering(kept[i], fresh[i]), 0) << "step " << i + 1;
    if (i > 0) {
      EXPECT_GT(PixelsDiffering(kept[i - 1], kept[i]), 0) << "step " << i + 1 << " moved the arm";
    }
  }
  facadetest::SavePicture(kept.back(), "kept_drag_last_step");
  // The arm's meshes draw again at each step, the body's other meshes are
  // played: a figure of a dozen meshes plays most of its passes.
  EXPECT_GT(played, 4 * 2 * 8);
  EXPECT_FALSE(V().View().KeepsMeshDrawings()) << "the drag's end stops the keeping";
}

// In every drawing style a drag's steps drawn from what was kept are the
// steps drawn afresh. The figure before and after the drag is left to
// look at, in each style.
TEST_F(KeptDrawingTest, ADragInEveryDrawingStyle) {
  const struct {
    const char* name;
    int shading, lines;  // the view's shading and line kinds
  } styles[] = {{"plain", 1, 1},      {"toned", 2, 1},      {"toned_three", 3, 1}, {"one_tone", 4, 1},
                {"flat", 5, 1},       {"lines_only", 0, 1}, {"pen_across", 2, 3},  {"pen_slanted", 2, 5},
                {"plain_lines", 2, 6}, {"no_lines", 2, 0}};
  for (const auto& style : styles) {
    SCOPED_TRACE(style.name);
    V().View().shadingKind = style.shading;
    V().View().lineKind = style.lines;
    const platform::Image before = Render();
    const platform::POINT at = Forearm(0.1);
    ASSERT_EQ(V().BeginBoneDrag(at.x, at.y, false, 1.0), 1);
    platform::Image kept;
    for (int step = 1; step <= 3; ++step) {
      V().DragBone(at.x + 9 * step, at.y - 6 * step);
      kept = Render();
    }
    EXPECT_EQ(PixelsDiffering(kept, RenderAfresh()), 0);
    EXPECT_GT(PixelsDiffering(before, kept), 0);
    EXPECT_EQ(V().EndBoneDrag(at.x + 27, at.y - 18), facade::kFacadeOk);
    facadetest::SavePicture(before, std::string("style_") + style.name + "_before");
    facadetest::SavePicture(kept, std::string("style_") + style.name + "_dragged");
    Scene().UndoEdit(0);
    Scene().EndEdit(0);
    ASSERT_EQ(FailState(), 0);
  }
}

// What a drag keeps grows with the meshes (a few hundred bytes a face and
// a line) and goes when the drag ends.
TEST_F(KeptDrawingTest, WhatADragKeepsIsBoundedAndGivenBack) {
  const platform::POINT at = Forearm(0.1);
  ASSERT_EQ(V().BeginBoneDrag(at.x, at.y, false, 1.0), 1);
  V().DragBone(at.x + 10, at.y - 5);
  Render();
  std::size_t kept = 0, elements = 0;
  for (engine::MMeshObj* mesh : Meshes()) {
    elements += static_cast<std::size_t>(mesh->GetFaceList().Length()) + static_cast<std::size_t>(mesh->lines.Length());
    if (mesh->keptDrawing != nullptr)
      kept += mesh->keptDrawing->faces.tape.Bytes() + mesh->keptDrawing->outlines.tape.Bytes();
  }
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 512 * elements);
  EXPECT_EQ(V().EndBoneDrag(at.x + 10, at.y - 5), facade::kFacadeOk);
  for (engine::MMeshObj* mesh : Meshes()) EXPECT_EQ(mesh->keptDrawing, nullptr);
}

// While the view keeps, its frames hold the depth unit they found (the
// scene's extent, which a pose changes, would move the projection and so
// every mesh's outlines); without keeping a frame takes it from the scene.
TEST_F(KeptDrawingTest, TheDepthUnitHoldsWhileTheViewKeeps) {
  const double scenes = V().View().SceneDepthUnit(&Scene()).value_or(0.0);
  ASSERT_GT(scenes, 0.0);
  V().KeepMeshDrawings(true);
  V().View().SetDepthUnit(scenes * 1.5);
  Render();
  EXPECT_EQ(V().View().GetDepthUnit(), scenes * 1.5);
  platform::Image kept;
  EXPECT_EQ(RenderCounting(kept).recorded, 0) << "the projection held: every pass played";
  V().KeepMeshDrawings(false);
  Render();
  EXPECT_EQ(V().View().GetDepthUnit(), scenes);
}

}  // namespace
