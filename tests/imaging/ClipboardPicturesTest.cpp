/*
 * Tests copying a picture to the clipboard and pasting it back. A premultiplied picture copied as
 * PNG alone is turned to straight colour in place and pastes back with the same 32-bit pixels. A
 * bitmap is the picture laid over the given background colour and pastes opaque. A metafile alone
 * makes nothing. Paste takes the PNG before the bitmap, is offered only for formats the reader
 * reads, and gives a null image with no error on an empty clipboard. All tests share the one
 * clipboard, so each places what it reads before reading it.
 */
#include "imaging/clipboard/ClipboardPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "imaging/gif/GifWriter.h"
#include "platform/pictures/Clipboard.h"
#include "platform/pictures/ImageCodec.h"
#include "support/TempDir.h"

namespace {

using platform::Bgra;
using platform::Image;

// A premultiplied page picture: opaque, half and nearly transparent
// pixels, and fully transparent ones.
Image PremultipliedPicture() {
  // Pixel (x, y) takes entry (x + y) % 4, so every row holds all four kinds; for example (3, 0)
  // gets the fully transparent one.
  Image image(6, 4, 32, true);
  const Bgra pixels[4] = {{10, 20, 30, 255}, {60, 0, 100, 128}, {1, 2, 3, 7}, {0, 0, 0, 0}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) image.SetBgra(x, y, pixels[(x + y) % 4]);
  return image;
}

// Straight colour from premultiplied: c x 255 / a, at most 255.
Bgra Straight(Bgra p) {
  // Alpha 0 and 255 return unchanged, which also avoids dividing by zero. Example {60, 0, 100,
  // 128}: 60 × 255 / 128 = 119 and 100 × 255 / 128 = 199, giving {119, 0, 199, 128}.
  if (p.a == 0 || p.a == 255) return p;
  auto c = [&](int v) { return static_cast<std::uint8_t>(std::min(255, v * 255 / p.a)); };
  return {c(p.b), c(p.g), c(p.r), p.a};
}

TEST(CopyImageToClipboard, PngAloneLeavesTheImageStraightAndRoundTripsExactly) {
  Image image = PremultipliedPicture();
  const Image original = image;
  // The true flag marks the image as premultiplied; with PNG as the only format the image itself
  // is expected to come back straight.
  ASSERT_EQ(imaging::CopyImageToClipboard(image, true, imaging::kClipboardPng, 0xFFFFFF), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(image.GetBgra(x, y), Straight(original.GetBgra(x, y))) << x << "," << y;
  const platform::ClipboardFormats formats = platform::ClipboardPictureFormats();
  EXPECT_TRUE(formats.png);
  EXPECT_FALSE(formats.bitmap);
  EXPECT_TRUE(imaging::CanPasteImage());

  // A 1 x 1 24-bit image, so the checks below show that paste replaces its size and depth.
  Image pasted(1, 1, 24);  // whatever it held goes
  ASSERT_EQ(imaging::PasteImageFromClipboard(pasted), 0);
  ASSERT_EQ(pasted.Bpp(), 32);
  ASSERT_TRUE(pasted.HasAlpha());
  ASSERT_EQ(pasted.Width(), 6);
  ASSERT_EQ(pasted.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const Bgra want = image.GetBgra(x, y), got = pasted.GetBgra(x, y);
      ASSERT_EQ(got.a, want.a) << x << "," << y;
      // Fully transparent pixels are checked only for alpha; their colour is not compared.
      if (want.a != 0) {
        ASSERT_EQ(got, want) << x << "," << y;
      }
    }
}

TEST(CopyImageToClipboard, BitmapIsThePictureOverTheBackgroundAndPastesOpaque) {
  Image image = PremultipliedPicture();
  const Image original = image;
  const platform::COLORREF background = platform::MakeRgb(200, 100, 40);
  ASSERT_EQ(imaging::CopyImageToClipboard(image, true, imaging::kClipboardBitmap, background), 0);
  const platform::ClipboardFormats formats = platform::ClipboardPictureFormats();
  EXPECT_FALSE(formats.png);
  EXPECT_TRUE(formats.bitmap);
  Image pasted;
  ASSERT_EQ(imaging::PasteImageFromClipboard(pasted), 0);
  ASSERT_EQ(pasted.Bpp(), 32);
  const Bgra bg = Bgra::FromColorRef(background);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const Bgra s = original.GetBgra(x, y);
      // Premultiplied source over the background, truncating: pixel {60, 0, 100, 128} over blue 40
      // gives 60 + 40 × 127 / 255 = 60 + 19 = 79.
      auto over = [&](int c, int d) { return static_cast<std::uint8_t>(c + d * (255 - s.a) / 255); };
      ASSERT_EQ(pasted.GetBgra(x, y), (Bgra{over(s.b, bg.b), over(s.g, bg.g), over(s.r, bg.r), 255})) << x << "," << y;
    }
}

TEST(CopyImageToClipboard, AStraightImageIsPremultipliedForTheBitmap) {
  Image image(1, 1, 32, true);
  image.SetBgra(0, 0, Bgra{255, 255, 255, 128});  // straight white at half
  ASSERT_EQ(imaging::CopyImageToClipboard(image, false, imaging::kClipboardBitmap, 0x000000), 0);
  // 255 × 128 / 255 = 128, so the copy leaves the caller's image premultiplied.
  EXPECT_EQ(image.GetBgra(0, 0), (Bgra{128, 128, 128, 128}));  // left premultiplied
  Image pasted;
  ASSERT_EQ(imaging::PasteImageFromClipboard(pasted), 0);
  // Over a black background the colour stays 128, and the pasted pixel is opaque.
  EXPECT_EQ(pasted.GetBgra(0, 0), (Bgra{128, 128, 128, 255}));
}

TEST(CopyImageToClipboard, MetafileAloneMakesNothingAndLeavesTheClipboard) {
  const std::string before = "earlier";
  // Seeds the PNG slot with known bytes so the check below can see they are left as they were.
  ASSERT_TRUE(platform::SetClipboardPictures(&before, nullptr));
  Image image = PremultipliedPicture();
  EXPECT_EQ(imaging::CopyImageToClipboard(image, true, imaging::kClipboardMetafile, 0xFFFFFF),
            imaging::kClipboardNothingMade);
  EXPECT_EQ(platform::GetClipboardPng(), before);
  // With the other formats the metafile is simply left out.
  EXPECT_EQ(imaging::CopyImageToClipboard(image, true, 7, 0xFFFFFF), 0);
  const platform::ClipboardFormats formats = platform::ClipboardPictureFormats();
  EXPECT_TRUE(formats.png && formats.bitmap);
}

TEST(PasteImageFromClipboard, TakesThePngFirstAndFailsOnABadOneWithoutTheBitmap) {
  Image image = PremultipliedPicture();
  ASSERT_EQ(imaging::CopyImageToClipboard(image, true, imaging::kClipboardBitmap | imaging::kClipboardPng, 0), 0);
  Image pasted;
  ASSERT_EQ(imaging::PasteImageFromClipboard(pasted), 0);
  // (3, 0) is the fully transparent entry; a pixel from the bitmap would not keep alpha 0.
  EXPECT_EQ(pasted.GetBgra(3, 0).a, 0);  // from the PNG: the transparent pixel stays transparent

  // A PNG signature followed by garbage. Paste gives -15 and a null image even though a bitmap is
  // also placed, so it does not fall back to the bitmap.
  const std::string broken = "\x89PNG\r\n\x1a\nnot really";
  const Image bitmap(2, 2, 24);
  ASSERT_TRUE(platform::SetClipboardPictures(&broken, &bitmap));
  EXPECT_EQ(imaging::PasteImageFromClipboard(pasted), -15) << "damaged, not out of memory";
  EXPECT_TRUE(pasted.IsNull());
}

// Paste is offered only for what the reader reads: another program's PNG,
// BMP, JPEG or GIF file, or a picture this process placed. A clipboard
// holding only another type offers nothing and pastes no picture: TIFF,
// WebP, an icon, or an image of another program's the toolkit would decode
// itself with whatever plugins it has, past the gate.
TEST(PasteImageFromClipboard, IsOfferedOnlyForPicturesItCanRead) {
  testsupport::TempDir dir;
  Image picture(5, 4, 24);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) picture.SetBgra(x, y, Bgra{static_cast<std::uint8_t>(40 * x), 90, static_cast<std::uint8_t>(60 * y), 255});
  const auto saved = [&](const char* format) {
    const std::string path = dir / (std::string("picture.") + format);
    EXPECT_TRUE(std::string(format) == "gif" ? imaging::SaveImageAsGif(picture, path) == 0
                                             : platform::SaveImageFile(picture, path, format));
    return testsupport::ReadText(path);
  };
  // TIFF comes from the codec when it can save one, else from fixed bytes, which are enough for a
  // case that must not be offered.
  const std::string bmp = saved("bmp"), tiff = platform::CanSaveImageFormat("tif") ? saved("tif") : "II*\0\x08\0\0\0";
  const struct {
    const char* mime;
    std::string bytes;
    bool offered;
  } cases[] = {
      {"image/bmp", bmp, true},
      {"image/x-ms-bmp", bmp, true},
      {"image/jpeg", saved("jpg"), true},
      {"image/gif", saved("gif"), true},
      {"image/tiff", tiff, false},
      {"image/webp", std::string("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0", 34),
       false},
      {"image/x-icon", std::string("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14) + bmp, false},
      {"application/x-qt-image", tiff, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mime);
    // Each case replaces the clipboard with one file of that type. Paste returns 0 whether or not
    // it is offered, and yields a null image when it is not.
    platform::PlaceClipboardPictureFile(c.mime, c.bytes);
    EXPECT_EQ(imaging::CanPasteImage(), c.offered);
    Image pasted;
    EXPECT_EQ(imaging::PasteImageFromClipboard(pasted), 0);
    EXPECT_EQ(pasted.IsNull(), !c.offered);
    if (c.offered) {
      EXPECT_EQ(pasted.Width(), 5);
      EXPECT_EQ(pasted.Height(), 4);
    }
  }
  // Cleared so that later tests do not find the last case's file.
  platform::ClearClipboard();
}

TEST(PasteImageFromClipboard, AnEmptyClipboardGivesNoPictureAndNoError) {
  platform::ClearClipboard();
  EXPECT_FALSE(imaging::CanPasteImage());
  // Pre-filled, so IsNull below shows that paste emptied it.
  Image pasted(3, 3, 32, true);
  EXPECT_EQ(imaging::PasteImageFromClipboard(pasted), 0);
  EXPECT_TRUE(pasted.IsNull());
}

}  // namespace
