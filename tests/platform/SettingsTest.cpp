#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/Paths.h"
#include "platform/files/Settings.h"
#include "platform/files/TempFiles.h"
#include "support/HeldSettingsWriter.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"
#include "support/TempPlaces.h"

namespace {

using platform::kPrefsSection;
using platform::Settings;
using testsupport::ReadText;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::TmpKind;
using testsupport::WriteText;
using Bytes = std::vector<std::uint8_t>;

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

TEST(Settings, ValuesSurviveReopeningTheFile) {
  TempDir dir;
  const std::string ini = dir / "prefs.ini";
  const Bytes layout = {0x00, 0x01, 0xFF, 0x0A, 0x0D, '=', '[', 0x00};
  {
    Settings settings(ini);
    settings.SetInt(kPrefsSection, "mMaxUndo", 30);
    settings.SetInt(kPrefsSection, "mNegative", -7);
    settings.SetString(kPrefsSection, "mFontName", "ＭＳ Ｐゴシック");
    settings.SetString(kPrefsSection, "mAwkward", "a, b = [c]; @d\\e");
    settings.SetString("Recent File List", "File1", "/home/u/page 1.Z4G");
    settings.SetBinary("Bars", "BarState", layout);
  }
  Settings reopened(ini);
  EXPECT_EQ(reopened.GetInt(kPrefsSection, "mMaxUndo", 0), 30);
  EXPECT_EQ(reopened.GetInt(kPrefsSection, "mNegative", 0), -7);
  EXPECT_EQ(reopened.GetString(kPrefsSection, "mFontName"), "ＭＳ Ｐゴシック");
  EXPECT_EQ(reopened.GetString(kPrefsSection, "mAwkward"), "a, b = [c]; @d\\e");
  EXPECT_EQ(reopened.GetString("Recent File List", "File1"), "/home/u/page 1.Z4G");
  Bytes read;
  ASSERT_TRUE(reopened.GetBinary("Bars", "BarState", read));
  EXPECT_EQ(read, layout);

  // Stored as an INI file with one section per group.
  const std::string text = ReadText(ini);
  EXPECT_NE(text.find("[Prefs]"), std::string::npos) << text;
  EXPECT_NE(text.find("mMaxUndo=30"), std::string::npos) << text;
}

// The settings are written (and merged with what another copy wrote) where
// the program has no place for its own folder at all: the merge works
// beside the settings file and leaves nothing there.
TEST(Settings, AreWrittenWhereTheProgramHasNoFolderOfItsOwn) {
  for (const TmpKind kind : {TmpKind::kMissing, TmpKind::kAFile, TmpKind::kAnothers, TmpKind::kAnothersSticky}) {
    SCOPED_TRACE(static_cast<int>(kind));
    if (testsupport::NeedsRoot(kind) && !testsupport::CanPlayAnotherUser()) continue;
    TempDir dir;
    const testsupport::NoPlaceForOwnFolder nowhere(dir.Path(), kind);
    ASSERT_EQ(platform::OwnTempFolder(), "");
    const std::string ini = dir / "config/prefs.ini";
    {
      Settings settings(ini);
      settings.SetInt(kPrefsSection, "mMaxUndo", 30);
      EXPECT_TRUE(settings.Sync());
    }
    {
      Settings another(ini);  // another copy of the program, writing after it
      another.SetString(kPrefsSection, "mFontName", "IPAGothic");
      EXPECT_TRUE(another.Sync());
    }
    const Settings reopened(ini);
    EXPECT_EQ(reopened.GetInt(kPrefsSection, "mMaxUndo", 0), 30);
    EXPECT_EQ(reopened.GetString(kPrefsSection, "mFontName"), "IPAGothic");
    EXPECT_EQ(platform::ListDirectory(dir / "config"), std::vector<std::string>{"prefs.ini"});
    EXPECT_EQ(platform::OwnTempFolder(), "");
  }
}

TEST(Settings, MissingOrMalformedValuesReadAsTheDefault) {
  TempDir dir;
  const std::string ini = dir / "hand-edited.ini";
  WriteText(ini, "[Prefs]\nmMaxUndo=many\nmBlock=@ByteArray(abc)\nmList=a, b\n");
  Settings settings(ini);
  EXPECT_EQ(settings.GetInt(kPrefsSection, "mMaxUndo", 20), 20);
  EXPECT_EQ(settings.GetInt(kPrefsSection, "mAbsent", 5), 5);
  EXPECT_EQ(settings.GetString(kPrefsSection, "mAbsent", "dflt"), "dflt");
  EXPECT_EQ(settings.GetString(kPrefsSection, "mBlock", "dflt"), "dflt");
  EXPECT_EQ(settings.GetString(kPrefsSection, "mList"), "a, b");
  Bytes untouched = {9};
  EXPECT_FALSE(settings.GetBinary(kPrefsSection, "mMaxUndo", untouched));
  EXPECT_FALSE(settings.GetBinary(kPrefsSection, "mAbsent", untouched));
  EXPECT_EQ(untouched, Bytes{9});
}

TEST(Settings, RemovesValuesAndWholeSections) {
  TempDir dir;
  const std::string ini = dir / "prefs.ini";
  {
    Settings settings(ini);
    settings.SetInt(kPrefsSection, "a", 1);
    settings.SetInt(kPrefsSection, "b", 2);
    settings.SetInt("Other", "c", 3);
    settings.SetInt("Other", "d", 4);
    settings.Remove(kPrefsSection, "a");
    settings.Remove("Other");
    // The object answers as the file will.
    EXPECT_FALSE(settings.Contains(kPrefsSection, "a"));
    EXPECT_TRUE(settings.Contains(kPrefsSection, "b"));
    EXPECT_FALSE(settings.Contains("Other", "c"));
    EXPECT_EQ(settings.GetInt("Other", "d", -1), -1);
    ASSERT_TRUE(settings.Sync());
  }
  Settings reopened(ini);
  EXPECT_FALSE(reopened.Contains(kPrefsSection, "a"));
  EXPECT_TRUE(reopened.Contains(kPrefsSection, "b"));
  EXPECT_FALSE(reopened.Contains("Other", "c"));
  EXPECT_FALSE(reopened.Contains("Other", "d"));
}

TEST(Settings, UserSettingsLiveInTheConfigFolderUnderTheOrganisation) {
  TempDir home;
  ScopedEnv env("XDG_CONFIG_HOME", home.Path());
  Settings settings;
  EXPECT_EQ(settings.FilePath(), home / "Tamarik/Pennet.ini");
}

// A write asked for returns while the disk is still busy with the one
// before; what comes meanwhile goes to the file in one more write, the
// latest value of each winning, and the owner reads its own values at once.
TEST(Settings, WritesAskedForDoNotWaitForTheDiskAndTheLatestValueWins) {
  TempDir dir;
  const std::string ini = dir / "prefs.ini";
  Settings settings(ini);
  testsupport::HeldSettingsWriter disk(settings);
  settings.SetString("Recent File List", "File1", "/p/first.z4g");
  settings.SyncLater();
  disk.WaitForWrite(1);  // the writer is held inside its first write
  for (const char* page : {"/p/second.z4g", "/p/third.z4g", "/p/fourth.z4g"}) {
    settings.Remove("Recent File List");
    settings.SetString("Recent File List", "File1", page);
    settings.SyncLater();  // returns with the writer still held
  }
  settings.SetInt(kPrefsSection, "mMaxUndo", 12);
  settings.SyncLater();
  EXPECT_EQ(settings.GetString("Recent File List", "File1"), "/p/fourth.z4g");
  EXPECT_FALSE(std::filesystem::exists(ini)) << "nothing reached the file yet";
  EXPECT_EQ(disk.Writes(), 1);

  disk.Open();
  ASSERT_TRUE(settings.Sync());
  EXPECT_EQ(disk.Writes(), 2) << "the changes made during the first write go in one more";
  EXPECT_FALSE(disk.OpenedByItself());
  Settings reopened(ini);
  EXPECT_EQ(reopened.GetString("Recent File List", "File1"), "/p/fourth.z4g");
  EXPECT_EQ(reopened.GetInt(kPrefsSection, "mMaxUndo", 0), 12);
}

// The object going away (the program's end) waits for the writer and
// writes what was never handed over.
TEST(Settings, GoingAwayWaitsUntilTheLastValuesAreInTheFile) {
  TempDir dir;
  const std::string ini = dir / "prefs.ini";
  {
    Settings settings(ini);
    settings.SetBeforeWrite([] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
    settings.SetInt(kPrefsSection, "mMaxUndo", 1);
    settings.SyncLater();
    settings.SetInt(kPrefsSection, "mMaxUndo", 2);
    settings.SyncLater();
    settings.SetString(kPrefsSection, "mLastPath0", "/never/handed/over");
  }
  Settings reopened(ini);
  EXPECT_EQ(reopened.GetInt(kPrefsSection, "mMaxUndo", 0), 2);
  EXPECT_EQ(reopened.GetString(kPrefsSection, "mLastPath0"), "/never/handed/over");
}

// A write that fails is reported with the file's name and answered by the
// next Sync; its changes are kept and reach the file with a later write.
TEST(Settings, AFailedWriteIsReportedAndItsChangesAreKept) {
  TempDir dir;
  // A file where the settings' folder should be: the folder cannot be made.
  const std::string blocker = dir / "config";
  WriteText(blocker, "not a folder");
  const std::string ini = blocker + "/prefs.ini";
  std::vector<std::string> reports;
  std::mutex reportsMutex;
  {
    Settings settings(ini);
    settings.SetFailureReport([&](const std::string& reason) {
      const std::lock_guard lock(reportsMutex);
      reports.push_back(reason);
    });
    settings.SetInt(kPrefsSection, "mMaxUndo", 7);
    settings.SyncLater();
    settings.WaitForWrites();
    {
      const std::lock_guard lock(reportsMutex);
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_NE(reports[0].find(ini), std::string::npos) << reports[0];
    }
    EXPECT_FALSE(settings.Sync()) << "the failure answered by the next Sync";

    // The folder can be made now: the kept change goes with the next write.
    std::filesystem::remove(blocker);
    settings.SetInt(kPrefsSection, "mListGapH", 3);
    EXPECT_TRUE(settings.Sync());
  }
  Settings reopened(ini);
  EXPECT_EQ(reopened.GetInt(kPrefsSection, "mMaxUndo", 0), 7);
  EXPECT_EQ(reopened.GetInt(kPrefsSection, "mListGapH", 0), 3);
}

// A hand-edited file the INI reader cannot read whole is still written: no
// failure to report, and the new value is in the file.
TEST(Settings, AFileWithFormatFaultsIsWrittenWithoutAFailure) {
  TempDir dir;
  const std::string ini = dir / "hand-edited.ini";
  WriteText(ini, "[Prefs\nmMaxUndo=5\n");
  int reports = 0;
  {
    Settings settings(ini);
    settings.SetFailureReport([&](const std::string&) { ++reports; });
    settings.SetInt(kPrefsSection, "mListGapH", 4);
    EXPECT_TRUE(settings.Sync());
  }
  EXPECT_EQ(reports, 0);
  Settings reopened(ini);
  EXPECT_EQ(reopened.GetInt(kPrefsSection, "mListGapH", 0), 4);
}

// A HOME that names no folder (as "/nonexistent", the home of accounts
// that have none) is never made, nor anything in it: the settings kept
// there (in its ".config", or in a config home inside it) are not kept,
// each write says why, and what was set stays in memory. A config home
// outside the home folder whose folder above exists is made, for the user
// alone, as the desktop's rules ask. (The paths are those the user's
// settings take from HOME and XDG_CONFIG_HOME; Qt settles them once a run.)
TEST(Settings, AMissingHomeIsNeverMadeAndTheSettingsAreNotKept) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string home, ini;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"in the .config of a HOME that names no folder", dir / "nonexistent", dir / "nonexistent/.config/Tamarik/Pennet.ini",
       false},
      {"in a config home inside it", dir / "nonexistent", dir / "nonexistent/config/Tamarik/Pennet.ini", false},
      {"in a config home of its own, its folder above there", dir / "nonexistent", dir / "config/Tamarik/Pennet.ini",
       true},
      {"in the .config of a HOME that exists", dir / "home", dir / "home/.config/Tamarik/Pennet.ini", true},
  };
  ASSERT_TRUE(std::filesystem::create_directory(dir / "home"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv home("HOME", c.home);
    std::vector<std::string> reports;
    Settings settings(c.ini);
    settings.SetFailureReport([&](const std::string& reason) { reports.push_back(reason); });
    settings.SetInt(kPrefsSection, "mMaxUndo", 7);
    EXPECT_EQ(settings.Sync(), c.kept);
    EXPECT_EQ(settings.GetInt(kPrefsSection, "mMaxUndo", 2), 7) << "kept in memory";
    if (c.kept) {
      EXPECT_TRUE(reports.empty());
      EXPECT_EQ(ModeOf(platform::FolderOf(c.ini)), static_cast<mode_t>(S_IFDIR | 0700));
      EXPECT_EQ(ModeOf(platform::FolderOf(platform::FolderOf(c.ini))), static_cast<mode_t>(S_IFDIR | 0700));
      continue;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("is missing and is not made"), std::string::npos) << reports[0];
    EXPECT_FALSE(std::filesystem::exists(dir / "nonexistent")) << "the home folder never made";
  }
}

// A settings file that is a FIFO, a socket, a folder or a device is neither
// waited on nor read nor replaced: the program goes on with its defaults,
// each write fails with the reason, and the thing stays as it was.
TEST(Settings, ASettingsFileThatIsNoRegularFileIsLeftAloneAndNeverWaitedOn) {
  for (const testsupport::SpecialKind kind : testsupport::AllSpecialKinds()) {
    SCOPED_TRACE(testsupport::SpecialKindName(kind));
    TempDir home;
    ScopedEnv env("XDG_CONFIG_HOME", home.Path());
    std::filesystem::create_directories(home / "Tamarik");
    const std::string ini = home / "Tamarik/Pennet.ini";
    testsupport::MakeSpecial(ini, kind);
    const auto type = std::filesystem::symlink_status(ini).type();
    std::vector<std::string> reports;
    const bool inTime = testsupport::FinishesWithin(
        [&] {
          for (const bool user : {true, false}) {
            std::unique_ptr<Settings> settings = user ? std::make_unique<Settings>() : std::make_unique<Settings>(ini);
            EXPECT_EQ(settings->FilePath(), ini);
            EXPECT_EQ(settings->GetInt(kPrefsSection, "mMaxUndo", 5), 5);
            settings->SetFailureReport([&](const std::string& reason) { reports.push_back(reason); });
            settings->SetInt(kPrefsSection, "mMaxUndo", 7);
            EXPECT_FALSE(settings->Sync());
            EXPECT_EQ(settings->GetInt(kPrefsSection, "mMaxUndo", 5), 7) << "kept in memory";
          }
        },
        {ini});
    EXPECT_TRUE(inTime) << "the settings waited on the file";
    // Each object's write, and its last try when it goes, says why.
    EXPECT_EQ(reports.size(), 4u);
    for (const std::string& report : reports)
      EXPECT_NE(report.find(std::string("it is ") + testsupport::SpecialKindName(kind)), std::string::npos) << report;
    EXPECT_EQ(std::filesystem::symlink_status(ini).type(), type);
  }
}

}  // namespace
