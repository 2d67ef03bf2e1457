// What the user hears when the places the program keeps things in are not
// what they should be: a save that had no room names the page's folder,
// settings that cannot be kept are told once, and so is a runtime folder
// someone else made at its name.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "app/application/CPennetApp.h"
#include "app/application/InstallRecord.h"
#include "app/base/AppStrings.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSMainFrame.h"
#include "page/model/PnGlobal.h"
#include "platform/files/Paths.h"
#include "platform/files/Settings.h"
#include "page/base/ResultCodes.h"
#include "page/base/StringTable.h"
#include "platform/process/ResStrings.h"
#include "support/AnotherUser.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"
#include "support/TempPlaces.h"

namespace places_notices_test {

using shelltest::ShellFixture;
using shelltest::WaitUntil;

// How many of the messages begin as the text `id` begins.
int CountTold(const std::vector<std::string>& messages, int id) {
  const std::string text = app::LoadAppString(id);
  const std::string lead = text.substr(0, text.find("%s"));
  int count = 0;
  for (const std::string& message : messages) count += message.starts_with(lead) ? 1 : 0;
  return count;
}

// A page whose package finds no room on its own disk: the save says it
// failed and names the page's folder, and nothing else.
TEST(PlacesNotices, ASaveWithoutRoomOnThePagesDiskSaysItFailedAndWhere) {
  ShellFixture shell;
  const std::string temp = shell.dir / "tmp", team = shell.dir / "team";
  std::filesystem::create_directories(temp);
  std::filesystem::create_directories(team);
  const testsupport::ScopedEnv tmpdir("TMPDIR", temp);
  const std::string path = shelltest::MakePageFile(team + "/page.z4g", 300);
  app::CPennetDoc& doc = *shell.pennet->OpenDocumentFile(path);
  doc.SetModifiedFlag();
  const std::string before = testsupport::ReadText(path);
  shell.ui.messages.clear();
  bool saved = true;
  {
    const testsupport::ScopedFileSizeLimit full(before.size() / 2);
    saved = shell.pennet->DoFileSave(doc);
  }
  EXPECT_FALSE(saved);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(testsupport::ReadText(path), before);
  ASSERT_EQ(shell.ui.messages.size(), 1u);
  EXPECT_EQ(shell.ui.messages[0], page::FileErrorMessage(page::kResultDiskFull, team));
  EXPECT_EQ(platform::ListDirectory(team), std::vector<std::string>{"page.z4g"});
}

// One start of the program on the settings given, ended as the user
// closes it.
class OneStart {
 public:
  OneStart(platform::Settings& settings, const testsupport::TempDir& dir, bool ownInstanceName) {
    EXPECT_TRUE(app::WriteInstallRecord(dir.Path(), {dir.Path(), "2024-05-01T10:00:00"}));
    pennet_ = std::make_unique<app::CPennetApp>(settings);
    pennet_->SetProgramFolder(dir.Path());
    if (ownInstanceName) pennet_->SetInstanceServerName(QString::fromStdString(dir / "instance"));
    int exitCode = -1;
    started_ = pennet_->InitInstance(QStringList{}, exitCode);
  }
  ~OneStart() {
    if (started_) {
      pennet_->GetMainFrame()->SaveStateAndClose();
      pennet_->ExitInstance();
    }
    pennet_.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page::PnGlobal::Get().SetInstallRecord("", "");
  }
  bool Started() const { return started_; }

 private:
  std::unique_ptr<app::CPennetApp> pennet_;
  bool started_ = false;
};

// Settings that cannot be kept are told once, with the reason in the
// string table's words, however many writes fail or are left out for it:
// a file in a home folder that does not exist (each write fails), the
// user's settings with no home at all, and the user's settings in a
// folder another user planted where both may write (kept in memory from
// the start: his file is neither read nor written).
TEST(PlacesNotices, SettingsThatCannotBeKeptAreToldOnce) {
  struct Case {
    const char* name;
    bool planted;     // his folder in a shared config home (else HOME names no folder)
    bool userFile;    // the user's settings (else a file named in the missing home)
    std::string why;  // the reason's text, given the test's folder
  };
  testsupport::TempDir dir;
  const std::vector<Case> cases = {
      {"a file in a home that does not exist", false, false,
       app::LoadAppString(app::kStrWhyFolderMissing, {dir / "nonexistent/.config/Tamarik"})},
      {"the user's settings without a home", false, true, app::LoadAppString(app::kStrWhyNoConfigHome)},
      {"the user's settings in a folder he planted", true, true,
       app::LoadAppString(app::kStrWhyAnotherUsers, {dir / "shared/Tamarik"})},
  };
  const std::string planted = dir / "shared/Tamarik/Pennet.ini", his = "[Prefs]\nmMaxUndo=99\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.planted && !testsupport::CanPlayAnotherUser()) continue;
    if (c.planted) {
      ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
      ASSERT_EQ(::mkdir((dir / "shared").c_str(), 01777), 0);
      ASSERT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
      ASSERT_TRUE(testsupport::RunAsAnotherUser([&] {
        return ::mkdir((dir / "shared/Tamarik").c_str(), 0777) == 0 &&
               ::chmod((dir / "shared/Tamarik").c_str(), 0777) == 0 && (testsupport::WriteText(planted, his), true);
      }));
    }
    const std::unique_ptr<testsupport::ScopedEnv> home =
        c.planted ? nullptr
        : c.userFile ? std::make_unique<testsupport::ScopedEnv>("HOME")
                     : std::make_unique<testsupport::ScopedEnv>("HOME", dir / "nonexistent");
    const testsupport::ScopedEnv config =
        c.planted ? testsupport::ScopedEnv("XDG_CONFIG_HOME", dir / "shared") : testsupport::ScopedEnv("XDG_CONFIG_HOME");
    shelltest::ScriptedUi ui;
    const std::unique_ptr<platform::Settings> settings =
        c.userFile ? std::make_unique<platform::Settings>()
                   : std::make_unique<platform::Settings>(dir / "nonexistent/.config/Tamarik/Pennet.ini");
    {
      const OneStart run(*settings, dir, true);
      ASSERT_TRUE(run.Started());
      for (int write = 0; write < 3; ++write) {
        settings->SetInt(platform::kPrefsSection, "mMaxUndo", 3 + write);
        settings->SyncLater();
        settings->WaitForWrites();
        QApplication::processEvents();
      }
      EXPECT_TRUE(WaitUntil([&] { return CountTold(ui.messages, app::kStrSettingsNotKept) > 0; }));
      QApplication::processEvents();
      EXPECT_EQ(CountTold(ui.messages, app::kStrSettingsNotKept), 1);
      for (const std::string& message : ui.messages)
        if (CountTold({message}, app::kStrSettingsNotKept) == 1) {
          EXPECT_NE(message.find(c.why), std::string::npos) << message;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "nonexistent"));
    if (c.planted) {
      EXPECT_EQ(testsupport::ReadText(planted), his);
      EXPECT_EQ(platform::ListDirectory(dir / "shared/Tamarik"), std::vector<std::string>{"Pennet.ini"});
    }
  }
}

// A runtime folder another user made at its name is told once the window
// shows, with the folder the program uses instead.
TEST(PlacesNotices, APlantedRuntimeFolderIsToldOnce) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  const testsupport::PlantedRuntimeFolder places;
  testsupport::TempDir dir;
  shelltest::ScriptedUi ui;
  platform::Settings settings(dir / "settings.ini");
  const OneStart run(settings, dir, false);
  ASSERT_TRUE(run.Started());
  EXPECT_TRUE(WaitUntil([&] { return CountTold(ui.messages, app::kStrHandOverElsewhere) > 0; }));
  QApplication::processEvents();
  ASSERT_EQ(CountTold(ui.messages, app::kStrHandOverElsewhere), 1);
  for (const std::string& message : ui.messages) {
    if (CountTold({message}, app::kStrHandOverElsewhere) == 0) continue;
    EXPECT_NE(message.find(places.planted), std::string::npos) << message;
    EXPECT_NE(message.find(places.cacheHome + "/pennet"), std::string::npos) << message;
  }
}

}  // namespace places_notices_test
