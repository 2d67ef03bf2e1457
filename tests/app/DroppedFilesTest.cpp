// Files dropped from another program onto a page: bounded as a hand-over
// of pages is (a few go in at once, more are asked about, at most twenty
// go in), only the names of regular files count (each looked at, never
// read, off the window's thread), and the window repaints while they go
// in, a progress dialog up when they take a while.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ShellTestSupport.h"
#include "app/dialogs/HGetDlg.h"
#include "app/dialogs/RunBehindProgress.h"
#include "app/window/CSChildFrame.h"
#include "app/window/CSMainFrame.h"
#include "platform/process/Hooks.h"

namespace {

using shelltest::RecordingView;
using shelltest::ShellFixture;

class DroppedFiles : public ::testing::Test {
 protected:
  DroppedFiles() {
    shell.Frame().show();
    shell.pennet->OnFileNew();
    QApplication::processEvents();
  }
  RecordingView& View() { return *static_cast<RecordingView*>(shell.Frame().GetActiveChildFrame()->GetView()); }
  // Drops the names on the page as another program's drag does: an entry,
  // then the drop, which ends before anything is asked or inserted (the
  // program the files come from waits for its end); then the files go in.
  void DropOnPage(const std::vector<std::string>& paths) {
    app::CSMainFrame& frame = shell.Frame();
    app::CSChildFrame* child = frame.GetActiveChildFrame();
    const QPoint at = frame.mapFromGlobal(child->mapToGlobal(child->rect().center()));
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    const std::size_t inserted = View().inserted.size(), asked = shell.ui.messages.size();
    QApplication::sendEvent(&frame, &drop);
    EXPECT_EQ(View().inserted.size(), inserted);
    EXPECT_EQ(shell.ui.messages.size(), asked);
    QApplication::processEvents();
  }
  // `count` picture files "p0.png"... in a folder of their own.
  std::vector<std::string> MakeFiles(int count) {
    const std::string folder = shell.dir / ("files" + std::to_string(++folders_));
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      paths.push_back(folder + "/p" + std::to_string(i) + ".png");
      testsupport::WriteText(paths.back(), "png");
    }
    return paths;
  }

  ShellFixture shell;

 private:
  int folders_ = 0;
};

// A few files go in at once; more are asked about, all of them up to
// twenty, the first twenty of more; a no takes none. Names of no regular
// file (a FIFO, a folder, nothing) neither go in nor count.
TEST_F(DroppedFiles, ManyAreAskedAboutAndCutAsAHandOverIs) {
  const std::vector<std::string> tenThousand = MakeFiles(10000);
  const auto first = [&](int count) { return std::vector<std::string>(tenThousand.begin(), tenThousand.begin() + count); };
  std::vector<std::string> fewAmongOthers = first(5);
  const std::string fifo = shell.dir / "fifo.png", folder = shell.dir / "folder.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directories(folder);
  for (const std::string& other : {fifo, folder}) fewAmongOthers.insert(fewAmongOthers.begin() + 2, other);
  for (int i = 0; i < 100; ++i) fewAmongOthers.push_back(shell.dir / ("missing" + std::to_string(i) + ".png"));
  struct Case {
    const char* name;
    std::vector<std::string> dropped;
    int answer;  // 0: no question expected
    const char* question;
    std::size_t inserted;
  };
  const std::vector<Case> cases = {
      {"a few", first(5), 0, "", 5},
      {"a few among names of no file", fewAmongOthers, 0, "", 5},
      {"a dozen, yes", first(12), platform::kIdYes, "12 個のファイルをページに挿入しますか？", 12},
      {"a dozen, no", first(12), platform::kIdNo, "12 個のファイルをページに挿入しますか？", 0},
      {"ten thousand, no", tenThousand, platform::kIdNo, "10000 個のファイルをページに挿入しようとしています。", 0},
      {"ten thousand, yes", tenThousand, platform::kIdYes, "最初の 20 個を挿入しますか？", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell.ui.messages.clear();
    View().inserted.clear();
    if (c.answer != 0) shell.ui.answers.push_back(c.answer);
    DropOnPage(c.dropped);
    EXPECT_EQ(View().inserted, first(static_cast<int>(c.inserted)));
    if (c.answer == 0) {
      EXPECT_TRUE(shell.ui.messages.empty());
    } else {
      ASSERT_EQ(shell.ui.messages.size(), 1u);
      EXPECT_NE(shell.ui.messages[0].find(c.question), std::string::npos) << shell.ui.messages[0];
    }
  }
  EXPECT_EQ(shell.pennet->GetDocuments().size(), 1u) << "nothing opened as a page";
}

// Between two files the event loop turns: what was posted runs and the
// page repaints. Files that take a while show the progress dialog, its bar
// counting the files in, and nothing is left of it once they are in.
TEST_F(DroppedFiles, TheWindowRepaintsWhileTheyGoIn) {
  const std::vector<std::string> files = MakeFiles(20);
  shell.ui.answers.push_back(platform::kIdYes);
  bool posted = false;
  std::vector<bool> postedRan;
  std::vector<int> paints, shownCounts;
  View().whileInserting = [&] {
    postedRan.push_back(posted);
    paints.push_back(View().paints);
    if (!posted) QTimer::singleShot(0, [&] { posted = true; });
    View().update();
    auto* dialog = qobject_cast<app::HGetDlg*>(QApplication::activeModalWidget());
    shownCounts.push_back(dialog != nullptr && dialog->isVisible() ? dialog->ProgressBar()->value() : -1);
    // Each file takes a while: twenty of them outlast the quiet moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(app::kQuietMs / 10));
  };
  DropOnPage(files);
  ASSERT_EQ(View().inserted, files);
  EXPECT_FALSE(postedRan.front());
  EXPECT_TRUE(postedRan[1]) << "the event posted during the first file ran before the second";
  for (std::size_t i = 1; i < paints.size(); ++i) EXPECT_GT(paints[i], paints[i - 1]) << "no repaint before file " << i;
  // By the last file the quiet moment is long past: the bar shows the
  // files already in.
  EXPECT_EQ(shownCounts.back(), static_cast<int>(files.size()) - 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog goes with the last file";
}

}  // namespace
