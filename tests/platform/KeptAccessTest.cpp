// A save keeps who may read the page: its group, its bits, its access ACL
// and the user's own attributes survive any number of saves, wherever the
// folder's own group or default ACL would have given the new file others;
// where the group cannot be kept, the page opens to no one it was closed
// to, and the user hears it once.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/KeptAccess.h"
#include "support/AccessLists.h"
#include "support/AnotherUser.h"
#include "support/PrivateMounts.h"
#include "support/TempDir.h"

namespace kept_access_test {

using namespace platform;
using testsupport::ReadText;
using testsupport::TempDir;

using testsupport::AclValue;
using testsupport::AttributeOf;
using testsupport::kAclGroup;
using testsupport::kAclGroupObj;
using testsupport::kAclMask;
using testsupport::kAclOther;
using testsupport::kAclUser;
using testsupport::kAclUserObj;

std::uint16_t PermOf(const std::string& acl, std::uint16_t tag) {
  for (std::size_t at = 4; at + 8 <= acl.size(); at += 8)
    if ((static_cast<unsigned char>(acl[at]) | static_cast<unsigned char>(acl[at + 1]) << 8) == tag)
      return static_cast<std::uint16_t>(static_cast<unsigned char>(acl[at + 2]));
  return 0xFFFF;
}

struct stat StatOf(const std::string& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status;
}

// The old group's members become others, and the new group's were in the
// old group or among others: each gets what both had, no more.
TEST(KeptAccess, BitsAndAclsAreNarrowedForAGroupThatCannotBeKept) {
  struct Case {
    mode_t mode, narrowed;
  };
  for (const Case& c : std::vector<Case>{{0660, 0600}, {0664, 0644}, {0640, 0600}, {0666, 0666}, {0604, 0600},
                                         {0606, 0600}, {0646, 0644}, {0750, 0700}, {0775, 0755}, {0700, 0700}}) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(detail::NarrowedForAnotherGroup(c.mode), c.narrowed);
  }
  struct AclCase {
    const char* name;
    std::uint16_t group, mask, others, narrowed;  // mask 0xFFFF: none
  };
  for (const AclCase& c : std::vector<AclCase>{{"group more than others", 6, 6, 4, 4},
                                               {"others more than the group", 0, 6, 4, 0},
                                               {"the mask cuts the group", 6, 4, 6, 4},
                                               {"no mask", 5, 0xFFFF, 7, 5}}) {
    SCOPED_TRACE(c.name);
    std::vector<testsupport::AclEntry> entries{{kAclUserObj, 6}, {kAclUser, 6, 1234}, {kAclGroupObj, c.group}};
    if (c.mask != 0xFFFF) entries.push_back({kAclMask, c.mask});
    entries.push_back({kAclOther, c.others});
    const std::string acl = AclValue(entries);
    const std::string narrowed = detail::NarrowedAclForAnotherGroup(acl);
    EXPECT_EQ(PermOf(narrowed, kAclGroupObj), c.narrowed);
    EXPECT_EQ(PermOf(narrowed, kAclOther), c.narrowed);
    EXPECT_EQ(PermOf(narrowed, kAclUser), 6) << "a named user keeps what the user gave him";
    EXPECT_EQ(PermOf(narrowed, kAclUserObj), 6);
    EXPECT_EQ(narrowed.size(), acl.size());
  }
  EXPECT_EQ(detail::NarrowedAclForAnotherGroup("not an acl"), "not an acl");
}

// A team folder (root's group for the team, set-group-id, as root:users
// 2775 has it) holds a page the user keeps in another group, with an ACL
// that shuts one member out and an attribute of hers: twenty saves later
// all of it is as she gave it.
TEST(KeptAccess, AReplacedFileKeepsItsGroupItsAclAndItsAttributes) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to give the folder and the page other groups";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);  // the team passes through
  const std::string team = dir / "team", page = team + "/page.z4g";
  ASSERT_TRUE(std::filesystem::create_directory(team));
  ASSERT_EQ(::chown(team.c_str(), static_cast<uid_t>(-1), testsupport::kSharedGroup), 0);
  ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
  ASSERT_TRUE(WriteFileSafely(page, "the first page"));
  const gid_t hers = ::getegid();
  ASSERT_NE(hers, testsupport::kSharedGroup);
  ASSERT_EQ(::chown(page.c_str(), static_cast<uid_t>(-1), hers), 0);
  ASSERT_EQ(::chmod(page.c_str(), 0660), 0);
  const std::string acl = AclValue(
      {{kAclUserObj, 6}, {kAclUser, 0, testsupport::kAnotherUser}, {kAclGroupObj, 6}, {kAclMask, 6}, {kAclOther, 0}});
  if (::setxattr(page.c_str(), detail::kAccessAclName, acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no ACL";
  ASSERT_EQ(::setxattr(page.c_str(), "user.comment", "hers", 4, 0), 0);

  for (int save = 0; save < 20; ++save) {
    SCOPED_TRACE(save);
    std::string notice;
    SaveOptions options;
    options.notice = &notice;
    ASSERT_TRUE(WriteFileSafely(page, "page " + std::to_string(save), nullptr, options));
    const struct stat status = StatOf(page);
    EXPECT_EQ(status.st_gid, hers) << "not the folder's group";
    EXPECT_EQ(status.st_mode & 07777, 0660u);
    EXPECT_EQ(AttributeOf(page, detail::kAccessAclName), acl);
    EXPECT_EQ(AttributeOf(page, "user.comment"), "hers");
    EXPECT_EQ(notice, "");
  }
  // The member shut out reads nothing.
  EXPECT_FALSE(testsupport::RunAsAnotherUser([&] { return ::access(page.c_str(), R_OK) == 0; }));
}

// A page carries only the attributes the user gave it: a new page none, a
// replaced one hers; the mark older copies put on their temporaries (which
// cp -a, rsync -X and tar --xattrs carry along) goes with the next save.
TEST(KeptAccess, ASavedPageCarriesOnlyTheAttributesTheUserGaveIt) {
  TempDir dir;
  const std::string page = dir / "page.z4g";
  ASSERT_TRUE(WriteFileSafely(page, "a new page"));
  std::string names(4096, '\0');
  const ssize_t listed = ::listxattr(page.c_str(), names.data(), names.size());
  names.resize(listed > 0 ? static_cast<std::size_t>(listed) : 0);
  EXPECT_EQ(names.find("user."), std::string::npos) << "a new page carries none of the user's";
  if (::setxattr(page.c_str(), "user.comment", "hers", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  ASSERT_EQ(::setxattr(page.c_str(), "user.pennet.save", "Pennet", 6, 0), 0);
  for (int save = 0; save < 2; ++save) {
    ASSERT_TRUE(WriteFileSafely(page, "page " + std::to_string(save)));
    EXPECT_EQ(AttributeOf(page, "user.comment"), "hers");
    EXPECT_EQ(AttributeOf(page, "user.pennet.save"), "(none)");
  }
}

// A page without an ACL in a folder whose default ACL gives a group access:
// the new file takes no ACL the old one did not have.
TEST(KeptAccess, ANewFileTakesNoAclTheOldOneDidNotHave) {
  TempDir dir;
  const std::string page = dir / "page.z4g";
  ASSERT_TRUE(WriteFileSafely(page, "the first page"));
  ASSERT_EQ(::chmod(page.c_str(), 0660), 0);
  const std::string defaults = AclValue({{kAclUserObj, 7},
                                         {kAclGroupObj, 0},
                                         {kAclGroup, 6, static_cast<std::uint32_t>(testsupport::kSharedGroup)},
                                         {kAclMask, 6},
                                         {kAclOther, 0}});
  if (::setxattr(dir.Path().c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no ACL";
  ASSERT_TRUE(WriteFileSafely(page, "the second page"));
  EXPECT_EQ(AttributeOf(page, detail::kAccessAclName), "(none)");
  EXPECT_EQ(StatOf(page).st_mode & 07777, 0660u);
}

// Saves of `page` by the other user, in one process of his as the program
// runs: before each, `before` (run here, as root) gives the page what the
// case asks. The notices each save gave, "(failed)" for a save that failed.
std::vector<std::string> SavesAsAnotherUser(const std::string& page, int saves, const std::function<void()>& before) {
  int go[2], done[2];
  if (::pipe(go) != 0 || ::pipe(done) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(go[1]), ::close(done[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(testsupport::kAnotherUser) != 0 ||
        ::setuid(testsupport::kAnotherUser) != 0)
      ::_exit(3);
    char byte = 0;
    for (int save = 0; save < saves && ::read(go[0], &byte, 1) == 1; ++save) {
      std::string notice;
      SaveOptions options;
      options.notice = &notice;
      const std::string told = WriteFileSafely(page, "page " + std::to_string(save), nullptr, options) ? notice
                                                                                                        : "(failed)";
      const std::uint32_t size = static_cast<std::uint32_t>(told.size());
      if (::write(done[1], &size, sizeof size) != sizeof size ||
          ::write(done[1], told.data(), told.size()) != static_cast<ssize_t>(told.size()))
        ::_exit(4);
    }
    ::_exit(0);
  }
  ::close(go[0]), ::close(done[1]);
  std::vector<std::string> notices;
  for (int save = 0; save < saves && child > 0; ++save) {
    before();
    std::uint32_t size = 0;
    if (::write(go[1], "g", 1) != 1 || ::read(done[0], &size, sizeof size) != sizeof size) break;
    std::string told(size, '\0');
    if (size > 0 && ::read(done[0], told.data(), size) != static_cast<ssize_t>(size)) break;
    notices.push_back(told);
  }
  ::close(go[1]), ::close(done[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return notices;
}

// The user (played by "nobody") saves a page whose group she is not in
// (root's, 0664; with an ACL giving the owning group read and write, or
// without): the new file is in her group and opens to its members only as
// far as both the old group and others could read the old one. Each save
// finds the page in that group again, and she hears it at the first save
// only.
TEST(KeptAccess, AGroupTheUserIsNotInIsNarrowedAndSaidOnce) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  for (const bool withAcl : {false, true}) {
    SCOPED_TRACE(withAcl ? "with an ACL" : "bits alone");
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string page = dir / "page.z4g";
    ASSERT_TRUE(WriteFileSafely(page, "the first page"));
    const std::string acl = AclValue({{kAclUserObj, 6}, {kAclUser, 6, 1234}, {kAclGroupObj, 6}, {kAclMask, 6}, {kAclOther, 4}});
    bool aclKept = true;
    const std::vector<std::string> notices = SavesAsAnotherUser(page, 3, [&] {
      ASSERT_EQ(::chown(page.c_str(), testsupport::kAnotherUser, 0), 0);
      ASSERT_EQ(::chmod(page.c_str(), 0664), 0);
      if (withAcl) aclKept = ::setxattr(page.c_str(), detail::kAccessAclName, acl.data(), acl.size(), 0) == 0;
    });
    if (!aclKept) continue;
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_NE(notices[0], "") << "told at the first save";
    EXPECT_EQ(notices[0].find("(failed)"), std::string::npos);
    EXPECT_EQ(notices[1], "") << "and no more, though each save narrowed";
    EXPECT_EQ(notices[2], "");
    const struct stat status = StatOf(page);
    EXPECT_EQ(status.st_gid, testsupport::kSharedGroup) << "her own group";
    if (withAcl) {
      const std::string now = AttributeOf(page, detail::kAccessAclName);
      EXPECT_EQ(PermOf(now, kAclGroupObj), 4);
      EXPECT_EQ(PermOf(now, kAclUser), 6);
    } else {
      EXPECT_EQ(status.st_mode & 07777, 0644u);
    }
  }
}

// A page of the user's in a group that is denied (0604: others may read,
// the group's members not): where the save cannot keep that group, the
// denied members become others, and so others lose what the group never
// had. A member of the old group reads nothing of the page saved.
TEST(KeptAccess, ADeniedGroupsMembersReadNothingWhereTheGroupCannotBeKept) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play two other users";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const std::string page = dir / "page.z4g";
  ASSERT_TRUE(WriteFileSafely(page, "the first page"));
  const std::vector<std::string> notices = SavesAsAnotherUser(page, 1, [&] {
    ASSERT_EQ(::chown(page.c_str(), testsupport::kAnotherUser, testsupport::kThirdUser), 0);
    ASSERT_EQ(::chmod(page.c_str(), 0604), 0);
  });
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0], "");
  EXPECT_EQ(ReadText(page), "page 0");
  const struct stat status = StatOf(page);
  EXPECT_EQ(status.st_gid, testsupport::kSharedGroup);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_FALSE(testsupport::RunAsUser(testsupport::kThirdUser, testsupport::kThirdUser,
                                      [&] { return ::access(page.c_str(), R_OK) == 0; }))
      << "the denied group's member reads the page";
}

// Gives the file `count` attributes of the user's with names of 250 bytes:
// 263 of them make a list past the 64 KiB the system hands over at once.
bool GiveLongAttributeList(const std::string& path, int count) {
  for (int i = 0; i < count; ++i) {
    std::string name = "user." + std::to_string(1000 + i);
    name.resize(250, 'x');
    if (::setxattr(path.c_str(), name.c_str(), "v", 1, 0) != 0) return false;
  }
  return true;
}

// A page shut to one member of its group by an ACL, with more attributes
// than the system lists at once (on a file system that keeps so many:
// tmpfs, btrfs): who may read it cannot be read whole, so the page saved
// is the user's alone, and she hears it once, though the next save finds
// such a list again. The tmpfs in mounts of the test's own; where the test
// cannot play her team (a plain user), the page is open to her own group,
// with no ACL: its access still cannot be read whole.
TEST(KeptAccess, AnAttributeListPastWhatTheSystemReadsLeavesThePageHersAlone) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
  const std::string team = dir / "team", page = team + "/page.z4g";
  ASSERT_TRUE(std::filesystem::create_directory(team));
  const bool withTeam = testsupport::CanPlayAnotherUser();
  const gid_t group = withTeam ? testsupport::kSharedGroup : ::getegid();
  const auto saveTwice = [&] {
    ASSERT_TRUE(::listxattr(page.c_str(), nullptr, 0) > 65536 || errno == E2BIG);
    for (int save = 0; save < 2; ++save) {
      SCOPED_TRACE(save);
      if (save > 0) {
        ASSERT_TRUE(GiveLongAttributeList(page, 263));
      }
      std::string notice;
      SaveOptions options;
      options.notice = &notice;
      ASSERT_TRUE(WriteFileSafely(page, "page " + std::to_string(save), nullptr, options));
      EXPECT_EQ(notice.empty(), save > 0) << notice;
      EXPECT_EQ(StatOf(page).st_mode & 07777, 0600u);
      EXPECT_EQ(StatOf(page).st_gid, group) << "its group kept";
      if (withTeam) {
        EXPECT_FALSE(testsupport::RunAsAnotherUser([&] { return ::access(page.c_str(), R_OK) == 0; }))
            << "the member the ACL shut out reads the page";
      }
    }
  };
  const std::optional<bool> tried = testsupport::CheckInPrivateMounts([&] {
    if (::mount("tmpfs", team.c_str(), "tmpfs", 0, "size=8m,mode=0775") != 0) return false;
    const std::string acl = AclValue(
        {{kAclUserObj, 6}, {kAclUser, 0, testsupport::kAnotherUser}, {kAclGroupObj, 4}, {kAclMask, 4}, {kAclOther, 0}});
    if (::chown(team.c_str(), static_cast<uid_t>(-1), group) != 0 || !WriteFileSafely(page, "the first page") ||
        ::chown(page.c_str(), static_cast<uid_t>(-1), group) != 0 || ::chmod(page.c_str(), 0640) != 0) {
      ADD_FAILURE() << "the page could not be made hers and her group's";
      return true;
    }
    if (withTeam && ::setxattr(page.c_str(), detail::kAccessAclName, acl.data(), acl.size(), 0) != 0) return false;
    if (!GiveLongAttributeList(page, 263)) return false;
    saveTwice();
    return true;
  });
  if (!tried) GTEST_SKIP() << "no mounts of a process's own here (neither root nor user namespaces)";
  if (!*tried) GTEST_SKIP() << "no tmpfs here keeps an ACL and such a list";
}

}  // namespace kept_access_test
