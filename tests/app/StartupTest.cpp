// Start-up in the program's own process: the preferences come from the
// settings and take effect (undo depth, web switch, renderer choice, the
// main window's place), the install record is known to the page editor, and
// what changed during the run is written back when the program ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <QTreeWidget>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "app/application/CPennetApp.h"
#include "app/application/InstallRecord.h"
#include "app/launch/CInstanceLock.h"
#include "app/library/CLibBar.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CRecentFileList.h"
#include "app/window/CSMainFrame.h"
#include "imaging/archive/SArchiver.h"
#include "page/base/AppPrefs.h"
#include "page/model/PnGlobal.h"
#include "page/model/SComs.h"
#include "page/model/SDoc.h"
#include "platform/files/Paths.h"
#include "platform/files/Settings.h"
#include "platform/files/detail/SaveSweep.h"
#include "platform/process/InputState.h"
#include "support/AnotherUser.h"
#include "support/StoppedSaves.h"
#include "support/TempDir.h"

namespace {

// One start of the program on settings of its own; the process-wide state
// that start-up sets is put back afterwards.
class Startup : public ::testing::Test {
 protected:
  Startup() : settings(dir / "settings.ini") {
    EXPECT_TRUE(app::WriteInstallRecord(dir.Path(), {dir.Path(), "2024-05-01T10:00:00"}));
  }
  ~Startup() override {
    pennet.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::SetKeyStateHook(oldKeys);
    page::PnGlobal& global = page::PnGlobal::Get();
    global.prefs->SetDefaults();
    global.undoLimit = 10;
    global.webUse = 0;
    global.SetInstallRecord("", "");
  }
  void SetPrefs(std::initializer_list<std::pair<const char*, int>> values) {
    for (const auto& [name, value] : values) settings.SetInt(platform::kPrefsSection, name, value);
  }
  // Runs start-up without arguments (a new page opens); false when the
  // program would end at once.
  bool Start(const QStringList& arguments = {}) {
    QByteArrayList names;
    for (const QString& argument : arguments) names << argument.toUtf8();
    return Start(names);
  }
  // The same with the arguments as the system gives them: bytes.
  bool Start(const QByteArrayList& arguments) {
    pennet = std::make_unique<app::CPennetApp>(settings);
    pennet->SetProgramFolder(dir.Path());
    pennet->SetInstanceServerName(QString::fromStdString(dir / "instance"));
    pennet->Hooks().setRendererMode = [this](int mode) { rendererMode = mode; };
    int exitCode = -1;
    return pennet->InitInstance(arguments, exitCode);
  }
  // The program ends as the user closes it.
  void End() {
    pennet->GetMainFrame()->SaveStateAndClose();
    pennet->ExitInstance();
    pennet.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  testsupport::TempDir dir;
  shelltest::ScriptedUi ui;
  platform::Settings settings;
  std::unique_ptr<app::CPennetApp> pennet;
  std::optional<int> rendererMode;
  platform::KeyStateHook oldKeys = platform::SetKeyStateHook(nullptr);
};

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// The first start puts the whole window, title bar included, at (10, 10),
// 950 x 650: on the screen.
TEST_F(Startup, TheFirstStartPlacesTheWholeWindowOnTheScreen) {
  ASSERT_TRUE(Start());
  app::CSMainFrame& frame = *pennet->GetMainFrame();
  EXPECT_TRUE(shelltest::WaitUntil([&] { return frame.frameGeometry() == QRect(10, 10, 950, 650); }))
      << "frame " << Text(frame.frameGeometry());
  EXPECT_GT(frame.geometry().top(), 10) << "the client area lies below the title bar";
  End();
  platform::Settings reread(dir / "settings.ini");
  page::AppPrefs stored;
  stored.LoadPrefs(reread);
  EXPECT_EQ((platform::RECT{stored.mMLeft, stored.mMTop, stored.mMRight, stored.mMBottom}),
            (platform::RECT{10, 10, 960, 660}))
      << "an unmoved window is stored as it came";
}

// The program speaks Japanese in Qt's own dialogs and buttons while it
// runs.
TEST_F(Startup, QtsOwnTextsAreJapaneseWhileTheProgramRuns) {
  const auto cancelText = [] {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pennet"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::Cancel);
    return box.button(QMessageBox::Cancel)->text() + QLatin1Char(' ') + box.button(QMessageBox::Yes)->text();
  };
  ASSERT_TRUE(Start());
  EXPECT_EQ(cancelText(), QStringLiteral("キャンセル はい(&Y)"));
  End();
  EXPECT_EQ(cancelText(), QStringLiteral("Cancel &Yes")) << "the translation goes with the program";
}

// A start that hands its page to a running instance ends without writing
// the recent list it read when it began: meanwhile the running instance
// listed the page handed over (and others), which the stale copy would
// undo.
TEST_F(Startup, AStartThatHandsItsPageOverLeavesTheRunningInstancesRecentFilesAlone) {
  const std::string first = dir / "first.z4g", second = dir / "second.z4g";
  testsupport::WriteText(second, "a page");
  app::CRecentFileList before;
  before.Add(first);
  before.WriteList(settings);
  ASSERT_TRUE(settings.Sync());
  app::CInstanceLock running(QString::fromStdString(dir / "instance"));
  ASSERT_EQ(running.ClaimOrHandOver({}), app::CInstanceLock::Claim::kFirst);

  ASSERT_FALSE(Start({QString::fromStdString(second)})) << "handed over";
  {
    // The running instance opens the page and lists it.
    platform::Settings theirs(dir / "settings.ini");
    app::CRecentFileList listed;
    listed.ReadList(theirs);
    listed.Add(second);
    listed.WriteList(theirs);
    ASSERT_TRUE(theirs.Sync());
  }
  pennet.reset();
  platform::Settings reread(dir / "settings.ini");
  app::CRecentFileList after;
  after.ReadList(reread);
  EXPECT_EQ(after.Paths(), (std::vector<std::string>{second, first}));
}

// A file of the command line that cannot be opened is named in one
// message, and the usual new page opens in its place.
TEST_F(Startup, AFileThatCannotBeOpenedIsNamedOnceAndANewPageOpens) {
  testsupport::WriteText(dir / "notes.txt", "not a page");
  testsupport::WriteText(dir / "broken.z4g", "not a package");
  struct Case {
    std::string path;
    std::string message;  // a part of the one message
  };
  const Case cases[] = {
      {dir / "missing.z4g", "ファイルを開けない"},
      {dir / "missing.txt", "ファイルを開けない"},
      {dir / "notes.txt", "このタイプのファイルは開くことができません。"},
      {dir / "broken.z4g", "-"},
  };
  for (const Case& c : cases) {
    ui.messages.clear();
    ASSERT_TRUE(Start({QString::fromStdString(c.path)}));
    ASSERT_EQ(ui.messages.size(), 1u) << c.path;
    EXPECT_NE(ui.messages[0].find(c.path), std::string::npos) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find(c.message), std::string::npos) << ui.messages[0];
    ASSERT_EQ(pennet->GetDocuments().size(), 1u) << c.path;
    EXPECT_TRUE(pennet->GetDocuments()[0]->GetPathName().empty()) << "a new page";
    EXPECT_NE(pennet->GetMainFrame()->GetActiveChildFrame(), nullptr);
    End();
  }
}

// File names are bytes: a page whose name is Shift-JIS (copied from
// elsewhere) or holds a byte no text has opens from the command line, and
// when a later start hands it over; the recent list keeps the name as it
// is, and two such names are two files.
TEST_F(Startup, PagesWhoseNamesAreNoUtf8OpenFromTheCommandLineAndWhenHandedOver) {
  const std::string shiftJis = dir / "\x83\x79\x81\x5b\x83\x57.z4g";  // "ページ"
  const std::string highByte = dir / "\xff.z4g";
  const std::string otherHighByte = dir / "\xfe.z4g";  // decoded, it would read as the one above
  for (const std::string& path : {shiftJis, highByte, otherHighByte}) shelltest::MakePageFile(path, 1);
  struct Case {
    std::string path;
    QString title;
  };
  const Case cases[] = {{shiftJis, QStringLiteral("ページ.z4g")}, {highByte, QString()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ui.messages.clear();
    ASSERT_TRUE(Start(QByteArrayList{QByteArray::fromStdString(c.path)}));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    ASSERT_EQ(pennet->GetDocuments().size(), 1u);
    EXPECT_EQ(pennet->GetDocuments()[0]->GetPathName(), c.path);
    if (!c.title.isEmpty()) {
      EXPECT_EQ(pennet->GetDocuments()[0]->GetTitle(), c.title);
    }
    ASSERT_GT(pennet->GetRecentFiles().GetCount(), 0);
    EXPECT_EQ(pennet->GetRecentFiles()[0], c.path);
    End();
    app::CRecentFileList stored;
    stored.ReadList(platform::Settings(dir / "settings.ini"));
    ASSERT_GT(stored.GetCount(), 0);
    EXPECT_EQ(stored[0], c.path) << "the recent list keeps the bytes";
  }

  // Handed over by a later start, into the running instance.
  ASSERT_TRUE(Start());
  app::CInstanceLock later(QString::fromStdString(dir / "instance"));
  ASSERT_EQ(later.ClaimOrHandOver(app::ExistingPathArguments({QByteArray::fromStdString(highByte),
                                                             QByteArray::fromStdString(otherHighByte)})),
            app::CInstanceLock::Claim::kHandedOver);
  ASSERT_TRUE(shelltest::WaitUntil([&] { return pennet->GetDocuments().size() == 3u && !pennet->IsOpeningPage(); }));
  EXPECT_EQ(pennet->GetDocuments()[1]->GetPathName(), highByte);
  EXPECT_EQ(pennet->GetDocuments()[2]->GetPathName(), otherHighByte);
  EXPECT_TRUE(ui.messages.empty());
  End();
}

TEST_F(Startup, TheStoredPreferencesTakeEffectAndComeBackChanged) {
  SetPrefs({{"mMaxUndo", 5}, {"mWebUse", 0}, {"mWebUseUnset", 1}, {"mLibVImp", 1}, {"m3DRotWarn", 1},
            {"mMLeft", 50}, {"mMTop", 60}, {"mMRight", 850}, {"mMBottom", 560}, {"mMMax", 0}});
  ASSERT_TRUE(Start());
  page::PnGlobal& global = page::PnGlobal::Get();
  EXPECT_EQ(global.undoLimit, 5);
  EXPECT_EQ(global.webUse, 0);
  EXPECT_EQ(rendererMode, 1);
  EXPECT_EQ(global.prefs->m3DRotWarn, 1);
  EXPECT_EQ(global.GetInstallDate(), "2024-05-01T10:00:00");
  EXPECT_EQ(global.GetModuleFolder(), dir.Path());
  ASSERT_NE(pennet->GetActiveDocument(), nullptr);
  EXPECT_EQ(pennet->GetActiveDocument()->GetSDoc().Commands().GetGroupLimit(), 5);

  // The stored rectangle is the whole window's, frame included.
  app::CSMainFrame& frame = *pennet->GetMainFrame();
  EXPECT_TRUE(frame.isVisible());
  EXPECT_TRUE(shelltest::WaitUntil([&] { return frame.frameGeometry() == QRect(50, 60, 800, 500); }))
      << "frame " << Text(frame.frameGeometry());
  EXPECT_NE(frame.geometry(), frame.frameGeometry()) << "the screenless platform draws frames too";

  // The user moves the window, and the copy hint was shown.
  frame.setGeometry(70, 80, 900, 600);
  const QRect moved = frame.frameGeometry();
  global.prefs->mCopyPictWarn = 1;
  End();

  platform::Settings reread(dir / "settings.ini");
  page::AppPrefs stored;
  stored.LoadPrefs(reread);
  EXPECT_EQ((platform::RECT{stored.mMLeft, stored.mMTop, stored.mMRight, stored.mMBottom}),
            (platform::RECT{moved.left(), moved.top(), moved.left() + moved.width(), moved.top() + moved.height()}));
  EXPECT_LT(stored.mMLeft, 70) << "the frame lies left of the client area";
  EXPECT_EQ(stored.mMMax, 0);
  EXPECT_EQ(stored.mMaxUndo, 5);
  EXPECT_EQ(stored.mCopyPictWarn, 1);
  EXPECT_EQ(stored.m3DRotWarn, 1);
  EXPECT_EQ(stored.mWebUseUnset, 0) << "the first-run mark is cleared";
}

// The library bar lists its folders, and reopens the last run's folder and
// page, once the window has painted itself: nothing of it before, all of
// it after. The folder is a copy of the build folder's library, its record
// still naming the build folder: the copy's own library is the one used.
TEST_F(Startup, TheLibraryIsListedAndReopenedOnceTheWindowHasShownItself) {
  ASSERT_TRUE(app::WriteInstallRecord(dir.Path(), {PENNET_BUILD_DIR, "2024-05-01T10:00:00"}));
  std::filesystem::copy(std::string(PENNET_BUILD_DIR) + "/Kordex_Lib", dir / "Kordex_Lib",
                        std::filesystem::copy_options::recursive);
  page::PnGlobal& global = page::PnGlobal::Get();
  settings.SetString(platform::kPrefsSection, "mLastPath2", dir / "Kordex_Lib/Pose/基本ポーズ");
  SetPrefs({{"mLastBtnInd", 2}});
  ASSERT_TRUE(Start());
  EXPECT_EQ(global.GetDataFolder(), dir / "Kordex_Lib");
  app::CSMainFrame& frame = *pennet->GetMainFrame();
  auto* bar = frame.findChild<app::CLibBar*>();
  ASSERT_NE(bar, nullptr);
  if (!frame.HasPainted()) {
    EXPECT_FALSE(bar->IsPageListed(0));
    EXPECT_EQ(bar->CurrentPage(), 0);
  }
  ASSERT_TRUE(shelltest::WaitUntil([&] { return bar->IsPageListed(2); })) << "the last page was not reopened";
  EXPECT_TRUE(frame.HasPainted());
  EXPECT_TRUE(bar->IsPageListed(0)) << "the first page shown is listed too";
  EXPECT_GT(bar->Tree(0)->topLevelItemCount(), 0);
  EXPECT_EQ(bar->CurrentPage(), 2);
  const QList<QTreeWidgetItem*> selected = bar->Tree(2)->selectedItems();
  ASSERT_EQ(selected.size(), 1) << "the last run's folder";
  EXPECT_EQ(selected.front()->text(0), QStringLiteral("基本ポーズ"));
  EXPECT_EQ(bar->List(2)->count(), 4);
  End();
}

// A window that was maximised, or Shift held while the program starts,
// comes back at the default place; the first maximised again.
TEST_F(Startup, TheWindowComesBackAtTheDefaultPlaceWhenMaximisedOrShiftHeld) {
  struct Case {
    int maximised;
    bool shift;
  };
  for (const Case c : {Case{1, false}, Case{0, true}}) {
    SetPrefs({{"mMLeft", 300}, {"mMTop", 200}, {"mMRight", 700}, {"mMBottom", 500}, {"mMMax", c.maximised}});
    platform::SetKeyStateHook([&](int key) { return c.shift && key == platform::VK_SHIFT; });
    ASSERT_TRUE(Start());
    app::CSMainFrame& frame = *pennet->GetMainFrame();
    if (c.maximised == 0)
      EXPECT_TRUE(shelltest::WaitUntil([&] { return frame.frameGeometry() == QRect(10, 10, 950, 650); }))
          << "frame " << Text(frame.frameGeometry()) << " shift " << c.shift;
    else
      EXPECT_EQ(frame.normalGeometry().topLeft(), QPoint(10, 10)) << "the frame's corner";
    EXPECT_EQ(frame.isMaximized(), c.maximised != 0);
    End();
  }
}

// A program killed with a page open left its temporary folder: the next
// start removes it once the window is up (not on the way to it), and keeps
// the folders of programs still running.
TEST_F(Startup, RemovesTheTemporaryFoldersOfProgramsThatNoLongerRun) {
  testsupport::TempDir tmp;
  const testsupport::ScopedEnv env("TMPDIR", tmp.Path());
  // A program that made its folder (a page's folder in it) and ended
  // without removing it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string page;
    ::_exit(imaging::ArcCreateTempFolder(page) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::vector<std::string> made = platform::ListDirectory(tmp.Path());
  ASSERT_EQ(made.size(), 1u);
  const std::string left = tmp / made[0];
  std::string running;
  ASSERT_EQ(imaging::ArcCreateTempFolder(running), 0);
  const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  for (const std::string& folder : {left, running}) ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
  QElapsedTimer started;
  started.start();
  ASSERT_TRUE(Start());
  if (started.elapsed() < app::CPennetApp::kStaleFolderDelayMs) {
    EXPECT_TRUE(std::filesystem::exists(left)) << "removed on the way to the window";
  }
  EXPECT_TRUE(shelltest::WaitUntil([&] { return !std::filesystem::exists(left); }));
  EXPECT_TRUE(std::filesystem::exists(running));
  End();
  EXPECT_EQ(imaging::ArcDeleteFolder(running), 0);
}

// The temporaries that saves killed earlier left go with the start-up's
// sweep, on a worker, wherever those saves were (their records name them),
// though no save goes to their folders again: only those that prove to be
// this program's left by a killed save. A file a user named alike and
// another user's marked temporary stay, and nothing in the folders but the
// recorded names is looked at.
TEST_F(Startup, TemporariesOfKilledSavesGoWhereverTheySaved) {
  const testsupport::OwnSaveRecords records;
  const std::string pages = dir / "pages", elsewhere = dir / "elsewhere";
  std::filesystem::create_directories(pages);
  std::filesystem::create_directories(elsewhere);
  testsupport::StoppedSaves killed;
  const std::string left = killed.Start(pages + "/page.z4g");
  const std::string exported = killed.Start(pages + "/page.png");
  const std::string theirs = killed.Start(pages + "/theirs.z4g");
  const std::string notRecent = killed.Start(elsewhere + "/other.z4g");
  for (const std::string& name : {left, exported, theirs, notRecent}) ASSERT_FALSE(name.empty());
  killed.KillAll();
  if (testsupport::CanPlayAnotherUser()) {
    const std::string path = pages + "/" + theirs;
    ASSERT_EQ(::chown(path.c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0);
  }
  const std::string named = ".page.z4g.a1b2c3.tmp";  // the user's own file of that form
  testsupport::WriteText(pages + "/" + named, "the user's");
  for (int i = 0; i < 100; ++i) testsupport::WriteText(elsewhere + "/.planted.z4g.Ab" + std::to_string(1000 + i) + ".tmp", "");
  const std::int64_t looksBefore = platform::detail::SweepLooks();

  ASSERT_TRUE(Start());
  EXPECT_TRUE(shelltest::WaitUntil([&] { return records.Records().empty(); })) << "every killed save's record went";
  EXPECT_FALSE(std::filesystem::exists(pages + "/" + left));
  EXPECT_FALSE(std::filesystem::exists(pages + "/" + exported)) << "an export's, as a page's";
  EXPECT_EQ(std::filesystem::exists(pages + "/" + theirs), testsupport::CanPlayAnotherUser());
  EXPECT_EQ(testsupport::ReadText(pages + "/" + named), "the user's");
  EXPECT_FALSE(std::filesystem::exists(elsewhere + "/" + notRecent)) << "not a recent page's folder, all the same";
  EXPECT_EQ(platform::ListDirectory(elsewhere).size(), 100u) << "what others put there stays";
  EXPECT_LE(platform::detail::SweepLooks() - looksBefore, 8) << "only the names the records hold were looked at";
  End();
}

}  // namespace
