// A page whose picture the memory the program may take cannot hold opens
// without it, says so once, and saves the member back byte for byte: read
// where it lies in the page's package (stored as it is), never held whole,
// and copied into each save a piece at a time from the file it was read
// from, also when the page is saved over that file. When another program
// changed that file meanwhile, the save is refused with words and writes
// nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PagePackageSupport.h"
#include "PictureDoorSupport.h"
#include "page/base/ResultCodes.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/stored/PageMembers.h"
#include "platform/pictures/ImageCodec.h"
#include "support/PictureFiles.h"
#include "support/ResidentPeak.h"
#include "support/RoomSeen.h"
#include "support/TempDir.h"

namespace {

using page::SFigPic;

// An 8-bit grey BMP of four levels of noise: a picture whose 32-bit pixels
// take four times its bytes, and whose bytes deflate to about a third.
std::string GreyNoiseBmp(int width, int height) {
  const std::size_t row = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
  const std::size_t offset = 14 + 40 + 256 * 4;
  std::string bmp;
  pagetest::PutLe(bmp, 'B' | 'M' << 8, 2);
  pagetest::PutLe(bmp, static_cast<std::uint32_t>(offset + row * static_cast<std::size_t>(height)), 4);
  pagetest::PutLe(bmp, 0, 4);
  pagetest::PutLe(bmp, static_cast<std::uint32_t>(offset), 4);
  for (const std::uint32_t field : {40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
    pagetest::PutLe(bmp, field, 4);
  pagetest::PutLe(bmp, 1, 2);
  pagetest::PutLe(bmp, 8, 2);
  for (int i = 0; i < 6; ++i) pagetest::PutLe(bmp, 0, 4);
  for (std::uint32_t g = 0; g < 256; ++g) pagetest::PutLe(bmp, g | g << 8 | g << 16, 4);
  std::uint32_t seed = 7;
  for (int y = 0; y < height; ++y)
    for (std::size_t x = 0; x < row; ++x) bmp += static_cast<char>(85 * ((seed = seed * 1664525u + 1013904223u) >> 30));
  return bmp;
}

const SFigPic* OnlyPictureShape(const page::SDoc& doc) {
  return doc.GetObjectCount() == 1 ? dynamic_cast<const SFigPic*>(doc.GetObject(0)->fig.get()) : nullptr;
}

// The picture member of a page file as stored: its packing and its bytes.
pagetest::Member PictureMemberOf(const std::string& path) {
  return pagetest::PictureMemberOf(testsupport::ReadText(path));
}

bool SameMember(const pagetest::Member& a, const pagetest::Member& b) {
  return a.name == b.name && a.compressed == b.compressed && a.stored == b.stored;
}

// Stored as it is, the member is decoded where it lies; deflated, it is
// read into memory once the memory it holds is asked for. Where the room
// has none for reading it, or for decoding it, the page opens without its
// picture, saying "not enough memory" once, and holds nothing of the
// member; where it has, the picture is read. Either way each save (to
// another name, and over the page's own file, twice: the second copies
// from the file the first replaced) writes the member as it was stored.
TEST(KeptPictureMembers, APictureTheRoomCannotHoldIsKeptWhereItLiesAndSavedBackByteForByte) {
  constexpr int kSide = 2000;
  const std::string bmp = GreyNoiseBmp(kSide, kSide);
  int width = 0, height = 0;
  std::int64_t peak = 0;
  ASSERT_TRUE(platform::ReadImageDecodeCost(bmp, width, height, peak));
  const auto decodeAsk = static_cast<std::uint64_t>(peak) - bmp.size();
  const std::string deflated = pagetest::Deflated(bmp, 1);
  const std::uint64_t readAsk = bmp.size() + deflated.size();
  ASSERT_LT(readAsk + (4 << 20), decodeAsk) << "room to read it and not to decode it";
  struct Case {
    const char* what;
    bool store;
    std::uint64_t room;  // 0: the machine's own
    bool read;
    bool heldNothing;  // the member never held whole
  } const cases[] = {
      {"stored, no room to decode it", true, 2 << 20, false, true},
      {"deflated, no room to read it", false, 2 << 20, false, true},
      {"deflated, room to read it, not to decode it", false, (readAsk + decodeAsk) / 2, false, false},
      {"stored, room for it", true, 0, true, false},
      {"deflated, room for it", false, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const std::string path = pagetest::PageHolding(dir, bmp, c.store);
    const pagetest::Member source = PictureMemberOf(path);
    ASSERT_EQ(source.compressed, c.store ? 0 : 1);
    page::SDoc doc;
    std::string notice = "unset";
    {
      std::unique_ptr<testsupport::RoomSeen> room;
      if (c.room != 0) room = std::make_unique<testsupport::RoomSeen>(c.room);
      const testsupport::ResidentRise rise;
      ASSERT_EQ(page::LoadSDoc(doc, path, &notice), 0);
      if (c.heldNothing && testsupport::kResidentPeakIsTheProgramsOwn && rise.Started()) {
        EXPECT_LT(rise.Bytes(), static_cast<std::int64_t>(bmp.size() / 2)) << "the member's bytes held";
      }
    }
    const SFigPic* picture = OnlyPictureShape(doc);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetPicture() != nullptr, c.read);
    EXPECT_EQ(picture->KeptAsStored(), c.read ? SFigPic::Kept::kNo : SFigPic::Kept::kNoRoom);
    EXPECT_EQ(notice, c.read ? "" : page::ErrorMessageOfCode(page::kResultNoMemory));
    const std::string other = dir / "other.Z4G";
    ASSERT_EQ(page::SaveSDoc(doc, other), 0);
    EXPECT_TRUE(SameMember(PictureMemberOf(other), source)) << "saved to another name";
    for (int save = 1; save <= 2; ++save) {
      ASSERT_EQ(page::SaveSDoc(doc, path), 0);
      EXPECT_TRUE(SameMember(PictureMemberOf(path), source)) << "saved over its own file, save " << save;
    }
  }
}

// Writes `bytes` at `offset` of the file where it stands (the inode kept),
// as another program may; with `sameTime` its times are put back to the
// nanosecond.
void WriteInPlace(const std::string& path, std::int64_t offset, const std::string& bytes, bool sameTime) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  if (sameTime) {
    EXPECT_EQ(::futimens(fd, times), 0);
  }
  ::close(fd);
}

// Rewrites one byte of the file where it stands.
void ChangeInPlace(const std::string& path, std::int64_t offset, bool sameTime) {
  const std::string bytes = testsupport::ReadText(path);
  WriteInPlace(path, offset, std::string(1, static_cast<char>(bytes.at(static_cast<std::size_t>(offset)) ^ 0x55)),
               sameTime);
}

// The picture kept where it lies is copied from the file the page was
// read from; when another program rewrote that file in place since (the
// time of its last write moved, or put back with its bytes changed), the
// save is refused with its own words and nothing is written: the file
// saved to stays as it was and no temporary is left. A picture that was
// decoded has its pixels: its page is saved, the picture written from
// them.
TEST(KeptPictureMembers, ASaveCopyingFromAFileAnotherProgramChangedIsRefusedAndWritesNothing) {
  const std::string bmp = GreyNoiseBmp(1200, 1000);
  struct Case {
    const char* what;
    bool store;
    bool kept;
    bool sameTime;
    int code;
  } const cases[] = {
      {"kept stored, its time moved", true, true, false, page::kResultKeptPictureChanged},
      {"kept stored, its time put back", true, true, true, page::kResultKeptPictureChanged},
      {"kept deflated, its time moved", false, true, false, page::kResultKeptPictureChanged},
      {"kept deflated, its time put back", false, true, true, page::kResultKeptPictureChanged},
      {"decoded, its time moved", true, false, false, page::kResultOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const std::string path = pagetest::PageHolding(dir, bmp, c.store);
    page::SDoc doc;
    {
      std::unique_ptr<testsupport::RoomSeen> room;
      if (c.kept) room = std::make_unique<testsupport::RoomSeen>(1 << 20);
      ASSERT_EQ(page::LoadSDoc(doc, path), 0);
    }
    ASSERT_EQ(OnlyPictureShape(doc)->GetPicture() == nullptr, c.kept);
    const std::string other = dir / "other.Z4G", before = "the file saved to, as it was";
    testsupport::WriteText(other, before);
    // A byte in the middle of the member: the last tenth of the file.
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    ChangeInPlace(path, size - size / 10, c.sameTime);
    EXPECT_EQ(page::SaveSDoc(doc, other), c.code);
    if (c.code != page::kResultOk) {
      EXPECT_EQ(testsupport::ReadText(other), before);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "a temporary left";
      continue;
    }
    page::SDoc reopened;
    ASSERT_EQ(page::LoadSDoc(reopened, other), 0);
    const platform::Image* a = OnlyPictureShape(doc)->GetPicture();
    const platform::Image* b = OnlyPictureShape(reopened)->GetPicture();
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(b->Width(), a->Width());
    EXPECT_EQ(b->GetBgra(600, 500), a->GetBgra(600, 500));
  }
  EXPECT_NE(page::ErrorMessageOfCode(page::kResultKeptPictureChanged),
            page::ErrorMessageOfCode(page::kResultChangedOnDisk));
}

// A PNG of one colour as the codec writes it, a text chunk of letters
// after its header padding it to `length` bytes.
std::string OneColourPng(const testsupport::TempDir& dir, platform::Bgra colour, std::size_t length) {
  platform::Image image(1500, 1500, 32, true);
  image.Fill(colour);
  const std::string path = dir / "colour.png";
  EXPECT_TRUE(platform::SaveImageFile(image, path));
  std::string png = testsupport::ReadText(path);
  constexpr std::size_t kAfterHeader = 8 + 25;
  EXPECT_GE(length, png.size() + 16);
  std::string text = "pad";
  text += '\0';
  std::uint32_t seed = 1;
  while (text.size() < length - png.size() - 12) text += static_cast<char>('a' + (seed = seed * 1664525u + 1013904223u) % 26);
  return png.insert(kAfterHeader, testsupport::PngChunk("tEXt", text));
}

bool IsRed(const platform::Image* picture) {
  if (picture == nullptr) return false;
  const platform::Bgra pixel = picture->GetBgra(750, 750);
  return pixel.r == 255 && pixel.g == 0 && pixel.b == 0 && pixel.a == 255;
}

// A picture decoded where it lies is copied back from the page's file, and
// only while that file still holds the bytes it was decoded from. Another
// program writes a blue PNG of the same length over the red one's bytes
// and puts the file's times back to the nanosecond: a save to another name
// and one over the page's own file write the red picture the page shows
// (or refuse with the kept picture's words, leaving the file saved to as
// it was), never the blue bytes; reopened, the page is red. Before that,
// a save copies the member byte for byte.
TEST(KeptPictureMembers, ADecodedPictureIsCopiedOnlyFromTheBytesItWasDecodedFrom) {
  struct Case {
    const char* what;
    bool store;  // stored as it is, decoded where it lies; else deflated, read into memory
    bool overItsOwnFile;
  } const cases[] = {
      {"stored, saved to another name", true, false},
      {"stored, saved over its own file", true, true},
      {"deflated, saved to another name", false, false},
      {"deflated, saved over its own file", false, true},
  };
  for (const auto& [what, store, overItsOwnFile] : cases) {
    SCOPED_TRACE(what);
    testsupport::TempDir dir;
    const std::string red = OneColourPng(dir, {0, 0, 255, 255}, 40 << 10);
    const std::string path = pagetest::PageHolding(dir, red, store);
    const pagetest::Member source = PictureMemberOf(path);
    ASSERT_EQ(source.compressed, store ? 0 : 1);
    // The other program's bytes, as long as the page's own member: a blue
    // PNG as it is, or in a zlib stream of stored blocks (one up to 64 KiB:
    // 11 bytes more).
    const std::string blue = OneColourPng(dir, {255, 0, 0, 255}, source.stored.size() - (store ? 0 : 11));
    const std::string theirs = store ? blue : pagetest::Deflated(blue, 0);
    page::SDoc doc;
    ASSERT_EQ(page::LoadSDoc(doc, path), 0);
    ASSERT_TRUE(IsRed(OnlyPictureShape(doc)->GetPicture()));
    const std::string copy = dir / "copy.Z4G";
    ASSERT_EQ(page::SaveSDoc(doc, copy), 0);
    EXPECT_TRUE(SameMember(PictureMemberOf(copy), source)) << "unchanged: copied byte for byte";

    ASSERT_EQ(theirs.size(), source.stored.size());
    const std::size_t at = testsupport::ReadText(path).find(source.stored);
    ASSERT_NE(at, std::string::npos);
    WriteInPlace(path, static_cast<std::int64_t>(at), theirs, true);

    const std::string target = overItsOwnFile ? path : std::string(dir / "other.Z4G");
    if (!overItsOwnFile) testsupport::WriteText(target, "the file saved to, as it was");
    const std::string was = testsupport::ReadText(target);
    const int saved = page::SaveSDoc(doc, target);
    ASSERT_TRUE(saved == page::kResultOk || saved == page::kResultKeptPictureChanged) << saved;
    if (saved != page::kResultOk) {
      EXPECT_EQ(testsupport::ReadText(target), was);
      continue;
    }
    EXPECT_NE(PictureMemberOf(target).stored, theirs) << "the other program's bytes under her picture";
    page::SDoc reopened;
    ASSERT_EQ(page::LoadSDoc(reopened, target), 0);
    EXPECT_TRUE(IsRed(OnlyPictureShape(reopened)->GetPicture())) << "reopened, the page is not the one shown";
  }
}

}  // namespace
