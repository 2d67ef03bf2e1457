// The fatal exit with unsaved pages, in a child process: before the program
// ends at an engine check or a page check, each page with unsaved changes
// is written to a recovery copy beside its file (a page never saved, or one
// whose folder takes no copy, into the first fallback folder of the user's
// own that takes it: documents, home, the private runtime folder), each
// copy the user's alone, the message names the copies, the page files
// stay as they were, and each copy opens drawing what the page drew. A
// rescue that fails itself still ends the program as before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "engine/core/EngRuntime.h"
#include "page/base/PnFatal.h"
#include "page/model/PageFile.h"
#include "page/model/PageRecovery.h"
#include "page/model/SDoc.h"
#include "platform/files/Paths.h"
#include "platform/process/Hooks.h"
#include "platform/process/Parallel.h"
#include "support/AnotherUser.h"
#include "support/TempDir.h"

namespace pagerecoverytest {

using page::RecoveryPage;
using page::SDoc;

class PageRecoveryTest : public pagetest::FigurePageTest {
 protected:
  void SetUp() override {
    FigurePageTest::SetUp();
    // The child of a death test is a fork: it has no worker threads.
    threads_ = platform::WorkerThreads();
    platform::SetWorkerThreads(1);
    documents_ = dir_.File("documents");
    std::filesystem::create_directories(documents_);
  }
  void TearDown() override {
    platform::SetFatalRescueHook({});
    platform::SetWorkerThreads(threads_);
    FigurePageTest::TearDown();
  }
  // A page with a figure saved to `saved_`, then changed: a rectangle added
  // and a bone turned, not saved.
  void MakeChangedPage() {
    saved_ = dir_.File("figure.z4g");
    changed_.SetPageSize(300, 300);
    pagetest::AddStandardFigure(changed_, 150, 150);
    ASSERT_EQ(page::SaveSDoc(changed_, saved_), 0);
    savedBytes_ = testsupport::ReadText(saved_);
    pagetest::AddRect(changed_, -1, 20, 20, 60, 40);
    ASSERT_TRUE(pagetest::PoseABone(*changed_.GetObject(0), {88, 100}, 30, -40));
    fresh_.SetPageSize(200, 150);
    pagetest::AddRect(fresh_, -1, 30, 30, 100, 50);
  }
  void InstallRescue() {
    platform::SetFatalRescueHook([this] {
      return page::WriteRecoveryCopies({{&changed_, saved_, ""}, {&fresh_, "", "Pennet2"}}, {documents_});
    });
  }
  // The copy opens and draws what the page draws.
  void ExpectCopyOf(const SDoc& page, const std::string& copy) {
    SCOPED_TRACE(copy);
    SDoc back;
    ASSERT_EQ(page::LoadSDoc(back, copy, nullptr), 0);
    const platform::Image drawn = pagetest::DrawPage(const_cast<SDoc&>(page));
    const platform::Image reopened = pagetest::DrawPage(back);
    pagetest::Keep(reopened, "recovered-" + std::filesystem::path(copy).stem().string());
    EXPECT_EQ(pagetest::PixelsDiffering(drawn, reopened), 0);
  }

  int threads_ = 0;
  std::string documents_, saved_, savedBytes_;
  SDoc changed_, fresh_;
};

TEST_F(PageRecoveryTest, AFatalExitWritesRecoveryCopiesOfUnsavedPagesAndNamesThem) {
  GTEST_FLAG_SET(death_test_style, "fast");
  MakeChangedPage();
  InstallRescue();
  struct Case {
    const char* name;
    void (*fatal)();
    const char* suffix;  // the copies of an earlier case keep their names
  } cases[] = {
      {"engine check", [] { engine::EngFatalAt("MBoneObj_Rig.cpp", 1); }, ""},
      {"page check", [] { page::PnFatalCheck("SDoc", 342); }, "-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string copy = dir_.File(std::string("figure-recovered") + c.suffix + ".z4g");
    const std::string newCopy = documents_ + "/Pennet2-recovered" + c.suffix + ".z4g";
    EXPECT_EXIT(
        {
          platform::SetFatalHook({});
          c.fatal();
        },
        ::testing::ExitedWithCode(platform::kFatalExitCode), copy + ".*" + newCopy);
    EXPECT_EQ(testsupport::ReadText(saved_), savedBytes_) << "the page file stays as it was";
    ExpectCopyOf(changed_, copy);
    ExpectCopyOf(fresh_, newCopy);
  }
}

// A copy that cannot be written (no fallback folder can be made: a file
// stands in its way) is named as such; the others are written. A fatal
// check met while the copies are written ends the program at once, with
// that check's text.
TEST_F(PageRecoveryTest, ARescueThatFailsStillEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "fast");
  MakeChangedPage();
  std::filesystem::remove_all(documents_);
  testsupport::WriteText(dir_.File("file"), "in the way");
  documents_ = dir_.File("file/documents");
  InstallRescue();
  const std::string copy = dir_.File("figure-recovered.z4g");
  EXPECT_EXIT(
      {
        platform::SetFatalHook({});
        engine::EngFatalAt("AnimKeys.cpp", 300);
      },
      ::testing::ExitedWithCode(platform::kFatalExitCode), copy + ".*書き出せませんでした.*Pennet2");
  ExpectCopyOf(changed_, copy);
  EXPECT_FALSE(std::filesystem::exists(documents_));
  EXPECT_EQ(testsupport::ReadText(dir_.File("file")), "in the way");

  platform::SetFatalRescueHook([] {
    engine::EngFatalAt("MDocObj_Record.cpp", 7);
    return std::string("never");
  });
  EXPECT_EXIT(
      {
        platform::SetFatalHook({});
        engine::EngFatalAt("AnimKeys.cpp", 300);
      },
      ::testing::ExitedWithCode(platform::kFatalExitCode), "MDocObj_Record.cpp 7");
}

// Each copy goes to the first place that takes it: a saved page beside its
// file, then (and a new page from the start) the fallback folders in order,
// a missing one made in the folder above it, never that folder too. A
// folder that cannot be made or written (a file stands where it should be,
// or the folder above it is missing) passes the copy on to the next.
TEST_F(PageRecoveryTest, EachCopyGoesToTheFirstFolderThatTakesIt) {
  // Two flat pages: where the copies go does not depend on what they hold.
  changed_.SetPageSize(120, 90);
  pagetest::AddRect(changed_, -1, 10, 10, 40, 30);
  fresh_.SetPageSize(200, 150);
  pagetest::AddRect(fresh_, -1, 30, 30, 100, 50);
  const std::string blocked = dir_.File("blocked");
  testsupport::WriteText(blocked, "a file, not a folder");
  const std::string documents = dir_.File("home/Documents"), home = dir_.File("home"), temp = dir_.File("temp");
  std::filesystem::create_directories(temp);
  struct Case {
    const char* name;
    std::string pageFolder;  // where the saved page lies
    std::vector<std::string> fallbacks;
    std::string savedCopyFolder, newCopyFolder;  // "" when no copy is written
    bool homeThere = true;
  } cases[] = {
      {"documents folder missing: made", dir_.Path(), {documents, home, temp}, dir_.Path(), documents},
      {"documents folder blocked: home", dir_.Path(), {blocked + "/Documents", home, temp}, dir_.Path(), home},
      {"documents and home blocked: temporary", dir_.Path(), {blocked + "/Documents", blocked, temp}, dir_.Path(), temp},
      {"page folder gone: documents", blocked, {documents, home, temp}, documents, documents},
      {"the folder above documents missing: the next", dir_.Path(), {documents, home, temp}, dir_.Path(), home, false},
      {"nowhere", blocked, {blocked + "/Documents", blocked}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home);
    if (c.homeThere) std::filesystem::create_directory(home);
    const std::string pagePath = platform::JoinPath(c.pageFolder, "figure.z4g");
    const std::string text = page::WriteRecoveryCopies({{&changed_, pagePath, ""}, {&fresh_, "", "Pennet2"}}, c.fallbacks);
    const std::string savedCopy = platform::JoinPath(c.savedCopyFolder, "figure-recovered.z4g");
    const std::string newCopy = platform::JoinPath(c.newCopyFolder, "Pennet2-recovered.z4g");
    if (c.savedCopyFolder.empty()) {
      EXPECT_NE(text.find("書き出せませんでした。\n" + pagePath + "\nPennet2"), std::string::npos) << text;
      EXPECT_EQ(text.find("書き出しました"), std::string::npos) << text;
      continue;
    }
    EXPECT_EQ(text, "保存されていないページを次のファイルに書き出しました。\n" + savedCopy + "\n" + newCopy);
    ExpectCopyOf(changed_, savedCopy);
    ExpectCopyOf(fresh_, newCopy);
    std::filesystem::remove(savedCopy);
    std::filesystem::remove(newCopy);
    EXPECT_EQ(std::filesystem::exists(documents), c.newCopyFolder == documents);
  }
  EXPECT_EQ(testsupport::ReadText(blocked), "a file, not a folder");
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// The fallbacks are the user's own: the documents folder, the home folder
// and the private runtime folder, never the temporary folder others share.
TEST_F(PageRecoveryTest, TheFallbacksAreFoldersOfTheUsersOwn) {
  const std::string home = dir_.File("home"), runtime = dir_.File("runtime"), temp = dir_.File("temp");
  std::filesystem::create_directories(runtime);
  std::filesystem::create_directories(temp);
  ::chmod(runtime.c_str(), 0700);
  const testsupport::ScopedEnv homeEnv("HOME", home), runtimeEnv("XDG_RUNTIME_DIR", runtime),
      configEnv("XDG_CONFIG_HOME", dir_.File("config")), tempEnv("TMPDIR", temp);
  EXPECT_EQ(page::RecoveryFolders(), (std::vector<std::string>{home + "/Documents", home, runtime}));
}

// Wherever a copy goes, it is the user's alone (0600), and only into a
// folder of the user's own or the page's own: a fallback folder others
// may write, or another user's, takes none. Another user cannot read it.
TEST_F(PageRecoveryTest, ACopyIsTheUsersAloneWhereverItGoes) {
  changed_.SetPageSize(120, 90);
  pagetest::AddRect(changed_, -1, 10, 10, 40, 30);
  fresh_.SetPageSize(200, 150);
  pagetest::AddRect(fresh_, -1, 30, 30, 100, 50);
  ::chmod(dir_.Path().c_str(), 0755);  // so that another user may look in
  const std::string team = dir_.File("team"), shared = dir_.File("shared"), own = dir_.File("own");
  for (const std::string& folder : {team, shared}) {
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 01777);
  }
  const std::string theirs = dir_.File("theirs");
  const bool anotherUser = testsupport::CanPlayAnotherUser();
  if (anotherUser) {  // a folder another user made, open to all
    std::filesystem::create_directories(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0);
    ::chmod(theirs.c_str(), 0777);
  }
  const std::string text = page::WriteRecoveryCopies(
      {{&changed_, platform::JoinPath(team, "figure.z4g"), ""}, {&fresh_, "", "Pennet2"}}, {shared, theirs, own});
  const std::string besidePage = team + "/figure-recovered.z4g", newCopy = own + "/Pennet2-recovered.z4g";
  EXPECT_EQ(text, "保存されていないページを次のファイルに書き出しました。\n" + besidePage + "\n" + newCopy);
  for (const std::string& copy : {besidePage, newCopy}) {
    SCOPED_TRACE(copy);
    ExpectCopyOf(copy == besidePage ? changed_ : fresh_, copy);
    EXPECT_EQ(ModeOf(copy), S_IFREG | 0600);
    if (anotherUser) {
      EXPECT_FALSE(testsupport::RunAsAnotherUser([&] { return ::access(copy.c_str(), R_OK) == 0; }))
          << "another user reads the copy";
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(shared));
  if (anotherUser) {
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
  }
  EXPECT_EQ(ModeOf(own), S_IFDIR | 0700) << "a missing fallback is made for the user alone";
}

}  // namespace pagerecoverytest
