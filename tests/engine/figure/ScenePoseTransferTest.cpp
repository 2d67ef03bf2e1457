// Poses kept and put back around an edit at rest, one figure taking over
// another's body, and mesh commands run on posed figures in their rest
// pose; each through undo (or its own commit) and running out of memory.
#include "SceneFigureSupport.h"
#include "engine/core/EngMath.h"
#include "engine/mesh/MMorph.h"
#include "engine/scene/MDocObj.h"

namespace figuretest {
namespace {

using namespace engine;
namespace sf = standardfigure;

// Tests one figure taking over another's body and pose, poses saved and put back around work at
// rest, and mesh commands run on posed figures in their rest pose. The builders commit their setup
// with EndEdit(0), so the command under test opens a step of its own and its undo goes back to the
// posed scene. The undo and memory checks take a maker, not a scene, because each run needs a
// fresh scene. Keeping the pose is checked by JointDistance against a clone of the skeleton taken
// before the command.
class ScenePoseTransferTest : public SceneFigureTest {
 protected:
  // Two standard figures, the first posed walking, neither selected.
  static std::unique_ptr<MDocObj> TwoStandard() {
    auto scene = std::make_unique<MDocObj>();
    MGroupObj* a = AddStandard(*scene, 0);
    AddStandard(*scene, 1.5);
    MPose walking;
    sf::MakeStandardPose(*sf::FigureOf(*a), "walking", walking);
    // Commits the walking pose and both groups, so undoing the command under test stops at this
    // scene rather than an empty one.
    scene->EndEdit(0);
    return scene;
  }
  // Two small chains, the first bent at B.
  static std::unique_ptr<MDocObj> TwoChains() {
    auto scene = std::make_unique<MDocObj>();
    MGroupObj* a = AddChain(*scene, 0, true);
    AddChain(*scene, 1, true);
    MBoneObj* figure = FindBoneObj(a);
    // Bends the first chain by 40 about z; the matrices are then updated and the bound body
    // deformed, so the mesh shows the bend before the commit.
    sf::TurnBone(*figure, 1, 2, PointRecord{0, 0, 1}, 40);
    figure->UpdateBoneMatrices(1);
    figure->DeformBoundObjects();
    scene->EndEdit(0);
    return scene;
  }
  static MBoneObj* FigureAt(MDocObj& scene, int child) { return FindBoneObj(scene.ChildAt(child)); }
};

TEST_F(ScenePoseTransferTest, TheFigureSelectedFirstTakesOverTheOthersBodyAndKeepsItsPose) {
  std::unique_ptr<MDocObj> scene = TwoStandard();
  auto* receiver = static_cast<MGroupObj*>(scene->ChildAt(1));
  auto* giver = static_cast<MGroupObj*>(scene->ChildAt(2));
  MBoneObj* figure = sf::FigureOf(*receiver);
  std::unique_ptr<MObject> posed(figure->Clone());
  // The receiver ends with every child of both groups save one: with 4 children each it would hold
  // 7.
  const int bodies = receiver->GetChildCount() + giver->GetChildCount() - 1;
  // The skin records of both figures add up on the receiver, so none of the giver's bindings are
  // lost.
  const int records = figure->skinRecords->count + sf::FigureOf(*giver)->skinRecords->count;
  // Selection order decides the roles: the figure selected first receives and keeps its pose.
  SelectInOrder(*scene, {receiver, giver});
  scene->TransferPoseToSelection();
  ASSERT_EQ(FailState(), 0) << FailReason();
  // The giver's whole group leaves the scene, leaving two children, with the receiver still at
  // index 1.
  ASSERT_EQ(scene->GetChildCount(), 2) << "the giver's group left the scene";
  EXPECT_EQ(scene->ChildAt(1), receiver);
  EXPECT_EQ(receiver->GetChildCount(), bodies);
  EXPECT_EQ(figure->skinRecords->count, records);
  EXPECT_LT(JointDistance(*figure, *static_cast<MBoneObj*>(posed.get())), 1e-6) << "the pose is kept";
}

TEST_F(ScenePoseTransferTest, TransferUndoesAndRedoes) {
  EXPECT_TRUE(SceneCommandUndoesAndRedoes(
      [] {
        std::unique_ptr<MDocObj> scene = TwoStandard();
        // Selecting inside the maker puts the selection on each fresh scene the helper builds.
        SelectInOrder(*scene, {scene->ChildAt(1), scene->ChildAt(2)});
        return scene;
      },
      [](MDocObj& s) { s.TransferPoseToSelection(); }));
}

TEST_F(ScenePoseTransferTest, TransferRunOutOfMemoryUndoesToTheSceneBefore) {
  EXPECT_TRUE(SceneCommandSurvivesAllocationFailures(
      [] {
        std::unique_ptr<MDocObj> scene = TwoChains();
        // Reversed order: the unbent second chain receives and the bent first chain gives.
        SelectInOrder(*scene, {scene->ChildAt(2), scene->ChildAt(1)});
        return scene;
      },
      [](MDocObj& s) { s.TransferPoseToSelection(); }));
}

// Two small chains at rest selected receiver first, the receiver's group
// twice as large; with `withTarget` the scene holds a morph target whose
// parts are the giver's body, marked at its top ring.
std::unique_ptr<MDocObj> ChainsWithTargetParts(bool withTarget) {
  auto scene = std::make_unique<MDocObj>();
  MGroupObj* receiver = SceneFigureTest::AddChain(*scene, 0, true);
  MGroupObj* giver = SceneFigureTest::AddChain(*scene, 1, true);
  MatrixRecord m;
  receiver->GetMatrix(m);
  // Doubling the receiver's group makes the size ratio of the figures 1 / 2 in the test that
  // follows.
  MUtilScale(m, 2, 2, 2, m);
  receiver->SetMatrix(m);
  auto* body = static_cast<MMeshObj*>(giver->ChildAt(1));
  // Only vertices above y = 1.95 get marked; their average is the centre the scaling uses.
  for (MVertex* v : body->GetVertexList())
    if (v->position.y > 1.95) v->flags |= kVertexMarked;
  if (withTarget) {
    // The target's group name matches the morph name set on the giver's body, which makes the body
    // one of its parts.
    body->CreateMorph()->SetName("face");
    auto* target = new MMorphTgt();
    target->SetGroupName("face");
    target->SetTargetName("smile");
    scene->morphTargets->Add(target);
  }
  scene->EndEdit(0);
  // Selection comes after the commit, so it is not part of the committed setup.
  SceneFigureTest::SelectInOrder(*scene, {receiver, giver});
  return scene;
}

// The giver's morph-target parts are scaled by the size ratio of the two
// figures (bone against bone, times their groups' scales): the giver's body
// about the centre of its marked part, by 1 / 2 here.
TEST_F(ScenePoseTransferTest, TheGiversMorphTargetPartsTakeTheSizeRatio) {
  for (const bool withTarget : {false, true}) {
    SCOPED_TRACE(withTarget ? "with the target" : "without a target");
    std::unique_ptr<MDocObj> scene = ChainsWithTargetParts(withTarget);
    auto* body = static_cast<MMeshObj*>(static_cast<MGroupObj*>(scene->ChildAt(2))->ChildAt(1));
    std::vector<PointRecord> before;
    PointRecord centre{0, 0, 0};
    int marked = 0;
    for (MVertex* v : body->GetVertexList()) {
      before.push_back(v->position);
      if ((v->flags & kVertexMarked) == 0) continue;
      centre = {centre.x + v->position.x, centre.y + v->position.y, centre.z + v->position.z};
      ++marked;
    }
    ASSERT_GT(marked, 0);
    centre = {centre.x / marked, centre.y / marked, centre.z / marked};
    scene->TransferPoseToSelection();
    ASSERT_EQ(FailState(), 0) << FailReason();
    ASSERT_EQ(body->GetParent(), scene->ChildAt(1)) << "the body went to the receiver";
    // Only with a target is the body scaled: a vertex 1 above the centre ends 0.5 above it;
    // without one, factor 1 leaves every vertex where it was.
    const double factor = withTarget ? 0.5 : 1.0;
    size_t i = 0;
    for (MVertex* v : body->GetVertexList()) {
      // The vertex list keeps its order through the transfer, so the n-th vertex is compared with
      // the n-th saved position.
      const PointRecord& p = before[i++];
      EXPECT_NEAR(v->position.x, centre.x + factor * (p.x - centre.x), 1e-9);
      EXPECT_NEAR(v->position.y, centre.y + factor * (p.y - centre.y), 1e-9);
      EXPECT_NEAR(v->position.z, centre.z + factor * (p.z - centre.z), 1e-9);
    }
  }
}

TEST_F(ScenePoseTransferTest, TransferWithTargetPartsUndoesAndSurvivesRunningOutOfMemory) {
  const auto make = [] { return ChainsWithTargetParts(true); };
  const auto transfer = [](MDocObj& s) { s.TransferPoseToSelection(); };
  EXPECT_TRUE(SceneCommandUndoesAndRedoes(make, transfer));
  EXPECT_TRUE(SceneCommandSurvivesAllocationFailures(make, transfer));
}

TEST_F(ScenePoseTransferTest, TransferIsRefusedUnlessTwoMatchingFiguresAreSelected) {
  struct Case {
    const char* name;
    std::function<void(MDocObj&)> select;
  };
  // Child 1 and 2 are standard figures, 3 a chain and 4 a prop, in the order the loop below adds
  // them.
  const std::vector<Case> cases = {
      {"one", [](MDocObj& s) { SelectInOrder(s, {s.ChildAt(1)}); }},
      {"three", [](MDocObj& s) { SelectInOrder(s, {s.ChildAt(1), s.ChildAt(2), s.ChildAt(3)}); }},
      {"a figure and a prop", [](MDocObj& s) { SelectInOrder(s, {s.ChildAt(1), s.ChildAt(4)}); }},
      {"other skeletons", [](MDocObj& s) { SelectInOrder(s, {s.ChildAt(1), s.ChildAt(3)}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MDocObj scene;
    AddStandard(scene, 0);
    AddStandard(scene, 1.5);
    AddChain(scene, 3);
    AddProp(scene, 4);
    scene.EndEdit(0);
    c.select(scene);
    const std::string before = DumpSceneWithFigures(scene);
    scene.TransferPoseToSelection();
    EXPECT_EQ(FailReason(), kEngReasonPoseTransferRefused);
    EngContext().ClearFailure();
    EXPECT_EQ(DumpSceneWithFigures(scene), before);
    // A refusal leaves nothing among the removed objects, so no part of the transfer was begun.
    EXPECT_EQ(scene.removedObjects.count, 0);
  }
}

TEST_F(ScenePoseTransferTest, PosesKeptAroundAnEditAtRestComeBack) {
  std::unique_ptr<MDocObj> scene = TwoStandard();
  MBoneObj* a = FigureAt(*scene, 1);
  MBoneObj* b = FigureAt(*scene, 2);
  MPose sitting;
  // A sitting pose on the second figure makes the two poses differ, so a restore that swapped them
  // would fail the checks.
  ASSERT_TRUE(sf::MakeStandardPose(*b, "sitting", sitting));
  std::unique_ptr<MObject> posedA(a->Clone()), posedB(b->Clone());
  PtrArray figures, poses;
  figures.Add(a);
  figures.Add(b);
  // Saving fills one pose per figure and puts every figure at rest; an empty list counts as at
  // rest.
  EXPECT_FALSE(scene->AreFiguresAtRest(figures));
  scene->SaveFigurePoses(poses, figures);
  ASSERT_EQ(FailState(), 0);
  ASSERT_EQ(poses.count, 2);
  EXPECT_TRUE(scene->AreFiguresAtRest(figures));
  PtrArray none;
  EXPECT_TRUE(scene->AreFiguresAtRest(none));
  // Poses go back by index: the first saved pose to the first figure.
  scene->RestoreFigurePoses(poses, figures);
  ASSERT_EQ(FailState(), 0);
  EXPECT_LT(JointDistance(*a, *static_cast<MBoneObj*>(posedA.get())), 1e-6);
  EXPECT_LT(JointDistance(*b, *static_cast<MBoneObj*>(posedB.get())), 1e-6);
  EXPECT_FALSE(scene->HasUndoStep() && scene->removedObjects.count != 0);
  // The saved MPose objects belong to the caller and are deleted here.
  for (int i = 0; i < poses.count; ++i) delete static_cast<MPose*>(poses[i]);
  // Lists of different lengths are a caller's mistake.
  PtrArray one;
  one.Add(a);
  // RestoreFigurePoses pairs the lists by index; lists of different lengths end the program
  // instead of restoring part of them.
  EXPECT_TRUE(EndsInFatalExit([&] { scene->RestoreFigurePoses(none, one); }));
}

// ---- mesh commands on figures at rest ---------------------------------------------------------------

// Two body meshes of the standard figure's group with some vertices
// selected: its head and chest.
void SelectHeadAndChest(MDocObj& scene) {
  auto* group = static_cast<MGroupObj*>(scene.ChildAt(1));
  for (int child : {1, 2}) {
    auto* mesh = static_cast<MMeshObj*>(group->ChildAt(child));
    // Selecting every element of children 1 and 2 gives the rest-pose command two meshes to merge.
    SceneFigureTest::SelectAllElements(*mesh);
  }
}

TEST_F(ScenePoseTransferTest, MergingTwoBodyMeshesAtRestKeepsThePose) {
  std::unique_ptr<MDocObj> scene = TwoStandard();
  auto* group = static_cast<MGroupObj*>(scene->ChildAt(1));
  MBoneObj* figure = sf::FigureOf(*group);
  std::unique_ptr<MObject> posed(figure->Clone());
  const int children = group->GetChildCount();
  const int records = figure->skinRecords->count;
  SelectHeadAndChest(*scene);
  // Run with 3, the command puts the figure at rest, merges the two selected meshes and poses the
  // figure again.
  scene->EditFiguresInRestPose(3);
  ASSERT_EQ(FailState(), 0) << FailReason();
  EXPECT_EQ(group->GetChildCount(), children - 1) << "head and chest are one mesh";
  EXPECT_EQ(figure->skinRecords->count, records);
  // No pose stays stored on the figure once it has been posed again.
  EXPECT_EQ(figure->savedPose, nullptr);
  EXPECT_LT(JointDistance(*figure, *static_cast<MBoneObj*>(posed.get())), 1e-6) << "posed again";
  EXPECT_EQ(scene->removedObjects.count, 0) << "the step is committed";
  // The body still follows the skeleton.
  figure->ResetPose();
  EXPECT_EQ(FailState(), 0);
}

TEST_F(ScenePoseTransferTest, WithOneMeshNothingIsMergedAndThePoseComesBack) {
  std::unique_ptr<MDocObj> scene = TwoStandard();
  auto* group = static_cast<MGroupObj*>(scene->ChildAt(1));
  MBoneObj* figure = sf::FigureOf(*group);
  std::unique_ptr<MObject> posed(figure->Clone());
  SelectAllElements(*static_cast<MMeshObj*>(group->ChildAt(1)));
  // Selected vertices of a prop and of the figure itself are let go.
  MMeshObj* prop = AddProp(*scene, 4);
  SelectAllElements(*prop);
  SelectAllElements(*figure);
  const int children = group->GetChildCount();
  scene->EditFiguresInRestPose(3);
  ASSERT_EQ(FailState(), 0);
  EXPECT_EQ(group->GetChildCount(), children);
  EXPECT_FALSE(prop->HasSelectedVertex());
  EXPECT_FALSE(figure->HasSelectedVertex());
  EXPECT_LT(JointDistance(*figure, *static_cast<MBoneObj*>(posed.get())), 1e-6);
}

TEST_F(ScenePoseTransferTest, AnEditAtRestCutShortByMemoryLeavesTheFiguresAsTheyWere) {
  // The chain's body split in two meshes, both bound, both selected.
  auto make = [] {
    auto scene = std::make_unique<MDocObj>();
    MGroupObj* group = AddChain(*scene, 0, true);
    MBoneObj* figure = FindBoneObj(group);
    // A clone of the chain's body moved by 0.5, then rigged with the original, gives two bound
    // meshes to merge.
    auto* upper = static_cast<MMeshObj*>(group->ChildAt(1)->Clone());
    MatrixRecord m;
    MUtilIdentity(m);
    m.m[3][0] = 0.5;
    upper->SetMatrix(m);
    group->AddChild(upper);
    sf::RigFigure(*figure, *group);
    sf::TurnBone(*figure, 1, 2, PointRecord{0, 0, 1}, 40);
    figure->UpdateBoneMatrices(1);
    figure->DeformBoundObjects();
    scene->EndEdit(0);
    SelectAllElements(*static_cast<MMeshObj*>(group->ChildAt(1)));
    SelectAllElements(*upper);
    return scene;
  };
  // The maker builds the bent, selected scene anew for each allocation that is made to fail.
  EXPECT_TRUE(SceneCommandSurvivesAllocationFailures(make, [](MDocObj& s) { s.EditFiguresInRestPose(3); }, true));
}

}  // namespace
}  // namespace figuretest
