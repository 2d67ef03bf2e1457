// The doors of pages, packages and inserts inside a real memory limit (a
// cgroup the test makes, as a session's slice holds a program's scope): a
// forked child joins it and goes through the door, its exit code tells
// what came of it, and the kernel kills nothing. As root with a memory
// controller; elsewhere each test skips with its reason.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InsideMemoryLimit.h"
#include "PagePackageSupport.h"
#include "PictureDoorSupport.h"
#include "imaging/archive/SArchiver.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SComInp.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/view/SView.h"
#include "platform/files/Paths.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/Memory.h"
#include "support/MemoryCgroup.h"
#include "support/MemoryMount.h"
#include "support/PictureFiles.h"
#include "support/ResidentPeak.h"
#include "support/RoomSeen.h"
#include "support/TempDir.h"

namespace {

constexpr std::uint64_t MiB(std::uint64_t n) { return n << 20; }

// What the child's exit code says; anything else is a code of its own.
enum Outcome { kRead = 10, kRefused, kKeptAndSaved, kOther, kNotJoined };
static_assert(kNotJoined == pagetest::kChildNotJoined);

using pagetest::InsideMemoryLimit;

const char* OutcomeName(int code) {
  switch (code) {
    case kRead: return "read";
    case kRefused: return "refused as not enough memory";
    case kKeptAndSaved: return "opened without the picture, saved back";
    case kOther: return "another result";
    case kNotJoined: return "not moved into the cgroup";
    default: return "?";
  }
}

// A 24-bit BMP of width x height whose rows are bytes of noise.
std::string NoiseBmp(int width, int height) {
  const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  std::string bmp;
  pagetest::PutLe(bmp, 'B' | 'M' << 8, 2);
  pagetest::PutLe(bmp, static_cast<std::uint32_t>(54 + row * static_cast<std::size_t>(height)), 4);
  pagetest::PutLe(bmp, 0, 4);
  pagetest::PutLe(bmp, 54, 4);
  for (const std::uint32_t field : {40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
    pagetest::PutLe(bmp, field, 4);
  pagetest::PutLe(bmp, 1, 2);
  pagetest::PutLe(bmp, 24, 2);
  for (int i = 0; i < 6; ++i) pagetest::PutLe(bmp, 0, 4);
  std::string rows(row * static_cast<std::size_t>(height), '\0');
  std::uint32_t seed = 3;
  for (char& byte : rows) byte = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
  return bmp + rows;
}


// Inside 40 MB, a page whose picture member is a stored 4000 x 4000 BMP
// (48 MB), or the same member deflated as a packer of every member
// deflates it, opens without the picture, saying "not enough memory" once,
// and is saved to another name and over its own file with the member as
// it was stored, byte for byte; a library package whose thumbnail picture
// is a 3000 x 3000 BMP (27 MB, within a thumbnail's ceiling) answers "not
// enough memory" for its thumbnail and still reads its title. The program
// lives on.
TEST(MemoryLimitDoors, APageOrAPackageLargerThanTheLimitIsRefusedOrOpenedWithoutItsPictureAndNeverKilled) {
  testsupport::TempDir dir;
  const std::string bmp = NoiseBmp(4000, 4000);
  for (const bool store : {true, false}) {
    SCOPED_TRACE(store ? "stored" : "deflated");
    testsupport::TempDir pageDir;
    const std::string path = pagetest::PageHolding(pageDir, bmp, store);
    const pagetest::Member source = pagetest::PictureMemberOf(testsupport::ReadText(path));
    ASSERT_EQ(source.compressed, store ? 0 : 1);
    const std::string other = pageDir / "other.Z4G";
    bool skipped = false;
    const int outcome = InsideMemoryLimit(MiB(40), [&] {
      page::SDoc doc;
      std::string notice;
      const int rc = page::LoadSDoc(doc, path, &notice);
      if (rc == page::kResultNoMemory) return int{kRefused};
      const auto* picture = doc.GetObjectCount() == 1 ? dynamic_cast<const page::SFigPic*>(doc.GetObject(0)->fig.get())
                                                      : nullptr;
      if (rc != 0 || picture == nullptr || picture->KeptAsStored() != page::SFigPic::Kept::kNoRoom ||
          notice != page::ErrorMessageOfCode(page::kResultNoMemory))
        return int{kOther};
      return page::SaveSDoc(doc, other) == 0 && page::SaveSDoc(doc, path) == 0 ? int{kKeptAndSaved} : int{kOther};
    }, skipped);
    if (skipped) GTEST_SKIP() << "no memory cgroup can be made here";
    ASSERT_EQ(outcome, kKeptAndSaved) << OutcomeName(outcome);
    for (const std::string& saved : {other, path}) {
      const pagetest::Member member = pagetest::PictureMemberOf(testsupport::ReadText(saved));
      EXPECT_TRUE(member.compressed == source.compressed && member.stored == source.stored) << saved;
    }
  }
  const std::string package = pagetest::PackageWithThumbnail(dir, NoiseBmp(3000, 3000), true);
  for (const bool store : {true, false}) {
    SCOPED_TRACE(store ? "thumbnail stored" : "thumbnail deflated");
    const std::string path = store ? package : pagetest::PackageWithThumbnail(dir, NoiseBmp(3000, 3000), false);
    bool skipped = false;
    const int outcome = InsideMemoryLimit(MiB(40), [&] {
      std::string title, description;
      platform::Image picture;
      const int rc = imaging::ArcLoadFileThumbnail(path, "z4g", title, description, picture, 64);
      if (title != "title") return int{kOther};
      return rc == imaging::kArcNoMemory ? int{kRefused} : rc == 0 ? int{kRead} : int{kOther};
    }, skipped);
    EXPECT_EQ(outcome, kRefused) << OutcomeName(outcome);
  }
}

// A photograph of 1200 x 1000 inserted into an empty page shown in a
// window of 1280 x 1024, drawn, then one of 600 x 500 inside 80 MB, as a
// user inserts them one after the other: each is read where the room holds
// its read and the end's margin (refused only where it does not, as "not
// enough memory", the page as it was), and the program lives on.
TEST(MemoryLimitDoors, APictureInsertedThenAnotherInsideEightyMegabytesIsReadWhereTheRoomHoldsItAndNeverKilled) {
  testsupport::TempDir dir;
  struct Picture {
    std::string path, bytes;
  } pictures[] = {{dir / "first.png", testsupport::NoisyRgbPng(1200, 1000)},
                  {dir / "second.png", testsupport::NoisyRgbPng(600, 500)}};
  for (const Picture& picture : pictures) testsupport::WriteText(picture.path, picture.bytes);
  constexpr int kRefusedWithRoom = 20;
  bool skipped = false;
  const int outcome = InsideMemoryLimit(MiB(80), [&] {
    page::SDoc doc;
    doc.SetPageSize(1600, 1200);
    page::SView view;
    int read = 0;
    for (const Picture& picture : pictures) {
      int width = 0, height = 0;
      std::int64_t peak = 0;
      if (!platform::ReadImageDecodeCost(picture.bytes, width, height, peak)) return int{kOther};
      const std::optional<std::uint64_t> room = platform::AvailableMemory();
      const bool roomHolds =
          !room || *room >= static_cast<std::uint64_t>(peak) + platform::kNearEndOfRoomBytes + platform::kAskRoomFromBytes;
      const int objects = doc.GetObjectCount();
      const int rc = doc.Execute(std::make_unique<page::SComInpPic>(&doc, picture.path, page::SPoint{800, 600}, -1));
      if (rc == page::kResultNoMemory && doc.GetObjectCount() == objects) {
        if (roomHolds) return kRefusedWithRoom;
        continue;
      }
      if (rc != 0 || view.Draw(nullptr, doc, {0, 0, 1280, 1024}, page::kDrawScreen) != 0) return int{kOther};
      ++read;
    }
    return read == 2 ? int{kRead} : int{kRefused};
  }, skipped);
  if (skipped) GTEST_SKIP() << "no memory cgroup can be made here";
  EXPECT_NE(outcome, kRefusedWithRoom) << "a picture was refused where the room held its read";
  EXPECT_TRUE(outcome == kRead || outcome == kRefused) << OutcomeName(outcome);
}

// A 2000 x 2000 BMP and a 4000 x 4000 PNG read inside a limit their
// decoding's peak fits in (with room for the process itself), at insert
// and as a page's member: the doors agree, both read.
TEST(MemoryLimitDoors, APictureWhosePeakFitsIsReadAtInsertAndAsAPagesMember) {
  // The limit is the peak and a little: a sanitizer's shadow and its
  // quarantine of freed blocks would take more than that little.
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "a sanitizer's shadow memory is no program's own";
  testsupport::TempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    const char* name;
  } const cases[] = {
      {"2000 x 2000 BMP", NoiseBmp(2000, 2000), "picture.bmp"},
      {"4000 x 4000 PNG", testsupport::NoisyRgbPng(4000, 4000), "picture.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int width = 0, height = 0;
    std::int64_t peak = 0;
    ASSERT_TRUE(platform::ReadImageDecodeCost(c.bytes, width, height, peak));
    // The peak as a file's read holds it: not the bytes in memory, its copy
    // of the data instead, which is of their size.
    const std::uint64_t limit = static_cast<std::uint64_t>(peak) + MiB(16);
    const std::string file = dir / c.name;
    testsupport::WriteText(file, c.bytes);
    testsupport::TempDir pageDir;
    const std::string page = pagetest::PageHolding(pageDir, c.bytes, true);
    for (const bool member : {false, true}) {
      SCOPED_TRACE(member ? "a page's member" : "insert");
      bool skipped = false;
      const int outcome = InsideMemoryLimit(limit, [&] {
        page::SDoc doc;
        int rc = 0;
        if (member) {
          rc = page::LoadSDoc(doc, page);
        } else {
          rc = doc.Execute(std::make_unique<page::SComInpPic>(&doc, file, page::SPoint{100, 100}, -1));
        }
        if (rc == page::kResultNoMemory) return int{kRefused};
        const platform::Image* picture = doc.GetObjectCount() == 1 ? doc.GetObject(0)->fig->GetPicture() : nullptr;
        return rc == 0 && picture != nullptr && picture->Width() == width ? int{kRead} : int{kOther};
      }, skipped);
      if (skipped) GTEST_SKIP() << "no memory cgroup can be made here";
      EXPECT_EQ(outcome, kRead) << OutcomeName(outcome) << " inside " << (limit >> 20) << " MiB";
    }
  }
}

// A page whose picture member of 23 MB (a stored 2800 x 2800 BMP) is kept
// in its file, saved as another page into a tmpfs (its files are memory
// charged to the program) inside 64 MB where a ballast leaves 5 MB of room:
// refused as "not enough memory", nothing left in the folder, and the
// program lives; the ballast given back, the same save is done.
TEST(MemoryLimitDoors, ASaveAsIntoATmpfsWithoutRoomForItIsRefusedAndNeverKilled) {
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "a sanitizer's shadow memory is no program's own";
  const testsupport::MemoryMount memory;
  if (!memory.Reason().empty()) GTEST_SKIP() << memory.Reason();
  testsupport::TempDir pageDir;
  const std::string path = pagetest::PageHolding(pageDir, NoiseBmp(2800, 2800), true);
  const std::string other = memory / "other.Z4G";
  bool skipped = false;
  const int outcome = InsideMemoryLimit(MiB(64), [&] {
    page::SDoc doc;
    {
      const testsupport::RoomSeen noRoomToDecode(MiB(1));
      if (page::LoadSDoc(doc, path) != 0) return int{kOther};
    }
    const auto* picture = doc.GetObjectCount() == 1 ? dynamic_cast<const page::SFigPic*>(doc.GetObject(0)->fig.get())
                                                    : nullptr;
    if (picture == nullptr || picture->KeptAsStored() != page::SFigPic::Kept::kNoRoom) return int{kOther};
    const std::optional<std::uint64_t> room = platform::AvailableMemory();
    if (!room || *room < MiB(8)) return int{kOther};
    const std::size_t ballast = (*room - MiB(5)) & ~(platform::kLargeBlockAlignment - 1);
    void* block = platform::MapAlignedPages(ballast, platform::kLargeBlockAlignment);
    if (block == nullptr) return int{kOther};
    for (std::size_t at = 0; at < ballast; at += 4096) static_cast<volatile char*>(block)[at] = 1;
    const int refused = page::SaveSDoc(doc, other);
    const bool nothingLeft = platform::ListDirectory(memory.Path()).empty();
    ::munmap(block, ballast);
    if (refused == 0) return int{kRead};
    if (refused != page::kResultNoMemory || !nothingLeft) return int{kOther};
    return page::SaveSDoc(doc, other) == 0 ? int{kKeptAndSaved} : int{kRefused};
  }, skipped);
  if (skipped) GTEST_SKIP() << "no memory cgroup can be made here";
  EXPECT_EQ(outcome, kKeptAndSaved) << OutcomeName(outcome);
  const pagetest::Member saved = pagetest::PictureMemberOf(testsupport::ReadText(other));
  EXPECT_TRUE(saved.stored == pagetest::PictureMemberOf(testsupport::ReadText(path)).stored) << "the member as stored";
}

}  // namespace
