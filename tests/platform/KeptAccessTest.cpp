// A save keeps who may read the page: its group, its bits, its access ACL
// and the user's own attributes survive any number of saves, wherever the
// folder's own group or default ACL would have given the new file others;
// where the group cannot be kept, the page opens to no one it was closed
// to, and the user hears it once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/KeptAccess.h"
#include "support/AccessLists.h"
#include "support/AnotherUser.h"
#include "support/TempDir.h"

namespace kept_access_test {

using namespace platform;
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

TEST(KeptAccess, BitsAndAclsAreNarrowedForAGroupThatCannotBeKept) {
  struct Case {
    mode_t mode, narrowed;
  };
  for (const Case& c : std::vector<Case>{{0660, 0600}, {0664, 0644}, {0640, 0600}, {0666, 0666}, {0604, 0604},
                                         {0750, 0700}, {0775, 0755}}) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(detail::NarrowedForAnotherGroup(c.mode), c.narrowed);
  }
  const std::string acl = AclValue({{kAclUserObj, 6}, {kAclUser, 6, 1234}, {kAclGroupObj, 6}, {kAclMask, 6}, {kAclOther, 4}});
  const std::string narrowed = detail::NarrowedAclForAnotherGroup(acl);
  EXPECT_EQ(PermOf(narrowed, kAclGroupObj), 4) << "the owning group gets what others had";
  EXPECT_EQ(PermOf(narrowed, kAclUser), 6) << "a named user keeps what the user gave him";
  EXPECT_EQ(narrowed.size(), acl.size());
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

// The user (played by "nobody") saves a page whose group she is not in
// (root's, 0664; with an ACL giving the owning group read and write, or
// without): the new file is in her group and opens to its members only as
// far as others could read the old one; she hears it at the first save
// only.
TEST(KeptAccess, AGroupTheUserIsNotInIsNarrowedAndSaidOnce) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  for (const bool withAcl : {false, true}) {
    SCOPED_TRACE(withAcl ? "with an ACL" : "bits alone");
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string page = dir / "page.z4g";
    ASSERT_TRUE(WriteFileSafely(page, "the first page"));
    ASSERT_EQ(::chown(page.c_str(), testsupport::kAnotherUser, 0), 0);
    ASSERT_EQ(::chmod(page.c_str(), 0664), 0);
    const std::string acl = AclValue({{kAclUserObj, 6}, {kAclUser, 6, 1234}, {kAclGroupObj, 6}, {kAclMask, 6}, {kAclOther, 4}});
    if (withAcl && ::setxattr(page.c_str(), detail::kAccessAclName, acl.data(), acl.size(), 0) != 0) continue;
    EXPECT_TRUE(testsupport::RunAsAnotherUser([&] {
      bool toldOnce = true;
      for (int save = 0; save < 3; ++save) {
        std::string notice;
        SaveOptions options;
        options.notice = &notice;
        if (!WriteFileSafely(page, "page " + std::to_string(save), nullptr, options)) return false;
        toldOnce = toldOnce && notice.empty() == (save > 0);
      }
      return toldOnce;
    })) << "the save went through, and said so once";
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

}  // namespace kept_access_test
