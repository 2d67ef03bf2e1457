// What a killed save left is found by its record, never by looking through
// the folder it saved into: what others put beside the file costs no save
// anything, nor what they put in a folder whose emptiness a save looks at
// (its first name tells). And a save learns what it needs without /proc.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/Descriptor.h"
#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/files/Settings.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/SaveSweep.h"
#include "support/AnotherUser.h"
#include "support/KilledChild.h"
#include "support/StoppedSaves.h"
#include "support/TempDir.h"

namespace save_records_test {

using namespace platform;
using testsupport::OwnSaveRecords;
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

// A folder filled with `count` names cheaply (links to nowhere, one call
// each), as another process of the user's may fill one.
void PlantLinks(const std::string& folder, int count) {
  const Descriptor held(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(held.IsOpen()) << folder;
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(::symlinkat("nowhere", held.Get(), ("n" + std::to_string(i)).c_str()), 0) << i;
}

// A hundred thousand names: listing them all to learn that the folder
// holds one costs megabytes and a hundred system calls.
constexpr int kManyNames = 100000;

// Whether a folder holds no name is read up to its first name and no
// further, through the descriptor held on it (an O_PATH one too): a
// folder of a hundred thousand names costs what a folder of one does.
TEST(SaveRecords, WhetherAFolderIsEmptyIsReadUpToItsFirstName) {
  using Fill = std::function<void(const std::string&)>;
  struct Case {
    const char* name;
    Fill fill;
    int openFlags;
    const char* held;  // within the folder ("." the folder itself)
    bool empty;
  };
  const Fill nothing = [](const std::string&) {};
  const Fill oneFile = [](const std::string& folder) { WriteText(folder + "/a.txt", "a"); };
  const Fill oneFolder = [](const std::string& folder) { ASSERT_EQ(::mkdir((folder + "/a").c_str(), 0700), 0); };
  const Fill many = [](const std::string& folder) { PlantLinks(folder, kManyNames); };
  const std::vector<Case> cases = {
      {"empty", nothing, O_RDONLY | O_DIRECTORY, ".", true},
      {"one file", oneFile, O_RDONLY | O_DIRECTORY, ".", false},
      {"one folder", oneFolder, O_RDONLY | O_DIRECTORY, ".", false},
      {"a hundred thousand names", many, O_RDONLY | O_DIRECTORY, ".", false},
      {"empty, held by O_PATH", nothing, O_PATH | O_DIRECTORY, ".", true},
      {"a hundred thousand names, held by O_PATH", many, O_PATH | O_DIRECTORY, ".", false},
      {"a file, not a folder: not proved empty", oneFile, O_RDONLY, "a.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.fill(dir.Path());
    const Descriptor held(::open((dir / c.held).c_str(), c.openFlags | O_CLOEXEC));
    ASSERT_TRUE(held.IsOpen());
    const std::int64_t before = detail::NamesRead();
    EXPECT_EQ(detail::HoldsNoName(held.Get()), c.empty);
    EXPECT_LE(detail::NamesRead() - before, 1) << "stopped at the first name";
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

  AgeBy(records.CacheHome() + "/pennet/saves/" + records.Records()[0], time_t{31} * 24 * 3600);
  RemoveKilledSaves();
  EXPECT_TRUE(records.Records().empty());
}

// A record sweeps only the folder it recorded: a killed save's temporary
// that lies in another folder at the recorded path now (the folder made
// again there), or in the recorded folder now another user's, stays, with
// the record, at start-up and at the next save into that folder.
TEST(SaveRecords, ARecordSweepsOnlyTheFolderItRecorded) {
  struct Case {
    const char* name;
    bool madeAgain;
    bool givenAway;
  };
  for (const Case& c : {Case{"the folder made again at its path", true, false},
                        Case{"the folder another user's now", false, true}}) {
    SCOPED_TRACE(c.name);
    if (c.givenAway && !testsupport::CanPlayAnotherUser()) continue;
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
    if (c.givenAway) {
      ASSERT_EQ(::chown(folder.c_str(), testsupport::kAnotherUser, static_cast<gid_t>(-1)), 0);
    }
    RemoveKilledSaves();
    EXPECT_TRUE(FileExists(folder + "/" + left));
    ASSERT_TRUE(WriteFileSafely(folder + "/page.z4g", "a page"));
    EXPECT_TRUE(FileExists(folder + "/" + left));
    EXPECT_EQ(records.Records().size(), 1u);
  }
}

// A save killed after it made its work folder and before it marked it
// leaves an unmarked folder: the next save removes it while it is empty,
// and leaves it (and what was put in it) once it holds anything, after a
// look at its first name however many it holds.
TEST(SaveRecords, AWorkFolderAKillLeftUnmarkedGoesWithTheNextSaveWhileEmpty) {
  const OwnSaveRecords records;
  TempDir dir;
  const std::string page = dir / "page.z4g";
  for (const int planted : {0, 1, kManyNames}) {
    SCOPED_TRACE(planted);
    const bool filled = planted > 0;
    testsupport::KillWhenReady([&](int ready) {
      detail::SetWorkFolderHook([ready](detail::WorkFolderMoment moment, int, const std::string&) {
        if (moment != detail::WorkFolderMoment::kMade) return;
        testsupport::SayReady(ready);
        for (;;) ::pause();
      });
      SaveFileSafely(page, [](SaveTemporary& temp) { return !temp.MakeWorkFolder().empty(); });
    });
    std::vector<std::string> folders;
    for (const std::string& name : ListDirectory(dir.Path()))
      if (IsSaveTemporaryName(name) && IsDirectory(dir / name)) folders.push_back(name);
    ASSERT_EQ(folders.size(), 1u);
    const std::string left = dir / folders[0];
    if (filled) WriteText(left + "/keep.txt", "hers");
    PlantLinks(left, planted - 1);

    const std::int64_t before = detail::NamesRead();
    ASSERT_TRUE(WriteFileSafely(page, "the page"));
    // The save's records (its own and the killed one's) and one name of
    // the folder's.
    EXPECT_LE(detail::NamesRead() - before, 4);
    EXPECT_EQ(IsDirectory(left), filled);
    EXPECT_EQ(FileExists(left + "/keep.txt"), filled);
    // A folder that stays keeps its record, until it is gone.
    EXPECT_EQ(records.Records().size(), filled ? 1u : 0u);
    std::filesystem::remove_all(left);
    ASSERT_TRUE(WriteFileSafely(page, "the page"));
    EXPECT_TRUE(records.Records().empty());
    EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"page.z4g"});
  }
}

// A work folder someone filled as soon as the save made it (before the
// save opened it) is not the save's to use: it is refused after a look at
// its first name however many it holds, and left as it is, with the
// save's record for a later sweep; another is made beside the file.
TEST(SaveRecords, AWorkFolderFilledAsSoonAsMadeIsRefusedAtItsFirstName) {
  const OwnSaveRecords records;
  for (const int planted : {1, kManyNames}) {
    SCOPED_TRACE(planted);
    TempDir dir;
    std::string filled;
    detail::SetWorkFolderHook([&](detail::WorkFolderMoment moment, int, const std::string& name) {
      if (moment != detail::WorkFolderMoment::kMade || !filled.empty()) return;
      filled = dir / name;
      PlantLinks(filled, planted);
    });
    std::string work = "none tried";
    std::int64_t read = -1;
    const bool saved = SaveFileSafely(dir / "package.z4g", [&](SaveTemporary& temporary) {
      const std::int64_t before = detail::NamesRead();
      work = temporary.MakeWorkFolder();
      read = detail::NamesRead() - before;
      return WriteAllTo(temporary.Descriptor(), "a package");
    });
    detail::SetWorkFolderHook({});
    EXPECT_TRUE(saved);
    EXPECT_NE(work, "") << "another made beside the file";
    EXPECT_LE(read, 1) << "stopped at the first name";
    EXPECT_EQ(ListDirectory(filled).size(), static_cast<std::size_t>(planted));
    EXPECT_EQ(records.Records().size(), 1u) << "kept while the folder stays";
    std::filesystem::remove_all(filled);
    ASSERT_TRUE(WriteFileSafely(dir / "package.z4g", "a package"));
    EXPECT_TRUE(records.Records().empty());
    EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"package.z4g"});
  }
}

// Runs `work` in a child process that sees no /proc (a mount namespace of
// its own with an empty file system over it) and has the umask 077; false
// when the system will not make such a process.
bool RunWithoutProc(const std::function<bool()>& work, bool& ran) {
  int answer[2];
  if (::pipe(answer) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::close(answer[0]);
    const bool hidden = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                        ::mount("none", "/proc", "tmpfs", 0, "size=16k") == 0 && !FileExists("/proc/self/status");
    (void)!::write(answer[1], hidden ? "y" : "n", 1);
    if (!hidden) ::_exit(0);
    ::umask(077);
    ::_exit(work() ? 0 : 1);
  }
  ::close(answer[1]);
  char hidden = 'n';
  ran = ::read(answer[0], &hidden, 1) == 1 && hidden == 'y';
  ::close(answer[0]);
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Without /proc the umask is still known: under 077 a new page, and the
// settings file, are the user's alone (0600), and so is a package's save,
// which then makes its pieces elsewhere (no path leads to a folder through
// its descriptor).
TEST(SaveRecords, WithoutProcTheUmaskIsStillKnown) {
  TempDir dir;
  bool ran = false;
  const bool ok = RunWithoutProc(
      [&] {
        bool worked = CurrentUmask() == 077;
        worked = WriteFileSafely(dir / "page.z4g", "a new page") && worked;
        Settings settings(dir / "config/Pennet.ini");
        settings.SetInt(kPrefsSection, "mMaxUndo", 3);
        worked = settings.Sync() && worked;
        std::string work = "none tried";
        worked = SaveFileSafely(dir / "package.z4g",
                                [&](SaveTemporary& temporary) {
                                  work = temporary.MakeWorkFolder();
                                  return WriteAllTo(temporary.Descriptor(), "a package");
                                }) &&
                 work.empty() && worked;
        return worked;
      },
      ran);
  if (!ran) GTEST_SKIP() << "needs root to hide /proc from a process";
  EXPECT_TRUE(ok);
  EXPECT_EQ(ModeOf(dir / "page.z4g"), 0600u);
  EXPECT_EQ(ModeOf(dir / "config/Pennet.ini"), 0600u);
  EXPECT_EQ(ModeOf(dir / "package.z4g"), 0600u);
  EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"config", "package.z4g", "page.z4g"}));
}

}  // namespace save_records_test
