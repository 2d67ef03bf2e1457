// Saves on the file systems users keep pages on, each mounted from an image
// in the test's own folder: btrfs, FAT, ext4 with and without birth times,
// and tmpfs. On each the save makes nothing beside the page but its temporary
// (which has no name while it is written where the file system allows),
// leaves nothing there and says nothing; the page keeps its group, ACL and
// attributes where the file system keeps them; and a folder another user
// made again at the page's path is another folder, though no birth time
// tells it. The file a save replaces is let go before its name is taken,
// so that a file system that keeps a file still open under a name of its
// own (NFS, FUSE) leaves nothing beside the page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/Descriptor.h"
#include "platform/files/File.h"
#include "platform/files/FileTrust.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/KeptAccess.h"
#include "support/AccessLists.h"
#include "support/AnotherUser.h"
#include "support/FolderSince.h"
#include "support/LoopMounts.h"
#include "support/PrivateMounts.h"
#include "support/StoppedSaves.h"
#include "support/TempDir.h"

namespace save_file_systems_test {

using namespace platform;
using testsupport::FileSystemKind;
using testsupport::LoopMount;
using testsupport::TempDir;

constexpr std::initializer_list<FileSystemKind> kKinds = {FileSystemKind::kBtrfs, FileSystemKind::kFat,
                                                          FileSystemKind::kExt4WithoutBirthTimes,
                                                          FileSystemKind::kExt4, FileSystemKind::kTmpfs};

using testsupport::AttributeOf;
using testsupport::ReadText;

// An ACL that shuts the other user out of a 0660 page.
std::string ShutOutAcl() {
  using namespace testsupport;
  return AclValue({{kAclUserObj, 6}, {kAclUser, 0, kAnotherUser}, {kAclGroupObj, 6}, {kAclMask, 6}, {kAclOther, 0}});
}

// A save of the page; what lies beside the page while it writes goes to
// `beside`.
bool SaveAPage(const std::string& page, int n, std::string& notice, std::vector<std::string>& beside) {
  SaveOptions options;
  options.notice = &notice;
  return SaveFileSafely(
      page,
      [&](SaveTemporary& temporary) {
        beside = ListDirectory(FolderOf(page));
        return WriteAllTo(temporary, "page " + std::to_string(n));
      },
      nullptr, options);
}

TEST(SaveFileSystems, EachSaveMakesOnlyItsTemporaryKeepsWhoMayReadAndLeavesNothing) {
  const testsupport::OwnSaveRecords records;
  const int mounted = testsupport::OnEachMount(kKinds, [](FileSystemKind kind, const std::string& folder) {
    const std::string team = folder + "/team", page = team + "/page.z4g";
    ASSERT_TRUE(std::filesystem::create_directory(team));
    ::chown(team.c_str(), static_cast<uid_t>(-1), testsupport::kSharedGroup);
    ::chmod(team.c_str(), 02775);
    ASSERT_TRUE(WriteFileSafely(page, "the first page"));
    // What the user gave the page, where the file system keeps it.
    const bool keepsOwners = ::chown(page.c_str(), static_cast<uid_t>(-1), ::getegid()) == 0 &&
                             ::chmod(page.c_str(), 0660) == 0;
    const std::string acl = ShutOutAcl();
    const bool keepsAcls = ::setxattr(page.c_str(), detail::kAccessAclName, acl.data(), acl.size(), 0) == 0;
    const bool keepsAttributes = ::setxattr(page.c_str(), "user.comment", "hers", 4, 0) == 0;
    struct stat given {};
    ASSERT_EQ(::stat(page.c_str(), &given), 0);
    for (int save = 0; save < 20; ++save) {
      SCOPED_TRACE(save);
      std::string notice;
      std::vector<std::string> beside;
      ASSERT_TRUE(SaveAPage(page, save, notice, beside));
      if (kind == FileSystemKind::kFat) {
        ASSERT_EQ(beside.size(), 2u) << "the page and the temporary, named from the start";
        EXPECT_TRUE(IsSaveTemporaryName(beside[0])) << beside[0];
      } else {
        EXPECT_EQ(beside, std::vector<std::string>{"page.z4g"}) << "the temporary has no name while it is written";
      }
      EXPECT_EQ(notice, "");
      EXPECT_EQ(ListDirectory(team), std::vector<std::string>{"page.z4g"}) << "nothing beside the page";
    }
    EXPECT_EQ(ReadText(page), "page 19");
    struct stat now {};
    ASSERT_EQ(::stat(page.c_str(), &now), 0);
    EXPECT_EQ(now.st_gid, given.st_gid);
    EXPECT_EQ(now.st_mode & 07777, given.st_mode & 07777);
    if (keepsOwners) {
      EXPECT_EQ(now.st_gid, ::getegid()) << "not the folder's group";
    }
    if (keepsAcls) {
      EXPECT_EQ(AttributeOf(page, detail::kAccessAclName), acl);
    }
    if (keepsAttributes) {
      EXPECT_EQ(AttributeOf(page, "user.comment"), "hers");
    }
    EXPECT_EQ(kind == FileSystemKind::kFat, !keepsAcls && !keepsAttributes);
  });
  if (mounted == 0) GTEST_SKIP() << "no file system could be mounted here";
  EXPECT_TRUE(records.Records().empty());
}

// Where the system refuses a FUSE mount (no /dev/fuse, as in a container),
// fusefat still answers 0: the mount is asked of the folder, so the tests
// that need it skip, saying why, instead of failing. Played by a process
// in mounts of its own whose /dev/fuse is /dev/null (a plain user's too,
// where the system gives her such mounts).
TEST(SaveFileSystems, AFuseMountTheSystemRefusesIsSaidNotMade) {
  if (!testsupport::HaveTool("fusefat")) GTEST_SKIP() << "fusefat is not installed";
  const TempDir dir;
  constexpr const char* kNotHidden = "/dev/fuse could not be hidden";
  const std::optional<std::string> said = testsupport::WithPrivateMounts([&]() -> std::string {
    if (::mount("/dev/null", "/dev/fuse", nullptr, MS_BIND, nullptr) != 0) return kNotHidden;
    const LoopMount mount(FileSystemKind::kFuseFat, dir.Path());
    if (mount.Mounted()) return "taken as mounted";
    return mount.Reason().empty() ? "not mounted, no reason said" : "";
  });
  if (!said) GTEST_SKIP() << "no mounts of a process's own here (neither root nor user namespaces)";
  if (*said == kNotHidden) GTEST_SKIP() << "the system will not hide /dev/fuse from a process";
  EXPECT_EQ(*said, "");
}

// The replaced file's own events, in the order the save caused them: its
// last close must come before the rename takes its link away (the
// file's link count changes, IN_ATTRIB). Mounts for FAT let go of open
// files at once, so this is watched on the test's own folder.
TEST(SaveFileSystems, TheReplacedFileIsLetGoBeforeItsNameIsTaken) {
  TempDir dir;
  const std::string page = dir / "page.z4g";
  ASSERT_TRUE(WriteFileSafely(page, "the first page"));
  const Descriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(watch.IsOpen());
  ASSERT_GE(::inotify_add_watch(watch.Get(), page.c_str(), IN_CLOSE | IN_ATTRIB), 0);
  ASSERT_TRUE(WriteFileSafely(page, "the second page"));
  std::string order;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = ::read(watch.Get(), events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if ((event->mask & IN_CLOSE) != 0) order += 'c';
      if ((event->mask & IN_ATTRIB) != 0) order += 'a';
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ASSERT_NE(order.find('a'), std::string::npos) << order;
  EXPECT_EQ(order.find('c', order.find('a')), std::string::npos) << "closed after the rename: " << order;
}

// The page's folder removed (as a sync or unpack tool does) and made again
// at once by another user, who may get its inode number back where no
// birth time is kept: it is another folder, by its owner, and a save that
// was to go into the folder the page was read from writes nothing there.
TEST(SaveFileSystems, AFolderAnotherUserMadeAgainIsAnotherFolder) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  int mounted = 0;
  for (const FileSystemKind kind : kKinds) {
    // FAT keeps no owners: only its mount's owner may write in it.
    if (kind == FileSystemKind::kFat) continue;
    SCOPED_TRACE(testsupport::NameOf(kind));
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    const LoopMount mount(kind, dir.Path());
    if (!testsupport::MountedOrSaid(mount, kind)) continue;
    ++mounted;
    ASSERT_EQ(::chmod(mount.Path().c_str(), 0777), 0);
    const std::string folder = mount.Path() + "/pages", page = folder + "/page.z4g";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_TRUE(WriteFileSafely(page, "her page"));
    const std::optional<FolderStamp> read = StampOfFolderHolding(page);
    ASSERT_TRUE(read);
    struct stat before {};
    ASSERT_EQ(::stat(folder.c_str(), &before), 0);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(testsupport::RunAsAnotherUser([&] { return ::mkdir(folder.c_str(), 0777) == 0; }));
    struct stat after {};
    ASSERT_EQ(::stat(folder.c_str(), &after), 0);
    std::printf("[   info   ] %s: the folder made again has %s inode number\n", testsupport::NameOf(kind),
                after.st_ino == before.st_ino ? "the same" : "another");

    const std::optional<FolderStamp> now = StampOfFolderHolding(page);
    ASSERT_TRUE(now);
    EXPECT_FALSE(*now == *read);
    const testsupport::FolderSinceSave save = testsupport::SaveIntoFolderSince(page, *read);
    EXPECT_FALSE(save.saved);
    EXPECT_EQ(save.refusal, SaveRefusal::kChangedOnDisk);
    EXPECT_FALSE(FileExists(page)) << "nothing of hers in his folder";
  }
  if (mounted == 0) GTEST_SKIP() << "no file system could be mounted here";
}

}  // namespace save_file_systems_test
