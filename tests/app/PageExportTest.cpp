// Saving the page as a picture draws and writes it on a worker as a save
// writes its page: the window's thread runs its events all along, reaching
// no page meanwhile, and the file comes out as an export in place makes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ShellTestSupport.h"
#include "app/base/AppCommands.h"
#include "app/base/AppStrings.h"
#include "app/base/QtHooks.h"
#include "app/view/CPennetView.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSChildFrame.h"
#include "app/window/CSMainFrame.h"
#include "app/window/PageHold.h"
#include "page/base/StringTable.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "platform/desktop/FileDialog.h"
#include "platform/pictures/ImageCodec.h"
#include "support/TempDir.h"

namespace pageexporttest {

using shelltest::SamePixels;
using shelltest::ShellFixture;

// The size dialog closed with OK on the page's own size.
class AcceptingSize : public app::ViewDialogs {
 public:
  int Run(app::CImageSizeDialog&) override { return QDialog::Accepted; }
};

// Opens a page of `rectangles` rectangles, written as `name`, whose view's
// size dialog is closed with OK; its view, or null.
app::CPennetView* OpenExportablePage(ShellFixture& shell, int rectangles, const std::string& name = "page.z4g") {
  shell.pennet->SetViewFactory([](app::CPennetDoc& doc) {
    auto* view = new app::CPennetView(doc);
    view->SetDialogs(std::make_unique<AcceptingSize>());
    return view;
  });
  app::CPennetDoc* opened = shell.pennet->OpenDocumentFile(shelltest::MakePageFile(shell.dir / name, rectangles));
  if (opened == nullptr) return nullptr;
  return dynamic_cast<app::CPennetView*>(shell.Frame().GetChildFramesOf(*opened).front()->GetView());
}

TEST(PageExport, ThePictureIsDrawnAndWrittenOnAWorkerWhileTheWindowsThreadRunsItsEvents) {
  ShellFixture shell;
  app::CPennetView* exportable = OpenExportablePage(shell, 4);
  ASSERT_NE(exportable, nullptr);
  app::CPennetView& view = *exportable;
  page::SDoc& page = view.GetDocument().GetSDoc();
  view.Redraw(page::kDrawScreen);
  const platform::Image shownBefore = view.ScreenImage();

  // The export waits, on its thread, for an event it posts to the window's
  // thread (for 20 s at most, far beyond any slow run).
  page::SView& renderer = *view.GetPageRenderer();
  const auto windowsRun = renderer.runExport;
  ASSERT_TRUE(windowsRun);
  bool eventRan = false, writingThen = false, pictureKept = false;
  std::string saidThen, heldWordThen;
  std::thread::id exportThread;
  renderer.runExport = [&](const std::function<int()>& work) {
    return windowsRun([&] {
      exportThread = std::this_thread::get_id();
      std::promise<void> latch;
      std::future<void> released = latch.get_future();
      QMetaObject::invokeMethod(&view, [&] {
        eventRan = true;
        writingThen = shell.pennet->IsWritingPage();
        saidThen = shell.Frame().statusBar()->currentMessage().toStdString();
        heldWordThen = app::HeldPageWord(shell.pennet->HoldOf(view.GetDocument()));
        // A zoom redraws the view: it keeps what it shows instead.
        view.SetZoom(200);
        pictureKept = SamePixels(view.ScreenImage(), shownBefore);
        latch.set_value();
      }, Qt::QueuedConnection);
      if (released.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return -1;
      return work();
    });
  };
  const std::string path = shell.dir / "page.png";
  shell.ui.dialogPaths.push_back(path);
  view.OnCommand(app::ID_SAVE_PICTURE);

  EXPECT_TRUE(eventRan) << "the window's thread waited for the export";
  EXPECT_NE(exportThread, std::this_thread::get_id());
  EXPECT_TRUE(writingThen);
  // The user is told a picture is written, not the page saved.
  EXPECT_EQ(saidThen, app::LoadAppString(app::kStrPictureBeingWritten));
  EXPECT_EQ(heldWordThen, saidThen);
  EXPECT_NE(saidThen, app::LoadAppString(app::kStrPageBeingWritten));
  EXPECT_TRUE(pictureKept) << "the view drew while the page was exported";
  EXPECT_TRUE(shell.ui.messages.empty());
  EXPECT_FALSE(shell.pennet->IsWritingPage());

  // The file is the page as an export in place draws it.
  platform::Image written;
  ASSERT_TRUE(platform::LoadImageFile(path, written));
  page::SView inPlace;
  const std::string placed = shell.dir / "in_place.png";
  ASSERT_EQ(inPlace.ExportPageImage(page, page.GetPageWidth(), page.GetPageHeight(), page.resolution, placed), 0);
  platform::Image expected;
  ASSERT_TRUE(platform::LoadImageFile(placed, expected));
  EXPECT_TRUE(SamePixels(written, expected));
  // What waited runs: the view is drawn at its new zoom.
  QApplication::processEvents();
  EXPECT_EQ(view.GetZoom(), 200);
}

// The picture's save dialog shows the type it writes: a name typed without
// an extension becomes a file of the type shown, which is the type last
// written when the dialog lists it (else the first, PNG) or the one the
// user picks; a name typed with an extension is written as that type.
TEST(PageExport, ANameTypedWithoutAnExtensionIsWrittenAsTheTypeTheDialogShows) {
  ASSERT_TRUE(platform::CanSaveImageFormat("ppm")) << "a type only the picture library writes";
  page::InstallProgramStringTable();  // the dialog's list of types
  ShellFixture shell;
  app::CPennetView* exportable = OpenExportablePage(shell, 2);
  ASSERT_NE(exportable, nullptr);
  app::CPennetView& view = *exportable;
  const platform::FileDialogHook scripted = platform::SetFileDialogHook(app::RunQtFileDialog);
  struct Case {
    const char* typed;
    int picked;               // types the user moves down the list; 0 keeps the one shown
    const char* shown;        // the type the dialog showed first
    const char* written;      // the file made
    std::string_view starts;  // its first bytes
  } const cases[] = {
      {"through the library.ppm", 0, "PNG (*.png)", "through the library.ppm", "P6"},
      {"after a type it does not list", 0, "PNG (*.png)", "after a type it does not list.png", "\x89PNG"},
      {"a.jpg", 0, "PNG (*.png)", "a.jpg", "\xFF\xD8\xFF"},
      {"after a JPEG", 0, "Jpeg (*.jpg)", "after a JPEG.jpg", "\xFF\xD8\xFF"},
      {"picked", 1, "Jpeg (*.jpg)", "picked.gif", "GIF89a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QString shown;
    bool asked = false;
    shelltest::WhenModalOf<QFileDialog>([&](QWidget* modal) {
      auto* dialog = static_cast<QFileDialog*>(modal);
      asked = true;
      shown = dialog->selectedNameFilter();
      auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (types == nullptr || name == nullptr) return dialog->reject();
      for (int i = 0; i < c.picked; ++i) QTest::keyClick(types, Qt::Key_Down);
      name->setText(QString::fromStdString(shell.dir / c.typed));
      QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);  // the Save button
    });
    view.OnCommand(app::ID_SAVE_PICTURE);
    ASSERT_TRUE(asked);
    EXPECT_EQ(shown.toStdString(), c.shown);
    EXPECT_TRUE(shell.ui.messages.empty()) << shell.ui.messages.front();
    const std::string written = testsupport::ReadText(shell.dir / c.written);
    EXPECT_EQ(written.substr(0, c.starts.size()), c.starts);
  }
  platform::SetFileDialogHook(scripted);
}

// The type the save dialog shows first is the type last written on any
// page, not only on the page whose window wrote it: a ".jpeg" written from
// one page is the JPEG another page's dialog shows next, and the type the
// other page then writes is the first one's next.
TEST(PageExport, TheDialogShowsTheTypeLastWrittenOnAnyPage) {
  page::InstallProgramStringTable();  // the dialog's list of types
  ShellFixture shell;
  app::CPennetView* first = OpenExportablePage(shell, 2, "first.z4g");
  app::CPennetView* second = OpenExportablePage(shell, 3, "second.z4g");
  ASSERT_TRUE(first != nullptr && second != nullptr && first != second);
  const platform::FileDialogHook scripted = platform::SetFileDialogHook(app::RunQtFileDialog);
  struct Case {
    app::CPennetView* view;
    const char* typed;
    const char* shown;
  } const cases[] = {
      {first, "first.jpeg", "PNG (*.png)"},
      {second, "second.gif", "Jpeg (*.jpg)"},
      {first, "first again", "GIF (*.gif)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QString shown;
    shelltest::WhenModalOf<QFileDialog>([&](QWidget* modal) {
      auto* dialog = static_cast<QFileDialog*>(modal);
      shown = dialog->selectedNameFilter();
      dialog->selectFile(QString::fromStdString(shell.dir / c.typed));
      QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);  // the Save button
    });
    c.view->OnCommand(app::ID_SAVE_PICTURE);
    EXPECT_EQ(shown.toStdString(), c.shown);
    EXPECT_TRUE(shell.ui.messages.empty()) << shell.ui.messages.front();
  }
  EXPECT_EQ(testsupport::ReadText(shell.dir / "first again.gif").substr(0, 6), "GIF89a");
  platform::SetFileDialogHook(scripted);
}

}  // namespace pageexporttest
