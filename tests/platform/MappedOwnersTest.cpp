// Where a file system shows owners by a mapping (a FUSE mount such as
// bindfs --mirror or --force-user, fusefat; FAT, exFAT, NTFS with their
// uid options), the owner shown proves nothing of whose a file is: the file
// at her page's name and inode number may be another member's however its
// size, time, inode number and shown owner match her page, and it lends her
// page nothing (no wider bits, no ACL entry, group or attribute she did not
// have), her own narrowing kept; a Save As onto a file there makes what a
// new file gets; and the start-up sweep takes a killed save's leftover
// there only by the bytes its save put first, never an empty file shown as
// hers. Played on any disk (detail::PlayMappedOwners), and on bindfs mounts
// over an ext4 where FUSE and root are here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/FileTrust.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/KeptAccess.h"
#include "platform/files/detail/MappedOwners.h"
#include "support/AccessLists.h"
#include "support/AnotherUser.h"
#include "support/LoopMounts.h"
#include "support/MappedMounts.h"
#include "support/StoppedSaves.h"
#include "support/TempDir.h"

namespace mapped_owners_test {

using namespace platform;
using namespace testsupport;

constexpr uid_t kMember = kAnotherUser;

FileAccess Access(gid_t group, mode_t mode, const std::vector<AclEntry>& acl = {},
                  const std::vector<std::pair<std::string, std::string>>& attributes = {}) {
  FileAccess access;
  access.group = group;
  access.mode = mode;
  if (!acl.empty()) access.attributes.emplace_back(detail::kAccessAclName, AclValue(acl));
  for (const auto& attribute : attributes) access.attributes.push_back(attribute);
  return access;
}

std::string AclIn(const FileAccess& access) {
  for (const auto& [name, value] : access.attributes)
    if (name == detail::kAccessAclName) return value;
  return "";
}

bool HasAttribute(const FileAccess& access, const std::string& wanted) {
  for (const auto& [name, value] : access.attributes)
    if (name == wanted) return true;
  return false;
}

// The rule on the access alone: what the file found there gives her page
// where it may be anyone's.
TEST(MappedOwners, TheFileFoundGivesHerPageNothingSheDidNotHave) {
  const std::vector<AclEntry> memberReads = {
      {kAclUserObj, 6}, {kAclUser, 4, kMember}, {kAclGroupObj, 0}, {kAclMask, 4}, {kAclOther, 0}};
  const std::vector<AclEntry> hisEntry = {
      {kAclUserObj, 6}, {kAclUser, 6, kMember}, {kAclGroupObj, 6}, {kAclMask, 6}, {kAclOther, 4}};
  // An entry of his that gives nothing until the mask opens.
  const std::vector<AclEntry> hisMaskedEntry = {
      {kAclUserObj, 6}, {kAclUser, 6, kMember}, {kAclGroupObj, 0}, {kAclMask, 0}, {kAclOther, 0}};
  struct Case {
    const char* name;
    FileAccess found, known;
    mode_t given;
    std::string acl;  // "" for none
  };
  const std::vector<Case> cases = {
      {"his wider file with his entry and attribute", Access(100, 0664, hisEntry, {{"user.his", "his"}}),
       Access(100, 0600), 0600, ""},
      {"his file of another group", Access(200, 0660), Access(100, 0640), 0600, ""},
      {"his entry masked to nothing", Access(100, 0600, hisMaskedEntry), Access(100, 0600), 0600, ""},
      {"her page narrowed since", Access(100, 0600), Access(100, 0644), 0600, ""},
      {"her page made read-only since", Access(100, 0444), Access(100, 0644), 0444, ""},
      {"her member's read taken since",
       Access(100, 0600, {{kAclUserObj, 6}, {kAclUser, 0, kMember}, {kAclGroupObj, 0}, {kAclMask, 0}, {kAclOther, 0}}),
       Access(100, 0640, memberReads), 0600,
       AclValue({{kAclUserObj, 6}, {kAclUser, 0, kMember}, {kAclGroupObj, 0}, {kAclMask, 0}, {kAclOther, 0}})},
      {"her member's entry dropped since", Access(100, 0600), Access(100, 0640, memberReads), 0600,
       AclValue({{kAclUserObj, 6}, {kAclUser, 0, kMember}, {kAclGroupObj, 0}, {kAclMask, 0}, {kAclOther, 0}})},
      {"the very file, unchanged", Access(100, 0640, memberReads), Access(100, 0640, memberReads), 0640,
       AclValue(memberReads)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileAccess known = c.known;
    known.attributes.emplace_back("user.hers", "hers");
    const FileAccess given = detail::CutToKnown(c.found, known);
    EXPECT_TRUE(given.whole);
    EXPECT_EQ(given.group, known.group) << "never a group she did not have";
    EXPECT_EQ(given.mode & 0777, c.given);
    EXPECT_EQ(AclIn(given), c.acl);
    EXPECT_FALSE(HasAttribute(given, "user.his"));
    EXPECT_TRUE(HasAttribute(given, "user.hers"));
    EXPECT_TRUE(detail::GrantsNoMoreThan(given, known));
  }
  FileAccess unread = Access(200, 0666);
  unread.whole = false;
  const FileAccess alone = detail::CutToKnown(unread, Access(100, 0644));
  EXPECT_FALSE(alone.whole) << "what cannot be read whole gives her page to her alone";
  EXPECT_EQ(alone.group, 100u);
}

TEST(MappedOwners, OnlyFileSystemsThatKeepOwnersAreTakenAtTheirWord) {
  const TempDir dir;
  const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const bool real = OwnersShownAreReal(folder);
  {
    const PlayedMapping played;
    EXPECT_FALSE(OwnersShownAreReal(folder));
  }
  EXPECT_EQ(OwnersShownAreReal(folder), real);
  ::close(folder);
  struct Kind {
    const char* name;
    bool real;
  };
  int looked = 0;
  const auto look = [&](const std::string& path, bool expected, const char* name) {
    SCOPED_TRACE(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(OwnersShownAreReal(fd), expected);
    ::close(fd);
    ++looked;
  };
  OnEachMount({FileSystemKind::kExt4, FileSystemKind::kBtrfs, FileSystemKind::kTmpfs, FileSystemKind::kFuseFat},
              [&](FileSystemKind kind, const std::string& path) {
                look(path, kind != FileSystemKind::kFuseFat, NameOf(kind));
              });
  const TempDir mounts;
  const BindfsMount mirrored(mounts / "source", mounts / "mirrored", "--mirror=root");
  if (mirrored.Mounted()) look(mirrored.Path(), false, "bindfs --mirror");
  else std::printf("[ skipped  ] bindfs: %s\n", mirrored.Reason().c_str());
  if (looked == 0) std::printf("[   info   ] no mount could be made here: only the played mapping was looked at\n");
}

// Her page written with `mode`, and what she knows of it once she opened it.
bool WriteHerPage(const std::string& page, mode_t mode, std::optional<FileStamp>& stamp,
                  std::optional<FileAccess>& known) {
  if (!WriteFileSafely(page, "her page") || ::chmod(page.c_str(), mode) != 0) return false;
  stamp = StampOfFile(page, &known);
  return stamp && known;
}

// On a mount whose owners are a mapping, played: the file at her page's
// name, of her page's inode number, size and time and shown as hers, wider
// than she knew it (as another member may have made it, or widened her very
// file), lends her page nothing in a Ctrl+S, however she was asked; her own
// narrowing since is kept; a Save As onto a file of hers there makes what a
// new file gets.
TEST(MappedOwners, AFileShownAsHersLendsHerPageNothingWhereOwnersAreMapped) {
  const std::string memberWrites =
      AclValue({{kAclUserObj, 6}, {kAclUser, 6, kMember}, {kAclGroupObj, 6}, {kAclMask, 6}, {kAclOther, 4}});
  struct Case {
    const char* name;
    mode_t known, found;
    bool hisAttributes;
    bool saveAs;
    mode_t saved;
  };
  const PlayedMapping played;
  const mode_t newFile = 0666 & ~CurrentUmask();
  for (const Case& c : {Case{"his wider file with his entry and attribute, a Ctrl+S", 0600, 0664, true, false, 0600},
                        Case{"her page narrowed since, a Ctrl+S", 0644, 0600, false, false, 0600},
                        Case{"her page widened since, a Ctrl+S", 0600, 0644, false, false, 0600},
                        // Her own write taken off and the group's added at once.
                        Case{"changed both ways, a Ctrl+S", 0640, 0460, false, false, 0440},
                        // His ACL makes its bits 0664.
                        Case{"a Save As onto a file shown as hers", 0600, 0640, true, true,
                             static_cast<mode_t>(newFile & 0764)},
                        Case{"a Save As onto a closed file shown as hers", 0644, 0600, false, true,
                             static_cast<mode_t>(newFile & 0700)}}) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string page = dir / "page.z4g";
    std::optional<FileAccess> known;
    std::optional<FileStamp> stamp;
    ASSERT_TRUE(WriteHerPage(page, c.known, stamp, known));
    ASSERT_EQ(::chmod(page.c_str(), c.found), 0);
    if (c.hisAttributes &&
        (::setxattr(page.c_str(), "user.his", "his", 3, 0) != 0 ||
         ::setxattr(page.c_str(), detail::kAccessAclName, memberWrites.data(), memberWrites.size(), 0) != 0)) {
      std::printf("[ skipped  ] %s: the test's file system keeps no attributes or ACLs\n", c.name);
      continue;
    }
    const std::optional<FileStamp> now = StampOfFile(page);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->size, stamp->size);
    EXPECT_EQ(now->owner, stamp->owner);
    EXPECT_FALSE(*now == *stamp) << "its change time tells it changed since: she is asked";
    SaveOptions options;
    options.unchangedSince = now;
    if (!c.saveAs) options.lastKnown = SaveOptions::KnownFile{*stamp, *known};
    ASSERT_TRUE(WriteFileSafely(page, "her page again", nullptr, options));
    struct stat saved {};
    ASSERT_EQ(::stat(page.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 0777, c.saved);
    EXPECT_EQ(AttributeOf(page, "user.his"), "(none)");
    EXPECT_EQ(AttributeOf(page, detail::kAccessAclName), "(none)");
  }
}

// The same rules where the files' owners are real: her own page widened by
// her since keeps her widening (as before), and a Save As onto her own file
// takes its access. The mapping is all that changes them.
TEST(MappedOwners, WhereOwnersAreRealHerOwnPageKeepsWhatSheGaveIt) {
  const TempDir dir;
  const std::string page = dir / "page.z4g";
  std::optional<FileAccess> known;
  std::optional<FileStamp> stamp;
  ASSERT_TRUE(WriteHerPage(page, 0600, stamp, known));
  ASSERT_EQ(::chmod(page.c_str(), 0644), 0);
  SaveOptions options;
  options.unchangedSince = stamp;
  options.lastKnown = SaveOptions::KnownFile{*stamp, *known};
  ASSERT_TRUE(WriteFileSafely(page, "her page again", nullptr, options));
  struct stat saved {};
  ASSERT_EQ(::stat(page.c_str(), &saved), 0);
  EXPECT_EQ(saved.st_mode & 0777, 0644u);
  ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileSafely(page, "a Save As onto it"));
  ASSERT_EQ(::stat(page.c_str(), &saved), 0);
  EXPECT_EQ(saved.st_mode & 0777, 0640u);
}

// A killed save's leftover where owners are a mapping, played: an empty
// file shown as hers at its name (another member's, made after the kill)
// stays; a leftover that begins with its save's own bytes goes.
TEST(MappedOwners, TheSweepTakesALeftoverThereByItsSavesBytesAlone) {
  const OwnSaveRecords records;
  const TempDir dir;
  const PlayedMapping played;
  StoppedSaves killed;
  const std::string plain = killed.Start(dir / "page.z4g"), tokened = killed.Start(dir / "other.z4g", true);
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(tokened.empty());
  killed.KillAll();
  // His empty file at the first leftover's name, shown as hers.
  ASSERT_EQ(::unlink((dir / plain).c_str()), 0);
  WriteText(dir / plain, "");
  RemoveKilledSaves();
  EXPECT_TRUE(FileExists(dir / plain)) << "an empty file shown as hers proves nothing there";
  EXPECT_FALSE(FileExists(dir / tokened)) << "its save's own first bytes prove the leftover";
}

// The member, in the team's folder: her page's name freed (removed, or his
// file renamed over it, as a save that did not take the name leaves it),
// files made until one gets her page's number, given her size, 0664, an
// ACL entry and an attribute of his, renamed to her page's name, and last
// her time to the nanosecond. False where no file of his got her number.
bool HisFileAtHerNumber(const std::string& team, const FileStamp& hers, bool renamedOver) {
  const std::string page = team + "/page.z4g";
  const std::string hisAcl =
      AclValue({{kAclUserObj, 6}, {kAclUser, 6, kMember}, {kAclGroupObj, 6}, {kAclMask, 6}, {kAclOther, 4}});
  return RunAsAnotherUser([&] {
    if (renamedOver) {
      WriteText(team + "/taken.z4g", "his page");
      if (::rename((team + "/taken.z4g").c_str(), page.c_str()) != 0) return false;
    } else if (::unlink(page.c_str()) != 0) {
      return false;
    }
    std::vector<std::string> others;
    const struct Gone {
      std::vector<std::string>& names;
      ~Gone() {
        for (const std::string& name : names) ::unlink(name.c_str());
      }
    } gone{others};
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const std::string his = team + "/his" + std::to_string(attempt);
      const int fd = ::open(his.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
      struct stat made {};
      if (fd < 0 || ::fstat(fd, &made) != 0) return false;
      if (made.st_ino != hers.inode) {
        ::close(fd);
        others.push_back(his);
        continue;
      }
      ::fsetxattr(fd, "user.his", "his", 3, 0);
      ::fsetxattr(fd, detail::kAccessAclName, hisAcl.data(), hisAcl.size(), 0);
      const timespec times[2] = {hers.modified, hers.modified};
      return ::ftruncate(fd, hers.size) == 0 && ::fchmod(fd, 0664) == 0 && ::close(fd) == 0 &&
             ::rename(his.c_str(), page.c_str()) == 0 && ::utimensat(AT_FDCWD, page.c_str(), times, 0) == 0;
    }
    return false;
  });
}

// Through a bindfs mount that maps owners: his file at her page's number,
// of her size and time and shown as hers, lends her page nothing in a
// Ctrl+S, nor after a save whose name another file took; a Save As onto it
// makes what a new file gets. He cannot read her page after.
TEST(MappedOwners, HisFileAtHerNumberLendsHerPageNothingThroughAMappingMount) {
  if (!CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another member";
  OnMappedMounts([](const std::string& shown, const std::string& team) {
    for (const char* how : {"a Ctrl+S", "after a save whose name another file took", "a Save As"}) {
      SCOPED_TRACE(how);
      const std::string page = shown + "/page.z4g";
      std::optional<FileAccess> known;
      std::optional<FileStamp> stamp;
      ASSERT_TRUE(WriteHerPage(page, 0600, stamp, known));
      {
        const int fd = ::open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_FALSE(OwnersShownAreReal(fd));
        ::close(fd);
      }
      if (!HisFileAtHerNumber(team, *stamp, std::string(how).starts_with("after"))) {
        std::printf("[ skipped  ] %s: no file of his got her page's number\n", how);
        continue;
      }
      const std::optional<FileStamp> now = StampOfFile(page);
      ASSERT_TRUE(now);
      EXPECT_EQ(now->inode, stamp->inode);
      EXPECT_EQ(now->size, stamp->size);
      EXPECT_EQ(now->owner, stamp->owner) << "shown as hers";
      EXPECT_FALSE(*now == *stamp) << "its change time tells it is not her page as she knew it: she is asked";
      SaveOptions options;
      options.unchangedSince = now;  // asked or not, she saves over it
      const bool saveAs = std::string(how) == "a Save As";
      if (!saveAs) options.lastKnown = SaveOptions::KnownFile{*stamp, *known};
      ASSERT_TRUE(WriteFileSafely(page, "her page again", nullptr, options));
      const std::string real = team + "/page.z4g";
      struct stat saved {};
      ASSERT_EQ(::stat(real.c_str(), &saved), 0);
      EXPECT_EQ(saved.st_uid, ::geteuid());
      // A Save As makes what a new file gets, cut to his file's 0664.
      EXPECT_EQ(saved.st_mode & 0777, saveAs ? (0666 & ~CurrentUmask() & 0764) : 0600u);
      EXPECT_EQ(AttributeOf(real, "user.his"), "(none)");
      EXPECT_EQ(AttributeOf(real, detail::kAccessAclName), "(none)");
      if (!saveAs) {
        EXPECT_FALSE(testsupport::AnotherUserCanRead(real)) << "he reads her page";
      }
      EXPECT_FALSE(RunAsAnotherUser([&] { return ::access(real.c_str(), W_OK) == 0; }));
      ASSERT_EQ(::unlink(real.c_str()), 0);
    }
  });
}

// Her narrowing through such a mount stays: her 0644 page made 0600 by her
// since is saved 0600. Her page as the save left it is hers unchanged to
// the next save (its change time as the save stamped it): not asked about.
TEST(MappedOwners, HerOwnNarrowingThroughAMappingMountIsKept) {
  OnMappedMounts([](const std::string& shown, const std::string& team) {
    const std::string page = shown + "/page.z4g";
    FileStamp lastSaved{};
    SaveOptions first;
    first.written = &lastSaved;
    ASSERT_TRUE(WriteFileSafely(page, "her page", nullptr, first));
    ASSERT_TRUE(lastSaved.changed) << "a mapping mount's stamp carries the change time";
    const std::optional<FileStamp> again = StampOfFile(page);
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again == lastSaved) << "her page as her save left it";
    std::optional<FileAccess> known;
    std::optional<FileStamp> stamp;
    ASSERT_TRUE(WriteHerPage(page, 0644, stamp, known));
    ASSERT_EQ(::chmod(page.c_str(), 0600), 0);
    SaveOptions options;
    options.unchangedSince = StampOfFile(page);
    options.lastKnown = SaveOptions::KnownFile{*stamp, *known};
    ASSERT_TRUE(WriteFileSafely(page, "her page again", nullptr, options));
    struct stat saved {};
    ASSERT_EQ(::stat((team + "/page.z4g").c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 0777, 0600u);
  });
}

// A killed save's leftover in the team's folder, seen through such a
// mount: the member removes it and makes his empty file at its name (shown
// as hers there); her next start keeps it.
TEST(MappedOwners, HisEmptyFileAtALeftoversNameIsKeptThroughAMappingMount) {
  if (!CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another member";
  OnMappedMounts([](const std::string& shown, const std::string& team) {
    const OwnSaveRecords records;
    StoppedSaves killed;
    const std::string left = killed.Start(shown + "/page.z4g");
    ASSERT_FALSE(left.empty());
    killed.KillAll();
    const std::string real = team + "/" + left;
    ASSERT_TRUE(RunAsAnotherUser([&] {
      if (::unlink(real.c_str()) != 0) return false;
      const int fd = ::open(real.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      return fd >= 0 && ::close(fd) == 0;
    }));
    struct stat status {};
    ASSERT_EQ(::stat((shown + "/" + left).c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, ::geteuid()) << "shown as hers";
    RemoveKilledSaves();
    ASSERT_EQ(::stat(real.c_str(), &status), 0) << "his file stays";
    EXPECT_EQ(status.st_uid, kMember);
  });
}

}  // namespace mapped_owners_test
