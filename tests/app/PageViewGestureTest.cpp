// The page view's gestures, driven with a scripted tracker: the order of
// the tracker's calls, failures on press, move and release (reported once,
// the gesture's changes undone), the tool each gesture leaves, inputs that
// go on over several clicks, the inverted rubber bands, the hints, the
// arrow keys and the library request.
#include <gtest/gtest.h>

#include <QDialog>
#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/view/CPennetView.h"
#include "app/window/CPennetDoc.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SCommands.h"
#include "page/model/SDoc.h"
#include "page/model/SFigRect.h"
#include "platform/process/Hooks.h"
#include "support/FatalGuard.h"

namespace {

using Log = std::vector<std::string>;

// What the fake tracker answers and does; shared with the test.
struct TrackerScript {
  Log log;
  // The codes each tracker call returns. Tests set them to result constants to script failures, or
  // give the move a redraw level: 1 draws the scripted lines, and 7 is a level the view does not
  // know.
  int downRc = 0, moveRc = 0, upRc = 0;
  // The answers to IsContinuing and IsTextInput. rotation is copied into showedRotation on
  // release, which is what makes the view show the rotation hint.
  bool continuing = false, textInput = false, rotation = false;
  // Hooks run on the tracker's document before the scripted code is returned, so a failing call
  // arrives with its changes already made. This lets tests check that those changes are undone.
  std::function<void(page::SDoc&)> onDown, onMove, onUp;
  // Installed as the tracker's lines on every move, replacing rather than appending. The view
  // draws them as rubber bands.
  std::vector<page::STLine> moveLines;
  // Incremented only by the fixture's factory. The factory in the library-while-gesture test
  // counts tools but not made.
  int made = 0;
  std::vector<int> tools;  // the tool of each tracker made
};

// Records each call by name in the shared script's log, so tests can compare the whole call order.
// The script's return codes and hooks decide how the gesture goes.
class FakeTracker : public page::STrack {
 public:
  // Holds a reference to the script, so the script must outlive every tracker the view keeps.
  explicit FakeTracker(TrackerScript& script) : s_(script) {}
  int Init(page::SDoc* d, page::SView* v, const platform::RECT& r) override {
    s_.log.push_back("Init");
    // Still defers to the base Init, so the tracker is set up as a real one would be.
    return STrack::Init(d, v, r);
  }
  int OnButtonDown(unsigned, int, int) override {
    s_.log.push_back("Down");
    if (s_.onDown) s_.onDown(*doc);
    return s_.downRc;
  }
  int OnMouseMove(unsigned, int, int) override {
    s_.log.push_back("Move");
    if (s_.onMove) s_.onMove(*doc);
    lines = s_.moveLines;
    return s_.moveRc;
  }
  // Logged so tests can pin down where the view refreshes the cursor: in the first test, twice
  // between Down and Move.
  void UpdateCursor() override { s_.log.push_back("Cursor"); }
  int OnButtonUp(unsigned, int, int) override {
    s_.log.push_back("Up");
    if (s_.onUp) s_.onUp(*doc);
    showedRotation = s_.rotation;
    return s_.upRc;
  }
  // A gesture that completes normally ends here. A continuing input ends with Finish instead, on
  // Enter, a double click or a library request.
  int OnEnd() override {
    s_.log.push_back("End");
    return 0;
  }
  bool IsContinuing() const override { return s_.continuing; }
  void Finish() override { s_.log.push_back("Finish"); }
  bool IsTextInput() const override { return s_.textInput; }

 private:
  TrackerScript& s_;
};

// Hint dialogs counted, shape editors recorded, every dialog cancelled.
class CountingDialogs : public app::ViewDialogs {
 public:
  using ViewDialogs::Run;
  // Each hint shown is counted and accepted.
  int Run(app::CHintDialog&) override {
    ++hints;
    return QDialog::Accepted;
  }
  // Records the id of the object whose editor was opened, then cancels it.
  int EditShape(page::SObj& object, QWidget*, const std::function<void()>&) override {
    edited.push_back(object.id);
    return QDialog::Rejected;
  }
  int hints = 0;
  std::vector<int> edited;
};

// Each test starts with one rectangle placed at (100, 80), size 60 by 40. A factory hands every
// press a FakeTracker for whatever tool is asked. Hooks and globals are reset around each test.
class PageViewGesture : public ::testing::Test {
 protected:
  PageViewGesture() {
    // Installs the failing fatal hook. The unknown-level test expects a std::runtime_error under
    // ExpectFatal.
    oldFatal_ = platform::SetFatalHook(testsupport::FailingFatalHook());
    // Collects each reported message and answers OK, so failure reports are counted without
    // showing a dialog.
    oldMessage_ = platform::SetMessageHook([this](const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return platform::kIdOk;
    });
    // Both warning prefs start at 0, so no hint shows unless a test raises one. The hint test sets
    // mApplyWarn to 1.
    global.toolNumber = 0;
    global.prefs->m3DRotWarn = 0;
    global.prefs->mApplyWarn = 0;
    auto rect = std::make_unique<page::SObj>();
    rect->SetFig(std::make_unique<page::SFigRect>(), false);
    page::PropSCVal place;
    place.x = 100, place.y = 80, place.width = 60, place.height = 40;
    rect->ApplyPropSC(place, false);
    rectId = sdoc().AddObject(std::move(rect), -1, -1);
    view.resize(400, 300);
    view.OnInitialUpdate();
    // Ignores position, scroller and the reset flag. It logs the tool asked for and returns a new
    // fake sharing the fixture's script.
    view.SetTrackerFactory([this](int tool, page::SDoc&, page::SView&, platform::POINT, page::STrackScroller*,
                                  bool&) -> std::unique_ptr<page::STrack> {
      ++script.made;
      script.tools.push_back(tool);
      return std::make_unique<FakeTracker>(script);
    });
    auto counting = std::make_unique<CountingDialogs>();
    dialogs = counting.get();
    view.SetDialogs(std::move(counting));
  }
  // PnGlobal::Get is shared by every test, so the tool, the pending library request and the active
  // view are reset here.
  ~PageViewGesture() override {
    platform::SetFatalHook(oldFatal_);
    platform::SetMessageHook(oldMessage_);
    global.toolNumber = 0;
    global.pendingLibRequest = 0;
    global.pendingLibApply = 0;
    global.activeView = nullptr;
  }

  page::SDoc& sdoc() { return doc.GetSDoc(); }
  double RectX() { return sdoc().FindObjectById(rectId)->placement.x; }
  double RectY() { return sdoc().FindObjectById(rectId)->placement.y; }
  // The gesture's own changes: the rectangle selected and moved.
  static void SelectAndMove(page::SDoc& d) {
    // Select all, then move 30 to the right. The rectangle goes from x 100 to 130, so a test
    // reading 100 afterwards shows the move was undone.
    d.Execute(std::make_unique<page::SComSelectAll>(&d, true));
    d.Execute(std::make_unique<page::SComMoveObj>(&d, 30, 0, false));
  }
  // The default point (50, 50) lies outside the rectangle, which spans x 100 to 160 and y 80 to
  // 120.
  void Click(int x = 50, int y = 50) {
    view.OnLButtonDown(0, x, y);
    view.OnLButtonUp(0, x, y);
  }

  page::PnGlobal& global = page::PnGlobal::Get();
  app::CPennetDoc doc;
  app::CPennetView view{doc};
  TrackerScript script;
  CountingDialogs* dialogs = nullptr;
  std::vector<std::string> messages;
  int rectId = -1;

 private:
  platform::FatalHook oldFatal_;
  platform::MessageHook oldMessage_;
};

TEST_F(PageViewGesture, FeedsTheTrackerInTheGesturesOrder) {
  global.toolNumber = 4;
  view.OnLButtonDown(0, 20, 30);
  view.OnMouseMove(0, 40, 50);
  view.OnLButtonUp(0, 40, 50);
  // Cursor is logged twice between the press and the move. There is one Init and one End for the
  // single tracker.
  EXPECT_EQ(script.log, (Log{"Init", "Down", "Cursor", "Cursor", "Move", "Up", "End"}));
  EXPECT_EQ(script.tools, (std::vector<int>{4}));
  EXPECT_EQ(view.GetTracker(), nullptr);
}

TEST_F(PageViewGesture, AFailedPressIsReportedOnceUndoneAndSelectsTheSelectTool) {
  global.toolNumber = 4;
  script.onDown = SelectAndMove;
  // The press fails: its one report is the only message, its select-and-move is undone with
  // nothing left to undo, and tool 4 gives way to the select tool 0.
  script.downRc = page::kResultCannotOpen;
  view.OnLButtonDown(0, 20, 30);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(RectX(), 100);
  EXPECT_FALSE(sdoc().HasSelection());
  EXPECT_EQ(global.toolNumber, 0);
  EXPECT_EQ(view.GetTracker(), nullptr);
  EXPECT_FALSE(sdoc().Commands().CanUndo());
}

// A drag that fails half way leaves nothing of what it did, and says so.
TEST_F(PageViewGesture, AFailedMoveIsReportedOnceAndUndoneKeepingTheTool) {
  global.toolNumber = 9;
  script.onMove = SelectAndMove;
  // A failing move drops the tracker but keeps tool 9.
  script.moveRc = page::kResultNoMemory;
  view.OnLButtonDown(0, 20, 30);
  view.OnMouseMove(0, 60, 30);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(RectX(), 100);
  EXPECT_FALSE(sdoc().HasSelection());
  EXPECT_EQ(view.GetTracker(), nullptr);
  EXPECT_EQ(global.toolNumber, 9);
  // The release after it finds no tracker.
  view.OnLButtonUp(0, 60, 30);
  // The log still ends with Move, so the release reached no tracker.
  EXPECT_EQ(script.log.back(), "Move");
}

TEST_F(PageViewGesture, AFailedReleaseIsReportedOnceUndoneAndFallsBack) {
  global.toolNumber = 15;
  script.onUp = SelectAndMove;
  // The release fails, and tool 15 still falls back to 16 as it does after a normal end. No End is
  // logged.
  script.upRc = page::kResultOffShape;
  Click();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(RectX(), 100);
  EXPECT_EQ(global.toolNumber, 16);
  EXPECT_EQ(std::count(script.log.begin(), script.log.end(), "End"), 0);
}

TEST_F(PageViewGesture, EachToolFallsBackToItsToolWhenItsGestureEnds) {
  struct Case {
    int tool, after;
  };
  // Tools 9, 10, 13, 14 and 102 stay selected, 15 becomes 16, and every other listed tool goes
  // back to 0.
  const Case cases[] = {{0, 0},  {1, 0},   {2, 0},   {4, 0},   {8, 0},     {9, 9},     {10, 10},
                        {11, 0}, {12, 0},  {13, 13}, {14, 14}, {15, 16},   {16, 0},    {100, 0},
                        {101, 0}, {103, 0}, {102, 102}};
  // Each Click builds a fresh fake, since the default script is not continuing.
  for (const Case& c : cases) {
    global.toolNumber = c.tool;
    Click();
    EXPECT_EQ(global.toolNumber, c.after) << "tool " << c.tool;
  }
}

// Space held makes the hand whatever the tool, and leaves the tool alone.
TEST_F(PageViewGesture, SpaceHeldMakesTheHandAndKeepsTheTool) {
  global.toolNumber = 4;
  view.SetSpaceHeld(true);
  Click();
  view.SetSpaceHeld(false);
  // The factory is asked for the hand tool instead of tool 4.
  EXPECT_EQ(script.tools, (std::vector<int>{page::kToolHand}));
  EXPECT_EQ(global.toolNumber, 4);
}

TEST_F(PageViewGesture, APressWithoutTrackerMayResetTheToolAndClearsTheLibraryRequest) {
  view.SetTrackerFactory([](int, page::SDoc&, page::SView&, platform::POINT, page::STrackScroller*,
                            bool& resetTool) -> std::unique_ptr<page::STrack> {
    // No tracker is made, but resetTool is raised. Tool 100 goes to 0, both library fields are
    // cleared, and no message is reported.
    resetTool = true;
    return nullptr;
  });
  global.toolNumber = 100;
  global.pendingLibRequest = page::PnGlobal::kLibInsert;
  global.pendingLibApply = 1;
  Click();
  EXPECT_EQ(global.toolNumber, 0);
  EXPECT_EQ(global.pendingLibRequest, 0);
  EXPECT_EQ(global.pendingLibApply, 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(PageViewGesture, AContinuingInputTakesTheNextPressAndEndsOnEnterOrDoubleClick) {
  for (const bool byEnter : {true, false}) {
    // Each round starts from a fresh script, since the previous round's tracker is already gone.
    script = TrackerScript();
    script.continuing = true;
    global.toolNumber = 7;
    Click(10, 10);
    ASSERT_NE(view.GetTracker(), nullptr);
    // The second click goes to the same tracker: one tracker made, two Downs, and no End.
    Click(60, 10);
    EXPECT_EQ(script.made, 1);
    EXPECT_EQ(std::count(script.log.begin(), script.log.end(), "Down"), 2);
    EXPECT_EQ(std::count(script.log.begin(), script.log.end(), "End"), 0);
    EXPECT_EQ(global.toolNumber, 7);
    if (byEnter)
      EXPECT_TRUE(view.OnKeyDown(Qt::Key_Return, 0));
    else
      view.OnLButtonDblClk(0, 60, 10);
    EXPECT_EQ(script.log.back(), "Finish");
    EXPECT_EQ(view.GetTracker(), nullptr);
    EXPECT_EQ(global.toolNumber, 0);
  }
}

// The window shows the lines inverted onto the page: inverting the same
// band again gives the page back.
TEST_F(PageViewGesture, RubberBandsInvertOntoTheWindowAndInvertBack) {
  // Copy of the window before the gesture, for comparison.
  const platform::Image page = view.ScreenImage();
  ASSERT_FALSE(page.IsNull());
  // Level 1 with a thick horizontal band at y 20 from x 10 to 300. Pixel (100, 20) lies on the
  // band.
  script.moveRc = 1;
  page::STLine band;
  band.kind = page::STLine::kThickLine;
  band.x1 = 10, band.y1 = 20, band.x2 = 300, band.y2 = 20;
  script.moveLines = {band};
  view.OnLButtonDown(0, 10, 20);
  view.OnMouseMove(0, 300, 20);
  const platform::Image& shown = view.ScreenImage();
  ASSERT_EQ(shown.SizeBytes(), page.SizeBytes());
  EXPECT_NE(std::memcmp(shown.Bits(), page.Bits(), page.SizeBytes()), 0);
  EXPECT_NE(shown.GetBgra(100, 20), page.GetBgra(100, 20));
  // The same band is inverted a second time, so the window matches the copy byte for byte again.
  view.OnMouseMove(0, 300, 20);
  EXPECT_EQ(std::memcmp(view.ScreenImage().Bits(), page.Bits(), page.SizeBytes()), 0);
}

TEST_F(PageViewGesture, AnUnknownRedrawLevelIsABrokenInvariant) {
  // 7 is not a known redraw level, so the move goes to the fatal hook.
  script.moveRc = 7;
  view.OnLButtonDown(0, 10, 20);
  testsupport::ExpectFatal expected;
  EXPECT_THROW(view.OnMouseMove(0, 30, 20), std::runtime_error);
}

// One click shows two hints: rotation, from the released tracker, and the apply hint. m3DRotWarn
// goes from 0 to 1 and mApplyWarn from 1 to 2, so the second click shows none.
TEST_F(PageViewGesture, TheRotationAndPersonHintsShowOnce) {
  script.rotation = true;
  global.prefs->mApplyWarn = 1;
  Click();
  EXPECT_EQ(dialogs->hints, 2);
  EXPECT_EQ(global.prefs->m3DRotWarn, 1);
  EXPECT_EQ(global.prefs->mApplyWarn, 2);
  Click();
  EXPECT_EQ(dialogs->hints, 2);
}

TEST_F(PageViewGesture, ANewTextFrameOpensItsEditor) {
  global.toolNumber = 5;
  script.textInput = true;
  int made = -1;
  // The release adds a text input object from (10, 10) to (110, 60) and selects only it. Its id is
  // kept to match against the editor opened.
  script.onUp = [&made](page::SDoc& d) {
    made = d.AddObject(page::SDoc::MakeInputObject(page::kInputText, {10, 10}, {110, 60}, 0, d.Root().props2D), -1,
                       -1);
    d.SelectOnly(d.FindObjectById(made));
  };
  script.upRc = 1;
  Click();
  EXPECT_EQ(dialogs->edited, (std::vector<int>{made}));
  EXPECT_EQ(global.toolNumber, 0);
}

TEST_F(PageViewGesture, ArrowKeysMoveTheSelectionOneUndoStepEach) {
  sdoc().SelectOnly(sdoc().FindObjectById(rectId));
  // Left moves x 1 step, from 100 to 99. Shift+Down moves y 10 steps, from 80 to 90.
  EXPECT_TRUE(view.OnKeyDown(Qt::Key_Left, 0));
  EXPECT_TRUE(view.OnKeyDown(Qt::Key_Down, page::kTrackShift));
  EXPECT_EQ(RectX(), 99);
  EXPECT_EQ(RectY(), 90);
  EXPECT_TRUE(doc.IsModified());
  // Each key made its own undo group. The first undo restores y and the second restores x.
  ASSERT_EQ(sdoc().Commands().UndoGroup(), 0);
  EXPECT_EQ(RectX(), 99);
  EXPECT_EQ(RectY(), 80);
  ASSERT_EQ(sdoc().Commands().UndoGroup(), 0);
  EXPECT_EQ(RectX(), 100);
  // A key the view does not handle returns false.
  EXPECT_FALSE(view.OnKeyDown(Qt::Key_A, 0));
}

// A request of the library is served by the active page only, as a click.
TEST_F(PageViewGesture, TheLibraryRequestGoesToTheActivePageOnly) {
  app::CPennetDoc otherDoc;
  app::CPennetView other(otherDoc);
  other.OnInitialUpdate();
  global.activeView = &other;
  global.pendingLibRequest = page::PnGlobal::kLibApply;
  global.pendingLibApply = 1;
  // The view is not active, so nothing is made and the request stays pending.
  view.OnTimer();
  EXPECT_EQ(script.made, 0);
  EXPECT_EQ(global.pendingLibRequest, page::PnGlobal::kLibApply);
  global.activeView = &view;
  view.OnTimer();
  // Served as a click with the library-apply tool: press and release on one tracker, ending with
  // End, and the tool back to 0.
  EXPECT_EQ(script.tools, (std::vector<int>{page::kToolLibApply}));
  EXPECT_EQ(script.log, (Log{"Init", "Down", "Cursor", "Up", "End"}));
  EXPECT_EQ(global.pendingLibRequest, 0);
  EXPECT_EQ(global.toolNumber, 0);
}

// A library request while a gesture runs: a click-by-click input is
// finished first (the request's press is none of its points), a gesture
// the mouse still holds keeps the request waiting for its release.
TEST_F(PageViewGesture, ALibraryRequestWaitsForTheGestureInProgressOrFinishesIt) {
  global.activeView = &view;
  // Only the drawing tool's input goes on over several clicks.
  view.SetTrackerFactory([this](int tool, page::SDoc&, page::SView&, platform::POINT, page::STrackScroller*,
                                bool&) -> std::unique_ptr<page::STrack> {
    script.tools.push_back(tool);
    // Once the library tool's tracker is made, continuing turns false, so that tracker ends with
    // End.
    script.continuing = script.continuing && tool == page::kToolPolyline;
    return std::make_unique<FakeTracker>(script);
  });
  for (const bool continuing : {true, false}) {
    SCOPED_TRACE(continuing ? "click by click" : "held");
    script = TrackerScript();
    script.continuing = continuing;
    global.toolNumber = continuing ? page::kToolPolyline : page::kToolRect;
    view.OnLButtonDown(0, 60, 60);
    if (continuing) view.OnLButtonUp(0, 60, 60);
    ASSERT_NE(view.GetTracker(), nullptr);
    global.pendingLibRequest = page::PnGlobal::kLibInsert;
    global.pendingLibApply = 1;
    view.OnTimer();
    if (continuing) {
      // The click-by-click input is finished before the library press starts its own tracker.
      EXPECT_EQ(script.log, (Log{"Init", "Down", "Cursor", "Up", "Finish", "Init", "Down", "Cursor", "Up", "End"}));
      EXPECT_EQ(script.tools, (std::vector<int>{page::kToolPolyline, page::kToolLibOpen}));
    } else {
      // The held gesture gets no library press. The request waits until the release and the next
      // timer.
      EXPECT_EQ(script.log, (Log{"Init", "Down", "Cursor"}));
      EXPECT_EQ(global.pendingLibRequest, page::PnGlobal::kLibInsert);
      view.OnLButtonUp(0, 70, 70);
      view.OnTimer();
      EXPECT_EQ(script.tools, (std::vector<int>{page::kToolRect, page::kToolLibOpen}));
    }
    // Either way the request ends cleared, with no tracker left.
    EXPECT_EQ(global.pendingLibRequest, page::PnGlobal::kLibNone);
    EXPECT_EQ(view.GetTracker(), nullptr);
  }
}

}  // namespace
