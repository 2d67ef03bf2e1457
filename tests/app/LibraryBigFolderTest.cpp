// A library folder made by someone else: thousands of materials in one
// folder, shown at once with thumbnails made only for what the window
// shows; FIFOs, sockets and devices in it never hold the bar.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/library/CLibBar.h"
#include "page/library/WebMaterialStore.h"
#include "page/model/PnGlobal.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "support/HangBound.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

namespace {

class LibraryBigFolder : public ::testing::Test {
 protected:
  LibraryBigFolder() {
    oldFolder_ = global.GetModuleFolder();
    global.SetInstallRecord(install.Path(), "big");
    folder = global.GetDataFolder() + "/Object/大量";
    std::filesystem::create_directories(folder);
    platform::Image dot(8, 8, 24);
    dot.Fill(platform::Bgra{30, 90, 200, 255});
    const std::string first = folder + "/00000.png";
    EXPECT_TRUE(platform::SaveImageFile(dot, first));
    for (int i = 1; i < kFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "/%05d.png", i);
      std::filesystem::create_hard_link(first, folder + name);
    }
  }
  ~LibraryBigFolder() override { global.SetInstallRecord(oldFolder_, ""); }

  // The rows the list shows in its window now.
  static std::vector<int> RowsInSight(const app::CLibList& list) {
    std::vector<int> rows;
    for (int row = 0; row < list.count(); ++row)
      if (list.visualRect(list.Row(row)).intersects(list.viewport()->rect())) rows.push_back(row);
    return rows;
  }
  // Lets the window draw and the list's helpers make what it waits for.
  static void Settle(app::CLibList& list) {
    for (int turn = 0; turn < 3 || (list.MakingThumbnails() && turn < 60000); ++turn) {
      list.viewport()->repaint();
      QCoreApplication::processEvents();
      if (turn >= 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  static constexpr int kFiles = 5000;
  page::PnGlobal& global = page::PnGlobal::Get();
  testsupport::TempDir install;
  std::string folder;

 private:
  std::string oldFolder_;
};

// Every item is listed at once; thumbnails are made for the items in sight
// (and stand-ins shown until then), again as the list scrolls, and never
// more are kept than the bound.
TEST_F(LibraryBigFolder, ShowsEveryItemAndMakesThumbnailsOnlyForWhatIsInSight) {
  page::WebMaterialStore store;
  app::CLibBar bar(store);
  bar.resize(320, 480);
  bar.show();
  bar.OpenPath(folder, false);
  app::CLibList& list = *bar.List(0);
  ASSERT_EQ(list.count(), kFiles);
  Settle(list);
  const std::vector<int> first = RowsInSight(list);
  ASSERT_FALSE(first.empty());
  ASSERT_LT(first.size(), 100u);
  for (const int row : first) EXPECT_TRUE(list.Items().IsKept(static_cast<std::size_t>(row))) << row;
  EXPECT_LE(list.Items().MadeCount(), first.size() + 20) << "thumbnails made for items out of sight";

  // Scrolled through the whole folder a window at a time.
  std::size_t seen = first.size();
  for (int step = 0; step < 2000 && list.verticalScrollBar()->value() < list.verticalScrollBar()->maximum(); ++step) {
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() + list.viewport()->height());
    Settle(list);
    const std::vector<int> rows = RowsInSight(list);
    seen += rows.size();
    for (const int row : rows) ASSERT_TRUE(list.Items().IsKept(static_cast<std::size_t>(row))) << row;
    ASSERT_LE(list.Items().KeptCount(), page::library::LibraryItemModel::kKeptThumbnails);
  }
  EXPECT_TRUE(list.Items().IsKept(kFiles - 1)) << "the last item, in sight at the end";
  EXPECT_LE(list.Items().MadeCount(), seen + 20);
}

// A FIFO, a socket or a device among a folder's materials, as a link file
// of its category or as its short-cut file, neither holds the bar (a FIFO
// link file once kept the window from ever showing) nor is listed.
TEST_F(LibraryBigFolder, SpecialFilesInTheLibraryNeitherHoldNorShow) {
  for (const testsupport::SpecialKind kind :
       {testsupport::SpecialKind::kFifo, testsupport::SpecialKind::kSocket, testsupport::SpecialKind::kDevice}) {
    SCOPED_TRACE(testsupport::SpecialKindName(kind));
    const std::vector<std::string> specials = {global.GetDataFolder() + "/Object/罠.Z4J", folder + "/罠.png",
                                               folder + "/PennetShortCut.txt"};
    for (const std::string& path : specials) testsupport::MakeSpecial(path, kind);
    // The bar is made on this thread (widgets live there). Nobody opens a
    // FIFO's other end, so a bar that waits on one waits for good: a helper
    // thread lets it go only after the far bound, and that it had to shows.
    std::atomic<bool> done{false}, letGo{false};
    std::thread releaser([&] {
      const auto until = std::chrono::steady_clock::now() + testsupport::kHangBound;
      while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      while (!done) {
        letGo = true;
        testsupport::ReleaseFifos(specials);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    page::WebMaterialStore store;
    auto bar = std::make_unique<app::CLibBar>(store);
    bar->OpenPath(folder, false);
    done = true;
    releaser.join();
    EXPECT_FALSE(letGo) << "the bar waited on the library";
    QTreeWidget* tree = bar->Tree(0);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      EXPECT_NE(tree->topLevelItem(i)->text(0), QStringLiteral("罠"));
    EXPECT_EQ(bar->List(0)->count(), kFiles);
    for (const std::string& path : specials) std::filesystem::remove(path);
  }
}

}  // namespace
