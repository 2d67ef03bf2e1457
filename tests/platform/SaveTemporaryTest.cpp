// A save's one temporary on the file systems users keep pages on, each
// mounted from an image in the test's own folder (tmpfs, for a plain user,
// in mounts of the test's own). Where the file system
// makes files without a name (tmpfs, ext4, btrfs), no name appears beside
// the page until its content is whole, and a save killed while it writes
// leaves nothing. Where it cannot (FUSE, as FAT and NFS), the temporary is
// named from the start, and a killed save's is swept by the next start only
// while it proves to be that very file: where nothing the file system keeps
// tells files apart, while it begins with the bytes its save put there
// first, or is still empty. And a file of hers that took a removed
// temporary's inode number and its name is never taken for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/Descriptor.h"
#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "support/AnotherUser.h"
#include "support/KilledChild.h"
#include "support/LoopMounts.h"
#include "support/NamedTemporaries.h"
#include "support/SpecialFiles.h"
#include "support/StoppedSaves.h"
#include "support/TempDir.h"

namespace save_temporary_test {

using namespace platform;
using testsupport::FileSystemKind;
using testsupport::LoopMount;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;
using Names = std::vector<std::string>;

constexpr std::initializer_list<FileSystemKind> kUnnamedKinds = {FileSystemKind::kTmpfs, FileSystemKind::kExt4,
                                                                 FileSystemKind::kBtrfs};

// A save of `pieces` pieces of 64 KiB, each handed to the file on its own
// (as a page's members are): `between` runs after each.
bool SaveInPieces(const std::string& page, int pieces, char fill, const std::function<void(int)>& between = {}) {
  return SaveFileSafely(page, [&](SaveTemporary& temporary) {
    const std::string piece(64 << 10, fill);
    for (int i = 0; i < pieces; ++i) {
      if (!WriteAllTo(temporary, piece)) return false;
      if (between) between(i);
    }
    return true;
  });
}

// What the folder's events told of its names: those that came (made or
// renamed in) in order, and those whose files were written to.
struct Told {
  Names came, written;
};
Told ReadEvents(int watch) {
  Told told;
  alignas(inotify_event) char events[64 * 1024];
  for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0) continue;
      if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) told.came.emplace_back(event->name);
      if ((event->mask & IN_MODIFY) != 0) told.written.emplace_back(event->name);
    }
  return told;
}

// Whether the events tell of bytes written to a name someone could open:
// the system tells of writes to a file without a name under a stand-in
// ("#" and its inode number) that names nothing in the folder.
void ExpectNoNameWritten(const std::string& folder, const Names& written) {
  for (const std::string& name : written) {
    EXPECT_FALSE(IsSaveTemporaryName(name) || name == "page.z4g" || name == "copy.z4g") << name;
    EXPECT_FALSE(FileExists(folder + "/" + name)) << name;
  }
}

// The folder's events during saves of a page of 4 MB, over an old page and
// under a new name: not one byte is written to a name in the folder; a new
// page's name is all that appears, and over an old one a temporary's name
// that is renamed over it at once. (Taking the road of a file system that
// cannot make such files, every byte would go to the temporary's name.)
TEST(SaveTemporary, NoNameAppearsBesideThePageUntilItsContentIsWhole) {
  const int mounted = testsupport::OnEachMount(kUnnamedKinds, [](FileSystemKind, const std::string& folder) {
    const std::string page = folder + "/page.z4g", copy = folder + "/copy.z4g";
    WriteText(page, "the old page");
    const Descriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch.IsOpen());
    ASSERT_GE(::inotify_add_watch(watch.Get(), folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY), 0);
    for (int save = 0; save < 5; ++save) {
      ASSERT_TRUE(SaveInPieces(page, 64, static_cast<char>('a' + save)));
      const Told replaced = ReadEvents(watch.Get());
      ExpectNoNameWritten(folder, replaced.written);
      ASSERT_EQ(replaced.came.size(), 2u);
      EXPECT_TRUE(IsSaveTemporaryName(replaced.came[0])) << replaced.came[0];
      EXPECT_EQ(replaced.came[1], "page.z4g");
      EXPECT_EQ(ReadText(page), std::string(std::size_t{4} << 20, static_cast<char>('a' + save)));
    }
    ASSERT_TRUE(SaveInPieces(copy, 64, 'c'));
    const Told made = ReadEvents(watch.Get());
    ExpectNoNameWritten(folder, made.written);
    EXPECT_EQ(made.came, Names{"copy.z4g"}) << "a new page takes its name, and only its name, when whole";
    Names now = ListDirectory(folder);
    std::erase(now, "lost+found");
    EXPECT_EQ(now, (Names{"copy.z4g", "page.z4g"}));
  });
  if (mounted == 0) GTEST_SKIP() << "no file system could be mounted here";
}

// A save killed (SIGKILL) while it writes leaves nothing beside the page
// there, and the page as it was: every time, at every piece.
TEST(SaveTemporary, AKilledSaveLeavesNothingBesideThePage) {
  const testsupport::OwnSaveRecords records;
  const int mounted = testsupport::OnEachMount(kUnnamedKinds, [](FileSystemKind, const std::string& folder) {
    const std::string pages = folder + "/pages", page = pages + "/page.z4g";
    ASSERT_TRUE(std::filesystem::create_directory(pages));
    WriteText(page, "the old page");
    for (int kill = 0; kill < 6; ++kill) {
      SCOPED_TRACE(kill);
      testsupport::KillWhenReady([&](int ready) {
        SaveInPieces(page, 64, 'k', [&](int piece) {
          if (piece == kill * 10) testsupport::SayReady(ready);
          ::usleep(2000);
        });
      });
      EXPECT_EQ(ListDirectory(pages), Names{"page.z4g"});
      EXPECT_EQ(ReadText(page), "the old page");
    }
  });
  if (mounted == 0) GTEST_SKIP() << "no file system could be mounted here";
}

// What lies at a name: its type, and a regular file's bytes.
struct AtName {
  mode_t type = 0;
  std::string bytes;
  bool operator==(const AtName&) const = default;
};
// Everything in the folder, by name (never opened but a regular file).
std::map<std::string, AtName> LookAtFolder(const std::string& folder) {
  std::map<std::string, AtName> seen;
  for (const std::string& name : ListDirectory(folder)) {
    struct stat status {};
    if (::lstat((folder + "/" + name).c_str(), &status) != 0) continue;
    AtName& at = seen[name];
    at.type = status.st_mode & S_IFMT;
    if (S_ISREG(status.st_mode)) at.bytes = ReadText(folder + "/" + name);
  }
  return seen;
}

bool WriteAt(const std::string& path, off_t offset, const std::string& bytes) {
  const Descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  return fd.IsOpen() && ::pwrite(fd.Get(), bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
}

// What a page's package begins with: its caller's 8 bytes, its count of
// members and where its data begins.
const std::string kPackageHeader("\x06\0\0\0\x01\0\0\0\0\0\0\x02\0\0\0\x70", 16);

// A save's temporary on a FUSE mount (FAT through fusefat; a folder whose
// files show as the user's through bindfs), where nothing the file system
// keeps tells one file from another that later took its inode number, and
// what stands at its name when the program next starts. A save whose
// writer writes the file's first bytes last (a page's) begins its
// temporary with bytes of its own, drawn at random and kept in its
// record: that file goes however much of the page it holds. Anything
// else stays, with the record while it is hers, however often the program
// starts: an empty file shown as hers (a FUSE mount's owners are a mapping,
// so it may be another member's, made after the kill: the bytes alone
// prove a file there); a file of hers moved to the name, or her bytes over its first
// ones; a link to the temporary or a FIFO, neither followed nor waited on;
// a temporary from a save that put nothing first (whose data nothing
// proves the save's). A temporary whose save wrote the page's header, its
// last write, and was killed before the rename holds the whole page, but
// nothing tells it from a page of hers moved there: it cannot be proved
// the save's, and stays for her. Where the mount shows every file as
// root's (fusefat) and the user is not root, her files there are
// another's: only the save's bytes prove one, and the record goes.
TEST(SaveTemporary, OnAFuseMountTheNextStartSweepsATemporaryOnlyWhileItIsEmptyOrBeginsWithItsSavesBytes) {
  using Meanwhile = std::function<bool(const std::string& folder, const std::string& name)>;
  const Meanwhile nothing = [](const std::string&, const std::string&) { return true; };
  // What proves what lies at the name the save's when the program starts.
  enum class Proof { kNothing, kTheSavesBytes };
  struct Case {
    const char* name;
    bool headWrittenLast;  // a page's save: its writer writes the file's first bytes last
    Meanwhile meanwhile;   // false where the mount cannot do it
    Proof proof;
  };
  const std::vector<Case> cases = {
      {"holding part of the page", true, nothing, Proof::kTheSavesBytes},
      {"emptied: killed before its save wrote anything", true,
       [](const std::string& folder, const std::string& name) {
         return ::truncate((folder + "/" + name).c_str(), 0) == 0;
       },
       Proof::kNothing},
      {"from a save whose writer wrote from the start", false, nothing, Proof::kNothing},
      {"its save's bytes with the last one changed", true,
       [](const std::string& folder, const std::string& name) {
         const std::string path = folder + "/" + name;
         const char last = ReadText(path)[kHeadWrittenLast - 1];
         return WriteAt(path, kHeadWrittenLast - 1, std::string(1, static_cast<char>(last ^ 1)));
       },
       Proof::kNothing},
      {"the page's header written: killed after the last write, before the rename", true,
       [](const std::string& folder, const std::string& name) {
         return WriteAt(folder + "/" + name, 0, kPackageHeader);
       },
       Proof::kNothing},
      {"her letter written over it, from its start", true,
       [](const std::string& folder, const std::string& name) {
         WriteText(folder + "/" + name, "her letter, sixteen bytes and more");
         return true;
       },
       Proof::kNothing},
      {"removed, and her letter moved to its name", true,
       [](const std::string& folder, const std::string& name) {
         WriteText(folder + "/letter.txt", "her letter, sixteen bytes and more");
         return ::unlink((folder + "/" + name).c_str()) == 0 &&
                ::rename((folder + "/letter.txt").c_str(), (folder + "/" + name).c_str()) == 0;
       },
       Proof::kNothing},
      {"moved away, and a link to it at its name", true,
       [](const std::string& folder, const std::string& name) {
         const std::string path = folder + "/" + name;
         return ::rename(path.c_str(), (folder + "/moved.bin").c_str()) == 0 &&
                ::symlink("moved.bin", path.c_str()) == 0;
       },
       Proof::kNothing},
      {"removed, and a FIFO at its name", true,
       [](const std::string& folder, const std::string& name) {
         const std::string path = folder + "/" + name;
         return ::unlink(path.c_str()) == 0 && ::mkfifo(path.c_str(), 0600) == 0;
       },
       Proof::kNothing},
  };
  const int mounted = testsupport::OnEachFuseMount([&](const std::string& mount) {
    ASSERT_FALSE(testsupport::MakesUnnamedFiles(mount));
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.name);
      const testsupport::OwnSaveRecords records;
      const std::string folder = mount + "/case" + std::to_string(i), page = folder + "/page.z4g";
      ASSERT_TRUE(std::filesystem::create_directory(folder));
      WriteText(page, "the old page");
      testsupport::StoppedSaves killed;
      const std::string name = killed.Start(page, c.headWrittenLast);
      ASSERT_FALSE(name.empty());
      killed.KillAll();
      ASSERT_EQ(records.Records().size(), 1u);
      if (!c.meanwhile(folder, name)) {
        std::printf("[ skipped  ] %s: this mount cannot make it\n", c.name);
        continue;
      }
      struct stat shown {};
      ASSERT_EQ(::lstat((folder + "/" + name).c_str(), &shown), 0);
      const bool hers = shown.st_uid == ::geteuid();
      const bool swept = c.proof == Proof::kTheSavesBytes;
      std::map<std::string, AtName> expected = LookAtFolder(folder);
      ASSERT_TRUE(expected.contains(name));
      if (swept) expected.erase(name);
      for (int start = 0; start < 2; ++start)
        ASSERT_TRUE(testsupport::FinishesWithin([] { RemoveKilledSaves(); }, {folder + "/" + name}))
            << "the sweep waited on what lies at the name";
      EXPECT_EQ(LookAtFolder(folder), expected);
      EXPECT_EQ(records.Records().size(), !swept && hers ? 1u : 0u)
          << "the record of what is left stays while it is hers";
    }
  });
  if (mounted == 0) GTEST_SKIP() << "no FUSE mount could be made here";
}

// A page's save killed on a FAT stick mounted through fusefat by root, as a
// desktop may mount it, where every file shows as root's and nothing tells
// files apart (no birth time, no generation; node numbers given anew at
// each mount, in the order names are looked up): its temporary goes at the
// next start, by the bytes its save put first, whoever the user is and
// however often the stick was taken out and put back meanwhile. The page
// stays as it was, and so does nothing else.
TEST(SaveTemporary, OnAFatStickAKilledPagesTemporaryGoesAtTheNextStartWhoeverSavedAndHoweverMounted) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to mount";
  struct Case {
    const char* name;
    bool plainUser;  // else root, whose the stick's files show to be
    bool mountedAgain;
  };
  int mounted = 0;
  for (const Case& c : {Case{"her own, mounted again", false, true}, Case{"a plain user's", true, false},
                        Case{"a plain user's, mounted again", true, true}}) {
    SCOPED_TRACE(c.name);
    const TempDir dir, cache;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(cache.Path().c_str(), 0711), 0);
    testsupport::LoopMount mount(FileSystemKind::kFuseFat, dir.Path());
    if (!testsupport::MountedOrSaid(mount, FileSystemKind::kFuseFat)) continue;
    ++mounted;
    // Her records in a cache home of her own.
    const std::string home = cache / "home", pages = mount.Path() + "/pages", page = pages + "/page.z4g";
    ASSERT_TRUE(std::filesystem::create_directory(home));
    if (c.plainUser) {
      ASSERT_EQ(::chown(home.c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0);
    }
    ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
    ASSERT_TRUE(std::filesystem::create_directory(mount.Path() + "/first"));
    ASSERT_TRUE(std::filesystem::create_directory(pages));
    WriteText(page, "the old page");
    struct stat before {};
    ASSERT_EQ(::stat(pages.c_str(), &before), 0);
    const auto asTheUser = [&](const std::function<bool()>& work) {
      const auto withHerCache = [&] {
        ::setenv("XDG_CACHE_HOME", home.c_str(), 1);
        return work();
      };
      if (c.plainUser) return testsupport::RunAsAnotherUser(withHerCache);
      const testsupport::ScopedEnv kept("XDG_CACHE_HOME", home);
      return work();
    };
    ASSERT_TRUE(asTheUser([&] {
      testsupport::StoppedSaves killed;
      const bool started = !killed.Start(page, true).empty();
      killed.KillAll();
      return started;
    }));
    Names left;
    for (const std::string& name : ListDirectory(pages))
      if (IsSaveTemporaryName(name)) left.push_back(name);
    ASSERT_EQ(left.size(), 1u);
    if (c.mountedAgain) {
      ASSERT_TRUE(mount.MountAgain()) << mount.Reason();
      struct stat after {};
      ASSERT_EQ(::stat(pages.c_str(), &after), 0);  // looked up first now
      EXPECT_NE(after.st_ino, before.st_ino) << "the folder's number given anew";
    }
    EXPECT_TRUE(asTheUser([] {
      RemoveKilledSaves();
      return true;
    }));
    EXPECT_EQ(ListDirectory(pages), Names{"page.z4g"});
    EXPECT_EQ(ReadText(page), "the old page");
    EXPECT_EQ(ListDirectory(home + "/pennet/saves"), Names{}) << "the record went with it";
  }
  if (mounted == 0) GTEST_SKIP() << "fusefat could not mount here";
}

// A save whose writer was to write the file's first bytes last, on the
// road where its temporary begins with the save's own bytes until then:
// a writer that writes them last saves the page it wrote, byte for byte;
// one that leaves them unwritten (a fault of the writer's) saves nothing,
// and the page stays as it was, never a page that begins with the save's
// bytes.
TEST(SaveTemporary, AWriterThatLeavesTheFirstBytesUnwrittenSavesNothing) {
  const testsupport::OwnSaveRecords records;
  const testsupport::NamedTemporaries named;
  const TempDir dir;
  const std::string page = dir / "page.z4g";
  const std::string head = "the new page's first bytes", body = ", and the rest of it";
  ASSERT_GE(head.size(), kHeadWrittenLast);
  SaveOptions options;
  options.headWrittenLast = true;
  const auto writer = [&](bool headToo) {
    return [&, headToo](SaveTemporary& temporary) {
      const std::string rest = head.substr(kHeadWrittenLast) + body;
      const int fd = temporary.Descriptor();
      const auto written = [&](const std::string& bytes, std::size_t n, std::size_t at) {
        temporary.Wrote(bytes.data(), n, static_cast<std::int64_t>(at));
        return ::pwrite(fd, bytes.data(), n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
      };
      return written(rest, rest.size(), kHeadWrittenLast) && (!headToo || written(head, kHeadWrittenLast, 0));
    };
  };
  WriteText(page, "the old page");
  std::string error;
  EXPECT_FALSE(SaveFileSafely(page, writer(false), &error, options));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadText(page), "the old page");
  EXPECT_EQ(ListDirectory(dir.Path()), Names{"page.z4g"});
  ASSERT_TRUE(SaveFileSafely(page, writer(true), nullptr, options));
  EXPECT_EQ(ReadText(page), head + body);
  EXPECT_TRUE(records.Records().empty());
}

// A killed save's temporary in a team folder, removed by another member,
// whose inode number went to a new file of hers that he renamed to the
// recorded name: the next start keeps her file, on ext4 with birth times
// (what tells them apart: the birth time, and the generation number) and
// without (the generation number). So is a copy she kept of a killed page
// save's temporary, its first bytes those its save put there, moved to its
// name: where the file system tells files apart, that alone proves a file
// the save's. A killed save's temporary left as it was goes.
TEST(SaveTemporary, AFileOfHersGivenTheTemporarysInodeAndNameIsKept) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another member";
  int tried = 0;
  for (const FileSystemKind kind : {FileSystemKind::kExt4, FileSystemKind::kExt4WithoutBirthTimes}) {
    SCOPED_TRACE(testsupport::NameOf(kind));
    const testsupport::OwnSaveRecords records;
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    const LoopMount mount(kind, dir.Path());
    if (!testsupport::MountedOrSaid(mount, kind)) continue;
    ASSERT_EQ(::chmod(mount.Path().c_str(), 0711), 0);
    const std::string team = mount.Path() + "/team";
    ASSERT_TRUE(std::filesystem::create_directory(team));
    ASSERT_EQ(::chown(team.c_str(), 0, testsupport::kSharedGroup), 0);
    ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
    testsupport::StoppedSaves killed;
    const std::string left = killed.Start(team + "/page.z4g"), kept = killed.Start(team + "/other.z4g"),
                      copied = killed.Start(team + "/third.z4g", true);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(kept.empty());
    ASSERT_FALSE(copied.empty());
    killed.KillAll();
    const std::string copy = ReadText(team + "/" + copied);
    WriteText(team + "/rescued.z4g", copy);
    ASSERT_EQ(::rename((team + "/rescued.z4g").c_str(), (team + "/" + copied).c_str()), 0);
    struct stat temporary {};
    ASSERT_EQ(::stat((team + "/" + left).c_str(), &temporary), 0);
    ASSERT_TRUE(testsupport::RunAsAnotherUser([&] { return ::unlink((team + "/" + left).c_str()) == 0; }));
    // Her next new file: it takes the freed number (ext4 gives it at once).
    std::string letter;
    for (int i = 0; i < 20 && letter.empty(); ++i) {
      const std::string made = team + "/letter" + std::to_string(i) + ".txt";
      WriteText(made, "her letter");
      struct stat status {};
      if (::stat(made.c_str(), &status) == 0 && status.st_ino == temporary.st_ino) letter = made;
    }
    if (letter.empty()) {
      std::printf("[ skipped  ] %s gave the number to none of her files\n", testsupport::NameOf(kind));
      continue;
    }
    ++tried;
    ASSERT_TRUE(testsupport::RunAsAnotherUser([&] { return ::rename(letter.c_str(), (team + "/" + left).c_str()) == 0; }));
    RemoveKilledSaves();
    EXPECT_EQ(ReadText(team + "/" + left), "her letter");
    EXPECT_EQ(ReadText(team + "/" + copied), copy);
    EXPECT_FALSE(FileExists(team + "/" + kept)) << "the other killed save's temporary went";
  }
  if (tried == 0) GTEST_SKIP() << "no ext4 could be mounted here";
}

}  // namespace save_temporary_test
