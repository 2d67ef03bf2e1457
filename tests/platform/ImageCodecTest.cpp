#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "support/TempDir.h"

namespace {

using namespace platform;

Image Sample(bool alpha) {
  Image image(5, 3, 32, alpha);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      image.SetBgra(x, y, Bgra{static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(70 * y), 99,
                               static_cast<std::uint8_t>(alpha ? 50 * x + 5 : 255)});
  return image;
}

TEST(ImageCodec, PngAndBmpRoundTripTheirPixels) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    bool alpha;
  } const cases[] = {{"a.png", true}, {"b.png", false}, {"c.bmp", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image original = Sample(c.alpha);
    std::string error;
    ASSERT_TRUE(SaveImageFile(original, dir / c.name, {}, &error)) << error;
    // From the file, and from its bytes in memory.
    Image fromFile, fromBytes;
    ASSERT_TRUE(LoadImageFile(dir / c.name, fromFile, &error)) << error;
    ASSERT_TRUE(LoadImageBytes(testsupport::ReadText(dir / c.name), fromBytes, &error)) << error;
    for (const Image* loaded : {&fromFile, &fromBytes}) {
      ASSERT_EQ(loaded->Width(), 5);
      ASSERT_EQ(loaded->Height(), 3);
      EXPECT_EQ(loaded->HasAlpha(), c.alpha);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(loaded->GetBgra(x, y), original.GetBgra(x, y)) << x << "," << y;
    }
  }
}

// The codec writes to the descriptor the program opened on the name, never
// to a file a link at that name leads to: the file behind it and the link
// stay as they were.
TEST(ImageCodec, WritesThroughNoLinkAtTheName) {
  testsupport::TempDir dir;
  const std::string victim = dir / "victim.txt";
  testsupport::WriteText(victim, "someone's file");
  for (const char* name : {"a.png", "b.bmp", "c.jpg"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(::symlink(victim.c_str(), (dir / name).c_str()), 0);
    std::string error;
    EXPECT_FALSE(SaveImageFile(Sample(false), dir / name, {}, &error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_EQ(testsupport::ReadText(victim), "someone's file");
    struct stat status {};
    ASSERT_EQ(::lstat((dir / name).c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
  }
}

TEST(ImageCodec, ReadsByContentAndWritesByExtensionOrFormat) {
  testsupport::TempDir dir;
  const Image original = Sample(false);
  ASSERT_TRUE(SaveImageFile(original, dir / "really-a-png.bmp", "PNG"));
  EXPECT_EQ(testsupport::ReadText(dir / "really-a-png.bmp").substr(1, 3), "PNG");
  Image loaded;
  ASSERT_TRUE(LoadImageFile(dir / "really-a-png.bmp", loaded));
  EXPECT_EQ(loaded.GetBgra(4, 2), original.GetBgra(4, 2));

  std::string error;
  EXPECT_FALSE(SaveImageFile(original, dir / "x.unknownformat", {}, &error));
  EXPECT_NE(error.find("unknownformat"), std::string::npos);
  EXPECT_FALSE(SaveImageFile(Image(), dir / "x.png", {}, &error));
  testsupport::WriteText(dir / "junk.png", "not a picture at all");
  EXPECT_FALSE(LoadImageFile(dir / "junk.png", loaded, &error));
  EXPECT_TRUE(loaded.IsNull());
  ASSERT_TRUE(LoadImageFile(dir / "really-a-png.bmp", loaded));
  EXPECT_FALSE(LoadImageBytes("not a picture at all", loaded, &error));
  EXPECT_TRUE(loaded.IsNull()) << "a failed read leaves no picture";
  EXPECT_FALSE(LoadImageBytes({}, loaded));
  EXPECT_FALSE(LoadImageFile(dir / "missing.png", loaded));
}

// A large picture: one colour, and a 64 x 64 patch of every colour step at
// each corner and in the middle, where a picture read wrongly (rows cut,
// moved or scaled) shows.
Image LargePicture(int width, int height, bool alpha) {
  Image image(width, height, 32, alpha);
  image.Fill(Bgra{200, 150, 100, static_cast<std::uint8_t>(alpha ? 180 : 255)});
  const int xs[] = {0, width / 2, width - 64}, ys[] = {0, height / 2, height - 64};
  for (const int top : ys)
    for (const int left : xs)
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          image.SetBgra(left + x, top + y, Bgra{static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(4 * y),
                                                static_cast<std::uint8_t>(left + top), 255});
  return image;
}

// Pictures the program accepts (an 8000 x 6000 photograph, pasted or
// loaded) are larger than the codec's own default allocation ceiling; each
// reads back whole when the caller takes whole pictures: a PNG from bytes
// in memory (as a page's picture is read), a JPEG from its file (as one is
// loaded). Other callers are held to the ordinary size.
TEST(ImageCodec, ReadsPicturesLargerThanTheCodecsDefaultCeiling) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    bool alpha;
    bool fromBytes;
    bool exact;  // JPEG only comes close
  } const cases[] = {{"large.png", true, true, true}, {"large.jpg", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image original = LargePicture(8000, 6000, c.alpha);
    std::string error;
    ASSERT_TRUE(SaveImageFile(original, dir / c.name, {}, &error)) << error;
    const std::string bytes = testsupport::ReadText(dir / c.name);
    int width = 0, height = 0;
    ASSERT_TRUE(ReadImageSize(bytes, width, height));
    EXPECT_EQ(width, 8000);
    EXPECT_EQ(height, 6000);
    Image loaded;
    ImageReadFailure failure = ImageReadFailure::kUnreadable;
    // Held to the ordinary size unless the caller takes whole pictures.
    EXPECT_FALSE(c.fromBytes ? LoadImageBytes(bytes, loaded, &error, &failure)
                             : LoadImageFile(dir / c.name, loaded, &error, &failure));
    EXPECT_EQ(failure, ImageReadFailure::kTooLarge);
    EXPECT_NE(error.find("8000 x 6000"), std::string::npos) << error;
    const bool read = c.fromBytes ? LoadImageBytes(bytes, loaded, &error, &failure, kMaxImageBytes)
                                  : LoadImageFile(dir / c.name, loaded, &error, &failure, kMaxImageBytes);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(failure, ImageReadFailure::kNone);
    ASSERT_EQ(loaded.Width(), 8000);
    ASSERT_EQ(loaded.Height(), 6000);
    ASSERT_EQ(loaded.Bpp(), 32);
    if (c.exact) {
      for (int y = 0; y < 6000; ++y) ASSERT_EQ(std::memcmp(loaded.Row(y), original.Row(y), 8000 * 4), 0) << "row " << y;
      continue;
    }
    // Inside the patches and the plain part, away from edges JPEG blurs.
    for (const auto& [x, y] : {std::pair{4032, 3032}, {7968, 5968}, {32, 40}, {2000, 1000}}) {
      const Bgra want = original.GetBgra(x, y), got = loaded.GetBgra(x, y);
      EXPECT_NEAR(got.b, want.b, 8) << x << "," << y;
      EXPECT_NEAR(got.g, want.g, 8) << x << "," << y;
      EXPECT_NEAR(got.r, want.r, 8) << x << "," << y;
    }
  }
}

// The start of a PNG file of that size (8-bit colour with alpha): its
// header chunk, and the first bytes of its pixel data.
std::string PngHeader(int width, int height) {
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const auto crc32 = [](const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
      crc ^= static_cast<std::uint8_t>(c);
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
  };
  const std::string header = "IHDR" + be32(static_cast<std::uint32_t>(width)) +
                             be32(static_cast<std::uint32_t>(height)) + std::string("\x08\x06\x00\x00\x00", 5);
  return "\x89PNG\r\n\x1a\n" + be32(13) + header + be32(crc32(header)) + be32(1000) + "IDAT" + std::string(16, 'x');
}

// What no image can hold is refused from the header, before any pixel is
// decoded, even by a caller that takes whole pictures; what is no picture,
// or a damaged one, is told apart from it.
TEST(ImageCodec, TellsAPictureTooLargeToHoldFromADamagedOne) {
  testsupport::TempDir dir;
  ASSERT_TRUE(SaveImageFile(Sample(true), dir / "small.png"));
  const std::string png = testsupport::ReadText(dir / "small.png");
  struct Case {
    const char* name;
    std::string bytes;
    bool sized;  // the header gives a size
    int width, height;
    ImageReadFailure failure;
  } const cases[] = {
      {"a header of 50000 x 50000", PngHeader(50000, 50000), true, 50000, 50000, ImageReadFailure::kTooLarge},
      {"a header of 30000 x 20000", PngHeader(30000, 20000), true, 30000, 20000, ImageReadFailure::kTooLarge},
      {"not a picture", "not a picture at all", false, 0, 0, ImageReadFailure::kUnreadable},
      {"a PNG cut inside its pixels", png.substr(0, png.find("IDAT") + 4 + (png.find("IEND") - 8 - png.find("IDAT") - 4) / 2),
       true, 5, 3, ImageReadFailure::kUnreadable},
      {"a PNG header of 64 x 64 and no pixels", PngHeader(64, 64), true, 64, 64, ImageReadFailure::kUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int width = -1, height = -1;
    EXPECT_EQ(ReadImageSize(c.bytes, width, height), c.sized);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    Image loaded(2, 2, 32);
    std::string error;
    ImageReadFailure failure = ImageReadFailure::kNone;
    EXPECT_FALSE(LoadImageBytes(c.bytes, loaded, &error, &failure, kMaxImageBytes));
    EXPECT_EQ(failure, c.failure);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(loaded.IsNull());
    testsupport::WriteText(dir / "case.bin", c.bytes);
    failure = ImageReadFailure::kNone;
    EXPECT_FALSE(LoadImageFile(dir / "case.bin", loaded, nullptr, &failure, kMaxImageBytes));
    EXPECT_EQ(failure, c.failure);
  }
}

}  // namespace
