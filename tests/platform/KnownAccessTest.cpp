// A page keeps the access the user gave it: the very file she opened or
// last saved keeps what its owner set on it since; saving over a file
// someone else put at its name (she said to) gives her page her page's
// access, none of his; where nothing tells whether it is that file, the
// save never grants anyone more than the page had when she last opened or
// saved it; a Save As onto her own file takes its access, onto someone
// else's what a new file gets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/KeptAccess.h"
#include "support/AccessLists.h"
#include "support/AnotherUser.h"
#include "support/LoopMounts.h"
#include "support/TempDir.h"

namespace known_access_test {

using namespace platform;
using namespace testsupport;

constexpr uid_t kMember = kAnotherUser;

FileAccess Access(gid_t group, mode_t mode, const std::vector<AclEntry>& acl = {},
                  const std::vector<std::pair<std::string, std::string>>& userAttributes = {}) {
  FileAccess access;
  access.group = group;
  access.mode = mode;
  if (!acl.empty()) access.attributes.emplace_back(detail::kAccessAclName, AclValue(acl));
  for (const auto& attribute : userAttributes) access.attributes.push_back(attribute);
  return access;
}

// The access's ACL ("" for none), and its attributes but the ACL.
std::string AclIn(const FileAccess& access) {
  for (const auto& [name, value] : access.attributes)
    if (name == detail::kAccessAclName) return value;
  return "";
}
std::vector<std::pair<std::string, std::string>> UserAttributesIn(const FileAccess& access) {
  std::vector<std::pair<std::string, std::string>> user;
  for (const auto& attribute : access.attributes)
    if (attribute.first != detail::kAccessAclName) user.push_back(attribute);
  return user;
}

// Her page written with `mode`, and what she knows of it once she opened
// it: its stamp and its access. False where either cannot be read.
bool WriteHerPage(const std::string& page, mode_t mode, std::optional<FileStamp>& stamp,
                  std::optional<FileAccess>& known) {
  if (!WriteFileSafely(page, "her page") || ::chmod(page.c_str(), mode) != 0) return false;
  stamp = StampOfFile(page, &known);
  return stamp && known;
}

// What one access grants beside another, and what a save gives the page
// when it finds the first where it last knew the second and nothing tells
// whether it is the same file: never more than she knew, and her own
// attributes ("user.") as she knew them, never those of the file found,
// narrower or not (anyone it let write may have set them).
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
      {"narrowed since, an attribute of his on it", Access(100, 0600, {}, {{"user.his", "his"}}), Access(100, 0644),
       true, 0600, ""},
      {"narrowed since, his attribute over hers", Access(100, 0600, {}, {{"user.his", "his"}, {"user.note", "his"}}),
       Access(100, 0644, {}, {{"user.note", "hers"}}), true, 0600, ""},
      {"widened since, an attribute of his on it", Access(100, 0666, {}, {{"user.his", "his"}}), Access(100, 0640),
       false, 0640, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::GrantsNoMoreThan(c.found, c.known), c.noMore);
    const FileAccess given = detail::WithinKnown(c.found, c.known);
    EXPECT_TRUE(detail::GrantsNoMoreThan(given, c.known)) << "never more than the page had";
    EXPECT_EQ(UserAttributesIn(given), UserAttributesIn(c.known)) << "her own attributes as she knew them";
    if (c.noMore) {
      EXPECT_EQ(AclIn(given), AclIn(c.found)) << "the page as it was found";
      EXPECT_EQ(given.mode, c.found.mode);
      continue;
    }
    EXPECT_EQ(given.group, c.known.group);
    EXPECT_EQ(given.mode & 0777, c.given);
    EXPECT_EQ(AclIn(given), c.acl);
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
    std::optional<FileAccess> hersKnown;
    std::optional<FileStamp> hersStamp;
    ASSERT_TRUE(WriteHerPage(page, 0600, hersStamp, hersKnown));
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
    std::optional<FileAccess> known;
    std::optional<FileStamp> stamp;
    ASSERT_TRUE(WriteHerPage(page, c.opened, stamp, known));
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

// A group she is in whose number is not her user's: the team's where she
// may give a folder any group (root: "nogroup", which the other members
// share), else a group of hers of another number; nothing where she is in
// none.
std::optional<gid_t> TeamGroup() {
  if (::geteuid() == 0) return kSharedGroup;
  if (::getegid() != ::geteuid()) return ::getegid();
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  for (const gid_t group : groups)
    if (group != ::geteuid()) return group;
  return std::nullopt;
}

// Her own page in the team's folder (setgid, its group the team's: every
// file made there is the team's, a group whose number is not hers), saved
// as the program saves it (each save knowing what the last one wrote):
// what she gave it between saves stays, at every save. Her narrowing to
// 0600, a member she let read through its ACL, and that member's entry
// taken away again. The file she knew is told by its owner, never by its
// group.
TEST(KnownAccess, HerOwnPageInATeamFolderKeepsTheAccessSheGaveItAtEverySave) {
  const std::optional<gid_t> team = TeamGroup();
  if (!team) GTEST_SKIP() << "she is in no group whose number is not her user's";
  const std::string memberReads =
      AclValue({{kAclUserObj, 6}, {kAclUser, 4, kMember}, {kAclGroupObj, 0}, {kAclMask, 4}, {kAclOther, 0}});
  TempDir dir;
  const std::string folder = dir / "team", page = folder + "/page.z4g";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), *team), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
  std::optional<FileAccess> known;
  std::optional<FileStamp> stamp;
  ASSERT_TRUE(WriteHerPage(page, 0644, stamp, known));
  ASSERT_EQ(known->group, *team) << "the folder gives its files the team's group";
  ASSERT_NE(static_cast<uid_t>(known->group), stamp->owner);
  struct Step {
    const char* name;
    std::function<bool()> since;  // what she does to her page before the save
    mode_t saved;
    bool aclKept;
  };
  const std::vector<Step> steps = {
      {"narrowed to 0600", [&] { return ::chmod(page.c_str(), 0600) == 0; }, 0600, false},
      {"saved again", [] { return true; }, 0600, false},
      {"a member let read",
       [&] {
         return ::setxattr(page.c_str(), detail::kAccessAclName, memberReads.data(), memberReads.size(), 0) == 0;
       },
       0640, true},
      {"saved again with the member's entry", [] { return true; }, 0640, true},
      {"the member's entry taken away",
       [&] { return ::removexattr(page.c_str(), detail::kAccessAclName) == 0 && ::chmod(page.c_str(), 0600) == 0; },
       0600, false},
      {"widened to 0664", [&] { return ::chmod(page.c_str(), 0664) == 0; }, 0664, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (!step.since()) {
      std::printf("[ skipped  ] %s: the test's file system keeps no ACLs\n", step.name);
      return;
    }
    SaveOptions options;
    options.unchangedSince = stamp;
    options.lastKnown = SaveOptions::KnownFile{*stamp, *known};
    FileStamp written;
    FileAccess writtenAccess;
    options.written = &written;
    options.writtenAccess = &writtenAccess;
    ASSERT_TRUE(WriteFileSafely(page, std::string("her page, ") + step.name, nullptr, options));
    struct stat saved {};
    ASSERT_EQ(::stat(page.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 0777, step.saved);
    EXPECT_EQ(saved.st_gid, *team) << "still the team's";
    EXPECT_EQ(AttributeOf(page, detail::kAccessAclName), step.aclKept ? memberReads : "(none)");
    // What the next save knows, as the window keeps it.
    stamp = written;
    known = writtenAccess;
  }
}

// A file at her page's inode number whose owner is not the one she knew
// is another file, whatever else it shares with her page (its size, its
// time, and nothing else to tell them apart): her save gives her page the
// access she last knew, never its own, narrower or wider. Where the file
// may be hers changed since, its "user." attributes are never carried onto
// her page: anyone it let write may have set them. No second user is
// needed: the owner she knew is made another's in her stamp.
TEST(KnownAccess, AFileOfAnotherOwnerAtHerPagesNumberGivesHerPageTheAccessSheKnew) {
  const std::string memberWrites =
      AclValue({{kAclUserObj, 6}, {kAclUser, 6, kMember}, {kAclGroupObj, 6}, {kAclMask, 6}, {kAclOther, 4}});
  struct Case {
    const char* name;
    mode_t known;       // her page's bits when she last opened or saved it
    mode_t found;       // the bits of the file at the name now
    bool hisAttributes;  // the file found carries an ACL entry for a member and "user.his"
    bool anotherOwner;   // its owner is not the one she knew
    bool changedSince;   // its size is not the one she knew
    mode_t saved;
  };
  for (const Case& c : {Case{"his narrower file at her team's page", 0640, 0600, false, true, false, 0640},
                        Case{"his wider file with his entry and attribute", 0600, 0664, true, true, false, 0600},
                        Case{"his file, changed since too", 0640, 0600, true, true, true, 0640},
                        Case{"her file changed since, a member's attribute on it", 0664, 0664, true, false, true, 0664}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string page = dir / "page.z4g";
    std::optional<FileAccess> known;
    std::optional<FileStamp> stamp;
    ASSERT_TRUE(WriteHerPage(page, c.known, stamp, known));
    // Where nothing tells files apart (a FUSE mount passing inode numbers).
    stamp->born.reset();
    stamp->generation.reset();
    if (c.anotherOwner) stamp->owner = stamp->owner == kMember ? kMember + 1 : kMember;
    ASSERT_EQ(::chmod(page.c_str(), c.found), 0);
    if (c.hisAttributes) {
      if (::setxattr(page.c_str(), "user.his", "his", 3, 0) != 0 ||
          ::setxattr(page.c_str(), detail::kAccessAclName, memberWrites.data(), memberWrites.size(), 0) != 0) {
        std::printf("[ skipped  ] %s: the test's file system keeps no attributes or ACLs\n", c.name);
        continue;
      }
    }
    if (c.changedSince) WriteText(page, "his page, longer");
    SaveOptions options;
    options.unchangedSince = StampOfFile(page);  // she said to save over what is there now
    options.lastKnown = SaveOptions::KnownFile{*stamp, *known};
    ASSERT_TRUE(WriteFileSafely(page, "her page again", nullptr, options));
    struct stat saved {};
    ASSERT_EQ(::stat(page.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 0777, c.saved);
    EXPECT_EQ(AttributeOf(page, "user.his"), "(none)") << "never an attribute of a file that may be another's";
    EXPECT_EQ(AttributeOf(page, detail::kAccessAclName), "(none)");
  }
}

// Three rounds in the team's folder `shared`: her 0600 page saved; he
// removes it (and the disk is taken out and put back where `putBack` is
// given), makes files until one gets its inode number, gives it her size,
// 0664, an ACL entry and an attribute of his, and last her time of last
// write to the nanosecond; her save (asked, as the owner she knew is not
// its owner, and said to go on) gives her page her access alone: he
// cannot read it, and his attribute never reaches it. False where the file
// system never gives her number to his file: the case is not made.
bool HisFileAtHerNumberLendsHerPageNothing(const std::string& shared, bool tellsNothing,
                                           const std::function<bool()>& putBack = {}) {
  const std::string page = shared + "/page.z4g";
  const std::string hisAcl = AclValue(
      {{kAclUserObj, 6}, {kAclUser, 6, kMember}, {kAclGroupObj, 6}, {kAclMask, 6}, {kAclOther, 4}});
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(WriteFileSafely(page, "her page, round " + std::to_string(round)));
    EXPECT_EQ(::chmod(page.c_str(), 0600), 0);
    std::optional<FileAccess> herAccess;
    const std::optional<FileStamp> hers = StampOfFile(page, &herAccess);
    if (!hers || !herAccess) {
      ADD_FAILURE() << "her page has no stamp";
      return true;
    }
    if (tellsNothing) {
      EXPECT_FALSE(hers->born || hers->generation) << "the mount tells files apart: the case is not made";
    }
    if (!RunAsAnotherUser([&] { return ::unlink(page.c_str()) == 0; })) {
      ADD_FAILURE() << "he cannot remove her page";
      return true;
    }
    if (putBack && !putBack()) {
      ADD_FAILURE() << "the disk was not mounted again";
      return true;
    }
    const bool tookHerNumber = RunAsAnotherUser([&] {
      // The files that got other numbers stay until one gets hers: the
      // system would give their numbers again first.
      std::vector<std::string> others;
      const struct Gone {
        std::vector<std::string>& names;
        ~Gone() {
          for (const std::string& name : names) ::unlink(name.c_str());
        }
      } gone{others};
      for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string his = shared + "/his" + std::to_string(attempt);
        const int fd = ::open(his.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
        struct stat made {};
        if (fd < 0 || ::fstat(fd, &made) != 0) return false;
        if (made.st_ino != hers->inode) {
          ::close(fd);
          others.push_back(his);
          continue;
        }
        const timespec times[2] = {hers->modified, hers->modified};
        // Where the file system keeps no ACLs or attributes, his bits alone.
        ::fsetxattr(fd, "user.his", "his", 3, 0);
        ::fsetxattr(fd, detail::kAccessAclName, hisAcl.data(), hisAcl.size(), 0);
        return ::ftruncate(fd, hers->size) == 0 && ::fchmod(fd, 0664) == 0 && ::close(fd) == 0 &&
               ::rename(his.c_str(), page.c_str()) == 0 && ::utimensat(AT_FDCWD, page.c_str(), times, 0) == 0;
      }
      return false;
    });
    if (!tookHerNumber) return false;
    const std::optional<FileStamp> now = StampOfFile(page);
    if (!now) {
      ADD_FAILURE() << "his file has no stamp";
      return true;
    }
    EXPECT_EQ(now->inode, hers->inode);
    EXPECT_EQ(now->size, hers->size);
    EXPECT_FALSE(*now == *hers) << "his file is not the file she knew: she is asked";
    SaveOptions options;
    options.unchangedSince = now;  // she said to save over it
    options.lastKnown = SaveOptions::KnownFile{*hers, *herAccess};
    EXPECT_TRUE(WriteFileSafely(page, "her page again", nullptr, options));
    struct stat saved {};
    EXPECT_EQ(::stat(page.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_uid, ::geteuid());
    EXPECT_EQ(saved.st_mode & 0777, 0600u);
    EXPECT_EQ(AttributeOf(page, "user.his"), "(none)");
    EXPECT_EQ(AttributeOf(page, detail::kAccessAclName), "(none)");
    EXPECT_FALSE(testsupport::AnotherUserCanRead(page)) << "he reads her page";
  }
  return true;
}

// His file at her page's inode number, through a FUSE mount of their team's
// ext4 folder that passes inode numbers through and keeps no birth time or
// generation (bindfs), where nothing but its owner tells it from hers; and
// in the team's folder on each file system users keep pages on that keeps
// owners and gives a freed number again: ext4, at once; btrfs, once the
// disk was taken out and put back (a restart does it too: while mounted it
// gives each new file the number past the last it gave, mounted again the
// number past the highest it holds, hers when her page was the last made).
// tmpfs never gives a number again: each new file gets the number past the
// last it gave (shmem's next_ino) until 2^32 files were made (on a mount of
// 64-bit numbers, never), and it cannot be put back; no file of his can
// have her page's number there.
TEST(KnownAccess, HisFileAtHerPagesNumberLendsHerPageNothing) {
  if (!CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another member";
  int made = 0;
  {
    SCOPED_TRACE("bindfs over ext4");
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    const testsupport::LoopMount ext4(testsupport::FileSystemKind::kExt4, dir.Path());
    const std::string team = ext4.Path() + "/team";
    if (ext4.Mounted() && std::filesystem::create_directory(team) && ::chmod(team.c_str(), 0777) == 0) {
      const testsupport::PassingFuseMount shared(team, dir / "shared");
      if (shared.Mounted()) {
        const bool caseMade = HisFileAtHerNumberLendsHerPageNothing(shared.Path(), true);
        EXPECT_TRUE(caseMade) << "ext4 gave the number to another file at once before";
        made += caseMade ? 1 : 0;
      } else {
        std::printf("[ skipped  ] bindfs: %s\n", shared.Reason().c_str());
      }
    } else {
      std::printf("[ skipped  ] ext4: %s\n", ext4.Reason().c_str());
    }
  }
  {
    SCOPED_TRACE("btrfs, the disk put back");
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);  // he passes through
    testsupport::LoopMount btrfs(testsupport::FileSystemKind::kBtrfs, dir.Path());
    const std::string team = btrfs.Path() + "/team";
    if (testsupport::MountedOrSaid(btrfs, testsupport::FileSystemKind::kBtrfs)) {
      ASSERT_TRUE(std::filesystem::create_directory(team));
      ASSERT_EQ(::chmod(team.c_str(), 0777), 0);
      const bool caseMade = HisFileAtHerNumberLendsHerPageNothing(team, false, [&] { return btrfs.MountAgain(); });
      EXPECT_TRUE(caseMade) << "btrfs mounted again gave her number to the next file before";
      made += caseMade ? 1 : 0;
    }
  }
  made += testsupport::OnEachMount(
      {testsupport::FileSystemKind::kExt4WithoutBirthTimes, testsupport::FileSystemKind::kExt4},
      [&](testsupport::FileSystemKind kind, const std::string& path) {
        const std::string team = path + "/team";
        ASSERT_EQ(::chmod(std::filesystem::path(path).parent_path().c_str(), 0711), 0);  // he passes through
        ASSERT_TRUE(std::filesystem::create_directory(team));
        ASSERT_EQ(::chmod(team.c_str(), 0777), 0);
        if (!HisFileAtHerNumberLendsHerPageNothing(team, false))
          std::printf("[ skipped  ] %s: no file of his got her page's inode number\n", testsupport::NameOf(kind));
      }) > 0;
  if (made == 0) GTEST_SKIP() << "no mount could be made here";
}

}  // namespace known_access_test
