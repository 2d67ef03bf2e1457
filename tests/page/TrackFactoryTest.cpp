// Which tracker a press of each tool makes, and which tool follows it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "EditTestSupport.h"
#include "PageTestSupport.h"
#include "TrackTestSupport.h"
#include "page/model/PnGlobal.h"
#include "page/model/SFigLine.h"
#include "page/tracks/STrackFactory.h"
#include "page/tracks/STrackInput.h"
#include "page/tracks/STrackLibDrop.h"
#include "page/tracks/STrackPose.h"
#include "page/tracks/STrackSelect.h"

namespace {

using platform::POINT;

// Stands in for the view's scrolling: it starts at the origin and hands back whatever position was
// last passed to ScrollTo.
class FakeScroller : public page::STrackScroller {
 public:
  POINT GetScrollPosition() const override { return position; }
  void ScrollTo(POINT p) override { position = p; }
  POINT position{0, 0};
};

class TrackFactoryTest : public pagetest::TrackTest {
 protected:
  // The library-drop test leaves a path in the program-wide globals, so it is cleared here;
  // otherwise a later test in the same process would see it.
  ~TrackFactoryTest() override { page::PnGlobal::Get().pendingLibPath.clear(); }

  // The tracker's type for a press of `tool` at `press`; void when none.
  std::type_index Made(int tool, POINT press, bool& resetTool, page::STrackScroller* scroller = nullptr) {
    // The factory may return no tracker, and it reports through `resetTool` whether the program
    // should go back to another tool.
    std::unique_ptr<page::STrack> tracker = page::MakeTracker(tool, doc, view, press, scroller, resetTool);
    // No tracker maps to typeid(void), so "nothing made" can be compared with a case's expected
    // type like any tracker type.
    if (!tracker) return typeid(void);
    const page::STrack& made = *tracker;
    // Taking typeid of the tracker object rather than of the unique_ptr is what lets the result
    // match the derived tracker types in the tables.
    return typeid(made);
  }
  // Always passes the fake scroller and expects the tool to be kept, so any case that should reset
  // the tool must call the four-argument form.
  std::type_index Made(int tool, POINT press = {300, 300}) {
    bool resetTool = false;
    const std::type_index made = Made(tool, press, resetTool, &scroller);
    EXPECT_FALSE(resetTool) << "tool " << tool;
    return made;
  }

  FakeScroller scroller;
};

// Each tool is pressed once at (300, 300); the table's last two entries expect no tracker at all.
TEST_F(TrackFactoryTest, EachDrawingAndFigureToolMakesItsTracker) {
  struct Case {
    int tool;
    std::type_index made;
  };
  const std::vector<Case> cases = {
      {page::kToolOutputFrame, typeid(page::STrackEDitRect)},
      {page::kToolLine, typeid(page::STrackInputLine)},
      {page::kToolOval, typeid(page::STrackInputOval)},
      {page::kToolRect, typeid(page::STrackInputRect)},
      {page::kToolText, typeid(page::STrackInputText)},
      {page::kToolArrowLine, typeid(page::STrackInputALine)},
      {page::kToolPolyline, typeid(page::STrackInputPoly)},
      {page::kToolPolygon, typeid(page::STrackInputPolygon)},
      {page::kToolFreeLine, typeid(page::STrackInputFree)},
      {page::kToolFreeArea, typeid(page::STrackInputFreegon)},
      {page::kToolPanelFrame, typeid(page::STrackInputTrim)},
      {page::kToolCutOutFrame, typeid(page::STrackInputTrimout)},
      {page::kToolPoseRotate, typeid(page::STrackPoseRot)},
      {page::kToolPoseMove, typeid(page::STrackPoseRot)},
      {page::kToolEyedropper, typeid(page::STrackSpoitBucket)},
      {page::kToolPaintBucket, typeid(page::STrackSpoitBucket)},
      {page::kToolHand, typeid(page::STrackHand)},
      {17, typeid(void)},
      {-1, typeid(void)},
  };
  // A failing case names its tool, because one loop runs all the cases.
  for (const Case& k : cases) EXPECT_EQ(Made(k.tool), k.made) << "tool " << k.tool;

  // The hand needs a scroll position to move.
  bool resetTool = false;
  // Without a scroller the hand makes no tracker, yet it still leaves the tool as it is.
  EXPECT_EQ(Made(page::kToolHand, {10, 10}, resetTool, nullptr), typeid(void));
  EXPECT_FALSE(resetTool);
}

TEST_F(TrackFactoryTest, TheSelectToolChoosesByWhatLiesUnderThePress) {
  // The box spans 100 to 160 across and 100 to 140 down; the line lies 100 to 160 across at 200
  // down.
  doc.SetPageSize(300, 300);
  page::SObj& box = pagetest::AddRect(doc, -1, 100, 100, 60, 40);
  page::PropSCVal line;
  line.x = 100, line.y = 200, line.width = 60, line.height = 10;
  page::SObj& stroke = pagetest::AddShape(doc, std::make_unique<page::SFigLine>(), -1, line);
  // Both shapes are selected before any press, so the handle cases aim at the handles of selected
  // shapes.
  box.SetSelected(true);
  stroke.SetSelected(true);

  struct Case {
    std::string where;
    POINT press;
    std::type_index made;
  };
  const std::vector<Case> cases = {
      {"empty page", Win(250, 20), typeid(page::STrackRectSelect)},
      {"body", Win(110, 105), typeid(page::STrackClickDrag)},
      {"corner handle", HandleWin(box, 0), typeid(page::STrackMagnify)},
      {"side handle", HandleWin(box, 7), typeid(page::STrackMagnify)},
      {"rotation handle", HandleWin(box, page::kRotationHandle), typeid(page::STrackRotate)},
      {"line end", HandleWin(stroke, page::SFigLine::kEndHandle), typeid(page::STrackSpCtrl)},
  };
  // Every case presses with the select tool; only where the press lands differs.
  for (const Case& k : cases) EXPECT_EQ(Made(page::kToolSelectObjects, k.press), k.made) << k.where;
}

TEST_F(TrackFactoryTest, LibraryDropsChooseByTheExtensionOfThePendingFile) {
  struct Case {
    std::string path;
    std::type_index made;
  };
  const std::vector<Case> cases = {
      {"/lib/pose/wave.z4e", typeid(page::STrackLibDropPose)},
      {"/lib/obj/chair.z4t", typeid(page::STrackLibDropObj)},
      {"/lib/text/line.TXT", typeid(page::STrackLibDropObj)},
      {"/lib/page/sample.z4g", typeid(page::STrackLibDropObj)},
      {"/lib/pic/sky.png", typeid(page::STrackLibDropObj)},
      {"/lib/pic/sky.Bmp", typeid(page::STrackLibDropObj)},
      {"/lib/pic/sky.gif", typeid(page::STrackLibDropObj)},
      {"/lib/pic/sky.jpg", typeid(page::STrackLibDropObj)},
      {"/lib/person/girl.z4h", typeid(page::STrackLibDropHuman)},
      {"/lib/tool/umbrella.z4i", typeid(page::STrackLibDropTool)},
  };
  // All three library tools must agree on every path. The ".TXT" and ".Bmp" cases show that
  // extensions are matched regardless of case.
  for (const int tool : {page::kToolLibDrag, page::kToolLibOpen, page::kToolLibApply}) {
    for (const Case& k : cases) {
      // The factory takes the pending path from the globals rather than as an argument, so it is
      // set before each press.
      page::PnGlobal::Get().pendingLibPath = k.path;
      EXPECT_EQ(Made(tool), k.made) << k.path << " tool " << tool;
    }
  }

  // A file kind that cannot be dropped makes nothing and sends the program
  // back to the select tool.
  for (const std::string path : {"/lib/readme.pdf", "/lib/noextension", ""}) {
    page::PnGlobal::Get().pendingLibPath = path;
    bool resetTool = false;
    // The four-argument form is used here without a scroller, because the two-argument form would
    // fail on the expected tool reset.
    EXPECT_EQ(Made(page::kToolLibDrag, {300, 300}, resetTool), typeid(void)) << path;
    EXPECT_TRUE(resetTool) << path;
  }
}

TEST_F(TrackFactoryTest, TheFollowingToolAfterAGesture) {
  struct Case {
    int tool, after;
  };
  const std::vector<Case> cases = {
      {page::kToolSelectObjects, page::kToolSelectObjects},
      {page::kToolOutputFrame, page::kToolSelectObjects},
      {page::kToolRect, page::kToolSelectObjects},
      {page::kToolPolygon, page::kToolSelectObjects},
      {page::kToolFreeLine, page::kToolFreeLine},
      {page::kToolFreeArea, page::kToolFreeArea},
      {page::kToolPanelFrame, page::kToolSelectObjects},
      {page::kToolCutOutFrame, page::kToolSelectObjects},
      {page::kToolPoseRotate, page::kToolPoseRotate},
      {page::kToolPoseMove, page::kToolPoseMove},
      {page::kToolEyedropper, page::kToolPaintBucket},
      {page::kToolPaintBucket, page::kToolSelectObjects},
      {page::kToolLibDrag, page::kToolSelectObjects},
      {page::kToolLibOpen, page::kToolSelectObjects},
      {page::kToolHand, page::kToolHand},
      {page::kToolLibApply, page::kToolSelectObjects},
  };
  // The freehand, pose and hand tools stay in use after a gesture, and the eyedropper hands over
  // to the paint bucket. Every other tool listed goes back to selecting objects.
  for (const Case& k : cases) EXPECT_EQ(page::FallbackTool(k.tool), k.after) << "tool " << k.tool;
}

}  // namespace
