// The skeleton tools on the standard figure, through the page's trackers
// and the real figure facade: the first press puts the figure into pose
// mode, a drag on a bone poses it as one undoable step, and the pose
// handles the page shows lie on the figure's bones.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <span>
#include <vector>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "MarkPages.h"
#include "TrackTestSupport.h"
#include "engine/scene/AnimList.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "page/commands/SComFigure.h"
#include "page/model/FigureService.h"
#include "page/model/PnGlobal.h"
#include "page/model/SComs.h"
#include "page/tracks/STrackFactory.h"
#include "page/tracks/STrackPose.h"
#include "platform/gl/GlContext.h"
#include "support/FigureFiles.h"
#include "support/TempDir.h"

namespace figuretracktest {

using page::SObj;
using page::SPoint;
using platform::POINT;

class FigureTracks : public pagetest::TrackTest {
 protected:
  // The engine outlives each test's page and undo stack, which the fixture
  // holds: it starts once for the suite and stops after the last fixture.
  static void SetUpTestSuite() { pagetest::StartFigures(); }
  static void TearDownTestSuite() { pagetest::StopFigures(); }
  void SetUp() override {
    doc.SetPageSize(400, 400);
    figure_ = &pagetest::AddStandardFigure(doc, 200, 200);
    ASSERT_EQ(view.Draw(nullptr, doc, {0, 0, 420, 420}, page::kDrawScreen), 0);
  }
  // The window point a third of the way along the bone whose middle is
  // nearest to `towards` (pixels of the figure's picture).
  POINT OnBone(SPoint towards, double along = 0.3) {
    std::vector<platform::POINT> points;
    std::vector<int> kinds;
    pagetest::ViewOf(*figure_).GetOutlineLines(points, kinds);
    SPoint best;
    double nearest = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
      if (kinds[i / 2] != 0) continue;
      const SPoint a(points[i].x, points[i].y), b(points[i + 1].x, points[i + 1].y);
      if (((a + b) * 0.5).Distance(towards) < nearest) {
        nearest = ((a + b) * 0.5).Distance(towards);
        best = a + (b - a) * along;
      }
    }
    const page::PropSCVal& P = figure_->placement;
    return Win(P.x - (P.width - P.margin) / 2 + best.x, P.y - (P.height - P.margin) / 2 + best.y);
  }

  SObj* figure_ = nullptr;
};

TEST_F(FigureTracks, APressPutsTheFigureIntoPoseModeAndItsHandlesLieOnItsBones) {
  page::STrackPoseRot tracker(page::kToolPoseRotate);
  const pagetest::GestureResults r = Run(tracker, 0, {Win(200, 200)});
  EXPECT_EQ(r.down, 1);
  EXPECT_TRUE(figure_->flags & page::kObjEditing);
  view.settings.tool = page::kToolPoseRotate;
  // Each joint handle the page shows is where the pose tools find a joint.
  int joints = 0, found = 0;
  for (const page::SCtlp& h : figure_->GetHandles(1.0)) {
    if (!h.visible || !h.poseOnly || h.kind != 4) continue;
    ++joints;
    const POINT at = Win(h.x, h.y);
    found += figure_->HitTestPose(view.PageToFigureLocal(*figure_, at), page::kToolPoseMove) == 2 ? 1 : 0;
  }
  EXPECT_GT(joints, 10);
  EXPECT_GE(found, joints - 2);
}

// In pose mode the figure's marks are its bones' lines, joints and rings
// (pose-only special handles of every kind): the window shows them as a
// device context draws them mark by mark.
TEST_F(FigureTracks, PoseMarksAreTheOnesADeviceContextDraws) {
  page::STrackPoseRot tracker(page::kToolPoseRotate);
  ASSERT_EQ(Run(tracker, 0, {Win(200, 200)}).down, 1);
  ASSERT_TRUE(figure_->IsSelected() && (figure_->flags & page::kObjEditing));
  std::set<int> kinds;
  for (const page::SCtlp& h : figure_->GetHandles(1.0))
    if (h.poseOnly) kinds.insert(h.kind);
  EXPECT_TRUE(kinds.count(1) && kinds.count(3) && kinds.count(4)) << "bone lines, ends and joints";
  for (const int tool : {int{page::kToolPoseRotate}, int{page::kToolPoseMove}, 0}) {
    SCOPED_TRACE(tool);
    view.settings.tool = tool;
    const platform::RECT window{0, 0, 420, 420};
    ASSERT_EQ(view.Draw(nullptr, doc, window, page::kDrawScreen), 0);
    const platform::Image drawn = view.image;
    const platform::Image byDc = pagetest::WindowWithMarksByDc(view, doc, window);
    EXPECT_EQ(pagetest::PixelsDiffering(drawn, byDc), 0);
  }
}

// Either skeleton tool drags the forearm: the figure changes as drawn, one
// undo gives the page back byte for byte, and redo draws the pose again.
TEST_F(FigureTracks, ADragOnABoneIsOneUndoablePoseChange) {
  for (const int tool : {page::kToolPoseRotate, page::kToolPoseMove}) {
    SCOPED_TRACE(tool);
    figure_->flags |= page::kObjEditing;
    // A figure with an animation (keeping its state gives it one); the next
    // test drags one without.
    ASSERT_NE(doc.SaveAnimStateOf(figure_->id, 1), nullptr);
    doc.SetAnimFrame(0);
    const std::string before = pagetest::PageBytes(doc);
    const platform::Image still = pagetest::DrawPage(doc);
    const POINT grip = OnBone({78, 140});
    EXPECT_GE(view.PoseHitCode(doc, grip), 1);
    page::STrackPoseRot tracker(tool);
    const pagetest::GestureResults r = Run(tracker, 0, {grip, {grip.x + 10, grip.y - 15}, {grip.x + 30, grip.y - 40}});
    EXPECT_EQ(r.down, 1);
    EXPECT_EQ(r.up, 1);
    ASSERT_NE(dynamic_cast<page::SComChangeAnim*>(doc.LastGroupCommand()), nullptr);
    const platform::Image posed = pagetest::DrawPage(doc);
    pagetest::Keep(posed, tool == page::kToolPoseRotate ? "figure-turned-forearm" : "figure-pulled-forearm");
    EXPECT_GT(pagetest::PixelsDiffering(still, posed), 100);

    ASSERT_GE(doc.Commands().UndoGroup(), 0);
    EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
    EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), still), 0);
    ASSERT_GE(doc.Commands().RedoGroup(), 0);
    EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), posed), 0);
    ASSERT_GE(doc.Commands().UndoGroup(), 0);
  }
}

// While a skeleton tool drags, the figure follows the mouse: the window
// drawn after each step shows the limb where the step took it, and each
// step renders the figure's picture once, for that drawing.
TEST_F(FigureTracks, TheLimbFollowsEveryDragStepWithOneRenderEach) {
  for (const int tool : {page::kToolPoseRotate, page::kToolPoseMove}) {
    SCOPED_TRACE(tool);
    figure_->flags |= page::kObjEditing;
    facade::KxLibV& figureView = pagetest::ViewOf(*figure_);
    const POINT grip = OnBone({78, 140});
    page::STrackPoseRot tracker(tool);
    ASSERT_EQ(tracker.Init(&doc, &view, {0, 0, 400, 400}), 0);
    ASSERT_EQ(tracker.OnButtonDown(0, grip.x, grip.y), 1);
    const auto drawWindow = [&] {
      EXPECT_EQ(view.Draw(nullptr, doc, {0, 0, 420, 420}, page::kDrawScreen), 0);
      return view.image;
    };
    const platform::Image still = drawWindow();
    std::vector<platform::Image> steps;
    for (int step = 1; step <= 40; ++step) {
      const int rendersBefore = figureView.GetRenderCount();
      ASSERT_EQ(tracker.OnMouseMove(0, grip.x + step, grip.y - step), 1);
      steps.push_back(drawWindow());
      EXPECT_EQ(figureView.GetRenderCount() - rendersBefore, 1) << "step " << step;
    }
    // The same point again moves nothing and renders nothing.
    const int rendersBefore = figureView.GetRenderCount();
    ASSERT_EQ(tracker.OnMouseMove(0, grip.x + 40, grip.y - 40), 1);
    EXPECT_EQ(pagetest::PixelsDiffering(drawWindow(), steps.back()), 0);
    EXPECT_EQ(figureView.GetRenderCount(), rendersBefore);
    pagetest::Keep(steps[19], tool == page::kToolPoseRotate ? "figure-turning-mid-drag" : "figure-pulling-mid-drag");
    EXPECT_GT(pagetest::PixelsDiffering(still, steps.front()), 0) << "the first step shows";
    EXPECT_GT(pagetest::PixelsDiffering(steps.front(), steps[19]), 50);
    EXPECT_GT(pagetest::PixelsDiffering(steps[19], steps.back()), 50);
    // The release keeps the picture of the last step.
    ASSERT_EQ(tracker.OnButtonUp(0, grip.x + 40, grip.y - 40), 1);
    tracker.OnEnd();
    EXPECT_LT(pagetest::PixelsDiffering(drawWindow(), steps.back()), 40);
    ASSERT_GE(doc.Commands().UndoGroup(), 0);
  }
}

// A drag step measures the figure's pose handles and its redraw draws
// them again without reading the scene twice: what the window shows after
// each step is what a fresh reading draws, also when the figure changed
// between the step and its redraw.
TEST_F(FigureTracks, TheHandlesADragStepDrawsAreThoseOfTheFigureAsItStands) {
  page::STrackPoseRot press(page::kToolPoseRotate);
  ASSERT_EQ(Run(press, 0, {Win(200, 200)}).down, 1);
  ASSERT_TRUE(figure_->IsSelected() && (figure_->flags & page::kObjEditing));
  view.settings.tool = page::kToolPoseRotate;
  facade::KxLibV& figureView = pagetest::ViewOf(*figure_);
  const auto drawWindow = [&] {
    EXPECT_EQ(view.Draw(nullptr, doc, {0, 0, 420, 420}, page::kDrawScreen), 0);
    return view.image;
  };
  const auto handles = [&] {
    const std::span<page::SCtlp> h = figure_->GetHandles(1.0);
    return std::vector<page::SCtlp>(h.begin(), h.end());
  };
  const auto sameHandles = [](const std::vector<page::SCtlp>& a, const std::vector<page::SCtlp>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const page::SCtlp& x, const page::SCtlp& y) {
      return x.x == y.x && x.y == y.y && x.kind == y.kind && x.visible == y.visible;
    });
  };
  // What happens between a step and the window's redraw of it.
  struct Between {
    const char* what;
    std::function<void(POINT)> run;
  } const cases[] = {
      {"nothing", [](POINT) {}},
      {"another step straight on the figure",
       [&](POINT at) { figure_->DragPose(view.PageToFigureLocal(*figure_, {at.x + 25, at.y + 20})); }},
      {"a camera turn",
       [&](POINT) {
         int h = 0, v = 0, lens = 0, zoom = 0;
         double x = 0, y = 0, z = 0;
         figureView.GetCameraSettings(h, v, lens, zoom, x, y, z);
         figureView.SetCameraSettings(h + 20, v + 10, lens, zoom, x, y, z);
       }},
  };
  for (const Between& between : cases) {
    SCOPED_TRACE(between.what);
    const POINT grip = OnBone({78, 140});
    page::STrackPoseRot tracker(page::kToolPoseRotate);
    ASSERT_EQ(tracker.Init(&doc, &view, {0, 0, 400, 400}), 0);
    ASSERT_EQ(tracker.OnButtonDown(0, grip.x, grip.y), 1);
    const std::vector<page::SCtlp> before = handles();
    for (int step = 1; step <= 3; ++step) {
      const POINT to{grip.x + 12 * step, grip.y - 9 * step};
      ASSERT_EQ(tracker.OnMouseMove(0, to.x, to.y), 1);
      between.run(to);
      const platform::Image drawn = drawWindow();
      // The hold is spent: the next reading is fresh.
      EXPECT_EQ(pagetest::PixelsDiffering(drawWindow(), drawn), 0) << "step " << step;
      const std::vector<page::SCtlp> fresh = handles();
      EXPECT_FALSE(sameHandles(fresh, before)) << "step " << step;
      // A step's own reading handed to a request straight after it.
      ASSERT_EQ(tracker.OnMouseMove(0, to.x + 3, to.y + 2), 1);
      between.run({to.x + 3, to.y + 2});
      const std::vector<page::SCtlp> held = handles();
      EXPECT_TRUE(sameHandles(held, handles())) << "step " << step;
    }
    ASSERT_EQ(tracker.OnButtonUp(0, grip.x, grip.y), 1);
    tracker.OnEnd();
    ASSERT_GE(doc.Commands().UndoGroup(), 0);
  }
}

// A figure without an animation gets one for the drag; one undo takes it
// away again with every joint exactly as it stood, so the page's bytes come
// back, and redo draws the pose again.
TEST_F(FigureTracks, UndoingADragOnAFigureWithoutAnimationGivesThePageBytesBack) {
  engine::MDocObj& scene = *pagetest::Figure3DOf(*figure_).GetScene()->GetScene();
  ASSERT_EQ(scene.CurrentAnimations().Count(), 0);
  figure_->flags |= page::kObjEditing;
  const std::string before = pagetest::PageBytes(doc);
  const platform::Image still = pagetest::DrawPage(doc);
  const POINT grip = OnBone({78, 140});
  page::STrackPoseRot tracker(page::kToolPoseRotate);
  const pagetest::GestureResults r = Run(tracker, 0, {grip, {grip.x + 10, grip.y - 15}, {grip.x + 30, grip.y - 40}});
  ASSERT_EQ(r.up, 1);
  ASSERT_NE(dynamic_cast<page::SComChangeAnim*>(doc.LastGroupCommand()), nullptr);
  EXPECT_EQ(scene.CurrentAnimations().Count(), 1);
  const platform::Image posed = pagetest::DrawPage(doc);
  EXPECT_GT(pagetest::PixelsDiffering(still, posed), 100);
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_GE(doc.Commands().UndoGroup(), 0);
    EXPECT_EQ(scene.CurrentAnimations().Count(), 0);
    EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
    ASSERT_GE(doc.Commands().RedoGroup(), 0);
    EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), posed), 0);
  }
}

// A pose dropped from the library, then several rotate and move drags on
// different bones in a row, another drop among them: undoing them
// all gives the starting page back, and redoing them all draws each pose
// again as the drag left it, the pose-rotate drags included.
TEST_F(FigureTracks, RedoingASequenceOfDragsGivesEachPoseBack) {
  figure_->flags |= page::kObjEditing;
  const platform::Image still = pagetest::DrawPage(doc);
  // Grips near a joint take the ring there, which turns a bone about its
  // own axis: what the frame-0 keys alone did not give back.
  struct Step {
    int tool;
    SPoint bone;
    double along;
    int dx, dy;
  } steps[] = {{page::kToolPoseRotate, {78, 140}, 0.3, 30, -40}, {page::kToolPoseRotate, {60, 100}, 0.3, -20, 25},
               {page::kToolPoseMove, {108, 218}, 0.3, 40, 0},    {page::kToolPoseRotate, {70, 60}, 0.05, 25, 10},
               {page::kToolPoseRotate, {70, 90}, 0.05, 20, -12}, {page::kToolPoseRotate, {70, 180}, 0.3, -30, 0},
               {page::kToolPoseRotate, {78, 140}, 0.05, -15, 30}};
  std::vector<platform::Image> after;
  std::vector<std::string> afterBytes;
  pagetest::ScopedDropHooks hooks;
  const auto dropWalk = [&] {
    page::PnGlobal::Get().pendingLibPath = testsupport::FigureDataFile("anim_walk.z4e");
    bool resetTool = false;
    std::unique_ptr<page::STrack> drop = page::MakeTracker(page::kToolLibDrag, doc, view, {0, 0}, nullptr, resetTool);
    ASSERT_NE(drop, nullptr);
    ASSERT_EQ(drop->Init(&doc, &view, {0, 0, 600, 600}), 0);
    ASSERT_EQ(drop->OnButtonDown(0, 0, 0), 0);
    const POINT at = view.PageToScreen(page::SPoint(200, 200 - figure_->placement.height * 0.15));
    drop->OnMouseMove(0, at.x, at.y);
    ASSERT_EQ(drop->OnButtonUp(0, at.x, at.y), 1);
    after.push_back(pagetest::DrawPage(doc));
    afterBytes.push_back(pagetest::PageBytes(doc));
  };
  dropWalk();
  int n = 0;
  for (const Step& s : steps) {
    if (n++ == 3) dropWalk();
    const POINT grip = OnBone(s.bone, s.along);
    page::STrackPoseRot tracker(s.tool);
    const pagetest::GestureResults r =
        Run(tracker, 0, {grip, {grip.x + s.dx / 3, grip.y + s.dy / 3}, {grip.x + s.dx, grip.y + s.dy}});
    ASSERT_EQ(r.up, 1);
    after.push_back(pagetest::DrawPage(doc));
    afterBytes.push_back(pagetest::PageBytes(doc));
    EXPECT_GT(pagetest::PixelsDiffering(after[after.size() - 2], after.back()), 20);
  }
  for (std::size_t i = 0; i < after.size(); ++i) ASSERT_GE(doc.Commands().UndoGroup(), 0);
  EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), still), 0);
  for (std::size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_GE(doc.Commands().RedoGroup(), 0);
    const platform::Image redone = pagetest::DrawPage(doc);
    if (pagetest::PixelsDiffering(redone, after[i]) != 0) {
      pagetest::Keep(after[i], "redo-sequence-dragged-" + std::to_string(i));
      pagetest::Keep(redone, "redo-sequence-redone-" + std::to_string(i));
    }
    EXPECT_EQ(pagetest::PixelsDiffering(redone, after[i]), 0);
    EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), afterBytes[i]));
  }
}

// A press on a bone that does not move it makes no step, so it may not
// change the page either: the animation keeping the figure's state made
// for it goes again.
TEST_F(FigureTracks, APressOnABoneWithoutADragLeavesThePageAsItWas) {
  engine::MDocObj& scene = *pagetest::Figure3DOf(*figure_).GetScene()->GetScene();
  figure_->flags |= page::kObjEditing;
  const std::string before = pagetest::PageBytes(doc);
  const POINT grip = OnBone({78, 140});
  page::STrackPoseRot tracker(page::kToolPoseRotate);
  const pagetest::GestureResults r = Run(tracker, 0, {grip});
  EXPECT_EQ(r.down, 1);
  EXPECT_EQ(r.up, 1);
  EXPECT_EQ(doc.LastGroupCommand(), nullptr);
  EXPECT_EQ(scene.CurrentAnimations().Count(), 0);
  EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
}

// A point of the page well inside the figure's shirt: clearly blue, with
// blue around it.
bool ShirtPoint(const platform::Image& page, int& x, int& y) {
  const auto blue = [&](int u, int v) {
    const platform::Bgra p = page.GetBgra(u, v);
    return p.a != 0 && p.b > p.g + 30 && p.b > p.r + 30;
  };
  for (y = 3; y + 3 < page.Height(); ++y)
    for (x = 3; x + 3 < page.Width(); ++x)
      if (blue(x, y) && blue(x - 3, y) && blue(x + 3, y) && blue(x, y - 3) && blue(x, y + 3)) return true;
  return false;
}

// The eyedropper takes the colour of the shirt under the point into the
// bar, changing nothing; the bucket paints the shirt with the bar's colour
// as one step, whose undo gives the page back byte for byte and redo the
// painted figure again.
TEST_F(FigureTracks, TheEyedropperReadsAndTheBucketPaintsTheFiguresColourAsOneUndoableStep) {
  pagetest::ScopedColourBar bar(0);
  const std::string before = pagetest::PageBytes(doc);
  const platform::Image dressed = pagetest::DrawPage(doc);
  int x = 0, y = 0;
  ASSERT_TRUE(ShirtPoint(dressed, x, y));

  page::STrackSpoitBucket dropper(page::kToolEyedropper);
  EXPECT_EQ(Run(dropper, 0, {Win(x, y)}).down, 1);
  const platform::COLORREF shirt = bar.colour;
  EXPECT_GT((shirt >> 16) & 0xFF, (shirt & 0xFF) + 60) << std::hex << shirt << ": blue";
  EXPECT_EQ(doc.Commands().GetCount(), 0);
  EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));

  bar.colour = platform::MakeRgb(220, 30, 30);
  page::STrackSpoitBucket bucket(page::kToolPaintBucket);
  EXPECT_EQ(Run(bucket, 0, {Win(x, y)}).down, 1);
  ASSERT_NE(dynamic_cast<page::SComChangeCol*>(doc.LastGroupCommand()), nullptr);
  const platform::Image painted = pagetest::DrawPage(doc);
  pagetest::Keep(painted, "figure-shirt-painted");
  const platform::Bgra p = painted.GetBgra(x, y);
  EXPECT_GT(p.r, p.b + 60) << "red now";
  EXPECT_EQ(Run(dropper, 0, {Win(x, y)}).down, 1);
  EXPECT_EQ(bar.colour, platform::MakeRgb(220, 30, 30)) << "the eyedropper reads the new colour";

  ASSERT_GE(doc.Commands().UndoGroup(), 0);
  EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
  EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), dressed), 0);
  ASSERT_GE(doc.Commands().RedoGroup(), 0);
  EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), painted), 0);
  ASSERT_GE(doc.Commands().UndoGroup(), 0);
  EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
}

}  // namespace figuretracktest
