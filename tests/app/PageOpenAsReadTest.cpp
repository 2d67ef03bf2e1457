// A page opened into its window is shown as it is read: the window appears
// at once and repaints between the objects read, each figure as it
// arrives, while the window answers the user and nothing but its scrolling
// and zoom reaches the page half read; a failed open ends as one that
// showed nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QWheelEvent>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "ShellTestSupport.h"
#include "app/base/AppCommands.h"
#include "app/base/AppStrings.h"
#include "app/view/CPennetView.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSChildFrame.h"
#include "app/window/CSMainFrame.h"
#include "imaging/archive/SArchiver.h"
#include "page/model/FigureService.h"
#include "page/model/PageFile.h"
#include "page/model/PnGlobal.h"
#include "page/model/SComs.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigRect.h"
#include "platform/gl/GlContext.h"
#include "support/FigureFiles.h"
#include "support/TempDir.h"

namespace pageopenasreadtest {

using shelltest::SamePixels;
using shelltest::ShellFixture;

// The objects of the test page: a rectangle, then figures in a row, each
// overlapping the one before, so that every prefix of the page looks
// different.
constexpr int kFigures = 4;
constexpr int kObjects = kFigures + 1;

// A paint of a page view whose document was being opened: the objects its
// page held and the picture it showed.
struct Painted {
  int objects = 0;
  platform::Image picture;
};

// Records the paints of page views while their documents are opened, and
// runs `onPaint` (when set) after each. A view paints what it drew when its
// document last told it of a change (the page read so far then); paints
// before the first such drawing show no page read yet and are left out.
class PaintsWhileOpening : public QObject {
 public:
  explicit PaintsWhileOpening(app::CPennetApp& pennet) {
    qApp->installEventFilter(this);
    // Heard before the views hear of the change, so before they draw it.
    QObject::connect(&pennet, &app::CPennetApp::sigDocumentCountChanged, this, [this, &pennet] {
      for (app::CPennetDoc* doc : pennet.GetDocuments()) {
        if (drawn_.count(doc) != 0) continue;
        drawn_[doc] = -1;
        QObject::connect(doc, &app::CPennetDoc::sigPageChanged, this,
                         [this, doc] { drawn_[doc] = doc->GetSDoc().GetObjectCount(); });
      }
    });
  }
  ~PaintsWhileOpening() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* view = dynamic_cast<app::CPennetView*>(watched);
    if (event->type() != QEvent::Paint || view == nullptr || !view->GetDocument().IsOpening()) return false;
    const auto drawn = drawn_.find(&view->GetDocument());
    if (drawn == drawn_.end() || drawn->second < 0) return false;
    paints.push_back({drawn->second, view->ScreenImage()});
    if (onPaint) onPaint(*view);
    return false;
  }
  std::vector<Painted> paints;
  std::function<void(app::CPennetView&)> onPaint;

 private:
  std::map<const app::CPennetDoc*, int> drawn_;
};

// Page windows that still exist once closed ones had their chance to go.
int OpenWindows(ShellFixture& shell) {
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return static_cast<int>(shell.Frame().GetMdiArea()->subWindowList().size());
}

class PageOpenAsRead : public ::testing::Test {
 protected:
  PageOpenAsRead() : started_(page::StartFigureService() == 0) {
    shell = std::make_unique<ShellFixture>();
    shell->Frame().resize(1100, 900);
    shell->Frame().show();
  }
  ~PageOpenAsRead() override {
    shell.reset();
    page::PnGlobal::Get().ClearCopyBuffer();
    page::StopFigureService();
    platform::GlContext::ReleaseCurrent();
  }

  // The first `count` objects of the test page; `damage` may spoil the
  // page before it is written. A package like a saved page's, its stream
  // cut short by `cutBytes`.
  std::string WritePage(const std::string& name, int count, const std::function<void(page::SDoc&)>& damage = {},
                        int cutBytes = 0) {
    page::SDoc doc;
    doc.SetPageSize(595, 842);
    for (int i = 0; i < count; ++i) {
      if (i == 0) {
        auto object = std::make_unique<page::SObj>();
        object->SetFig(std::make_unique<page::SFigRect>(), false);
        page::PropSCVal place;
        place.x = 300, place.y = 260, place.width = 420, place.height = 200;
        object->ApplyPropSC(place, false);
        doc.AddObject(std::move(object), -1, -1);
        continue;
      }
      int result = 0;
      std::unique_ptr<page::SObj> figure = page::SDoc::MakeFigureObjectFromFile(
          testsupport::StandardFigureFile(), {120.0 + 90 * i, 300.0}, result, false);
      if (!figure) throw std::runtime_error("the standard figure cannot be read");
      doc.AddObject(std::move(figure), -1, -1);
    }
    if (damage) damage(doc);
    const std::string path = shell->dir / name;
    const std::string folder = shell->dir / (name + ".folder");
    std::filesystem::create_directories(folder);
    page::WritePageFolder(doc, folder);
    const std::filesystem::path stream = std::filesystem::path(folder) / page::kPageStreamName;
    if (cutBytes > 0) std::filesystem::resize_file(stream, std::filesystem::file_size(stream) - cutBytes);
    if (imaging::ArcPackFolderToFile(folder, path, page::kPageCallerBytes, false) < 0)
      throw std::runtime_error("cannot pack " + path);
    return path;
  }

  // The page file opened the way pages opened before they were shown as
  // read (read whole, then drawn), in a view of the size of `like`: what it
  // shows.
  static platform::Image OpenedWhole(const std::string& path, const app::CPennetView& like) {
    app::CPennetDoc doc;
    EXPECT_EQ(doc.OnOpenDocument(path), 0);
    app::CPennetView view(doc);
    view.resize(like.size());
    view.OnInitialUpdate();
    return view.ScreenImage();
  }

  // Another page, open before the one read, with a change not saved.
  app::CPennetDoc* OpenAChangedPage() {
    app::CPennetDoc* doc = shell->pennet->OpenDocumentFile(shelltest::MakePageFile(shell->dir / "earlier.z4g", 2));
    if (doc == nullptr) return nullptr;
    auto oval = std::make_unique<page::SObj>();
    oval->SetFig(std::make_unique<page::SFigOval>(), false);
    doc->GetSDoc().AddObject(std::move(oval), -1, -1);
    doc->SetModifiedFlag();
    return doc;
  }

  app::CPennetView* ActiveView() { return dynamic_cast<app::CPennetView*>(shell->Frame().GetActiveView()); }

  bool started_;
  std::unique_ptr<ShellFixture> shell;
};

TEST_F(PageOpenAsRead, TheWindowPaintsAGrowingPrefixOfThePageAndEndsAsTheWholePageOpenedAtOnce) {
  ASSERT_TRUE(started_);
  const std::string path = WritePage("figures.z4g", kObjects);
  PaintsWhileOpening recorder(*shell->pennet);
  app::CPennetDoc* doc = shell->pennet->OpenDocumentFile(path);
  ASSERT_NE(doc, nullptr);
  app::CPennetView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(&view->GetDocument(), doc);
  EXPECT_EQ(doc->GetSDoc().GetObjectCount(), kObjects);
  EXPECT_FALSE(doc->IsModified());

  // Every figure is painted as it arrives, over what came before it.
  ASSERT_GE(recorder.paints.size(), std::size_t{2});
  std::set<int> shown;
  for (std::size_t i = 0; i < recorder.paints.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(recorder.paints[i].objects, recorder.paints[i - 1].objects);
    }
    shown.insert(recorder.paints[i].objects);
  }
  for (int objects = 2; objects <= kObjects; ++objects) EXPECT_TRUE(shown.count(objects) == 1) << objects;
  // Each paint is the page of the objects read so far, pixel for pixel.
  for (const int objects : shown) {
    const platform::Image prefix = OpenedWhole(WritePage("prefix.z4g", objects), *view);
    for (const Painted& paint : recorder.paints) {
      if (paint.objects == objects) {
        EXPECT_TRUE(SamePixels(paint.picture, prefix)) << objects << " objects";
      }
    }
  }
  // And the page at the end is the page opened the old way.
  EXPECT_TRUE(SamePixels(view->ScreenImage(), OpenedWhole(path, *view)));
  EXPECT_TRUE(shelltest::SaveScreenshot(shell->Frame(), "page-opened-as-read"));
}

// A page damaged late in its stream has shown most of itself when its
// reading fails: the open then ends as before, the other pages as they
// were.
TEST_F(PageOpenAsRead, AFailureLateInTheStreamLeavesNoHalfPageAndTheOtherPagesAsTheyWere) {
  ASSERT_TRUE(started_);
  struct Case {
    const char* name;
    std::function<void(page::SDoc&)> damage;
    int cutBytes;
  };
  const Case cases[] = {
      // The grid record after the objects cut short.
      {"cut.z4g", {}, 6},
      // The last object names a container that is nowhere.
      {"outside.z4g", [](page::SDoc& doc) { doc.GetObject(doc.GetObjectCount() - 1)->parentId = 987654; }, 0},
  };
  app::CPennetDoc* before = OpenAChangedPage();
  ASSERT_NE(before, nullptr);
  const std::vector<std::string> recent = shell->pennet->GetRecentFiles().Paths();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WritePage(c.name, kObjects, c.damage, c.cutBytes);
    shell->ui.messages.clear();
    PaintsWhileOpening recorder(*shell->pennet);
    EXPECT_EQ(shell->pennet->OpenDocumentFile(path), nullptr);
    // It failed late: figures had been shown.
    ASSERT_FALSE(recorder.paints.empty());
    EXPECT_GE(recorder.paints.back().objects, kObjects - 1);

    ASSERT_EQ(shell->ui.messages.size(), std::size_t{1});
    EXPECT_NE(shell->ui.messages.front().find(c.name), std::string::npos);
    ASSERT_EQ(shell->pennet->GetDocuments().size(), std::size_t{1});
    EXPECT_EQ(shell->pennet->GetDocuments().front(), before);
    EXPECT_EQ(shell->pennet->GetActiveDocument(), before);
    EXPECT_EQ(OpenWindows(*shell), 1);
    EXPECT_EQ(before->GetSDoc().GetObjectCount(), 3);
    EXPECT_TRUE(before->IsModified());
    EXPECT_EQ(shell->pennet->GetRecentFiles().Paths(), recent);
  }
}

// The wait cursor shows while a page is read, and goes when the open ends,
// whether the page opened or failed (before the failure is told).
TEST_F(PageOpenAsRead, TheWaitCursorShowsWhileThePageIsReadAndGoesWhenTheOpenEnds) {
  ASSERT_TRUE(started_);
  const auto shownCursor = [] {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor != nullptr ? static_cast<int>(cursor->shape()) : -1;
  };
  const struct {
    const char* name;
    int cutBytes;  // the stream cut short: the open fails late
    bool opens;
  } cases[] = {{"whole.z4g", 0, true}, {"cut.z4g", 6, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WritePage(c.name, kObjects, {}, c.cutBytes);
    std::vector<int> whileRead, whenTold;
    PaintsWhileOpening recorder(*shell->pennet);
    recorder.onPaint = [&](app::CPennetView&) { whileRead.push_back(shownCursor()); };
    const platform::MessageHook scripted = platform::SetMessageHook([&](const std::string&, const std::string&, unsigned) {
      whenTold.push_back(shownCursor());
      return platform::kIdOk;
    });
    app::CPennetDoc* doc = shell->pennet->OpenDocumentFile(path);
    platform::SetMessageHook(scripted);
    EXPECT_EQ(doc != nullptr, c.opens);
    ASSERT_FALSE(whileRead.empty());
    EXPECT_EQ(whileRead, std::vector<int>(whileRead.size(), Qt::WaitCursor));
    EXPECT_EQ(shownCursor(), -1) << "the wait cursor stayed";
    EXPECT_EQ(whenTold, c.opens ? std::vector<int>{} : std::vector<int>{-1});
    if (doc != nullptr) shell->pennet->CloseDocument(*doc);
  }
}

// Input sent while a page is read reaches neither that page nor the
// program's commands: no selection, deletion, saving, undoing or closing of
// the page half read.
TEST_F(PageOpenAsRead, UserInputDuringTheOpenDoesNothing) {
  ASSERT_TRUE(started_);
  const std::string path = WritePage("input.z4g", kObjects);
  const auto written = std::filesystem::last_write_time(path);
  PaintsWhileOpening recorder(*shell->pennet);
  int sentWhileOpening = 0;
  recorder.onPaint = [&](app::CPennetView& view) {
    if (sentWhileOpening > 0 || recorder.paints.back().objects < 2) return;
    ++sentWhileOpening;
    // Once the paint is done, at the next turn of the reading.
    QTimer::singleShot(0, &view, [&, target = &view] {
      if (!target->GetDocument().IsOpening()) return;
      ++sentWhileOpening;
      app::CSMainFrame& frame = shell->Frame();
      QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);  // select all
      QTest::keyClick(target, Qt::Key_Delete);
      QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
      QTest::keyClick(&frame, Qt::Key_Z, Qt::ControlModifier);
      QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
      QTest::keyClick(&frame, Qt::Key_W, Qt::ControlModifier);
    });
  };
  app::CPennetDoc* doc = shell->pennet->OpenDocumentFile(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(sentWhileOpening, 2) << "the input was not sent while the page was read";
  QApplication::processEvents();
  const page::SDoc& page = doc->GetSDoc();
  ASSERT_EQ(page.GetObjectCount(), kObjects);
  for (const auto& object : page.Objects()) EXPECT_FALSE(object->IsSelected());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(OpenWindows(*shell), 1);
  EXPECT_EQ(shell->ui.dialogsShown, 0);
  EXPECT_EQ(std::filesystem::last_write_time(path), written);
  EXPECT_TRUE(shell->ui.messages.empty());
  // The same input once the page is whole acts as ever.
  QTest::keyClick(ActiveView(), Qt::Key_A, Qt::ControlModifier);
  for (const auto& object : page.Objects()) EXPECT_TRUE(object->IsSelected());
}

// The page as the file holds it: its stream as the page would be written.
std::string StreamOf(const page::SDoc& doc, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  page::WritePageFolder(doc, folder);
  return testsupport::ReadText(folder / page::kPageStreamName);
}

int SelectedCount(const page::SDoc& doc) {
  int count = 0;
  for (const auto& object : doc.Objects()) count += object->IsSelected() ? 1 : 0;
  return count;
}

// While a page is read the window answers the user: at a pause of the
// reading (which cannot go on before the test's work there returns), a
// click opens a menu of the menu bar, another page's command runs, the page
// read zooms and scrolls; its other commands are greyed and refused, and
// what the bars would set does not reach it. Once whole, it is the page
// read at once, and its commands are back.
TEST_F(PageOpenAsRead, TheWindowAnswersWhileAPageIsReadAndThePageReadIsHeld) {
  ASSERT_TRUE(started_);
  app::CPennetDoc* other = shell->pennet->OpenDocumentFile(shelltest::MakePageFile(shell->dir / "other.z4g", 2));
  ASSERT_NE(other, nullptr);
  app::CPennetView* otherView = ActiveView();
  ASSERT_NE(otherView, nullptr);
  // A page of the recent list, asked for while the page is read.
  const std::string recent = shelltest::MakePageFile(shell->dir / "recent.z4g", 1);
  app::CPennetDoc* once = shell->pennet->OpenDocumentFile(recent);
  ASSERT_NE(once, nullptr);
  shell->pennet->CloseDocument(*once);
  ASSERT_EQ(shell->pennet->GetRecentFiles()[0], recent);
  const std::string path = WritePage("held.z4g", kObjects);
  app::CSMainFrame& frame = shell->Frame();
  const auto enabled = [&frame](int id) {
    frame.UpdateCommandUI();
    return frame.CommandAction(id)->isEnabled();
  };

  // What happened while the page was read, by name.
  std::map<std::string, bool> during;
  bool latched = false;
  PaintsWhileOpening recorder(*shell->pennet);
  recorder.onPaint = [&](app::CPennetView& view) {
    if (latched || recorder.paints.back().objects < 2) return;
    latched = true;
    // The latch: a turn of the reading runs this, and the reading waits
    // for it to return.
    QTimer::singleShot(0, &view, [&, reading = &view] {
      app::CPennetDoc& doc = reading->GetDocument();
      if (!doc.IsOpening()) return;
      const int objectsRead = doc.GetSDoc().GetObjectCount();
      const struct {
        const char* name;
        std::function<bool()> act;  // true when it did what the user asked
      } answered[] = {
          {"a click on the menu bar opens its menu",
           [&] {
             QMenuBar* bar = frame.menuBar();
             QMenu* file = frame.GetMenu(app::CSMainFrame::kFileMenu);
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
             const bool open = file->isVisible();
             file->hide();
             return open;
           }},
          {"the page read zooms",
           [&] {
             QTest::keyClick(reading, Qt::Key_1, Qt::AltModifier);
             return reading->GetZoom() == 400;
           }},
          {"the page read scrolls with the wheel",
           [&] {
             QScrollBar* bar = reading->findChildren<QScrollBar*>().front();
             for (QScrollBar* each : reading->findChildren<QScrollBar*>())
               if (each->orientation() == Qt::Vertical) bar = each;
             const int before = bar->value();
             const QPointF at = reading->rect().center();
             QWheelEvent wheel(at, reading->mapToGlobal(at), {}, {0, -240}, Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QApplication::sendEvent(reading, &wheel);
             return bar->value() > before;
           }},
          {"another page's command runs",
           [&] {
             frame.GetMdiArea()->setActiveSubWindow(frame.GetChildFramesOf(*other).front());
             QTest::keyClick(otherView, Qt::Key_A, Qt::ControlModifier);
             const bool selected = SelectedCount(other->GetSDoc()) == other->GetSDoc().GetObjectCount();
             frame.GetMdiArea()->setActiveSubWindow(frame.GetChildFramesOf(doc).front());
             return selected;
           }},
      };
      for (const auto& a : answered) during[a.name] = a.act();
      // The page read: nothing but the zoom among its commands, no value
      // from the bars, no input but the scrolling.
      during["the zoom is offered"] = enabled(app::ID_ZOOM_100);
      for (const int id : {app::ID_FILE_SAVE, app::ID_FILE_CLOSE, app::ID_FILE_PRINT, app::ID_SELECT_ALL,
                           app::ID_SAVE_PICTURE})
        during["command " + std::to_string(id) + " is offered"] = enabled(id);
      frame.CommandAction(app::ID_SELECT_ALL)->trigger();
      // Its window's close box: it stays, and says why.
      frame.statusBar()->clearMessage();
      frame.GetChildFramesOf(doc).front()->close();
      during["the user is told the page is read"] =
          frame.statusBar()->currentMessage().toStdString() == app::LoadAppString(app::kStrPageBeingRead);
      QTest::keyClick(reading, Qt::Key_A, Qt::ControlModifier);
      QTest::mouseClick(reading, Qt::LeftButton, {}, reading->rect().center());
      page::PropLTVal light;
      light.brightness = 77;
      page::PnGlobal::Get().ApplyPropValue(light, 1, 0);
      during["the page read is left as read"] = doc.GetSDoc().GetObjectCount() == objectsRead &&
                                                SelectedCount(doc.GetSDoc()) == 0 &&
                                                !doc.GetSDoc().Commands().CanUndo();
      // The recent page waits its turn, asking nothing.
      shell->pennet->OnOpenRecentFile(app::ID_FILE_MRU_FILE1);
      during["nothing asked"] = shell->ui.messages.empty();
      during["still reading"] = doc.IsOpening();
    });
  };
  app::CPennetDoc* doc = shell->pennet->OpenDocumentFile(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(latched);
  const std::map<std::string, bool> expected = {
      {"a click on the menu bar opens its menu", true},
      {"the page read zooms", true},
      {"the page read scrolls with the wheel", true},
      {"another page's command runs", true},
      {"the zoom is offered", true},
      {"command " + std::to_string(app::ID_FILE_SAVE) + " is offered", false},
      {"command " + std::to_string(app::ID_FILE_CLOSE) + " is offered", false},
      {"command " + std::to_string(app::ID_FILE_PRINT) + " is offered", false},
      {"command " + std::to_string(app::ID_SELECT_ALL) + " is offered", false},
      {"command " + std::to_string(app::ID_SAVE_PICTURE) + " is offered", false},
      {"the user is told the page is read", true},
      {"the page read is left as read", true},
      {"nothing asked", true},
      {"still reading", true},
  };
  EXPECT_EQ(during, expected);
  QApplication::processEvents();
  // The recent page opened after it.
  ASSERT_EQ(shell->pennet->GetDocuments().size(), std::size_t{3});
  EXPECT_EQ(shell->pennet->GetDocuments()[2]->GetPathName(), recent);
  EXPECT_TRUE(shell->ui.messages.empty());
  frame.GetMdiArea()->setActiveSubWindow(frame.GetChildFramesOf(*doc).front());

  // Whole, it is the page read at once, unchanged, and its commands are
  // back.
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(OpenWindows(*shell), 3);
  page::SDoc whole;
  ASSERT_EQ(page::LoadSDoc(whole, path), 0);
  EXPECT_EQ(StreamOf(doc->GetSDoc(), shell->dir / "opened"), StreamOf(whole, shell->dir / "whole"));
  ASSERT_EQ(shell->pennet->GetActiveDocument(), doc);
  EXPECT_TRUE(frame.CommandAction(app::ID_FILE_SAVE)->isEnabled());
  EXPECT_TRUE(enabled(app::ID_SELECT_ALL));
}

// A dialog that comes up while a page is read (a failure a timer reports)
// takes the user's input, or the open could never go on.
TEST_F(PageOpenAsRead, ADialogThatComesUpDuringAnOpenTakesItsInput) {
  ASSERT_TRUE(started_);
  const std::string path = WritePage("dialog.z4g", kObjects);
  PaintsWhileOpening recorder(*shell->pennet);
  bool shown = false, endedByKey = false;
  recorder.onPaint = [&](app::CPennetView& view) {
    if (shown) return;
    shown = true;
    QTimer::singleShot(0, &view, [&] {
      QDialog dialog(&shell->Frame());
      // Should Escape not reach it, it goes anyway, a while later.
      QTimer::singleShot(3000, &dialog, &QDialog::accept);
      shelltest::WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
      endedByKey = dialog.exec() == QDialog::Rejected;
    });
  };
  app::CPennetDoc* doc = shell->pennet->OpenDocumentFile(path);
  ASSERT_TRUE(shown);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(endedByKey);
  EXPECT_EQ(doc->GetSDoc().GetObjectCount(), kObjects);
}

// A close of the program and another open asked for while a page is read
// (as a queued close or a handed-over file would) wait until it is whole;
// then the close asks about the changed page as ever, and a Cancel keeps
// every page.
TEST_F(PageOpenAsRead, ACloseAndAnOpenAskedForDuringAnOpenWaitForThePageWhole) {
  ASSERT_TRUE(started_);
  app::CPennetDoc* before = OpenAChangedPage();
  ASSERT_NE(before, nullptr);
  const std::string path = WritePage("closing.z4g", kObjects);
  const std::string second = shelltest::MakePageFile(shell->dir / "second.z4g", 1);

  PaintsWhileOpening recorder(*shell->pennet);
  bool asked = false;
  std::size_t docsWhileOpening = 0;
  recorder.onPaint = [&](app::CPennetView& view) {
    if (asked || !view.GetDocument().IsOpening()) return;
    asked = true;
    EXPECT_EQ(shell->pennet->OpenDocumentFile(second), nullptr);
    shell->Frame().close();
    docsWhileOpening = shell->pennet->GetDocuments().size();
  };
  shell->ui.answers.push_back(platform::kIdCancel);
  app::CPennetDoc* doc = shell->pennet->OpenDocumentFile(path);
  ASSERT_TRUE(asked);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(docsWhileOpening, std::size_t{2});
  EXPECT_TRUE(shell->ui.messages.empty()) << "nothing asked while the page was read";
  EXPECT_EQ(doc->GetSDoc().GetObjectCount(), kObjects);

  // What waited runs from the event loop: the open, then the close's
  // question about the changed page, cancelled.
  ASSERT_TRUE(shelltest::WaitUntil([&] { return !shell->ui.messages.empty(); }));
  QApplication::processEvents();
  ASSERT_EQ(shell->pennet->GetDocuments().size(), std::size_t{3});
  EXPECT_EQ(shell->pennet->GetDocuments()[1], doc);
  EXPECT_EQ(shell->pennet->GetDocuments()[2]->GetPathName(), second);
  EXPECT_EQ(shell->ui.messages.size(), std::size_t{1});
  EXPECT_TRUE(shell->Frame().isVisible());
  EXPECT_TRUE(before->IsModified());
  EXPECT_EQ(before->GetSDoc().GetObjectCount(), 3);
  EXPECT_EQ(OpenWindows(*shell), 3);
}

}  // namespace pageopenasreadtest
