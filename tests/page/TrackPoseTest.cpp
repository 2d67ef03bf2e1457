// Posing figures with the skeleton tools, and the eyedropper and paint
// bucket on a figure's parts, on a stand-in figure shape.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "PageTestSupport.h"
#include "TrackTestSupport.h"
#include "page/model/PnGlobal.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SComFigure.h"
#include "page/model/SComs.h"
#include "page/tracks/STrackPose.h"

namespace {

using page::SObj;
using page::SPoint;
using platform::POINT;
using pagetest::PageBytes;

// Checks the pose tracker and the eyedropper and paint-bucket tracker against a figure that logs
// each call it gets and answers with values the tests set. The fixture puts that figure at (100,
// 100), 80 by 120, beside a plain rectangle at (220, 60). It installs a figure facade and a colour
// bar holding 0x00ABCDEF, and keeps a raw pointer to the figure after the page takes the shape.
// Each test feeds a press, moves and a release through Run. It then compares the tracker's
// answers, the figure's call log, the selection, the command list and the page bytes before and
// after undo.
POINT Offset(POINT p, int dx, int dy) { return {p.x + dx, p.y + dy}; }

// A figure whose posing and part colours the test steers: a press picks
// `partUnderPress`, a drag sets the pose from the local point, and the
// part under any point has the colour `partColour` (or the error there).
class PosableFigure : public pagetest::FakeFigureShape {
 public:
  // BeginPoseDrag returns this as the part hit by the press; tests set -1 to make every press on
  // the figure find no part.
  int partUnderPress = 2;
  // Returned by PickPartColor as the colour under the point; a case that stores an error code here
  // expects the same code back as the press result.
  int pickAnswer = 0x00336699;
  int poseHandleCode = 0;  // the pose handle under any point
  // Log appends to calls and points together, but "finish" has no point, so points.back() is the
  // point of the last call that carries one.
  std::vector<std::string> calls;
  std::vector<SPoint> points;

  // Copies the whole test figure, call logs and answers included, so a copy keeps behaving as this
  // class.
  std::unique_ptr<page::SFig> Clone() const override { return std::make_unique<PosableFigure>(*this); }
  // The tool number the tracker passes is logged in the call name, for example "begin 14" for
  // kToolPoseMove.
  int BeginPoseDrag(SPoint point, int tool, const page::Prop2DVal& /*V*/) override {
    Log("begin " + std::to_string(tool), point);
    return partUnderPress;
  }
  int HitTestPose(SPoint /*point*/, int /*tool*/, const page::Prop2DVal& /*V*/) override { return poseHandleCode; }
  int DragPose(SPoint point) override {
    Log("drag", point);
    // Ties the pose to the local x, so a test can tell which point the last drag delivered: a drag
    // at local x 12 gives pose 1012.
    pose = 1000 + static_cast<int>(point.x);
    return 0;
  }
  int EndPoseDrag(SPoint point) override {
    Log("end", point);
    return 0;
  }
  int FinishPoseDrag() override {
    calls.push_back("finish");
    return 0;
  }
  int PickPartColor(SPoint point, int& objectIndex, int& face) override {
    Log("pick", point);
    objectIndex = 4;
    face = 7;
    return pickAnswer;
  }

 private:
  void Log(const std::string& call, SPoint point) {
    calls.push_back(call);
    points.push_back(point);
  }
};

class FigureTrackTest : public pagetest::TrackTest {
 protected:
  FigureTrackTest() {
    page::PropSCVal P;
    P.x = 100, P.y = 100, P.width = 80, P.height = 120;
    auto shape = std::make_unique<PosableFigure>();
    // Taken before shape is moved into the page, since the unique_ptr is handed over on the next
    // line.
    figure = shape.get();
    person = &pagetest::AddShape(doc, std::move(shape), -1, P);
    box = &pagetest::AddRect(doc, -1, 220, 60, 40, 30);
  }

  pagetest::ScopedFigureFacade facade;
  // Starts at 0x00ABCDEF, the colour the bucket paints and the one every missed eyedropper press
  // must leave as it is.
  pagetest::ScopedColourBar bars{0x00ABCDEF};
  PosableFigure* figure = nullptr;
  SObj* person = nullptr;
  SObj* box = nullptr;
};

// ---- posing -------------------------------------------------------------------------

TEST_F(FigureTrackTest, TheFirstPressPutsTheFigureIntoPoseModeAlone) {
  // The box is selected first, so the test can see the press replace the selection with the figure
  // alone.
  pagetest::SelectExactly(doc, {box->id});
  page::STrackPoseRot tracker(page::kToolPoseRotate);
  const pagetest::GestureResults r = Run(tracker, 0, {Win(100, 100), Win(110, 100)});
  EXPECT_EQ(r.down, 1);
  EXPECT_EQ(r.moves, std::vector<int>{0}) << "the next press poses it";
  EXPECT_TRUE(person->flags & page::kObjEditing);
  EXPECT_EQ(pagetest::SelectedIds(doc), std::vector<int>{person->id});
  // Entering pose mode makes no call on the figure at all.
  EXPECT_EQ(figure->calls, std::vector<std::string>{});
  EXPECT_FALSE(doc.Commands().HasOpenGroup());
}

TEST_F(FigureTrackTest, DraggingAPartLeavesOneUndoablePoseChange) {
  // Already in pose mode, so the press goes to the figure's parts; handle code 3 sets the cursor
  // checked below.
  person->flags |= page::kObjEditing;
  figure->pose = 5;
  figure->poseHandleCode = 3;
  const std::string before = PageBytes(doc);
  page::STrackPoseRot tracker(page::kToolPoseMove);
  // Press, two moves and a release: both moves redraw, and the log shows one begin, one drag per
  // move, then end and finish.
  const pagetest::GestureResults r = Run(tracker, 0, {Win(100, 100), Win(104, 100), Win(112, 90)});
  EXPECT_EQ(r.down, 1);
  EXPECT_EQ(r.moves, (std::vector<int>{1, 1}));
  EXPECT_EQ(r.up, 1);
  EXPECT_EQ(r.cursors, std::vector<int>(3, 168)) << "the pose handle under the press sets the cursor";
  EXPECT_EQ(figure->calls, (std::vector<std::string>{"begin 14", "drag", "drag", "end", "finish"}));
  // Points reach the figure in its own frame, measured from its box's corner.
  const SPoint local = view.PageToFigureLocal(*person, Win(112, 90));
  EXPECT_EQ(figure->points.back(), local);
  const int posed = figure->pose;
  EXPECT_EQ(posed, 1000 + static_cast<int>(local.x));
  EXPECT_NE(dynamic_cast<page::SComChangeAnim*>(doc.LastGroupCommand()), nullptr);

  // Undo brings back the pose 5 set before the gesture and every page byte; redo brings back the
  // posed value.
  ASSERT_GE(doc.Commands().UndoGroup(), 0);
  EXPECT_EQ(figure->pose, 5);
  EXPECT_EQ(PageBytes(doc), before);
  ASSERT_GE(doc.Commands().RedoGroup(), 0);
  EXPECT_EQ(figure->pose, posed);
}

TEST_F(FigureTrackTest, APressOnAPartWithoutMovingChangesNothing) {
  person->flags |= page::kObjEditing;
  page::STrackPoseRot tracker;
  // A one-point path presses and releases at the same place, so no drag call happens; the default
  // tracker passes tool 13.
  const pagetest::GestureResults r = Run(tracker, 0, {Win(100, 100)});
  EXPECT_EQ(r.up, 1);
  EXPECT_EQ(figure->calls, (std::vector<std::string>{"begin 13", "end", "finish"}));
  // Not even a group marker reaches the command list when nothing moved.
  EXPECT_EQ(doc.Commands().GetCount(), 0);
}

TEST_F(FigureTrackTest, PressesThatFindNothingToPoseEndTheGesture) {
  // Each case sets pose mode on or off and what the press should return; for empty paper the box
  // is selected first so the deselection shows.
  struct Case {
    POINT press;
    bool posing;
    int down;
    std::vector<int> selectedAfter;
    const char* what;
  };
  const std::vector<Case> cases = {
      {Win(100, 100), true, 0, {}, "beside the parts of a figure being posed"},
      {Win(220, 60), false, 0, {}, "a shape without a figure"},
      {Win(280, 280), false, 1, {}, "empty paper deselects everything"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // -1 from BeginPoseDrag means no part lies under the press, even on the figure's own box.
    figure->partUnderPress = -1;
    figure->calls.clear();
    // Deselecting ends pose mode, so the selection comes first.
    pagetest::SelectExactly(doc, {});
    if (k.down == 1) pagetest::SelectExactly(doc, {box->id});
    // Sets or clears only the editing bit, keeping the object's other flags.
    person->flags = k.posing ? (person->flags | page::kObjEditing) : (person->flags & ~page::kObjEditing);
    const std::string before = PageBytes(doc);
    page::STrackPoseRot tracker;
    // A move of (10, 10) after the press must not redraw, and the release must return 0.
    const pagetest::GestureResults r = Run(tracker, 0, {k.press, Offset(k.press, 10, 10)});
    EXPECT_EQ(r.down, k.down);
    EXPECT_EQ(r.moves, std::vector<int>{0});
    EXPECT_EQ(r.up, 0);
    EXPECT_EQ(pagetest::SelectedIds(doc), k.selectedAfter);
    EXPECT_EQ(figure->pose, 0);
    // Only the presses that return 0 must leave every page byte untouched; the empty-paper press
    // changes the selection.
    if (k.down == 0) {
      EXPECT_EQ(PageBytes(doc), before);
    }
  }
}

TEST(PoseCursor, FollowsThePoseHandleUnderTheMouse) {
  struct Case {
    int tool, code, cursor;
  };
  // Tool, pose handle code and expected cursor for each case, as PoseCursorId maps them; code 8
  // gives -1.
  const std::vector<Case> cases = {{13, 0, 286}, {14, 0, 250}, {13, 1, 2018}, {14, 2, 169}, {13, 3, 168},
                                   {13, 4, 2019}, {14, 5, 2019}, {13, 6, 2021}, {14, 7, 2022}, {13, 8, -1}};
  for (const Case& k : cases) EXPECT_EQ(page::PoseCursorId(k.tool, k.code), k.cursor) << k.tool << " " << k.code;
}

// ---- eyedropper and paint bucket ----------------------------------------------------

TEST_F(FigureTrackTest, TheEyedropperPutsThePartColourIntoTheBar) {
  page::STrackSpoitBucket tracker(page::kToolEyedropper);
  const pagetest::GestureResults r = Run(tracker, 0, {Win(100, 100)});
  EXPECT_EQ(r.down, 1);
  // The figure's PickPartColor answer replaces the bar's 0x00ABCDEF, and no command is recorded
  // for it.
  EXPECT_EQ(bars.colour, 0x00336699u);
  EXPECT_EQ(doc.Commands().GetCount(), 0);
  // The pick point reaches the figure in its local frame, just as a pose drag's points do.
  EXPECT_EQ(figure->points.back(), view.PageToFigureLocal(*person, Win(100, 100)));
}

TEST_F(FigureTrackTest, ThePaintBucketPaintsThePartWithTheBarsColourAsOneUndoStep) {
  // A colour unlike the bar's, so both the painted value and the undo can be told apart.
  figure->colour = 0x00010203;
  const std::string before = PageBytes(doc);
  page::STrackSpoitBucket tracker(page::kToolPaintBucket);
  // The move after the press does not redraw and the release returns 0: the single press does the
  // painting.
  const pagetest::GestureResults r = Run(tracker, 0, {Win(100, 100), Win(120, 120)});
  EXPECT_EQ(r.down, 1);
  EXPECT_EQ(r.moves, std::vector<int>{0});
  EXPECT_EQ(r.up, 0);
  EXPECT_EQ(figure->colour, 0x00ABCDEFu);
  EXPECT_NE(dynamic_cast<page::SComChangeCol*>(doc.LastGroupCommand()), nullptr);
  ASSERT_GE(doc.Commands().UndoGroup(), 0);
  EXPECT_EQ(PageBytes(doc), before);
}

TEST_F(FigureTrackTest, ColourToolsReportMissesAndTheShapesOwnRefusals) {
  struct Case {
    int tool;
    POINT press;
    int pickAnswer;
    int result;
    const char* what;
  };
  // Two presses on empty paper, one on the rectangle, and one on the figure whose pick answer is
  // an error code the press must pass back unchanged.
  const std::vector<Case> cases = {
      {page::kToolEyedropper, Win(280, 280), 0, page::kResultOffShape, "empty paper"},
      {page::kToolPaintBucket, Win(280, 280), 0, page::kResultOffShape, "empty paper"},
      {page::kToolEyedropper, Win(220, 60), 0, -18, "a shape that is not 3D"},
      {page::kToolPaintBucket, Win(100, 100), page::kResultPatternPart, page::kResultPatternPart, "a pattern part"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    figure->pickAnswer = k.pickAnswer;
    const std::string before = PageBytes(doc);
    page::STrackSpoitBucket tracker(k.tool);
    const pagetest::GestureResults r = Run(tracker, 0, {k.press});
    EXPECT_EQ(r.down, k.result);
    // Every miss or refusal leaves the bar colour, the page bytes and the command list as they
    // were.
    EXPECT_EQ(bars.colour, 0x00ABCDEFu);
    EXPECT_EQ(PageBytes(doc), before);
    EXPECT_EQ(doc.Commands().GetCount(), 0);
  }
}

TEST_F(FigureTrackTest, APressOnASelectionHandleIsAMiss) {
  // Selected so its handles are shown and can be pressed.
  person->SetSelected(true);
  const POINT corner = HandleWin(*person, 3);
  page::STrackSpoitBucket tracker(page::kToolEyedropper);
  // A press on the handle reports kResultOffShape instead of a picked colour.
  EXPECT_EQ(Run(tracker, 0, {corner}).down, page::kResultOffShape);
}

}  // namespace
