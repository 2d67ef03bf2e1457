// Poses through the scene's commands: one figure's pose copied and pasted
// onto another, a figure of another skeleton passed over, the lowest point
// kept, and a pose stream applied; the pose keys of animations use the same
// path.
#include <cmath>

#include "FigureTestSupport.h"
#include "engine/core/CRGlobalM.h"
#include "engine/core/EngError.h"
#include "engine/core/QFile.h"
#include "engine/scene/MDocObj.h"
#include "support/TempDir.h"

namespace figuretest {
namespace {

using namespace engine;

// Figures are owned by the fixture's scene once added; the global state from EngGlobalM is cleared
// at tear down, before the base fixture's own tear down.
class FigurePoseCommandTest : public FigureTest {
 protected:
  // The raw pointer is taken before release hands the group to the scene, which then owns it.
  MGroupObj* AddStandard(double x) {
    std::unique_ptr<MGroupObj> built = standardfigure::BuildStandardFigure();
    MGroupObj* group = built.get();
    MatrixRecord m;
    MUtilIdentity(m);
    // Row 3 of the matrix holds the translation, so x moves the whole group along x.
    m.m[3][0] = x;
    group->SetMatrix(m);
    scene_.AddChild(built.release());
    return group;
  }
  // The lowest world y of the group's bounds, the floor height the floor test compares.
  static double Lowest(MDocObj& scene, MObject* group) {
    BoundsRecord box;
    scene.GetWorldBounds(group, box);
    return box.minY;
  }
  // The largest difference of any angle of any bone between the two figures' poses; a bone count
  // mismatch starts at 1e9 so every small-bound check fails, and with equal counts angles
  // differing by at most 0.01 give 0.01.
  static double Largest(MBoneObj& a, MBoneObj& b) {
    MPose pa, pb;
    a.GetPose(pa);
    b.GetPose(pb);
    double d = pa.BoneCount() == pb.BoneCount() ? 0 : 1e9;
    for (int i = 0; i < pa.BoneCount() && i < pb.BoneCount(); ++i)
      for (int k = 0; k < 3; ++k) d = std::max(d, std::fabs(pa.bones[i].angles[k] - pb.bones[i].angles[k]));
    return d;
  }
  void TearDown() override {
    EngGlobalM().Clear();
    FigureTest::TearDown();
  }
  MDocObj scene_;
};

TEST_F(FigurePoseCommandTest, APoseCopiedFromOneFigurePastesOntoAnother) {
  MGroupObj* giver = AddStandard(0);
  MGroupObj* taker = AddStandard(2);
  MPose walking;
  ASSERT_TRUE(standardfigure::MakeStandardPose(*standardfigure::FigureOf(*giver), "walking", walking));
  scene_.SelectAll(false);
  giver->Select(true);
  scene_.CopyPose();
  ASSERT_NE(GetClipboardPose(), nullptr);
  // The copied pose's additions carry the scene's unit code as their extra index.
  EXPECT_EQ(GetClipboardPose()->GetAddPose().GetExtraIndex(), scene_.GetUnitCode());
  scene_.SelectAll(false);
  taker->Select(true);
  // Paste answers 0 on success; the taker's angles then match the giver's to within 1e-9.
  EXPECT_EQ(scene_.PastePose(), 0);
  ASSERT_EQ(FailState(), 0);
  EXPECT_LT(Largest(*standardfigure::FigureOf(*giver), *standardfigure::FigureOf(*taker)), 1e-9);

  // With two figures selected the copy takes none.
  giver->Select(true);
  scene_.CopyPose();
  // A copy that takes no figure leaves the clipboard empty rather than keeping the earlier pose.
  EXPECT_EQ(GetClipboardPose(), nullptr);
}

TEST_F(FigurePoseCommandTest, AFigureOfAnotherSkeletonIsPassedOver) {
  MGroupObj* standard = AddStandard(0);
  Chain chain = MakeChain();
  MGroupObj* small = chain.group.get();
  scene_.AddChild(chain.group.release());
  MPose sitting;
  ASSERT_TRUE(standardfigure::MakeStandardPose(*standardfigure::FigureOf(*standard), "sitting", sitting));
  // Reset to rest so a pose other than rest afterwards shows that the apply reached this figure.
  standardfigure::FigureOf(*standard)->ResetPose();
  scene_.SelectAll(false);
  standard->Select(true);
  small->Select(true);
  // With one fitting and one unfitting figure selected the answer is kPoseFitSome, and the fitting
  // figure still takes the pose.
  EXPECT_EQ(scene_.ApplyPoseToSelection(sitting, nullptr, 0), MDocObj::kPoseFitSome);
  EXPECT_FALSE(standardfigure::FigureOf(*standard)->IsAtRestPose());
  scene_.SelectAll(false);
  small->Select(true);
  // The chain alone fits nothing, so the answer is kPoseFitNone.
  EXPECT_EQ(scene_.ApplyPoseToSelection(sitting, nullptr, 0), MDocObj::kPoseFitNone);
}

TEST_F(FigurePoseCommandTest, KeepingTheFloorLeavesTheLowestPointInPlace) {
  MGroupObj* group = AddStandard(0);
  MBoneObj* figure = standardfigure::FigureOf(*group);
  const double before = Lowest(scene_, group);
  // Both legs raised straight forward: the feet leave the floor.
  for (auto [hip, knee] : {std::pair{standardfigure::kHipR, standardfigure::kKneeR},
                           std::pair{standardfigure::kHipL, standardfigure::kKneeL}})
    standardfigure::TurnBone(*figure, hip, knee, {1, 0, 0}, -85);
  // Matrices are updated and the body deformed before the pose is read, as in the figure's own
  // edits.
  figure->UpdateBoneMatrices(1);
  figure->DeformBoundObjects();
  MPose lifted;
  figure->GetPose(lifted);
  figure->ResetPose();
  // With 0 as the last argument the pose applies as it is, so raising the legs lifts the lowest
  // point by more than 0.2.
  EXPECT_EQ(scene_.ApplyPoseToSelection(lifted, group, 0), 0);
  EXPECT_GT(Lowest(scene_, group) - before, 0.2);
  figure->ResetPose();
  // With 1 the lowest point stays at its height from before, to within 1e-6.
  EXPECT_EQ(scene_.ApplyPoseToSelection(lifted, group, 1), 0);
  EXPECT_NEAR(Lowest(scene_, group), before, 1e-6);
}

TEST_F(FigurePoseCommandTest, APoseStreamAppliesAndADamagedOneThrows) {
  MGroupObj* group = AddStandard(0);
  MPose walking;
  ASSERT_TRUE(standardfigure::MakeStandardPose(*standardfigure::FigureOf(*group), "walking", walking));
  standardfigure::FigureOf(*group)->ResetPose();
  testsupport::TempDir dir;
  int size = 0;
  // A first call with a null file and a size pointer only measures the record; the writing call is
  // given that size.
  walking.WriteTo(nullptr, &size, 0, nullptr);
  {
    QFile out(dir.File("walk.pos"), platform::File::Mode::kCreateWrite);
    walking.WriteTo(&out, nullptr, size, nullptr);
    // The inner scope closes the file before it is opened again for reading.
    out.FlushAndClose();
  }
  QFile in(dir.File("walk.pos"), platform::File::Mode::kRead);
  EXPECT_EQ(scene_.ApplyPoseFromFile(in, group, 0), 0);
  EXPECT_FALSE(standardfigure::FigureOf(*group)->IsAtRestPose());
  testsupport::WriteText(dir.File("bad.pos"), "not a pose");
  QFile bad(dir.File("bad.pos"), platform::File::Mode::kRead);
  // A text file is refused by a thrown EngError, and the fail state is 0 afterwards, so the throw
  // leaves no failure set.
  EXPECT_THROW(scene_.ApplyPoseFromFile(bad, group, 0), engine::EngError);
  EXPECT_EQ(FailState(), 0);
}

TEST_F(FigurePoseCommandTest, PoseValuesBlendTwoPosesOntoTheOneSelectedFigure) {
  MGroupObj* group = AddStandard(0);
  MGroupObj* other = AddStandard(2);
  MBoneObj* figure = standardfigure::FigureOf(*group);
  MPose sitting, walking;
  ASSERT_TRUE(standardfigure::MakeStandardPose(*figure, "sitting", sitting));
  ASSERT_TRUE(standardfigure::MakeStandardPose(*figure, "walking", walking));
  // The poses as the figure takes them, to compare with.
  auto posedBy = [&](MPose& pose) {
    MBoneObj* copy = standardfigure::FigureOf(*other);
    copy->ResetPose();
    copy->SetPose(pose);
    return copy;
  };
  scene_.SelectAll(false);
  group->Select(true);
  // The blend's last argument runs from 0, the first pose, to 1, the second.
  EXPECT_EQ(scene_.ApplyPoseValues(sitting, walking, 0), 0);
  EXPECT_LT(Largest(*figure, *posedBy(sitting)), 1e-9) << "t = 0 is the first pose";
  EXPECT_EQ(scene_.ApplyPoseValues(sitting, walking, 1), 0);
  EXPECT_LT(Largest(*figure, *posedBy(walking)), 1e-9) << "t = 1 is the second";
  // Halfway lies apart from both, and is the same whichever pose comes first.
  EXPECT_EQ(scene_.ApplyPoseValues(sitting, walking, 0.5), 0);
  MPose half;
  figure->GetPose(half);
  EXPECT_GT(Largest(*figure, *posedBy(sitting)), 0.05);
  EXPECT_GT(Largest(*figure, *posedBy(walking)), 0.05);
  // The same blend with the poses swapped must land on the halfway pose saved above.
  EXPECT_EQ(scene_.ApplyPoseValues(walking, sitting, 0.5), 0);
  EXPECT_LT(Largest(*figure, *posedBy(half)), 1e-9);
  ASSERT_EQ(FailState(), 0) << FailReason();

  // Two figures selected: refused, neither changes.
  other->Select(true);
  MPose before;
  figure->GetPose(before);
  // With two figures selected the call answers -1 and the first figure keeps its pose.
  EXPECT_EQ(scene_.ApplyPoseValues(sitting, walking, 0), -1);
  EXPECT_LT(Largest(*figure, *posedBy(before)), 1e-9);
  // A figure of another skeleton does not take the poses.
  Chain chain = MakeChain();
  MGroupObj* small = chain.group.get();
  scene_.AddChild(chain.group.release());
  scene_.SelectAll(false);
  small->Select(true);
  EXPECT_EQ(scene_.ApplyPoseValues(sitting, walking, 0.5), MDocObj::kPoseFitNone);
}

}  // namespace
}  // namespace figuretest
