// A package saved into a team folder: another member of the team, who may
// rename names there, swaps the save's work folder with a private folder
// of the saver's that lies beside the page, at each moment of the work
// folder's life, in both directions (their folder at the work folder's
// name, the work folder at theirs). The private folder loses nothing and
// gives nothing to the package; the save goes on and says what happened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "imaging/archive/SArchiver.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/SaveSweep.h"
#include "support/AnotherUser.h"
#include "support/TempDir.h"

namespace work_folder_swap_test {

using platform::detail::WorkFolderMoment;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

constexpr std::array<std::uint8_t, 8> kCallerBytes{6, 0, 0, 0, 1, 0, 0, 0};

// When the other member acts: the work folder's moments, and while the
// save writes its pieces (after the folder was made and opened).
enum class When { kMade, kWriting, kEmptied, kChecked };

// How: the two names exchanged in one step, or the work folder renamed
// away and the private folder renamed to its name.
enum class How { kExchange, kRenameIn };

// Runs the other member's renames: as another user when the tests run as
// root, else as this one (the same renames, the same folder).
void AsTheOtherMember(const std::function<bool()>& work) {
  if (testsupport::CanPlayAnotherUser())
    ASSERT_TRUE(testsupport::RunAsAnotherUser(work));
  else
    ASSERT_TRUE(work());
}

// The other member's swap of the work folder's name with the private
// folder's, and its undoing.
void Swap(const std::string& team, const std::string& work, How how, bool back) {
  const std::string atWork = team + "/" + work, mine = team + "/private", away = team + "/away";
  AsTheOtherMember([&] {
    if (how == How::kExchange)
      return ::renameat2(AT_FDCWD, atWork.c_str(), AT_FDCWD, mine.c_str(), RENAME_EXCHANGE) == 0;
    if (!back) return ::rename(atWork.c_str(), away.c_str()) == 0 && ::rename(mine.c_str(), atWork.c_str()) == 0;
    return ::rename(atWork.c_str(), mine.c_str()) == 0 && ::rename(away.c_str(), atWork.c_str()) == 0;
  });
}

// Where the private folder lies now (found by its inode), "" when gone.
std::string FindFolder(const std::string& team, ino_t inode) {
  for (const std::string& name : platform::ListDirectory(team)) {
    struct stat status {};
    if (::lstat((team + "/" + name).c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_ino == inode)
      return team + "/" + name;
  }
  return {};
}

std::set<std::string> MembersOf(const std::string& package) {
  imaging::ArcPackage opened;
  std::set<std::string> names;
  if (opened.Open(package) != 0) return {"(no package)"};
  for (const imaging::PackageEntry& entry : opened.Entries()) names.insert(entry.name);
  return names;
}

TEST(WorkFolderSwap, ThePrivateFolderBesideThePageLosesNothingAndGivesNothing) {
  struct Case {
    const char* name;
    When when;
    How how;
    std::optional<When> back;  // the swap undone at this later moment
    bool told;                 // the save says what happened
    bool empty = false;        // her folder holds nothing (as a folder just made does)
  };
  const std::vector<Case> cases = {
      {"exchanged as soon as it is made", When::kMade, How::kExchange, std::nullopt, true},
      {"theirs renamed in as soon as it is made", When::kMade, How::kRenameIn, std::nullopt, true},
      {"exchanged as soon as it is made, hers empty", When::kMade, How::kExchange, std::nullopt, true, true},
      {"theirs renamed in as soon as it is made, hers empty", When::kMade, How::kRenameIn, std::nullopt, true, true},
      {"exchanged while the pieces are written", When::kWriting, How::kExchange, std::nullopt, true},
      {"theirs renamed in while the pieces are written", When::kWriting, How::kRenameIn, std::nullopt, true},
      {"exchanged while written, back once emptied", When::kWriting, How::kExchange, When::kEmptied, false},
      {"theirs renamed in while written, back once emptied", When::kWriting, How::kRenameIn, When::kEmptied, false},
      {"exchanged once emptied", When::kEmptied, How::kExchange, std::nullopt, true},
      {"theirs renamed in once emptied", When::kEmptied, How::kRenameIn, std::nullopt, true},
      {"exchanged once emptied, hers empty", When::kEmptied, How::kExchange, std::nullopt, true, true},
      {"theirs renamed in once emptied, hers empty", When::kEmptied, How::kRenameIn, std::nullopt, true, true},
      {"exchanged between the look at its name and its removal", When::kChecked, How::kExchange, std::nullopt, true},
      {"theirs renamed in between the look and the removal", When::kChecked, How::kRenameIn, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);  // the other member may pass through
    // The team's folder: root's, group-writable for a group the other
    // member is in, set-group-id (root:users 2775 as a team has it).
    const std::string team = dir / "team", page = team + "/page.z4g";
    ASSERT_TRUE(std::filesystem::create_directory(team));
    ASSERT_EQ(::chown(team.c_str(), static_cast<uid_t>(-1), testsupport::kSharedGroup), 0);
    ASSERT_EQ(::chmod(team.c_str(), testsupport::CanPlayAnotherUser() ? 02775 : 0777), 0);
    // The saver's private folder beside the page.
    const std::string mine = team + "/private";
    ASSERT_TRUE(std::filesystem::create_directory(mine));
    ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
    if (!c.empty) WriteText(mine + "/keep.txt", "her notes");
    struct stat mineStatus {};
    ASSERT_EQ(::stat(mine.c_str(), &mineStatus), 0);
    // Made before the save, as a folder of hers is: not within the file
    // system clock's tick in which the save makes its own.
    ::usleep(20000);

    std::string work;  // the work folder's name beside the page
    const auto actAt = [&](When moment) {
      if (moment == c.when) Swap(team, work, c.how, false);
      if (c.back && moment == *c.back) Swap(team, work, c.how, true);
    };
    platform::detail::SetWorkFolderHook([&](WorkFolderMoment moment, int, const std::string& name) {
      if (moment == WorkFolderMoment::kMade) {
        if (!work.empty()) return;  // another made after a refused one
        work = name;
      }
      actAt(moment == WorkFolderMoment::kMade      ? When::kMade
            : moment == WorkFolderMoment::kEmptied ? When::kEmptied
                                                   : When::kChecked);
    });
    std::string notice;
    platform::SaveOptions options;
    options.notice = &notice;
    const int packed = imaging::ArcPackMembersToFile(
        page,
        [&](const std::string& folder) {
          WriteText(folder + "/sdoc.Z4G", "the page stream");
          actAt(When::kWriting);
          return 0;
        },
        kCallerBytes, false, options);
    platform::detail::SetWorkFolderHook({});

    EXPECT_EQ(packed, 0) << "the save went on";
    EXPECT_EQ(MembersOf(page), std::set<std::string>{"sdoc.Z4G"}) << "only what the writer wrote";
    const std::string hers = FindFolder(team, mineStatus.st_ino);
    EXPECT_NE(hers, "") << "her folder is still there";
    if (hers.empty()) continue;
    EXPECT_EQ(platform::ListDirectory(hers), c.empty ? std::vector<std::string>{} : std::vector<std::string>{"keep.txt"});
    if (!c.empty) {
      EXPECT_EQ(ReadText(hers + "/keep.txt"), "her notes");
    }
    char mark[16];
    EXPECT_LT(::getxattr(hers.c_str(), "user.pennet.save", mark, sizeof mark), 0) << "never marked as the save's";
    EXPECT_EQ(!notice.empty(), c.told) << notice;
    // Whatever of the save's is left (a folder of its own the other member
    // moved) holds nothing.
    for (const std::string& name : platform::ListDirectory(team)) {
      const std::string path = team + "/" + name;
      if (path == hers || name == "page.z4g") continue;
      EXPECT_TRUE(platform::IsDirectory(path) && platform::ListDirectory(path).empty()) << name;
    }
  }
}

// The package holds the plain files its writer made in the work folder, and
// nothing else that came to lie there: no link (to a private file of the
// user's with one name, say), and no second name of a file elsewhere.
TEST(WorkFolderSwap, ThePackageHoldsOnlyThePlainFilesTheWriterMade) {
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

}  // namespace work_folder_swap_test
