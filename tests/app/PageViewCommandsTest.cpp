// The page view's menu commands run through the main frame's actions on a
// page opened from a file: editing, undo, the clipboard, zoom, saving and
// reopening; dropped files; the states of the menu items; the dialogs'
// values in and out; the image a launcher receives.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <numbers>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QTest>
#include <cmath>
#include <functional>
#include <iostream>
#include <set>
#include <tuple>

#include "../page/EditTestSupport.h"
#include "ShellTestSupport.h"
#include "app/bars/CProp2DBar.h"
#include "app/base/AppCommands.h"
#include "app/base/AppStrings.h"
#include "app/controls/CMySliderCtrl.h"
#include "app/dialogs/CImageSizeDialog.h"
#include "app/dialogs/CObjMoveDialog.h"
#include "app/dialogs/CSelectionMag.h"
#include "app/launch/LaunchBlock.h"
#include "app/view/CPennetView.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSChildFrame.h"
#include "app/window/CSMainFrame.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SCommands.h"
#include "page/model/PageFile.h"
#include "page/model/PnGlobal.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigRect.h"
#include "page/view/SView.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/pictures/Clipboard.h"
#include "platform/pictures/ImageCodec.h"
#include "support/FileSizeLimit.h"
#include "support/HeldRenames.h"

namespace {

using shelltest::ShellFixture;

// What the page holds, without the selection: ids, containers, flags and
// places, in list order.
using ObjectSummary = std::vector<std::tuple<int, int, unsigned, int, int>>;

ObjectSummary Summarise(const page::SDoc& doc) {
  ObjectSummary out;
  for (const auto& object : doc.Objects())
    out.emplace_back(object->id, object->parentId, object->flags & ~page::kObjSelected,
                     static_cast<int>(std::lround(object->placement.x)), static_cast<int>(std::lround(object->placement.y)));
  return out;
}

// Answers the settings dialogs by function.
class ScriptedDialogs : public app::ViewDialogs {
 public:
  using ViewDialogs::Run;
  int Run(app::CObjMoveDialog& dialog) override { return objMove ? objMove(dialog) : QDialog::Rejected; }
  int Run(app::CSelectionMag& dialog) override { return selectionMag ? selectionMag(dialog) : QDialog::Rejected; }
  int Run(app::CImageSizeDialog& dialog) override { return imageSize ? imageSize(dialog) : QDialog::Rejected; }
  std::function<int(app::CObjMoveDialog&)> objMove;
  std::function<int(app::CImageSizeDialog&)> imageSize;
  std::function<int(app::CSelectionMag&)> selectionMag;
};

class PageViewCommands : public ::testing::Test {
 protected:
  PageViewCommands() {
    shell.pennet->SetViewFactory([](app::CPennetDoc& doc) { return new app::CPennetView(doc); });
    shell.Frame().resize(900, 700);
    shell.Frame().show();
  }
  app::CSMainFrame& Frame() { return shell.Frame(); }
  app::CPennetView& ActiveView() { return *static_cast<app::CPennetView*>(Frame().GetActiveView()); }
  QAction& Action(int id) {
    Frame().UpdateCommandUI();
    return *Frame().CommandAction(id);
  }
  bool Enabled(int id) { return Action(id).isEnabled(); }
  // Runs the command as the menu does: only when its item is enabled.
  void Run(int id) {
    QAction& action = Action(id);
    ASSERT_TRUE(action.isEnabled()) << "command " << id;
    action.trigger();
  }
  app::CPennetDoc& OpenPage(int rectangles) {
    const std::string path = shelltest::MakePageFile(shell.dir / "page.z4g", rectangles);
    app::CPennetDoc* doc = shell.pennet->OpenDocumentFile(path);
    if (doc == nullptr) throw std::runtime_error("the page did not open");
    QApplication::processEvents();
    return *doc;
  }
  // The active page's view in an active window, focused, as a person
  // clicking in it has it.
  app::CPennetView& FocusedView() {
    Frame().activateWindow();
    if (!QTest::qWaitForWindowActive(&Frame())) throw std::runtime_error("the window did not become active");
    app::CPennetView& view = ActiveView();
    view.setFocus();
    return view;
  }
  // Where a page point is in the view.
  static QPoint OnScreen(app::CPennetView& view, double x, double y) {
    const platform::POINT p = view.GetPageRenderer()->PageToScreen({x, y});
    return QPoint(p.x, p.y);
  }

  ShellFixture shell;
};

TEST_F(PageViewCommands, MenuCommandsEditThePageAndTheResultSurvivesSaving) {
  app::CPennetDoc& doc = OpenPage(3);
  page::SDoc& page = doc.GetSDoc();
  EXPECT_FALSE(Enabled(app::ID_SELECT_NONE));
  EXPECT_FALSE(Enabled(app::ID_GROUP));
  EXPECT_FALSE(Enabled(app::ID_EDIT_UNDO));

  Run(app::ID_SELECT_ALL);
  EXPECT_EQ(page.GetSelectedId(false), page.GetObject(0)->id);
  Run(app::ID_GROUP);
  ASSERT_EQ(page.GetObjectCount(), 4);
  EXPECT_TRUE(Enabled(app::ID_UNGROUP));
  Run(app::ID_EDIT_UNDO);
  EXPECT_EQ(page.GetObjectCount(), 3);
  Run(app::ID_EDIT_REDO);
  EXPECT_EQ(page.GetObjectCount(), 4);
  Run(app::ID_UNGROUP);
  EXPECT_EQ(page.GetObjectCount(), 3);

  // The first rectangle to the front, then a copy of it pasted and deleted.
  Run(app::ID_SELECT_NONE);
  page.SelectOnly(page.GetObject(0));
  const int first = page.GetObject(0)->id;
  Run(app::ID_TO_FRONT);
  EXPECT_EQ(page.GetObject(2)->id, first);
  Run(app::ID_EDIT_COPY);
  Run(app::ID_EDIT_PASTE);
  ASSERT_EQ(page.GetObjectCount(), 4);
  EXPECT_GT(page.GetObject(3)->id, first);
  Run(app::ID_EDIT_DELETE);
  EXPECT_EQ(page.GetObjectCount(), 3);
  page.SelectOnly(page.GetObject(2));
  Run(app::ID_HIDE);
  EXPECT_TRUE(page.GetObject(2)->flags & page::kObjHidden);

  Run(app::ID_ZOOM_IN);
  EXPECT_EQ(ActiveView().GetZoom(), 150);
  EXPECT_TRUE(Action(app::ID_ZOOM_150).isChecked());
  EXPECT_FALSE(Action(app::ID_ZOOM_100).isChecked());
  Run(app::ID_ZOOM_400);
  EXPECT_FALSE(Enabled(app::ID_ZOOM_IN));
  EXPECT_EQ(ActiveView().GetScrollTotal(), (platform::SIZE{page.GetPageWidth() * 4 + 16, page.GetPageHeight() * 4 + 16}));

  const ObjectSummary before = Summarise(page);
  EXPECT_TRUE(doc.IsModified());
  Run(app::ID_FILE_SAVE);
  EXPECT_FALSE(doc.IsModified());
  const std::string path = doc.GetPathName();
  shell.pennet->CloseDocument(doc);
  app::CPennetDoc* reopened = shell.pennet->OpenDocumentFile(path);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(Summarise(reopened->GetSDoc()), before);
  EXPECT_TRUE(shell.ui.messages.empty());
}

TEST_F(PageViewCommands, ItemStatesFollowThePage) {
  app::CPennetDoc& doc = OpenPage(2);
  page::SDoc& page = doc.GetSDoc();
  page.SelectOnly(page.GetObject(0));
  Frame().UpdateCommandUI();
  EXPECT_TRUE(Enabled(app::ID_SELECT_NONE));
  EXPECT_FALSE(Enabled(app::ID_GROUP));
  EXPECT_FALSE(Enabled(app::ID_ALIGN_LEFT));
  EXPECT_FALSE(Enabled(app::ID_COMPOSE_PICTURE));
  Run(app::ID_SELECT_ALL);
  EXPECT_TRUE(Enabled(app::ID_GROUP));
  EXPECT_TRUE(Enabled(app::ID_ALIGN_LEFT));
  EXPECT_TRUE(Enabled(app::ID_COMPOSE_PICTURE));
  EXPECT_FALSE(Action(app::ID_GRID_SHOW).isChecked());
  Run(app::ID_GRID_SHOW);
  EXPECT_TRUE(page.grid.showGrid);
  EXPECT_TRUE(Action(app::ID_GRID_SHOW).isChecked());
  // Select all joined the grid's step: one undo takes both back.
  Run(app::ID_EDIT_UNDO);
  EXPECT_FALSE(page.grid.showGrid);
  EXPECT_EQ(page.GetSelectedId(true), page.GetObject(0)->id);
  EXPECT_FALSE(Action(app::ID_GRID_SHOW).isChecked());
  // The copy format is one of four, ticked.
  Run(app::ID_COPY_FORMAT_PNG);
  EXPECT_TRUE(Action(app::ID_COPY_FORMAT_PNG).isChecked());
  EXPECT_FALSE(Action(app::ID_COPY_FORMAT_AUTO).isChecked());
  Run(app::ID_COPY_FORMAT_AUTO);
  // Without a page nothing of the page can run.
  shell.pennet->CloseDocument(doc);
  EXPECT_FALSE(Enabled(app::ID_SELECT_ALL));
  EXPECT_FALSE(Enabled(app::ID_ZOOM_IN));
}

TEST_F(PageViewCommands, AligningTheLeftEdgesHasAShortcutOfItsOwn) {
  OpenPage(1);
  const QKeySequence frames = Action(app::ID_SELECT_FRAMES_OF_SELECTION).shortcut();
  const QKeySequence left = Action(app::ID_ALIGN_LEFT).shortcut();
  EXPECT_EQ(frames, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  EXPECT_EQ(left, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
  std::vector<QKeySequence> keys;
  for (QAction* action : Frame().actions()) {
    if (!action->shortcut().isEmpty()) keys.push_back(action->shortcut());
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

// Keys typed on a maximised page reach their commands: no other window of
// the frame (the page window's own menu among them) claims a key of the
// menus, which would leave Qt running neither.
TEST_F(PageViewCommands, ShortcutsTypedOnAMaximisedPageRunTheirCommands) {
  app::CPennetDoc& doc = OpenPage(2);
  page::SDoc& page = doc.GetSDoc();
  app::CSChildFrame* child = Frame().GetActiveChildFrame();
  child->showMaximized();
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  ActiveView().setFocus();

  std::vector<std::pair<QKeySequence, QString>> keys;
  for (const QAction* action : Frame().findChildren<QAction*>()) {
    for (const QKeySequence& key : action->shortcuts()) keys.emplace_back(key, action->text());
  }
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    EXPECT_NE(keys[i - 1].first, keys[i].first)
        << keys[i].first.toString().toStdString() << ": " << keys[i - 1].second.toStdString() << " and "
        << keys[i].second.toStdString();
  }

  const auto selected = [&](int index) { return (page.GetObject(index)->flags & page::kObjSelected) != 0; };
  QTest::keyClick(&ActiveView(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(selected(0) && selected(1)) << "Ctrl+A selects all";
  QTest::keyClick(&ActiveView(), Qt::Key_Delete);
  EXPECT_EQ(page.GetObjectCount(), 0);
  QTest::keyClick(&ActiveView(), Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(page.GetObjectCount(), 2);
  QTest::keyClick(&ActiveView(), Qt::Key_A, Qt::ControlModifier);
  ASSERT_NE(std::lround(page.GetObject(0)->placement.x), std::lround(page.GetObject(1)->placement.x));
  QTest::keyClick(&ActiveView(), Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(std::lround(page.GetObject(0)->placement.x), std::lround(page.GetObject(1)->placement.x))
      << "the left edges line up";
  // Closing asks about the changes; No closes the page without saving.
  shell.ui.answers.push_back(platform::kIdNo);
  QTest::keyClick(&ActiveView(), Qt::Key_W, Qt::ControlModifier);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shell.pennet->GetDocuments().empty());
  EXPECT_EQ(shell.ui.messages.size(), 1u);
}

// A click on empty paper deselects, and Undo takes that selection back
// first: the figure is selected again where it was left. The next Ctrl+Z
// undoes the drag (with the selection it had), the one after it the key
// move. Ctrl+Z in the middle of a drag does nothing: the drag stays one
// step and the move before it is kept.
TEST_F(PageViewCommands, CtrlZAfterAClickOnEmptyPaperGivesTheSelectionBackThenUndoes) {
  app::CPennetDoc& doc = OpenPage(2);
  page::SDoc& page = doc.GetSDoc();
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  app::CPennetView& view = ActiveView();
  view.setFocus();
  const auto at = [&view](double x, double y) {
    const platform::POINT p = view.GetPageRenderer()->PageToScreen({x, y});
    return QPoint(p.x, p.y);
  };
  const auto x = [&page](int index) { return std::lround(page.GetObject(index)->placement.x); };
  const auto selected = [&page](int index) { return (page.GetObject(index)->flags & page::kObjSelected) != 0; };
  const auto drag = [&](int index, int by, const std::function<void()>& halfway) {
    const QPoint from = at(static_cast<double>(x(index)), 120);
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    QTest::mouseMove(&view, from + QPoint(by / 2, 0));
    if (halfway) halfway();
    QTest::mouseMove(&view, from + QPoint(by, 0));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, from + QPoint(by, 0));
  };
  const auto undoKey = [&view] { QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier); };
  ASSERT_EQ(x(0), 100);
  ASSERT_EQ(x(1), 150);

  QTest::mouseClick(&view, Qt::LeftButton, {}, at(100, 120));
  ASSERT_TRUE(selected(0));
  QTest::keyClick(&view, Qt::Key_Right);
  ASSERT_EQ(x(0), 101);
  drag(1, 40, nullptr);
  ASSERT_EQ(x(1), 190);
  ASSERT_TRUE(selected(1));
  QTest::mouseClick(&view, Qt::LeftButton, {}, at(60, 220));
  EXPECT_FALSE(page.HasSelection()) << "a click on empty paper deselects";

  undoKey();
  EXPECT_EQ(x(1), 190) << "the first Ctrl+Z takes back only the deselection";
  EXPECT_TRUE(selected(1) && !selected(0));
  undoKey();
  EXPECT_EQ(x(1), 150) << "the next Ctrl+Z undoes the drag";
  EXPECT_EQ(x(0), 101);
  EXPECT_TRUE(selected(0) && !selected(1)) << "the selection as it was before the drag";
  undoKey();
  EXPECT_EQ(x(0), 100) << "then the key move";

  QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
  ASSERT_EQ(x(0), 101);

  drag(0, 30, undoKey);
  EXPECT_EQ(x(0), 131) << "Ctrl+Z during the drag changed nothing";
  undoKey();
  EXPECT_EQ(x(0), 101) << "the drag is one step";
  EXPECT_EQ(x(1), 150);
}

// A drag that ends where it began (the hand came back, or the grid snapped
// it to its start) moved nothing: it is no undo step and the stack keeps
// no copy of the page's placements for it, however many there are. The
// first Ctrl+Z after them takes back the edit before them.
TEST_F(PageViewCommands, DragsThatEndWhereTheyBeganAreNoStep) {
  struct Row {
    const char* name;
    bool selectAll;  // every object's placement at stake, not one
  };
  const Row rows[] = {{"one shape", false}, {"everything selected", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    app::CPennetDoc& doc = OpenPage(3);
    page::SDoc& page = doc.GetSDoc();
    app::CPennetView& view = FocusedView();
    const auto drag = [&view](QPoint from, QPoint to) {
      QTest::mousePress(&view, Qt::LeftButton, {}, from);
      QTest::mouseMove(&view, from + QPoint(20, 10));
      QTest::mouseMove(&view, to);
      QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
    };
    const ObjectSummary opened = Summarise(page);
    // The last rectangle (its corner at 100 + 50 * 2) moved 40 pixels
    // right: the edit to keep.
    const QPoint corner = OnScreen(view, 200, 120);
    drag(corner, corner + QPoint(40, 0));
    const ObjectSummary moved = Summarise(page);
    ASSERT_NE(moved, opened) << "the drag moved the rectangle";
    if (row.selectAll) QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    const int commands = page.Commands().GetCount();
    for (int k = 0; k < 30; ++k) drag(corner + QPoint(40, 0), corner + QPoint(40, 0));
    EXPECT_EQ(Summarise(page), moved) << "the drags moved nothing";
    EXPECT_LE(page.Commands().GetCount(), commands + 1) << "no step piled up for them";
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    if (row.selectAll) QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);  // the Ctrl+A
    EXPECT_EQ(Summarise(page), opened) << "Ctrl+Z takes back the move before the drags";
    doc.SetModifiedFlag(false);
    shell.pennet->CloseDocument(doc);
    QApplication::processEvents();
  }
}

// Clicks of every kind between two edits, made in the window as a person
// makes them (a shape, empty paper, Ctrl+A, Ctrl+D, Ctrl+L, a rubber band,
// the menus that select): at the undo depth people have (2), at most one
// Ctrl+Z goes to them, giving back the selection from before the clicks;
// the next takes the oval back and the one after it the rectangle.
//
// The page: a panel frame F (the opened page's rectangle made one), a
// rectangle R drawn into it, an oval O drawn beside it.
TEST_F(PageViewCommands, ClicksCostAtMostOneCtrlZAndNeverAnEdit) {
  page::PnGlobal& global = page::PnGlobal::Get();
  const int depth = global.undoLimit;
  global.undoLimit = 2;
  enum : int { F = 1000, R, O };
  struct Row {
    const char* name;
    std::function<void(app::CPennetView&, const std::function<QPoint(double, double)>&)> clicks;
    bool changes = true;  // whether the selection differs afterwards (the oval is selected before)
  };
  const auto click = [](app::CPennetView& view, QPoint at, Qt::KeyboardModifiers keys = {}) {
    QTest::mouseClick(&view, Qt::LeftButton, keys, at);
  };
  const auto key = [](app::CPennetView& view, Qt::Key k, Qt::KeyboardModifiers keys = Qt::ControlModifier) {
    QTest::keyClick(&view, k, keys);
  };
  const auto band = [](app::CPennetView& view, QPoint from, QPoint to) {
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    QTest::mouseMove(&view, (from + to) / 2);
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
  };
  using At = std::function<QPoint(double, double)>;
  const std::vector<Row> rows = {
      {"a click on a shape", [&](app::CPennetView& v, const At& at) { click(v, at(100, 120)); }},
      {"a click on the shape that is selected", [&](app::CPennetView& v, const At& at) { click(v, at(330, 320)); },
       false},
      {"a click on empty paper", [&](app::CPennetView& v, const At& at) { click(v, at(250, 450)); }},
      {"a Shift click", [&](app::CPennetView& v, const At& at) { click(v, at(100, 120), Qt::ShiftModifier); }},
      {"Ctrl+A", [&](app::CPennetView& v, const At&) { key(v, Qt::Key_A); }},
      {"Ctrl+D", [&](app::CPennetView& v, const At&) { key(v, Qt::Key_D); }},
      {"Ctrl+L on the frame", [&](app::CPennetView& v, const At& at) {
         click(v, at(66, 104));
         key(v, Qt::Key_L);
       }},
      {"Ctrl+Shift+L", [&](app::CPennetView& v, const At& at) {
         click(v, at(100, 120));
         key(v, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
       }},
      {"a rubber band", [&](app::CPennetView& v, const At& at) { band(v, at(40, 90), at(160, 150)); }},
      {"select 2D shapes from the menu", [&](app::CPennetView&, const At&) { Run(app::ID_SELECT_2D); }},
      {"Ctrl+C", [&](app::CPennetView& v, const At& at) {
         click(v, at(66, 104));
         key(v, Qt::Key_C);
       }},
      {"clicks that end where they began", [&](app::CPennetView& v, const At& at) {
         click(v, at(100, 120));
         key(v, Qt::Key_A);
         click(v, at(250, 450));
         click(v, at(330, 320));
       },
       false},
      {"twenty clicks of every kind", [&](app::CPennetView& v, const At& at) {
         for (int round = 0; round < 2; ++round) {
           click(v, at(330, 320));
           click(v, at(250, 450));
           key(v, Qt::Key_A);
           click(v, at(66, 104));
           key(v, Qt::Key_L);
           band(v, at(40, 90), at(160, 150));
           key(v, Qt::Key_D);
           click(v, at(100, 120));
           key(v, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
           click(v, at(330, 320), Qt::ShiftModifier);
         }
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    app::CPennetDoc& doc = OpenPage(1);
    page::SDoc& page = doc.GetSDoc();
    app::CPennetView& view = FocusedView();
    const At at = [&view](double x, double y) { return OnScreen(view, x, y); };
    const auto drag = [&](int tool, QPoint from, QPoint to) {
      global.toolNumber = tool;
      band(view, from, to);
      global.toolNumber = page::kToolSelectObjects;
    };
    click(view, at(100, 120));
    Run(app::ID_FRAME_SET);
    drag(page::kToolRect, at(88, 112), at(112, 128));
    drag(page::kToolOval, at(300, 300), at(360, 340));
    ASSERT_EQ(page.GetObjectCount(), 3);
    ASSERT_NE(page.FindObjectById(O), nullptr);
    ASSERT_EQ(page.FindObjectById(R)->parentId, F) << "the rectangle is drawn into the frame";
    const std::vector<int> before = pagetest::SelectedIds(page);

    row.clicks(view, at);
    ASSERT_EQ(page.GetObjectCount(), 3);
    const bool selectionChanged = pagetest::SelectedIds(page) != before;
    EXPECT_EQ(selectionChanged, row.changes) << "the clicks did not do what the row is about";

    const auto undo = [&] { QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier); };
    if (selectionChanged) {
      undo();
      EXPECT_NE(page.FindObjectById(O), nullptr) << "the first Ctrl+Z takes back only the clicks";
      EXPECT_EQ(pagetest::SelectedIds(page), before) << "the selection from before them";
    }
    undo();
    EXPECT_EQ(page.FindObjectById(O), nullptr) << "the oval goes at the next Ctrl+Z";
    ASSERT_NE(page.FindObjectById(R), nullptr);
    undo();
    EXPECT_EQ(page.FindObjectById(R), nullptr) << "the rectangle at the one after: no edit was lost";
    doc.SetModifiedFlag(false);
    shell.pennet->CloseDocument(doc);
    QApplication::processEvents();
  }
  global.undoLimit = depth;
}

// Showing a selection's values in the bars is no edit: the controls take
// the values and the undo stack keeps its steps and its position. Two
// rectangles that differ in every value the shape bar shows, so each
// control changes with each selection.
TEST_F(PageViewCommands, ShowingASelectionInTheBarsRunsNoCommand) {
  app::CPennetDoc& doc = OpenPage(2);
  page::SDoc& page = doc.GetSDoc();
  auto* bar = Frame().findChild<app::CProp2DBar*>();
  ASSERT_NE(bar, nullptr);
  page::Prop2DVal look;
  look.lineWidth = 6;
  look.lineStyle = 3;
  look.arrow = page::Prop2DVal::kArrowBoth;
  look.edgeQuality = 3;
  look.lineColor = platform::MakeRgb(200, 20, 20);
  look.fillColor = platform::MakeRgb(20, 20, 200);
  look.opacity = 35;
  look.mask = page::Prop2DVal::kLineWidth | page::Prop2DVal::kLineStyle | page::Prop2DVal::kArrow |
              page::Prop2DVal::kEdgeQuality | page::Prop2DVal::kLineColor | page::Prop2DVal::kFillColor |
              page::Prop2DVal::kOpacity;
  ASSERT_EQ(page.Execute(std::make_unique<page::SComSetPropObj>(&page, look, page.GetObject(1)->id)), 0);
  page.CloseCommandGroup();
  ASSERT_EQ(page.GetObject(1)->props2D.opacity, 35);
  const page::SComs& stack = page.Commands();
  const int count = stack.GetCount(), position = stack.GetCurrent();

  struct Case {
    int index;  // -1: nothing selected
    int opacity;
  };
  for (const Case& c : {Case{1, 35}, Case{0, 100}, Case{-1, -1}, Case{1, 35}, Case{0, 100}}) {
    SCOPED_TRACE(c.index);
    if (c.index < 0) {
      page.SelectAll(false);
    } else {
      page.SelectOnly(page.GetObject(c.index));
    }
    page.RefreshBars();
    QApplication::processEvents();
    if (c.opacity >= 0) {
      EXPECT_EQ(bar->OpacitySlider()->value(), c.opacity) << "the bar shows the selection";
    }
    EXPECT_EQ(stack.GetCount(), count);
    EXPECT_EQ(stack.GetCurrent(), position);
    EXPECT_FALSE(stack.HasOpenGroup());
  }
  EXPECT_EQ(page.GetObject(0)->props2D.opacity, 100) << "no value went from one shape to the other";
  EXPECT_EQ(page.GetObject(1)->props2D.lineWidth, 6);
}

// Dropped files go in whole, whatever the length of their path, the
// bytes of their name and the case of their extension; a kind that cannot go in is reported.
TEST_F(PageViewCommands, DroppedFilesAreInsertedByTheirKind) {
  app::CPennetDoc& doc = OpenPage(1);
  const std::string deep = shell.dir / (std::string(120, 'd') + "/" + std::string(150, 'e'));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(deep)));
  const std::string photo = deep + "/photo.JPEG";
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(photo), "JPEG"));
  ASSERT_GT(photo.size(), 260u);
  const std::string other = shell.dir / "letter.doc";
  testsupport::WriteText(other, "text");

  // A name that is not UTF-8 comes as the bytes it is.
  const std::string strange = shell.dir / "\xFF\xFE photo.jpg";
  std::filesystem::copy_file(photo, strange);

  QMimeData drop;
  QList<QUrl> urls;
  for (const std::string& path : {photo, other, strange})
    urls << QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
  drop.setUrls(urls);
  const std::vector<std::string> dropped = app::CSMainFrame::DroppedFiles(&drop);
  ASSERT_EQ(dropped, (std::vector<std::string>{photo, other, strange}));

  app::CSChildFrame* child = Frame().GetActiveChildFrame();
  Frame().OnDropFiles(dropped, child->mapToGlobal(child->rect().center()));
  ASSERT_EQ(doc.GetSDoc().GetObjectCount(), 3);
  EXPECT_EQ(std::lround(doc.GetSDoc().GetObject(1)->placement.width), 40);
  ASSERT_EQ(shell.ui.messages.size(), 1u);
  EXPECT_NE(shell.ui.messages[0].find("-36"), std::string::npos);
  EXPECT_EQ(std::lround(doc.GetSDoc().GetObject(2)->placement.width), 40);
  // The view's own answer: 1 for an inserted file, the code of a refused one.
  EXPECT_EQ(ActiveView().InsertFile(photo), 1);
  EXPECT_EQ(ActiveView().InsertFile(other), page::kResultUnsupportedType);
  EXPECT_EQ(doc.GetSDoc().GetObjectCount(), 4);
}

TEST_F(PageViewCommands, SizeAndPositionEditsOneObjectOrScalesSeveralAboutTheirCentre) {
  app::CPennetDoc& doc = OpenPage(2);
  page::SDoc& page = doc.GetSDoc();
  auto dialogs = std::make_unique<ScriptedDialogs>();
  ScriptedDialogs& answers = *dialogs;
  ActiveView().SetDialogs(std::move(dialogs));

  page.SelectOnly(page.GetObject(0));
  answers.objMove = [](app::CObjMoveDialog& dialog) {
    EXPECT_EQ(std::tie(dialog.width, dialog.height, dialog.centreX, dialog.centreY, dialog.angle),
              std::make_tuple(80, 40, 100, 120, 0));
    dialog.width = 90, dialog.centreX = 110, dialog.angle = 90;
    return QDialog::Accepted;
  };
  Run(app::ID_SIZE_AND_POSITION);
  const page::PropSCVal& one = page.GetObject(0)->placement;
  EXPECT_DOUBLE_EQ(one.width, 90);
  EXPECT_DOUBLE_EQ(one.x, 110);
  EXPECT_NEAR(one.angle, std::numbers::pi / 2, 1e-9);

  // Centres 110 and 150 at y 120: the middle is 130.
  page.SelectAll(true);
  answers.selectionMag = [](app::CSelectionMag& dialog) {
    dialog.factor = 2;
    return QDialog::Accepted;
  };
  Run(app::ID_SIZE_AND_POSITION);
  EXPECT_NEAR(page.GetObject(0)->placement.x, 90, 1e-6);
  EXPECT_NEAR(page.GetObject(1)->placement.x, 170, 1e-6);
  EXPECT_NEAR(page.GetObject(1)->placement.width, 160, 1e-6);
  Run(app::ID_EDIT_UNDO);
  EXPECT_NEAR(page.GetObject(1)->placement.x, 150, 1e-6);
}

TEST_F(PageViewCommands, AnAnimatedGifOfAStillPageIsRefused) {
  OpenPage(1);
  Run(app::ID_ANIMATED_GIF);
  ASSERT_EQ(shell.ui.messages.size(), 1u);
  EXPECT_NE(shell.ui.messages[0].find("-22"), std::string::npos);
  EXPECT_EQ(shell.ui.dialogsShown, 0);
}

// This platform has no enhanced metafile: its copy format is greyed out
// with the reason as its tip, never ticked, and a preference that names it
// (an older settings file's) copies every format there is, as automatic
// does, without a failure.
TEST_F(PageViewCommands, ThePictureCopyFormatsAreThoseThisPlatformHas) {
  shelltest::SavedPrefs savedPrefs;
  page::AppPrefs& prefs = *page::PnGlobal::Get().prefs;
  prefs.mCopyPictWarn = 1;  // the hint after copying was seen
  OpenPage(1);
  QAction& metafile = Action(app::ID_COPY_FORMAT_METAFILE);
  EXPECT_FALSE(metafile.isEnabled());
  EXPECT_EQ(metafile.toolTip().toStdString(), app::LoadAppString(app::kStrNoMetafile));
  EXPECT_EQ(metafile.statusTip(), metafile.toolTip());
  EXPECT_NE(metafile.toolTip().indexOf(QStringLiteral("拡張メタファイル")), -1);
  // The menu that holds it shows tool tips.
  const QMenu* holder = nullptr;
  for (QObject* shownIn : metafile.associatedObjects())
    if (auto* menu = qobject_cast<QMenu*>(shownIn)) holder = menu;
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(holder->toolTipsVisible());

  struct Case {
    int stored;
    int ticked;
    bool png, bitmap;
  } const cases[] = {
      {1, app::ID_COPY_FORMAT_AUTO, true, true},  {0, app::ID_COPY_FORMAT_AUTO, true, true},
      {2, app::ID_COPY_FORMAT_PNG, true, false},  {3, app::ID_COPY_FORMAT_BITMAP, false, true},
      {7, app::ID_COPY_FORMAT_AUTO, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    prefs.mCopyPictFlag = c.stored;
    for (const int id : {app::ID_COPY_FORMAT_AUTO, app::ID_COPY_FORMAT_METAFILE, app::ID_COPY_FORMAT_PNG,
                         app::ID_COPY_FORMAT_BITMAP})
      EXPECT_EQ(Action(id).isChecked(), id == c.ticked) << id;
    platform::ClearClipboard();
    shell.ui.messages.clear();
    Run(app::ID_COPY_PICTURE);
    EXPECT_TRUE(shell.ui.messages.empty()) << shell.ui.messages.front();
    const platform::ClipboardFormats formats = platform::ClipboardPictureFormats();
    EXPECT_EQ(formats.png, c.png);
    EXPECT_EQ(formats.bitmap, c.bitmap);
  }
  // Chosen anyway (a shortcut, a script), it changes nothing.
  prefs.mCopyPictFlag = 2;
  ActiveView().OnCommand(app::ID_COPY_FORMAT_METAFILE);
  EXPECT_EQ(prefs.mCopyPictFlag, 2);
}

// A picture saved under a name of a type the program does not write says
// so, naming the file, before anything is written: no file, and the page
// keeps its output settings (the dialog's changes are not applied) and its
// undo history. A type it writes goes through as before.
TEST_F(PageViewCommands, SavingThePictureAsATypeItDoesNotWriteSaysSoFirst) {
  app::CPennetDoc& doc = OpenPage(1);
  page::SDoc& page = doc.GetSDoc();
  auto dialogs = std::make_unique<ScriptedDialogs>();
  dialogs->imageSize = [](app::CImageSizeDialog& dialog) {
    dialog.transparentBackground = !dialog.transparentBackground;
    return QDialog::Accepted;
  };
  ActiveView().SetDialogs(std::move(dialogs));
  std::vector<std::string> names = {"page.xyz", "page.PNGX", "page"};
  for (const char* type : {"tif", "webp"})
    if (!platform::CanSaveImageFormat(type)) names.push_back(std::string("page.") + type);
  const bool transparent = page.grid.flag1;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = shell.dir / name;
    shell.ui.dialogPaths.push_back(path);
    shell.ui.messages.clear();
    Run(app::ID_SAVE_PICTURE);
    EXPECT_EQ(shell.ui.messages, std::vector<std::string>{page::FileErrorMessage(page::kResultUnwrittenType, path)});
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(page.grid.flag1, transparent) << "the output settings were not applied";
    EXPECT_FALSE(page.Commands().CanUndo());
  }
  const std::string message = page::ErrorMessageOfCode(page::kResultUnwrittenType);
  EXPECT_NE(message.find(".png"), std::string::npos) << message;
  EXPECT_EQ(message.find("書き込みに失敗"), std::string::npos) << message;

  const std::string png = shell.dir / "page.png";
  shell.ui.dialogPaths.push_back(png);
  shell.ui.messages.clear();
  Run(app::ID_SAVE_PICTURE);
  EXPECT_TRUE(shell.ui.messages.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(png));
  EXPECT_NE(page.grid.flag1, transparent);
}

// Every leaf item of the menus, in menu order.
void CollectItems(const QMenu& menu, std::vector<QAction*>& items) {
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    if (action->menu() != nullptr)
      CollectItems(*action->menu(), items);
    else
      items.push_back(action);
  }
}

// Each enabled menu item, chosen on a simple page (one rectangle, selected)
// of the built program's data, answers without a failure: no item is
// offered that fails here every time. Dialogs it opens are cancelled, file
// dialogs too. Left out: ending the program, and the publisher's web pages
// (a browser). The animated GIF's refusal on a page where nothing moves is
// no failure of the item: it says what the page needs.
TEST_F(PageViewCommands, NoEnabledMenuItemFailsOnASimplePage) {
  shelltest::SavedPrefs savedPrefs;
  page::PnGlobal::Get().prefs->mCopyPictWarn = 1;
  page::PnGlobal::Get().SetInstallRecord(PENNET_BUILD_DIR, "sample");
  const app::CSMainFrame::UrlOpener previousOpener = app::CSMainFrame::SetUrlOpener([](const QUrl&) { return true; });
  // Whatever modal window an item opens is closed again.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
    }
  });
  closer.start(20);
  const std::set<int> leftOut = {app::ID_APP_EXIT, app::ID_WEB_QUESTIONS, app::ID_WEB_ASK_EVERYONE,
                                 app::ID_WEB_REQUEST_BOARD};
  std::vector<QAction*> items;
  for (QAction* top : Frame().menuBar()->actions())
    if (top->menu() != nullptr) CollectItems(*top->menu(), items);
  ASSERT_GT(items.size(), 80u);
  const QRegularExpression failure(QStringLiteral(" -\\d+$"));
  int tried = 0;
  for (QAction* item : items) {
    const int id = item->data().toInt();
    if (leftOut.contains(id)) continue;
    app::CPennetDoc& doc = OpenPage(1);
    doc.GetSDoc().SelectOnly(doc.GetSDoc().GetObject(0));
    Frame().UpdateCommandUI();
    if (!item->isEnabled() || !item->isVisible()) {
      shell.pennet->CloseDocument(doc);
      continue;
    }
    SCOPED_TRACE(item->text().toStdString() + " (" + std::to_string(id) + ")");
    shell.ui.messages.clear();
    item->trigger();
    QApplication::processEvents();
    ++tried;
    for (const std::string& message : shell.ui.messages) {
      if (id == app::ID_ANIMATED_GIF && message == page::ErrorMessageOfCode(page::kResultNoAnimation)) continue;
      EXPECT_FALSE(QString::fromStdString(message).contains(failure)) << message;
    }
    const std::vector<app::CPennetDoc*> open = shell.pennet->GetDocuments();
    for (app::CPennetDoc* page : open) {
      page->SetModifiedFlag(false);
      shell.pennet->CloseDocument(*page);
    }
  }
  EXPECT_GT(tried, 50);
  app::CSMainFrame::SetUrlOpener(previousOpener);
  page::PnGlobal::Get().SetInstallRecord("", "");
}

void AddObject(page::SDoc& doc, std::unique_ptr<page::SFig> shape, double x, double y, double side) {
  auto object = std::make_unique<page::SObj>();
  object->SetFig(std::move(shape), false);
  page::PropSCVal place;
  place.x = x, place.y = y, place.width = place.height = side;
  object->ApplyPropSC(place, false);
  doc.AddObject(std::move(object), -1, -1);
}

void AddRectangle(page::SDoc& doc, double x, double y) { AddObject(doc, std::make_unique<page::SFigRect>(), x, y, 40); }

// A picture of noise (nothing to compress) as a new object of the page.
void AddNoisePicture(page::SDoc& doc, int side, unsigned seed) {
  auto image = std::make_unique<platform::Image>(side, side, 32, true);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      seed = seed * 1103515245u + 12345u;
      image->SetBgra(x, y, platform::Bgra{static_cast<std::uint8_t>(seed >> 8), static_cast<std::uint8_t>(seed >> 16),
                                          static_cast<std::uint8_t>(seed >> 24), 255});
    }
  auto picture = std::make_unique<page::SFigPic>();
  ASSERT_EQ(picture->SetPicture(std::move(image), false, true), 0);
  AddObject(doc, std::move(picture), 100, 100, 50);
}

// A disk-full message names the folder that has no room. Saving writes the
// page's members straight into its package in the page's own folder: where
// several pictures that do not pack smaller run out of room there, the
// page's folder is named. An exported picture runs out of room in the
// folder it goes to. (The file-size limit stands in for the full disk.)
TEST_F(PageViewCommands, ADiskFullMessageNamesTheFolderThatIsFull) {
  const std::string temp = shell.dir / "tmp";
  std::filesystem::create_directories(temp);
  testsupport::ScopedEnv tmpdir("TMPDIR", temp);
  struct Case {
    const char* name;
    int rectangles, pictures;
    int command;
    bool limitAbovePackage;  // else below it
    const char* extension;   // of the exported picture
  } cases[] = {
      {"save: the page's package", 1, 3, app::ID_FILE_SAVE, false, ""},
      {"export PNG: the picture's folder", 1, 0, app::ID_SAVE_PICTURE, false, "png"},
      {"export JPEG: the picture's folder", 1, 0, app::ID_SAVE_PICTURE, false, "jpg"},
      {"export BMP: the picture's folder", 1, 0, app::ID_SAVE_PICTURE, false, "bmp"},
      {"export GIF: the picture's folder", 1, 0, app::ID_SAVE_PICTURE, false, "gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        shelltest::MakePageFile(shell.dir / (std::string(c.name).substr(0, 10) + std::to_string(c.rectangles) + ".z4g"), 0);
    app::CPennetDoc& doc = *shell.pennet->OpenDocumentFile(path);
    QApplication::processEvents();
    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs->imageSize = [](app::CImageSizeDialog&) { return QDialog::Accepted; };
    ActiveView().SetDialogs(std::move(dialogs));
    for (int i = 0; i < c.rectangles; ++i)
      AddRectangle(doc.GetSDoc(), 100 + i % 300, 120 + i / 300);
    for (int i = 0; i < c.pictures; ++i) AddNoisePicture(doc.GetSDoc(), 90, 7u + static_cast<unsigned>(i));
    const std::string probe = shell.dir / "probe.z4g";
    ASSERT_EQ(page::SaveSDoc(doc.GetSDoc(), probe), 0);
    const std::uintmax_t package = std::filesystem::file_size(probe);
    std::filesystem::remove(probe);
    doc.SetModifiedFlag();
    const std::string before = testsupport::ReadText(path);
    const std::string exported = shell.dir / (std::string("export/page.") + c.extension);
    std::filesystem::create_directories(platform::FolderOf(exported));
    shell.ui.dialogPaths.push_back(exported);
    shell.ui.messages.clear();
    {
      testsupport::ScopedFileSizeLimit full(c.command == app::ID_SAVE_PICTURE ? 1000
                                            : c.limitAbovePackage          ? package + 1
                                                                           : package - 1);
      Run(c.command);
    }
    shell.ui.dialogPaths.clear();
    const std::string folder = c.command == app::ID_SAVE_PICTURE ? platform::FolderOf(exported)
                               : c.limitAbovePackage         ? temp
                                                             : platform::FolderOf(path);
    ASSERT_EQ(shell.ui.messages.size(), 1u);
    EXPECT_EQ(shell.ui.messages[0], page::FileErrorMessage(page::kResultDiskFull, folder));
    EXPECT_EQ(testsupport::ReadText(path), before);
    EXPECT_FALSE(std::filesystem::exists(exported));
  }
}

// Exports whose name another program takes, in a process of their own:
// the window's thread (and the workers it starts) keeps its renames held
// once the test is done.
using PageViewCommandsDeathTest = PageViewCommands;

// The page saved as a picture of each format the program writes itself
// (File > Save picture) over a picture of that name while another program,
// at the moment before the export's rename, moves its finished temporary
// to a name of its own and puts a file of its own at the temporary's name,
// which the rename then puts at the picture's name. The message says what happened (the picture
// was written whole, then another file was put at its name), never that it
// could not be written, and names the picture; the picture lies where the
// other program moved it, and its file at the picture's name.
TEST_F(PageViewCommandsDeathTest, APictureWhoseNameAnotherProgramTookSaysSoForEveryFormat) {
  if (!testsupport::CanHoldRenames()) GTEST_SKIP() << "the system hands no system call to another thread";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto exportAll = [this] {
    std::string wrong;
    const auto check = [&wrong](bool held, const std::string& what) {
      if (!held) wrong += what + "\n";
    };
    OpenPage(3);
    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs->imageSize = [](app::CImageSizeDialog&) { return QDialog::Accepted; };
    ActiveView().SetDialogs(std::move(dialogs));
    const std::string folder = shell.dir / "export";
    std::filesystem::create_directories(folder);
    // The window's thread has its renames held; the other program acts on
    // a thread of its own, its renames free.
    std::string moved;
    const bool held = testsupport::HoldRenamesForTheRestOfTheProcess([&] {
      for (const std::string& name : platform::ListDirectory(folder)) {
        if (!platform::IsSaveTemporaryName(name)) continue;
        const std::string temporary = folder + "/" + name;
        if (::rename(temporary.c_str(), moved.c_str()) == 0) testsupport::WriteText(temporary, "its own file");
      }
    });
    if (!held) return std::string("no rename can be held");
    for (const std::string extension : {"gif", "png", "jpg", "bmp"}) {
      const std::string exported = folder + "/page." + extension;
      moved = folder + "/moved." + extension;
      // A picture saved there before: the export replaces it, by a rename.
      testsupport::WriteText(exported, "the picture before");
      shell.ui.messages.clear();
      shell.ui.dialogPaths.push_back(exported);
      Run(app::ID_SAVE_PICTURE);
      const std::string said = shell.ui.messages.empty() ? "nothing" : shell.ui.messages.front();
      check(shell.ui.messages == std::vector<std::string>{page::FileErrorMessage(page::kResultNameNotTaken, exported)},
            extension + " said: " + said);
      check(testsupport::ReadText(exported) == "its own file", extension + ": the other file is not at its name");
      check(!QImage(QString::fromStdString(moved)).isNull(), extension + ": the picture is not where it was moved");
    }
    return wrong;
  };
  EXPECT_EXIT(
      {
        const std::string wrong = exportAll();
        std::cerr << wrong;
        std::_Exit(wrong.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The launcher gets the page at most 4000 pixels long, at 144 dpi.
TEST_F(PageViewCommands, TheLauncherImageIsAtMost4000PixelsAt144Dpi) {
  const QString socket = QString::fromStdString(shell.dir / "launcher.sock");
  shelltest::LauncherDouble launcher(socket);
  const std::string out = shell.dir / "out.png";
  app::SetPendingLaunch(app::LaunchBlock{socket.toStdString(), "L", "T", out});
  app::CPennetDoc* doc = shell.pennet->OnFileNew();
  doc->GetSDoc().SetPageSize(5000, 2500);
  EXPECT_EQ(ActiveView().ExportForLauncher(), 0);
  const QImage exported(QString::fromStdString(out));
  EXPECT_EQ(exported.size(), QSize(4000, 2000));
  EXPECT_NEAR(exported.dotsPerMeterX() * 0.0254, 144, 0.5);
  // Writing the image leaves the page file as it was.
  EXPECT_FALSE(doc->IsModified());
}

// The launcher's image replaces the file its path names, in every format:
// a new file put in its place, never the file already there written into,
// so another name of that file (here a hard link) keeps its bytes.
TEST_F(PageViewCommands, TheLauncherImageReplacesItsFileNeverWritesIntoIt) {
  const QString socket = QString::fromStdString(shell.dir / "launcher.sock");
  shelltest::LauncherDouble launcher(socket);
  for (const std::string extension : {"png", "jpg", "bmp", "gif", "ppm"}) {
    SCOPED_TRACE(extension);
    const std::string other = shell.dir / ("other." + extension);
    const std::string out = shell.dir / ("out." + extension);
    testsupport::WriteText(other, "the launcher's own bytes");
    std::filesystem::create_hard_link(other, out);
    app::SetPendingLaunch(app::LaunchBlock{socket.toStdString(), "L", "T", out});
    app::CPennetDoc* doc = shell.pennet->OnFileNew();
    doc->GetSDoc().SetPageSize(200, 100);
    EXPECT_EQ(ActiveView().ExportForLauncher(), 0);
    EXPECT_EQ(testsupport::ReadText(other), "the launcher's own bytes");
    EXPECT_EQ(QImage(QString::fromStdString(out)).size(), QSize(200, 100));
  }
}

// The launcher's image on a full disk: the message names the folder that has
// no room, and no part of the image is left.
TEST_F(PageViewCommands, TheLauncherImageOnAFullDiskNamesItsFolder) {
  const QString socket = QString::fromStdString(shell.dir / "launcher.sock");
  shelltest::LauncherDouble launcher(socket);
  const std::string folder = shell.dir / "images";
  std::filesystem::create_directories(folder);
  const std::string out = folder + "/out.png";
  app::SetPendingLaunch(app::LaunchBlock{socket.toStdString(), "L", "T", out});
  app::CPennetDoc* doc = shell.pennet->OnFileNew();
  doc->GetSDoc().SetPageSize(800, 600);
  AddRectangle(doc->GetSDoc(), 100, 120);
  shell.ui.messages.clear();
  {
    testsupport::ScopedFileSizeLimit full(1000);
    EXPECT_EQ(ActiveView().ExportForLauncher(), page::kResultDiskFull);
  }
  ASSERT_EQ(shell.ui.messages.size(), 1u);
  EXPECT_EQ(shell.ui.messages[0], page::FileErrorMessage(page::kResultDiskFull, folder));
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
