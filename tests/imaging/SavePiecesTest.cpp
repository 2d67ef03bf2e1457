// Where a package's save makes its pieces: in a place of the user's own
// with room for them, asked before anything is written, never beside the
// package, whose folder holds nothing of the save's but its temporary; and
// what the package takes from there.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "imaging/archive/SArchiver.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/SaveSweep.h"
#include "support/AnotherUser.h"
#include "support/LoopMounts.h"
#include "support/StoppedSaves.h"
#include "support/TempDir.h"
#include "support/TempPlaces.h"

namespace save_pieces_test {

using testsupport::ReadText;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteText;

constexpr std::array<std::uint8_t, 8> kCallerBytes{6, 0, 0, 0, 1, 0, 0, 0};

std::set<std::string> MembersOf(const std::string& package) {
  imaging::ArcPackage opened;
  std::set<std::string> names;
  if (opened.Open(package) != 0) return {"(no package)"};
  for (const imaging::PackageEntry& entry : opened.Entries()) names.insert(entry.name);
  return names;
}

// A package of one member saved to `page`; `pieces` gets the folder it
// was made in (untouched when none was).
int SaveAStream(const std::string& page, std::string& pieces, const platform::SaveOptions& options = {}) {
  return imaging::ArcPackMembersToFile(
      page,
      [&](const std::string& folder) {
        pieces = folder;
        WriteText(folder + "/sdoc.Z4G", "the page stream");
        return 0;
      },
      kCallerBytes, false, options);
}

// A small file system in memory mounted at a folder for the test's life
// (root only): a temporary folder or a cache home with little room.
class SmallPlace {
 public:
  SmallPlace(const std::string& path, const char* size) : path_(path) {
    std::filesystem::create_directories(path);
    const std::string options = std::string("size=") + size + ",mode=0700";
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallPlace() {
    // The program's own folders there go first (they are held open).
    platform::RemoveOwnTempFolders();
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallPlace(const SmallPlace&) = delete;
  SmallPlace& operator=(const SmallPlace&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// The package holds the plain files its writer made in the work folder, and
// nothing else that came to lie there: no link (to a private file of the
// user's with one name, say), and no second name of a file elsewhere.
TEST(SavePieces, ThePackageHoldsOnlyThePlainFilesTheWriterMade) {
  TempDir dir;
  const std::string page = dir / "page.z4g", mine = dir / "private";
  ASSERT_TRUE(std::filesystem::create_directory(mine));
  WriteText(mine + "/keep.txt", "her notes");
  WriteText(mine + "/diary.txt", "her diary");
  const int packed = imaging::ArcPackMembersToFile(
      page,
      [&](const std::string& folder) {
        WriteText(folder + "/sdoc.Z4G", "the page stream");
        EXPECT_EQ(::symlink((mine + "/diary.txt").c_str(), (folder + "/linked.txt").c_str()), 0);
        EXPECT_EQ(::link((mine + "/keep.txt").c_str(), (folder + "/second.txt").c_str()), 0);
        return 0;
      },
      kCallerBytes, false);
  EXPECT_EQ(packed, 0);
  EXPECT_EQ(MembersOf(page), std::set<std::string>{"sdoc.Z4G"});
  struct stat diary {};
  ASSERT_EQ(::stat((mine + "/diary.txt").c_str(), &diary), 0);
  EXPECT_EQ(diary.st_nlink, 1u) << "the link's file has one name: only the link rule keeps it out";
  EXPECT_EQ(ReadText(mine + "/keep.txt"), "her notes");
}

// While the pieces are written, the package's folder holds the package and
// the save's temporary, nothing else; the pieces lie in the process's own
// folder, and are gone when the save ends.
TEST(SavePieces, ThePiecesAreMadeInTheProcesssOwnFolderNeverBesideThePackage) {
  TempDir dir, temp;
  const ScopedEnv tmpdir("TMPDIR", temp.Path());
  const std::string page = dir / "page.z4g";
  WriteText(page, "the old package");
  std::string pieces;
  std::vector<std::string> beside;
  const int packed = imaging::ArcPackMembersToFile(
      page,
      [&](const std::string& folder) {
        pieces = folder;
        beside = platform::ListDirectory(dir.Path());
        WriteText(folder + "/sdoc.Z4G", "the page stream");
        return 0;
      },
      kCallerBytes, false);
  EXPECT_EQ(packed, 0);
  EXPECT_EQ(platform::FolderOf(pieces), platform::OwnTempFolder());
  ASSERT_EQ(beside.size(), 2u);
  EXPECT_TRUE(platform::IsSaveTemporaryName(beside[0])) << beside[0];
  EXPECT_EQ(beside[1], "page.z4g");
  EXPECT_FALSE(std::filesystem::exists(pieces));
  EXPECT_EQ(platform::ListDirectory(dir.Path()), std::vector<std::string>{"page.z4g"});
  EXPECT_EQ(MembersOf(page), std::set<std::string>{"sdoc.Z4G"});
}

// The room is asked before anything is written, for the size of the file
// replaced: a temporary folder too small for it sends the pieces to the
// process's own folder under the cache home; where neither has room,
// nothing is written, the save fails for want of room and names the first
// place, and the package stays as it was.
TEST(SavePieces, ThePiecesGoWhereTheyFitOrTheSaveFailsNamingThePlace) {
  struct Case {
    const char* name;
    bool cacheSmall;
  };
  for (const Case& c : {Case{"the temporary folder too small", false}, Case{"no place with room", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir, places;
    const std::string temp = places / "tmp", cache = places / "cache";
    const SmallPlace smallTemp(temp, "1m");
    if (!smallTemp.Mounted()) GTEST_SKIP() << "needs root to mount a small file system";
    std::filesystem::create_directories(cache);
    std::optional<SmallPlace> smallCache;
    if (c.cacheSmall) smallCache.emplace(cache, "1m");
    const ScopedEnv tmpdir("TMPDIR", temp), cacheHome("XDG_CACHE_HOME", cache);
    const std::string page = dir / "page.z4g";
    const std::string old(std::size_t{4} << 20, 'p');
    WriteText(page, old);
    std::string pieces = "(none)", full;
    platform::SaveOptions options;
    options.fullFolder = &full;
    const int packed = SaveAStream(page, pieces, options);
    if (c.cacheSmall) {
      EXPECT_EQ(packed, imaging::kArcDiskFull);
      EXPECT_EQ(pieces, "(none)") << "nothing was written";
      EXPECT_EQ(full, temp);
      EXPECT_EQ(ReadText(page), old);
    } else {
      EXPECT_EQ(packed, 0);
      EXPECT_EQ(platform::FolderOf(platform::FolderOf(pieces)), cache + "/pennet");
      EXPECT_EQ(MembersOf(page), std::set<std::string>{"sdoc.Z4G"});
    }
    EXPECT_EQ(platform::ListDirectory(dir.Path()), std::vector<std::string>{"page.z4g"});
  }
}

// Where the program has no folder of its own at all, the pieces are made
// beside the package only in a folder no one else can write; in one others
// may write (a team's) the save is refused with nothing made there.
TEST(SavePieces, WithNoOwnPlaceThePiecesGoBesideOnlyInAFolderOfTheUsersAlone) {
  struct Case {
    const char* name;
    mode_t mode;
    bool saved;
  };
  for (const Case& c : {Case{"a folder of the user's alone", 0700, true}, Case{"a team's folder", 0777, false}}) {
    SCOPED_TRACE(c.name);
    TempDir environment, dir;
    const testsupport::NoPlaceForOwnFolder nowhere(environment.Path(), testsupport::TmpKind::kMissing);
    ASSERT_EQ(platform::OwnTempFolder(), "");
    ASSERT_EQ(::chmod(dir.Path().c_str(), c.mode), 0);
    const std::string page = dir / "page.z4g";
    std::string pieces = "(none)";
    const int packed = SaveAStream(page, pieces);
    EXPECT_EQ(packed == 0, c.saved) << packed;
    EXPECT_EQ(pieces != "(none)", c.saved);
    EXPECT_EQ(platform::ListDirectory(dir.Path()),
              c.saved ? std::vector<std::string>{"page.z4g"} : std::vector<std::string>{});
  }
}

// Every name that came to be in the watched folder (made or renamed in),
// as the events tell, read without waiting.
std::vector<std::string> NamesThatCame(int watch) {
  std::vector<std::string> names;
  alignas(inotify_event) char events[64 * 1024];
  for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len > 0) names.emplace_back(event->name);
    }
  return names;
}

// A shared stick where every file is the user's, whoever made it (FAT
// mounted for her: no owners, fixed bits, no attributes; played by a bind
// mount that forces the owner), and another member's file beside her page:
// through 500 saves nothing but one temporary a save ever appears beside
// the page, his file is neither packed nor removed, no record of a save is
// left, and the 500th save looks at no more than the first.
TEST(SavePieces, OnAStickWhereEveryFileIsTheUsersNothingButTheTemporaryAppears) {
  const testsupport::OwnSaveRecords records;
  TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
  const testsupport::OwnerForcingMount stick(dir.Path());
  if (!stick.Mounted()) GTEST_SKIP() << stick.Reason();
  const std::string page = stick.Path() + "/page.z4g", his = stick.Path() + "/his.txt";
  ASSERT_TRUE(testsupport::RunAsAnotherUser([&] {
    WriteText(his, "his notes");
    return ReadText(his) == "his notes";
  }));
  struct stat shown {};
  ASSERT_EQ(::stat(his.c_str(), &shown), 0);
  EXPECT_EQ(shown.st_uid, ::geteuid()) << "his file shows as the user's";
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, stick.Path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
  constexpr int kSaves = 500;
  std::int64_t firstLooks = 0, lastLooks = 0;
  for (int n = 0; n < kSaves; ++n) {
    const std::int64_t before = platform::detail::SweepLooks();
    const int packed = imaging::ArcPackMembersToFile(
        page,
        [&](const std::string& folder) {
          WriteText(folder + "/sdoc.Z4G", "page " + std::to_string(n));
          return 0;
        },
        kCallerBytes, false);
    ASSERT_EQ(packed, 0) << n;
    (n == 0 ? firstLooks : lastLooks) = platform::detail::SweepLooks() - before;
    std::vector<std::string> came = NamesThatCame(watch);
    ASSERT_EQ(came.size(), 2u) << "save " << n;
    EXPECT_TRUE(platform::IsSaveTemporaryName(came[0])) << came[0];
    EXPECT_EQ(came[1], "page.z4g");
  }
  ::close(watch);
  EXPECT_LE(lastLooks, firstLooks) << "the 500th save looks at no more than the first";
  EXPECT_EQ(platform::ListDirectory(stick.Path()), (std::vector<std::string>{"his.txt", "page.z4g"}));
  EXPECT_EQ(ReadText(his), "his notes");
  EXPECT_EQ(MembersOf(page), std::set<std::string>{"sdoc.Z4G"});
  EXPECT_TRUE(records.Records().empty());
}

}  // namespace save_pieces_test
