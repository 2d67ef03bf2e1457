// A save's one temporary on the file systems users keep pages on, each
// mounted from an image in the test's own folder. Where the file system
// makes files without a name (tmpfs, ext4, btrfs), no name appears beside
// the page until its content is whole, and a save killed while it writes
// leaves nothing. Where it cannot (FUSE, as FAT and NFS), the temporary is
// named from the start, and a killed save's is swept by the next start only
// while it proves to be that very file: where nothing tells files apart,
// while it is still empty. And a file of hers that took a removed
// temporary's inode number and its name is never taken for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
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
      if (!WriteAllTo(temporary.Descriptor(), piece)) return false;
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

// A save on a FUSE mount (FAT through fusefat; a folder whose files show as
// the user's through bindfs), where nothing tells one file from another
// that later took its inode number: a killed save's temporary that holds
// part of the page is left, with its record, however often the program
// starts; one killed before it wrote anything goes with the next start.
TEST(SaveTemporary, OnAFuseMountTheNextStartSweepsATemporaryOnlyWhileItIsEmpty) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to mount";
  int mounted = 0;
  for (const bool fat : {true, false}) {
    SCOPED_TRACE(fat ? "FAT through fusefat" : "bindfs");
    const testsupport::OwnSaveRecords records;
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    std::optional<LoopMount> fatMount;
    std::optional<testsupport::OwnerForcingMount> bound;
    std::string folder;
    if (fat) {
      fatMount.emplace(FileSystemKind::kFat, dir.Path());
      if (!fatMount->Mounted()) {
        std::printf("[ skipped  ] FAT: %s\n", fatMount->Reason().c_str());
        continue;
      }
      folder = fatMount->Path();
    } else {
      bound.emplace(dir.Path());
      if (!bound->Mounted()) {
        std::printf("[ skipped  ] bindfs: %s\n", bound->Reason().c_str());
        continue;
      }
      folder = bound->Path();
    }
    ++mounted;
    ASSERT_FALSE(testsupport::MakesUnnamedFiles(folder));
    const std::string page = folder + "/page.z4g";
    WriteText(page, "the old page");
    testsupport::StoppedSaves killed;
    const std::string written = killed.Start(page);
    ASSERT_FALSE(written.empty());
    killed.KillAll();
    std::string empty;
    testsupport::KillWhenReady([&](int ready) {
      SaveFileSafely(page, [&](SaveTemporary&) {
        testsupport::SayReady(ready);
        for (;;) ::pause();
        return true;
      });
    });
    for (const std::string& name : ListDirectory(folder))
      if (IsSaveTemporaryName(name) && name != written) empty = name;
    ASSERT_FALSE(empty.empty());
    ASSERT_EQ(records.Records().size(), 2u);
    RemoveKilledSaves();
    RemoveKilledSaves();
    EXPECT_EQ(ListDirectory(folder), (Names{written, "page.z4g"}));
    EXPECT_EQ(ReadText(folder + "/" + written), "half a fi");
    EXPECT_EQ(records.Records().size(), 1u) << "the record of what is left stays";
  }
  if (mounted == 0) GTEST_SKIP() << "no FUSE mount could be made here";
}

// A killed save's temporary in a team folder, removed by another member,
// whose inode number went to a new file of hers that he renamed to the
// recorded name: the next start keeps her file, on ext4 with birth times
// (what tells them apart: the birth time, and the generation number) and
// without (the generation number). A killed save's temporary left as it was
// goes.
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
    const std::string left = killed.Start(team + "/page.z4g"), kept = killed.Start(team + "/other.z4g");
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(kept.empty());
    killed.KillAll();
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
    EXPECT_FALSE(FileExists(team + "/" + kept)) << "the other killed save's temporary went";
  }
  if (tried == 0) GTEST_SKIP() << "no ext4 could be mounted here";
}

}  // namespace save_temporary_test
