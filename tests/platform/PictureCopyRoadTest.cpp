// The roads a picture file's pixel data takes to its decoder. Where the
// memory free has room for the gate's copy of it beside the picture, the
// data is read once into the copy; where it has none, the decoder reads it
// from the file a piece at a time. Either way the picture reads as an
// independent decoder (ImageMagick's) reads it, for every format and form
// larger than a piece, and its read is charged what it holds: the copy
// where there is one (as bytes in memory are charged), nothing for a copy
// not made. A BMP's rows are read from where its data offset says (past a
// gap after its palette) to its last stored row; an interlaced PNG is read
// to the last row of its last pass wherever a piece fed to its decoder
// ends.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PictureGateProbe.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "support/ExternalTools.h"
#include "support/HonestPictures.h"
#include "support/PictureFiles.h"
#include "support/RoomSeen.h"
#include "support/TempDir.h"

namespace picturecopyroad {

using testsupport::BmpForm;
using testsupport::GifForm;
using testsupport::JpegForm;

// More than any picture here needs, copy and all.
constexpr std::uint64_t kPlentyFree = std::uint64_t{1} << 40;
// The pieces the decoder is fed of what lies in a file or in memory.
constexpr std::int64_t kPiece = std::int64_t{64} << 10;

// The memory the gate sees free while it lives; the system's again after.
using FreeMemorySeen = testsupport::RoomSeen;

// A read as a page keeps pictures (32 bits), and what it was charged.
struct Road {
  bool read = false;
  std::string error;
  platform::Image image;
  std::int64_t charge = 0;
};
Road ReadAs(const std::function<bool(platform::Image&, std::string*)>& load, std::uint64_t free) {
  const FreeMemorySeen seen(free);
  Road road;
  const std::int64_t before = platform::ImageBytesAdmitted();
  road.read = load(road.image, &road.error);
  road.charge = platform::ImageBytesAdmitted() - before;
  return road;
}
Road FromFile(const std::string& path, std::uint64_t free = kPlentyFree) {
  return ReadAs([&path](platform::Image& out, std::string* error) {
    return platform::LoadImageFileTrueColour(path, out, error, nullptr, platform::kMaxImageBytes);
  }, free);
}
Road FromMemory(const std::string& bytes) {
  return ReadAs([&bytes](platform::Image& out, std::string* error) {
    return platform::LoadImageBytesTrueColour(bytes, out, error, nullptr, platform::kMaxImageBytes);
  }, kPlentyFree);
}

// The first picture of each file (all of one size, frames covering their
// screens) as ImageMagick reads it, as R, G, B, A bytes: one run for all.
std::vector<std::string> ImageMagickPixels(const std::vector<std::string>& paths, int width, int height) {
  std::string command = "convert";
  for (const std::string& path : paths) command += " " + testsupport::Quoted(path) + "'[0]'";
  const std::string out = testsupport::RunTool(command + " -depth 8 rgba:-").out;
  const std::size_t each = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  std::vector<std::string> pictures;
  for (std::size_t at = 0; at + each <= out.size(); at += each) pictures.push_back(out.substr(at, each));
  return pictures;
}

// The pixels of the picture that differ from `want` (R, G, B, A bytes) in
// any channel (the colour of a pixel clear on both sides shows nowhere);
// -1 for another size.
int WrongPixels(const platform::Image& image, const std::string& want) {
  const std::string got = gateprobe::Rgba(image);
  if (got.size() != want.size()) return -1;
  int wrong = 0;
  for (std::size_t p = 0; p < got.size(); p += 4) {
    const bool clear = got[p + 3] == 0 && want[p + 3] == 0;
    wrong += clear ? 0 : got.compare(p, 4, want, p, 4) != 0;
  }
  return wrong;
}

// A BMP with `gap` bytes of no pattern put between its headers (its
// palette) and its rows, its data offset and size saying so.
std::string WithGap(std::string bmp, int gap) {
  const auto number = [&bmp](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bmp[at + static_cast<std::size_t>(i)]);
    return value;
  };
  const auto put = [&bmp](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bmp[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  };
  const std::uint32_t rowsAt = number(10);
  std::string between;
  for (int i = 0; i < gap; ++i) between += static_cast<char>(i * 37 + 11);
  bmp.insert(rowsAt, between);
  put(10, rowsAt + static_cast<std::uint32_t>(gap));
  put(2, static_cast<std::uint32_t>(bmp.size()));
  return bmp;
}

// An 8-bit RGB PNG of a pattern that changes at every pixel, interlaced or
// not, its data stored as it stands (deflate's stored blocks: as large as
// its rows). With `piecePass`, after the last row of that pass (of 7) come
// empty blocks as far as where the next piece of what its decoder is fed
// ends (the pieces begin with the data chunk): that row is the last made
// when the piece ends.
std::string StoredPng(int width, int height, bool interlaced, int piecePass = -1) {
  struct Pass {
    int x, y, dx, dy;
  };
  static constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  static constexpr Pass kWhole[] = {{0, 0, 1, 1}};
  std::string zlib("\x78\x01", 2), rows;
  const auto stored = [&zlib](const std::string& bytes, bool last) {
    const auto n = static_cast<std::uint16_t>(bytes.size());
    const auto lacks = static_cast<std::uint16_t>(~n);
    zlib += {static_cast<char>(last ? 1 : 0), static_cast<char>(n & 0xFF), static_cast<char>(n >> 8),
             static_cast<char>(lacks & 0xFF), static_cast<char>(lacks >> 8)};
    zlib += bytes;
  };
  int p = 0;
  for (const Pass& pass : interlaced ? std::vector<Pass>(kAdam7, kAdam7 + 7) : std::vector<Pass>(kWhole, kWhole + 1)) {
    std::string passRows;
    for (int y = pass.y; y < height; y += pass.dy) {
      passRows += '\0';
      for (int x = pass.x; x < width; x += pass.dx)
        for (int c = 0; c < 3; ++c) passRows += static_cast<char>((x * 7 + y * 13 + c * 71) ^ (x * y));
    }
    for (std::size_t at = 0; at < passRows.size(); at += 65535) stored(passRows.substr(at, 65535), false);
    rows += passRows;
    // The data chunk's length and name come before the stream.
    const auto given = [&zlib] { return 8 + static_cast<std::int64_t>(zlib.size()); };
    if (p++ == piecePass)
      for (const std::int64_t pieceEnd = (given() + kPiece - 1) / kPiece * kPiece; given() < pieceEnd;) stored("", false);
  }
  stored("", true);
  const auto sum = static_cast<std::uint32_t>(
      adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(rows.data()), static_cast<uInt>(rows.size())));
  for (int i = 3; i >= 0; --i) zlib += static_cast<char>(sum >> (8 * i));
  std::string header;
  for (const int side : {width, height})
    for (int i = 3; i >= 0; --i) header += static_cast<char>(side >> (8 * i));
  header += {8, 2, 0, 0, static_cast<char>(interlaced ? 1 : 0)};
  return std::string("\x89PNG\r\n\x1a\n", 8) + testsupport::PngChunk("IHDR", header) +
         testsupport::PngChunk("IDAT", zlib) + testsupport::PngChunk("IEND", "");
}

// Where the memory free has room for the picture but not for the copy of
// its file beside it, the pixel data is read from the file, a piece at a
// time: every piece from where it lies. The picture reads as its copy
// gives it and as ImageMagick reads it, within what was free, and is
// charged less by the copy not made.
TEST(PictureCopyRoad, WhereTheCopyHasNoRoomThePixelsAreReadFromTheFileAsTheCopyGivesThem) {
  REQUIRE_TOOL("convert");
  using namespace testsupport;
  // Past the size read without asking what memory is free (4 MiB as 32-bit
  // pixels); rows padded.
  constexpr int kWidth = 1030, kHeight = 1020;
  const auto jpeg = [](JpegForm form) {
    return [form](const std::string& p) { return WriteHonestJpeg(p, kWidth, kHeight, form); };
  };
  const auto gif = [](GifForm form) {
    return [form](const std::string& p) { return WriteHonestGif(p, kWidth, kHeight, form); };
  };
  const auto bmp = [](BmpForm form) {
    return [form](const std::string& p) { return WriteHonestBmp(p, kWidth, kHeight, form); };
  };
  // PNGs stored as they stand: the honest writer packs its patterns into
  // less than a piece.
  const auto png = [](bool interlaced) {
    return [interlaced](const std::string& p) {
      WriteText(p, StoredPng(kWidth, kHeight, interlaced));
      return true;
    };
  };
  const std::pair<const char*, std::function<bool(const std::string&)>> kinds[] = {
      {"JPEG", jpeg({})},
      {"progressive JPEG", jpeg({false, true})},
      {"BMP 1-bit", bmp({1})},
      {"BMP 4-bit", bmp({4})},
      {"BMP 8-bit", bmp({8})},
      {"BMP 16-bit", bmp({16})},
      {"BMP 24-bit", bmp({24})},
      {"BMP 32-bit with alpha", bmp({32, false, false, 124})},
      {"BMP 8-bit runs", bmp({8, true})},
      {"BMP 4-bit runs", bmp({4, true})},
      {"GIF", gif({})},
      {"GIF interlaced", gif({true})},
      {"PNG", png(false)},
      {"PNG interlaced", png(true)},
  };
  const TempDir dir;
  std::vector<std::string> paths;
  for (const auto& [name, write] : kinds) {
    paths.push_back(dir / ("picture" + std::to_string(paths.size())));
    ASSERT_TRUE(write(paths.back())) << name;
  }
  const std::vector<std::string> wanted = ImageMagickPixels(paths, kWidth, kHeight);
  ASSERT_EQ(wanted.size(), paths.size()) << "ImageMagick read them";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(kinds[i].first);
    const std::string bytes = ReadText(paths[i]);
    ASSERT_GT(bytes.size(), static_cast<std::size_t>(kPiece)) << "more than a piece";
    // Room for the picture without its copy: what reading it costs as bytes
    // in memory, less those bytes, and a few kilobytes more.
    int width = 0, height = 0;
    std::int64_t cost = 0;
    ASSERT_TRUE(platform::ReadImageDecodeCost(bytes, width, height, cost));
    const std::int64_t free = cost - static_cast<std::int64_t>(bytes.size()) + (4 << 10);
    const Road copied = FromFile(paths[i]);
    const Road noRoom = FromFile(paths[i], static_cast<std::uint64_t>(free));
    EXPECT_TRUE(copied.read) << copied.error;
    EXPECT_TRUE(noRoom.read) << noRoom.error;
    EXPECT_EQ(WrongPixels(copied.image, wanted[i]), 0) << "of " << kWidth * kHeight << " read from the copy";
    EXPECT_EQ(WrongPixels(noRoom.image, wanted[i]), 0) << "of " << kWidth * kHeight << " read from the file";
    EXPECT_LE(noRoom.charge, free);
    EXPECT_GE(copied.charge - noRoom.charge, static_cast<std::int64_t>(bytes.size()) - (4 << 10))
        << "the copy, of the whole file, charged where it is made";
  }
}

// A picture whose headers lie within a megabyte of its pixel data is
// copied from the file's start, what it carries before its data too: its
// read from a file is charged that copy, as its read from the same bytes
// in memory is charged those bytes (the copy lacks only what follows its
// pixel data, a few bytes).
TEST(PictureCopyRoad, AFileIsChargedTheCopyItsReadHolds) {
  using namespace testsupport;
  const TempDir dir;
  ASSERT_TRUE(WriteHonestPng(dir / "p.png", 64, 48, PngForm{}));
  const std::pair<const char*, std::string> cases[] = {
      {"PNG with 500 KB of text before its data", PngWithChunks(ReadText(dir / "p.png"), "tEXt", 1, 500'000)},
      {"JPEG with 500 KB of comments before its frame",
       JpegWithMarkers(LibjpegPhoto(64, 48, false, false), 0xFE, 8, 62'500)},
      {"GIF with 500 KB of comments before its frame",
       GifWithBlocks(GifOnScreen(40, 30, {{0, 0, 40, 30, 2}}), 0xFE, 1, 500'000)},
      {"BMP with 500 KB between its palette and its rows", WithGap(BmpOfKind(64, 48, 8, 40, false), 500'000)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string path = dir / "picture";
    WriteText(path, bytes);
    const Road file = FromFile(path), memory = FromMemory(bytes);
    ASSERT_TRUE(file.read) << file.error;
    ASSERT_TRUE(memory.read) << memory.error;
    EXPECT_GE(file.charge, memory.charge - (4 << 10))
        << "charged " << file.charge << " read from its file of " << bytes.size() << " bytes, " << memory.charge
        << " from memory";
  }
}

// A BMP's rows are read from where its data offset says, past whatever
// lies between its palette (or its headers) and them, and as far as its
// last stored row: from its file (its rows over a piece, but 1-bit ones)
// and from memory, as ImageMagick reads them.
TEST(PictureCopyRoad, ABmpsRowsAreReadFromItsDataOffsetToItsLastStoredRow) {
  REQUIRE_TOOL("convert");
  // Rows of 398 pixels, padded at every depth.
  constexpr int kWidth = 398, kHeight = 700;
  const std::pair<const char*, BmpForm> kinds[] = {
      {"1-bit", {1}},
      {"4-bit", {4}},
      {"8-bit", {8}},
      {"24-bit", {24}},
      {"32-bit with masks", {32, false, false, 124}},
      {"8-bit runs", {8, true}},
      {"4-bit runs", {4, true}},
  };
  const testsupport::TempDir dir;
  std::vector<std::string> names, paths;
  for (const auto& [name, form] : kinds) {
    ASSERT_TRUE(testsupport::WriteHonestBmp(dir / "honest.bmp", kWidth, kHeight, form)) << name;
    const std::string honest = testsupport::ReadText(dir / "honest.bmp");
    for (const int gap : {0, 2, 100}) {
      names.push_back(std::string(name) + ", a gap of " + std::to_string(gap) + " bytes before its rows");
      paths.push_back(dir / ("picture" + std::to_string(paths.size()) + ".bmp"));
      testsupport::WriteText(paths.back(), WithGap(honest, gap));
    }
  }
  const std::vector<std::string> wanted = ImageMagickPixels(paths, kWidth, kHeight);
  ASSERT_EQ(wanted.size(), paths.size()) << "ImageMagick read them";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(names[i]);
    for (const Road& road : {FromFile(paths[i]), FromMemory(testsupport::ReadText(paths[i]))}) {
      EXPECT_TRUE(road.read) << road.error;
      EXPECT_EQ(WrongPixels(road.image, wanted[i]), 0) << "of " << kWidth * kHeight;
    }
  }
}

// An interlaced PNG is read to the last row of its last pass wherever a
// piece fed to its decoder ends: where one ends just after the last row of
// an earlier pass too, from its file and from memory.
TEST(PictureCopyRoad, AnInterlacedPngIsReadToItsLastPassWhereverAPieceEnds) {
  REQUIRE_TOOL("convert");
  constexpr int kWidth = 300, kHeight = 211;
  const testsupport::TempDir dir;
  std::vector<std::string> paths;
  for (int pass = 0; pass < 6; ++pass) {
    paths.push_back(dir / ("picture" + std::to_string(pass) + ".png"));
    testsupport::WriteText(paths.back(), StoredPng(kWidth, kHeight, true, pass));
  }
  const std::vector<std::string> wanted = ImageMagickPixels(paths, kWidth, kHeight);
  ASSERT_EQ(wanted.size(), paths.size()) << "ImageMagick read them";
  for (std::size_t pass = 0; pass < paths.size(); ++pass) {
    SCOPED_TRACE("a piece ending after pass " + std::to_string(pass + 1) + " of 7");
    for (const Road& road : {FromFile(paths[pass]), FromMemory(testsupport::ReadText(paths[pass]))}) {
      EXPECT_TRUE(road.read) << road.error;
      EXPECT_EQ(WrongPixels(road.image, wanted[pass]), 0) << "of " << kWidth * kHeight;
    }
  }
}

}  // namespace picturecopyroad
