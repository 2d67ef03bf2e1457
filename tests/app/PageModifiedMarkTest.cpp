// The page's modified mark against what saving would write: every gesture
// of every tool and every command of the page view, run through the view's
// own window code on a page opened from a file, leaves the page marked
// modified exactly when the page file it would save differs from the one
// opened; an undo back to that page clears the mark again. And a library
// request served while a click-by-click input goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "app/base/AppCommands.h"
#include "app/dialogs/CConvToPicDialog.h"
#include "app/dialogs/CGridDialog.h"
#include "app/dialogs/CImageSizeDialog.h"
#include "app/dialogs/CObjMoveDialog.h"
#include "app/dialogs/CSelectionMag.h"
#include "app/view/CPennetView.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSMainFrame.h"
#include "page/commands/SCommands.h"
#include "page/model/PnGlobal.h"
#include "page/model/SDoc.h"
#include "page/tracks/STrackFactory.h"
#include "page/view/SView.h"
#include "ShellTestSupport.h"

namespace {

using shelltest::SavedBytes;
using shelltest::ShellFixture;

// Every dialog a command opens answered with a change.
class ChangingDialogs : public app::ViewDialogs {
 public:
  int Run(app::CConvToPicDialog& dialog) override {
    dialog.dpi = 72;
    return QDialog::Accepted;
  }
  int Run(app::CGridDialog& dialog) override {
    dialog.spacing += 5;
    return QDialog::Accepted;
  }
  int Run(app::CImageSizeDialog& dialog) override {
    dialog.width += 20;
    dialog.height += 20;
    dialog.scale = 1.0;
    return QDialog::Accepted;
  }
  int Run(app::CObjMoveDialog& dialog) override {
    dialog.centreX += 15;
    dialog.width += 10;
    return QDialog::Accepted;
  }
  int Run(app::CSelectionMag& dialog) override {
    dialog.factor = 1.5;
    return QDialog::Accepted;
  }
  int Run(app::CHintDialog&) override { return QDialog::Accepted; }
  int Run(app::CAnimShowDialog&) override { return QDialog::Rejected; }
  bool EditPageProperties(page::SView&, page::SDoc& doc, QWidget*) override {
    doc.thumbText1 = "題名";
    return true;
  }
  // The shape's dialog is closed with Cancel: nothing of it is stored.
  int EditShape(page::SObj&, QWidget*, const std::function<void()>&) override { return QDialog::Rejected; }
};

// The same, with the size and position dialog closed with OK on what it
// showed.
class AcceptingDialogs : public ChangingDialogs {
 public:
  using ChangingDialogs::Run;
  int Run(app::CObjMoveDialog&) override { return QDialog::Accepted; }
};

// The page opened: three rectangles of 80 × 40 centred at (100, 120),
// (150, 120) and (200, 120), each over the one before.
class ModifiedMark : public ::testing::Test {
 public:
  ModifiedMark() {
    shell.pennet->SetViewFactory([](app::CPennetDoc& doc) {
      auto* view = new app::CPennetView(doc);
      view->SetDialogs(std::make_unique<ChangingDialogs>());
      return view;
    });
    shell.Frame().resize(900, 700);
    shell.Frame().show();
  }
  ~ModifiedMark() override {
    page::PnGlobal& global = page::PnGlobal::Get();
    global.toolNumber = page::kToolSelectObjects;
    global.pendingLibRequest = page::PnGlobal::kLibNone;
    global.pendingLibApply = 0;
    global.pendingLibPath.clear();
    global.ClearCopyBuffer();
  }

  app::CPennetDoc& Open(int rectangles = 3) {
    const std::string path =
        shelltest::MakePageFile(shell.dir / ("page" + std::to_string(++opened_) + ".z4g"), rectangles);
    app::CPennetDoc* doc = shell.pennet->OpenDocumentFile(path);
    if (doc == nullptr) throw std::runtime_error("the page did not open");
    QApplication::processEvents();
    return *doc;
  }
  app::CPennetView& View() { return *static_cast<app::CPennetView*>(shell.Frame().GetActiveView()); }
  page::SDoc& Page() { return shell.pennet->GetActiveDocument()->GetSDoc(); }
  QPoint Win(double x, double y) {
    const platform::POINT p = View().GetPageRenderer()->PageToScreen(page::SPoint(x, y));
    return {p.x, p.y};
  }
  // A gesture of the tool through the window's mouse events.
  void Drag(int tool, QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
    page::PnGlobal::Get().toolNumber = tool;
    QTest::mousePress(&View(), Qt::LeftButton, keys, from);
    QTest::mouseMove(&View(), (from + to) / 2);
    QTest::mouseMove(&View(), to);
    QTest::mouseRelease(&View(), Qt::LeftButton, keys, to);
  }
  void Click(int tool, QPoint at) { Drag(tool, at, at); }
  // Click by click, ended with a double click or Enter.
  void Clicks(int tool, const std::vector<QPoint>& points, bool byEnter) {
    page::PnGlobal::Get().toolNumber = tool;
    for (const QPoint& p : points) {
      QTest::mousePress(&View(), Qt::LeftButton, {}, p);
      QTest::mouseRelease(&View(), Qt::LeftButton, {}, p);
    }
    if (byEnter)
      QTest::keyClick(&View(), Qt::Key_Return);
    else
      QTest::mouseDClick(&View(), Qt::LeftButton, {}, points.back());
  }
  // The menu command as the main frame's action runs it (only when enabled).
  void Command(int id) {
    shell.Frame().UpdateCommandUI();
    QAction* action = shell.Frame().CommandAction(id);
    ASSERT_NE(action, nullptr) << id;
    ASSERT_TRUE(action->isEnabled()) << "command " << id;
    action->trigger();
  }
  void SelectFirst(int count) {
    page::SDoc& page = Page();
    page.SelectAll(false);
    for (int i = 0; i < count; ++i) page.GetObject(i)->SetSelected(true);
    page.SyncGroupSelection();
  }

  ShellFixture shell;

 private:
  int opened_ = 0;
};

struct MarkCase {
  const char* name;
  std::function<void(ModifiedMark&)> setUp;  // before the page is saved
  std::function<void(ModifiedMark&)> act;
  bool changes;  // whether the saved page differs afterwards
};

void Nothing(ModifiedMark&) {}

// The page saved after `setUp`, then `act`: the mark says whether the bytes
// changed; and after an undo, whether they are back.
void RunCases(ModifiedMark& t, const std::vector<MarkCase>& cases) {
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    app::CPennetDoc& doc = t.Open();
    c.setUp(t);
    ASSERT_EQ(doc.OnSaveDocument(doc.GetPathName()), 0);
    ASSERT_FALSE(doc.IsModified());
    const std::string before = SavedBytes(doc.GetSDoc());

    c.act(t);
    QApplication::processEvents();
    ASSERT_EQ(t.View().GetTracker(), nullptr) << "the gesture is still going on";
    const bool changed = SavedBytes(doc.GetSDoc()) != before;
    EXPECT_EQ(changed, c.changes) << "the action did not do what the case is about";
    EXPECT_EQ(doc.IsModified(), changed);
    EXPECT_EQ(t.shell.Frame().isWindowModified(), changed) << "the title's mark";

    t.shell.Frame().UpdateCommandUI();
    if (t.shell.Frame().CommandAction(app::ID_EDIT_UNDO)->isEnabled()) {
      t.Command(app::ID_EDIT_UNDO);
      EXPECT_EQ(doc.IsModified(), SavedBytes(doc.GetSDoc()) != before) << "after the undo";
    }
    doc.SetModifiedFlag(false);
    t.shell.pennet->CloseDocument(doc);
    QApplication::processEvents();
  }
}

TEST_F(ModifiedMark, EveryGestureMarksThePageExactlyWhenItsFileChanges) {
  using page::PnGlobal;
  const auto select1 = [](ModifiedMark& t) { t.SelectFirst(1); };
  const std::vector<MarkCase> cases = {
      // The selection is the user's view of the page, not a change of it.
      {"select: a click on a shape", Nothing, [](ModifiedMark& t) { t.Click(page::kToolSelectObjects, t.Win(70, 110)); }, false},
      {"select: a click on the empty page, nothing selected", Nothing,
       [](ModifiedMark& t) { t.Click(page::kToolSelectObjects, t.Win(400, 400)); }, false},
      {"select: a click on the empty page deselects", select1,
       [](ModifiedMark& t) { t.Click(page::kToolSelectObjects, t.Win(400, 400)); }, false},
      {"select: a click on the selected shape", select1,
       [](ModifiedMark& t) { t.Click(page::kToolSelectObjects, t.Win(70, 110)); }, false},
      {"select: a shape dragged", Nothing,
       [](ModifiedMark& t) { t.Drag(page::kToolSelectObjects, t.Win(70, 110), t.Win(120, 300)); }, true},
      {"select: a band around the last shape", Nothing,
       [](ModifiedMark& t) { t.Drag(page::kToolSelectObjects, t.Win(150, 90), t.Win(260, 150)); }, false},
      // Turned about its own centre, the shape changes its angle alone.
      {"select: the rotation handle turns the shape", select1,
       [](ModifiedMark& t) {
         const page::SObj& shape = *t.Page().GetObject(0);
         const page::SCtlp handle = t.Page().GetObject(0)->GetHandles(t.View().GetZoom() / 100.0)[page::kRotationHandle];
         t.Drag(page::kToolSelectObjects, t.Win(handle.x, handle.y), t.Win(shape.placement.x + 80, shape.placement.y));
       },
       true},
      {"select: a band around nothing", Nothing,
       [](ModifiedMark& t) { t.Drag(page::kToolSelectObjects, t.Win(300, 300), t.Win(400, 400)); }, false},
      {"output frame: the page's frame dragged", Nothing,
       [](ModifiedMark& t) { t.Drag(page::kToolOutputFrame, t.Win(0, 0), t.Win(30, 30)); }, true},
      {"line", Nothing, [](ModifiedMark& t) { t.Drag(page::kToolLine, t.Win(50, 300), t.Win(200, 380)); }, true},
      {"oval", Nothing, [](ModifiedMark& t) { t.Drag(page::kToolOval, t.Win(50, 300), t.Win(200, 380)); }, true},
      {"rectangle", Nothing, [](ModifiedMark& t) { t.Drag(page::kToolRect, t.Win(50, 300), t.Win(200, 380)); }, true},
      {"text", Nothing, [](ModifiedMark& t) { t.Drag(page::kToolText, t.Win(50, 300), t.Win(200, 380)); }, true},
      {"arrow line", Nothing,
       [](ModifiedMark& t) { t.Drag(page::kToolArrowLine, t.Win(50, 300), t.Win(200, 380)); }, true},
      {"polyline ended with Enter", Nothing,
       [](ModifiedMark& t) { t.Clicks(page::kToolPolyline, {t.Win(50, 300), t.Win(150, 320), t.Win(120, 400)}, true); },
       true},
      {"polygon ended with a double click", Nothing,
       [](ModifiedMark& t) {
         t.Clicks(page::kToolPolygon, {t.Win(50, 300), t.Win(150, 320), t.Win(120, 400), t.Win(60, 420)}, false);
       },
       true},
      {"free line", Nothing, [](ModifiedMark& t) { t.Drag(page::kToolFreeLine, t.Win(50, 300), t.Win(200, 380)); }, true},
      {"free area", Nothing, [](ModifiedMark& t) { t.Drag(page::kToolFreeArea, t.Win(50, 300), t.Win(200, 380)); }, true},
      {"panel frame", Nothing,
       [](ModifiedMark& t) { t.Drag(page::kToolPanelFrame, t.Win(50, 300), t.Win(250, 450)); }, true},
      {"cut-out frame around the selection", [](ModifiedMark& t) { t.SelectFirst(1); },
       [](ModifiedMark& t) { t.Drag(page::kToolCutOutFrame, t.Win(50, 300), t.Win(250, 450)); }, true},
      // The pose tools and the paint bucket work on 3D figures; a 2D shape
      // has no bone to turn and no part to paint.
      {"pose tool on a shape without figure", Nothing,
       [](ModifiedMark& t) { t.Click(page::kToolPoseRotate, t.Win(70, 110)); }, false},
      {"eyedropper", Nothing, [](ModifiedMark& t) { t.Click(page::kToolEyedropper, t.Win(70, 110)); }, false},
      {"paint bucket on a 2D shape", Nothing, [](ModifiedMark& t) { t.Click(page::kToolPaintBucket, t.Win(70, 110)); },
       false},
      {"hand", Nothing, [](ModifiedMark& t) { t.Drag(page::kToolHand, t.Win(300, 300), t.Win(250, 250)); }, false},
      {"a library page dropped", Nothing,
       [](ModifiedMark& t) {
         PnGlobal::Get().pendingLibPath = shelltest::MakePageFile(t.shell.dir / "material.z4g", 1);
         t.Drag(page::kToolLibDrag, t.Win(300, 400), t.Win(320, 420));
       },
       true},
      {"a library page opened on a page of several shapes, refused", Nothing,
       [](ModifiedMark& t) {
         PnGlobal::Get().pendingLibPath = shelltest::MakePageFile(t.shell.dir / "material.z4g", 1);
         t.Click(page::kToolLibOpen, t.Win(300, 400));
       },
       false},
      {"arrow key moves the selection", select1,
       [](ModifiedMark& t) { QTest::keyClick(&t.View(), Qt::Key_Right); }, true},
      {"arrow key with nothing selected", Nothing,
       [](ModifiedMark& t) { QTest::keyClick(&t.View(), Qt::Key_Right); }, false},
  };
  RunCases(*this, cases);
}

TEST_F(ModifiedMark, EveryCommandMarksThePageExactlyWhenItsFileChanges) {
  const auto select1 = [](ModifiedMark& t) { t.SelectFirst(1); };
  const auto select2 = [](ModifiedMark& t) { t.SelectFirst(2); };
  const auto command = [](int id) { return [id](ModifiedMark& t) { t.Command(id); }; };
  // The first `count` rectangles selected, then the command run.
  const auto after = [](int count, int id) {
    return [count, id](ModifiedMark& t) {
      t.SelectFirst(count);
      t.Command(id);
    };
  };
  // A line width from the 2D bar: a new command, or merged into the last.
  const auto lineWidth = [](int width, int newCommand) {
    return [width, newCommand](ModifiedMark& t) {
      page::Prop2DVal value;
      value.lineWidth = width;
      value.mask = page::Prop2DVal::kLineWidth;
      page::PropVal* values[] = {&value};
      t.View().ApplyBarValues(values, newCommand, page::kDrawScreen);
    };
  };
  const auto selectLast = [](ModifiedMark& t) {
    t.Page().SelectAll(false);
    t.Page().GetObject(2)->SetSelected(true);
  };
  const auto grouped = after(2, app::ID_GROUP);
  // The first rectangle a panel frame, the second selected beside it.
  const auto framed = [after](ModifiedMark& t) {
    after(1, app::ID_FRAME_SET)(t);
    t.SelectFirst(2);
  };
  // The second rectangle inside the first, a panel frame, which alone is
  // selected.
  const auto inFrame = [framed](ModifiedMark& t) {
    framed(t);
    t.Command(app::ID_FRAME_INSERT);
    t.SelectFirst(1);
  };
  // The same, with the second rectangle alone selected.
  const auto contentSelected = [inFrame](ModifiedMark& t) {
    inFrame(t);
    t.Page().SelectAll(false);
    t.Page().GetObject(1)->SetSelected(true);
  };
  const std::vector<MarkCase> cases = {
      {"select all", Nothing, command(app::ID_SELECT_ALL), false},
      {"select none", select1, command(app::ID_SELECT_NONE), false},
      // As a shortcut left enabled from before runs it.
      {"select none with nothing selected", Nothing,
       [](ModifiedMark& t) { t.View().OnCommand(app::ID_SELECT_NONE); }, false},
      {"select 2D shapes", Nothing, command(app::ID_SELECT_2D), false},
      {"select pictures, there are none", Nothing, command(app::ID_SELECT_PICTURES), false},
      {"select 3D shapes, there are none", Nothing, command(app::ID_SELECT_3D), false},
      {"select texts, there are none", Nothing, command(app::ID_SELECT_TEXTS), false},
      {"select frame contents", inFrame, command(app::ID_SELECT_FRAME_CONTENTS), false},
      {"out of the panel frame",
       contentSelected,
       command(app::ID_FRAME_TAKE_OUT), true},
      {"panel frame set", select2, command(app::ID_FRAME_SET), true},
      {"panel frame released", after(1, app::ID_FRAME_SET), command(app::ID_FRAME_RELEASE), true},
      {"panel frame not clipping", after(1, app::ID_FRAME_SET), command(app::ID_FRAME_VOID), true},
      {"into the panel frame", framed, command(app::ID_FRAME_INSERT), true},
      {"group", select2, command(app::ID_GROUP), true},
      {"ungroup", grouped, command(app::ID_UNGROUP), true},
      {"to the front", select1, command(app::ID_TO_FRONT), true},
      {"to the front, already there", selectLast, command(app::ID_TO_FRONT), false},
      {"to the back", selectLast, command(app::ID_TO_BACK), true},
      {"hide", select1, command(app::ID_HIDE), true},
      {"show all, none hidden", Nothing, command(app::ID_SHOW_ALL), false},
      {"show all", after(1, app::ID_HIDE), command(app::ID_SHOW_ALL), true},
      {"copy", select1, command(app::ID_EDIT_COPY), false},
      {"cut", select1, command(app::ID_EDIT_CUT), true},
      {"delete", select1, command(app::ID_EDIT_DELETE), true},
      {"paste", after(1, app::ID_EDIT_COPY), command(app::ID_EDIT_PASTE), true},
      {"undo of a deletion saved", after(1, app::ID_EDIT_DELETE), command(app::ID_EDIT_UNDO), true},
      // The shape's dialog is closed with Cancel.
      {"edit content of a text, cancelled",
       [](ModifiedMark& t) {
         t.Drag(page::kToolText, t.Win(50, 300), t.Win(200, 380));
         t.Page().SelectAll(false);
         t.Page().GetObject(3)->SetSelected(true);
       },
       command(app::ID_EDIT_CONTENT), false},
      {"size and position", select1, command(app::ID_SIZE_AND_POSITION), true},
      // The dialog shows whole numbers; OK on what it showed keeps the
      // exact values.
      {"size and position left as shown",
       [](ModifiedMark& t) {
         t.SelectFirst(1);
         page::PropSCVal exact;
         t.Page().TakePropValFromObject(exact, t.Page().GetObject(0)->id);
         exact.x += 0.375, exact.width += 0.625, exact.angle = 0.1;
         t.Page().ApplyPropValToObject(exact, t.Page().GetObject(0)->id, false);
       },
       [](ModifiedMark& t) {
         t.View().SetDialogs(std::make_unique<AcceptingDialogs>());
         t.Command(app::ID_SIZE_AND_POSITION);
       },
       false},
      {"size of several", select2, command(app::ID_SIZE_AND_POSITION), true},
      {"align left", select2, command(app::ID_ALIGN_LEFT), true},
      {"same width",
       [after](ModifiedMark& t) {
         after(1, app::ID_SIZE_AND_POSITION)(t);
         t.SelectFirst(2);
       },
       command(app::ID_SAME_WIDTH), true},
      {"same width, already the same", select2, command(app::ID_SAME_WIDTH), false},
      {"align the tops, already aligned", select2, command(app::ID_ALIGN_TOP), false},
      {"grid settings", Nothing, command(app::ID_GRID_SETTINGS), true},
      {"grid shown", Nothing, command(app::ID_GRID_SHOW), true},
      {"grid snapping", Nothing, command(app::ID_GRID_SNAP), true},
      {"select the frames of the selection",
       contentSelected,
       command(app::ID_SELECT_FRAMES_OF_SELECTION), false},
      {"edit points of a polygon",
       [](ModifiedMark& t) {
         t.Clicks(page::kToolPolygon, {t.Win(50, 300), t.Win(150, 320), t.Win(120, 400)}, true);
         t.Page().SelectAll(false);
         t.Page().GetObject(3)->SetSelected(true);
       },
       command(app::ID_EDIT_POINTS), false},
      {"centres spaced, already even", [](ModifiedMark& t) { t.SelectFirst(3); },
       command(app::ID_SPACE_CENTRES_HORIZONTAL), false},
      {"insert a page file",
       [](ModifiedMark& t) { t.shell.ui.dialogPaths = {shelltest::MakePageFile(t.shell.dir / "insert.z4g", 1)}; },
       command(app::ID_INSERT_PAGE), true},
      {"insert, the file dialog cancelled", Nothing, command(app::ID_INSERT_PAGE), false},
      {"save the page as a picture",
       [](ModifiedMark& t) { t.shell.ui.dialogPaths = {t.shell.dir / "picture.png"}; },
       command(app::ID_SAVE_PICTURE), false},
      {"copy the page as a picture", Nothing, command(app::ID_COPY_PICTURE), false},
      {"zoom out", Nothing, command(app::ID_ZOOM_OUT), false},
      {"zoom in", Nothing, command(app::ID_ZOOM_IN), false},
      {"zoom 200", Nothing, command(app::ID_ZOOM_200), false},
      {"copy format", Nothing, command(app::ID_COPY_FORMAT_PNG), false},
      {"convert to a picture", select1, command(app::ID_CONVERT_TO_PICTURE), true},
      {"compose a picture", select2, command(app::ID_COMPOSE_PICTURE), true},
      {"mirror", select1, command(app::ID_MIRROR), true},
      {"output size", Nothing, command(app::ID_OUTPUT_SIZE), true},
      {"file properties", Nothing, command(app::ID_FILE_PROPERTIES), true},
      {"animated GIF of a page without animation", Nothing, command(app::ID_ANIMATED_GIF), false},
      {"bar value for new shapes", Nothing, lineWidth(7, 1), false},
      {"bar value on the selection", select1, lineWidth(7, 1), true},
      // A slider drag changes the last command in place.
      {"bar value merged into the last one",
       [lineWidth](ModifiedMark& t) {
         t.SelectFirst(1);
         lineWidth(7, 1)(t);
       },
       lineWidth(9, 0), true},
  };
  RunCases(*this, cases);
}

// At the default undo depth of 2, selections between and after two edits
// neither mark the page nor push either edit out of reach: undo walks back
// through them to the page as opened, unmarked.
TEST_F(ModifiedMark, SelectionsNeverPushAnEditOutOfTheUndoStack) {
  page::PnGlobal& global = page::PnGlobal::Get();
  const int depth = global.undoLimit;
  global.undoLimit = 2;
  app::CPennetDoc& doc = Open();
  global.undoLimit = depth;
  ASSERT_EQ(doc.GetSDoc().Commands().GetGroupLimit(), 2);
  const std::string opened = SavedBytes(doc.GetSDoc());
  SelectFirst(1);
  QTest::keyClick(&View(), Qt::Key_Right);
  Click(page::kToolSelectObjects, Win(150, 110));
  QTest::keyClick(&View(), Qt::Key_Down);
  ASSERT_TRUE(doc.IsModified());
  const std::string edited = SavedBytes(doc.GetSDoc());
  Click(page::kToolSelectObjects, Win(70, 110));
  Click(page::kToolSelectObjects, Win(400, 400));
  Command(app::ID_SELECT_ALL);
  Command(app::ID_SELECT_NONE);
  Click(page::kToolSelectObjects, Win(400, 400));
  EXPECT_EQ(SavedBytes(doc.GetSDoc()), edited);
  for (int undo = 0; undo < 20 && doc.GetSDoc().Commands().CanUndo(); ++undo) Command(app::ID_EDIT_UNDO);
  EXPECT_EQ(SavedBytes(doc.GetSDoc()), opened) << "an edit was pushed out";
  EXPECT_FALSE(doc.IsModified());
  doc.SetModifiedFlag(false);
  shell.pennet->CloseDocument(doc);
  QApplication::processEvents();
}

// Closing a page while a polygon is clicked point by point finishes the
// polygon with the points clicked, and then asks to save it: Cancel keeps
// the page open with the polygon, No closes it.
TEST_F(ModifiedMark, ClosingWhileAPolygonIsDrawnKeepsItAndAsks) {
  for (const int answer : {platform::kIdCancel, platform::kIdNo}) {
    SCOPED_TRACE(answer);
    app::CPennetDoc& doc = Open();
    ASSERT_FALSE(doc.IsModified());
    page::PnGlobal::Get().toolNumber = page::kToolPolygon;
    for (const QPoint p : {Win(100, 300), Win(200, 320), Win(150, 400)}) {
      QTest::mousePress(&View(), Qt::LeftButton, {}, p);
      QTest::mouseRelease(&View(), Qt::LeftButton, {}, p);
    }
    ASSERT_NE(View().GetTracker(), nullptr) << "the polygon is being drawn";
    shell.ui.messages.clear();
    shell.ui.answers = {answer};
    const int documents = static_cast<int>(shell.pennet->GetDocuments().size());
    Command(app::ID_FILE_CLOSE);
    QApplication::processEvents();
    ASSERT_EQ(shell.ui.messages.size(), 1u) << "closing did not ask";
    if (answer == platform::kIdNo) {
      EXPECT_EQ(static_cast<int>(shell.pennet->GetDocuments().size()), documents - 1);
      continue;
    }
    EXPECT_EQ(View().GetTracker(), nullptr);
    ASSERT_EQ(doc.GetSDoc().GetObjectCount(), 4);
    EXPECT_EQ(doc.GetSDoc().GetObject(3)->fig->GetTypeId(), page::kFigPoly) << "the polygon drawn";
    EXPECT_TRUE(doc.IsModified());
    doc.SetModifiedFlag(false);
    shell.pennet->CloseDocument(doc);
    QApplication::processEvents();
  }
}

// Double-clicking a library material while a polyline or polygon is drawn
// on an empty page: the shape ends with the points clicked (none at the
// window's corner), then the material opens in its place as one more
// undoable step, and the page is marked.
TEST_F(ModifiedMark, ALibraryRequestFinishesTheClickByClickInputFirst) {
  for (const int tool : {page::kToolPolyline, page::kToolPolygon}) {
    SCOPED_TRACE(tool);
    app::CPennetDoc& doc = Open(0);
    page::SDoc& page = Page();
    page::PnGlobal& global = page::PnGlobal::Get();
    global.toolNumber = tool;
    for (const QPoint p : {Win(100, 300), Win(200, 320), Win(150, 400)}) {
      QTest::mousePress(&View(), Qt::LeftButton, {}, p);
      QTest::mouseRelease(&View(), Qt::LeftButton, {}, p);
    }
    ASSERT_NE(View().GetTracker(), nullptr);

    global.pendingLibPath = shelltest::MakePageFile(shell.dir / "material.z4g", 1);
    global.pendingLibRequest = page::PnGlobal::kLibInsert;
    global.pendingLibApply = 1;
    global.activeView = &View();
    View().OnTimer();

    EXPECT_EQ(View().GetTracker(), nullptr);
    EXPECT_EQ(global.pendingLibRequest, page::PnGlobal::kLibNone);
    EXPECT_EQ(shell.ui.messages, std::vector<std::string>{});
    ASSERT_EQ(page.GetObjectCount(), 1);
    EXPECT_EQ(page.GetObject(0)->fig->GetTypeId(), page::kFigRect) << "the material";
    EXPECT_TRUE(doc.IsModified());

    Command(app::ID_EDIT_UNDO);
    ASSERT_EQ(page.GetObjectCount(), 1);
    const page::SObj& line = *page.GetObject(0);
    EXPECT_NE(line.fig->GetTypeId(), page::kFigRect) << "the shape drawn";
    // Its box is that of the three points clicked (and the line's width):
    // from (100, 300) to (200, 400), not reaching the page's corner.
    const page::PropSCVal& box = line.placement;
    EXPECT_NEAR(box.x, 150, 1);
    EXPECT_NEAR(box.y, 350, 1);
    EXPECT_GT(box.x - box.width / 2, 90);
    EXPECT_GT(box.y - box.height / 2, 290);
    EXPECT_TRUE(doc.IsModified());
    Command(app::ID_EDIT_UNDO);
    EXPECT_EQ(page.GetObjectCount(), 0);
    EXPECT_FALSE(doc.IsModified());
    doc.SetModifiedFlag(false);
    shell.pennet->CloseDocument(doc);
    QApplication::processEvents();
  }
}

}  // namespace
