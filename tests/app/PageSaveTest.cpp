// Saving a page writes it on a worker behind the progress dialog: the
// window's thread keeps turning its event loop, but reaches no page while
// the page is written (the views keep their picture, opens wait), and a
// save that fails there is reported once, leaving the file and the
// modified mark as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <map>
#include <vector>
#include <string>

#include "ShellTestSupport.h"
#include "WindowSystemInput.h"
#include "app/base/AppCommands.h"
#include "app/base/AppStrings.h"
#include "app/dialogs/HGetDlg.h"
#include "app/view/CPennetView.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSChildFrame.h"
#include "app/window/CSMainFrame.h"
#include "page/base/ResultCodes.h"
#include "page/base/StringTable.h"
#include "page/model/PageFile.h"
#include "page/model/PnGlobal.h"
#include "page/model/SComs.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/model/SObj.h"
#include "platform/files/Paths.h"
#include "support/FileSizeLimit.h"
#include "support/PrivateMounts.h"
#include "support/TempDir.h"

namespace pagesavetest {

using shelltest::SamePixels;
using shelltest::ShellFixture;

// A picture of noise, which no packing makes much smaller: two of them
// take the save well past the progress dialog's quiet time.
void AddNoisePicture(page::SDoc& doc, int width, int height, std::uint32_t seed, double x) {
  auto image = std::make_unique<platform::Image>(width, height, 32, true);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = image->Row(y);
    for (int i = 0; i < width * 4; ++i) {
      seed = seed * 1664525u + 1013904223u;
      p[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    for (int i = 3; i < width * 4; i += 4) p[i] = 255;
  }
  auto picture = std::make_unique<page::SFigPic>();
  ASSERT_EQ(picture->SetPicture(std::move(image), false, true), 0);
  auto object = std::make_unique<page::SObj>();
  object->SetFig(std::move(picture), false);
  object->placement.x = x;
  object->placement.y = 150;
  object->placement.width = 200;
  object->placement.height = 150;
  doc.AddObject(std::move(object), -1, -1);
}

app::CPennetView& ViewOf(ShellFixture& shell, app::CPennetDoc& doc) {
  return dynamic_cast<app::CPennetView&>(*shell.Frame().GetChildFramesOf(doc).front()->GetView());
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(PageSave, ThePageIsWrittenBehindTheProgressDialogWhileNoPageIsDrawnOrOpened) {
  ShellFixture shell;
  app::CPennetDoc& doc = *shell.pennet->OnFileNew();
  doc.GetSDoc().SetPageSize(600, 400);
  AddNoisePicture(doc.GetSDoc(), 2000, 1500, 7, 150);
  AddNoisePicture(doc.GetSDoc(), 2000, 1500, 11, 400);
  doc.SetModifiedFlag();
  app::CPennetView& view = ViewOf(shell, doc);
  view.Redraw(page::kDrawScreen);
  const platform::Image shownBefore = view.ScreenImage();
  ASSERT_FALSE(shownBefore.IsNull());
  const std::string other = shelltest::MakePageFile(shell.dir / "other.z4g", 1);

  // What the window's thread meets while the dialog is up.
  bool dialogShown = false, writingThen = false, pictureKept = false, stillModified = false;
  std::string saidThen;
  app::CPennetDoc* openedThen = &doc;
  std::size_t pagesThen = 0;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<app::HGetDlg*>(QApplication::activeModalWidget());
    if (progress == nullptr || dialogShown) return;
    dialogShown = true;
    writingThen = shell.pennet->IsWritingPage();
    // The dialog's modality drops a click on the page without a word: the
    // status bar says it all along.
    saidThen = shell.Frame().statusBar()->currentMessage().toStdString();
    stillModified = doc.IsModified();
    // A zoom redraws the view: it keeps what it shows instead.
    view.SetZoom(200);
    pictureKept = SamePixels(view.ScreenImage(), shownBefore);
    // An open asked for meanwhile (a file handed over) waits.
    openedThen = shell.pennet->OpenDocumentFile(other);
    pagesThen = shell.pennet->GetDocuments().size();
  });
  probe.start();
  const std::string path = shell.dir / "pictures.z4g";
  shell.ui.dialogPaths.push_back(path);
  ASSERT_TRUE(shell.pennet->DoFileSave(doc));
  probe.stop();

  ASSERT_TRUE(dialogShown) << "the save ran without the progress dialog";
  EXPECT_TRUE(writingThen);
  EXPECT_EQ(saidThen, app::LoadAppString(app::kStrPageBeingWritten));
  EXPECT_TRUE(shell.Frame().statusBar()->currentMessage().isEmpty()) << "the word outlived the writing";
  EXPECT_TRUE(pictureKept) << "the view drew while the page was written";
  EXPECT_TRUE(stillModified);
  EXPECT_EQ(openedThen, nullptr);
  EXPECT_EQ(pagesThen, 1u);
  EXPECT_FALSE(shell.pennet->IsWritingPage());
  EXPECT_TRUE(shell.ui.messages.empty());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetPathName(), path);
  EXPECT_EQ(shelltest::CountObjectsInFile(path), 2);

  // Once written, what waited runs: the view is drawn at its new zoom and
  // the other page opens.
  ASSERT_TRUE(shelltest::WaitUntil(
      [&] { return shell.pennet->GetDocuments().size() == 2u && !shell.pennet->IsOpeningPage(); }));
  QApplication::processEvents();
  EXPECT_EQ(shell.pennet->GetDocuments()[1]->GetPathName(), other);
  EXPECT_EQ(view.GetZoom(), 200);
  const platform::Image shownAfter = view.ScreenImage();
  EXPECT_FALSE(SamePixels(shownAfter, shownBefore));
  view.Redraw(page::kDrawScreen);
  EXPECT_TRUE(SamePixels(view.ScreenImage(), shownAfter)) << "the view shows the page as it is";
}

int SelectedCount(const page::SDoc& doc) {
  int count = 0;
  for (const auto& object : doc.Objects()) count += object->IsSelected() ? 1 : 0;
  return count;
}

// While a page is written every page is held, the one written and the
// others: of all the program's commands only the zoom runs on them, a
// command refused and a value of the bars change nothing, and the status
// bar says why in the words of a save (not of an open). Once written, the
// commands run again.
TEST(PageSave, WhileAPageIsWrittenEveryPageIsHeldAndTheUserIsToldItIsSaved) {
  ShellFixture shell;
  app::CPennetDoc& other = *shell.pennet->OnFileNew();
  AddNoisePicture(other.GetSDoc(), 20, 20, 5, 100);
  app::CPennetDoc& doc = *shell.pennet->OnFileNew();
  doc.GetSDoc().SetPageSize(600, 400);
  AddNoisePicture(doc.GetSDoc(), 2000, 1500, 7, 150);
  AddNoisePicture(doc.GetSDoc(), 2000, 1500, 11, 400);
  doc.SetModifiedFlag();
  app::CSMainFrame& frame = shell.Frame();
  app::CPennetView& view = ViewOf(shell, doc);
  // Every command of the program's menus and keys, by number.
  std::set<int> commands;
  for (const QAction* action : frame.findChildren<QAction*>())
    if (action->data().toInt() > 0) commands.insert(action->data().toInt());
  ASSERT_TRUE(commands.contains(app::ID_SELECT_ALL) && commands.contains(app::ID_ZOOM_IN));
  const std::set<int> zoom = {app::ID_ZOOM_400, app::ID_ZOOM_300, app::ID_ZOOM_200, app::ID_ZOOM_150, app::ID_ZOOM_100,
                              app::ID_ZOOM_75,  app::ID_ZOOM_50,  app::ID_ZOOM_25,  app::ID_ZOOM_IN,  app::ID_ZOOM_OUT};
  const std::string writingWord = app::LoadAppString(app::kStrPageBeingWritten);
  ASSERT_FALSE(writingWord.empty());
  ASSERT_NE(writingWord, app::LoadAppString(app::kStrPageBeingRead));

  std::map<std::string, std::vector<int>> wrongCommands;  // by page: run when they should not, or the reverse
  bool probed = false, selectRefused = false, barRefused = false, closeRefused = false, zoomed = false,
       enabledRight = false;
  std::string saidAfterSelect, saidAfterBar, saidAfterClose;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (probed || !shell.pennet->IsWritingPage()) return;
    probed = true;
    for (const auto& [name, page] : {std::pair<std::string, app::CPennetDoc*>{"written", &doc}, {"other", &other}})
      for (const int id : commands)
        if (shell.pennet->MayRunCommandOn(*page, id) != zoom.contains(id)) wrongCommands[name].push_back(id);
    frame.UpdateCommandUI();
    enabledRight = frame.CommandAction(app::ID_ZOOM_100)->isEnabled() &&
                   !frame.CommandAction(app::ID_SELECT_ALL)->isEnabled() &&
                   !frame.CommandAction(app::ID_FILE_SAVE)->isEnabled();
    // A command asked for anyway (a key the menu state had not caught up
    // with) finds no page to run on.
    frame.statusBar()->clearMessage();
    selectRefused = frame.ActiveViewFor(app::ID_SELECT_ALL) == nullptr && SelectedCount(doc.GetSDoc()) == 0;
    saidAfterSelect = frame.statusBar()->currentMessage().toStdString();
    frame.statusBar()->clearMessage();
    frame.GetChildFramesOf(other).front()->close();
    closeRefused = shell.pennet->GetDocuments().size() == 2u;
    saidAfterClose = frame.statusBar()->currentMessage().toStdString();
    frame.statusBar()->clearMessage();
    page::PropLTVal light;
    light.brightness = 77;
    page::PnGlobal::Get().ApplyPropValue(light, 1, 0);
    barRefused = !doc.GetSDoc().Commands().CanUndo();
    saidAfterBar = frame.statusBar()->currentMessage().toStdString();
    frame.CommandAction(app::ID_ZOOM_200)->trigger();
    zoomed = view.GetZoom() == 200;
  });
  probe.start();
  shell.ui.dialogPaths.push_back(shell.dir / "held.z4g");
  ASSERT_TRUE(shell.pennet->DoFileSave(doc));
  probe.stop();

  ASSERT_TRUE(probed) << "the page was written before the window's loop turned";
  EXPECT_EQ(wrongCommands, (std::map<std::string, std::vector<int>>{}));
  EXPECT_TRUE(enabledRight) << "the menus offer what runs";
  EXPECT_TRUE(selectRefused);
  EXPECT_EQ(saidAfterSelect, writingWord);
  EXPECT_TRUE(barRefused);
  EXPECT_EQ(saidAfterBar, writingWord);
  EXPECT_TRUE(closeRefused) << "the other page's window closed";
  EXPECT_EQ(saidAfterClose, writingWord);
  EXPECT_TRUE(zoomed);
  EXPECT_TRUE(shell.ui.messages.empty());

  // Written, the page is free again.
  EXPECT_FALSE(shell.pennet->IsPageHeld(doc));
  frame.UpdateCommandUI();
  EXPECT_TRUE(frame.CommandAction(app::ID_SELECT_ALL)->isEnabled());
  frame.CommandAction(app::ID_SELECT_ALL)->trigger();
  EXPECT_EQ(SelectedCount(doc.GetSDoc()), 2);
}

// A save that fails on the worker is reported once, by the window's thread,
// naming the place as a save on the window's thread did; the file stays as
// it was, the page stays modified, no temporary is left, and the window
// draws and saves again afterwards.
TEST(PageSave, ASaveThatFailsOnTheWorkerIsReportedOnceAndChangesNothing) {
  ShellFixture shell;
  // The pages in a folder of their own: the settings are written beside
  // the shell's folder meanwhile.
  const std::string temp = shell.dir / "tmp", pages = shell.dir / "pages";
  std::filesystem::create_directories(temp);
  std::filesystem::create_directories(pages);
  testsupport::ScopedEnv tmpdir("TMPDIR", temp);
  struct Case {
    const char* name;
    bool diskFull;   // else the page's folder is missing
    int code;        // reported
    bool namesFolder;  // the folder that has no room is named (the page's own, where its package is written)
  } cases[] = {
      {"a full disk", true, page::kResultDiskFull, true},
      {"a missing folder", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = shelltest::MakePageFile(pages + "/" + std::string(c.name).substr(2, 4) + ".z4g", 1);
    app::CPennetDoc& doc = *shell.pennet->OpenDocumentFile(path);
    AddNoisePicture(doc.GetSDoc(), 1500, 1000, 3, 200);
    doc.SetModifiedFlag();
    const std::string target = c.diskFull ? path : pages + "/missing/page.z4g";
    // The code the page's own save answers for a missing folder.
    const int code = c.code != 0 ? c.code : page::SaveSDoc(doc.GetSDoc(), target);
    ASSERT_LT(code, 0);
    const std::string before = testsupport::ReadText(path);
    const std::set<std::string> files = FilesIn(pages), temps = FilesIn(temp);
    shell.ui.messages.clear();
    {
      std::optional<testsupport::ScopedFileSizeLimit> full;
      if (c.diskFull) full.emplace(1000);
      if (c.diskFull) {
        EXPECT_FALSE(shell.pennet->DoFileSave(doc));
      } else {
        shell.ui.dialogPaths.push_back(target);
        EXPECT_FALSE(shell.pennet->DoSaveAs(doc));
      }
    }
    ASSERT_EQ(shell.ui.messages.size(), 1u);
    EXPECT_EQ(shell.ui.messages[0], page::FileErrorMessage(code, c.namesFolder ? pages : target));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(testsupport::ReadText(path), before);
    EXPECT_EQ(FilesIn(pages), files);
    EXPECT_EQ(FilesIn(temp), temps);
    EXPECT_FALSE(shell.pennet->IsWritingPage());

    // Nothing is left waiting: the view draws, and the page saves.
    app::CPennetView& view = ViewOf(shell, doc);
    const platform::Image shown = view.ScreenImage();
    view.SetZoom(200);
    EXPECT_FALSE(SamePixels(view.ScreenImage(), shown));
    shell.ui.messages.clear();
    EXPECT_TRUE(shell.pennet->DoFileSave(doc));
    EXPECT_TRUE(shell.ui.messages.empty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(shelltest::CountObjectsInFile(path), 2);
  }
}

// A page on a disk that has room for bytes but can make no new file (every
// inode taken, as an ext4 full of small files): Ctrl+S says the disk is
// full, naming the page's folder, as for a disk without room; the page
// stays as it was, and modified. A plain user's run mounts the small disk
// in mounts of its own.
TEST(PageSave, ADiskThatCanMakeNoNewFileIsSaidFullNamingItsFolder) {
  RUN_IN_OWN_MOUNTS_UNLESS_ROOT();
  ShellFixture shell;
  const std::string pages = shell.dir / "pages";
  std::filesystem::create_directories(pages);
  if (::mount("tmpfs", pages.c_str(), "tmpfs", 0, "size=64m,nr_inodes=16,mode=0777") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  const struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{pages};
  const std::string path = shelltest::MakePageFile(pages + "/page.z4g", 1);
  app::CPennetDoc& doc = *shell.pennet->OpenDocumentFile(path);
  AddNoisePicture(doc.GetSDoc(), 200, 100, 3, 200);
  doc.SetModifiedFlag();
  for (int i = 0; i < 32; ++i) {
    const std::string filler = pages + "/filler" + std::to_string(i);
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) break;
    ::close(fd);
  }
  const std::string before = testsupport::ReadText(path);
  const std::set<std::string> files = FilesIn(pages);
  shell.ui.messages.clear();
  EXPECT_FALSE(shell.pennet->DoFileSave(doc));
  ASSERT_EQ(shell.ui.messages.size(), 1u);
  EXPECT_EQ(shell.ui.messages[0], page::FileErrorMessage(page::kResultDiskFull, pages));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(testsupport::ReadText(path), before);
  EXPECT_EQ(FilesIn(pages), files);
}

// A key the user pressed after asking for a save (while the window's
// thread was still busy with the command before, so that the window system
// kept it queued, or while the page was written) is dropped by the page's
// hold, which says why; it never reaches the page once written. Without a
// save the same key reaches the page, and a save without one leaves no word
// behind.
TEST(PageSave, AKeyPressedWhileAPageIsWrittenIsDroppedWithTheWordNotAppliedAfter) {
  constexpr int kObjects = 30;
  struct Case {
    const char* name;
    bool key, save;
    int objectsAfter;
    bool wordAfter;
  } const cases[] = {
      {"a key, no save", true, false, 0, false},
      {"a key queued as the save begins", true, true, kObjects, true},
      {"a save, no key", false, true, kObjects, false},
  };
  const std::string writingWord = app::LoadAppString(app::kStrPageBeingWritten);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture shell;
    app::CPennetDoc* opened = shell.pennet->OpenDocumentFile(shelltest::MakePageFile(shell.dir / "keys.z4g", kObjects));
    ASSERT_NE(opened, nullptr);
    app::CPennetDoc& doc = *opened;
    app::CSMainFrame& frame = shell.Frame();
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    app::CPennetView& view = ViewOf(shell, doc);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(SelectedCount(doc.GetSDoc()), kObjects);
    frame.statusBar()->clearMessage();
    if (c.key) {
      ASSERT_TRUE(shelltest::QueueKeyAsTheWindowSystemDoes(frame.windowHandle(), Qt::Key_Delete));
    }
    if (c.save) {
      ASSERT_TRUE(shell.pennet->DoFileSave(doc));
      EXPECT_TRUE(shell.ui.messages.empty());
    }
    // Whatever is left queued reaches the window now.
    shelltest::WaitUntil([] { return false; }, 100);
    EXPECT_EQ(doc.GetSDoc().GetObjectCount(), c.objectsAfter);
    EXPECT_EQ(doc.IsModified(), c.objectsAfter != kObjects);
    EXPECT_EQ(frame.statusBar()->currentMessage().toStdString(), c.wordAfter ? writingWord : "");
    EXPECT_EQ(shelltest::CountObjectsInFile(doc.GetPathName()), kObjects);
  }
}

}  // namespace pagesavetest
