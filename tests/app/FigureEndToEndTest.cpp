// The main road of a figure, through the main window as a person goes it:
// the standard figure inserted with the menu command, a bone posed with the
// pose tool chosen on the palette, the figure turned on the figure view
// bar's angle pad, the page saved, closed and opened again: it draws the
// same. Screenshots of the window are left in test-images/ to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../page/EditTestSupport.h"
#include "ShellTestSupport.h"
#include "app/bars/CProp3DBar.h"
#include "app/bars/CPropLtBar.h"
#include "app/bars/CPropToolBar.h"
#include "app/base/AppCommands.h"
#include "app/controls/CImageButton.h"
#include "app/controls/CLAngButton.h"
#include "app/controls/CMySliderCtrl.h"
#include "app/dialogs/SFig3DDialog.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSMainFrame.h"
#include <QLabel>
#include <QPaintEvent>
#include "page/commands/SCommands.h"
#include "page/model/FigureService.h"
#include "page/model/PnGlobal.h"
#include "page/model/SDoc.h"
#include "page/model/SFig3D.h"
#include "page/model/SObj.h"
#include "page/tracks/STrackFactory.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"
#include "platform/gl/GlContext.h"
#include "support/FigureFiles.h"

namespace figureendtoendtest {

using shelltest::ShellFixture;
using shelltest::DrawnPage;
using shelltest::SamePixels;

// The rectangles of the paint events a widget gets while it lives.
class PaintedRects : public QObject {
 public:
  explicit PaintedRects(QWidget& widget) { widget.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(event)->rect());
    return false;
  }
  std::vector<QRect> rects;
};

class FigureEndToEnd : public ::testing::Test {
 protected:
  // The program starts the engine after its main frame and stops it after
  // its pages and copy buffer are gone; the shell here does the same.
  FigureEndToEnd() : started_(page::StartFigureService() == 0) { shell = std::make_unique<ShellFixture>(); }
  ~FigureEndToEnd() override {
    shell.reset();
    page::PnGlobal::Get().ClearCopyBuffer();
    page::StopFigureService();
    platform::GlContext::ReleaseCurrent();
    page::PnGlobal::Get().toolNumber = page::kToolSelectObjects;
  }

  void ChooseTool(int tool) {
    auto* palette = shell->Frame().findChild<app::CPropToolBar*>();
    ASSERT_NE(palette, nullptr);
    if (!palette->Button(app::CPropToolBar::kFirstTool + tool)->isVisible())
      QTest::mouseClick(palette->Button(app::CPropToolBar::kShowToolsPosition), Qt::LeftButton);
    QTest::mouseClick(palette->Button(app::CPropToolBar::kFirstTool + tool), Qt::LeftButton);
    ASSERT_EQ(page::PnGlobal::Get().toolNumber, tool);
  }
  void Screenshot(const std::string& name) { EXPECT_TRUE(shelltest::SaveScreenshot(shell->Frame(), name)); }
  app::CPennetView* ActiveView() { return dynamic_cast<app::CPennetView*>(shell->Frame().GetActiveView()); }

  // The window point a third of the way along the upper arm bone on the
  // figure's right-hand side of the picture (its left arm), where the pose
  // tool takes a bone.
  QPoint OnArmBone(app::CPennetView& view, page::SObj& figure) {
    page::SView& renderer = *view.GetPageRenderer();
    page::SDoc& doc = shell->pennet->GetActiveDocument()->GetSDoc();
    const page::PropSCVal& P = figure.placement;
    const page::SPoint towards(P.x + P.width * 0.12, P.y - P.height * 0.15);
    const auto handles = figure.GetHandles(1.0);
    QPoint best(-1, -1);
    double nearest = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i + 1 < handles.size(); ++i) {
      const page::SCtlp& a = handles[i];
      const page::SCtlp& b = handles[i + 1];
      if (!a.poseOnly || a.kind != 1 || !a.visible || b.visible) continue;  // bone segments only
      const page::SPoint from(a.x, a.y), to(b.x, b.y);
      const platform::POINT grip = renderer.PageToScreen(from + (to - from) * 0.3);
      const double distance = ((from + to) * 0.5).Distance(towards);
      if (distance < nearest && renderer.PoseHitCode(doc, grip) >= 1) {
        nearest = distance;
        best = QPoint(grip.x, grip.y);
      }
    }
    return best;
  }

  // A new page in the shown main window and the standard figure inserted
  // through 挿入 → CorvandelVeltoファイル..., the file picked in its dialog.
  // The page's view and document stay in `view_` and `doc_`. False, with a
  // message, when either fails.
  ::testing::AssertionResult NewPageWithStandardFigure() {
    if (!started_) return ::testing::AssertionFailure() << "the figure service did not start";
    app::CSMainFrame& frame = shell->Frame();
    frame.resize(1200, 900);
    frame.show();
    frame.CommandAction(app::ID_FILE_NEW)->trigger();
    view_ = ActiveView();
    if (view_ == nullptr || !QTest::qWaitForWindowExposed(view_)) return ::testing::AssertionFailure() << "no page";
    doc_ = &shell->pennet->GetActiveDocument()->GetSDoc();
    shell->ui.dialogPaths.push_back(testsupport::StandardFigureFile());
    frame.CommandAction(app::ID_INSERT_3D)->trigger();
    if (doc_->GetObjectCount() == 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (shell->ui.messages.empty() ? "" : shell->ui.messages.front());
  }
  // The pose tool chosen on the palette and its first press on the figure,
  // which starts pose editing.
  void StartPosing(page::SObj& figure) {
    ChooseTool(page::kToolPoseRotate);
    const platform::POINT centre = view_->GetPageRenderer()->PageToScreen({figure.placement.x, figure.placement.y});
    QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint(centre.x, centre.y));
  }
  // A drag of the pose tool from the grip: the bone under it turns.
  void DragFrom(QPoint grip) {
    QTest::mousePress(view_, Qt::LeftButton, {}, grip);
    QTest::mouseMove(view_, grip + QPoint(15, 10));
    QTest::mouseMove(view_, grip + QPoint(40, 25));
    QTest::mouseRelease(view_, Qt::LeftButton, {}, grip + QPoint(40, 25));
  }

  app::CPennetView* view_ = nullptr;
  page::SDoc* doc_ = nullptr;

  bool started_;
  std::unique_ptr<ShellFixture> shell;
};

TEST_F(FigureEndToEnd, AFigureInsertedPosedTurnedAndSavedOpensAgainTheSame) {
  // Insert: 挿入 → CorvandelVeltoファイル..., the file picked in its dialog.
  ASSERT_TRUE(NewPageWithStandardFigure());
  app::CSMainFrame& frame = shell->Frame();
  app::CPennetView* view = view_;
  page::SDoc& doc = *doc_;
  page::SObj& figure = *doc.GetObject(0);
  ASSERT_EQ(figure.fig->GetTypeId(), page::kFig3D);
  EXPECT_TRUE(figure.IsSelected());
  auto* bar3D = frame.findChild<app::CProp3DBar*>();
  ASSERT_NE(bar3D, nullptr);
  EXPECT_TRUE(bar3D->isEnabled()) << "the figure view bar turns on for the figure";
  const platform::Image inserted = DrawnPage(doc);
  Screenshot("session-1-inserted");

  // Pose: the pose tool's first press on the figure starts pose editing,
  // then a drag on the arm turns the bone.
  StartPosing(figure);
  ASSERT_TRUE(figure.flags & page::kObjEditing);
  Screenshot("session-2-pose-mode");
  const QPoint grip = OnArmBone(*view, figure);
  ASSERT_GE(grip.x(), 0) << "no bone under the pose tool";
  DragFrom(grip);
  const platform::Image posed = DrawnPage(doc);
  EXPECT_FALSE(SamePixels(posed, inserted)) << "the arm moved";
  Screenshot("session-3-posed");

  // Turn: a press on the angle pad, 44 degrees across.
  const double angleBefore = figure.props3D.horizontalAngle;
  QTest::mousePress(bar3D->Pad(), Qt::LeftButton, {}, QPoint(112, 45));
  QApplication::processEvents();
  QTest::mouseRelease(bar3D->Pad(), Qt::LeftButton, {}, QPoint(112, 45));
  QApplication::processEvents();
  EXPECT_NE(figure.props3D.horizontalAngle, angleBefore);
  const platform::Image turned = DrawnPage(doc);
  EXPECT_FALSE(SamePixels(turned, posed)) << "the figure turned";
  Screenshot("session-4-turned");

  // Save, close, open again.
  const std::string path = shell->dir / "figure.z4g";
  shell->ui.dialogPaths.push_back(path);
  frame.CommandAction(app::ID_FILE_SAVE)->trigger();
  frame.CommandAction(app::ID_FILE_CLOSE)->trigger();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(shell->pennet->GetDocuments().empty());
  ASSERT_NE(shell->pennet->OpenDocumentFile(path), nullptr);
  page::SDoc& reopened = shell->pennet->GetActiveDocument()->GetSDoc();
  ASSERT_EQ(reopened.GetObjectCount(), 1);
  EXPECT_TRUE(SamePixels(DrawnPage(reopened), turned)) << "the reopened page draws as saved";
  EXPECT_FALSE(shell->pennet->GetActiveDocument()->IsModified());
  Screenshot("session-5-reopened");
  EXPECT_TRUE(shell->ui.messages.empty()) << shell->ui.messages.front();
}

// A pose-tool drag on the inserted figure, which has no animation: one undo
// from the menu gives the page back byte for byte, redo draws the pose.
TEST_F(FigureEndToEnd, UndoingAPoseDragGivesThePageBytesBack) {
  ASSERT_TRUE(NewPageWithStandardFigure());
  page::SDoc& doc = *doc_;
  page::SObj& figure = *doc.GetObject(0);
  StartPosing(figure);
  ASSERT_TRUE(figure.flags & page::kObjEditing);
  const QPoint grip = OnArmBone(*view_, figure);
  ASSERT_GE(grip.x(), 0) << "no bone under the pose tool";
  const std::string before = pagetest::PageBytes(doc);
  const platform::Image still = DrawnPage(doc);
  DragFrom(grip);
  const platform::Image posed = DrawnPage(doc);
  ASSERT_FALSE(SamePixels(posed, still)) << "the arm moved";
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    shell->Frame().CommandAction(app::ID_EDIT_UNDO)->trigger();
    EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before)) << "undo";
    shell->Frame().CommandAction(app::ID_EDIT_REDO)->trigger();
    EXPECT_TRUE(SamePixels(DrawnPage(doc), posed)) << "redo";
  }
  EXPECT_TRUE(shell->ui.messages.empty()) << shell->ui.messages.front();
}

// The figure's gestures and the figure view bar mark the page exactly when
// the page file it would save changes: the page saved before each step.
TEST_F(FigureEndToEnd, FigureGesturesMarkThePageExactlyWhenItsFileChanges) {
  ASSERT_TRUE(NewPageWithStandardFigure());
  app::CPennetDoc& document = *shell->pennet->GetActiveDocument();
  page::SDoc& doc = *doc_;
  page::SObj& figure = *doc.GetObject(0);
  const platform::POINT middle = view_->GetPageRenderer()->PageToScreen({figure.placement.x, figure.placement.y});
  const QPoint centre(middle.x, middle.y);
  auto* bar3D = shell->Frame().findChild<app::CProp3DBar*>();
  ASSERT_NE(bar3D, nullptr);
  const auto clickWith = [&](int tool) {
    ChooseTool(tool);
    QTest::mouseClick(view_, Qt::LeftButton, {}, centre);
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    bool changes;
  };
  const std::vector<Step> steps = {
      {"eyedropper on the figure", [&] { clickWith(page::kToolEyedropper); }, false},
      {"paint bucket on the figure",
       [&] {
         page::PnGlobal::Get().bars->SetAtmColor(0x2040E0);
         clickWith(page::kToolPaintBucket);
       },
       true},
      {"paint bucket again, the same colour", [&] { clickWith(page::kToolPaintBucket); }, false},
      // Pose editing, like the selection, is the user's view of the page.
      {"the pose tool's first press starts pose editing", [&] { StartPosing(figure); }, false},
      {"pose drag on the arm", [&] { DragFrom(OnArmBone(*view_, figure)); }, true},
      {"a turn on the angle pad",
       [&] {
         QTest::mousePress(bar3D->Pad(), Qt::LeftButton, {}, QPoint(112, 45));
         QApplication::processEvents();
         QTest::mouseRelease(bar3D->Pad(), Qt::LeftButton, {}, QPoint(112, 45));
       },
       true},
  };
  const std::string path = shell->dir / "figure.z4g";
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(document.OnSaveDocument(path), 0);
    ASSERT_FALSE(document.IsModified());
    const std::string before = shelltest::SavedBytes(doc);
    step.act();
    QApplication::processEvents();
    const bool changed = shelltest::SavedBytes(doc) != before;
    EXPECT_EQ(changed, step.changes) << "the step did not do what it is about";
    EXPECT_EQ(document.IsModified(), changed);
  }
  EXPECT_TRUE(shell->ui.messages.empty()) << shell->ui.messages.front();
}

// Each step of a pose drag draws again only the part of the window the
// figure covers, and the window copies and repaints only that part; it then
// shows what drawing it whole shows. A mark put on the back buffer far from
// the figure before a step stays there and does not reach the window, so
// the step drew and copied a part only; the paint events of the step lie
// inside the tracker's changed part.
TEST_F(FigureEndToEnd, TheWindowDuringAPoseDragIsTheWindowDrawnWhole) {
  ASSERT_TRUE(NewPageWithStandardFigure());
  page::SObj& figure = *doc_->GetObject(0);
  StartPosing(figure);
  ASSERT_TRUE(figure.flags & page::kObjEditing);
  const QPoint grip = OnArmBone(*view_, figure);
  ASSERT_GE(grip.x(), 0) << "no bone under the pose tool";
  platform::Image& back = view_->GetPageRenderer()->image;
  PaintedRects painted(*view_);
  QTest::mousePress(view_, Qt::LeftButton, {}, grip);
  QApplication::processEvents();
  platform::Image last = view_->ScreenImage();
  int step = 0;
  for (const QPoint by : {QPoint(15, 10), QPoint(40, 25), QPoint(-30, 45)}) {
    SCOPED_TRACE(++step);
    ASSERT_GT(back.Width(), 8);
    std::uint8_t* corner = back.Row(2) + 2 * 4;
    const std::uint8_t kept = corner[0];
    corner[0] = static_cast<std::uint8_t>(kept ^ 0x5A);
    painted.rects.clear();
    QTest::mouseMove(view_, grip + by);
    QApplication::processEvents();
    EXPECT_EQ(back.Row(2)[2 * 4], static_cast<std::uint8_t>(kept ^ 0x5A)) << "the step drew the window whole";
    platform::Image during = view_->ScreenImage();
    EXPECT_EQ(during.Row(2)[2 * 4], kept) << "the step copied the window whole";
    back.Row(2)[2 * 4] = kept;
    platform::RECT changed;
    ASSERT_TRUE(view_->GetTracker() != nullptr && view_->GetTracker()->ChangedPart(changed));
    const QRect part(changed.left, changed.top, changed.Width(), changed.Height());
    ASSERT_FALSE(painted.rects.empty()) << "the step was not shown";
    for (const QRect& rect : painted.rects)
      EXPECT_TRUE(part.contains(rect)) << "a repaint beyond the part drawn";
    view_->Redraw(page::kDrawScreen);
    QApplication::processEvents();  // its whole repaint, before the next step
    EXPECT_TRUE(SamePixels(during, view_->ScreenImage())) << "the part drawn is not what the whole shows";
    EXPECT_FALSE(SamePixels(during, last)) << "the arm did not move";
    last = view_->ScreenImage();
  }
  Screenshot("pose-drag-step");
  QTest::mouseRelease(view_, Qt::LeftButton, {}, grip + QPoint(-30, 45));
  EXPECT_TRUE(shell->ui.messages.empty()) << shell->ui.messages.front();
}

// Showing the figure's values in the figure view and light bars is no edit:
// the controls take the values and the undo stack keeps its steps and its
// position. The figure's camera and light differ from a page's, so every
// control changes as the selection comes and goes.
TEST_F(FigureEndToEnd, ShowingTheFigureInTheBarsRunsNoCommand) {
  ASSERT_TRUE(NewPageWithStandardFigure());
  page::SDoc& doc = *doc_;
  page::SObj& figure = *doc.GetObject(0);
  auto* bar3D = shell->Frame().findChild<app::CProp3DBar*>();
  auto* barLT = shell->Frame().findChild<app::CPropLtBar*>();
  ASSERT_TRUE(bar3D != nullptr && barLT != nullptr);
  page::Prop3DVal camera;
  camera.verticalAngle = 20;
  camera.horizontalAngle = 30;
  camera.lens = 40;
  camera.distance = 80;
  camera.mask = page::Prop3DVal::kVerticalAngle | page::Prop3DVal::kHorizontalAngle | page::Prop3DVal::kLens |
                page::Prop3DVal::kDistance;
  page::PropLTVal light;
  light.lightHorizontal = 45;
  light.brightness = 70;
  light.contrast = 60;
  light.shading = 3;
  light.mask = page::PropLTVal::kDirection | page::PropLTVal::kBrightness | page::PropLTVal::kContrast |
               page::PropLTVal::kShading;
  ASSERT_EQ(doc.Execute(std::make_unique<page::SComSetPropObj>(&doc, camera, figure.id)), 0);
  ASSERT_EQ(doc.Execute(std::make_unique<page::SComSetPropObj>(&doc, light, figure.id)), 0);
  doc.CloseCommandGroup();
  const page::SComs& stack = doc.Commands();
  const int count = stack.GetCount(), position = stack.GetCurrent();

  for (const bool selected : {false, true, false, true}) {
    SCOPED_TRACE(selected);
    if (selected) {
      doc.SelectOnly(&figure);
    } else {
      doc.SelectAll(false);
    }
    doc.RefreshBars();
    QApplication::processEvents();
    if (selected) {
      EXPECT_EQ(bar3D->LensSlider()->value(), app::CProp3DBar::kLensSliderMax - 40) << "the bar shows the figure";
      EXPECT_EQ(bar3D->DistanceSlider()->value(), 80);
      EXPECT_EQ(barLT->BrightnessSlider()->value(), 70);
      EXPECT_EQ(barLT->ContrastSlider()->value(), 60);
    }
    EXPECT_EQ(stack.GetCount(), count);
    EXPECT_EQ(stack.GetCurrent(), position);
    EXPECT_FALSE(stack.HasOpenGroup());
  }
  EXPECT_EQ(figure.props3D.lens, 40);
  EXPECT_EQ(figure.propsLT.brightness, 70);
}

// The figure, given a wide lens (so the bars show other values for it than
// for the page), dragged 70 pixels to the right, then a click on empty
// paper: the first Ctrl+Z gives the selection back, the second takes back
// the drag, and both steps come back with Ctrl+Y.
TEST_F(FigureEndToEnd, CtrlZAfterAClickOnEmptyPaperGivesTheFigureBackThenUndoesTheDrag) {
  ASSERT_TRUE(NewPageWithStandardFigure());
  page::SDoc& doc = *doc_;
  page::SObj& figure = *doc.GetObject(0);
  page::Prop3DVal wide;
  wide.lens = 130;
  wide.mask = page::Prop3DVal::kLens;
  ASSERT_NE(figure.props3D.lens, wide.lens);
  ASSERT_EQ(doc.Execute(std::make_unique<page::SComSetPropObj>(&doc, wide, figure.id)), 0);
  doc.CloseCommandGroup();
  app::CPennetView& view = *view_;
  shell->Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shell->Frame()));
  view.setFocus();
  const auto at = [&view](double x, double y) {
    const platform::POINT p = view.GetPageRenderer()->PageToScreen({x, y});
    return QPoint(p.x, p.y);
  };
  const auto key = [&view](Qt::Key k) { QTest::keyClick(&view, k, Qt::ControlModifier); };
  const double x0 = figure.placement.x;
  view.Redraw(page::kDrawScreen);
  // A point of the figure's picture on its middle line: the empty part of
  // its box is paper to a press.
  QPoint from(-1, -1);
  for (double dy = -0.4; dy <= 0.4 && from.x() < 0; dy += 0.05) {
    const QPoint p = at(figure.placement.x, figure.placement.y + dy * figure.placement.height);
    int handle = -1;
    if (view.GetPageRenderer()->HitTest(doc, {p.x(), p.y()}, handle) == &figure && handle < 0) from = p;
  }
  ASSERT_GE(from.x(), 0) << "no point of the figure on its middle line";
  QTest::mousePress(&view, Qt::LeftButton, {}, from);
  QTest::mouseMove(&view, from + QPoint(35, 0));
  QTest::mouseMove(&view, from + QPoint(70, 0));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, from + QPoint(70, 0));
  const double x1 = figure.placement.x;
  ASSERT_GT(x1, x0 + 30) << "the figure moved";
  QTest::mouseClick(&view, Qt::LeftButton, {}, at(20, 20));
  ASSERT_FALSE(doc.HasSelection()) << "a click on empty paper deselects";

  key(Qt::Key_Z);
  EXPECT_TRUE(figure.IsSelected()) << "the first Ctrl+Z gives the selection back";
  EXPECT_DOUBLE_EQ(figure.placement.x, x1);
  key(Qt::Key_Z);
  EXPECT_DOUBLE_EQ(figure.placement.x, x0) << "the second Ctrl+Z undoes the drag";
  key(Qt::Key_Y);
  EXPECT_DOUBLE_EQ(figure.placement.x, x1) << "Ctrl+Y drags it again";
  key(Qt::Key_Y);
  EXPECT_FALSE(doc.HasSelection()) << "the next Ctrl+Y deselects again";
  EXPECT_FALSE(doc.Commands().CanRedo());
  EXPECT_TRUE(shell->ui.messages.empty()) << shell->ui.messages.front();
}

// The figure's dialog times one render of its scene; a render quicker than
// the clock can tell must not divide by zero.
TEST_F(FigureEndToEnd, TheFigureDialogShowsTheRenderingSpeed) {
  ASSERT_TRUE(started_);
  struct Case {
    double milliseconds;
    const char* rate;
    const char* time;
  };
  const Case cases[] = {{4, "250.000", "    4"}, {1000, " 1.000", " 1000"}, {0, "1000000.000", "    0"}};
  for (const Case& c : cases) {
    const auto [rate, time] = app::SFig3DDialog::SpeedTexts(c.milliseconds);
    EXPECT_EQ(rate.toStdString(), c.rate) << c.milliseconds;
    EXPECT_EQ(time.toStdString(), c.time) << c.milliseconds;
  }
  int rc = 0;
  std::unique_ptr<page::SFig> figure = page::FigureService().MakeFigureShape(testsupport::StandardFigureFile(), true, rc);
  ASSERT_NE(figure, nullptr) << rc;
  EXPECT_TRUE(figure->HasEditDialog());
  app::SFig3DDialog dialog(*figure);
  dialog.Measure();
  EXPECT_GT(dialog.RateLabel()->text().toDouble(), 0.0);
  EXPECT_GE(dialog.TimeLabel()->text().trimmed().toInt(), 0);
  EXPECT_FALSE(page::SFig3D().HasEditDialog()) << "a shape without its scene has nothing to measure";
}

// 「CorvandelVelto形式で保存」 on a posed figure: offered only while one 3D
// shape is selected; the file named in its dialog holds the figure as
// posed: inserted again it draws the same; a cancelled dialog writes
// nothing and says nothing; a folder that is not there is reported and
// nothing is left.
TEST_F(FigureEndToEnd, AFigureIsSavedInTheSceneFormatFromTheMenu) {
  ASSERT_TRUE(NewPageWithStandardFigure());
  app::CSMainFrame& frame = shell->Frame();
  app::CPennetView* view = view_;
  page::SDoc& doc = *doc_;
  page::SObj& figure = *doc.GetObject(0);

  StartPosing(figure);
  ASSERT_TRUE(figure.flags & page::kObjEditing);
  const QPoint grip = OnArmBone(*view, figure);
  ASSERT_GE(grip.x(), 0) << "no bone under the pose tool";
  const platform::Image still = DrawnPage(doc);
  DragFrom(grip);
  ASSERT_FALSE(SamePixels(DrawnPage(doc), still)) << "the arm moved";
  ChooseTool(page::kToolSelectObjects);

  QAction* exportScene = frame.CommandAction(app::ID_EXPORT_SCENE);
  ASSERT_NE(exportScene, nullptr);
  figure.SetSelected(false);
  frame.UpdateCommandUI();
  EXPECT_FALSE(exportScene->isEnabled()) << "nothing selected";
  figure.SetSelected(true);
  frame.UpdateCommandUI();
  ASSERT_TRUE(exportScene->isEnabled());

  const std::string exported = shell->dir / "posed.z4h";
  shell->ui.dialogPaths.push_back(exported);
  exportScene->trigger();
  EXPECT_TRUE(shell->ui.messages.empty()) << shell->ui.messages.front();
  ASSERT_TRUE(std::filesystem::is_regular_file(exported));
  // Inserted again, the file draws the figure as posed.
  shell->ui.dialogPaths.push_back(exported);
  frame.CommandAction(app::ID_INSERT_3D)->trigger();
  ASSERT_EQ(doc.GetObjectCount(), 2) << (shell->ui.messages.empty() ? "" : shell->ui.messages.front());
  // Put where the posed one stands and drawn alone, each draws the same.
  page::SObj& again = *doc.GetObject(1);
  again.placement = figure.placement;
  again.props3D = figure.props3D;
  again.flags |= page::kObjHidden;
  const platform::Image posedAlone = DrawnPage(doc);
  again.flags &= ~page::kObjHidden;
  figure.flags |= page::kObjHidden;
  const platform::Image savedAlone = DrawnPage(doc);
  figure.flags &= ~page::kObjHidden;
  EXPECT_TRUE(SamePixels(savedAlone, posedAlone));
  EXPECT_FALSE(SamePixels(savedAlone, still)) << "posed, not as inserted";
  Screenshot("session-export-scene");

  // Cancelled: no dialog path left.
  doc.GetObject(1)->SetSelected(false);
  figure.SetSelected(true);
  const int shown = shell->ui.dialogsShown;
  exportScene->trigger();
  EXPECT_EQ(shell->ui.dialogsShown, shown + 1);
  EXPECT_TRUE(shell->ui.messages.empty());

  const std::string nowhere = shell->dir / "missing/posed.z4h";
  shell->ui.dialogPaths.push_back(nowhere);
  exportScene->trigger();
  EXPECT_EQ(shell->ui.messages.size(), 1u) << "the failed save is reported";
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  EXPECT_FALSE(std::filesystem::exists(shell->dir / "missing"));
}

}  // namespace figureendtoendtest
