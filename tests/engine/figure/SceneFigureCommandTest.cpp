// The scene's figure commands on the standard figure: which figures a
// command takes, a figure built from a skeleton and the objects around it,
// bound and measured, dissolved again; the per-figure commands through the
// undo round trip and running out of memory.
#include <cmath>
#include <string>
#include <vector>

#include "FittingTestSupport.h"
#include "SceneFigureSupport.h"
#include "engine/core/EngMath.h"
#include "engine/scene/MDocObj.h"
#include "meshkit/MeshUndoCheck.h"
#include "platform/process/Hooks.h"
#include "support/FakeQView.h"

namespace figuretest {
namespace {

using namespace engine;
namespace sf = standardfigure;

using SceneFigureSelectionTest = SceneFigureTest;

// The kind argument is used as it stands: these scenes fix only the count each kind returns. With
// nothing selected and one figure, kind 1 takes that figure. Kind 2 finds it only once its skin is
// unbound. Kind 3 takes both figures even when neither is selected.
TEST_F(SceneFigureSelectionTest, FiguresAreTakenFromTheSelectionOrTheSceneWhenItHoldsOnlyOne) {
  MDocObj scene;
  // The second argument of AddStandard moves the figure along x, as the dissolve test below checks
  // with 1.5.
  MGroupObj* first = AddStandard(scene, 0);
  PtrArray list;
  // Nothing selected: the scene's only figure.
  EXPECT_EQ(scene.GetSelectedFigures(1, &list), 1);
  EXPECT_EQ(list.count, 1);
  // A null list asks only for the count.
  EXPECT_EQ(scene.GetSelectedFigures(2, nullptr), 0) << "it is bound";
  MGroupObj* second = AddStandard(scene, 2);
  // The list comes back emptied, not holding the figure from the earlier call.
  EXPECT_EQ(scene.GetSelectedFigures(1, &list), 0) << "two figures and none selected";
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(scene.GetSelectedFigures(3, &list), 2) << "kind 3 takes every one";
  SelectInOrder(scene, {second});
  EXPECT_EQ(scene.GetSelectedFigures(1, &list), 1);
  EXPECT_EQ(list[0], second);
  // The single selected figure's bone is the same object that sf::FigureOf finds in its group.
  EXPECT_EQ(scene.GetSelectedFigureBone(), sf::FigureOf(*second));
  // A figure on a hidden layer is never taken.
  scene.AddLayer(0);
  second->SetLayer(1);
  // The third argument is the flag's value, so 0 hides layer 1 while the second figure stays
  // selected on it.
  scene.SetLayerFlag(1, kLayerVisible, 0, false);
  // The hidden selection is ignored, and kind 1 falls back to the one figure still visible.
  EXPECT_EQ(scene.GetSelectedFigures(1, &list), 1) << "the only visible one";
  EXPECT_EQ(list[0], first);
  // Both selected: no single figure bone, but both are figures.
  second->SetLayer(0);
  SelectInOrder(scene, {first, second});
  EXPECT_EQ(scene.GetSelectedFigureBone(), nullptr);
  EXPECT_EQ(scene.GetSelectedFigures(0, nullptr), 2);
  EXPECT_TRUE(scene.HasFigure(0));
  EXPECT_TRUE(scene.HasFigure(1));
  EXPECT_FALSE(scene.HasFigure(2));
  EXPECT_FALSE(scene.HasFigure(4));
  // Unbinding the first figure's skin is what lets kind 2 find exactly that figure.
  sf::FigureOf(*first)->SetSkinBound(false);
  EXPECT_TRUE(scene.HasFigure(2));
  EXPECT_EQ(scene.GetSelectedFigures(2, &list), 1);
  EXPECT_EQ(list[0], first);
}

// FindRigBase returns the skeleton only when exactly one skeleton is selected together with at
// least one other object. No selected figure group and no object on a mirror layer may be among
// them.
TEST_F(SceneFigureSelectionTest, ARigNeedsOneSkeletonAndSomethingBesideIt) {
  MDocObj scene;
  MMeshObj* skeleton = AddStandardParts(scene);
  // Child 0 is the grid, so the skeleton comes before the body parts.
  MObject* body = scene.ChildAt(2);
  SelectInOrder(scene, {skeleton});
  EXPECT_EQ(scene.FindRigBase(), nullptr) << "a skeleton alone";
  SelectInOrder(scene, {skeleton, body});
  EXPECT_EQ(scene.FindRigBase(), skeleton);
  SelectInOrder(scene, {body, scene.ChildAt(3)});
  EXPECT_EQ(scene.FindRigBase(), nullptr) << "no skeleton";
  // A clone of the skeleton supplies a second skeleton for the two-skeleton case.
  auto* second = static_cast<MMeshObj*>(skeleton->Clone());
  scene.AddChild(second);
  SelectInOrder(scene, {skeleton, second, body});
  EXPECT_EQ(scene.FindRigBase(), nullptr) << "two skeletons";
  MGroupObj* figure = AddStandard(scene, 3);
  SelectInOrder(scene, {skeleton, body, figure});
  EXPECT_EQ(scene.FindRigBase(), nullptr) << "a figure group among them";
  // A mirror layer is no place to build on.
  scene.AddLayer(0);
  // Here the value is 1, so the mirror flag is set on layer 1.
  scene.SetLayerFlag(1, kLayerMirror, 1, false);
  body->SetLayer(1);
  SelectInOrder(scene, {skeleton, body});
  EXPECT_EQ(scene.FindRigBase(), nullptr);
}

// Builds part scenes and measures how far a posed body moves, for the rig building and binding
// tests.
class SceneFigureBuildTest : public SceneFigureTest {
 protected:
  // The parts `add` puts into a new scene, committed, every one selected,
  // the skeleton first.
  static std::unique_ptr<MDocObj> SelectedParts(MMeshObj* (*add)(MDocObj&)) {
    auto scene = std::make_unique<MDocObj>();
    MMeshObj* skeleton = add(*scene);
    // Commits the parts so the scene's step starts from them before anything is selected.
    scene->EndEdit(0);
    scene->SelectAll(true);
    // Zeroing the skeleton's selectTime after SelectAll is what puts it first in the selection.
    skeleton->selectTime = 0;
    return scene;
  }
  // The standard figure's parts, as above.
  static std::unique_ptr<MDocObj> Parts() { return SelectedParts(AddStandardParts); }
  // The body's points in the group, mesh after mesh.
  static std::vector<PointRecord> BodyPoints(MGroupObj& group) {
    std::vector<PointRecord> out;
    // Bone objects are skipped. The fixed child order lets rest and posed points line up index by
    // index.
    for (int i = 0; i < group.GetChildCount(); ++i)
      if (!group.ChildAt(i)->IsBoneObject())
        for (MVertex* v : static_cast<MMeshObj*>(group.ChildAt(i))->GetVertexList()) out.push_back(v->position);
    return out;
  }
  // How far the body's points go when the committed scene's figure takes
  // the standard pose with raised arms.
  static double MoveWithArmsRaised(MDocObj& scene, MGroupObj& group) {
    MBoneObj* figure = FindBoneObj(&group);
    // Commits first, so the rest positions read next are those of the scene's current step.
    scene.EndEdit(0);
    const std::vector<PointRecord> rest = BodyPoints(group);
    MPose raised;
    EXPECT_TRUE(sf::MakeStandardPose(*figure, "arms_raised", raised));
    // Back to rest, so that only the raised pose decides the movement measured.
    figure->ResetPose();
    // The last argument 0 applies the pose without keeping the floor, unlike the per-figure
    // command list below.
    EXPECT_EQ(scene.ApplyPoseToSelection(raised, nullptr, 0), 0);
    const std::vector<PointRecord> posed = BodyPoints(group);
    double moved = 0;
    // Returns the largest single move over the shorter list. If one hand vertex moves 0.8 and
    // every other point stays put, the result is 0.8.
    for (std::size_t k = 0; k < rest.size() && k < posed.size(); ++k)
      moved = std::max(moved, MUtilDistance(posed[k], rest[k]));
    return moved;
  }
};

TEST_F(SceneFigureBuildTest, AFigureBuiltFromItsPartsPosesItsBody) {
  std::unique_ptr<MDocObj> scene = Parts();
  // The group should take every object except the grid. A grid, a skeleton and five parts would
  // leave six.
  const int objects = scene->GetChildCount() - 1;
  MGroupObj* group = scene->BuildFigureRig(1);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(FailState(), 0) << FailReason();
  EXPECT_EQ(scene->GetChildCount(), 2) << "the grid and the figure's group";
  EXPECT_EQ(group->GetChildCount(), objects);
  EXPECT_TRUE(group->IsSelected());
  MBoneObj* figure = FindBoneObj(group);
  ASSERT_NE(figure, nullptr);
  // Building does not bind: the skin stays unbound until BindUnboundFigures runs.
  EXPECT_FALSE(figure->IsSkinBound());
  int bones = 0, bound = 0;
  // The standard figure has 20 bones, and there is one skin record per bound element counted.
  figure->CountRigElements(bones, bound);
  EXPECT_EQ(bones, 20);
  EXPECT_EQ(figure->skinRecords->count, bound);
  scene->BindUnboundFigures();
  EXPECT_TRUE(figure->IsSkinBound());
  EXPECT_GT(MoveWithArmsRaised(*scene, *group), 0.5) << "raised arms take the hands along";
}

TEST_F(SceneFigureBuildTest, BindingPutsTheObjectsOnTheTopBoneAndMeasuresIt) {
  std::unique_ptr<MDocObj> scene = Parts();
  MGroupObj* group = scene->BuildFigureRig(1);
  ASSERT_NE(group, nullptr);
  MBoneObj* figure = FindBoneObj(group);
  // A return of 0 means the figure was bound.
  ASSERT_EQ(scene->BindToFigure(), 0);
  ASSERT_EQ(FailState(), 0) << FailReason();
  EXPECT_TRUE(figure->IsSkinBound());
  // Every bound vertex follows the top bone alone, which the weighting of
  // the other bones leaves out from now on.
  MVertex* top = figure->GetVertexByIndex(sf::kHeadTop);
  MVertex* neck = figure->GetVertexByIndex(sf::kNeck);
  int topBone = -1;
  ASSERT_NE(figure->FindBoneByLine(top->FindLineBetweenRings(neck), &topBone), nullptr);
  EXPECT_EQ((*figure->bones)[topBone].excluded, 1);
  EXPECT_TRUE(figure->IsRedBone((*figure->bones)[topBone]));
  // Each skin record holds just the top bone, locked, so later weighting does not reassign it.
  for (int i = 0; i < figure->skinRecords->count; ++i) {
    const SkinRecord& r = (*figure->skinRecords)[i];
    ASSERT_EQ(r.count, 1) << "vertex " << i;
    EXPECT_EQ(r.bones[0], topBone);
    EXPECT_EQ(r.locked, 1);
  }
  // The measuring points are the head's top and the joint below it.
  scene->SelectAll(false);
  group->Select(true);
  double height = 0;
  PointRecord point;
  ASSERT_EQ(scene->GetFigureHeight(height, point), 0);
  // The height is the head-top to neck distance, and the reported point sits at the neck's height.
  EXPECT_NEAR(height, MUtilDistance(top->position, neck->position), 1e-9);
  EXPECT_NEAR(point.y, neck->position.y, 1e-9);
  // Turned and scaled, the measure is taken in the scene.
  MatrixRecord m;
  MUtilIdentity(m);
  m.m[0][0] = m.m[1][1] = m.m[2][2] = 2;
  m.m[3][1] = 1;
  group->SetMatrix(m);
  ASSERT_EQ(scene->GetFigureHeight(height, point), 0);
  EXPECT_NEAR(height, 2 * MUtilDistance(top->position, neck->position), 1e-9);
  EXPECT_NEAR(point.y, 2 * neck->position.y + 1, 1e-9);
  // With every vertex on the excluded top bone, raising the arms moves no body point.
  EXPECT_LT(MoveWithArmsRaised(*scene, *group), 1e-9) << "the body follows the top bone alone";
}

TEST_F(SceneFigureBuildTest, BuildingAndBindingUndoAndRedo) {
  EXPECT_TRUE(SceneCommandUndoesAndRedoes(Parts, [](MDocObj& s) {
    s.BuildFigureRig(1);
    s.BindToFigure();
  }));
}

TEST_F(SceneFigureBuildTest, BuildingRunOutOfMemoryUndoesToTheParts) {
  // Runs on the chain's parts rather than the standard figure's.
  auto parts = [] { return SelectedParts(AddChainParts); };
  EXPECT_TRUE(SceneCommandSurvivesAllocationFailures(parts, [](MDocObj& s) {
    s.BuildFigureRig(1);
    // Binding runs only when the build left no failure state behind.
    if (FailState() == 0) s.BindToFigure();
  }));
}

TEST_F(SceneFigureBuildTest, ASkeletonWithMorphsIsRefusedAndNothingChanges) {
  std::unique_ptr<MDocObj> scene = Parts();
  auto* skeleton = static_cast<MMeshObj*>(scene->ChildAt(1));
  ASSERT_NE(skeleton->CreateMorph(), nullptr);
  // A dump of the scene before the refused build, for an exact comparison afterwards.
  const std::string before = DumpSceneWithFigures(*scene);
  EXPECT_EQ(scene->BuildFigureRig(1), nullptr);
  EXPECT_EQ(FailReason(), kEngReasonRigRefusedWithMorphs);
  // Clears the recorded failure so it does not carry into the checks that follow.
  EngContext().ClearFailure();
  EXPECT_EQ(DumpSceneWithFigures(*scene), before);
  // The refusal queues no object as removed.
  EXPECT_EQ(scene->removedObjects.count, 0);
}

// A return of -1 marks a selection that is not exactly one figure group. Two groups fail, and so
// does a mesh inside a group.
TEST_F(SceneFigureBuildTest, BindingAndMeasuringWantOneFigureGroupSelected) {
  MDocObj scene;
  MGroupObj* a = AddStandard(scene, 0);
  MGroupObj* b = AddStandard(scene, 2);
  SelectInOrder(scene, {a, b});
  EXPECT_EQ(scene.BindToFigure(), -1);
  double height = 0;
  PointRecord point;
  EXPECT_EQ(scene.GetFigureHeight(height, point), -1);
  SelectInOrder(scene, {a->ChildAt(1)});
  EXPECT_EQ(scene.GetFigureHeight(height, point), -1) << "a body mesh is no figure group";
}

TEST_F(SceneFigureBuildTest, DissolvingGivesTheSkeletonAndBodyBackWhereTheyStood) {
  MDocObj scene;
  MGroupObj* group = AddStandard(scene, 1.5);
  const int children = group->GetChildCount();
  MBoneObj* figure = sf::FigureOf(*group);
  const PointRecord headTop = figure->GetVertexByIndex(sf::kHeadTop)->position;
  SelectInOrder(scene, {group});
  int asked = 0;
  // Counts every message shown and answers yes, so a prompt would neither block the test nor go
  // unnoticed.
  platform::MessageHook previous = platform::SetMessageHook([&](const std::string&, const std::string&, unsigned) {
    ++asked;
    return int(platform::kIdYes);
  });
  scene.DissolveFigures();
  // Puts the previous hook back so later tests see the usual prompts.
  platform::SetMessageHook(previous);
  ASSERT_EQ(FailState(), 0) << FailReason();
  EXPECT_EQ(asked, 0) << "every object stays on the figure's layer";
  // The group is replaced by its own children next to the grid.
  ASSERT_EQ(scene.GetChildCount(), 1 + children);
  EXPECT_FALSE(scene.HasFigure(3));
  // The skeleton is the first new object: its head top stands where the
  // figure's did.
  MMeshObj* skeleton = nullptr;
  // The skeleton is found as the only mesh without faces.
  for (int i = 1; i < scene.GetChildCount(); ++i) {
    MMeshObj* mesh = AsMesh(scene.ChildAt(i));
    ASSERT_NE(mesh, nullptr);
    int vertices = 0, lines = 0, faces = 0, drawn = 0;
    mesh->CountElements(vertices, lines, faces, drawn);
    if (faces == 0) skeleton = mesh;
  }
  ASSERT_NE(skeleton, nullptr);
  MatrixRecord world;
  scene.GetObjectWorldMatrix(skeleton, &world, nullptr);
  PointRecord p;
  // The skeleton's first vertex is its head top, brought into the scene by the object's world
  // matrix.
  MUtilTransformPoint(world, skeleton->GetVertexList().First()->position, p);
  // The 1.5 is the x offset the figure was added with.
  EXPECT_NEAR(p.x, headTop.x + 1.5, 1e-9);
  EXPECT_NEAR(p.y, headTop.y, 1e-9);
  EXPECT_EQ(scene.removedObjects.count, 0) << "the dissolving commits its step";
}

// ---- every per-figure command through undo and out of memory ----------------------------------------

struct FigureCommand {
  // Name shown through SCOPED_TRACE when a command fails.
  const char* name;
  std::function<void(MDocObj&)> prepare;  // on the committed scene: what to select
  // The command under test, run on the prepared scene.
  std::function<void(MDocObj&)> run;
};

// On the small chain (joints A, B, C in vertex order; bones A-B and B-C).
MBoneObj* ChainFigure(MDocObj& scene) { return FindBoneObj(scene.ChildAt(1)); }

// Selects the first line of vertex 2, joint C. On the chain that is bone B-C.
void SelectUpperBone(MDocObj& scene) {
  MBoneObj* figure = ChainFigure(scene);
  scene.SelectMeshLine(figure, figure->GetVertexByIndex(2)->firstLine);
}

// Bends the chain at B and commits it.
void BendChain(MDocObj& scene) {
  MBoneObj* figure = ChainFigure(scene);
  // Turns bone B-C about the z axis by 40.
  sf::TurnBone(*figure, 1, 2, PointRecord{0, 0, 1}, 40);
  // Bone matrices are updated before the bound body is deformed, so the body follows the new bend.
  figure->UpdateBoneMatrices(1);
  figure->DeformBoundObjects();
  // Commits, so the bend is part of the state the command starts from.
  scene.EndEdit(0);
}

std::vector<FigureCommand> FigureCommands() {
  // One shared pose is captured by both lambdas: prepare fills it and run applies it. The shared
  // pointer keeps it alive after this function returns.
  auto pose = std::make_shared<MPose>();
  return {
      {"unbind", nullptr, [](MDocObj& s) { s.UnbindFigures(); }},
      {"bind again",
       [](MDocObj& s) {
         // Unbinds and commits, so binding starts from an unbound figure.
         s.UnbindFigures();
         s.EndEdit(0);
       },
       [](MDocObj& s) { s.BindUnboundFigures(); }},
      {"reset the selected bones",
       [](MDocObj& s) {
         BendChain(s);
         SelectUpperBone(s);
       },
       [](MDocObj& s) { s.ResetFigureBones(); }},
      {"exclude the selected bone", SelectUpperBone, [](MDocObj& s) { s.ExcludeSelectedBones(); }},
      {"include it again",
       [](MDocObj& s) {
         // The exclusion is committed first. The bone is then selected again after the commit,
         // before it is included.
         SelectUpperBone(s);
         s.ExcludeSelectedBones();
         s.EndEdit(0);
         SelectUpperBone(s);
       },
       [](MDocObj& s) { s.IncludeSelectedBones(); }},
      {"part roots", SelectUpperBone, [](MDocObj& s) { s.SetPartRoots(); }},
      {"capture rest states", BendChain, [](MDocObj& s) { s.CaptureFigureRestStates(); }},
      {"pose with the floor kept",
       [pose](MDocObj& s) {
         // Turns bone A-B, stores the resulting pose, then resets and commits. The scene starts at
         // rest while the pose holds the turn.
         MBoneObj* figure = ChainFigure(s);
         sf::TurnBone(*figure, 0, 1, PointRecord{0, 0, 1}, 100);
         figure->UpdateBoneMatrices(1);
         figure->GetPose(*pose);
         figure->ResetPose();
         s.EndEdit(0);
       },
       [pose](MDocObj& s) { s.ApplyPoseToSelection(*pose, nullptr, 1); }},
  };
}

// Each call builds a new chain scene and commits it before prepare. The undo and failure helpers
// can therefore ask for fresh copies.
std::unique_ptr<MDocObj> ChainScene(const FigureCommand& command) {
  auto scene = std::make_unique<MDocObj>();
  SceneFigureTest::AddChain(*scene, 0, true);
  scene->EndEdit(0);
  if (command.prepare) command.prepare(*scene);
  return scene;
}

// The trace names the command whose round trip failed.
TEST_F(SceneFigureTest, EveryFigureCommandUndoesAndRedoes) {
  for (const FigureCommand& command : FigureCommands()) {
    SCOPED_TRACE(command.name);
    EXPECT_TRUE(SceneCommandUndoesAndRedoes([&] { return ChainScene(command); }, command.run));
  }
}

// Each command must survive allocation failures, leaving the scene as it was before the command.
TEST_F(SceneFigureTest, EveryFigureCommandRunOutOfMemoryUndoesToTheSceneBefore) {
  for (const FigureCommand& command : FigureCommands()) {
    SCOPED_TRACE(command.name);
    EXPECT_TRUE(SceneCommandSurvivesAllocationFailures([&] { return ChainScene(command); }, command.run));
  }
}

// The standard figure placed off the origin, with feature points standing
// twice its height: scaling the group to them moves the points within the
// figure, and its undo must bring back both the group's size and the points.
std::unique_ptr<MDocObj> FigureWithTallFeaturePoints() {
  // The figure is added with an x offset of 0.5.
  auto scene = std::make_unique<MDocObj>();
  MGroupObj* group = SceneFigureTest::AddStandard(*scene, 0.5);
  MBoneObj& f = *sf::FigureOf(*group);
  f.FindLandmarks(false);
  const PointRecord top = f.GetLandmark(0)->position;
  // The feet are the midpoint of landmarks 16 and 20. With a top at y 1.8 and feet at y 0, the
  // height is 1.8 and feature point 1 goes to y 3.6.
  const PointRecord feet = Mul(Add(f.GetLandmark(16)->position, f.GetLandmark(20)->position), 0.5);
  const double height = MUtilDistance(top, feet);
  SetFeaturePoints(f, {{1, {feet.x, feet.y + 2 * height, 0}}, {35, {feet.x - 0.1, feet.y, 0}},
                       {36, {feet.x + 0.1, feet.y, 0}}, {4, {0.3, 1.2, 0.1}}});
  // A second feature set is given one point, so undo must bring back more than the first set.
  f.featureCount[1] = 1;
  f.featurePoints[1][0] = {0.2, 0.4, 0.6};
  scene->EndEdit(0);
  return scene;
}

void ScaleToFeatureHeight(MDocObj& scene) {
  // Accepts a false return only when a failure state was recorded, as happens under injected
  // allocation failures.
  EXPECT_TRUE(FindBoneObj(&scene)->ScaleToFeatureHeight() || EngContext().failState != kEngFailNone);
}

TEST_F(SceneFigureTest, ScalingToTheFeatureHeightUndoesWithTheFeaturePoints) {
  EXPECT_TRUE(SceneCommandUndoesAndRedoes(FigureWithTallFeaturePoints, ScaleToFeatureHeight));
  // A second scaling in the same step keeps the points the step began with.
  std::unique_ptr<MDocObj> scene = FigureWithTallFeaturePoints();
  MBoneObj* figure = FindBoneObj(scene.get());
  // A dump of the figure before either scaling; one undo must return to it.
  const std::string before = DumpFigureData(*figure);
  ASSERT_TRUE(figure->ScaleToFeatureHeight());
  // Feature point 0 is changed between the two scalings. The undo must still restore the value
  // from before the step.
  figure->featurePoints[0][0] = Mul(figure->featurePoints[0][0], 1.5);
  ASSERT_TRUE(figure->ScaleToFeatureHeight());
  scene->UndoEdit(0);
  EXPECT_EQ(DumpFigureData(*figure), before);
}

// The body fittings the scene runs on every figure, each on a figure that
// gives it something to change: its group added to a scene and committed,
// the bound vertices numbered (working values every fitting writes again).
struct BodyFitting {
  const char* name;
  // Builds the figure group that this fitting acts on.
  std::unique_ptr<MGroupObj> (*make)();
  void (*run)(MDocObj&);
};

std::unique_ptr<MGroupObj> WidenedChainGroup() {
  Chain chain = MakeChain();
  // Widens the body by 1.5 in x and z and keeps y, so the binding fit has something to change.
  for (MVertex* v : chain.body->GetVertexList())
    v->position = {v->position.x * 1.5, v->position.y, v->position.z * 1.5};
  return std::move(chain.group);
}

std::unique_ptr<MGroupObj> ChainWithMovedBodyVertex() {
  Chain chain = MakeChain();
  // Moves one body vertex, so rebuilding the rig has something to change.
  chain.body->GetVertexList().First()->SetPosition({0.3, 1.7, 0});
  return std::move(chain.group);
}

std::unique_ptr<MGroupObj> FaceWithItsPoints() {
  FaceFigure face = MakeFaceFigure(true, false);
  SetFeaturePoints(*face.figure, {{1, {0, 1.87, 0}}, {4, {0.15, 1.69, 0}}, {5, {-0.15, 1.69, 0}}, {6, {0, 1.58, 0}},
                                  {7, {-0.06, 1.44, 0}}, {8, {0.06, 1.44, 0}}, {9, {0, 1.33, 0}}});
  return std::move(face.group);
}

// One view is shared by every fitting call and lives until the program ends.
testsupport::FakeQView* FittingView() {
  static testsupport::FakeQView view;
  return &view;
}

const BodyFitting kBodyFittings[] = {
    {"bind the bodies", WidenedChainGroup, [](MDocObj& s) { s.BindFigureBodies(FittingView()); }},
    {"rebuild the rigs", ChainWithMovedBodyVertex, [](MDocObj& s) { s.RebuildFigureRigs(); }},
    {"fit the limbs", [] { return MakeLimbPlate().group; }, [](MDocObj& s) { s.FitFigureLimbs(); }},
    {"fit the figures to the scene", FaceWithItsPoints, [](MDocObj& s) { s.FitFiguresToScene(); }},
};

std::unique_ptr<MDocObj> SceneForFitting(const BodyFitting& fitting) {
  auto scene = std::make_unique<MDocObj>();
  std::unique_ptr<MGroupObj> group = fitting.make();
  // The bound vertices are numbered before the group goes into the scene. The scene takes the
  // group from the unique pointer.
  FindBoneObj(group.get())->NumberBodyVertices();
  scene->AddChild(group.release());
  scene->EndEdit(0);
  return scene;
}

TEST_F(SceneFigureTest, EveryBodyFittingOfTheSceneUndoesAndRedoes) {
  for (const BodyFitting& fitting : kBodyFittings) {
    SCOPED_TRACE(fitting.name);
    EXPECT_TRUE(SceneCommandUndoesAndRedoes([&] { return SceneForFitting(fitting); }, fitting.run));
    // The same fitting runs on a fresh scene for the allocation-failure check.
    EXPECT_TRUE(SceneCommandSurvivesAllocationFailures([&] { return SceneForFitting(fitting); }, fitting.run));
  }
}

TEST_F(SceneFigureTest, BodyFittingsReachEveryFigureAndLeaveOtherObjectsAlone) {
  // Two widened chains and a prop: binding fits both bodies.
  MDocObj scene;
  MGroupObj* first = AddChain(scene, 0);
  MGroupObj* second = AddChain(scene, 2);
  MMeshObj* prop = AddProp(scene, 4);
  std::vector<std::string> bodiesBefore;
  for (MGroupObj* group : {first, second}) {
    MMeshObj* body = static_cast<MMeshObj*>(group->ChildAt(1));
    for (MVertex* v : body->GetVertexList())
      v->position = {v->position.x * 1.5, v->position.y, v->position.z * 1.5};
    FindBoneObj(group)->NumberBodyVertices();
    // Snapshots are taken after widening and numbering, so any later difference comes from the
    // binding.
    bodiesBefore.push_back(meshkit::TakeSnapshot(*body).dump);
  }
  scene.EndEdit(0);
  const std::string propBefore = meshkit::TakeSnapshot(*prop).dump;
  scene.BindFigureBodies(FittingView());
  ASSERT_EQ(EngContext().failState, kEngFailNone);
  int i = 0;
  for (MGroupObj* group : {first, second}) {
    // Each figure is part of the scene's current edit step.
    EXPECT_EQ(FindBoneObj(group)->GetEditState(), kEditMeshStep) << "the figure is in the scene's step";
    EXPECT_NE(meshkit::TakeSnapshot(*static_cast<MMeshObj*>(group->ChildAt(1))).dump, bodiesBefore[i++]);
  }
  // The prop is not a figure, and binding leaves it unchanged.
  EXPECT_EQ(meshkit::TakeSnapshot(*prop).dump, propBefore);
}

TEST_F(SceneFigureTest, SelectingAllFiguresOrEverythingElse) {
  MDocObj scene;
  MGroupObj* figure = AddStandard(scene, 0);
  Chain chain = MakeChain();
  MGroupObj* other = chain.group.release();
  scene.AddChild(other);
  // A clone of a body mesh standing alone in the scene is no figure.
  MMeshObj* prop = static_cast<MMeshObj*>(figure->ChildAt(1)->Clone());
  scene.AddChild(prop);
  SelectInOrder(scene, {figure, other});
  // With true, every figure group is selected, the chain's included, and the prop is left out.
  scene.SelectAllFigures(true);
  EXPECT_TRUE(figure->IsSelected());
  EXPECT_TRUE(other->IsSelected());
  EXPECT_FALSE(prop->IsSelected());
  // With false, the figures are deselected and every other object is selected, even the prop that
  // was unselected.
  scene.SelectAllFigures(false);
  EXPECT_FALSE(figure->IsSelected());
  EXPECT_FALSE(other->IsSelected());
  EXPECT_TRUE(prop->IsSelected());
}

TEST_F(SceneFigureTest, InvertingTheEditableSelection) {
  MDocObj scene;
  MGroupObj* figure = AddStandard(scene, 0);
  MMeshObj* prop = static_cast<MMeshObj*>(figure->ChildAt(1)->Clone());
  scene.AddChild(prop);
  MMeshObj* locked = static_cast<MMeshObj*>(figure->ChildAt(2)->Clone());
  scene.AddChild(locked);
  scene.AddLayer(0);
  locked->SetLayer(1);
  // Layer 1 is made not editable, so the object on it never flips.
  scene.SetLayerFlag(1, kLayerEditable, 0, false);
  // Objects: only editable ones flip.
  SelectInOrder(scene, {figure});
  // A null scope flips object selection, but only on editable objects.
  scene.InvertEditableSelection(nullptr);
  EXPECT_FALSE(figure->IsSelected());
  EXPECT_TRUE(prop->IsSelected());
  EXPECT_FALSE(locked->IsSelected());
  // Elements: every editable mesh under the scope flips its elements.
  scene.SelectAll(false);
  auto* head = static_cast<MMeshObj*>(figure->ChildAt(1));
  auto* chest = static_cast<MMeshObj*>(figure->ChildAt(2));
  SelectAllElements(*head);
  // With a figure as scope, each editable mesh under it flips its elements. The head goes from all
  // selected to none, and the chest from none to all.
  scene.InvertEditableSelection(figure);
  EXPECT_FALSE(head->HasSelectedVertex());
  int unselected = 0;
  for (MVertex* v : chest->GetVertexList()) unselected += (v->flags & kVertexSelected) == 0;
  EXPECT_EQ(unselected, 0);
  EXPECT_FALSE(prop->HasSelectedVertex()) << "outside the scope";
  // A scope without element selections is a caller's mistake.
  scene.SelectAll(false);
  // When no element in the scope is selected, the call ends in a fatal exit.
  EXPECT_TRUE(EndsInFatalExit([&] { scene.InvertEditableSelection(figure); }));
}

}  // namespace
}  // namespace figuretest
