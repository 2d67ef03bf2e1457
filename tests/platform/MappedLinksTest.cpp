// On a disk that shows owners by a mapping (bindfs --mirror shows every
// member each file and link as his own, --force-user every one as one
// user's), nothing it shows lends trust: no link there is followed, at the
// name or on the way, for no one can tell whose it is; a file she replaces
// there without knowing it (a Save As, a print, an export) is never opened
// wider than it was; and where her page is not given the access the file
// there showed (her own widening, an attribute added), she is told which
// access it has now. Played on any disk (PlayedMapping), and on bindfs
// mounts over an ext4 where FUSE and root are here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/FileTrust.h"
#include "platform/files/FolderWalk.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/KeptAccess.h"
#include "support/AccessLists.h"
#include "support/AnotherUser.h"
#include "support/MappedMounts.h"
#include "support/TempDir.h"

namespace mapped_links_test {

using namespace platform;
using namespace testsupport;

constexpr uid_t kMember = kAnotherUser;

// How she saves onto a name she finds taken.
struct SaveWay {
  const char* name;
  bool knowsHerPage;  // a Ctrl+S she answered yes to; else a Save As
};
constexpr SaveWay kWays[] = {{"a Save As", false}, {"a Ctrl+S answered yes", true}};

// Saves `bytes` at `target` the way given, her page last known as `known`.
bool SaveAs(const std::string& target, const SaveWay& way, const std::optional<SaveOptions::KnownFile>& known,
            SaveRefusal& refused) {
  SaveOptions options;
  options.refusal = &refused;
  if (way.knowsHerPage) options.lastKnown = known;
  return WriteFileSafely(target, "her page again", nullptr, options);
}

std::optional<SaveOptions::KnownFile> KnownPage(const std::string& page) {
  std::optional<FileAccess> access;
  const std::optional<FileStamp> stamp = StampOfFile(page, &access);
  if (!stamp || !access) return std::nullopt;
  return SaveOptions::KnownFile{*stamp, *access};
}

// Her own links, where owners are played as a mapping: the same link she
// may follow where owners are real is refused there, at the name and in
// place of a folder on the way, and nothing behind it is written. The
// system's process folders (/proc/self/fd/N) still lead where they lead.
TEST(MappedLinks, NoLinkIsFollowedWhereOwnersAreAMapping) {
  for (const SaveWay& way : kWays) {
    for (const bool onTheWay : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (onTheWay ? ", a link on the way" : ", a link at the name"));
      const TempDir dir;
      const std::string elsewhere = dir / "elsewhere", folder = dir / "folder";
      std::filesystem::create_directory(elsewhere);
      std::filesystem::create_directory(folder);
      const std::string diary = elsewhere + "/diary.z4g";
      ASSERT_TRUE(WriteFileSafely(diary, "her diary"));
      ASSERT_TRUE(WriteFileSafely(folder + "/page.z4g", "her page"));
      const std::optional<SaveOptions::KnownFile> known = KnownPage(folder + "/page.z4g");
      ASSERT_TRUE(known);
      std::string target = folder + "/page.z4g";
      if (onTheWay) {
        ASSERT_EQ(::symlink(elsewhere.c_str(), (folder + "/sub").c_str()), 0);
        target = folder + "/sub/diary.z4g";
      } else {
        ASSERT_EQ(::unlink(target.c_str()), 0);
        ASSERT_EQ(::symlink(diary.c_str(), target.c_str()), 0);
      }
      SaveRefusal refused = SaveRefusal::kNone;
      {
        const PlayedMapping played;
        EXPECT_FALSE(SaveAs(target, way, known, refused));
        EXPECT_EQ(refused, SaveRefusal::kForeignLink);
      }
      EXPECT_EQ(ReadText(diary), "her diary");
      EXPECT_EQ(ListDirectory(elsewhere), std::vector<std::string>{"diary.z4g"}) << "nothing left beside it";
      struct stat link {};
      ASSERT_EQ(::lstat((onTheWay ? folder + "/sub" : target).c_str(), &link), 0);
      EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link itself stays";
      // Where owners are real, her own link in her own folder is followed.
      EXPECT_TRUE(SaveAs(target, way, known, refused));
      EXPECT_EQ(ReadText(diary), "her page again");
    }
  }
  const TempDir dir;
  const int held = ::open(dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string through = PathThroughDescriptor(held);
  ASSERT_FALSE(through.empty());
  {
    const PlayedMapping played;
    EXPECT_TRUE(WriteFileSafely(through + "/page.z4g", "through the folder held"));
  }
  ::close(held);
  EXPECT_EQ(ReadText(dir / "page.z4g"), "through the folder held");
}

// The team's folder is the member's own (0755) on the ext4, so through a
// mount that maps owners it shows as hers, and no one else's to write:
// his link at her page's name, and his link in place of a folder on the
// way, both show as hers there. Neither is followed: her private file
// outside the mount and her private folder stay as they were. On the ext4
// itself the same link is his, and refused as ever.
TEST(MappedLinks, HisLinkThroughAMappingMountIsNeverFollowed) {
  if (!CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another member";
  OnMappedMounts([](const std::string& shown, const std::string& team) {
    const TempDir home;
    const std::string diary = home / "diary.z4g", inside = home / "private";
    ASSERT_TRUE(WriteFileSafely(diary, "her diary"));
    std::filesystem::create_directory(inside);
    ASSERT_EQ(::chmod(inside.c_str(), 0700), 0);
    ASSERT_TRUE(WriteFileSafely(shown + "/page.z4g", "her page"));
    const std::optional<SaveOptions::KnownFile> known = KnownPage(shown + "/page.z4g");
    ASSERT_TRUE(known);
    ASSERT_EQ(::chown(team.c_str(), kMember, kMember), 0);
    ASSERT_EQ(::chmod(team.c_str(), 0755), 0);
    ASSERT_TRUE(RunAsAnotherUser([&] {
      return ::unlink((team + "/page.z4g").c_str()) == 0 &&
             ::symlink(diary.c_str(), (team + "/page.z4g").c_str()) == 0 &&
             ::symlink(inside.c_str(), (team + "/sub").c_str()) == 0;
    }));
    struct stat link {};
    ASSERT_EQ(::lstat((shown + "/page.z4g").c_str(), &link), 0);
    ASSERT_EQ(link.st_uid, ::geteuid()) << "his link shows as hers";
    // On the ext4 his link in his own folder on the way is his folder's
    // own, as the system's links are: only the one at the name is tried.
    for (const SaveWay& way : kWays) {
      for (const std::string& target : {shown + "/page.z4g", shown + "/sub/picture.png", team + "/page.z4g"}) {
        SCOPED_TRACE(std::string(way.name) + " onto " + target);
        SaveRefusal refused = SaveRefusal::kNone;
        EXPECT_FALSE(SaveAs(target, way, known, refused));
        EXPECT_EQ(refused, SaveRefusal::kForeignLink);
      }
    }
    EXPECT_EQ(ReadText(diary), "her diary");
    EXPECT_EQ(ListDirectory(home.Path()), (std::vector<std::string>{"diary.z4g", "private"}));
    EXPECT_EQ(ListDirectory(inside), std::vector<std::string>{});
    ASSERT_TRUE(RunAsAnotherUser([&] {
      return ::unlink((team + "/page.z4g").c_str()) == 0 && ::unlink((team + "/sub").c_str()) == 0;
    }));
    ASSERT_EQ(::chown(team.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(team.c_str(), 0777), 0);
  });
}

// Her file on such a mount, closed to the member (0600) or open to her
// team's group and to him by an ACL entry, with an attribute of hers: a
// Save As, a print or an export over it (none knows her page) makes what
// a new file gets, cut to the bits it had: never wider, no ACL entry, no
// attribute, and he cannot read it. On the ext4 itself, her own file keeps
// its access whole, as before.
TEST(MappedAccess, ASaveAsOverHerFileThereIsNeverOpenedWider) {
  if (!CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another member";
  const std::string memberReads =
      AclValue({{kAclUserObj, 6}, {kAclUser, 4, kMember}, {kAclGroupObj, 4}, {kAclMask, 4}, {kAclOther, 0}});
  OnMappedMounts([&](const std::string& shown, const std::string& team) {
    struct Case {
      const char* name;
      mode_t mode;
      bool acl;
    };
    for (const Case& c : {Case{"her closed file", 0600, false}, Case{"her file with his ACL entry", 0640, true}}) {
      for (const bool mapped : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (mapped ? ", through the mapping mount" : ", on the ext4"));
        const std::string page = (mapped ? shown : team) + "/page.z4g", real = team + "/page.z4g";
        ASSERT_TRUE(WriteFileSafely(real, "her page"));
        ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
        ASSERT_EQ(::setxattr(real.c_str(), "user.tag", "hers", 4, 0), 0);
        if (c.acl) {
          ASSERT_EQ(::setxattr(real.c_str(), detail::kAccessAclName, memberReads.data(), memberReads.size(), 0), 0);
        }
        ASSERT_TRUE(WriteFileSafely(page, "her page again"));
        struct stat saved {};
        ASSERT_EQ(::stat(real.c_str(), &saved), 0);
        if (mapped) {
          EXPECT_EQ(saved.st_mode & 0777 & ~c.mode, 0u) << "opened wider";
          EXPECT_EQ(AttributeOf(real, "user.tag"), "(none)");
          EXPECT_EQ(AttributeOf(real, detail::kAccessAclName), "(none)");
          EXPECT_FALSE(testsupport::AnotherUserCanRead(real)) << "he reads her page";
        } else {
          EXPECT_EQ(saved.st_mode & 0777, c.mode);
          EXPECT_EQ(AttributeOf(real, "user.tag"), "hers");
          EXPECT_EQ(AttributeOf(real, detail::kAccessAclName), c.acl ? memberReads : "(none)");
        }
        ASSERT_EQ(::unlink(real.c_str()), 0);
      }
    }
  });
}

// Her own widening (chmod 664 for her team) or an attribute she added,
// where owners are a mapping, cannot be told from another's: her page
// keeps what she knew, and she hears once which access it has now, so she
// can widen it again. Where owners are real her change is kept, unsaid.
TEST(MappedAccess, HerChangeThereIsToldWithTheAccessHerPageNowHas) {
  struct Case {
    const char* name;
    bool mapped;
    mode_t known, changed;
    const char* attribute;  // one she adds, or none
    mode_t saved;
    const char* told;  // "" for nothing said
  };
  const std::vector<Case> cases = {
      {"her chmod 664, mapped", true, 0640, 0664, nullptr, 0640, "rw-r----- (0640)"},
      {"an attribute she added, mapped", true, 0600, 0600, "user.tags", 0600, "rw------- (0600)"},
      {"nothing changed, mapped", true, 0640, 0640, nullptr, 0640, ""},
      {"her chmod 664, owners real", false, 0640, 0664, nullptr, 0664, ""},
  };
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    SCOPED_TRACE(c.name);
    // A name of its own: she hears once a run of each file, and a folder
    // removed may give its inode number to the next.
    const TempDir dir;
    const std::string page = dir / ("told" + std::to_string(index) + ".z4g");
    ASSERT_TRUE(WriteFileSafely(page, "her page"));
    ASSERT_EQ(::chmod(page.c_str(), c.known), 0);
    std::optional<SaveOptions::KnownFile> known = KnownPage(page);
    ASSERT_TRUE(known);
    ASSERT_EQ(::chmod(page.c_str(), c.changed), 0);
    if (c.attribute != nullptr && ::setxattr(page.c_str(), c.attribute, "team", 4, 0) != 0) {
      std::printf("[ skipped  ] %s: the test's file system keeps no attributes\n", c.name);
      continue;
    }
    std::optional<PlayedMapping> played;
    if (c.mapped) played.emplace();
    for (int save = 0; save < 2; ++save) {
      std::string notice;
      SaveOptions options;
      options.unchangedSince = StampOfFile(page);
      options.lastKnown = known;
      options.notice = &notice;
      ASSERT_TRUE(WriteFileSafely(page, "her page again", nullptr, options));
      struct stat saved {};
      ASSERT_EQ(::stat(page.c_str(), &saved), 0);
      EXPECT_EQ(saved.st_mode & 0777, c.saved);
      if (save == 0 && *c.told != '\0') {
        EXPECT_NE(notice.find(c.told), std::string::npos) << notice;
        EXPECT_NE(notice.find(page), std::string::npos) << notice;
      } else {
        EXPECT_EQ(notice, "") << (save == 1 ? "said once a run" : "nothing to say");
      }
      // The second save finds her page as the first left it, changed again.
      known = KnownPage(page);
      ASSERT_TRUE(known);
      ASSERT_EQ(::chmod(page.c_str(), c.changed), 0);
      if (c.attribute != nullptr) {
        ASSERT_EQ(::setxattr(page.c_str(), c.attribute, "team", 4, 0), 0);
      }
    }
  }
}

}  // namespace mapped_links_test
