// The pose tools through the figure view: the figure and the bone under a
// page point, drags that one undo takes back, frame-0 keys taken again
// after a drag, page points of a supersampled figure, outline lines.
#include <cmath>
#include <string>
#include <vector>

#include "FacadeTestSupport.h"
#include "StandardAnimations.h"
#include "StandardFigure.h"
#include "engine/core/EngMath.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MLine.h"
#include "engine/mesh/MVertex.h"
#include "engine/scene/AnimList.h"
#include "facade/KxLibAnim.h"
#include "platform/drawing/Dc.h"
#include "view/QView.h"

namespace {

using engine::PointRecord;
using facadetest::FacadeTest;
using facadetest::SavePicture;
using standardfigure::Joint;

class BoneDragTest : public FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    figure_ = facadetest::StandardFigure(240, 320);
    ASSERT_NE(figure_, nullptr);
    ASSERT_NE(V().GetImage(false), nullptr);
    group_ = static_cast<engine::MGroupObj*>(Scene().ChildAt(1));
    bones_ = standardfigure::FigureOf(*group_);
  }
  facade::KxLibV& V() { return figure_->GetView(); }
  engine::MDocObj& Scene() { return *figure_->GetScene(); }
  engine::MVertex* JointAt(Joint joint) {
    int i = 0;
    for (engine::MVertex* v : bones_->GetVertexList())
      if (i++ == joint) return v;
    return nullptr;
  }
  // The page point of a world point.
  platform::POINT PagePoint(const PointRecord& p) { return facadetest::PagePointOf(V(), p); }
  // A point `along` the way from joint a to joint b.
  platform::POINT OnBone(Joint a, Joint b, double along) {
    const PointRecord& p = JointAt(a)->position;
    const PointRecord& q = JointAt(b)->position;
    return PagePoint({p.x + along * (q.x - p.x), p.y + along * (q.y - p.y), p.z + along * (q.z - p.z)});
  }
  // Every point of the figure's meshes, joints and skin.
  std::vector<PointRecord> AllPoints() {
    std::vector<PointRecord> out;
    for (int i = 0; i < group_->GetChildCount(); ++i)
      if (auto* mesh = engine::AsMesh(group_->ChildAt(i)))
        for (engine::MVertex* v : mesh->GetVertexList()) out.push_back(v->position);
    return out;
  }
  std::vector<PointRecord> Joints() {
    std::vector<PointRecord> out;
    for (engine::MVertex* v : bones_->GetVertexList()) out.push_back(v->position);
    return out;
  }
  // The largest distance between points of the same place in two lists.
  static double Farthest(const std::vector<PointRecord>& a, const std::vector<PointRecord>& b) {
    double most = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
      most = std::max(most, std::hypot(a[i].x - b[i].x, a[i].y - b[i].y, a[i].z - b[i].z));
    return most;
  }
  static bool Same(const std::vector<PointRecord>& a, const std::vector<PointRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
    return true;
  }
  // Drags from the point by (dx, dy) page pixels in four steps.
  int Drag(platform::POINT from, int dx, int dy, bool inverseKinematics) {
    const int index = V().BeginBoneDrag(from.x, from.y, inverseKinematics, 1.0);
    for (int step = 1; step <= 4; ++step) V().DragBone(from.x + dx * step / 4, from.y + dy * step / 4);
    EXPECT_EQ(V().EndBoneDrag(from.x + dx, from.y + dy), facade::kFacadeOk);
    return index;
  }

  // Saves the figure, opens the file again with one damaged part mended,
  // and takes its figure.
  void SaveAndOpenMended(const std::string& name) {
    ASSERT_EQ(figure_->SaveWithOptions(Path(name), 0, nullptr, {}), facade::kFacadeOk);
    ASSERT_EQ(figure_->Open(Path(name)), facade::kFacadeOk);
    ASSERT_EQ(FailState(), 0);
    EXPECT_EQ(figure_->PartsMendedOnOpen(), 1);
    group_ = static_cast<engine::MGroupObj*>(Scene().ChildAt(1));
    bones_ = standardfigure::FigureOf(*group_);
    ASSERT_NE(bones_, nullptr);
  }

  std::unique_ptr<facade::KxLibR> figure_;
  engine::MGroupObj* group_ = nullptr;
  engine::MBoneObj* bones_ = nullptr;
};

TEST_F(BoneDragTest, TheFigureAndItsBonesUnderPagePoints) {
  const platform::POINT chest = OnBone(standardfigure::kChest, standardfigure::kSpine, 0.5);
  EXPECT_EQ(V().PickFigure(chest.x, chest.y), 1);
  EXPECT_EQ(V().PickFigure(2, 2), -1);
  const platform::POINT forearm = OnBone(standardfigure::kElbowR, standardfigure::kWristR, 0.3);
  EXPECT_EQ(V().HitTestBone(forearm.x, forearm.y, true, 1.0), facade::kBoneHitLine);
  const platform::POINT elbow = PagePoint(JointAt(standardfigure::kElbowR)->position);
  EXPECT_EQ(V().HitTestBone(elbow.x, elbow.y, true, 1.0), facade::kBoneHitJoint);
  const int turning = V().HitTestBone(forearm.x, forearm.y, false, 1.0);
  EXPECT_GE(turning, facade::kBoneHitBone);
  EXPECT_LE(turning, facade::kBoneHitOther);
  EXPECT_EQ(V().HitTestBone(2, 2, true, 1.0), facade::kBoneHitNone);
  EXPECT_EQ(V().HitTestBone(2, 2, false, 1.0), facade::kBoneHitNone);
  EXPECT_EQ(engine::EngContext().pageHitActive, 0) << "picks from the page end";
  EXPECT_EQ(engine::EngContext().pageHitScale, 1.0);
  EXPECT_EQ(FailState(), 0);
}

TEST_F(BoneDragTest, APropHasNoBonesToGrab) {
  auto cube = facadetest::CubeShape({0.8, 0.3, 0.2}, 1.0, 80, 80);
  ASSERT_NE(cube->GetView().GetImage(false), nullptr);
  EXPECT_EQ(cube->GetView().HitTestBone(40, 40, false, 1.0), facade::kBoneHitNone);
  EXPECT_EQ(cube->GetView().HitTestBone(40, 40, true, 1.0), facade::kBoneHitNone);
  EXPECT_EQ(cube->GetView().PickFigure(40, 40), -1);
  EXPECT_EQ(cube->GetView().BeginBoneDrag(40, 40, false, 1.0), -1);
  EXPECT_FALSE(cube->GetView().IsDragging());
}

// A drag of each tool (turning a bone, pulling a bone, moving a joint)
// poses the figure and marks the picture stale; the scene's undo takes the
// whole drag back exactly.
TEST_F(BoneDragTest, ADragPosesTheFigureAndOneUndoTakesItBack) {
  struct Case {
    const char* name;
    bool inverseKinematics;
    double along;  // 0 grabs the elbow joint itself
  } cases[] = {{"turn", false, 0.3}, {"inverse_kinematics", true, 0.3}, {"joint", true, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PointRecord> before = AllPoints();
    const platform::Image shown = *V().GetImage(false);
    const platform::POINT at = OnBone(standardfigure::kElbowR, standardfigure::kWristR, c.along);
    EXPECT_EQ(Drag(at, 30, -40, c.inverseKinematics), 1);
    EXPECT_FALSE(V().IsDragging());
    EXPECT_FALSE(V().IsImageValid());
    const std::vector<PointRecord> after = AllPoints();
    EXPECT_FALSE(Same(before, after));
    const platform::Image posed = *V().GetImage(false);
    SavePicture(posed, std::string("dragged_") + c.name);
    EXPECT_GT(facadetest::PixelsDiffering(shown, posed), 50);

    Scene().UndoEdit(0);
    EXPECT_TRUE(Same(before, AllPoints()));
    Scene().EndEdit(0);
    EXPECT_EQ(FailState(), 0);
  }
}

// The two inverse-kinematics tools move what they grabbed toward the mouse.
// A point of the forearm is dragged toward the shoulder, and across the arm
// either way; the top of the head (a joint without a child, which swings
// about its parent) across the neck either way. Each time the grabbed point
// moves toward where the mouse was let go; the forearm, free to follow, ends
// much nearer it than it started.
TEST_F(BoneDragTest, WhatAnInverseKinematicsDragGrabsFollowsTheMouse) {
  struct Grab {
    const char* name;
    Joint from, to;
    double along;
    Joint toward;  // the drag goes toward this joint, and across that way
    bool straight;  // also straight toward it
    double nearer;  // the share of the way to the mouse that may be left (0: not checked)
  } grabs[] = {{"forearm", standardfigure::kElbowR, standardfigure::kWristR, 0.6, standardfigure::kShoulderR, true, 0.5},
               {"head top", standardfigure::kHeadTop, standardfigure::kNeck, 0.0, standardfigure::kNeck, false, 0}};
  for (const Grab& grab : grabs) {
    const platform::POINT from = OnBone(grab.from, grab.to, grab.along);
    const platform::POINT toward = OnBone(grab.toward, grab.toward, 0.0);
    const double dx = toward.x - from.x, dy = toward.y - from.y;
    const double reach = std::hypot(dx, dy);
    ASSERT_GT(reach, 10.0) << grab.name;
    const struct {
      const char* name;
      double x, y;
    } moves[] = {{"straight", dx, dy}, {"across one way", -dy, dx}, {"across the other way", dy, -dx}};
    for (const auto& move : moves) {
      if (!grab.straight && move.x == dx && move.y == dy) continue;
      SCOPED_TRACE(std::string(grab.name) + ", " + move.name);
      // 20 page pixels.
      const platform::POINT to{from.x + static_cast<int>(std::lround(move.x / reach * 20)),
                               from.y + static_cast<int>(std::lround(move.y / reach * 20))};
      ASSERT_EQ(Drag(from, to.x - from.x, to.y - from.y, true), 1);
      const platform::POINT now = OnBone(grab.from, grab.to, grab.along);
      const double start = std::hypot(to.x - from.x, to.y - from.y);
      const double left = std::hypot(to.x - now.x, to.y - now.y);
      if (grab.nearer > 0) {
        EXPECT_LT(left, grab.nearer * start) << "grabbed point at (" << now.x << ", " << now.y
                                           << "), mouse let go at (" << to.x << ", " << to.y << ") from ("
                                           << from.x << ", " << from.y << ")";
      }
      EXPECT_GT((now.x - from.x) * (to.x - from.x) + (now.y - from.y) * (to.y - from.y), 0);
      Scene().UndoEdit(0);
      Scene().EndEdit(0);
      ASSERT_EQ(FailState(), 0);
    }
  }
}

// The joints stay where the drag left them (the skin follows them then).
TEST_F(BoneDragTest, FinishingARunningDragKeepsWhereItWas) {
  const std::vector<PointRecord> before = AllPoints();
  const platform::POINT forearm = OnBone(standardfigure::kElbowR, standardfigure::kWristR, 0.3);
  ASSERT_EQ(V().BeginBoneDrag(forearm.x, forearm.y, false, 1.0), 1);
  V().DragBone(forearm.x + 40, forearm.y);
  const std::vector<PointRecord> dragged = Joints();
  EXPECT_EQ(V().FinishTracker(), facade::kFacadeOk);
  EXPECT_FALSE(V().IsDragging());
  EXPECT_TRUE(Same(dragged, Joints()));
  EXPECT_FALSE(Same(before, AllPoints()));
  Scene().UndoEdit(0);
  EXPECT_TRUE(Same(before, AllPoints()));
}

// Supersampled, page points are twice the view's: the same bone is found
// at twice the point.
TEST_F(BoneDragTest, PagePointsOfASupersampledFigure) {
  const platform::POINT forearm = OnBone(standardfigure::kElbowR, standardfigure::kWristR, 0.3);
  V().SetOutputSize(240, 320, 2, 1.0);
  ASSERT_NE(V().GetImage(false), nullptr);
  EXPECT_EQ(V().GetPixelScaleX(), 1.0) << "rendered at the asked size";
  const platform::POINT doubled = OnBone(standardfigure::kElbowR, standardfigure::kWristR, 0.3);
  EXPECT_NEAR(doubled.x, 2 * forearm.x, 2);
  EXPECT_NEAR(doubled.y, 2 * forearm.y, 2);
  EXPECT_EQ(V().HitTestBone(doubled.x, doubled.y, true, 2.0), facade::kBoneHitLine);

  // Held to the 4000-pixel side, the view renders 3 times instead of 4,
  // and page points are scaled down to it.
  V().SetOutputSize(1001, 130, 4, 1.0);
  ASSERT_NE(V().GetImage(false), nullptr);
  EXPECT_EQ(V().GetPixelScaleX(), 4004.0 / 3003.0);
  EXPECT_EQ(V().GetPixelScaleY(), 520.0 / 390.0);
  const platform::POINT held = OnBone(standardfigure::kElbowR, standardfigure::kWristR, 0.3);
  EXPECT_EQ(V().HitTestBone(held.x, held.y, true, 1.0), facade::kBoneHitLine);
  EXPECT_EQ(V().PickFigure(held.x, held.y), 1);
}

// A figure with an animation: the drag at frame 0 is taken into the
// frame-0 keys, so showing the frame again keeps the new pose.
TEST_F(BoneDragTest, ADragTakesTheFrameZeroKeysAgain) {
  ASSERT_TRUE(standardfigure::RecordStandardAnimation(Scene(), *group_, "wave"));
  Scene().SelectAll(false);
  Scene().ShowFrame(0, nullptr);
  Scene().EndEdit(0);
  ASSERT_EQ(FailState(), 0);
  const platform::POINT forearm = OnBone(standardfigure::kElbowR, standardfigure::kWristR, 0.3);
  const std::vector<PointRecord> before = AllPoints();
  ASSERT_EQ(Drag(forearm, 50, 0, false), 1);
  const std::vector<PointRecord> dragged = AllPoints();
  ASSERT_FALSE(Same(before, dragged));
  ASSERT_GT(Farthest(before, dragged), 0.05);
  Scene().ShowFrame(0, nullptr);
  // The pose comes back from the key, within rounding.
  EXPECT_LT(Farthest(dragged, AllPoints()), 1e-6);
  EXPECT_EQ(FailState(), 0);
}

// The pose tools keep the figure's animations before and after a drag, as
// the page's undo step holds them. A figure without one gets one for the
// drag; putting back the state from before takes it away again and gives
// the scene back byte for byte, and the state from after, kept again first
// as the page's redo does, gives the dragged pose back within rounding.
// Kept for the figure alone or for every object alike.
TEST_F(BoneDragTest, TheStatesKeptAroundADragPutAFigureWithoutAnimationBackExactly) {
  const platform::POINT forearm = OnBone(standardfigure::kElbowR, standardfigure::kWristR, 0.3);
  const std::string standing = facadetest::SceneBytes(Scene(), Path("standing.bin"));
  const std::vector<PointRecord> standingPoints = AllPoints();
  for (const int objectIndex : {1, -1}) {
    SCOPED_TRACE(objectIndex);
    ASSERT_EQ(Scene().CurrentAnimations().Count(), 0);
    facade::KxLibAnimArray before, after, again;
    ASSERT_EQ(figure_->SaveAnims(objectIndex, before), facade::kFacadeOk);
    ASSERT_EQ(Drag(forearm, 30, -40, false), 1);
    const std::vector<PointRecord> dragged = AllPoints();
    ASSERT_GT(Farthest(standingPoints, dragged), 0.05);
    ASSERT_EQ(figure_->SaveAnims(objectIndex, after), facade::kFacadeOk);
    EXPECT_EQ(Scene().CurrentAnimations().Count(), 1);

    for (int cycle = 0; cycle < 2; ++cycle) {
      SCOPED_TRACE(cycle);
      ASSERT_EQ(figure_->RestoreAnims(before), 1);
      EXPECT_EQ(Scene().CurrentAnimations().Count(), 0);
      EXPECT_TRUE(Same(standingPoints, AllPoints()));
      EXPECT_EQ(facadetest::FirstDifference(facadetest::SceneBytes(Scene(), Path("undone.bin")), standing), -1);
      ASSERT_EQ(figure_->SaveAnims(objectIndex, again), facade::kFacadeOk);
      ASSERT_EQ(figure_->RestoreAnims(after), 1);
      EXPECT_EQ(Scene().CurrentAnimations().Count(), 1);
      EXPECT_LT(Farthest(dragged, AllPoints()), 1e-6);
    }
    ASSERT_EQ(figure_->RestoreAnims(before), 1);
    EXPECT_FALSE(Scene().HasSelectedObject());
    EXPECT_EQ(FailState(), 0);
  }
}

// Every grip of the turning tool (bones taken near either end, in the
// middle, at a joint, where rings are found): the state kept after the
// drag, put back after the state before, gives the dragged figure back
// exactly, as the page's redo does.
TEST_F(BoneDragTest, TheStateKeptAfterATurnGivesTheTurnBackExactly) {
  struct Grip {
    Joint a, b;
    double along;
  } grips[] = {{standardfigure::kElbowR, standardfigure::kWristR, 0.1}, {standardfigure::kElbowR, standardfigure::kWristR, 0.9},
               {standardfigure::kChest, standardfigure::kSpine, 0.5},   {standardfigure::kElbowR, standardfigure::kWristR, 0.0},
               {standardfigure::kChest, standardfigure::kSpine, 0.05}};
  for (const Grip& g : grips) {
    SCOPED_TRACE(g.along);
    facade::KxLibAnimArray before, after, again;
    ASSERT_EQ(figure_->SaveAnims(1, before), facade::kFacadeOk);
    const platform::POINT at = OnBone(g.a, g.b, g.along);
    if (V().BeginBoneDrag(at.x, at.y, false, 1.0) < 0) continue;
    for (int step = 1; step <= 4; ++step) V().DragBone(at.x + 8 * step, at.y - 6 * step);
    ASSERT_EQ(V().EndBoneDrag(at.x + 32, at.y - 24), facade::kFacadeOk);
    const std::vector<PointRecord> dragged = AllPoints();
    ASSERT_EQ(figure_->SaveAnims(1, after), facade::kFacadeOk);
    ASSERT_EQ(figure_->RestoreAnims(before), 1);
    ASSERT_EQ(figure_->SaveAnims(1, again), facade::kFacadeOk);
    ASSERT_EQ(figure_->RestoreAnims(after), 1);
    EXPECT_EQ(Farthest(dragged, AllPoints()), 0.0);
    Scene().EndEdit(0);
  }
}

// The points of the figure's skin (its meshes other than the skeleton).
std::vector<PointRecord> SkinPoints(engine::MGroupObj& group) {
  std::vector<PointRecord> out;
  for (int i = 0; i < group.GetChildCount(); ++i)
    if (auto* mesh = engine::AsMesh(group.ChildAt(i)); mesh != nullptr && !mesh->IsBoneObject())
      for (engine::MVertex* v : mesh->GetVertexList()) out.push_back(v->position);
  return out;
}

// A figure whose rest positions and skin records number one fewer than its
// bound vertices (a damaged file: the writer answers 0, the reader counts
// only bones) opens unbound, with the mend noted: it shows as stored, the
// pose tools leave it alone, and binding it again makes it posable.
TEST_F(BoneDragTest, AFigureWhoseRigMissesABoundVertexOpensUnboundAndPosesSafely) {
  --bones_->restPositions->count;
  --bones_->undoRestPositions->count;
  --bones_->skinRecords->count;
  ASSERT_FALSE(bones_->RigFitsBody());
  const platform::Image stored = *V().GetImage(false);
  ASSERT_NO_FATAL_FAILURE(SaveAndOpenMended("damaged.Z4T"));
  EXPECT_TRUE(bones_->RigFitsBody());
  EXPECT_FALSE(bones_->IsSkinBound());
  ASSERT_NE(V().GetImage(false), nullptr);
  EXPECT_EQ(facadetest::PixelsDiffering(stored, *V().GetImage(false)), 0) << "shown as stored";

  // The pose tools take bound figures only: the touch that ended the
  // program is refused, nothing changed.
  const std::vector<PointRecord> before = AllPoints();
  const platform::POINT forearm = OnBone(standardfigure::kElbowR, standardfigure::kWristR, 0.3);
  EXPECT_EQ(V().BeginBoneDrag(forearm.x, forearm.y, false, 1.0), -1);
  EXPECT_FALSE(V().IsDragging());
  EXPECT_EQ(FailState(), 0);
  EXPECT_TRUE(Same(before, AllPoints()));

  // The figure's own binding command makes the skin follow the bones again.
  Scene().SelectAll(false);
  group_->Select(true);
  Scene().BindUnboundFigures();
  Scene().EndEdit(0);
  ASSERT_EQ(FailState(), 0);
  EXPECT_TRUE(bones_->IsSkinBound());
  const std::vector<PointRecord> bound = SkinPoints(*group_);
  ASSERT_NE(V().GetImage(false), nullptr);
  EXPECT_EQ(Drag(OnBone(standardfigure::kElbowR, standardfigure::kWristR, 0.3), -30, 30, false), 1);
  EXPECT_EQ(FailState(), 0);
  EXPECT_GT(Farthest(bound, SkinPoints(*group_)), 0.05) << "a bound skin follows";
}

// A figure stored as bound but without any bone, skin or rest record (the
// reader takes that for a skeleton never rigged) opens unbound, and no pose
// tool reaches past its empty arrays.
TEST_F(BoneDragTest, AFigureWithoutItsBoneRecordsOpensUnbound) {
  ASSERT_TRUE(bones_->IsSkinBound());
  bones_->bones->count = 0;
  bones_->skinRecords->count = 0;
  bones_->restPositions->count = 0;
  bones_->undoRestPositions->count = 0;
  ASSERT_NO_FATAL_FAILURE(SaveAndOpenMended("boneless.Z4T"));
  EXPECT_FALSE(bones_->IsSkinBound());
  ASSERT_NE(V().GetImage(false), nullptr);
  // The turning tool leaves it alone; the pulling tool moves its joints
  // alone, the skin staying where it was stored.
  const std::vector<PointRecord> before = AllPoints(), skin = SkinPoints(*group_);
  const platform::POINT forearm = OnBone(standardfigure::kElbowR, standardfigure::kWristR, 0.3);
  EXPECT_EQ(V().BeginBoneDrag(forearm.x, forearm.y, false, 1.0), -1);
  EXPECT_FALSE(V().IsDragging());
  EXPECT_TRUE(Same(before, AllPoints()));
  Drag(forearm, 30, -40, true);
  EXPECT_FALSE(V().IsDragging());
  EXPECT_EQ(FailState(), 0);
  EXPECT_TRUE(Same(skin, SkinPoints(*group_)));
}

// An animated figure deleted through the facade (as the person composer
// deletes a part it replaces) takes its animation with it: the next drag
// of another figure takes its frame-0 keys again without meeting a track
// of no object.
TEST_F(BoneDragTest, DeletingAnAnimatedFigureTakesItsTracksAndTheNextDragIsSafe) {
  std::unique_ptr<engine::MGroupObj> built = standardfigure::BuildStandardFigure();
  engine::MGroupObj* other = built.get();
  ASSERT_TRUE(Scene().AddChild(built.release()));
  ASSERT_TRUE(standardfigure::RecordStandardAnimation(Scene(), *other, "wave"));
  Scene().SelectAll(false);
  Scene().EndEdit(0);
  ASSERT_GT(Scene().GetTrackCount(), 0);
  other->Select(true);
  figure_->DeleteSelection();
  ASSERT_EQ(FailState(), 0);
  EXPECT_EQ(facadetest::ObjectCount(*figure_), 1);
  EXPECT_EQ(Scene().CurrentAnimations().Count(), 0);
  EXPECT_EQ(Scene().GetTrackCount(), 0);
  ASSERT_NE(V().GetImage(false), nullptr);
  EXPECT_EQ(Drag(OnBone(standardfigure::kElbowR, standardfigure::kWristR, 0.3), 30, -40, false), 1);
  EXPECT_EQ(FailState(), 0);
}

// A scene file whose animation names no object of the scene (its object
// left out by the writer, as a lost index is by the reader) opens with that
// animation dropped and the mend noted; a drag afterwards is safe.
TEST_F(BoneDragTest, AnAnimationOfNoObjectInAFileIsDroppedOnOpen) {
  engine::MGroupObj* added = standardfigure::BuildStandardFigure().release();
  ASSERT_TRUE(Scene().AddChild(added));
  ASSERT_TRUE(standardfigure::RecordStandardAnimation(Scene(), *added, "wave"));
  Scene().SelectAll(false);
  Scene().EndEdit(0);
  // Out of the scene behind the animation list's back.
  Scene().RemoveChild(added);
  const std::unique_ptr<engine::MGroupObj> other(added);
  ASSERT_EQ(Scene().CurrentAnimations().Count(), 1);
  ASSERT_NO_FATAL_FAILURE(SaveAndOpenMended("orphan.Z4T"));
  EXPECT_EQ(Scene().CurrentAnimations().Count(), 0);
  EXPECT_EQ(facadetest::ObjectCount(*figure_), 1);
  ASSERT_NE(V().GetImage(false), nullptr);
  EXPECT_EQ(Drag(OnBone(standardfigure::kElbowR, standardfigure::kWristR, 0.3), 30, -40, false), 1);
  EXPECT_EQ(FailState(), 0);
}

// An object whose overlay segments are one line of each engine code from 0
// to 50, in that order.
class Segments : public engine::MObject {
 public:
  void GetLocalBounds(engine::BoundsRecord& out) override { out = {-1, -1, -1, 1, 1, 1, 0}; }
  void CollectOverlaySegments(engine::LineSegArray& out, const engine::MatrixRecord&, engine::QView*) override {
    for (int code = 0; code <= 50; ++code) out.Add(engine::LineSegRecord{{-0.5, 0, 0}, {0.5, 0.2, 0}, code, 0});
  }
};

TEST_F(BoneDragTest, OutlineLinesInPageKindsAndPagePoints) {
  auto cube = facadetest::CubeShape({0.8, 0.3, 0.2}, 1.0, 80, 80);
  ASSERT_TRUE(standardscene::AddToScene(*cube->GetScene(), new Segments()));
  cube->GetView().SetOutputSize(80, 80, 2, 1.0);
  ASSERT_NE(cube->GetView().GetImage(false), nullptr);
  std::vector<platform::POINT> points;
  std::vector<int> kinds;
  EXPECT_EQ(cube->GetView().GetOutlineLines(points, kinds), facade::kFacadeOk);
  // The whole table, in code order: 2 is kind 6, 13 kind 5, 17 to 21 kinds 0
  // to 4, 34 to 41 kinds 7 to 14, 43 kind 15; every other code is left out.
  EXPECT_EQ(kinds, (std::vector<int>{6, 5, 0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  ASSERT_EQ(points.size(), 2 * kinds.size());
  view::QView& v = cube->GetView().View();
  v.MakeCurrent(true);
  v.SetViewport(platform::RECT{0, 0, 160, 160}, true);
  PointRecord s;
  v.ProjectPoint({-0.5, 0, 0}, s);
  v.MakeCurrent(false);
  EXPECT_EQ(points[0].x, static_cast<int>(s.x * cube->GetView().GetPixelScaleX()));
  EXPECT_EQ(points[0].y, static_cast<int>(s.y * cube->GetView().GetPixelScaleY()));

  // The standard figure's lines, drawn over its picture to look at.
  points.clear();
  kinds.clear();
  EXPECT_EQ(V().GetOutlineLines(points, kinds), facade::kFacadeOk);
  ASSERT_EQ(points.size(), 2 * kinds.size());
  platform::Image picture = *V().GetImage(false);
  {
    platform::Dc dc(picture);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      EXPECT_GE(kinds[i], 0);
      EXPECT_LE(kinds[i], 15);
      dc.MoveTo(points[2 * i].x, points[2 * i].y);
      dc.LineTo(points[2 * i + 1].x, points[2 * i + 1].y);
    }
  }
  SavePicture(picture, "standard_figure_outline_lines");
}

// Outline lines of a figure whose body mesh has marked vertices and edges:
// each marked vertex gives one point (kind 6) where it shows, the marked
// edges nothing, and the figure's own lines stay as they were.
TEST_F(BoneDragTest, OutlineLinesKeepMarkedMeshVerticesOnly) {
  std::vector<platform::POINT> points, before;
  std::vector<int> kinds, kindsBefore;
  ASSERT_EQ(V().GetOutlineLines(before, kindsBefore), facade::kFacadeOk);
  engine::MMeshObj* body = nullptr;
  for (int i = 0; i < group_->GetChildCount() && body == nullptr; ++i)
    if (auto* mesh = engine::AsMesh(group_->ChildAt(i)); mesh != nullptr && !mesh->IsBoneObject()) body = mesh;
  ASSERT_NE(body, nullptr);
  std::vector<PointRecord> marked;
  int n = 0;
  for (engine::MVertex* v : body->GetVertexList())
    if (n++ % 97 == 0) {
      v->flags |= engine::kVertexSelected;
      marked.push_back(v->position);
    }
  n = 0;
  for (engine::MLine* line : body->lines)
    if (n++ % 5 == 0) line->flags |= engine::kLineSelected;
  ASSERT_GE(marked.size(), 3u);

  for (const int overlay : {0, 3}) {
    SCOPED_TRACE(overlay);
    V().View().SetOverlayMode(overlay);
    points.clear();
    kinds.clear();
    ASSERT_EQ(V().GetOutlineLines(points, kinds), facade::kFacadeOk);
    ASSERT_EQ(points.size(), 2 * kinds.size());
    const std::size_t added = marked.size();
    ASSERT_EQ(kinds.size(), kindsBefore.size() + added);
    std::vector<platform::POINT> dots, figure;
    std::vector<int> figureKinds;
    for (std::size_t i = 0, j = 0; i < kinds.size(); ++i) {
      // The figure's own lines first, in their order; the body's dots after.
      if (j < kindsBefore.size() && kinds[i] == kindsBefore[j] && points[2 * i].x == before[2 * j].x &&
          points[2 * i].y == before[2 * j].y) {
        ++j;
        continue;
      }
      EXPECT_EQ(kinds[i], 6);
      EXPECT_EQ(points[2 * i].x, points[2 * i + 1].x);
      EXPECT_EQ(points[2 * i].y, points[2 * i + 1].y);
      dots.push_back(points[2 * i]);
    }
    ASSERT_EQ(dots.size(), added);
    for (std::size_t k = 0; k < dots.size(); ++k) {
      const platform::POINT p = PagePoint(marked[k]);
      EXPECT_NEAR(dots[k].x, p.x, 1);
      EXPECT_NEAR(dots[k].y, p.y, 1);
    }
  }
  V().View().SetOverlayMode(0);
}

}  // namespace
