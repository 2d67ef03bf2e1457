#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/Paths.h"
#include "platform/files/Settings.h"
#include "platform/files/TempFiles.h"
#include "support/AnotherUser.h"
#include "support/HeldSettingsWriter.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"
#include "support/TempPlaces.h"

namespace platform {
// Failures show as what they say.
void PrintTo(const SettingsTrouble& trouble, std::ostream* out) {
  *out << "{kind " << static_cast<int>(trouble.kind) << ", doubt " << static_cast<int>(trouble.doubt) << ", "
       << trouble.path << "}";
}
}  // namespace platform

namespace {

using platform::FolderDoubt;
using platform::kPrefsSection;
using platform::Settings;
using platform::SettingsTrouble;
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
  std::vector<SettingsTrouble> reports;
  std::mutex reportsMutex;
  {
    Settings settings(ini);
    settings.SetFailureReport([&](const SettingsTrouble& trouble) {
      const std::lock_guard lock(reportsMutex);
      reports.push_back(trouble);
    });
    settings.SetInt(kPrefsSection, "mMaxUndo", 7);
    settings.SyncLater();
    settings.WaitForWrites();
    {
      const std::lock_guard lock(reportsMutex);
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0], (SettingsTrouble{SettingsTrouble::Kind::kFolder, FolderDoubt::kMissing, blocker}));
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
    settings.SetFailureReport([&](const SettingsTrouble&) { ++reports; });
    settings.SetInt(kPrefsSection, "mListGapH", 4);
    EXPECT_TRUE(settings.Sync());
  }
  EXPECT_EQ(reports, 0);
  Settings reopened(ini);
  EXPECT_EQ(reopened.GetInt(kPrefsSection, "mListGapH", 0), 4);
}

// A HOME that names no folder (as "/nonexistent", the home of accounts
// that have none) is never made, nor anything in it: the user's settings
// kept there (in its ".config", or in a config home inside it) stay in
// memory for the run, NotKept saying why, and no write is tried; so do they
// with HOME unset and no config home (nothing is made at "/.config"). A
// config home outside the home folder whose folder above exists is made,
// for the user alone, as the desktop's rules ask. A file named in a
// missing home is not written either: each write says why.
TEST(Settings, AMissingHomeIsNeverMadeAndTheSettingsAreNotKept) {
  TempDir dir;
  const std::string missing = dir / "nonexistent";
  struct Case {
    const char* name;
    const char* home;        // under the test's folder; nullptr: HOME unset
    const char* configHome;  // the same for XDG_CONFIG_HOME
    SettingsTrouble::Kind notKept;
    std::string kept;  // the settings file, when kept
  };
  const std::vector<Case> cases = {
      {"in the .config of a HOME that names no folder", "nonexistent", nullptr, SettingsTrouble::Kind::kFolder, ""},
      {"in a config home inside it", "nonexistent", "nonexistent/config", SettingsTrouble::Kind::kFolder, ""},
      {"with HOME unset and no config home", nullptr, nullptr, SettingsTrouble::Kind::kNoConfigHome, ""},
      {"in a config home of its own, its folder above there", "nonexistent", "config", SettingsTrouble::Kind::kNone,
       dir / "config/Tamarik/Pennet.ini"},
      {"in a config home of its own, with HOME unset", nullptr, "config", SettingsTrouble::Kind::kNone,
       dir / "config/Tamarik/Pennet.ini"},
      {"in the .config of a HOME that exists", "home", nullptr, SettingsTrouble::Kind::kNone,
       dir / "home/.config/Tamarik/Pennet.ini"},
  };
  ASSERT_TRUE(std::filesystem::create_directory(dir / "home"));
  const bool rootConfigWas = std::filesystem::exists("/.config");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv home = c.home != nullptr ? ScopedEnv("HOME", dir / c.home) : ScopedEnv("HOME");
    const ScopedEnv config =
        c.configHome != nullptr ? ScopedEnv("XDG_CONFIG_HOME", dir / c.configHome) : ScopedEnv("XDG_CONFIG_HOME");
    std::vector<SettingsTrouble> reports;
    Settings settings;
    settings.SetFailureReport([&](const SettingsTrouble& trouble) { reports.push_back(trouble); });
    settings.SetInt(kPrefsSection, "mMaxUndo", 7);
    EXPECT_EQ(settings.Sync(), c.notKept == SettingsTrouble::Kind::kNone);
    EXPECT_EQ(settings.GetInt(kPrefsSection, "mMaxUndo", 2), 7) << "kept in memory";
    EXPECT_EQ(settings.NotKept().kind, c.notKept);
    EXPECT_TRUE(reports.empty()) << "no write is tried for settings kept in memory";
    if (c.notKept == SettingsTrouble::Kind::kNone) {
      EXPECT_EQ(settings.FilePath(), c.kept);
      EXPECT_EQ(Settings().GetInt(kPrefsSection, "mMaxUndo", 2), 7);
      EXPECT_EQ(ModeOf(platform::FolderOf(c.kept)), static_cast<mode_t>(S_IFDIR | 0700));
      EXPECT_EQ(ModeOf(platform::FolderOf(platform::FolderOf(c.kept))), static_cast<mode_t>(S_IFDIR | 0700));
      std::filesystem::remove_all(platform::FolderOf(platform::FolderOf(c.kept)));
    } else if (c.notKept == SettingsTrouble::Kind::kFolder) {
      EXPECT_EQ(settings.NotKept().doubt, FolderDoubt::kMissing);
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "the home folder never made";
    EXPECT_EQ(std::filesystem::exists("/.config"), rootConfigWas) << "nothing made at the root";
  }
  // A file named in it: each write says why, and keeps its values.
  const ScopedEnv home("HOME", missing);
  for (const std::string& ini : {missing + "/.config/Tamarik/Pennet.ini", missing + "/config/Tamarik/Pennet.ini"}) {
    std::vector<SettingsTrouble> reports;
    Settings settings(ini);
    settings.SetFailureReport([&](const SettingsTrouble& trouble) { reports.push_back(trouble); });
    settings.SetInt(kPrefsSection, "mMaxUndo", 7);
    EXPECT_FALSE(settings.Sync());
    EXPECT_EQ(settings.GetInt(kPrefsSection, "mMaxUndo", 2), 7);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].doubt, FolderDoubt::kMissing);
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
}

// A settings folder that is not the user's own (another user made it where
// both may write, or it is open to others, or lies where others may move
// it) is neither read nor written: what he planted there is not taken,
// nothing of hers reaches it, and the settings stay in memory for the run,
// NotKept saying why and naming the folder.
TEST(Settings, ASettingsFolderThatIsNotTheUsersOwnIsNeitherReadNorWritten) {
  struct Case {
    const char* name;
    mode_t shared;  // the folder both may write, the config home
    bool his;       // Tamarik is the other user's (else hers)
    mode_t tamarik;
    FolderDoubt doubt;
    std::string concerns;  // below the config home
  };
  const std::vector<Case> cases = {
      {"his, open to all, in a sticky shared folder", 01777, true, 0777, FolderDoubt::kAnotherUsers, "Tamarik"},
      {"his, closed to others", 01777, true, 0755, FolderDoubt::kAnotherUsers, "Tamarik"},
      {"hers, open to all", 0755, false, 0777, FolderDoubt::kOthersMayWrite, "Tamarik"},
      {"hers, in a folder others may write", 0777, false, 0700, FolderDoubt::kOthersMayMoveIt, ""},
  };
  const std::string planted = "[Prefs]\nmMaxUndo=99\n\n[Recent File List]\nFile1=/his/page.z4g\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.his && !testsupport::CanPlayAnotherUser()) continue;
    TempDir root;
    ASSERT_EQ(::chmod(root.Path().c_str(), 0711), 0);
    const std::string config = root / "config", folder = config + "/Tamarik", ini = folder + "/Pennet.ini";
    ASSERT_EQ(::mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(config.c_str(), c.shared), 0);
    const auto plant = [&] {
      return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), c.tamarik) == 0 &&
             (WriteText(ini, planted), ::chmod(ini.c_str(), 0666) == 0);
    };
    ASSERT_TRUE(c.his ? testsupport::RunAsAnotherUser(plant) : plant());
    const ScopedEnv configHome("XDG_CONFIG_HOME", config);
    std::vector<SettingsTrouble> reports;
    {
      Settings settings;
      settings.SetFailureReport([&](const SettingsTrouble& trouble) { reports.push_back(trouble); });
      EXPECT_EQ(settings.NotKept(), (SettingsTrouble{SettingsTrouble::Kind::kFolder, c.doubt,
                                                     c.concerns.empty() ? config : config + "/" + c.concerns}));
      EXPECT_EQ(settings.GetInt(kPrefsSection, "mMaxUndo", 20), 20) << "his value not taken";
      EXPECT_EQ(settings.GetString("Recent File List", "File1"), "");
      settings.SetInt(kPrefsSection, "mMaxUndo", 7);
      settings.SetString("Recent File List", "File1", "/her/diary.z4g");
      EXPECT_FALSE(settings.Sync());
      EXPECT_EQ(settings.GetString("Recent File List", "File1"), "/her/diary.z4g") << "kept in memory";
    }
    EXPECT_TRUE(reports.empty()) << "said once, by NotKept, not at each write";
    EXPECT_EQ(ReadText(ini), planted);
    EXPECT_EQ(ModeOf(ini), static_cast<mode_t>(S_IFREG | 0666));
    EXPECT_EQ(platform::ListDirectory(folder), std::vector<std::string>{"Pennet.ini"});
  }
}

// Another user who holds a lock on the settings folder (open to him to
// read, as a folder made under umask 022 is), on the config home and on
// the file costs the writes nothing: the lock the program's copies take is
// a file only the user can open. Three writes take less time than one
// wait for a held lock.
TEST(Settings, AnotherUsersLockOnTheSettingsFolderCostsNothing) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  TempDir root;
  ASSERT_EQ(::chmod(root.Path().c_str(), 0711), 0);
  const std::string config = root / "config", folder = config + "/Tamarik", ini = folder + "/Pennet.ini";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chmod(config.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  WriteText(ini, "[Prefs]\nmMaxUndo=5\n");
  ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
  const ScopedEnv configHome("XDG_CONFIG_HOME", config);
  Settings settings;
  ASSERT_EQ(settings.NotKept().kind, SettingsTrouble::Kind::kNone);
  const testsupport::LocksHeldByAnotherUser his({folder, config, ini});
  ASSERT_EQ(his.Held(), 3);
  const auto began = std::chrono::steady_clock::now();
  for (int write = 0; write < 3; ++write) {
    settings.SetInt(kPrefsSection, "mMaxUndo", 10 + write);
    EXPECT_TRUE(settings.Sync());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, platform::kSettingsLockWait) << "a write waited for his lock";
  EXPECT_EQ(Settings(ini).GetInt(kPrefsSection, "mMaxUndo", 0), 12);
}

// Two copies of the program take turns through a lock file only the user
// can open, in the private runtime folder: a write waits while the other
// copy holds it and goes on once it is let go, and the holder leaves no
// lock file behind.
TEST(Settings, TheUsersOwnCopiesTakeTurnsThroughALockFileOnlyTheyCanOpen) {
  TempDir root;
  const std::string runtime = root / "runtime", config = root / "config";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime), configHome("XDG_CONFIG_HOME", config);
  Settings settings;
  struct stat folder {};
  ASSERT_EQ(::stat((config + "/Tamarik").c_str(), &folder), 0);
  const std::string lock =
      runtime + "/pennet-settings-" + std::to_string(folder.st_dev) + "-" + std::to_string(folder.st_ino) + ".lock";
  // The other copy holds it, as the program's copies take it.
  const int other = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  settings.SetInt(kPrefsSection, "mMaxUndo", 9);
  std::future<bool> written = std::async(std::launch::async, [&] { return settings.Sync(); });
  EXPECT_EQ(written.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "it did not wait";
  ::unlink(lock.c_str());
  ::close(other);
  EXPECT_TRUE(written.get());
  EXPECT_EQ(Settings(config + "/Tamarik/Pennet.ini").GetInt(kPrefsSection, "mMaxUndo", 0), 9);
  EXPECT_EQ(platform::ListDirectory(runtime), std::vector<std::string>{}) << "nothing left behind";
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
    std::vector<SettingsTrouble> reports;
    const bool inTime = testsupport::FinishesWithin(
        [&] {
          for (const bool user : {true, false}) {
            std::unique_ptr<Settings> settings = user ? std::make_unique<Settings>() : std::make_unique<Settings>(ini);
            EXPECT_EQ(settings->FilePath(), ini);
            EXPECT_EQ(settings->GetInt(kPrefsSection, "mMaxUndo", 5), 5);
            settings->SetFailureReport([&](const SettingsTrouble& trouble) { reports.push_back(trouble); });
            settings->SetInt(kPrefsSection, "mMaxUndo", 7);
            EXPECT_FALSE(settings->Sync());
            EXPECT_EQ(settings->GetInt(kPrefsSection, "mMaxUndo", 5), 7) << "kept in memory";
          }
        },
        {ini});
    EXPECT_TRUE(inTime) << "the settings waited on the file";
    // Each object's write, and its last try when it goes, says why.
    EXPECT_EQ(reports.size(), 4u);
    for (const SettingsTrouble& report : reports)
      EXPECT_EQ(report, (SettingsTrouble{SettingsTrouble::Kind::kNotAFile, FolderDoubt::kNone, ini}));
    EXPECT_EQ(std::filesystem::symlink_status(ini).type(), type);
  }
}

}  // namespace
