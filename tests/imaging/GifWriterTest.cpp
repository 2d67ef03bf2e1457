/*
 * Tests the GIF writer and the block classes of its format. WriteGif turns an index buffer and a
 * 256-entry palette into a file, and is checked byte for byte and for its error codes.
 * SaveImageAsGif reduces a 32- or 24-bit Image to a palette, and is checked through ImageMagick's
 * identify and convert and giflib's giftext; these tests fail rather than skip when a tool is
 * missing. The CGifFormat blocks, subblock splitting and the header's table-size bits are tested
 * by writing, reading back, truncating and dumping.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "ImagingTestSupport.h"
#include "imaging/gif/CGifFormat.h"
#include "imaging/gif/GifWriter.h"
#include "platform/files/Paths.h"
#include "support/TempDir.h"

namespace {

using imaging::CGifFormat;
using imaging::GifBytes;
using imaging::Palette;
using imaging_test::Quoted;
using imaging_test::ReadBytes;
using imaging_test::RunTool;
using platform::Bgra;
using platform::Image;

// Entry i holds i, 255 − i and i / 2, so each entry's first channel equals its own index.
Palette TestPalette() {
  Palette palette(256);
  for (int i = 0; i < 256; ++i)
    palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                            static_cast<std::uint8_t>(i / 2)};
  return palette;
}

TEST(WriteGif, OnePixelImageIsTheExpectedByteImage) {
  testsupport::TempDir dir;
  const std::vector<std::uint8_t> index = {7};
  const Palette palette = TestPalette();
  ASSERT_EQ(imaging::WriteGif(dir / "one.gif", index.data(), palette, 1, 1), 0);

  GifBytes expected = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0xF7, 0, 49};
  for (const auto& c : palette) expected.insert(expected.end(), {c.r, c.g, c.b});
  expected.insert(expected.end(), {0x21, 0xF9, 4, 0x01, 0, 0, 255, 0});     // transparent index 255
  expected.insert(expected.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00, 8});  // descriptor, code size
  // Clear 256, pixel 7, end 257 as 9-bit codes, least significant bit
  // first: 0x4040F00 in 27 bits.
  expected.insert(expected.end(), {4, 0x00, 0x0F, 0x04, 0x04, 0, 0x3B});
  const GifBytes written = ReadBytes(dir / "one.gif");
  // The 807 bytes are a 13-byte header and screen descriptor, 768 bytes of palette, 8 of graphic
  // control, 11 of image descriptor and code size, and 7 of LZW data and trailer.
  EXPECT_EQ(written.size(), 807u);
  EXPECT_EQ(written, expected);
}

// A 32-bit page image: colour blocks and a transparent band.
Image BlockImage() {
  const Bgra colours[] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {40, 80, 120, 255}, {255, 255, 255, 255}};
  Image image(23, 17, 32, true);
  // Rows 12 and below are fully transparent. Above them the colour changes every 5 columns and
  // every 4 rows, cycling through the five colours by (x / 5 + y / 4) mod 5.
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x) image.SetBgra(x, y, y >= 12 ? Bgra{0, 0, 0, 0} : colours[(x / 5 + y / 4) % 5]);
  return image;
}

TEST(SaveImageAsGif, IndependentDecodersReadSizeTransparencyAndPixels) {
  testsupport::TempDir dir;
  const Image image = BlockImage();
  const std::string path = dir / "page.gif";
  ASSERT_EQ(imaging::SaveImageAsGif(image, path), 0);

  const auto size = RunTool("identify -format '%w %h %n' " + Quoted(path));
  // '%n' reports the number of frames, which must be one.
  ASSERT_EQ(size.exitCode, 0) << "ImageMagick identify is needed";
  EXPECT_EQ(size.out, "23 17 1");

  const auto text = RunTool("giftext " + Quoted(path));
  ASSERT_EQ(text.exitCode, 0) << "giftext (giflib-tools) is needed";
  EXPECT_NE(text.out.find("Screen Size - Width = 23, Height = 17."), std::string::npos);
  EXPECT_NE(text.out.find("Transparency on: yes"), std::string::npos);
  // Transparency is marked with index 255, the same index the one-pixel file carries.
  EXPECT_NE(text.out.find("Transparent Index: 255"), std::string::npos);
  EXPECT_NE(text.out.find("GIF file terminated normally."), std::string::npos);

  // convert emits raw RGBA bytes, four per pixel in row order; the check below reorders them into
  // Bgra to compare with the source.
  const auto rgba = RunTool("convert " + Quoted(path) + " -depth 8 rgba:-");
  ASSERT_EQ(rgba.exitCode, 0);
  ASSERT_EQ(rgba.out.size(), 23u * 17u * 4u);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x) {
      const Bgra want = image.GetBgra(x, y);
      const auto* got = reinterpret_cast<const std::uint8_t*>(rgba.out.data()) + (y * 23 + x) * 4;
      // For transparent pixels only alpha is compared.
      if (want.a == 0) {
        ASSERT_EQ(got[3], 0) << x << "," << y;
      } else {
        ASSERT_EQ(got[3], 255) << x << "," << y;
        ASSERT_EQ((Bgra{got[2], got[1], got[0], 255}), want) << x << "," << y;
      }
    }
}

TEST(SaveImageAsGif, PhotoLikeImagesComeBackClose) {
  // Thousands of colours: the median cut must choose well and the long LZW
  // stream (with its table resets) must decode.
  testsupport::TempDir dir;
  // This 24-bit gradient runs blue along x, green along y and red along the diagonal, which gives
  // far more colours than a GIF palette of 256 holds.
  Image image(300, 200, 24);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      image.SetBgra(x, y, Bgra{static_cast<std::uint8_t>(x * 255 / 299), static_cast<std::uint8_t>(y * 255 / 199),
                               static_cast<std::uint8_t>((x + y) * 255 / 498), 255});
  const std::string path = dir / "photo.gif";
  ASSERT_EQ(imaging::SaveImageAsGif(image, path), 0);
  const auto rgba = RunTool("convert " + Quoted(path) + " -depth 8 rgba:-");
  ASSERT_EQ(rgba.exitCode, 0);
  ASSERT_EQ(rgba.out.size(), 300u * 200u * 4u);
  double error = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      const Bgra want = image.GetBgra(x, y);
      const auto* got = reinterpret_cast<const std::uint8_t*>(rgba.out.data()) + (y * 300 + x) * 4;
      error += std::abs(got[0] - want.r) + std::abs(got[1] - want.g) + std::abs(got[2] - want.b);
    }
  // The summed absolute error is divided by every channel of every pixel, so the mean difference
  // per channel must stay under 6 of 255.
  EXPECT_LT(error / (300.0 * 200.0 * 3.0), 6.0);
}

TEST(WriteGif, FailedWritesAreReportedAndLeaveThePreviousFile) {
  testsupport::TempDir dir;
  const Palette palette = TestPalette();
  const std::vector<std::uint8_t> small(4, 1);
  // A folder that does not exist: nothing can be created there.
  EXPECT_EQ(imaging::WriteGif(dir / "missing/x.gif", small.data(), palette, 2, 2), imaging::kGifCannotCreate);
  // Sizes a GIF cannot hold.
  EXPECT_EQ(imaging::WriteGif(dir / "big.gif", small.data(), palette, 70000, 1), imaging::kGifFileError);
  EXPECT_FALSE(platform::FileExists(dir / "big.gif"));

  // The disk fills up part way: the old file stays whole, nothing is left
  // beside it.
  const std::string path = dir / "kept.gif";
  ASSERT_EQ(imaging::WriteGif(path, small.data(), palette, 2, 2), 0);
  const GifBytes before = ReadBytes(path);
  std::vector<std::uint8_t> noise(200 * 200);
  // 200 by 200 pixels of noise give far more data than the 2000-byte limit set below allows, so
  // the write must fail part way.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7919 % 251);
  {
    // The limit holds only inside this block, so the checks that follow run without it.
    imaging_test::ScopedFileSizeLimit limit(2000);
    EXPECT_EQ(imaging::WriteGif(path, noise.data(), palette, 200, 200), imaging::kGifDiskFull);
  }
  EXPECT_EQ(ReadBytes(path), before);
  // Only the old file is listed, so no partial or temporary file remains.
  EXPECT_EQ(platform::ListDirectory(dir.Path()), std::vector<std::string>{"kept.gif"});
}

TEST(GifErrorFromFileException, MapsTheCauseOfAFileError) {
  struct Case {
    int errorNumber;
    int code;
  };
  // Out of space and over quota map to disk full. A missing path and too many open files map to
  // cannot create. Other errors map to file error, and 0 maps to 0.
  for (const Case& c : {Case{ENOSPC, imaging::kGifDiskFull}, Case{EDQUOT, imaging::kGifDiskFull},
                        Case{ENOENT, imaging::kGifCannotCreate}, Case{EMFILE, imaging::kGifCannotCreate},
                        Case{EACCES, imaging::kGifFileError}, Case{EIO, imaging::kGifFileError}, Case{0, 0}})
    EXPECT_EQ(imaging::GifErrorFromFileException(platform::FileError("write", "/x.gif", c.errorNumber)), c.code)
        << c.errorNumber;
}

TEST(GifSubblock, SplitsIntoPiecesOfAtMost255Bytes) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> pieces;
  };
  // Each piece is a length byte followed by its data, and the list ends with a zero byte. So 511
  // bytes pack as pieces of 255, 255 and 1, and empty data packs as the terminator alone.
  for (const Case& c : {Case{0, {}}, Case{1, {1}}, Case{255, {255}}, Case{256, {255, 1}}, Case{511, {255, 255, 1}}}) {
    std::vector<std::uint8_t> data(c.length);
    for (std::size_t i = 0; i < c.length; ++i) data[i] = static_cast<std::uint8_t>(i);
    CGifFormat::Subblock block;
    block.Split(data.data(), data.size());
    GifBytes expected;
    std::size_t at = 0;
    for (std::size_t piece : c.pieces) {
      expected.push_back(static_cast<std::uint8_t>(piece));
      expected.insert(expected.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                      data.begin() + static_cast<std::ptrdiff_t>(at + piece));
      at += piece;
    }
    expected.push_back(0);
    EXPECT_EQ(block.Packed(), expected) << c.length;
    // DataLength counts only the payload, without length bytes or terminator, and Joined rebuilds
    // the original data.
    EXPECT_EQ(block.DataLength(), c.length);
    EXPECT_EQ(block.Joined(), data);
  }
}

TEST(GifHeader, SetTableSizeTakesPowersOfTwoUpTo256) {
  struct Case {
    int n;
    int bits;
  };
  // Powers of two give their log2 minus one in the low three bits, so 2 gives 0 and 256 gives 7.
  // 300 is taken as 256. Both 100 and 1 end with 5, the bits held before. The upper four bits stay
  // as they were.
  for (const Case& c : {Case{2, 0}, Case{4, 1}, Case{128, 6}, Case{256, 7}, Case{300, 7}, Case{100, 5}, Case{1, 5}}) {
    imaging::GifHeader header;
    header.packed = 0xF5;  // size bits 5 before
    header.SetTableSize(c.n);
    EXPECT_EQ(header.packed, 0xF0 | c.bits) << c.n;
  }
}

TEST(GifBlocks, ReadBackWhatTheyWriteAndRefuseTruncatedInput) {
  CGifFormat::GraphicControlBlock control;
  control.flags = 0x09;
  control.delay = 300;
  control.transparentIndex = 3;
  CGifFormat::ApplicationBlock application;
  application.identifier = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E'};
  application.authentication = {'2', '.', '0'};
  const std::uint8_t loop[3] = {1, 0, 0};
  application.data.Split(loop, 3);
  CGifFormat::CommentBlock comment;
  // 300 characters need two subblocks, so the comment block exercises splitting and joining on
  // read.
  comment.text = std::string(300, 'c');
  CGifFormat::ImageBlock image;
  image.left = 2, image.top = 3, image.width = 4, image.height = 5;
  image.packed = 0x81;  // a local table of 4 entries
  image.localTable.count = 4;
  image.localTable.entries[3] = {9, 8, 7};
  image.codeSize = 2;
  const std::uint8_t codes[5] = {1, 2, 3, 4, 5};
  image.data.Split(codes, 5);

  GifBytes bytes;
  control.Write(bytes);
  application.Write(bytes);
  comment.Write(bytes);
  image.Write(bytes);

  // The blocks are read back from one reader in the order they were written; the image block reads
  // its start through the base Block::Read in place of ReadHeader.
  imaging::GifByteReader in(bytes.data(), bytes.size());
  CGifFormat::GraphicControlBlock control2;
  CGifFormat::ApplicationBlock application2;
  CGifFormat::CommentBlock comment2;
  CGifFormat::ImageBlock image2;
  ASSERT_TRUE(control2.ReadHeader(in) && control2.Read(in));
  ASSERT_TRUE(application2.ReadHeader(in) && application2.Read(in));
  ASSERT_TRUE(comment2.ReadHeader(in) && comment2.Read(in));
  ASSERT_TRUE(image2.Block::Read(in) && image2.Read(in));
  // Nothing may be left over, so every written byte was consumed.
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(control2.Dump(), control.Dump());
  EXPECT_EQ(application2.Dump(), application.Dump());
  EXPECT_EQ(application2.data.Packed(), application.data.Packed());
  EXPECT_EQ(comment2.text, comment.text);
  EXPECT_EQ(image2.Dump(), image.Dump());
  EXPECT_EQ(image2.data.Packed(), image.data.Packed());

  // Every cut short of the end fails.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    // Each prefix, from empty up to one byte short, is read through all four blocks in turn; the
    // && chain stops at the first refusal.
    imaging::GifByteReader shortIn(bytes.data(), cut);
    CGifFormat::GraphicControlBlock a;
    CGifFormat::ApplicationBlock b;
    CGifFormat::CommentBlock c;
    CGifFormat::ImageBlock d;
    const bool all = a.ReadHeader(shortIn) && a.Read(shortIn) && b.ReadHeader(shortIn) && b.Read(shortIn) &&
                     c.ReadHeader(shortIn) && c.Read(shortIn) && d.Block::Read(shortIn) && d.Read(shortIn);
    ASSERT_FALSE(all) << cut;
  }
}

TEST(GifBlocks, DumpsDescribeTheFields) {
  CGifFormat::GraphicControlBlock control;
  control.flags = 0x09;
  control.delay = 25;
  control.transparentIndex = 255;
  // Flags 0x09 show as disposal 2 with the transparency flag set, and a delay of 25 prints as 250
  // ms because GIF delays are in hundredths of a second.
  EXPECT_EQ(control.Dump(),
            "[Graphic Control Extension Block]\n"
            "Block Signature: 0x21\n"
            "Extension Block Signature: 0xf9\n"
            "Disposal Method        : 2\n"
            "User Input Flag        : 0\n"
            "Transparent Color Flag : 1\n"
            "Delay Time             : 250[m sec]\n"
            "Transparent Color Index: 0xff(255)\n");

  CGifFormat::ImageBlock image;
  image.width = 640, image.height = 480;
  image.packed = 0x80;  // a local table of 2 entries
  image.localTable.count = 2;
  image.localTable.entries[0] = {0xab, 0xcd, 0xef};
  image.codeSize = 2;
  const std::uint8_t codes[300] = {};
  image.data.Split(codes, 300);
  // The colour table lists all count entries in upper-case hex, with the unset one as 000000. The
  // raster size is the 300 data bytes, not the packed length.
  EXPECT_EQ(image.Dump(),
            "[Image Block]\n"
            "Block Signature: 0x2c\n"
            "X Offset: 0[pixel]\n"
            "Y Offset: 0[pixel]\n"
            "Width   : 640[pixel]\n"
            "Height  : 480[pixel]\n"
            "Local Color Table Flag: 1\n"
            "Interlaced Flag       : 0\n"
            "Sort Flag             : 0\n"
            "Local Color Table Size: 2\n"
            "\n"
            "[Color Table]\n"
            "Color Table Size: 2\n"
            "[000]:ABCDEF [001]:000000 "
            "\n[LZW Image Subblock]\n"
            "LZW Compress Size: 0x02[bit]\n"
            "Raster Image Size: 300[byte]\n");

  CGifFormat::CommentBlock comment;
  comment.text = "made here";
  // The comment text prints on its own line after its label.
  EXPECT_EQ(comment.Dump(),
            "[Comment Extension Block]\nBlock Signature: 0x21\nExtension Block Signature: 0xfe\n"
            "Comment Text: \nmade here\n");
}

}  // namespace
