// What a killed save left is found by its record, never by looking through
// the folder it saved into: what others put beside the file costs no save
// anything. A record is kept a month for a folder not reached, knows its
// folder without the device number and judges by the folder's own clock.
// And a save learns what it needs without /proc.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/files/Settings.h"
#include "platform/files/TempFiles.h"
#include "platform/files/UserFolders.h"
#include "platform/files/detail/SaveSweep.h"
#include "support/AnotherUser.h"
#include "support/PrivateMounts.h"
#include "support/StoppedSaves.h"
#include "support/TempDir.h"

namespace save_records_test {

using namespace platform;
using testsupport::OwnSaveRecords;
using testsupport::ReadText;
using testsupport::StoppedSaves;
using testsupport::TempDir;
using testsupport::WriteText;

// Names of a save's temporaries that no save made: files of this user's
// without the mark, as another member of a shared folder (or the user
// herself) may put there by the hundred thousand.
void PlantNames(const std::string& folder, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = folder + "/.planted.z4g." + std::to_string(100000 + i) + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
}

// A folder of 200,000 names of the temporaries' form: a save there looks
// at the names its records hold (the killed save's) and no other, removes
// what the killed save left, and leaves the rest as it was.
TEST(SaveRecords, ASaveLooksOnlyAtWhatKilledSavesRecordedNotAtTheFolder) {
  const OwnSaveRecords records;
  TempDir dir;
  constexpr int kPlanted = 200000;
  PlantNames(dir.Path(), kPlanted);
  StoppedSaves killed;
  const std::string left = killed.Start(dir / "page.z4g");
  ASSERT_FALSE(left.empty());
  killed.KillAll();
  ASSERT_EQ(records.Records().size(), 1u) << "the killed save's record stays";

  const std::int64_t before = detail::SweepLooks();
  ASSERT_TRUE(WriteFileSafely(dir / "page.z4g", "the page"));
  EXPECT_LE(detail::SweepLooks() - before, 2) << "the killed save's names, no more";
  EXPECT_FALSE(FileExists(dir / left));
  EXPECT_TRUE(records.Records().empty());
  EXPECT_EQ(ListDirectory(dir.Path()).size(), static_cast<std::size_t>(kPlanted) + 1) << "the page and the rest";
}

// Sets a file's times back by `seconds`.
void AgeBy(const std::string& path, time_t seconds) {
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  const timespec times[2] = {{status.st_atim.tv_sec - seconds, 0}, {status.st_mtim.tv_sec - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The start-up's sweep finds the killed saves of every folder by their
// records, and leaves a running save's. A record whose folder cannot be
// reached now (a disk not mounted: nothing at its path, or another folder
// there) is kept for a later start, and swept once its folder is back;
// only after a month does it go without a look.
TEST(SaveRecords, TheSweepFindsKilledSavesWhereverTheySaved) {
  const OwnSaveRecords records;
  TempDir dir;
  for (const char* folder : {"one", "two", "gone", "away", "running"})
    ASSERT_TRUE(std::filesystem::create_directory(dir / folder));
  StoppedSaves killed, running;
  const std::string one = killed.Start(dir / "one/page.z4g");
  const std::string two = killed.Start(dir / "two/picture.png");
  ASSERT_FALSE(killed.Start(dir / "gone/page.z4g").empty());
  const std::string away = killed.Start(dir / "away/page.z4g");
  const std::string runs = running.Start(dir / "running/page.z4g");
  for (const std::string& name : {one, two, away, runs}) ASSERT_FALSE(name.empty());
  killed.KillAll();
  std::filesystem::remove_all(dir / "gone");
  ASSERT_TRUE(std::filesystem::create_directory(dir / "gone"));
  std::filesystem::rename(dir / "away", dir / "unmounted");
  ASSERT_EQ(records.Records().size(), 5u);

  RemoveKilledSaves();
  EXPECT_FALSE(FileExists(dir / ("one/" + one)));
  EXPECT_FALSE(FileExists(dir / ("two/" + two)));
  EXPECT_TRUE(FileExists(dir / ("running/" + runs))) << "a running save keeps its own";
  EXPECT_TRUE(FileExists(dir / ("unmounted/" + away)));
  EXPECT_EQ(records.Records().size(), 3u) << "the running save's, and those of the folders not reached";

  std::filesystem::rename(dir / "unmounted", dir / "away");
  running.KillAll();
  RemoveKilledSaves();
  EXPECT_FALSE(FileExists(dir / ("running/" + runs)));
  EXPECT_FALSE(FileExists(dir / ("away/" + away))) << "swept once its folder is back";
  ASSERT_EQ(records.Records().size(), 1u) << "the record of the folder made again at its path";

  // Kept for a month: four weeks on it is still there, and a day past the
  // month it goes.
  const std::string kept = records.CacheHome() + "/pennet/saves/" + records.Records()[0];
  AgeBy(kept, time_t{29} * 24 * 3600);
  RemoveKilledSaves();
  EXPECT_EQ(records.Records().size(), 1u) << "kept for a month";
  AgeBy(kept, time_t{2} * 24 * 3600);
  RemoveKilledSaves();
  EXPECT_TRUE(records.Records().empty());
}

// The record of a killed save written back with one field changed.
void ChangeRecordField(const std::string& record, std::size_t field, const std::string& value) {
  ASSERT_TRUE(testsupport::EditRecordFields(record, [&](std::vector<std::string>& fields) {
    ASSERT_GT(fields.size(), field);
    fields[field] = value;
  }));
}

// A killed save's folder is known by its inode, birth time and owner, not
// by its device number (a disk mounted again may get another); and what
// the save made there is judged by the folder's own clock, as the
// temporary's stamp recorded it, never by the process's (a share's server,
// or a clock set back since, differs).
TEST(SaveRecords, AKilledSaveIsJudgedByItsFolderAndItsFoldersClock) {
  struct stat probe {};
  struct Case {
    const char* name;
    bool otherDevice;    // the record's name carries another device number
    bool clockAhead;     // the process's clock stood a day ahead as the save began
  };
  for (const Case& c : {Case{"the disk mounted again under another device number", true, false},
                        Case{"the process's clock a day ahead of the folder's", false, true}}) {
    SCOPED_TRACE(c.name);
    const OwnSaveRecords records;
    TempDir dir;
    ASSERT_EQ(::stat(dir.Path().c_str(), &probe), 0);
    StoppedSaves killed;
    const std::string left = killed.Start(dir / "page.z4g");
    ASSERT_FALSE(left.empty());
    killed.KillAll();
    ASSERT_EQ(records.Records().size(), 1u);
    const std::string saves = records.CacheHome() + "/pennet/saves/", name = records.Records()[0];
    if (c.otherDevice) {
      const std::string moved = std::to_string(probe.st_dev + 1) + name.substr(name.find('-'));
      ASSERT_EQ(::rename((saves + name).c_str(), (saves + moved).c_str()), 0);
    }
    if (c.clockAhead) ChangeRecordField(saves + name, 2, std::to_string(std::time(nullptr) + 24 * 3600));
    RemoveKilledSaves();
    EXPECT_FALSE(FileExists(dir / left));
    EXPECT_TRUE(records.Records().empty());
  }
}

// A record sweeps only the folder it recorded: a killed save's temporary
// that lies in another folder at the recorded path now (the folder made
// again there), or in the recorded folder now of another owner than it
// recorded, stays, with the record, at start-up and at the next save into
// that folder. The folder is given to another user where the test runs as
// root; else its record names another owner (a folder of his made hers).
TEST(SaveRecords, ARecordSweepsOnlyTheFolderItRecorded) {
  struct Case {
    const char* name;
    bool madeAgain;
    bool givenAway;
  };
  for (const Case& c : {Case{"the folder made again at its path", true, false},
                        Case{"the folder of another owner than recorded", false, true}}) {
    SCOPED_TRACE(c.name);
    const OwnSaveRecords records;
    TempDir dir;
    const std::string folder = dir / "pages";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    StoppedSaves killed;
    const std::string left = killed.Start(folder + "/page.z4g");
    ASSERT_FALSE(left.empty());
    killed.KillAll();
    if (c.madeAgain) {
      std::filesystem::rename(folder, dir / "old");
      ASSERT_TRUE(std::filesystem::create_directory(folder));
      std::filesystem::rename(dir / ("old/" + left), folder + "/" + left);
    }
    if (c.givenAway && testsupport::CanPlayAnotherUser()) {
      ASSERT_EQ(::chown(folder.c_str(), testsupport::kAnotherUser, static_cast<gid_t>(-1)), 0);
    } else if (c.givenAway) {
      ASSERT_EQ(records.Records().size(), 1u);
      bool named = false;
      ASSERT_TRUE(testsupport::EditRecordFields(records.RecordPath(records.Records()[0]), [&](auto& fields) {
        for (std::string& field : fields)
          if (field.starts_with("@owner:")) {
            field = "@owner:" + std::to_string(::geteuid() + 1);
            named = true;
          }
      }));
      ASSERT_TRUE(named) << "the record names the folder's owner";
    }
    RemoveKilledSaves();
    EXPECT_TRUE(FileExists(folder + "/" + left));
    ASSERT_TRUE(WriteFileSafely(folder + "/page.z4g", "a page"));
    EXPECT_TRUE(FileExists(folder + "/" + left));
    EXPECT_EQ(records.Records().size(), 1u);
  }
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Without /proc the umask is still known: under 077 a new page, and the
// settings file, are the user's alone (0600); and a page replaced keeps
// its bits, read through the descriptor of the page itself. Played by a
// process in mounts of its own with an empty file system over /proc. A
// user namespace shows root's folders as nobody's: where the way to the
// test's folder is so another user's, the settings are kept in memory, and
// only the pages are tried.
TEST(SaveRecords, WithoutProcTheUmaskIsStillKnown) {
  TempDir dir;
  WriteText(dir / "package.z4g", "the old package");
  ASSERT_EQ(::chmod((dir / "package.z4g").c_str(), 0640), 0);
  const std::optional<bool> hidden = testsupport::CheckInPrivateMounts([&] {
    if (::mount("none", "/proc", "tmpfs", 0, "size=16k") != 0 || FileExists("/proc/self/status")) return false;
    ::umask(077);
    EXPECT_EQ(CurrentUmask(), 077u);
    EXPECT_TRUE(WriteFileSafely(dir / "page.z4g", "a new page"));
    EXPECT_TRUE(WriteFileSafely(dir / "package.z4g", "a package"));
    EXPECT_EQ(ModeOf(dir / "page.z4g"), 0600u);
    EXPECT_EQ(ModeOf(dir / "package.z4g"), 0640u);
    std::vector<std::string> expected = {"package.z4g", "page.z4g"};
    if (DoubtAboutOwnFolder(dir.Path()) == FolderDoubt::kNone) {
      Settings settings(dir / "config/Pennet.ini");
      settings.SetInt(kPrefsSection, "mMaxUndo", 3);
      EXPECT_TRUE(settings.Sync());
      EXPECT_EQ(ModeOf(dir / "config/Pennet.ini"), 0600u);
      expected.insert(expected.begin(), "config");
    } else {
      std::printf("[ skipped  ] the settings: the way to the test's folder is another user's here\n");
    }
    EXPECT_EQ(ListDirectory(dir.Path()), expected);
    return true;
  });
  if (!hidden) GTEST_SKIP() << "no mounts of a process's own here (neither root nor user namespaces)";
  if (!*hidden) GTEST_SKIP() << "/proc could not be hidden here";
}

}  // namespace save_records_test
