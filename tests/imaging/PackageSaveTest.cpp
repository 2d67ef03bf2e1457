// A package saved as its members are made: each member's bytes go straight
// into the one temporary in the package's folder, in the package's order,
// whatever pieces its writer makes them in; a member that is a package
// itself is written in place. The save needs the user's own places for
// nothing, needs room on the package's own disk alone, and leaves the
// package as it was when a member cannot be made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "imaging/ImageFiles.h"
#include "imaging/ImagingResult.h"
#include "imaging/archive/SArchiver.h"
#include "imaging/detail/SafeSave.h"
#include "imaging/gif/GifWriter.h"
#include "platform/drawing/Image.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/SaveSweep.h"
#include "support/AnotherUser.h"
#include "support/KilledChild.h"
#include "support/LeftBehind.h"
#include "support/LoopMounts.h"
#include "support/PrivateMounts.h"
#include "support/StoppedSaves.h"
#include "support/TempDir.h"

namespace package_save_test {

using imaging_test::FileMap;
using testsupport::ReadText;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteText;
using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 8> kCallerBytes{6, 0, 0, 0, 1, 0, 0, 0};

// Bytes that deflate little, as a photograph's PNG does.
std::string Incompressible(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// A member whose writer hands its bytes over in pieces of the sizes given,
// over and over.
imaging::ArcMember InPieces(const std::string& name, std::string bytes, std::vector<std::size_t> pieces) {
  imaging::ArcMember member;
  member.name = name;
  member.write = [bytes = std::move(bytes), pieces = std::move(pieces)](platform::File& out) {
    for (std::size_t at = 0, k = 0; at < bytes.size(); ++k) {
      const std::size_t n = std::min(pieces[k % pieces.size()], bytes.size() - at);
      out.Write(bytes.data() + at, n);
      at += n;
    }
    return 0;
  };
  return member;
}

std::set<std::string> MembersOf(const std::string& package) {
  imaging::ArcPackage opened;
  std::set<std::string> names;
  if (opened.Open(package) != 0) return {"(no package)"};
  for (const imaging::PackageEntry& entry : opened.Entries()) names.insert(entry.name);
  return names;
}

// The members of the folder's files, written in pieces of 1, 7 and 65536
// bytes, make the very package the folder's packing makes of the files,
// byte for byte: on either side of the size deflated whole, an empty one,
// thumbnails first; stored too.
TEST(PackageSave, MembersMadeInPiecesPackAsTheirFilesDo) {
  const auto bound = static_cast<std::size_t>(imaging::kArcWholeDeflateLimit);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"thumb2.txt", "a title"},          {"thumb1.txt", ""},
      {"image3_.PNG", Incompressible(bound + 1, 1)},
      {"data1_.Z4T", std::string(bound, 'z')},
      {"sdoc.Z4G", Incompressible(70000, 2)}, {"empty.bin", ""}};
  for (const bool store : {false, true}) {
    SCOPED_TRACE(store ? "stored" : "deflated");
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir / "in"));
    std::vector<imaging::ArcMember> members;
    for (const auto& [name, bytes] : files) {
      WriteText(dir / ("in/" + name), bytes);
      members.push_back(InPieces(name, bytes, {1, 7, 65536}));
    }
    ASSERT_EQ(imaging::ArcPackFolderToFile(dir / "in", dir / "folder.z4g", kCallerBytes, store), 0);
    ASSERT_EQ(imaging::ArcPackMembersToFile(dir / "made.z4g", std::move(members), kCallerBytes, store), 0);
    EXPECT_TRUE(ReadText(dir / "made.z4g") == ReadText(dir / "folder.z4g"));
  }
}

// While its members are made, the package's folder holds nothing but the
// package it replaces where the file system makes files without a name
// (here), the temporary folder nothing at all, and the cache home the
// save's record alone; a member that is a package itself lies in the
// package as it was written, stored, and opens as a package of its own.
TEST(PackageSave, TheMembersGoStraightIntoTheOneTemporary) {
  TempDir dir, temp, cache;
  const ScopedEnv tmpdir("TMPDIR", temp.Path()), cacheHome("XDG_CACHE_HOME", cache.Path());
  const std::string page = dir / "page.z4g";
  WriteText(page, "the old package");
  std::vector<std::vector<std::string>> seen;
  const auto look = [&] {
    seen.push_back(platform::ListDirectory(dir.Path()));
    const std::vector<std::string> left = testsupport::LeftBehind(temp.Path());
    seen.back().insert(seen.back().end(), left.begin(), left.end());
    for (const std::string& cached : testsupport::LeftBehind(cache.Path()))
      if (!(cache / "pennet/saves").starts_with(cached) && !cached.starts_with(cache / "pennet/saves/"))
        seen.back().push_back(cached);
  };
  std::vector<imaging::ArcMember> members;
  members.push_back(imaging::ArcBytesMember("sdoc.Z4G", "the page stream"));
  imaging::ArcMember picture = InPieces("image1_.PNG", Incompressible(300000, 3), {4096});
  picture.write = [write = picture.write, &look](platform::File& out) {
    look();
    return write(out);
  };
  members.push_back(std::move(picture));
  imaging::ArcMember scene;
  scene.name = "data2_.Z4T";
  scene.package = true;
  scene.write = [&look](platform::File& out) {
    look();
    std::vector<imaging::ArcMember> inner;
    inner.push_back(imaging::ArcBytesMember("thumb1.txt", "a figure"));
    inner.push_back(InPieces("data.Z4T", Incompressible(200000, 5), {12000}));
    return imaging::ArcWriteMembers(out, std::move(inner), {0xFF, 0xFF, 0xFF, 0x9B, 0, 0, 0, 5}, false);
  };
  members.push_back(std::move(scene));
  ASSERT_EQ(imaging::ArcPackMembersToFile(page, std::move(members), kCallerBytes, false), 0);
  ASSERT_EQ(seen.size(), 2u);
  for (const std::vector<std::string>& names : seen) EXPECT_EQ(names, std::vector<std::string>{"page.z4g"});
  EXPECT_EQ(platform::ListDirectory(dir.Path()), std::vector<std::string>{"page.z4g"});
  EXPECT_TRUE(testsupport::LeftBehind(temp.Path()).empty());

  imaging::ArcPackage package;
  ASSERT_EQ(package.Open(page), 0);
  EXPECT_EQ(MembersOf(page), (std::set<std::string>{"data2_.Z4T", "image1_.PNG", "sdoc.Z4G"}));
  const imaging::PackageEntry* inner = package.Find("data2_.Z4T");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->compressed, 0) << "stored as it was written";
  EXPECT_EQ(package.Find("image1_.PNG")->compressed, 1);
  std::string innerBytes;
  ASSERT_GT(package.ExtractToBytes(*inner, innerBytes), 0);
  imaging::ArcPackage scenePackage;
  ASSERT_EQ(scenePackage.OpenBytes(innerBytes, "data2_.Z4T"), 0);
  ASSERT_NE(scenePackage.Find("data.Z4T"), nullptr);
  std::string records;
  ASSERT_GT(scenePackage.ExtractToBytes(*scenePackage.Find("data.Z4T"), records), 0);
  EXPECT_TRUE(records == Incompressible(200000, 5));
  std::string pictureBytes;
  ASSERT_GT(package.ExtractToBytes(*package.Find("image1_.PNG"), pictureBytes), 0);
  EXPECT_TRUE(pictureBytes == Incompressible(300000, 3));
}

// A page's save killed on a FUSE mount, where nothing the file system
// keeps tells its temporary from another file later at its name: killed
// while any member is made, its temporary still begins with what its save
// put there first, not with the package's header (written last of all),
// and the next start removes it. Killed once the package is whole, header
// and all, but before it took the page's place, the temporary is the whole
// package, which nothing proves the save's rather than a page of hers
// moved there: it stays, and opens, and its record with it while the mount
// shows it hers (fusefat shows every file as root's, to a plain user
// another's). The page stays as it was either way.
TEST(PackageSave, OnAFuseMountAKilledSavesTemporaryGoesUntilItsHeaderIsWritten) {
  constexpr int kMembers = 3;
  const int mounted = testsupport::OnEachFuseMount([&](const std::string& folder) {
    for (int killedAt = 0; killedAt <= kMembers; ++killedAt) {
      SCOPED_TRACE(killedAt == kMembers ? "once the package was whole" : "while a member was made");
      SCOPED_TRACE(killedAt);
      const testsupport::OwnSaveRecords records;
      const std::string page = folder + "/page" + std::to_string(killedAt) + ".z4g";
      WriteText(page, "the old page");
      testsupport::KillWhenReady([&](int ready) {
        std::vector<imaging::ArcMember> members;
        for (int m = 0; m < kMembers; ++m) {
          imaging::ArcMember member = InPieces("image" + std::to_string(m) + ".PNG", Incompressible(100000, m), {4096});
          member.write = [write = member.write, m, killedAt, ready](platform::File& out) {
            if (m == killedAt) {
              testsupport::SayReady(ready);
              for (;;) ::pause();
            }
            return write(out);
          };
          members.push_back(std::move(member));
        }
        if (killedAt < kMembers) {
          imaging::ArcPackMembersToFile(page, std::move(members), kCallerBytes, false);
          return;
        }
        platform::SaveOptions options;
        options.headWrittenLast = true;
        imaging::detail::SaveThroughFile(page, [&](platform::File& file) {
          imaging::ArcWriteMembers(file, std::move(members), kCallerBytes, false);
          testsupport::SayReady(ready);
          for (;;) ::pause();
          return false;
        }, options);
      });
      std::string left;
      for (const std::string& name : platform::ListDirectory(folder))
        if (platform::IsSaveTemporaryName(name)) left = folder + "/" + name;
      ASSERT_FALSE(left.empty());
      ASSERT_EQ(records.Records().size(), 1u);
      platform::RemoveKilledSaves();
      EXPECT_EQ(ReadText(page), "the old page");
      if (killedAt < kMembers) {
        EXPECT_FALSE(platform::FileExists(left));
        EXPECT_TRUE(records.Records().empty());
      } else {
        EXPECT_EQ(MembersOf(left), (std::set<std::string>{"image0.PNG", "image1.PNG", "image2.PNG"}));
        struct stat shown {};
        ASSERT_EQ(::stat(left.c_str(), &shown), 0);
        EXPECT_EQ(records.Records().size(), shown.st_uid == ::geteuid() ? 1u : 0u);
        ASSERT_EQ(::unlink(left.c_str()), 0);
      }
    }
  });
  if (mounted == 0) GTEST_SKIP() << "no FUSE mount could be made here";
}

// A member that cannot be made (its writer's code, the disk refusing its
// bytes), a name that cannot be a member or two names alike but for case:
// the package is left as it was and nothing of the save's stays beside it.
TEST(PackageSave, APackageThatCannotBeMadeLeavesTheOldOneAsItWas) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
    int failWith;  // the second member's writer answers this
    int expected;
  };
  const std::vector<Case> cases = {
      {"a writer's code", {"sdoc.Z4G", "image1_.PNG"}, imaging::kArcReadWriteFailed, imaging::kArcReadWriteFailed},
      {"a full disk", {"sdoc.Z4G", "image1_.PNG"}, -1000, imaging::kArcDiskFull},
      {"two names alike", {"sdoc.Z4G", "SDOC.z4g"}, 0, imaging::kArcCannotOpen},
      {"a name with a folder", {"sdoc.Z4G", "in/image1_.PNG"}, 0, imaging::kArcCannotOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string page = dir / "page.z4g";
    WriteText(page, "the old package");
    std::vector<imaging::ArcMember> members;
    members.push_back(imaging::ArcBytesMember(c.names[0], "the page stream"));
    imaging::ArcMember second;
    second.name = c.names[1];
    second.write = [&c](platform::File& out) {
      out.Write("half", 4);
      if (c.failWith == -1000) throw platform::FileError("cannot write", "page.z4g", ENOSPC);
      return c.failWith;
    };
    members.push_back(std::move(second));
    EXPECT_EQ(imaging::ArcPackMembersToFile(page, std::move(members), kCallerBytes, false), c.expected);
    EXPECT_EQ(ReadText(page), "the old package");
    EXPECT_EQ(platform::ListDirectory(dir.Path()), std::vector<std::string>{"page.z4g"});
  }
}

// A small file system in memory mounted at a folder for the test's life
// (in mounts of the test's own, testsupport::WithPrivateMounts), filled to
// its last block when asked; `more` adds options (",nr_inodes=N": no more
// than N files).
class SmallPlace {
 public:
  SmallPlace(const std::string& path, const char* size, bool fill, const std::string& more = "") : path_(path) {
    std::filesystem::create_directories(path);
    const std::string options = std::string("size=") + size + ",mode=0777" + more;
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (mounted_ && fill) {
      const std::string filler = path + "/filler";
      const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      const std::string block(65536, 'f');
      while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
      }
      while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
      }
      if (fd >= 0) ::close(fd);
    }
  }
  ~SmallPlace() {
    platform::RemoveOwnTempFolders();
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallPlace(const SmallPlace&) = delete;
  SmallPlace& operator=(const SmallPlace&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// With the temporary folder and the cache home on a disk of 10 MB that is
// full, a package of 24 MB saves under a new name and over an old one; on
// a disk of its own too small for it, the save fails for want of room and
// leaves the old package, and nothing else, there. Disks in memory in
// mounts of the test's own: no root needed.
TEST(PackageSave, ASaveNeedsRoomOnThePackagesDiskAlone) {
  TempDir dir;
  const std::string places = dir / "places", pages = dir / "pages", small = dir / "small";
  const std::optional<std::string> wrong = testsupport::WithPrivateMounts([&]() -> std::string {
    const SmallPlace full(places, "10m", true);
    if (!full.Mounted()) return "no tmpfs";
    const ScopedEnv tmpdir("TMPDIR", places), cacheHome("XDG_CACHE_HOME", places);
    std::filesystem::create_directory(pages);
    const auto bigPackage = [](const std::string& path) {
      std::vector<imaging::ArcMember> members;
      members.push_back(imaging::ArcBytesMember("sdoc.Z4G", "the page stream"));
      members.push_back(InPieces("image1_.PNG", Incompressible(std::size_t{24} << 20, 4), {1 << 20}));
      return imaging::ArcPackMembersToFile(path, std::move(members), kCallerBytes, false);
    };
    std::string said;
    const auto check = [&said](bool held, const char* what) {
      if (!held) said += std::string(what) + "\n";
    };
    check(bigPackage(pages + "/new.z4g") == 0, "a Save As to a new name failed");
    check(bigPackage(pages + "/new.z4g") == 0, "saved over failed");
    check(MembersOf(pages + "/new.z4g") == std::set<std::string>{"image1_.PNG", "sdoc.Z4G"}, "members lost");
    check(platform::ListDirectory(pages) == std::vector<std::string>{"new.z4g"}, "something beside the page");
    check(platform::ListDirectory(places) == std::vector<std::string>{"filler"}, "something in the full places");

    const SmallPlace tooSmall(small, "8m", false);
    if (!tooSmall.Mounted()) return said + "no small tmpfs";
    WriteText(small + "/page.z4g", "the old package");
    check(bigPackage(small + "/page.z4g") == imaging::kArcDiskFull, "a disk too small not said full");
    check(ReadText(small + "/page.z4g") == "the old package", "the old package changed");
    check(platform::ListDirectory(small) == std::vector<std::string>{"page.z4g"}, "something left beside it");
    return said;
  });
  if (!wrong) GTEST_SKIP() << "no mounts of a process's own here (neither root nor user namespaces)";
  EXPECT_EQ(*wrong, "");
}

// A disk with room for bytes but none for another file (every inode
// taken, as an ext4 full of small files, or an xfs full) is full as surely
// as one without room: a save under a new name and over an old package
// says so, and so do a JPEG's, a PNG's by either road (whole, and a band
// of rows at a time), a BMP's and a GIF's, and leave the old package, and
// nothing else, there. A disk in memory of the test's own, mounted where
// no one else sees it: no root needed.
TEST(PackageSave, ADiskThatCanMakeNoNewFileIsFull) {
  TempDir dir;
  const std::string place = dir / "place";
  const std::optional<std::string> wrong = testsupport::WithPrivateMounts([&]() -> std::string {
    const SmallPlace noFiles(place, "16m", false, ",nr_inodes=8");
    if (!noFiles.Mounted()) return "no tmpfs";
    WriteText(place + "/page.z4g", "the old package");
    for (int i = 0; i < 16; ++i) {
      const std::string filler = place + "/filler" + std::to_string(i);
      const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno != ENOSPC) return "a filler failed otherwise";
        break;
      }
      ::close(fd);
    }
    const std::vector<std::string> before = platform::ListDirectory(place);
    const auto save = [](const std::string& path) {
      std::vector<imaging::ArcMember> members;
      members.push_back(imaging::ArcBytesMember("sdoc.Z4G", "the page stream"));
      return imaging::ArcPackMembersToFile(path, std::move(members), kCallerBytes, false);
    };
    const platform::Image picture(8, 8, 32, true);
    const imaging::PngBandSource bands = [&](int, int, const platform::Image*& band) {
      band = &picture;
      return imaging::kResultOk;
    };
    std::string said;
    const auto expect = [&said](const char* what, int got, int full) {
      if (got != full) said += std::string(what) + " answered " + std::to_string(got) + "\n";
    };
    expect("a Save As to a new name", save(place + "/new.z4g"), imaging::kArcDiskFull);
    expect("saved over", save(place + "/page.z4g"), imaging::kArcDiskFull);
    expect("JPEG", imaging::SaveJpegWithResolution(picture, 72, place + "/page.jpg"), imaging::kResultDiskFull);
    expect("PNG", imaging::SavePngWithResolution(picture, 72, place + "/page.png"), imaging::kResultDiskFull);
    expect("PNG in bands", imaging::SavePngInBands(16, 8, 72, place + "/bands.png", bands), imaging::kResultDiskFull);
    expect("BMP", imaging::SaveBmpWithResolution(picture, 72, place + "/page.bmp"), imaging::kResultDiskFull);
    expect("GIF", imaging::SaveImageAsGif(picture, place + "/page.gif"), imaging::kGifDiskFull);
    if (ReadText(place + "/page.z4g") != "the old package") said += "the old package changed\n";
    if (platform::ListDirectory(place) != before) said += "something was left beside it\n";
    return said;
  });
  if (!wrong) GTEST_SKIP() << "no mounts of a process's own here (neither root nor user namespaces)";
  EXPECT_EQ(*wrong, "");
}

// Every name that came to be in the watched folder (made or renamed in),
// as the events tell, read without waiting.
std::vector<std::string> NamesThatCame(int watch) {
  std::vector<std::string> names;
  alignas(inotify_event) char events[64 * 1024];
  for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len > 0) names.emplace_back(event->name);
    }
  return names;
}

// A shared stick where every file is the user's, whoever made it (FAT
// mounted for her: no owners, fixed bits, no attributes; played by a bind
// mount that forces the owner), and another member's file beside her page
// (made as him where the test may play him, else as her: it shows as hers
// either way): through 500 saves nothing but one temporary a save ever
// appears beside the page, his file is neither packed nor removed, no
// record of a save is left, and the 500th save looks at no more than the
// first.
TEST(PackageSave, OnAStickWhereEveryFileIsTheUsersNothingButTheTemporaryAppears) {
  const testsupport::OwnSaveRecords records;
  TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
  const testsupport::OwnerForcingMount stick(dir.Path());
  if (!stick.Mounted()) GTEST_SKIP() << stick.Reason();
  const std::string page = stick.Path() + "/page.z4g", his = stick.Path() + "/his.txt";
  const auto writeHis = [&] {
    WriteText(his, "his notes");
    return ReadText(his) == "his notes";
  };
  ASSERT_TRUE(testsupport::CanPlayAnotherUser() ? testsupport::RunAsAnotherUser(writeHis) : writeHis());
  struct stat shown {};
  ASSERT_EQ(::stat(his.c_str(), &shown), 0);
  EXPECT_EQ(shown.st_uid, ::geteuid()) << "his file shows as the user's";
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, stick.Path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
  constexpr int kSaves = 500;
  std::int64_t firstLooks = 0, lastLooks = 0;
  for (int n = 0; n < kSaves; ++n) {
    const std::int64_t before = platform::detail::SweepLooks();
    std::vector<imaging::ArcMember> members;
    members.push_back(imaging::ArcBytesMember("sdoc.Z4G", "page " + std::to_string(n)));
    ASSERT_EQ(imaging::ArcPackMembersToFile(page, std::move(members), kCallerBytes, false), 0) << n;
    (n == 0 ? firstLooks : lastLooks) = platform::detail::SweepLooks() - before;
    std::vector<std::string> came = NamesThatCame(watch);
    ASSERT_EQ(came.size(), 2u) << "save " << n;
    EXPECT_TRUE(platform::IsSaveTemporaryName(came[0])) << came[0];
    EXPECT_EQ(came[1], "page.z4g");
  }
  ::close(watch);
  EXPECT_LE(lastLooks, firstLooks) << "the 500th save looks at no more than the first";
  EXPECT_EQ(platform::ListDirectory(stick.Path()), (std::vector<std::string>{"his.txt", "page.z4g"}));
  EXPECT_EQ(ReadText(his), "his notes");
  EXPECT_EQ(MembersOf(page), std::set<std::string>{"sdoc.Z4G"});
  EXPECT_TRUE(records.Records().empty());
}

}  // namespace package_save_test
