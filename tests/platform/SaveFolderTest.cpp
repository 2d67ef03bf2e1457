// A save works from the folder it checked: the folders on the way are
// walked once, no link of someone else's among them is followed, and
// whatever happens to their names afterwards, the temporary and the
// rename stay in the folder that was checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/FileTrust.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "support/AccessLists.h"
#include "support/AnotherUser.h"
#include "support/FolderSince.h"
#include "support/HeldRenames.h"
#include "support/NamedTemporaries.h"
#include "support/StoppedSaves.h"
#include "support/TempDir.h"

namespace save_folder_test {

using namespace platform;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;
using Names = std::vector<std::string>;

bool WriteTo(SaveTemporary& temporary, std::string_view text) { return WriteAllTo(temporary, text); }

timespec ModifiedOf(const std::string& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mtim;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Every name of a save's temporary left anywhere below the folder.
Names TemporariesBelow(const std::string& folder) {
  Names found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (IsSaveTemporaryName(it->path().filename().string())) found.push_back(it->path().string());
  return found;
}

// A save whose folder is renamed, or swapped for a link of the user's own
// to another folder, while it writes: the temporary and the finished file
// stay in the folder the save walked to; the folder now at that name is
// never written.
TEST(SaveFolder, WhatHappensToTheFolderNamesMeanwhileNeverMovesTheSave) {
  struct Case {
    const char* name;
    bool linkInItsPlace;  // else another folder
  };
  const std::vector<Case> cases = {
      {"renamed, another folder put there", false},
      {"renamed, the user's link to another folder put there", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string pages = dir / "pages", moved = dir / "moved", other = dir / "other";
    ASSERT_TRUE(std::filesystem::create_directory(pages));
    ASSERT_TRUE(std::filesystem::create_directory(other));
    WriteText(pages + "/page.z4g", "old page");
    const timespec otherBefore = ModifiedOf(other);
    ASSERT_TRUE(SaveFileSafely(pages + "/page.z4g", [&](SaveTemporary& temporary) {
      EXPECT_EQ(::rename(pages.c_str(), moved.c_str()), 0);
      if (c.linkInItsPlace)
        EXPECT_EQ(::symlink(other.c_str(), pages.c_str()), 0);
      else
        EXPECT_TRUE(std::filesystem::create_directory(pages));
      EXPECT_EQ(ListDirectory(moved).size(), testsupport::MakesUnnamedFiles(moved) ? 1u : 2u)
          << "the page, and the temporary where it has a name";
      return WriteTo(temporary, "new page");
    }));
    EXPECT_EQ(ReadText(moved + "/page.z4g"), "new page");
    EXPECT_EQ(ListDirectory(moved), Names{"page.z4g"}) << "no temporary left";
    EXPECT_TRUE(ListDirectory(other).empty());
    EXPECT_TRUE(SameTime(ModifiedOf(other), otherBefore)) << "nothing was made there, even for a moment";
    if (!c.linkInItsPlace) {
      EXPECT_TRUE(ListDirectory(pages).empty());
    }
  }
}

// The system calls by which a save looks a name up in a folder (or
// changes what lies at one): the moments at which what another user did to
// a folder on the way can be seen.
constexpr std::initializer_list<long> kNameCalls = {
    // opened or looked at
    __NR_open, __NR_openat, __NR_openat2, __NR_creat, __NR_stat, __NR_lstat, __NR_newfstatat, __NR_statx, __NR_access,
    __NR_faccessat, __NR_faccessat2, __NR_readlink, __NR_readlinkat, __NR_chdir, __NR_name_to_handle_at,
    // made, removed or renamed
    __NR_mkdir, __NR_mkdirat, __NR_mknodat, __NR_link, __NR_linkat, __NR_symlink, __NR_symlinkat, __NR_unlink,
    __NR_unlinkat, __NR_rmdir, __NR_rename, __NR_renameat, __NR_renameat2, __NR_truncate,
    // given access or attributes
    __NR_chmod, __NR_fchmodat, __NR_chown, __NR_lchown, __NR_fchownat, __NR_utimensat, __NR_getxattr, __NR_lgetxattr,
    __NR_setxattr, __NR_lsetxattr, __NR_listxattr, __NR_llistxattr, __NR_removexattr, __NR_lremovexattr};

// Another user who may write the folder above the page's (a shared area)
// swaps a folder on the way for a link of theirs to a private folder of
// the saver's while the saver saves. A save either writes into the folder
// it walked to or is refused; the private folder is never written, and no
// temporary is left anywhere. The moments are made certain: every call by
// which a save looks a name up is held (a seccomp filter hands it to this
// test first), and save after save the swap lands at each of them in turn,
// once to stay until the save ends, once for that one call alone; the
// first lands before the save's walk begins, so the link is met there.
TEST(SaveFolder, AFolderOnTheWaySwappedForAnotherUsersLinkIsNeverFollowed) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  struct Case {
    const char* name;
    const char* swapped;  // the folder the other user swaps, below "shared"
    const char* page;     // the page, below "shared"
  };
  const std::vector<Case> cases = {
      {"the page's folder", "pages", "pages/page.z4g"},
      {"the folder above it", "team", "team/pages/page.z4g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);  // the other user may pass through
    const std::string shared = dir / "shared", mine = dir / "private";
    ASSERT_TRUE(std::filesystem::create_directories(shared + "/team/pages"));
    ASSERT_TRUE(std::filesystem::create_directory(shared + "/pages"));
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);  // others may write it, not sticky
    // The saver's private folder, with a folder of the page's name in it.
    ASSERT_TRUE(std::filesystem::create_directories(mine + "/pages"));
    ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
    const timespec mineBefore = ModifiedOf(mine), innerBefore = ModifiedOf(mine + "/pages");
    const std::string page = shared + "/" + c.page;
    WriteText(page, "old page");
    const std::string swapped = shared + "/" + c.swapped, away = swapped + ".away";
    const std::string leadsTo = std::string(c.swapped) == "team" ? mine : mine + "/pages";

    // The other user swaps when told ('s': his link in the folder's place;
    // 'b': the folder back), and says when it is done.
    int ask[2], done[2];
    ASSERT_EQ(::pipe(ask), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      ::close(ask[1]);
      ::close(done[0]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(testsupport::kAnotherUser) != 0 ||
          ::setuid(testsupport::kAnotherUser) != 0)
        ::_exit(3);
      for (char asked = 0; ::read(ask[0], &asked, 1) == 1;) {
        const bool swappedNow = asked == 's' ? ::rename(swapped.c_str(), away.c_str()) == 0 &&
                                                   ::symlink(leadsTo.c_str(), swapped.c_str()) == 0
                                             : ::unlink(swapped.c_str()) == 0 &&
                                                   ::rename(away.c_str(), swapped.c_str()) == 0;
        const char answer = swappedNow ? 'y' : 'n';
        if (::write(done[1], &answer, 1) != 1) ::_exit(4);
      }
      ::_exit(0);
    }
    ::close(ask[0]);
    ::close(done[1]);
    std::atomic<int> swapsFailed{0};
    const auto swap = [&](char what) {
      char answer = 0;
      if (::write(ask[1], &what, 1) != 1 || ::read(done[0], &answer, 1) != 1 || answer != 'y') ++swapsFailed;
    };

    // The saves, on a thread of their own whose name calls are held: the
    // swap lands before held call `landAt` of the save, and goes back before
    // the next one where `oneCall`, else once the save has ended.
    std::atomic<int> listener{-2}, landAt{-1}, calls{0};
    std::atomic<bool> oneCall{false}, in{false}, finished{false};
    int saved = 0, refused = 0, landed = 0;
    std::thread saver([&] {
      const int fd = testsupport::HoldSystemCallsOfThisThread(kNameCalls);
      listener = fd;
      if (fd < 0) {
        finished = true;
        return;
      }
      for (const bool one : {false, true})
        for (int at = 0;; ++at) {
          landAt = at;
          oneCall = one;
          calls = 0;
          SaveRefusal refusal = SaveRefusal::kNone;
          SaveOptions options;
          options.refusal = &refusal;
          const bool ok = SaveFileSafely(page, [&](SaveTemporary& temporary) {
            return WriteTo(temporary, "page " + std::to_string(at));
          }, nullptr, options);
          landAt = -1;
          if (in) {
            swap('b');
            in = false;
          }
          saved += ok ? 1 : 0;
          refused += refusal == SaveRefusal::kForeignLink ? 1 : 0;
          // A save that ended before its call `at`: the swap has landed at
          // every moment of a save.
          if (calls <= at) break;
          ++landed;
        }
      finished = true;
    });
    while (listener == -2) std::this_thread::yield();
    if (listener >= 0) {
      testsupport::AnswerHeldCalls(listener, finished, [&](const seccomp_data&) {
        const int call = calls++;
        if (call == landAt && !in) {
          swap('s');
          in = true;
        } else if (oneCall && call == landAt + 1 && in) {
          swap('b');
          in = false;
        }
      });
      ::close(listener);
    }
    saver.join();
    ::close(ask[1]);
    ASSERT_EQ(::waitpid(swapper, nullptr, 0), swapper);
    ::close(done[0]);
    if (listener < 0) GTEST_SKIP() << "the system hands no system call to another thread";
    std::printf("[   info   ] %s: the swap landed at %d moments, %d saves saved, %d refused\n", c.name, landed, saved,
                refused);
    EXPECT_EQ(swapsFailed, 0) << "the other user's swaps";
    EXPECT_GT(landed, 0);
    EXPECT_GT(saved, 0);
    EXPECT_GT(refused, 0) << "the swap was seen";
    EXPECT_EQ(ListDirectory(mine), Names{"pages"});
    EXPECT_TRUE(ListDirectory(mine + "/pages").empty());
    EXPECT_TRUE(SameTime(ModifiedOf(mine), mineBefore) && SameTime(ModifiedOf(mine + "/pages"), innerBefore))
        << "nothing was made in the private folder, even for a moment";
    EXPECT_EQ(TemporariesBelow(dir.Path()), Names{});
    EXPECT_NE(ReadText(page), "old page");
  }
}

// A save told which folder the file was read from writes only into that
// folder: one that replaced it at the name (another folder, or a link of
// the user's own to another folder) is left alone and the save refused as
// changed on disk. The folder's stamp is the one a save reaches, through
// the user's own link at the file's name too.
TEST(SaveFolder, AFolderNoLongerTheOneReadFromIsLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(const std::string& pages, const std::string& other)> replace;
    bool written;
  };
  const std::vector<Case> cases = {
      {"the same folder", [](const std::string&, const std::string&) {}, true},
      {"another folder at its name",
       [](const std::string& pages, const std::string&) {
         std::filesystem::rename(pages, pages + ".old");
         std::filesystem::create_directory(pages);
       },
       false},
      {"a link of the user's to another folder",
       [](const std::string& pages, const std::string& other) {
         std::filesystem::rename(pages, pages + ".old");
         std::filesystem::create_directory_symlink(other, pages);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string pages = dir / "pages", other = dir / "other", page = pages + "/page.z4g";
    ASSERT_TRUE(std::filesystem::create_directory(pages));
    ASSERT_TRUE(std::filesystem::create_directory(other));
    WriteText(pages + "/real.z4g", "the page");
    ASSERT_EQ(::symlink("real.z4g", page.c_str()), 0);  // the user's own link at the name
    const std::optional<FolderStamp> read = StampOfFolderHolding(page);
    ASSERT_TRUE(read);
    struct stat folder {};
    ASSERT_EQ(::stat(pages.c_str(), &folder), 0);
    EXPECT_TRUE(read->device == folder.st_dev && read->inode == folder.st_ino);
    c.replace(pages, other);
    SaveRefusal refusal = SaveRefusal::kNone;
    FolderStamp written{};
    SaveOptions options;
    options.folderSince = read;
    options.refusal = &refusal;
    options.writtenFolder = &written;
    errno = 0;
    EXPECT_EQ(WriteFileSafely(page, "this page", nullptr, options), c.written);
    if (c.written) {
      EXPECT_EQ(ReadText(pages + "/real.z4g"), "this page");
      EXPECT_EQ(written, *read);
      continue;
    }
    EXPECT_EQ(refusal, SaveRefusal::kChangedOnDisk);
    EXPECT_EQ(errno, ESTALE);
    EXPECT_TRUE(ListDirectory(other).empty());
    EXPECT_TRUE(ListDirectory(pages).empty());
    EXPECT_EQ(ReadText(pages + ".old/real.z4g"), "the page");
  }
}

// A folder removed and made again at its name is another folder, though
// the file system may give it the old one's inode number (ext4 does at
// once): its birth time tells them apart. A save told the folder the page
// was read from writes nothing into the new one, here another user's open
// to all, and refuses as changed on disk (the window then asks).
TEST(SaveFolder, AFolderMadeAgainAtItsNameIsAnotherFolder) {
  TempDir dir;
  const std::string pages = dir / "pages", page = pages + "/page.z4g";
  ASSERT_TRUE(std::filesystem::create_directory(pages));
  WriteText(page, "the page");
  const std::optional<FolderStamp> read = StampOfFolderHolding(page);
  ASSERT_TRUE(read);
  struct stat before {}, now {};
  ASSERT_EQ(::stat(pages.c_str(), &before), 0);
  bool sameInode = false;
  // Later than the page was read, as the user's next save comes; then made
  // again at once, before anything else on the machine takes the number.
  ::usleep(20000);
  for (int tries = 0; tries < 200 && !sameInode; ++tries) {
    std::filesystem::remove_all(pages);
    ASSERT_TRUE(std::filesystem::create_directory(pages));
    ASSERT_EQ(::stat(pages.c_str(), &now), 0);
    sameInode = now.st_ino == before.st_ino && now.st_dev == before.st_dev;
  }
  if (!sameInode) GTEST_SKIP() << "this file system gives a folder made again another inode number";
  if (testsupport::CanPlayAnotherUser()) {
    ASSERT_EQ(::chown(pages.c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0);
  }
  ASSERT_EQ(::chmod(pages.c_str(), 0777), 0);
  const std::optional<FolderStamp> again = StampOfFolderHolding(page);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->inode, read->inode);
  EXPECT_FALSE(*again == *read) << "the same inode number, another folder";
  const testsupport::FolderSinceSave save = testsupport::SaveIntoFolderSince(page, *read);
  EXPECT_FALSE(save.saved);
  EXPECT_EQ(save.refusal, SaveRefusal::kChangedOnDisk);
  EXPECT_TRUE(ListDirectory(pages).empty()) << "nothing written into the new folder";
}

// The links met on the way to a save's folder, as a user who is not root
// (the other user here) meets them: the system's own links (root's, in
// folders of root's) and the user's own are followed; a link of anyone
// else's is not, even where the system's protected-links rule would follow
// it (outside sticky folders everyone may write), nor root's in a folder
// others may write. Nothing is written where a refused link leads.
TEST(SaveFolder, OnlyTheUsersAndTheFolderOwnersLinksAreFollowedOnTheWay) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play other users";
  constexpr uid_t kThirdUser = testsupport::kAnotherUser - 1;
  struct Case {
    const char* name;
    uid_t linkOwner;
    mode_t folderMode;  // of the folder of root's holding the link
    gid_t folderGroup;
    bool followed;
  };
  const uid_t saver = testsupport::kAnotherUser;
  const std::vector<Case> cases = {
      {"root's link in a folder of root's", 0, 0755, 0, true},
      {"the saver's own link in a folder of root's", saver, 0755, 0, true},
      {"a third user's link in a folder of root's", kThirdUser, 0755, 0, false},
      {"a third user's link in a folder of root's a group may write", kThirdUser, 0775, testsupport::kSharedGroup,
       false},
      {"root's link in a folder of root's everyone may write", 0, 0777, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    // The saver's own folder, where the link leads.
    const std::string target = dir / "target", links = dir / "links", hop = links + "/hop";
    ASSERT_TRUE(std::filesystem::create_directory(target));
    ASSERT_EQ(::chown(target.c_str(), saver, saver), 0);
    ASSERT_TRUE(std::filesystem::create_directory(links));
    ASSERT_EQ(::chown(links.c_str(), 0, c.folderGroup), 0);
    ASSERT_EQ(::chmod(links.c_str(), c.folderMode), 0);
    ASSERT_EQ(::symlink(target.c_str(), hop.c_str()), 0);
    ASSERT_EQ(::lchown(hop.c_str(), c.linkOwner, c.linkOwner), 0);
    const bool asExpected = testsupport::RunAsAnotherUser([&] {
      SaveRefusal refusal = SaveRefusal::kNone;
      SaveOptions options;
      options.refusal = &refusal;
      const bool saved = WriteFileSafely(hop + "/page.z4g", "the page", nullptr, options);
      return saved == c.followed && (saved || refusal == SaveRefusal::kForeignLink);
    });
    EXPECT_TRUE(asExpected);
    EXPECT_EQ(ListDirectory(target), c.followed ? Names{"page.z4g"} : Names{});
  }
}

// A save killed while it writes leaves its temporary, which carries no
// mark: its record names it and its inode number, and the next save in
// that folder removes it. A file of the user's at a name of that form
// stays, and so does one someone put at the killed save's name (another
// file: not the one recorded).
TEST(SaveFolder, TheNextSaveRemovesTheTemporaryOfAKilledSaveByItsRecord) {
  const testsupport::OwnSaveRecords records;
  struct Case {
    const char* name;
    bool replaced;  // another file of the user's put at the temporary's name
  };
  for (const Case& c : {Case{"as the save left it", false}, Case{"another file at its name", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir / "page.z4g";
    WriteText(target, "the saved page");
    testsupport::StoppedSaves killed;
    const std::string left = killed.Start(target);
    ASSERT_FALSE(left.empty());
    killed.KillAll();
    EXPECT_EQ(testsupport::AttributeOf(dir / left, "user.pennet.save"), "(none)") << "no mark on the file";
    if (c.replaced) {
      // Made while the temporary still holds its inode: another number.
      WriteText(dir / "elsewhere", "the user's own words");
      ASSERT_EQ(::rename((dir / "elsewhere").c_str(), (dir / left).c_str()), 0);
    }
    WriteText(dir / ".notes.z4g.Ab12Cd.tmp", "the user's");

    ASSERT_TRUE(WriteFileSafely(dir / "picture.png", "a picture"));
    Names expected{".notes.z4g.Ab12Cd.tmp", "page.z4g", "picture.png"};
    if (c.replaced) expected.push_back(left);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListDirectory(dir.Path()), expected);
    EXPECT_EQ(ReadText(dir / ".notes.z4g.Ab12Cd.tmp"), "the user's");
    EXPECT_EQ(ReadText(target), "the saved page");
  }
}

// A folder of hers (0755, of her private group) whose ACL gives another
// user write, or a group with other members (a team), shows 0775 in its
// bits alone: a link of hers at the page's name there is not followed, as
// in a folder anyone else may write, and what it leads to is left as it
// is; without the entry, or with one that gives write to her own private
// group alone, it is followed.
TEST(SaveFolder, ALinkAtTheNameIsNotFollowedWhereTheFoldersAclLetsAnotherUserWrite) {
  if (!testsupport::CanPlayAnotherUser() || !IsPrivateGroup(::getegid(), ::geteuid()))
    GTEST_SKIP() << "needs root, of a group of its own, to give a folder an ACL entry for another user";
  using namespace testsupport;
  struct Case {
    const char* name;
    std::vector<AclEntry> entries;  // between the owner's and the owning group's; none: no ACL
    bool followed;
  };
  const std::vector<Case> cases = {
      {"no entry", {}, true},
      {"an entry giving another user write", {{kAclUser, 7, kAnotherUser}}, false},
      {"an entry giving a team write", {{kAclGroup, 7, kSharedGroup}}, false},
      {"an entry giving her own group write", {{kAclGroup, 7, ::getegid()}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string pages = dir / "pages", taxes = dir / "taxes.txt";
    ASSERT_TRUE(std::filesystem::create_directory(pages));
    ASSERT_EQ(::chmod(pages.c_str(), 0755), 0);
    WriteText(taxes, "her taxes");
    ASSERT_EQ(::symlink(taxes.c_str(), (pages + "/page.z4g").c_str()), 0);
    if (!c.entries.empty()) {
      std::vector<AclEntry> entries = {{kAclUserObj, 7}};
      // The system's order: named users before the owning group, named
      // groups after it.
      for (const AclEntry& e : c.entries)
        if (e.tag == kAclUser) entries.push_back(e);
      entries.push_back({kAclGroupObj, 5});
      for (const AclEntry& e : c.entries)
        if (e.tag == kAclGroup) entries.push_back(e);
      entries.push_back({kAclMask, 7});
      entries.push_back({kAclOther, 5});
      const std::string acl = AclValue(entries);
      if (::setxattr(pages.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no ACL";
      struct stat shown {};
      ASSERT_EQ(::stat(pages.c_str(), &shown), 0);
      EXPECT_EQ(shown.st_mode & 0777, 0775u) << "the entry shows in the group's bits";
    }
    SaveRefusal refusal = SaveRefusal::kNone;
    SaveOptions options;
    options.refusal = &refusal;
    EXPECT_EQ(WriteFileSafely(pages + "/page.z4g", "her page", nullptr, options), c.followed);
    EXPECT_EQ(refusal, c.followed ? SaveRefusal::kNone : SaveRefusal::kForeignLink);
    EXPECT_EQ(ReadText(taxes), c.followed ? "her page" : "her taxes");
  }
}

}  // namespace save_folder_test
