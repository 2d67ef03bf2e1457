// The document manager: opening, saving, the question about unsaved
// changes, and the recent-file list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QApplication>
#include <QMdiArea>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "app/base/AppCommands.h"
#include "app/base/AppStrings.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSChildFrame.h"
#include "app/window/CSMainFrame.h"
#include "page/base/StringTable.h"
#include "page/model/PageFile.h"
#include "page/model/SFigOval.h"
#include "platform/files/Paths.h"
#include "platform/files/Settings.h"
#include "platform/files/TempFiles.h"
#include "support/AccessLists.h"
#include "support/AnotherUser.h"
#include "support/HeldRenames.h"
#include "support/HeldSettingsWriter.h"
#include "support/IniSection.h"

namespace {

using shelltest::CountObjectsInFile;
using shelltest::MakePageFile;
using shelltest::ShellFixture;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void AddOval(app::CPennetDoc& doc) {
  auto object = std::make_unique<page::SObj>();
  object->SetFig(std::make_unique<page::SFigOval>(), false);
  doc.GetSDoc().AddObject(std::move(object), -1, -1);
  doc.SetModifiedFlag();
}

// A page file of one rectangle made at `path` and opened, an oval added:
// a modified page (null when it did not open).
app::CPennetDoc* OpenAndChange(ShellFixture& shell, const std::string& path) {
  app::CPennetDoc* doc = shell.pennet->OpenDocumentFile(MakePageFile(path, 1));
  if (doc != nullptr) AddOval(*doc);
  return doc;
}

// Ctrl+S on the page, the question it asks answered so, a Save As going
// to `elsewhere`: whether it saved. Exactly one question must be asked,
// naming the page and holding `says`.
bool SaveAnsweringOnce(ShellFixture& shell, app::CPennetDoc& doc, int answer, const std::string& elsewhere,
                       const std::string& says) {
  shell.ui.answers.push_back(answer);
  shell.ui.dialogPaths.push_back(elsewhere);
  const bool saved = shell.pennet->DoFileSave(doc);
  EXPECT_EQ(shell.ui.messages.size(), 1u);
  if (!shell.ui.messages.empty()) {
    EXPECT_TRUE(Contains(shell.ui.messages[0], "page.z4g")) << shell.ui.messages[0];
    EXPECT_TRUE(Contains(shell.ui.messages[0], says)) << shell.ui.messages[0];
  }
  return saved;
}

// Page windows that still exist once closed ones had their chance to go.
int OpenWindows(ShellFixture& shell) {
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return static_cast<int>(shell.Frame().GetMdiArea()->subWindowList().size());
}

TEST(DocumentManager, OpensModifiesSavesAndSavesAsAPageFile) {
  ShellFixture shell;
  const std::string path = MakePageFile(shell.dir / "two.z4g", 2);
  app::CPennetDoc* doc = shell.pennet->OpenDocumentFile(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetSDoc().GetObjectCount(), 2);
  EXPECT_EQ(doc->GetTitle(), QStringLiteral("two.z4g"));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(OpenWindows(shell), 1);

  AddOval(*doc);
  EXPECT_TRUE(shell.Frame().GetActiveChildFrame()->isWindowModified());
  ASSERT_TRUE(shell.pennet->DoFileSave(*doc));
  EXPECT_EQ(shell.ui.dialogsShown, 0);  // it has a file already
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(CountObjectsInFile(path), 3);

  // Save as: the dialog's name without an extension gets ".z4g"; the page
  // now belongs to the new file, the old one stays as it was.
  AddOval(*doc);
  shell.ui.dialogPaths.push_back(shell.dir / "copy");
  ASSERT_TRUE(shell.pennet->DoSaveAs(*doc));
  EXPECT_EQ(doc->GetPathName(), shell.dir / "copy.z4g");
  EXPECT_EQ(doc->GetTitle(), QStringLiteral("copy.z4g"));
  EXPECT_EQ(CountObjectsInFile(shell.dir / "copy.z4g"), 4);
  EXPECT_EQ(CountObjectsInFile(path), 3);

  // A cancelled dialog saves nothing.
  AddOval(*doc);
  EXPECT_FALSE(shell.pennet->DoSaveAs(*doc));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(CountObjectsInFile(shell.dir / "copy.z4g"), 4);
  EXPECT_TRUE(shell.ui.messages.empty());
}

TEST(DocumentManager, NewPagesAreNumberedAndSavedThroughTheDialog) {
  ShellFixture shell;
  app::CPennetDoc* first = shell.pennet->OnFileNew();
  app::CPennetDoc* second = shell.pennet->OnFileNew();
  EXPECT_EQ(first->GetTitle(), QStringLiteral("Pennet1"));
  EXPECT_EQ(second->GetTitle(), QStringLiteral("Pennet2"));
  EXPECT_EQ(shell.pennet->GetActiveDocument(), second);
  EXPECT_EQ(shell.Frame().windowTitle(), QStringLiteral("Pennet - Pennet2[*]"));
  EXPECT_FALSE(shell.Frame().isWindowModified());
  second->SetModifiedFlag();
  EXPECT_TRUE(shell.Frame().isWindowModified()) << "the title marks unsaved changes";
  second->SetModifiedFlag(false);

  AddOval(*first);
  shell.ui.dialogPaths.push_back(shell.dir / "new.z4g");
  ASSERT_TRUE(shell.pennet->DoFileSave(*first));
  EXPECT_EQ(shell.ui.dialogsShown, 1);
  EXPECT_EQ(CountObjectsInFile(shell.dir / "new.z4g"), 1);
  // The saved file opens as the same document.
  EXPECT_EQ(shell.pennet->OpenDocumentFile(shell.dir / "new.z4g"), first);
  EXPECT_EQ(shell.pennet->GetActiveDocument(), first);
}

// Closing a modified page window asks whether to save it first.
TEST(DocumentManager, ClosingAModifiedPageAsksToSaveIt) {
  struct Case {
    int answer;
    bool saved;
    bool closed;
  };
  for (const Case& c : {Case{platform::kIdYes, true, true}, Case{platform::kIdNo, false, true},
                        Case{platform::kIdCancel, false, false}}) {
    SCOPED_TRACE(c.answer);
    ShellFixture shell;
    const std::string path = shell.dir / "page.z4g";
    ASSERT_NE(OpenAndChange(shell, path), nullptr);
    shell.ui.answers.push_back(c.answer);
    shell.Frame().GetActiveChildFrame()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(shell.ui.messages.size(), 1u);
    EXPECT_TRUE(Contains(shell.ui.messages[0], "page.z4g"));
    EXPECT_EQ(CountObjectsInFile(path), c.saved ? 2 : 1);
    EXPECT_EQ(OpenWindows(shell), c.closed ? 0 : 1);
    EXPECT_EQ(shell.pennet->GetDocuments().size(), c.closed ? 0u : 1u);
  }
}

// A page file another program (or another copy of this one) wrote since
// the page was opened or last saved is replaced only when the user says
// so: "yes" replaces it; "no" keeps it and saves the page under another
// name; "cancel" keeps both as they are, the page still modified. A file
// nobody else touched is saved without a question, before and after.
TEST(DocumentManager, AFileChangedOnDiskIsOverwrittenOnlyWhenTheUserSaysSo) {
  {
    // Changed right after it was opened.
    ShellFixture shell;
    const std::string path = shell.dir / "opened.z4g";
    app::CPennetDoc* doc = OpenAndChange(shell, path);
    ASSERT_NE(doc, nullptr);
    MakePageFile(path, 5);
    shell.ui.answers.push_back(platform::kIdCancel);
    EXPECT_FALSE(shell.pennet->DoFileSave(*doc));
    ASSERT_EQ(shell.ui.messages.size(), 1u);
    EXPECT_EQ(CountObjectsInFile(path), 5);
    EXPECT_TRUE(doc->IsModified());
  }
  struct Case {
    const char* name;
    int answer;
    bool savedElsewhere;
  };
  for (const Case& c : {Case{"yes", platform::kIdYes, false}, Case{"no", platform::kIdNo, true},
                        Case{"cancel", platform::kIdCancel, false}}) {
    SCOPED_TRACE(c.name);
    ShellFixture shell;
    const std::string path = shell.dir / "page.z4g";
    app::CPennetDoc* doc = OpenAndChange(shell, path);
    ASSERT_NE(doc, nullptr);
    // Nobody else wrote it: saved at once, and again after that save.
    ASSERT_TRUE(shell.pennet->DoFileSave(*doc));
    AddOval(*doc);
    ASSERT_TRUE(shell.pennet->DoFileSave(*doc));
    EXPECT_TRUE(shell.ui.messages.empty());
    EXPECT_EQ(CountObjectsInFile(path), 3);
    // Another program's page of seven rectangles in its place.
    MakePageFile(path, 7);
    AddOval(*doc);
    const std::string elsewhere = shell.dir / "mine.z4g";
    const bool saved = SaveAnsweringOnce(shell, *doc, c.answer, elsewhere, "他のプログラム");
    EXPECT_EQ(saved, c.answer != platform::kIdCancel);
    EXPECT_EQ(CountObjectsInFile(path), c.answer == platform::kIdYes ? 4 : 7);
    EXPECT_EQ(std::filesystem::exists(elsewhere), c.savedElsewhere);
    if (c.savedElsewhere) {
      EXPECT_EQ(CountObjectsInFile(elsewhere), 4);
    }
    EXPECT_EQ(doc->IsModified(), c.answer == platform::kIdCancel);
  }
}

// Her page (0600) in a team folder (02775): another member renames his own
// 0644 page over it. Her Ctrl+S asks whether to overwrite the file another
// program changed; she answers yes: her page is saved with her page's
// access, 0600, and he can neither read nor write it; the next save asks
// nothing and keeps it so.
TEST(DocumentManager, OverwritingAFileAnotherMemberPutThereKeepsThePagesAccess) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another member";
  ShellFixture shell;
  ASSERT_EQ(::chmod(shell.dir.Path().c_str(), 0711), 0);
  const std::string team = shell.dir / "team", path = team + "/page.z4g", his = team + "/his.z4g";
  ASSERT_TRUE(std::filesystem::create_directory(team));
  ASSERT_EQ(::chown(team.c_str(), 0, testsupport::kSharedGroup), 0);
  ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
  MakePageFile(path, 1);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  app::CPennetDoc* doc = shell.pennet->OpenDocumentFile(path);
  ASSERT_NE(doc, nullptr);
  AddOval(*doc);
  const std::string hisPage = testsupport::ReadText(MakePageFile(shell.dir / "his.z4g", 7));
  ASSERT_TRUE(testsupport::RunAsAnotherUser([&] {
    testsupport::WriteText(his, hisPage);
    return ::chmod(his.c_str(), 0644) == 0 && ::rename(his.c_str(), path.c_str()) == 0;
  }));
  EXPECT_TRUE(SaveAnsweringOnce(shell, *doc, platform::kIdYes, shell.dir / "mine.z4g", "他のプログラム"));
  EXPECT_EQ(CountObjectsInFile(path), 2);
  const auto expectHers = [&] {
    struct stat saved {};
    ASSERT_EQ(::stat(path.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_uid, ::geteuid());
    EXPECT_EQ(saved.st_mode & 0777, 0600u);
    EXPECT_FALSE(testsupport::RunAsAnotherUser([&] { return ::access(path.c_str(), R_OK) == 0; }));
    EXPECT_FALSE(testsupport::RunAsAnotherUser([&] { return ::access(path.c_str(), W_OK) == 0; }));
  };
  expectHers();
  shell.ui.messages.clear();
  AddOval(*doc);
  ASSERT_TRUE(shell.pennet->DoFileSave(*doc));
  EXPECT_TRUE(shell.ui.messages.empty());
  expectHers();
}

// Her page (0600), open in the window, shared by her outside the program
// since: its bits widened (0640, 0644), or an ACL entry letting a member
// read it. Only its owner can have changed that: her Ctrl+S keeps it as she
// set it, with nothing said, and so does the save after.
TEST(DocumentManager, HerOwnSharingOfAnOpenPageSurvivesHerSaves) {
  using namespace testsupport;
  const std::string memberReads =
      AclValue({{kAclUserObj, 6}, {kAclUser, 4, kAnotherUser}, {kAclGroupObj, 0}, {kAclMask, 4}, {kAclOther, 0}});
  struct Case {
    const char* name;
    mode_t mode;
    bool aclEntry;
  };
  for (const Case& c : {Case{"chmod 640", 0640, false}, Case{"chmod 644", 0644, false},
                        Case{"an ACL entry letting a member read", 0600, true}}) {
    SCOPED_TRACE(c.name);
    ShellFixture shell;
    ASSERT_EQ(::chmod(shell.dir.Path().c_str(), 0711), 0);
    const std::string path = MakePageFile(shell.dir / "page.z4g", 1);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    app::CPennetDoc* doc = shell.pennet->OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.aclEntry) {
      ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", memberReads.data(), memberReads.size(), 0), 0);
    }
    struct stat given {};
    ASSERT_EQ(::stat(path.c_str(), &given), 0);
    for (int save = 0; save < 2; ++save) {
      SCOPED_TRACE(save);
      AddOval(*doc);
      shell.ui.messages.clear();
      ASSERT_TRUE(shell.pennet->DoFileSave(*doc));
      EXPECT_TRUE(shell.ui.messages.empty());
      EXPECT_EQ(CountObjectsInFile(path), 2 + save);
      struct stat saved {};
      ASSERT_EQ(::stat(path.c_str(), &saved), 0);
      EXPECT_EQ(saved.st_mode & 07777, given.st_mode & 07777);
      EXPECT_EQ(AttributeOf(path, "system.posix_acl_access"), c.aclEntry ? memberReads : "(none)");
      if (CanPlayAnotherUser()) {
        EXPECT_EQ(RunAsAnotherUser([&] { return ::access(path.c_str(), R_OK) == 0; }),
                  (c.mode & 04) != 0 || c.aclEntry);
      }
    }
  }
}

// A page whose folder was replaced since it was opened (moved away and
// another folder put at its name, or swapped for a link to another folder
// of the user's) is saved into the folder now there only when the user
// says so, as a file changed on disk is: "yes" saves it there (and the
// next save asks no more), "no" saves it under another name, "cancel"
// saves nothing and nothing appears in that folder; the file in the
// folder it was read from is never touched.
TEST(DocumentManager, APageWhoseFolderWasReplacedAsksBeforeItIsSavedThere) {
  struct Case {
    const char* name;
    bool link;  // else another folder
    int answer;
  };
  const std::vector<Case> cases = {
      {"another folder, yes", false, platform::kIdYes},
      {"another folder, no", false, platform::kIdNo},
      {"another folder, cancel", false, platform::kIdCancel},
      {"a link to a private folder, yes", true, platform::kIdYes},
      {"a link to a private folder, cancel", true, platform::kIdCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture shell;
    const std::string pages = shell.dir / "pages", moved = shell.dir / "moved", other = shell.dir / "private";
    ASSERT_TRUE(std::filesystem::create_directory(pages));
    ASSERT_TRUE(std::filesystem::create_directory(other));
    std::filesystem::permissions(other, std::filesystem::perms::owner_all);
    app::CPennetDoc* doc = OpenAndChange(shell, pages + "/page.z4g");
    ASSERT_NE(doc, nullptr);
    std::filesystem::rename(pages, moved);
    if (c.link)
      std::filesystem::create_directory_symlink(other, pages);
    else
      std::filesystem::create_directory(pages);
    const std::string now = c.link ? other : pages;
    const std::string elsewhere = shell.dir / "mine.z4g";
    const bool saved = SaveAnsweringOnce(shell, *doc, c.answer, elsewhere, "別のフォルダに置き換え");
    EXPECT_EQ(saved, c.answer != platform::kIdCancel);
    EXPECT_EQ(CountObjectsInFile(moved + "/page.z4g"), 1) << "the file read is never touched";
    EXPECT_EQ(std::filesystem::exists(elsewhere), c.answer == platform::kIdNo);
    EXPECT_EQ(doc->IsModified(), c.answer == platform::kIdCancel);
    if (c.answer != platform::kIdYes) {
      EXPECT_TRUE(std::filesystem::is_empty(now)) << "nothing appears in the folder now there";
      continue;
    }
    EXPECT_EQ(CountObjectsInFile(now + "/page.z4g"), 2);
    AddOval(*doc);
    ASSERT_TRUE(shell.pennet->DoFileSave(*doc));
    EXPECT_EQ(shell.ui.messages.size(), 1u) << "the folder saved to is the page's now";
    EXPECT_EQ(CountObjectsInFile(now + "/page.z4g"), 3);
  }
}

// The main window asks for every modified page; Cancel on any keeps the
// program running with its pages.
TEST(DocumentManager, ClosingTheMainWindowAsksForEveryModifiedPage) {
  ShellFixture shell;
  shell.Frame().show();
  app::CPennetDoc* untouched = shell.pennet->OnFileNew();
  app::CPennetDoc* first = shell.pennet->OnFileNew();
  app::CPennetDoc* second = shell.pennet->OnFileNew();
  ASSERT_NE(untouched, nullptr);
  AddOval(*first);
  AddOval(*second);

  shell.ui.answers = {platform::kIdNo, platform::kIdCancel};
  shell.Frame().close();
  EXPECT_EQ(shell.ui.messages.size(), 2u);
  EXPECT_TRUE(shell.Frame().isVisible());
  EXPECT_EQ(OpenWindows(shell), 3);

  shell.ui.messages.clear();
  shell.ui.answers = {platform::kIdNo, platform::kIdNo};
  shell.Frame().close();
  EXPECT_EQ(shell.ui.messages.size(), 2u);
  EXPECT_FALSE(shell.Frame().isVisible());
  EXPECT_EQ(OpenWindows(shell), 0);
}

// The File menu's commands reach the document manager; those that need a
// page are disabled without one.
TEST(DocumentManager, FileCommandsRunThroughTheirActions) {
  ShellFixture shell;
  app::CSMainFrame& frame = shell.Frame();
  frame.show();
  const auto command = [&](int id) { return frame.CommandAction(id); };
  EXPECT_FALSE(command(app::ID_FILE_SAVE)->isEnabled());
  EXPECT_FALSE(command(app::ID_FILE_CLOSE)->isEnabled());

  const std::string path = MakePageFile(shell.dir / "menu.z4g", 3);
  shell.ui.dialogPaths.push_back(path);
  command(app::ID_FILE_OPEN)->trigger();
  ASSERT_NE(shell.pennet->GetActiveDocument(), nullptr);
  EXPECT_EQ(shell.pennet->GetActiveDocument()->GetSDoc().GetObjectCount(), 3);
  EXPECT_TRUE(command(app::ID_FILE_SAVE)->isEnabled());

  command(app::ID_FILE_NEW)->trigger();
  EXPECT_EQ(shell.pennet->GetDocuments().size(), 2u);
  AddOval(*shell.pennet->GetActiveDocument());
  shell.ui.dialogPaths.push_back(shell.dir / "fromMenu.z4g");
  command(app::ID_FILE_SAVE)->trigger();
  EXPECT_EQ(CountObjectsInFile(shell.dir / "fromMenu.z4g"), 1);

  command(app::ID_FILE_CLOSE)->trigger();
  command(app::ID_FILE_CLOSE)->trigger();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shell.pennet->GetDocuments().empty());
  EXPECT_FALSE(command(app::ID_FILE_SAVE_AS)->isEnabled());
  EXPECT_TRUE(shell.ui.messages.empty());
}

TEST(DocumentManager, OpensOnlyReadablePageFiles) {
  ShellFixture shell;
  const std::string upper = MakePageFile(shell.dir / "UPPER.Z4G", 1);
  EXPECT_NE(shell.pennet->OpenDocumentFile(upper), nullptr);

  // Another kind of file: nothing opens, nothing is said.
  MakePageFile(shell.dir / "picture.png", 1);
  EXPECT_EQ(shell.pennet->OpenDocumentFile(shell.dir / "picture.png"), nullptr);
  EXPECT_TRUE(shell.ui.messages.empty());

  // A missing file: its path and the cannot-open text.
  EXPECT_EQ(shell.pennet->OpenDocumentFile(shell.dir / "missing.z4g"), nullptr);
  ASSERT_EQ(shell.ui.messages.size(), 1u);
  EXPECT_EQ(shell.ui.messages[0], (shell.dir / "missing.z4g") + " " + page::PnLoadString(191));

  // A damaged file is reported as damaged or unreadable, never as a lack of
  // memory, and leaves no window.
  const std::string damaged = shell.dir.Write("damaged.z4g", std::string("PKG\x01garbage that is no page", 27));
  std::string truncated = testsupport::ReadText(upper);
  truncated.resize(truncated.size() / 2);
  const std::string cut = shell.dir.Write("cut.z4g", truncated);
  for (const std::string& bad : {damaged, cut}) {
    shell.ui.messages.clear();
    EXPECT_EQ(shell.pennet->OpenDocumentFile(bad), nullptr);
    ASSERT_EQ(shell.ui.messages.size(), 1u);
    const std::string& message = shell.ui.messages[0];
    EXPECT_TRUE(Contains(message, page::PnLoadString(191)) || Contains(message, page::PnLoadString(194))) << message;
    EXPECT_FALSE(Contains(message, page::PnLoadString(172))) << message;
  }
  EXPECT_EQ(OpenWindows(shell), 1);
  EXPECT_EQ(shell.pennet->GetDocuments().size(), 1u);
}

// The list in the settings file: section "Recent File List", "File1" the
// newest, each entry under the name of its place; read from a file made by
// hand and written back under the same names.
TEST(RecentFileList, EachEntryIsStoredUnderTheNameOfItsPlace) {
  testsupport::TempDir dir;
  testsupport::WriteText(dir / "hand.ini",
                         "[Recent%20File%20List]\nFile1=/p/one.z4g\nFile2=/p/two.z4g\nFile3=/p/three.z4g\n");
  app::CRecentFileList list;
  list.ReadList(platform::Settings(dir / "hand.ini"));
  EXPECT_EQ(list.Paths(), (std::vector<std::string>{"/p/one.z4g", "/p/two.z4g", "/p/three.z4g"}));
  list.Add("/p/four.z4g");
  {
    platform::Settings written(dir / "written.ini");
    list.WriteList(written);
    ASSERT_TRUE(written.Sync());
  }
  const std::map<std::string, std::string> expected = {
      {"File1", "/p/four.z4g"}, {"File2", "/p/one.z4g"}, {"File3", "/p/two.z4g"}, {"File4", "/p/three.z4g"}};
  EXPECT_EQ(testsupport::IniSectionValues(testsupport::ReadText(dir / "written.ini"), "Recent%20File%20List"),
            expected);
}

TEST(RecentFileList, KeepsTheSixNewestFirstAcrossRuns) {
  ShellFixture shell;
  std::vector<std::string> paths;
  for (int i = 0; i < 7; ++i) paths.push_back(MakePageFile(shell.dir / ("p" + std::to_string(i) + ".z4g"), 1));
  for (const std::string& path : paths) ASSERT_NE(shell.pennet->OpenDocumentFile(path), nullptr);
  // Saving lists the file too; a file listed already moves to the top.
  app::CPennetDoc* oldest = shell.pennet->OpenDocumentFile(paths[2]);
  ASSERT_TRUE(shell.pennet->DoFileSave(*oldest));

  const std::vector<std::string> expected = {paths[2], paths[6], paths[5], paths[4], paths[3], paths[1]};
  EXPECT_EQ(shell.pennet->GetRecentFiles().Paths(), expected);
  shell.Restart();
  EXPECT_EQ(shell.pennet->GetRecentFiles().Paths(), expected);

  // The menu shows them in that order.
  QAction* top = shell.Frame().CommandAction(app::ID_FILE_MRU_FILE1);
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->isVisible());
  EXPECT_EQ(top->text(), QStringLiteral("&1 ") + QString::fromStdString(paths[2]));
}

// Opening pages and closing the window hand the recent list and the bar
// layout to the settings' writer: the window goes on while the disk is busy
// (held here), the lists written meanwhile reach the file together, and the
// program's end waits until the file holds the last of them.
TEST(RecentFileList, TheWindowDoesNotWaitForTheSettingsFile) {
  ShellFixture shell;
  const std::string ini = shell.settings->FilePath();
  const std::string first = MakePageFile(shell.dir / "first.z4g", 1);
  const std::string second = MakePageFile(shell.dir / "second.z4g", 1);
  const std::string third = MakePageFile(shell.dir / "third.z4g", 1);
  {
    testsupport::HeldSettingsWriter disk(*shell.settings);
    ASSERT_NE(shell.pennet->OpenDocumentFile(first), nullptr);
    disk.WaitForWrite(1);  // held inside the write of the first list
    ASSERT_NE(shell.pennet->OpenDocumentFile(second), nullptr);
    ASSERT_NE(shell.pennet->OpenDocumentFile(third), nullptr);
    ASSERT_TRUE(shell.Frame().SaveStateAndClose());
    EXPECT_EQ(disk.Writes(), 1);
    EXPECT_FALSE(std::filesystem::exists(ini)) << "nothing reached the file yet";
    disk.Open();
    shell.settings->WaitForWrites();
    EXPECT_EQ(disk.Writes(), 2) << "the later lists and the layout in one write";
    EXPECT_FALSE(disk.OpenedByItself()) << "the window waited for the disk";
    shell.pennet.reset();  // the program's end: it writes the list again and waits
  }
  platform::Settings reread(ini);
  EXPECT_EQ(reread.GetString("Recent File List", "File1"), third);
  EXPECT_EQ(reread.GetString("Recent File List", "File2"), second);
  EXPECT_EQ(reread.GetString("Recent File List", "File3"), first);
  EXPECT_TRUE(reread.Contains("BarState", "Layout")) << "the bar layout";
}

// The fatal exit's rescue waits for a settings write under way: the recent
// list of the page just opened is in the file before the process ends.
TEST(RecentFileList, TheFatalExitsRescueWaitsForTheSettingsWrite) {
  ShellFixture shell;
  const std::string page = MakePageFile(shell.dir / "opened.z4g", 1);
  testsupport::HeldSettingsWriter disk(*shell.settings);
  ASSERT_NE(shell.pennet->OpenDocumentFile(page), nullptr);
  disk.WaitForWrite(1);
  std::future<std::string> rescue =
      std::async(std::launch::async, [&] { return shell.pennet->WriteRecoveryCopies(); });
  EXPECT_EQ(rescue.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the rescue ended with the write held";
  disk.Open();
  rescue.get();
  EXPECT_FALSE(disk.OpenedByItself());
  EXPECT_EQ(platform::Settings(shell.settings->FilePath()).GetString("Recent File List", "File1"), page);
}

// A recent file that cannot be opened may be taken off the list.
TEST(RecentFileList, OffersToRemoveAFileThatCannotBeOpened) {
  ShellFixture shell;
  const std::string kept = MakePageFile(shell.dir / "kept.z4g", 1);
  const std::string gone = MakePageFile(shell.dir / "gone.z4g", 1);
  ASSERT_NE(shell.pennet->OpenDocumentFile(kept), nullptr);
  ASSERT_NE(shell.pennet->OpenDocumentFile(gone), nullptr);
  shell.pennet->CloseAllDocuments();
  std::filesystem::remove(gone);

  shell.ui.answers = {platform::kIdOk, platform::kIdNo};
  shell.Frame().CommandAction(app::ID_FILE_MRU_FILE1)->trigger();
  ASSERT_EQ(shell.ui.messages.size(), 2u);
  EXPECT_EQ(shell.ui.messages[1], page::PnLoadString(app::kStrRemoveRecentFile));
  EXPECT_EQ(shell.pennet->GetRecentFiles().GetCount(), 2);

  shell.ui.answers = {platform::kIdOk, platform::kIdYes};
  shell.Frame().CommandAction(app::ID_FILE_MRU_FILE1)->trigger();
  EXPECT_EQ(shell.pennet->GetRecentFiles().Paths(), std::vector<std::string>{kept});
  EXPECT_FALSE(shell.Frame().CommandAction(app::ID_FILE_MRU_FILE1 + 1)->isVisible());

  // An entry that opens brings its page back.
  shell.Frame().CommandAction(app::ID_FILE_MRU_FILE1)->trigger();
  ASSERT_NE(shell.pennet->GetActiveDocument(), nullptr);
  EXPECT_EQ(shell.pennet->GetActiveDocument()->GetPathName(), kept);
}

// Before a fatal exit the application writes a copy of each changed new
// page into the documents folder the desktop names, made when the user's
// home has none yet, and the message says where it went; without a
// documents folder the home folder takes it.
TEST(DocumentManager, AFatalExitKeepsANewPageInTheDocumentsFolder) {
  ShellFixture shell;
  const std::string home = shell.dir / "home", config = shell.dir / "config";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(config);
  testsupport::ScopedEnv homeEnv("HOME", home);
  testsupport::ScopedEnv configEnv("XDG_CONFIG_HOME", config);
  struct Case {
    const char* name;
    std::string userDirs;  // the desktop's user-dirs.dirs; "" for none
    std::string inTheWay;  // a file standing where the documents folder goes
    std::string folder;    // where the copy goes
  } cases[] = {
      {"named by the desktop", "XDG_DOCUMENTS_DIR=\"$HOME/書類\"\n", "", home + "/書類"},
      {"the usual name", "", "", home + "/Documents"},
      {"documents folder cannot be made", "", home + "/Documents", home},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    std::filesystem::remove(config + "/user-dirs.dirs");
    if (!c.userDirs.empty()) testsupport::WriteText(config + "/user-dirs.dirs", c.userDirs);
    if (!c.inTheWay.empty()) testsupport::WriteText(c.inTheWay, "a file");
    app::CPennetDoc* doc = shell.pennet->OnFileNew();
    AddOval(*doc);
    const std::string copy = c.folder + "/" + doc->GetTitle().toStdString() + "-recovered.z4g";
    const std::string text = shell.pennet->WriteRecoveryCopies();  // what the fatal exit's rescue runs
    EXPECT_TRUE(Contains(text, "書き出しました。\n" + copy)) << text;
    EXPECT_EQ(CountObjectsInFile(copy), 1);
    doc->SetModifiedFlag(false);
    shell.pennet->CloseDocument(*doc);
  }
}

// Ctrl+S of her page while another member, at the moment before
// the save's rename, moves her saved temporary to a name of his and puts a
// file of his at its name, which the rename then moves to her page's name.
// What went wrong, as lines; none when all held.
std::string SaveWhoseNameAnotherTakes() {
  std::string wrong;
  const auto check = [&wrong](bool held, const std::string& what) {
    if (!held) wrong += what + "\n";
  };
  ShellFixture shell;
  const std::string path = shell.dir / "page.z4g", moved = shell.dir / "moved.z4g";
  // Saved as it was opened: only the lost name makes it unsaved.
  app::CPennetDoc* doc = shell.pennet->OpenDocumentFile(MakePageFile(path, 2));
  if (doc == nullptr || doc->IsModified()) return "the page did not open as saved";
  // The window's thread, and the save's worker it starts, have their
  // renames held: this process ends with the test. The member acts on a
  // thread of his own, his renames free.
  std::atomic<bool> swapping{true};
  const bool held = testsupport::HoldRenamesForTheRestOfTheProcess([&] {
    if (!swapping) return;
    for (const std::string& name : platform::ListDirectory(shell.dir.Path())) {
      if (!platform::IsSaveTemporaryName(name)) continue;
      const std::string temporary = shell.dir / name;
      if (::rename(temporary.c_str(), moved.c_str()) == 0) testsupport::WriteText(temporary, "his file");
    }
  });
  if (!held) return "no rename can be held";
  shell.ui.messages.clear();
  check(!shell.pennet->DoFileSave(*doc), "the save said it saved");
  swapping = false;
  const std::string where = app::LoadAppString(app::kStrPageSavedElsewhere, {path, moved});
  check(shell.ui.messages == std::vector<std::string>{where},
        "said: " + (shell.ui.messages.empty() ? std::string("nothing") : shell.ui.messages.front()));
  check(doc->IsModified(), "the page counts as saved");
  check(CountObjectsInFile(moved) == 2, "her page is not where the message says");
  check(testsupport::ReadText(path) == "his file", "his file is not at her page's name");
  // Her next save asks (the file at the name is not the one she knew), and
  // told to go on puts her page back at its name.
  shell.ui.messages.clear();
  shell.ui.answers.push_back(platform::kIdYes);
  check(shell.pennet->DoFileSave(*doc), "the next save did not save");
  check(shell.ui.messages.size() == 1 && Contains(shell.ui.messages.front(), doc->GetTitle().toStdString()),
        "the next save did not ask once");
  check(CountObjectsInFile(path) == 2, "her page is not back at its name");
  check(!doc->IsModified(), "the page saved back still counts as unsaved");
  return wrong;
}

// A save that lost its name says so truly: the page was saved, then
// another program put another file at its name; where the page saved lies
// now; the page in the window stays unsaved, and the next save asks and
// puts it back at its name. Run in a process of its own, whose window
// thread's renames stay held once the test is done.
TEST(DocumentManagerDeathTest, ASaveThatDidNotTakeItsNameSaysWhereThePageIsAndTheNextPutsItBack) {
  if (!testsupport::CanHoldRenames()) GTEST_SKIP() << "the system hands no system call to another thread";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string wrong = SaveWhoseNameAnotherTakes();
        std::cerr << wrong;
        std::_Exit(wrong.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
