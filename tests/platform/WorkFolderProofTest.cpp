// A save proves the folder at its work folder's name the one it made there
// by what every file system keeps: a look that btrfs, FAT, NFS or an ext4
// without birth times gives (one link, times in whole or two-second steps,
// no birth time) proves a folder just made as well as ext4's does, and
// nothing another user or an older folder can put at the name passes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files/Descriptor.h"
#include "platform/files/File.h"
#include "platform/files/FileTrust.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/SaveSweep.h"
#include "platform/files/detail/WorkFolderProof.h"
#include "support/AnotherUser.h"
#include "support/StoppedSaves.h"
#include "support/TempDir.h"

namespace work_folder_proof_test {

using namespace platform;
using detail::FolderLook;
using detail::WorkFolderVerdict;
using testsupport::TempDir;

constexpr timespec At(time_t seconds, long nanoseconds = 0) { return {seconds, nanoseconds}; }

// The look at a folder just made, 0700 and empty, as ext4 gives it.
FolderLook MadeFolder(const timespec& when) {
  FolderLook look;
  look.status.st_mode = S_IFDIR | 0700;
  look.status.st_uid = ::geteuid();
  look.status.st_gid = ::getegid();
  look.status.st_nlink = 2;
  look.status.st_mtim = when;
  look.born = when;
  look.empty = true;
  look.locked = true;
  return look;
}

TEST(WorkFolderProof, TheVerdictRestsOnWhatEveryFileSystemKeeps) {
  struct Case {
    const char* name;
    timespec reference;  // the file system's own stamp on the save's temporary
    void (*change)(FolderLook&);
    mode_t pageFolderMode;
    WorkFolderVerdict verdict;
  };
  const timespec ref = At(1000, 500000000);
  const std::vector<Case> cases = {
      {"ext4: two links, nanosecond times", ref, [](FolderLook&) {}, 0775, WorkFolderVerdict::kMade},
      {"btrfs and FAT: one link", ref, [](FolderLook& l) { l.status.st_nlink = 1; }, 0775, WorkFolderVerdict::kMade},
      {"no birth time kept (ext4 made so, NFSv3)", ref, [](FolderLook& l) { l.born.reset(); }, 0775,
       WorkFolderVerdict::kMade},
      {"FAT: two-second steps, made in the temporary's step", At(1000),
       [](FolderLook& l) {
         l.born.reset();
         l.status.st_nlink = 1;
         l.status.st_mtim = At(1000);
       },
       0700, WorkFolderVerdict::kMade},
      {"FAT: stamped in the step before the temporary's", At(1000),
       [](FolderLook& l) {
         l.born.reset();
         l.status.st_mtim = At(998);
       },
       0700, WorkFolderVerdict::kOlder},
      {"born before, renamed to the name (a rename changes no time)", ref,
       [](FolderLook& l) { l.born = At(999, 900000000); }, 0775, WorkFolderVerdict::kOlder},
      {"last changed before, no birth time kept", ref,
       [](FolderLook& l) {
         l.born.reset();
         l.status.st_mtim = At(999);
       },
       0775, WorkFolderVerdict::kOlder},
      {"another user's", ref, [](FolderLook& l) { l.status.st_uid = testsupport::kAnotherUser; }, 0775,
       WorkFolderVerdict::kNotTheUsers},
      {"another user's, open to none (bits alone prove nothing)", ref,
       [](FolderLook& l) {
         l.status.st_uid = testsupport::kAnotherUser;
         l.modesKept = false;
       },
       0777, WorkFolderVerdict::kNotTheUsers},
      {"no folder", ref, [](FolderLook& l) { l.status.st_mode = S_IFREG | 0600; }, 0775,
       WorkFolderVerdict::kNotTheUsers},
      {"locked by another save", ref, [](FolderLook& l) { l.locked = false; }, 0775,
       WorkFolderVerdict::kLockedByOther},
      {"holds a name", ref, [](FolderLook& l) { l.empty = false; }, 0775, WorkFolderVerdict::kNotEmpty},
      {"open to a group of others", ref,
       [](FolderLook& l) {
         l.status.st_mode = S_IFDIR | 0770;
         l.status.st_gid = testsupport::kSharedGroup;
       },
       0775, WorkFolderVerdict::kOpenToOthers},
      {"open to everyone", ref, [](FolderLook& l) { l.status.st_mode = S_IFDIR | 0755; }, 0755,
       WorkFolderVerdict::kOpenToOthers},
      {"FAT mounted 0755: no more open than the page's folder", ref,
       [](FolderLook& l) {
         l.status.st_mode = S_IFDIR | 0755;
         l.modesKept = false;
       },
       0755, WorkFolderVerdict::kMade},
      {"FAT: more open than the page's folder", ref,
       [](FolderLook& l) {
         l.status.st_mode = S_IFDIR | 0777;
         l.modesKept = false;
       },
       0755, WorkFolderVerdict::kOpenToOthers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FolderLook look = MadeFolder(At(1000, 700000000));
    c.change(look);
    struct stat pageFolder {};
    pageFolder.st_mode = S_IFDIR | c.pageFolderMode;
    EXPECT_EQ(detail::ProveWorkFolder(look, c.reference, ::geteuid(), pageFolder), c.verdict);
  }
}

// A made name is tried again only where the name exists already, each
// time with other letters, and never more than asked.
TEST(WorkFolderProof, AMadeNameIsTriedAgainOnlyWhileItExists) {
  struct Case {
    const char* name;
    int existing;      // names found taken before one is free
    int otherError;    // an error other than "exists" at that try (0: none)
    int attempts;
    bool made;
    int tries;
  };
  const std::vector<Case> cases = {
      {"free at once", 0, 0, 4, true, 1},
      {"three taken, the fourth free", 3, 0, 4, true, 4},
      {"every try taken", 10, 0, 4, false, 4},
      {"taken, then no room: not tried again", 2, ENOSPC, 4, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> tried;
    int tries = 0;
    errno = 0;
    const std::string made = MakeUnderUniqueName(
        ".page.", ".tmp",
        [&](const std::string& candidate) {
          ++tries;
          tried.insert(candidate);
          if (tries <= c.existing) {
            errno = c.otherError != 0 && tries == c.existing ? c.otherError : EEXIST;
            return false;
          }
          return true;
        },
        c.attempts);
    EXPECT_EQ(!made.empty(), c.made);
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(tried.size(), static_cast<std::size_t>(tries)) << "other letters each time";
    if (c.made) {
      EXPECT_TRUE(IsSaveTemporaryName(made)) << made;
    } else {
      EXPECT_EQ(errno, c.otherError != 0 ? c.otherError : EEXIST);
    }
  }
}

// The pieces a save of `page` makes in its work folder: the folder it was
// handed ("" when none), and whether the save went through.
struct Saved {
  std::string work;
  bool saved = false;
  std::string notice;
};
Saved SaveWithPieces(const std::string& page) {
  Saved out;
  SaveOptions options;
  options.notice = &out.notice;
  out.saved = SaveFileSafely(
      page,
      [&](SaveTemporary& temporary) {
        out.work = temporary.MakeWorkFolder();
        return !out.work.empty() && WriteAllTo(temporary.Descriptor(), "a package") &&
               WriteFileSafely(JoinPath(out.work, "piece"), "a piece", nullptr, SaveKind::kWorkingCopy);
      },
      nullptr, options);
  return out;
}

// A folder another save of the user's holds locked at the name the save
// made (two saves that found one folder at their names) is not this
// save's: it makes another beside the file, and leaves the held one. Let
// go before the save ends, it goes with the save; still held, it keeps the
// save's record, and goes with the next save once let go, and the record
// with it.
TEST(WorkFolderProof, AFolderHeldLockedIsLeftAndGoesWhenLetGo) {
  for (const bool letGoDuringTheSave : {true, false}) {
    SCOPED_TRACE(letGoDuringTheSave ? "let go while the save ends" : "held after the save");
    const testsupport::OwnSaveRecords records;
    TempDir dir;
    const std::string page = dir / "page.z4g";
    Descriptor held;
    std::string heldName;
    detail::SetWorkFolderHook([&](detail::WorkFolderMoment moment, int parent, const std::string& name) {
      if (moment == detail::WorkFolderMoment::kEmptied && letGoDuringTheSave) held.Reset();
      if (moment != detail::WorkFolderMoment::kMade || !heldName.empty()) return;
      heldName = name;
      held.Reset(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ASSERT_TRUE(held.IsOpen());
      ASSERT_EQ(::flock(held.Get(), LOCK_EX | LOCK_NB), 0);
    });
    const Saved first = SaveWithPieces(page);
    detail::SetWorkFolderHook({});
    EXPECT_TRUE(first.saved);
    EXPECT_NE(first.work, "");
    EXPECT_NE(first.notice, "");
    EXPECT_EQ(IsDirectory(dir / heldName), !letGoDuringTheSave) << "the held folder stays while held";
    EXPECT_EQ(records.Records().size(), letGoDuringTheSave ? 0u : 1u) << "and keeps the save's record";

    held.Reset();
    const Saved second = SaveWithPieces(page);
    EXPECT_TRUE(second.saved);
    EXPECT_EQ(second.notice, "");
    EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"page.z4g"}) << "nothing beside the page";
    EXPECT_TRUE(records.Records().empty());
  }
}

// Another user who may write the page's folder makes a folder of his own
// and puts it at the name of the one the save has just made: the save never
// takes it for its own (nothing written into it, nothing removed from it,
// his folder left where he put it), makes another, and says so.
TEST(WorkFolderProof, AnotherUsersFolderAtItsNameIsNeverTheSaves) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  const testsupport::OwnSaveRecords records;
  TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
  const std::string team = dir / "team", page = team + "/page.z4g";
  ASSERT_TRUE(std::filesystem::create_directory(team));
  ASSERT_EQ(::chmod(team.c_str(), 0777), 0);
  std::string taken;
  detail::SetWorkFolderHook([&](detail::WorkFolderMoment moment, int, const std::string& name) {
    if (moment != detail::WorkFolderMoment::kMade || !taken.empty()) return;
    taken = name;
    const std::string at = team + "/" + name, his = team + "/his", away = team + "/away";
    // Made after the save's temporary, as fresh as the save's own folder.
    EXPECT_TRUE(testsupport::RunAsAnotherUser([&] {
      return ::mkdir(his.c_str(), 0700) == 0 && ::rename(at.c_str(), away.c_str()) == 0 &&
             ::rename(his.c_str(), at.c_str()) == 0;
    }));
  });
  const Saved saved = SaveWithPieces(page);
  detail::SetWorkFolderHook({});
  EXPECT_TRUE(saved.saved);
  EXPECT_NE(saved.work, "");
  EXPECT_NE(saved.notice, "");
  struct stat his {};
  ASSERT_EQ(::lstat((team + "/" + taken).c_str(), &his), 0) << "his folder stays where he put it";
  EXPECT_EQ(his.st_uid, testsupport::kAnotherUser);
  EXPECT_TRUE(ListDirectory(team + "/" + taken).empty()) << "nothing of hers written into his";
  char mark[16];
  EXPECT_LT(::getxattr((team + "/" + taken).c_str(), detail::kSaveMarkName, mark, sizeof mark), 0);
}

}  // namespace work_folder_proof_test
