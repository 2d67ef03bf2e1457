// A package member kept where it lies (ArcKeptMember) and summed as its
// reader read it is copied only while the file still holds those bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/archive/SArchiver.h"
#include "platform/files/File.h"
#include "support/TempDir.h"

namespace {

std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Writes `bytes` at `offset` of the file where it stands and puts its
// times back to the nanosecond, as another program may.
void RewriteKeepingTimes(const std::string& path, std::int64_t offset, const std::string& bytes) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

// The member of a package holding `bytes` as it is, at `path`, kept
// where it lies.
std::shared_ptr<imaging::ArcKeptMember> KeptMember(const std::string& path, const std::string& bytes,
                                                   imaging::ArcPackage& package) {
  std::vector<imaging::ArcMember> members;
  members.push_back(imaging::ArcBytesMember("picture.png", bytes));
  EXPECT_EQ(imaging::ArcPackMembersToFile(path, std::move(members), {}, true), imaging::kArcOk);
  EXPECT_EQ(package.Open(path), imaging::kArcOk);
  const imaging::PackageEntry* entry = package.Find("picture.png");
  return entry != nullptr ? package.Keep(*entry) : nullptr;
}

// Unchanged, the member copies as it lies, again and again. Rewritten in
// place with the same length and its times put back, it is caught before
// a copy (the file's change time moved: its bytes are summed again) or,
// copied straight, as it is copied: answered as changed on disk, and taken
// as read no more. A member whose bytes could not all be summed is never
// taken as read.
TEST(ArcKeptMembers, ACopyTakesOnlyTheBytesSummedAsRead) {
  const std::string ours(300000, 'r'), theirs(300000, 'b');
  for (const bool judgedFirst : {true, false}) {
    SCOPED_TRACE(judgedFirst ? "judged before the copy" : "copied straight");
    testsupport::TempDir dir;
    const std::string path = dir / "package.bin";
    imaging::ArcPackage package;
    const std::shared_ptr<imaging::ArcKeptMember> kept = KeptMember(path, ours, package);
    ASSERT_NE(kept, nullptr);
    kept->SumAsRead(Crc(ours));
    for (int copy = 0; copy < 2; ++copy) {
      platform::File out(dir / "copy.bin", platform::File::Mode::kCreateWrite);
      EXPECT_TRUE(kept->BytesAsRead());
      EXPECT_EQ(kept->CopyTo(out), imaging::kArcOk);
      out.Close();
      EXPECT_EQ(testsupport::ReadText(dir / "copy.bin"), ours);
    }
    RewriteKeepingTimes(path, kept->Start(), theirs);
    if (judgedFirst) {
      EXPECT_FALSE(kept->BytesAsRead());
    }
    platform::File out(dir / "copy.bin", platform::File::Mode::kCreateWrite);
    EXPECT_EQ(kept->CopyTo(out), imaging::kArcChangedOnDisk);
    EXPECT_FALSE(kept->Unchanged());
    EXPECT_FALSE(kept->BytesAsRead());
  }
  testsupport::TempDir dir;
  imaging::ArcPackage package;
  const std::shared_ptr<imaging::ArcKeptMember> kept = KeptMember(dir / "package.bin", ours, package);
  ASSERT_NE(kept, nullptr);
  kept->SumAsRead(std::nullopt);
  EXPECT_FALSE(kept->BytesAsRead());
}

}  // namespace
