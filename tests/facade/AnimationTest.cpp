// Poses and animations on the standard figure through the facade: files
// applied and what they replaced put back, pose files and blends, frames,
// and files that cannot be read.
#include <cmath>
#include <new>
#include <set>
#include <vector>

#include "FacadeTestSupport.h"
#include "StandardAnimations.h"
#include "StandardFigure.h"
#include "engine/core/EngAlloc.h"
#include "engine/core/EngError.h"
#include "engine/core/QFile.h"
#include "engine/figure/MBoneObj.h"
#include "engine/figure/MPose.h"
#include "engine/mesh/MLine.h"
#include "engine/mesh/MVertex.h"
#include "engine/scene/AnimList.h"
#include "facade/FacadeFiles.h"
#include "facade/KxLibAnim.h"

namespace {

using engine::PointRecord;
using facadetest::FacadeTest;

class AnimationTest : public facadetest::StandardFigureTest {
 protected:
  engine::MBoneObj& Bones() {
    return *standardfigure::FigureOf(*static_cast<engine::MGroupObj*>(Scene().ChildAt(1)));
  }
  std::vector<PointRecord> Joints() { return facadetest::JointsOf(Bones()); }
  // Whether every bone lies on a line of the figure as it is now: both
  // ends of the bone's line are joints of the figure.
  bool BonesOnOwnLines() {
    engine::MBoneObj& bones = Bones();
    std::set<const engine::MVertex*> joints;
    for (engine::MVertex* v : bones.GetVertexList()) joints.insert(v);
    for (int b = 0; bones.bones != nullptr && b < bones.bones->count; ++b) {
      const engine::MLine* line = (*bones.bones)[b].line;
      if (line == nullptr || !joints.contains(line->end0) || !joints.contains(line->end1)) return false;
    }
    return true;
  }
  static double Farthest(const std::vector<PointRecord>& a, const std::vector<PointRecord>& b) {
    return facadetest::Farthest(a, b);
  }
  // The standard animation recorded on a figure of its own and written as
  // an animation file.
  std::string AnimationFile(const std::string& name) {
    return facadetest::WriteStandardAnimation(name, Path("anim_" + name + ".z4e"));
  }
  // A standard pose recorded as a one-key animation file, as the library's
  // pose files are.
  std::string PoseAnimationFile(const std::string& name) {
    return facadetest::WriteStandardAnimation(name, Path("pose_" + name + ".z4e"), true);
  }
  // The scene's record as the scene file holds it.
  std::string SceneBytes() { return facadetest::SceneBytes(Scene(), Path("scene.bin")); }
  // A standard pose as a pose file, and the joints it gives the figure.
  std::string PoseFile(const std::string& name, std::vector<PointRecord>* joints = nullptr) {
    std::unique_ptr<engine::MGroupObj> built = standardfigure::BuildStandardFigure();
    engine::MBoneObj* bones = standardfigure::FigureOf(*built);
    engine::MPose pose;
    EXPECT_TRUE(standardfigure::MakeStandardPose(*bones, name, pose));
    if (joints != nullptr)
      for (engine::MVertex* v : bones->GetVertexList()) joints->push_back(v->position);
    const std::string path = Path("pose_" + name + ".pos");
    int size = 0;
    pose.WriteTo(nullptr, &size, 0, nullptr);
    engine::QFile file(path, platform::File::Mode::kCreateWrite);
    pose.WriteTo(&file, nullptr, size, nullptr);
    file.FlushAndClose();
    return path;
  }
  // The pose file read and applied to the selected figure gives it the
  // joints.
  void ExpectPosedBy(const std::string& path, const std::vector<PointRecord>& joints) {
    facade::KxLibAnim holder;
    holder.InitWithNewPose();
    ASSERT_EQ(holder.LoadPoseFile(path), facade::kFacadeOk);
    Scene().SelectOnlyChild(1);
    ASSERT_EQ(figure_->ApplyPose(holder), facade::kFacadeOk);
    EXPECT_LT(Farthest(joints, Joints()), 1e-6);
  }
};

// The walk applied to the figure moves it frame by frame; putting back what
// it replaced gives the figure its still pose again.
TEST_F(AnimationTest, AnAnimationFileIsAppliedAndPutBack) {
  const std::string walk = AnimationFile("walk");
  const std::vector<PointRecord> still = Joints();
  facade::KxLibAnimArray saved;
  ASSERT_EQ(figure_->ApplyAnimFile(walk, 1, saved, false), facade::kFacadeOk);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].GetObjectIndex(), 1);
  EXPECT_GT(Scene().GetFrameCount(true), 10);
  EXPECT_FALSE(Scene().HasSelectedObject());
  EXPECT_FALSE(figure_->GetView().IsImageValid());
  const std::vector<PointRecord> first = Joints();
  ASSERT_EQ(figure_->SetFrame(10), facade::kFacadeOk);
  EXPECT_EQ(Scene().GetCurrentFrame(), 10);
  const std::vector<PointRecord> tenth = Joints();
  EXPECT_GT(Farthest(first, tenth), 0.05) << "the figure walks";
  const platform::Image* picture = figure_->GetView().GetImage(false);
  ASSERT_NE(picture, nullptr);
  facadetest::SavePicture(*picture, "walk_frame_10");

  EXPECT_EQ(figure_->RestoreAnims(saved), 1);
  EXPECT_LT(Farthest(still, Joints()), 1e-9);
  EXPECT_EQ(FailState(), 0);
  // The walk again, by every figure of the scene, without an undo copy.
  facade::KxLibAnimArray none;
  ASSERT_EQ(figure_->ApplyAnimFile(walk, -1, none, true), facade::kFacadeOk);
  EXPECT_TRUE(none.empty());
  EXPECT_LT(Farthest(first, Joints()), 1e-9);
}

// An animation file applied to a figure that had none, at its first frame
// or at another, and taken away again, draws as a fresh figure does, pixel
// for pixel: through the page's undo (RestoreAnims, which shows a frame
// before it puts the figure's values back) and through the put-back alone
// (RestoreUnanimated, as a pose drag that made no step has it). The values
// come back from a snapshot, behind the mesh's own edits; the face normals
// the posed drawing kept must not outlive the pose, or the shading stays
// posed.
TEST_F(AnimationTest, AFigureAnimationUndoneDrawsAsAFreshFigure) {
  const std::string walk = AnimationFile("walk");
  // Copies: the figures of a thread may share the pictures they draw in.
  const auto drawn = [](facade::KxLibR& figure) {
    const platform::Image* picture = figure.GetView().GetImage(false);
    return picture != nullptr ? *picture : platform::Image();
  };
  const platform::Image freshPicture = drawn(*facadetest::StandardFigure(120, 160));
  ASSERT_GT(freshPicture.Width(), 0);
  for (int variant = 0; variant < 4; ++variant) {
    const bool laterFrame = (variant & 1) != 0, putBackAlone = (variant & 2) != 0;
    SCOPED_TRACE(::testing::Message() << (laterFrame ? "frame 10, " : "frame 0, ")
                                      << (putBackAlone ? "put back alone" : "undone"));
    figure_ = facadetest::StandardFigure(120, 160);
    ASSERT_GT(drawn(*figure_).Width(), 0);
    facade::KxLibAnimArray saved;
    ASSERT_EQ(figure_->ApplyAnimFile(walk, 1, saved, false), facade::kFacadeOk);
    if (laterFrame) {
      ASSERT_EQ(figure_->SetFrame(10), facade::kFacadeOk);
    }
    EXPECT_GT(facadetest::PixelsDiffering(drawn(*figure_), freshPicture), 100) << "the walk shows";
    if (putBackAlone) {
      ASSERT_EQ(figure_->RestoreUnanimated(saved), facade::kFacadeOk);
    } else {
      ASSERT_EQ(figure_->RestoreAnims(saved), 1);
    }
    EXPECT_EQ(facadetest::PixelsDiffering(drawn(*figure_), freshPicture), 0);
  }
}

// Only the member "anim.Z4E" of an animation file is expanded: one whose
// other member expands past the member bound applies as if that member
// were not there, and nothing stays in the temporary folder.
TEST_F(AnimationTest, OnlyTheAnimationMemberIsExpanded) {
  facadetest::OwnTempFolder temp;
  const std::string walk = AnimationFile("walk");
  facadetest::AddExpandingMember(walk, std::size_t{8} << 20);
  const std::int64_t bound = imaging::ArcSetMemberOutputLimit(std::int64_t{4} << 20);
  facade::KxLibAnimArray saved;
  EXPECT_EQ(figure_->ApplyAnimFile(walk, 1, saved, false), facade::kFacadeOk);
  EXPECT_GT(Scene().GetFrameCount(true), 10);
  imaging::ArcSetMemberOutputLimit(bound);
  EXPECT_EQ(temp.LeftBehind(), "");
}

// Undoing an animation or pose file gives the scene back byte for byte,
// whether the figure had an animation before or not: an animation the file
// made is taken away again, and the joints are those it stood in, not
// recomputed from keys. Also when the scene was read back from a saved
// copy in between (the undo of a library file does so): the figure then
// has new meshes, and the same file applied again must give the same
// scene as the first time.
TEST_F(AnimationTest, PuttingBackWhatAFileReplacedGivesTheSceneBytesBack) {
  struct Case {
    const char* what;
    bool animatedBefore;
    bool pose;
    const char* name;
    bool readBack;
  };
  const Case cases[] = {
      {"a pose on a figure without animation", false, true, "sitting", false},
      {"a walk on a figure without animation", false, false, "walk", false},
      {"a pose on a waving figure", true, true, "arms_raised", false},
      {"a walk on a waving figure", true, false, "walk", false},
      {"a walk on a figure without animation, read back", false, false, "walk", true},
      {"a pose on a figure without animation, read back", false, true, "sitting", true},
      {"a walk on a waving figure, read back", true, false, "walk", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    figure_ = facadetest::StandardFigure(120, 160);
    ASSERT_NE(figure_, nullptr);
    if (c.animatedBefore) {
      facade::KxLibAnimArray unused;
      ASSERT_EQ(figure_->ApplyAnimFile(AnimationFile("wave"), 1, unused, true), facade::kFacadeOk);
    }
    // A scene read from a file from the start: one built in memory holds
    // less than its file.
    const std::string copy = Path("copy.z4t");
    const auto readBack = [&] {
      ASSERT_EQ(figure_->SaveWithOptions(copy, 0, nullptr, std::string()), facade::kFacadeOk);
      ASSERT_EQ(figure_->PutBackSaved(copy), facade::kFacadeOk);
    };
    if (c.readBack) {
      ASSERT_NO_FATAL_FAILURE(readBack());
    }
    const int animations = Scene().CurrentAnimations().Count();
    const std::string path = c.pose ? PoseAnimationFile(c.name) : AnimationFile(c.name);
    const std::string before = SceneBytes();
    facade::KxLibAnimArray saved;
    ASSERT_EQ(figure_->ApplyAnimFile(path, 1, saved, false), facade::kFacadeOk);
    const std::string applied = SceneBytes();
    ASSERT_NE(applied, before);
    EXPECT_EQ(Scene().CurrentAnimations().Count(), 1);
    if (c.readBack) {
      ASSERT_NO_FATAL_FAILURE(readBack());
      ASSERT_EQ(facadetest::FirstDifference(SceneBytes(), applied), -1) << "read back as saved";
    }
    EXPECT_EQ(figure_->RestoreAnims(saved), 1);
    EXPECT_EQ(FailState(), 0);
    EXPECT_TRUE(BonesOnOwnLines());
    EXPECT_EQ(Scene().CurrentAnimations().Count(), animations);
    const std::string after = SceneBytes();
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(facadetest::FirstDifference(after, before), -1);

    facade::KxLibAnimArray again;
    ASSERT_EQ(figure_->ApplyAnimFile(path, 1, again, false), facade::kFacadeOk);
    const std::string reapplied = SceneBytes();
    EXPECT_EQ(reapplied.size(), applied.size());
    EXPECT_EQ(facadetest::FirstDifference(reapplied, applied), -1) << "applied again";
  }
}

TEST_F(AnimationTest, SavedAnimationsOfAFigureComeBack) {
  const std::string wave = AnimationFile("wave");
  facade::KxLibAnimArray unused;
  ASSERT_EQ(figure_->ApplyAnimFile(wave, 1, unused, true), facade::kFacadeOk);
  ASSERT_EQ(figure_->SetFrame(12), facade::kFacadeOk);
  const std::vector<PointRecord> waving = Joints();
  facade::KxLibAnimArray saved;
  ASSERT_EQ(figure_->SaveAnims(1, saved), facade::kFacadeOk);
  ASSERT_EQ(saved.size(), 1u);
  ASSERT_EQ(figure_->ApplyAnimFile(AnimationFile("walk"), 1, unused, true), facade::kFacadeOk);
  ASSERT_EQ(figure_->RestoreAnims(saved), 1);
  ASSERT_EQ(figure_->SetFrame(12), facade::kFacadeOk);
  EXPECT_LT(Farthest(waving, Joints()), 1e-9);
  // Nothing saved: only frame 0 is shown.
  EXPECT_EQ(figure_->RestoreAnims(facade::KxLibAnimArray()), 1);
  EXPECT_EQ(Scene().GetCurrentFrame(), 0);
}

// An animation that fits nothing selected is refused, the scene left
// deselected and the undo list untouched; files that cannot be read are
// reported, never thrown.
TEST_F(AnimationTest, AnimationsThatDoNotApply) {
  const std::string walk = AnimationFile("walk");
  facade::KxLibAnimArray saved;
  EXPECT_EQ(figure_->ApplyAnimFile(walk, 7, saved, false), facade::kFacadeFailed);
  EXPECT_TRUE(saved.empty());
  EXPECT_FALSE(Scene().HasSelectedObject());

  facadetest::WriteBytes(Path("damaged.z4e"), facadetest::FileBytes(walk).substr(0, 90));
  facadetest::WriteBytes(Path("empty.z4e"), "");
  for (const char* name : {"missing.z4e", "damaged.z4e", "empty.z4e"}) {
    EXPECT_EQ(figure_->ApplyAnimFile(Path(name), 1, saved, false), facade::kFacadeCannotRead) << name;
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(FailState(), 0);
  }
  // A package without the animation member.
  auto other = facadetest::StandardFigure(40, 40);
  ASSERT_EQ(other->SaveWithOptions(Path("figure.z4e"), 0, nullptr, {}), facade::kFacadeOk);
  EXPECT_EQ(figure_->ApplyAnimFile(Path("figure.z4e"), 1, saved, false), facade::kFacadeCannotRead);
}

// A pose file poses the selected figures as the pose was taken.
TEST_F(AnimationTest, APoseFilePosesTheSelectedFigure) {
  std::vector<PointRecord> sitting;
  const std::string path = PoseFile("sitting", &sitting);
  ExpectPosedBy(path, sitting);
  EXPECT_FALSE(figure_->GetView().IsImageValid());
  Scene().SelectAll(false);
  facadetest::SavePicture(*figure_->GetView().GetImage(false), "pose_sitting");

  facadetest::WriteBytes(Path("cut.pos"), facadetest::FileBytes(path).substr(0, 40));
  // A file that is not there cannot be opened (-9); one that is there but
  // holds no whole pose is a failed read (-1).
  for (const auto& [name, expected] : {std::pair{"missing.pos", facade::kFacadeCannotRead},
                                       std::pair{"cut.pos", facade::kFacadeFailed}}) {
    facade::KxLibAnim bad;
    bad.InitWithNewPose();
    EXPECT_EQ(bad.LoadPoseFile(Path(name)), expected) << name;
    EXPECT_EQ(FailState(), 0);
  }
  facade::KxLibAnim empty;
  EXPECT_EQ(empty.LoadPoseFile(path), facade::kFacadeFailed) << "no pose to read into";
}

// What a read throws becomes the code it always was: the engine's EngError
// for memory that ran out -1 like std::bad_alloc, any other reason -9; the
// failure state is left clear.
TEST_F(AnimationTest, WhatAReadThrowsBecomesACode) {
  struct Case {
    const char* name;
    void (*read)();
    int expected;
  };
  const Case cases[] = {
      {"out of memory", [] { throw engine::EngError(engine::kEngReasonOutOfMemory, "pose"); }, facade::kFacadeFailed},
      {"damaged", [] { throw engine::EngError(engine::kEngReasonCorruptFile, "pose"); }, facade::kFacadeCannotRead},
      {"bad_alloc", [] { throw std::bad_alloc(); }, facade::kFacadeFailed},
  };
  for (const Case& c : cases) {
    engine::EngRecordFailure(engine::kEngReasonOutOfMemory);
    EXPECT_EQ(facade::detail::GuardedRead([&]() -> int {
                c.read();
                return facade::kFacadeOk;
              }),
              c.expected)
        << c.name;
    EXPECT_EQ(FailState(), 0) << c.name;
  }
  // The recorded failure goes out with its reason.
  engine::EngRecordFailure(engine::kEngReasonCorruptFile);
  try {
    engine::EngThrowRecordedFailure("pose");
    ADD_FAILURE() << "no throw";
  } catch (const engine::EngError& error) {
    EXPECT_EQ(error.Reason(), engine::kEngReasonCorruptFile);
  }
  EXPECT_EQ(FailState(), 0);
}

// A pose file read while memory runs out, whichever allocation fails: the
// reader records the failure and stops (it throws nothing), the facade
// answers -1 with the failure state clear, and the pose read again
// afterwards is whole.
TEST_F(AnimationTest, APoseReadOutOfMemoryAnswersFailed) {
  std::vector<PointRecord> sitting;
  const std::string path = PoseFile("sitting", &sitting);
  {
    engine::MPose pose;
    engine::QFile file(path, platform::File::Mode::kRead);
    engine::EngFailAllocation(1, true);
    EXPECT_NO_THROW(pose.ReadFrom(file));
    engine::EngClearAllocationFailure();
    EXPECT_EQ(FailState(), engine::kEngFailFailed);
    EXPECT_EQ(engine::EngContext().failReason, engine::kEngReasonOutOfMemory) << "the bone list cannot grow";
    engine::EngContext().ClearFailure();
  }
  int failed = 0;
  for (long nth = 1; nth < 200; ++nth) {
    facade::KxLibAnim holder;
    holder.InitWithNewPose();
    engine::EngFailAllocation(nth);
    const int result = holder.LoadPoseFile(path);
    engine::EngClearAllocationFailure();
    ASSERT_TRUE(result == facade::kFacadeOk || result == facade::kFacadeFailed) << nth << ": " << result;
    EXPECT_EQ(FailState(), 0) << nth;
    if (result == facade::kFacadeFailed) ++failed;
  }
  EXPECT_GT(failed, 0);
  ExpectPosedBy(path, sitting);
}

// A blend at t runs from the first pose (0) to the second (1).
TEST_F(AnimationTest, BlendedPosesRunFromTheFirstToTheSecond) {
  std::vector<PointRecord> standing, raised;
  facade::KxLibAnim first, second;
  first.InitWithNewPose();
  second.InitWithNewPose();
  ASSERT_EQ(first.LoadPoseFile(PoseFile("standing", &standing)), facade::kFacadeOk);
  ASSERT_EQ(second.LoadPoseFile(PoseFile("arms_raised", &raised)), facade::kFacadeOk);
  ASSERT_GT(Farthest(standing, raised), 0.3);
  std::vector<double> fromStanding;
  for (double t : {0.0, 0.25, 1.0}) {
    SCOPED_TRACE(t);
    facade::KxLibAnim blend;
    blend.InitWithNewPose();
    ASSERT_EQ(blend.BlendPoses(first, second, t), facade::kFacadeOk);
    Scene().SelectOnlyChild(1);
    ASSERT_EQ(figure_->ApplyPose(blend), facade::kFacadeOk);
    fromStanding.push_back(Farthest(standing, Joints()));
    if (t == 1.0) {
      EXPECT_LT(Farthest(raised, Joints()), 1e-6);
    }
  }
  EXPECT_LT(fromStanding[0], 1e-6);
  EXPECT_GT(fromStanding[1], 0.05);
  EXPECT_LT(fromStanding[1], fromStanding[2] / 2);
  facade::KxLibAnim blend;
  EXPECT_EQ(blend.BlendPoses(first, second, 0.5), facade::kFacadeFailed) << "no pose to blend into";
}

}  // namespace
