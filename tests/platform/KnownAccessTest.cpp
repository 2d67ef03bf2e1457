// A page keeps the access the user gave it: the very file she opened or
// last saved keeps what its owner set on it since; saving over a file
// someone else put at its name (she said to) gives her page her page's
// access, none of his; where nothing tells whether it is that file, the
// save never grants anyone more than the page had when she last opened or
// saved it; a Save As onto her own file takes its access, onto someone
// else's what a new file gets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/KeptAccess.h"
#include "support/AccessLists.h"
#include "support/AnotherUser.h"
#include "support/TempDir.h"

namespace known_access_test {

using namespace platform;
using namespace testsupport;

constexpr uid_t kMember = kAnotherUser;

FileAccess Access(gid_t group, mode_t mode, const std::vector<AclEntry>& acl = {}) {
  FileAccess access;
  access.group = group;
  access.mode = mode;
  if (!acl.empty()) access.attributes.emplace_back(detail::kAccessAclName, AclValue(acl));
  return access;
}

// What one access grants beside another, and what a save gives the page
// when it finds the first where it last knew the second and nothing tells
// whether it is the same file.
TEST(KnownAccess, ASaveGivesNoOneMoreThanThePageHadWhenLastKnown) {
  const std::vector<AclEntry> memberReads = {
      {kAclUserObj, 6}, {kAclUser, 4, kMember}, {kAclGroupObj, 0}, {kAclMask, 4}, {kAclOther, 0}};
  const std::vector<AclEntry> memberWrites = {
      {kAclUserObj, 6}, {kAclUser, 6, kMember}, {kAclGroupObj, 0}, {kAclMask, 6}, {kAclOther, 0}};
  const std::vector<AclEntry> memberShutOut = {
      {kAclUserObj, 6}, {kAclUser, 0, kMember}, {kAclGroupObj, 6}, {kAclMask, 6}, {kAclOther, 4}};
  struct Case {
    const char* name;
    FileAccess found, known;
    bool noMore;
    mode_t given;
    std::string acl;  // "" for none
  };
  const std::vector<Case> cases = {
      {"the same", Access(100, 0640), Access(100, 0640), true, 0640, ""},
      {"narrowed since", Access(100, 0600), Access(100, 0644), true, 0600, ""},
      {"widened since", Access(100, 0666), Access(100, 0640), false, 0640, ""},
      {"another group", Access(200, 0640), Access(100, 0640), false, 0640, ""},
      {"another group that gets nothing", Access(200, 0604), Access(100, 0644), true, 0604, ""},
      {"widened one way, narrowed another", Access(100, 0606), Access(100, 0640), false, 0600, ""},
      {"a member let in since", Access(100, 0640, memberReads), Access(100, 0640), false, 0640, ""},
      {"a member let write since", Access(100, 0660, memberWrites), Access(100, 0640, memberReads), false, 0640,
       AclValue(memberReads)},
      {"a member's entry dropped since", Access(100, 0664), Access(100, 0664, memberShutOut), false, 0664,
       AclValue(memberShutOut)},
      {"the member's read taken since", Access(100, 0600, {{kAclUserObj, 6}, {kAclUser, 0, kMember},
                                                           {kAclGroupObj, 0}, {kAclMask, 0}, {kAclOther, 0}}),
       Access(100, 0640, memberReads), true, 0600, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::GrantsNoMoreThan(c.found, c.known), c.noMore);
    const FileAccess given = detail::WithinKnown(c.found, c.known);
    EXPECT_TRUE(detail::GrantsNoMoreThan(given, c.known)) << "never more than the page had";
    if (c.noMore) {
      EXPECT_EQ(given.attributes, c.found.attributes) << "the page as it was found";
      EXPECT_EQ(given.mode, c.found.mode);
      continue;
    }
    EXPECT_EQ(given.group, c.known.group);
    EXPECT_EQ(given.mode & 0777, c.given);
    std::string acl;
    for (const auto& [name, value] : given.attributes)
      if (name == detail::kAccessAclName) acl = value;
    EXPECT_EQ(acl, c.acl);
  }
}

// Her page (0600) in a team folder (02775), his 0644 file (or one whose
// ACL lets him write it) renamed over it, and her save told to go on over
// it: her page is 0600, carries no entry of his, and he can read nothing;
// as a Save As onto his file (she knew no page there), it is what a new
// file of hers gets, never his access either.
TEST(KnownAccess, SavingOverAFileSomeoneElsePutThereKeepsHerPagesAccess) {
  if (!CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another member";
  const std::string hisAcl = AclValue(
      {{kAclUserObj, 6}, {kAclUser, 6, kMember}, {kAclGroupObj, 4}, {kAclMask, 6}, {kAclOther, 4}});
  struct Case {
    const char* name;
    bool aclOfHis;
    bool knewHers;  // Ctrl+S of her page, said to go on; else a Save As
  };
  for (const Case& c : {Case{"his 0644 file, her page known", false, true},
                        Case{"his file with his ACL entry, her page known", true, true},
                        Case{"his 0644 file, a Save As onto it", false, false},
                        Case{"his file with his ACL entry, a Save As onto it", true, false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    const std::string team = dir / "team", page = team + "/page.z4g", his = team + "/his.z4g";
    ASSERT_TRUE(std::filesystem::create_directory(team));
    ASSERT_EQ(::chown(team.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
    ASSERT_TRUE(WriteFileSafely(page, "her page"));
    ASSERT_EQ(::chmod(page.c_str(), 0600), 0);
    std::optional<FileAccess> hersKnown;
    const std::optional<FileStamp> hersStamp = StampOfFile(page, &hersKnown);
    ASSERT_TRUE(hersStamp && hersKnown);
    EXPECT_EQ(hersKnown->mode, 0600u);
    ASSERT_TRUE(RunAsAnotherUser([&] {
      WriteText(his, "his page");
      bool given = ::chmod(his.c_str(), 0644) == 0;
      if (c.aclOfHis) given = ::setxattr(his.c_str(), detail::kAccessAclName, hisAcl.data(), hisAcl.size(), 0) == 0;
      return given && ::rename(his.c_str(), page.c_str()) == 0;
    }));
    SaveOptions options;
    options.unchangedSince = StampOfFile(page);  // she said to save over what is there now
    if (c.knewHers) options.lastKnown = SaveOptions::KnownFile{*hersStamp, *hersKnown};
    ASSERT_TRUE(WriteFileSafely(page, "her page again", nullptr, options));
    struct stat saved {};
    ASSERT_EQ(::stat(page.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_uid, ::geteuid());
    EXPECT_EQ(saved.st_mode & 0777, c.knewHers ? 0600u : 0666u & ~CurrentUmask());
    EXPECT_EQ(AttributeOf(page, detail::kAccessAclName), "(none)");
    if (c.knewHers) {
      EXPECT_FALSE(RunAsAnotherUser([&] { return ::access(page.c_str(), R_OK) == 0; }));
    }
    EXPECT_FALSE(RunAsAnotherUser([&] { return ::access(page.c_str(), W_OK) == 0; }));
  }
}

// Her own page, its access changed by her (its owner) since she opened it:
// the save keeps it as she set it, narrower or wider, its bits and its ACL.
// The same where nothing tells files apart, while the file is unchanged
// since. Where what tells the file apart is not what she knew (another
// file that took its inode number), the page gets what it had when she
// opened it; where nothing tells and the file changed since (it may be
// another), what it has cut to that. A Save As onto a file of hers takes
// that file's access.
TEST(KnownAccess, HerOwnPageKeepsTheAccessSheGaveItSince) {
  const std::string memberReads =
      AclValue({{kAclUserObj, 6}, {kAclUser, 4, kMember}, {kAclGroupObj, 0}, {kAclMask, 4}, {kAclOther, 0}});
  enum class Known { kAsRead, kAnotherBirth, kNothingTells, kNothingTellsChanged, kNone };
  struct Case {
    const char* name;
    mode_t opened, since;
    bool aclSince;  // she gave a member read since
    Known known;
    mode_t saved;
    bool aclKept;
  };
  for (const Case& c : {Case{"narrowed since", 0644, 0600, false, Known::kAsRead, 0600, false},
                        Case{"widened since", 0600, 0644, false, Known::kAsRead, 0644, false},
                        Case{"a member let read since", 0600, 0600, true, Known::kAsRead, 0640, true},
                        Case{"widened, another file by its birth time", 0600, 0644, false, Known::kAnotherBirth, 0600,
                             false},
                        Case{"widened, nothing tells files apart", 0600, 0644, false, Known::kNothingTells, 0644,
                             false},
                        Case{"widened, nothing tells and changed since", 0600, 0644, false,
                             Known::kNothingTellsChanged, 0600, false},
                        Case{"narrowed, nothing tells and changed since", 0644, 0600, false,
                             Known::kNothingTellsChanged, 0600, false},
                        Case{"a Save As onto a file of hers", 0600, 0640, false, Known::kNone, 0640, false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string page = dir / "page.z4g";
    ASSERT_TRUE(WriteFileSafely(page, "her page"));
    ASSERT_EQ(::chmod(page.c_str(), c.opened), 0);
    std::optional<FileAccess> known;
    std::optional<FileStamp> stamp = StampOfFile(page, &known);
    ASSERT_TRUE(stamp && known);
    if (c.known == Known::kAnotherBirth && !stamp->born) {
      std::printf("[ skipped  ] %s: the test's file system keeps no birth time\n", c.name);
      continue;
    }
    ASSERT_EQ(::chmod(page.c_str(), c.since), 0);
    if (c.aclSince) {
      ASSERT_EQ(::setxattr(page.c_str(), detail::kAccessAclName, memberReads.data(), memberReads.size(), 0), 0);
    }
    SaveOptions options;
    options.unchangedSince = stamp;
    if (c.known == Known::kNothingTellsChanged) {
      WriteText(page, "her page, changed");
      options.unchangedSince = StampOfFile(page);  // she said to save over it
    }
    if (c.known == Known::kAnotherBirth) stamp->born->tv_sec -= 1;
    if (c.known == Known::kNothingTells || c.known == Known::kNothingTellsChanged) {
      stamp->born.reset();
      stamp->generation.reset();
    }
    if (c.known != Known::kNone) options.lastKnown = SaveOptions::KnownFile{*stamp, *known};
    FileAccess written;
    options.writtenAccess = &written;
    ASSERT_TRUE(WriteFileSafely(page, "her page again", nullptr, options));
    struct stat saved {};
    ASSERT_EQ(::stat(page.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 0777, c.saved);
    EXPECT_EQ(written.mode, c.saved) << "what the next save knows of it";
    EXPECT_EQ(AttributeOf(page, detail::kAccessAclName), c.aclKept ? memberReads : "(none)");
  }
}

}  // namespace known_access_test
