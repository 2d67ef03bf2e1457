// Another member of the team folder a page lies in, who may rename names
// there and watches it: he never opens the save's temporary, whatever he
// renames over the page while it is written and however the page's access
// is made up (an ACL that shuts him out, many attributes); the access comes
// from the page the save set out to replace, never from what lies at the
// name when the writing is done.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files/File.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/KeptAccess.h"
#include "support/AccessLists.h"
#include "support/AnotherUser.h"
#include "support/LoopMounts.h"
#include "support/NamedTemporaries.h"
#include "support/TempDir.h"
#include "support/WatchingMember.h"

namespace save_access_race_test {

using namespace platform;
using testsupport::TempDir;

constexpr int kSaves = 1000;

// A team folder (02775, the group the other user is in) below a folder he
// may pass through.
std::string MakeTeamFolder(const std::string& below) {
  const std::string team = below + "/team";
  std::filesystem::create_directories(team);
  EXPECT_EQ(::chown(team.c_str(), 0, testsupport::kSharedGroup), 0);
  EXPECT_EQ(::chmod(team.c_str(), 02775), 0);
  return team;
}

// Her page as she left it (her own, open to her alone), put in place by a
// rename, as no save makes it: nothing of a temporary's form appears. Its
// stamp, as the window keeps it.
std::optional<FileStamp> PutHerPage(const std::string& page, int n) {
  const std::string made = page + ".hers";
  testsupport::WriteText(made, "her page " + std::to_string(n));
  const std::optional<FileStamp> stamp = ::chmod(made.c_str(), 0600) == 0 ? StampOfFile(made) : std::nullopt;
  return ::rename(made.c_str(), page.c_str()) == 0 ? stamp : std::nullopt;
}

struct stat StatOf(const std::string& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status;
}

// On a file system where the temporary is named from the start (FAT, NFS,
// FUSE), he renames his own 0644 file over her 0600 page as soon as her
// save's temporary appears. With the page's stamp (Ctrl+S) the save is
// refused before the temporary is given anyone; without one (Save As onto
// the page) it takes the access of the page found as it began. Either way
// he never opens the temporary, and a page the save wrote is hers alone.
TEST(SaveAccessRace, AMemberRenamingHisFileOverThePageNeverOpensTheTemporary) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another member";
  const testsupport::NamedTemporaries named;
  for (const bool stamped : {true, false}) {
    SCOPED_TRACE(stamped ? "Ctrl+S: the page's stamp" : "Save As onto the page");
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    const std::string team = MakeTeamFolder(dir.Path()), page = team + "/page.z4g";
    ASSERT_TRUE(PutHerPage(page, 0));
    testsupport::WatchingMember member(team, page);
    ASSERT_TRUE(member.Watching());
    int saved = 0, refused = 0, takenOver = 0;
    for (int n = 1; n <= kSaves; ++n) {
      const std::optional<FileStamp> hers = PutHerPage(page, n);
      ASSERT_TRUE(hers);
      SaveRefusal refusal = SaveRefusal::kNone;
      SaveOptions options;
      options.refusal = &refusal;
      if (stamped) options.unchangedSince = hers;
      const bool ok = WriteFileSafely(page, "her page saved " + std::to_string(n), nullptr, options);
      ASSERT_TRUE(member.WaitForOne()) << "he saw no temporary of save " << n;
      saved += ok ? 1 : 0;
      refused += refusal == SaveRefusal::kChangedOnDisk ? 1 : 0;
      const struct stat now = StatOf(page);
      if (now.st_uid != ::geteuid()) {
        ++takenOver;  // his rename came after the save's
        continue;
      }
      EXPECT_EQ(now.st_mode & 07777, 0600u) << "save " << n;
    }
    const std::int64_t opened = member.Stop();
    std::printf("[   info   ] %d saved, %d refused, %d pages his after the save; %lld temporaries seen\n", saved,
                refused, takenOver, static_cast<long long>(member.Seen()));
    EXPECT_EQ(opened, 0) << "he opened her temporary";
    EXPECT_EQ(saved + refused, kSaves);
    if (stamped) {
      EXPECT_GT(refused, 0) << "his rename came in time at least once";
    } else {
      EXPECT_EQ(refused, 0);
    }
  }
}

// A page 0640 in the team's group whose ACL shuts him out, with 200
// attributes of the user's: he watches for each save's temporary and opens
// it as soon as it appears, over and over until it is gone; he never opens
// one, on each file system tried, and the page keeps all of it.
TEST(SaveAccessRace, AnOpenerWatchingEverySaveOfAPageShutToHimNeverOpensIt) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another member";
  using namespace testsupport;
  const std::string acl =
      AclValue({{kAclUserObj, 6}, {kAclUser, 0, kAnotherUser}, {kAclGroupObj, 4}, {kAclMask, 4}, {kAclOther, 0}});
  for (const bool onBtrfs : {false, true}) {
    SCOPED_TRACE(onBtrfs ? "btrfs" : "the test's own folder");
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    std::optional<LoopMount> mount;
    std::string below = dir.Path();
    if (onBtrfs) {
      mount.emplace(FileSystemKind::kBtrfs, dir.Path());
      if (!mount->Mounted()) {
        std::printf("[ skipped  ] btrfs: %s\n", mount->Reason().c_str());
        continue;
      }
      ASSERT_EQ(::chmod(mount->Path().c_str(), 0711), 0);
      below = mount->Path();
    }
    const std::string team = MakeTeamFolder(below), page = team + "/page.z4g";
    ASSERT_TRUE(WriteFileSafely(page, "her page"));
    ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
    ASSERT_EQ(::chown(page.c_str(), static_cast<uid_t>(-1), kSharedGroup), 0);
    if (::setxattr(page.c_str(), detail::kAccessAclName, acl.data(), acl.size(), 0) != 0) continue;
    // As many as the file system keeps for one file, up to 200 (ext4 keeps
    // a block's worth).
    int notes = 0;
    while (notes < 200 && ::setxattr(page.c_str(), ("user.note" + std::to_string(notes)).c_str(), "hers", 4, 0) == 0)
      ++notes;
    ASSERT_GT(notes, 0);
    std::printf("[   info   ] %d attributes of the user's\n", notes);
    WatchingMember member(team);
    ASSERT_TRUE(member.Watching());
    for (int n = 0; n < kSaves; ++n) {
      ASSERT_TRUE(WriteFileSafely(page, "her page " + std::to_string(n)));
      ASSERT_TRUE(member.WaitForOne()) << "he saw no temporary of save " << n;
    }
    const std::int64_t opened = member.Stop();
    EXPECT_EQ(opened, 0) << "he opened her temporary";
    EXPECT_EQ(member.Seen(), kSaves) << "he saw every temporary appear";
    EXPECT_EQ(AttributeOf(page, detail::kAccessAclName), acl);
    EXPECT_EQ(AttributeOf(page, ("user.note" + std::to_string(notes - 1)).c_str()), "hers");
    EXPECT_EQ(StatOf(page).st_mode & 07777, 0640u);
    EXPECT_EQ(StatOf(page).st_gid, kSharedGroup);
    EXPECT_FALSE(RunAsAnotherUser([&] { return ::access(page.c_str(), R_OK) == 0; }));
  }
}

}  // namespace save_access_race_test
