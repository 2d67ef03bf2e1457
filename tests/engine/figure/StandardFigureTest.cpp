// The standard figure: its skeleton's shape, its binding, every standard
// pose deformed without a broken value, its records, and pictures of it.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "FigureRender.h"
#include "FigureTestSupport.h"
#include "engine/core/EngMath.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/QFile.h"
#include "engine/scene/MDocObj.h"
#include "platform/pictures/ImageCodec.h"
#include "support/LookPictures.h"
#include "support/TempDir.h"

namespace figuretest {
namespace {

using namespace engine;

using StandardFigureTest = StandardFigureFixture;

TEST_F(StandardFigureTest, TheSkeletonHasTheStandardShape) {
  std::string why;
  ASSERT_TRUE(figure_->FindLandmarks(false, &why)) << why;
  for (int i = 0; i < MBoneObj::kLandmarkCount; ++i) EXPECT_NE(figure_->GetLandmark(i), nullptr) << i;
  // The landmarks fall on the joints the builder meant.
  const int expected[MBoneObj::kLandmarkCount] = {
      standardfigure::kHeadTop, standardfigure::kNeck,      standardfigure::kChest,     standardfigure::kSpine,
      standardfigure::kPelvis,  standardfigure::kHandR,     standardfigure::kWristR,    standardfigure::kElbowR,
      standardfigure::kShoulderR, standardfigure::kHandL,   standardfigure::kWristL,    standardfigure::kElbowL,
      standardfigure::kShoulderL, standardfigure::kHipR,    standardfigure::kKneeR,     standardfigure::kAnkleR,
      standardfigure::kToeR,    standardfigure::kHipL,      standardfigure::kKneeL,     standardfigure::kAnkleL,
      standardfigure::kToeL};
  for (int i = 0; i < MBoneObj::kLandmarkCount; ++i)
    EXPECT_EQ(figure_->GetVertexIndex(figure_->GetLandmark(i)), expected[i]) << "landmark " << i;
  EXPECT_TRUE(figure_->IsPoseCompatible(true));
  EXPECT_FALSE(figure_->IsPoseCompatible(false));
}

TEST_F(StandardFigureTest, EveryBodyVertexIsBound) {
  int boneCount = 0, boundCount = 0;
  figure_->CountRigElements(boneCount, boundCount);
  EXPECT_EQ(boneCount, 20);
  ASSERT_EQ(figure_->skinRecords->count, boundCount);
  ASSERT_EQ(figure_->restPositions->count, boundCount);
  for (int i = 0; i < boundCount; ++i) {
    const SkinRecord& r = (*figure_->skinRecords)[i];
    ASSERT_GE(r.count, 1) << i;
    double sum = 0;
    for (int k = 0; k < r.count; ++k) sum += r.weights[k];
    EXPECT_NEAR(sum, 1.0, 1e-9) << i;
  }
}

TEST_F(StandardFigureTest, EveryStandardPoseDeformsWithoutBrokenValues) {
  for (const std::string& name : standardfigure::StandardPoseNames()) {
    MPose pose;
    ASSERT_TRUE(standardfigure::MakeStandardPose(*figure_, name, pose)) << name;
    EXPECT_EQ(pose.BoneCount(), 20);
    // Applied back from rest, the pose gives the same joints.
    std::unique_ptr<MObject> copy(figure_->Clone());
    figure_->ResetPose();
    figure_->SetPose(pose);
    ASSERT_EQ(FailState(), 0) << name;
    EXPECT_LT(JointDistance(*figure_, *static_cast<MBoneObj*>(copy.get())), 1e-6) << name;
    BoundMeshArray meshes;
    ASSERT_TRUE(figure_->CollectBoundMeshes(meshes));
    for (int m = 0; m < meshes.count; ++m)
      for (MVertex* v : meshes[m].mesh->GetVertexList())
        ASSERT_TRUE(std::isfinite(v->position.x) && std::isfinite(v->position.y) && std::isfinite(v->position.z))
            << name;
  }
}

// The skin points of the body meshes lying wholly on one side of the
// figure (x of every point beyond `side` times a hair): a leg's trousers
// and shoe, an arm.
std::vector<PointRecord> SidePoints(MGroupObj& group, double side) {
  std::vector<PointRecord> out;
  for (int i = 0; i < group.GetChildCount(); ++i) {
    MObject* child = group.ChildAt(i);
    if (child->IsBoneObject()) continue;
    MMeshObj* mesh = static_cast<MMeshObj*>(child);
    bool onSide = true;
    for (MVertex* v : mesh->vertices) onSide = onSide && v->position.x * side > 0.01;
    if (!onSide) continue;
    for (MVertex* v : mesh->vertices) out.push_back(v->position);
  }
  return out;
}

// A two-bone drag of one foot moves that leg only: the other leg's skin
// (trousers and shoe) stays where it was, whichever leg is dragged, and in
// the walking pose as at rest.
TEST_F(StandardFigureTest, AnIkDragOfOneLegLeavesTheOtherLegsSkinWhereItWas) {
  using namespace standardfigure;
  struct Case {
    int ankle, toe;
    double otherSide;
    PointRecord drag;
    const char* pose;
  };
  const Case cases[] = {
      {kAnkleR, kToeR, -1, {0.05, 0.25, 0.15}, nullptr},
      {kAnkleL, kToeL, +1, {-0.05, 0.25, 0.15}, nullptr},
      {kAnkleR, kToeR, -1, {0.10, 0.20, -0.20}, "walking"},
      {kAnkleL, kToeL, +1, {0.00, 0.30, 0.20}, "sitting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pose != nullptr ? c.pose : "rest");
    figure_->ResetPose();
    if (c.pose != nullptr) {
      MPose pose;
      ASSERT_TRUE(MakeStandardPose(*figure_, c.pose, pose));
    }
    figure_->UpdateBoneMatrices(2);
    figure_->DeformBoundObjects();
    const std::vector<PointRecord> before = SidePoints(*group_, c.otherSide);
    ASSERT_GT(before.size(), 100u);
    MLine* foot = figure_->GetVertexByIndex(c.ankle)->FindLine(figure_->GetVertexByIndex(c.toe));
    ASSERT_NE(foot, nullptr);
    const PointRecord ankleBefore = figure_->GetVertexByIndex(c.ankle)->position;
    ASSERT_TRUE(figure_->DragBoneStartTo(foot, c.drag));
    ASSERT_TRUE(figure_->UpdateBoneMatrices(1));
    figure_->DeformBoundObjects();
    ASSERT_EQ(FailState(), 0);
    ASSERT_GT(MUtilDistance(figure_->GetVertexByIndex(c.ankle)->position, ankleBefore), 0.05) << "the foot moved";
    const std::vector<PointRecord> after = SidePoints(*group_, c.otherSide);
    ASSERT_EQ(after.size(), before.size());
    double most = 0;
    for (std::size_t i = 0; i < after.size(); ++i) most = std::max(most, MUtilDistance(after[i], before[i]));
    EXPECT_LE(most, 1e-9);
  }
}

TEST_F(StandardFigureTest, TheFilesTheBuildMadeReadBackAndPoseTheFigure) {
  const std::string folder = PENNET_FIGURE_DATA_DIR;
  std::unique_ptr<MObject> object;
  {
    QFile in(folder + "/standard_figure.grp", platform::File::Mode::kRead);
    object.reset(ReadObject(in));
    ASSERT_NE(object, nullptr) << EngContext().failText;
    EXPECT_EQ(in.BytesLeft(), 0);
  }
  ASSERT_EQ(object->GetType(), kObjectGroup);
  MBoneObj* read = FindBoneObj(object.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(DumpFigureData(*read), DumpFigureData(*figure_));
  EXPECT_TRUE(read->FindLandmarks(false));
  for (const std::string& name : standardfigure::StandardPoseNames()) {
    MPose stored;
    {
      QFile in(folder + "/pose_" + name + ".pos", platform::File::Mode::kRead);
      stored.ReadFrom(in);
      ASSERT_EQ(FailState(), 0) << name;
      EXPECT_EQ(in.BytesLeft(), 0);
    }
    EXPECT_TRUE(read->MatchesPoseHeader(stored.header)) << name;
    MPose made;
    ASSERT_TRUE(standardfigure::MakeStandardPose(*figure_, name, made));
    read->SetPose(stored);
    ASSERT_EQ(FailState(), 0) << name;
    EXPECT_LT(JointDistance(*read, *figure_), 1e-6) << name;
  }
}

TEST_F(StandardFigureTest, InBoneEditingTheBodysLinesShowTheSelectedBonesInfluence) {
  // The right upper arm selected: its lines are bright green, the legs'
  // stay black.
  (*figure_->bones)[9].line->flags |= kLineSelected;
  platform::Image image;
  std::string error;
  ASSERT_TRUE(RenderInfluence(*group_, 240, 240, image, &error)) << error;
  EXPECT_TRUE(testsupport::SaveLookPicture(image, "figure_pictures", "standard_influence"));
  auto greenAround = [&](double x, double y) {
    // Window pixel of the point (x, y) in the view of y -0.1..2.1.
    const int px = static_cast<int>((x + 1.1) / 2.2 * image.Width());
    const int py = static_cast<int>((2.1 - y) / 2.2 * image.Height());
    int best = 0;
    for (int dy = -6; dy <= 6; ++dy)
      for (int dx = -6; dx <= 6; ++dx)
        if (image.Contains(px + dx, py + dy)) best = std::max<int>(best, image.GetBgra(px + dx, py + dy).g);
    return best;
  };
  EXPECT_GT(greenAround(0.26, 1.26), 200) << "the upper arm";
  EXPECT_LT(greenAround(-0.26, 1.26), 30) << "the other arm";
  EXPECT_LT(greenAround(0.11, 0.5), 30) << "a knee";
}

TEST_F(StandardFigureTest, AFigureInASceneFileReadsBackPosable) {
  MPose walking;
  ASSERT_TRUE(standardfigure::MakeStandardPose(*figure_, "walking", walking));
  figure_->ResetPose();
  testsupport::TempDir dir;
  {
    MDocObj scene;
    scene.AddChild(group_.release());
    QFile out(dir.File("scene.bin"), platform::File::Mode::kCreateWrite);
    scene.WriteTo(out);
    out.FlushAndClose();
  }
  ASSERT_EQ(FailState(), 0) << EngContext().failText;
  MDocObj read;
  {
    QFile in(dir.File("scene.bin"), platform::File::Mode::kRead);
    read.ReadFrom(in);
    EXPECT_EQ(in.BytesLeft(), 0);
    ASSERT_EQ(FailState(), 0) << EngContext().failText;
  }
  MBoneObj* figure = FindBoneObj(&read);
  ASSERT_NE(figure, nullptr);
  EXPECT_TRUE(figure->IsSkinBound());
  figure->SetPose(walking);
  ASSERT_EQ(FailState(), 0);
  BoundMeshArray meshes;
  ASSERT_TRUE(figure->CollectBoundMeshes(meshes));
  // The skeleton and its 13 meshes (torso, head, face, arms, legs, feet,
  // palms, fingers).
  EXPECT_EQ(meshes.count, 14);
}

// The mesh vertices of the group, in child and list order.
std::vector<PointRecord> BodyPoints(MGroupObj& group) {
  std::vector<PointRecord> out;
  for (int i = 0; i < group.GetChildCount(); ++i) {
    MObject* child = group.ChildAt(i);
    if (child->IsBoneObject()) continue;
    for (MVertex* v : static_cast<MMeshObj*>(child)->vertices) out.push_back(v->position);
  }
  return out;
}

double MostMoved(const std::vector<PointRecord>& a, const std::vector<PointRecord>& b) {
  double most = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, MUtilDistance(a[i], b[i]));
  return most;
}

TEST_F(StandardFigureTest, StaysALightMannequinOfClosedShells) {
  int triangles = 0, meshCount = 0;
  for (int i = 0; i < group_->GetChildCount(); ++i) {
    MObject* child = group_->ChildAt(i);
    if (child->IsBoneObject()) continue;
    ++meshCount;
    MMeshObj* mesh = static_cast<MMeshObj*>(child);
    for (MFace* f : mesh->faces) (void)f, ++triangles;
    // Closed: every line between two faces.
    for (MLine* line : mesh->lines) ASSERT_TRUE(line->forwardFace != nullptr && line->backwardFace != nullptr);
  }
  // Torso, head, arms, legs, feet, palms, fingers and face.
  EXPECT_EQ(meshCount, 13);
  // Pages hold many figures: the whole body stays under 20,000 triangles.
  EXPECT_LT(triangles, 20000);
  EXPECT_GT(triangles, 5000);
}

// Hands the figure to the scene and adds its morph targets there.
void MoveIntoSceneWithTargets(std::unique_ptr<MGroupObj>& built, MDocObj& scene, MGroupObj*& group) {
  group = built.release();
  ASSERT_TRUE(scene.AddChild(group));
  scene.EndEdit(0);
  ASSERT_TRUE(standardfigure::AddStandardMorphTargets(scene, *group));
}

// Every published target moves its morph's vertices (and no others), the
// scene's weights set them and undo the shape, and a posed figure keeps its
// pose while its face and hands change.
TEST_F(StandardFigureTest, EveryPublishedMorphTargetReshapesItsPartInAScene) {
  MDocObj scene;
  MGroupObj* group = nullptr;
  ASSERT_NO_FATAL_FAILURE(MoveIntoSceneWithTargets(group_, scene, group));
  const std::vector<standardfigure::StandardMorph> all = standardfigure::StandardMorphs();
  EXPECT_EQ(all.size(), standardfigure::StandardExpressionMorphs().size() + standardfigure::StandardHandMorphs().size());
  EXPECT_EQ(standardfigure::StandardExpressionMorphs().size(), 6u);
  EXPECT_EQ(standardfigure::StandardHandMorphs().size(), 10u);
  PtrArray targets;
  ASSERT_TRUE(scene.CollectMorphTargets(targets));
  EXPECT_EQ(targets.count, static_cast<int>(all.size()));
  const std::vector<PointRecord> rest = BodyPoints(*group);
  for (const standardfigure::StandardMorph& m : all) {
    SCOPED_TRACE(m.path + m.name);
    ASSERT_NE(scene.FindMorphTarget(m.path.c_str(), m.name.c_str()), nullptr);
    std::vector<std::vector<PointRecord>> meshesBefore;
    for (int i = 0; i < group->GetChildCount(); ++i)
      if (!group->ChildAt(i)->IsBoneObject()) {
        meshesBefore.emplace_back();
        for (MVertex* v : static_cast<MMeshObj*>(group->ChildAt(i))->vertices) meshesBefore.back().push_back(v->position);
      }
    ASSERT_TRUE(standardfigure::SetStandardMorphWeight(scene, m, 1.0));
    // Only the meshes that carry the morph move: the right hand's shapes
    // leave the left hand and the face alone.
    for (int i = 0, k = 0; i < group->GetChildCount(); ++i) {
      if (group->ChildAt(i)->IsBoneObject()) continue;
      auto* mesh = static_cast<MMeshObj*>(group->ChildAt(i));
      std::vector<PointRecord> now;
      for (MVertex* v : mesh->vertices) now.push_back(v->position);
      const bool carries = mesh->FindMorph(m.path.c_str()) != nullptr;
      EXPECT_EQ(MostMoved(meshesBefore[k++], now) > 1e-9, carries) << "child " << i;
    }
    const std::vector<PointRecord> shaped = BodyPoints(*group);
    EXPECT_GT(MostMoved(rest, shaped), 0.004) << "the shape shows";
    EXPECT_LT(MostMoved(rest, shaped), 0.2) << "and stays on the body: a fingertip curls into the palm";
    ASSERT_TRUE(standardfigure::SetStandardMorphWeight(scene, m, 0.0));
    EXPECT_LT(MostMoved(rest, BodyPoints(*group)), 1e-9) << "weight 0 gives the rest shape back";
  }
  EXPECT_FALSE(standardfigure::SetStandardMorphWeight(scene, {standardfigure::kFaceMorphPath, "no_such"}, 1.0));
  // Posed, a fist and a smile keep the pose.
  MBoneObj* figure = FindBoneObj(group);
  MPose pose;
  ASSERT_TRUE(standardfigure::MakeStandardPose(*figure, "walking", pose));
  const std::vector<PointRecord> walking = BodyPoints(*group);
  std::unique_ptr<MObject> posed(figure->Clone());
  ASSERT_TRUE(standardfigure::SetStandardMorphWeight(scene, {standardfigure::kHandMorphPathR, "fist"}, 1.0));
  ASSERT_TRUE(standardfigure::SetStandardMorphWeight(scene, {standardfigure::kFaceMorphPath, "smile"}, 1.0));
  const std::vector<PointRecord> shaped = BodyPoints(*group);
  const double moved = MostMoved(walking, shaped);
  EXPECT_GT(moved, 0.02);
  EXPECT_LT(moved, 0.2);
  EXPECT_LT(JointDistance(*figure, *static_cast<MBoneObj*>(posed.get())), 1e-9);
  ASSERT_EQ(FailState(), 0);
}

// Renders the figure in a pose, writes the picture beside the tests and
// answers it.
platform::Image Picture(MGroupObj& group, const std::string& name, double turn) {
  platform::Image image;
  std::string error;
  EXPECT_TRUE(RenderGroup(group, 240, 320, turn, true, image, &error)) << error;
  EXPECT_TRUE(testsupport::SaveLookPicture(image, "figure_pictures", "standard_" + name));
  return image;
}

// Close pictures of the face in each expression and of the right hand in
// each shape, for the eye; each differs from the rest picture.
TEST_F(StandardFigureTest, TheFaceAndHandShapesShowInClosePictures) {
  MDocObj scene;
  MGroupObj* group = nullptr;
  ASSERT_NO_FATAL_FAILURE(MoveIntoSceneWithTargets(group_, scene, group));
  struct View {
    const char* path;
    PointRecord centre;  // in the turned view
    double halfHeight, turn;
  };
  const View views[] = {{standardfigure::kFaceMorphPath, {0, 1.60, 0}, 0.09, 0},
                        {standardfigure::kHandMorphPathR, {-0.03, 0.83, 0}, 0.11, -90}};
  for (const View& view : views) {
    platform::Image rest;
    std::string error;
    ASSERT_TRUE(RenderGroupAround(*group, 200, 200, view.turn, false, view.centre, view.halfHeight, rest, &error))
        << error;
    const std::string prefix =
        std::string("standard_") + (view.path == std::string(standardfigure::kFaceMorphPath) ? "face_" : "hand_");
    EXPECT_TRUE(testsupport::SaveLookPicture(rest, "figure_pictures", prefix + "rest"));
    for (const standardfigure::StandardMorph& m : standardfigure::StandardMorphs()) {
      if (m.path != view.path) continue;
      ASSERT_TRUE(standardfigure::SetStandardMorphWeight(scene, m, 1.0));
      platform::Image shaped;
      ASSERT_TRUE(RenderGroupAround(*group, 200, 200, view.turn, false, view.centre, view.halfHeight, shaped, &error));
      EXPECT_TRUE(testsupport::SaveLookPicture(shaped, "figure_pictures", prefix + m.name));
      EXPECT_GT(PixelsOffGolden(shaped, rest), 30) << m.name;
      ASSERT_TRUE(standardfigure::SetStandardMorphWeight(scene, m, 0.0));
    }
  }
}

TEST_F(StandardFigureTest, RendersInTwoPosesAndWalkingMatchesItsGoldenImage) {
  MPose pose;
  ASSERT_TRUE(standardfigure::MakeStandardPose(*figure_, "arms_raised", pose));
  const platform::Image raised = Picture(*group_, "arms_raised", 0);
  ASSERT_TRUE(standardfigure::MakeStandardPose(*figure_, "walking", pose));
  const platform::Image walking = Picture(*group_, "walking", 60);
  // The raised hands are above the head: skin colour high in the picture.
  int high = 0;
  for (int x = 0; x < raised.Width(); ++x)
    for (int y = 0; y < 30; ++y) high += raised.GetBgra(x, y).r != 255 || raised.GetBgra(x, y).b != 255;
  EXPECT_GT(high, 20);

  // The other two poses, for the eye: sitting seen from the side.
  ASSERT_TRUE(standardfigure::MakeStandardPose(*figure_, "sitting", pose));
  Picture(*group_, "sitting", 90);
  ASSERT_TRUE(standardfigure::MakeStandardPose(*figure_, "standing", pose));
  Picture(*group_, "standing", 20);
  // A closer look at the raised right arm, for the eye.
  ASSERT_TRUE(standardfigure::MakeStandardPose(*figure_, "arms_raised", pose));
  platform::Image arm;
  std::string error;
  ASSERT_TRUE(RenderGroupAround(*group_, 240, 240, 0, false, {0.45, 1.55, 0}, 0.35, arm, &error)) << error;
  EXPECT_TRUE(testsupport::SaveLookPicture(arm, "figure_pictures", "standard_arm_raised"));

  const std::string golden = std::string(PENNET_ENGINE_TEST_DATA) + "/golden/standard_figure_walking.png";
  if (std::getenv("PENNET_UPDATE_GOLDEN")) {
    ASSERT_TRUE(platform::SaveImageFile(walking, golden));
    GTEST_SKIP() << "golden image written to " << golden;
  }
  platform::Image expected;
  ASSERT_TRUE(platform::LoadImageFile(golden, expected)) << golden;
  ASSERT_EQ(expected.Width(), walking.Width());
  ASSERT_EQ(expected.Height(), walking.Height());
  EXPECT_LE(PixelsOffGolden(walking, expected), 8);
}

}  // namespace
}  // namespace figuretest
