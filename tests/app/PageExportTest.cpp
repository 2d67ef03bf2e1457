// Saving the page as a picture draws and writes it on a worker as a save
// writes its page: the window's thread runs its events all along, reaching
// no page meanwhile, and the file comes out as an export in place makes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "app/base/AppCommands.h"
#include "app/view/CPennetView.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSChildFrame.h"
#include "app/window/CSMainFrame.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "platform/ImageCodec.h"
#include "ShellTestSupport.h"

namespace pageexporttest {

using shelltest::SamePixels;
using shelltest::ShellFixture;

// The size dialog closed with OK on the page's own size.
class AcceptingSize : public app::ViewDialogs {
 public:
  int Run(app::CImageSizeDialog&) override { return QDialog::Accepted; }
};

TEST(PageExport, ThePictureIsDrawnAndWrittenOnAWorkerWhileTheWindowsThreadRunsItsEvents) {
  ShellFixture shell;
  shell.pennet->SetViewFactory([](app::CPennetDoc& doc) {
    auto* view = new app::CPennetView(doc);
    view->SetDialogs(std::make_unique<AcceptingSize>());
    return view;
  });
  app::CPennetDoc* opened = shell.pennet->OpenDocumentFile(shelltest::MakePageFile(shell.dir / "page.z4g", 4));
  ASSERT_NE(opened, nullptr);
  app::CPennetDoc& doc = *opened;
  page::SDoc& page = doc.GetSDoc();
  auto& view = dynamic_cast<app::CPennetView&>(*shell.Frame().GetChildFramesOf(doc).front()->GetView());
  view.Redraw(page::kDrawScreen);
  const platform::Image shownBefore = view.ScreenImage();

  // The export waits, on its thread, for an event it posts to the window's
  // thread (for 20 s at most, far beyond any slow run).
  page::SView& renderer = *view.GetPageRenderer();
  const auto windowsRun = renderer.runExport;
  ASSERT_TRUE(windowsRun);
  bool eventRan = false, writingThen = false, pictureKept = false;
  std::thread::id exportThread;
  renderer.runExport = [&](const std::function<int()>& work) {
    return windowsRun([&] {
      exportThread = std::this_thread::get_id();
      std::promise<void> latch;
      std::future<void> released = latch.get_future();
      QMetaObject::invokeMethod(&view, [&] {
        eventRan = true;
        writingThen = shell.pennet->IsWritingPage();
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

}  // namespace pageexporttest
