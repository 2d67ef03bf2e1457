/*
 * Builds the small scenes that the 3D fuzz targets read into and that the seed writers record
 * from, using only engine and standard-figure calls. MakeChainScene wraps MakeChainFigure's group.
 * RecordChainAnimation expects a group that FigureOf can find a figure in, and keys it at frames 0
 * and 10. After each build step the engine's failure state is checked, and a failure becomes a
 * null or false result.
 */
#include "FuzzScenes.h"

#include <vector>

#include "StandardFigure.h"
#include "StandardScene.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MVertex.h"

namespace fuzzscenes {

using engine::PointRecord;

std::unique_ptr<engine::MGroupObj> MakeChainFigure() {
  auto group = std::make_unique<engine::MGroupObj>();
  auto* figure = new engine::MBoneObj();
  group->AddChild(figure);
  // The vertices are added top, middle, then root, so that they get the joint numbers 0, 1 and 2
  // that the header promises.
  engine::MVertex* top = figure->AddVertex({0, 2, 0});
  engine::MVertex* middle = figure->AddVertex({0, 1, 0});
  engine::MVertex* root = figure->AddVertex({0, 0, 0});
  root->flags |= engine::kVertexRootJoint;
  standardfigure::AddSkeletonLine(*figure, middle, top);
  standardfigure::AddSkeletonLine(*figure, root, middle);
  const std::vector<PointRecord> centres = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
  const std::vector<double> radii = {0.2, 0.2, 0.2};
  // The tube runs along the skeleton from y 0 to 2, with radius 0.2 and 4 sides, so that RigFigure
  // has a mesh to bind.
  engine::MMeshObj* tube = standardfigure::MakeTubeMesh(centres, radii, radii, 4, {0.8, 0.6, 0.4});
  if (tube == nullptr) return nullptr;
  group->AddChild(tube);
  standardfigure::RigFigure(*figure, *group);
  if (engine::EngContext().failState != engine::kEngFailNone) return nullptr;
  return group;
}

engine::MBoneObj* FigureOf(engine::MGroupObj& group) { return standardfigure::FigureOf(group); }

std::unique_ptr<engine::MDocObj> MakeChainScene() {
  auto scene = std::make_unique<engine::MDocObj>();
  std::unique_ptr<engine::MGroupObj> figure = MakeChainFigure();
  // The figure's group is added before the plain group, which makes it child 1; the animation
  // target and the seeds select it by that index.
  if (!figure || !standardscene::AddToScene(*scene, figure.release()) ||
      !standardscene::AddToScene(*scene, new engine::MGroupObj()))
    return nullptr;
  if (engine::EngContext().failState != engine::kEngFailNone) return nullptr;
  return scene;
}

bool RecordChainAnimation(engine::MDocObj& scene, engine::MGroupObj& group) {
  engine::MBoneObj* figure = FigureOf(group);
  if (figure == nullptr) return false;
  scene.SelectAll(false);
  group.Select(true);
  if (scene.CreateObjectAnimation(&group) == 0) return false;
  const int index = scene.FindAnimation(&group, false);
  if (index < 0) return false;
  engine::MAnim* animation = scene.CurrentAnimations().At(index);
  animation->SetName("swing");
  // Frame 0 keys the rest pose at z 0. Frame 10 turns bone 1 by 40 about x and moves the group to
  // z 10 × 0.1 = 1.0. Tracks 0 and 1 are keyed at both frames.
  for (const int frame : {0, 10}) {
    figure->ResetPose();
    if (frame > 0) standardfigure::TurnBone(*figure, 1, 0, {1, 0, 0}, 40);
    figure->UpdateBoneMatrices(1);
    figure->DeformBoundObjects();
    engine::MatrixRecord place;
    engine::MUtilIdentity(place);
    place.m[3][2] = frame * 0.1;
    group.SetMatrix(place);
    if (scene.RecordKey(frame, animation->Track(0)->trackNumber, nullptr) == 0 ||
        scene.RecordKey(frame, animation->Track(1)->trackNumber, nullptr) == 0)
      return false;
  }
  scene.ShowFrame(0, nullptr);
  return engine::EngContext().failState == engine::kEngFailNone;
}

void KeepElementPoolsWarm() {
  // The static is built on the first call only and lives until the program exits.
  static const std::unique_ptr<engine::MMeshObj> kept(
      standardfigure::MakeTubeMesh({{0, 0, 0}, {0, 1, 0}}, {0.1, 0.1}, {0.1, 0.1}, 3, {0.5, 0.5, 0.5}));
}

}  // namespace fuzzscenes
