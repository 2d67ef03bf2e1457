// The room read inside a real memory cgroup, as a session's slice holds a
// program's own scope: a file's clean cache, read again and again until the
// system lists it as active, is room the system gives; the program's own
// freed blocks, which the system lists as cache too, are not. Each case runs
// in a forked child that joins the cgroup; the kernel's killer must end
// nothing there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/Memory.h"
#include "support/HonestPictures.h"
#include "support/MemoryCgroup.h"
#include "support/PictureFiles.h"
#include "support/ResidentPeak.h"
#include "support/TempDir.h"

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Exit codes a child answers with.
enum Outcome { kLived = 10, kRefused, kNotJoined, kFailed };

// Runs `work` in a child inside a fresh cgroup of `limit` bytes; answers
// its outcome, or fails the test with the reason the child ended; or why no
// cgroup could be made.
struct ChildEnd {
  std::string skipped;  // why no cgroup could be made
  int code = -1;
  long oomKills = -1;
};
ChildEnd InCgroup(std::uint64_t limit, const std::function<int()>& work) {
  ChildEnd end;
  testsupport::MemoryCgroup cgroup(limit);
  if (!cgroup.Why().empty()) {
    end.skipped = cgroup.Why();
    return end;
  }
  // Asked here first, as the program has asked long before: the child moved
  // into the cgroup must find its new limits.
  (void)platform::AvailableMemory();
  const pid_t child = ::fork();
  if (child == 0) {
    if (!cgroup.Join()) ::_exit(kNotJoined);
    ::_exit(work());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return end;
  if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
  else ADD_FAILURE() << "the child was ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  end.oomKills = cgroup.OomKills();
  return end;
}

// `bytes` written a page at a time, so every page is the process's.
void Touch(void* block, std::size_t bytes) {
  for (std::size_t at = 0; at < bytes; at += 4096) static_cast<volatile char*>(block)[at] = 1;
}

// A file of `bytes` written and flushed, then read through three times:
// clean, its pages on the active list.
bool CleanActiveFile(const std::string& path, std::size_t bytes) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<char> piece(kMiB, 'x');
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes; done += piece.size())
    ok = ::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
  ok = ok && ::fdatasync(fd) == 0;
  for (int pass = 0; ok && pass < 3; ++pass)
    for (off_t at = 0; ok && at < static_cast<off_t>(bytes); at += static_cast<off_t>(piece.size()))
      ok = ::pread(fd, piece.data(), piece.size(), at) == static_cast<ssize_t>(piece.size());
  return ::close(fd) == 0 && ok;
}

// Inside 200 MB holding 150 MB of a file read three times (clean and
// active), the room has the 120 MB another process could take there, and
// taking them kills nothing: the system gives such cache back first.
TEST(MemoryRoomCgroup, AFilesCleanCacheReadAgainAndAgainIsRoom) {
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "a sanitizer's shadow memory is no program's own";
  testsupport::TempDir dir;
  const std::string path = dir / "read-often.bin";
  const ChildEnd end = InCgroup(200 * kMiB, [&] {
    if (!CleanActiveFile(path, 150 * kMiB)) return static_cast<int>(kFailed);
    if (!platform::HasRoomFor(120 * kMiB)) return static_cast<int>(kRefused);
    void* block = platform::MapAlignedPages(120 * kMiB, platform::kLargeBlockAlignment);
    if (block == nullptr) return static_cast<int>(kFailed);
    Touch(block, 120 * kMiB);
    return static_cast<int>(kLived);
  });
  if (!end.skipped.empty()) GTEST_SKIP() << end.skipped;
  EXPECT_EQ(end.code, kLived) << "refused: " << kRefused;
  EXPECT_EQ(end.oomKills, 0);
}

// The program frees 48 MB of large blocks and keeps them for its next ones
// (their pages listed as inactive file cache); then a picture of 40 MB of
// pixels is read while those blocks are taken back and written again, as
// the program reuses them. Inside 80 MB the picture and the blocks do not
// all fit: counted as room, the kept blocks let the picture in, and their
// reuse then took more than the limit; the picture is read once the kept
// blocks are given back, and of the blocks taken again only those the room
// has are had. Inside 120 MB all of it fits. Nothing is killed either way.
TEST(MemoryRoomCgroup, AfterTheProgramKeptFreedBlocksAPictureAdmittedIsNeverKilled) {
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "a sanitizer's shadow memory is no program's own";
  testsupport::TempDir dir;
  const std::string picture = dir / "picture.png";
  testsupport::WriteText(picture, testsupport::ZlibPng(3200, 3200, 8, Z_DEFAULT_STRATEGY, 0));
  constexpr std::size_t kBlock = std::size_t{8} << 20, kBlocks = 6;
  for (const std::uint64_t limit : {std::uint64_t{80} * kMiB, std::uint64_t{120} * kMiB}) {
    SCOPED_TRACE(std::to_string(limit / kMiB) + " MB");
    const ChildEnd end = InCgroup(limit, [&] {
      platform::KeepFreedLargeBlocks(kBlock * kBlocks);
      void* blocks[kBlocks];
      for (void*& block : blocks) {
        block = platform::AllocateLargeBlock(kBlock);
        if (block == nullptr) return static_cast<int>(kFailed);
        Touch(block, kBlock);
      }
      for (void* block : blocks) platform::FreeLargeBlock(block, kBlock);
      platform::Image photo;
      const bool read = platform::LoadImageFile(picture, photo);
      // Taken back and written again, each as the room allows.
      for (void*& block : blocks)
        if ((block = platform::AllocateLargeBlock(kBlock)) != nullptr) Touch(block, kBlock);
      return static_cast<int>(read ? kLived : kRefused);
    });
    if (!end.skipped.empty()) GTEST_SKIP() << end.skipped;
    EXPECT_EQ(end.code, kLived) << "refused: " << kRefused;
    EXPECT_EQ(end.oomKills, 0);
  }
}

// A picture is read at every door inside a limit where that door's peak
// fits, counted once: a 2000 x 2000 BMP (12 MB of rows, which the gate
// copies) and a progressive 3000 x 2000 JPEG (its copy and coefficients
// beside its pixels), as a page keeps it, as a texture with its copy beside
// it, and from bytes in memory as a page's member. Each door's charge is
// what the gate counts for it (`ImageBytesAdmitted`); inside that and a few
// megabytes more for the child's own (the room keeps 4 MiB for what small
// allocations take unasked) it is read; inside half of it it is refused.
// The copy counted twice refused the BMP where it fit. Nothing is killed.
TEST(MemoryRoomCgroup, APictureIsReadAtEveryDoorWhereItsPeakFits) {
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "a sanitizer's shadow memory is no program's own";
  testsupport::TempDir dir;
  const std::string bmp = dir / "rows.bmp", jpeg = dir / "photo.jpg";
  ASSERT_TRUE(testsupport::WriteHonestBmp(bmp, 2000, 2000, {}));
  ASSERT_TRUE(testsupport::WriteHonestJpeg(jpeg, 3000, 2000, {.progressive = true}));
  struct Door {
    const char* name;
    std::function<bool(const std::string&)> read;
  };
  const Door doors[] = {
      {"as a page keeps it",
       [](const std::string& path) {
         platform::Image image;
         return platform::LoadImageFileTrueColour(path, image, nullptr, nullptr, platform::kMaxImageBytes);
       }},
      {"as a texture, its copy beside it",
       [](const std::string& path) {
         platform::Image image;
         return platform::LoadImageFile(path, image, nullptr, nullptr, platform::kOrdinaryImageBytes, 4);
       }},
      {"from a page's member in memory",
       [](const std::string& path) {
         const std::string bytes = testsupport::ReadText(path);
         platform::Image image;
         return platform::LoadImageBytesTrueColour(bytes, image, nullptr, nullptr, platform::kMaxImageBytes);
       }},
  };
  for (const std::string& path : {bmp, jpeg})
    for (const Door& door : doors) {
      SCOPED_TRACE(path + ", " + door.name);
      const std::int64_t before = platform::ImageBytesAdmitted();
      ASSERT_TRUE(door.read(path));
      const auto charge = static_cast<std::uint64_t>(platform::ImageBytesAdmitted() - before);
      ASSERT_GT(charge, 2 * platform::kAskRoomFromBytes) << "a picture the room is asked for";
      const struct {
        std::uint64_t limit;
        int outcome;
      } limits[] = {{charge + 10 * kMiB, kLived}, {charge / 2, kRefused}};
      for (const auto& c : limits) {
        SCOPED_TRACE(std::to_string(c.limit / kMiB) + " MB");
        const ChildEnd end = InCgroup(c.limit, [&] { return static_cast<int>(door.read(path) ? kLived : kRefused); });
        if (!end.skipped.empty()) GTEST_SKIP() << end.skipped;
        EXPECT_EQ(end.code, c.outcome);
        EXPECT_EQ(end.oomKills, 0);
      }
    }
}

}  // namespace
