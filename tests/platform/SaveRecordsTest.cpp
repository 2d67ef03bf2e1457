// What a killed save left is found by its record, never by looking through
// the folder it saved into: what others put beside the file costs no save
// anything. And a save learns what it needs without /proc.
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

#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/files/Settings.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/SaveSweep.h"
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

// The start-up's sweep finds the killed saves of every folder by their
// records, and leaves a running save's; a record whose folder went (or is
// another folder now) goes without a look at anything.
TEST(SaveRecords, TheSweepFindsKilledSavesWhereverTheySaved) {
  const OwnSaveRecords records;
  TempDir dir;
  for (const char* folder : {"one", "two", "gone", "running"})
    ASSERT_TRUE(std::filesystem::create_directory(dir / folder));
  StoppedSaves killed, running;
  const std::string one = killed.Start(dir / "one/page.z4g");
  const std::string two = killed.Start(dir / "two/picture.png");
  ASSERT_FALSE(killed.Start(dir / "gone/page.z4g").empty());
  const std::string runs = running.Start(dir / "running/page.z4g");
  for (const std::string& name : {one, two, runs}) ASSERT_FALSE(name.empty());
  killed.KillAll();
  std::filesystem::remove_all(dir / "gone");
  ASSERT_TRUE(std::filesystem::create_directory(dir / "gone"));
  ASSERT_EQ(records.Records().size(), 4u);

  RemoveKilledSaves();
  EXPECT_FALSE(FileExists(dir / ("one/" + one)));
  EXPECT_FALSE(FileExists(dir / ("two/" + two)));
  EXPECT_TRUE(FileExists(dir / ("running/" + runs))) << "a running save keeps its own";
  EXPECT_EQ(records.Records().size(), 1u) << "the running save's record alone";
  running.KillAll();
  RemoveKilledSaves();
  EXPECT_FALSE(FileExists(dir / ("running/" + runs)));
  EXPECT_TRUE(records.Records().empty());
}

// A save killed after it made its work folder and before it marked it
// leaves an unmarked folder: the next save removes it while it is empty,
// and leaves it (and what was put in it) once it holds anything.
TEST(SaveRecords, AWorkFolderAKillLeftUnmarkedGoesWithTheNextSaveWhileEmpty) {
  const OwnSaveRecords records;
  TempDir dir;
  const std::string page = dir / "page.z4g";
  for (const bool filled : {false, true}) {
    SCOPED_TRACE(filled);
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

    ASSERT_TRUE(WriteFileSafely(page, "the page"));
    EXPECT_EQ(IsDirectory(left), filled);
    EXPECT_EQ(FileExists(left + "/keep.txt"), filled);
    EXPECT_TRUE(records.Records().empty());
    std::filesystem::remove_all(left);
    EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"page.z4g"});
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
