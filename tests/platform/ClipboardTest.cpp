/*
 * Checks that the clipboard gives back PNG bytes, a bitmap, or both, depending on which of the two
 * pointers SetClipboardPictures gets. Each placement replaces whatever was there before. The steps
 * run in order against the one shared clipboard, so each check depends on the placement just
 * before it.
 */
#include "platform/pictures/Clipboard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Bgra;
using platform::Image;

// A 5 by 3 picture with alpha whose pixels alternate between an opaque colour and one with alpha
// 128, so a round trip that dropped alpha or swapped channels would show.
Image Checker() {
  Image image(5, 3, 32, true);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      image.SetBgra(x, y, (x + y) % 2 ? Bgra{10, 20, 30, 255} : Bgra{200, 100, 50, 128});
  return image;
}

TEST(Clipboard, PlacesAndGivesBackPngBytesAndBitmapsAsAsked) {
  // The length is given explicitly: the eight PNG signature bytes plus seven more make 15. The
  // bytes are only compared, never decoded as a picture.
  const std::string png("\x89PNG\r\n\x1a\n-bytes-", 15);
  const Image bitmap = Checker();

  ASSERT_TRUE(platform::SetClipboardPictures(&png, nullptr));
  platform::ClipboardFormats formats = platform::ClipboardPictureFormats();
  EXPECT_TRUE(formats.png);
  EXPECT_FALSE(formats.bitmap);
  EXPECT_EQ(platform::GetClipboardPng(), png);
  Image pasted;
  // Only PNG was placed, so no bitmap comes back and the out parameter is left null.
  EXPECT_FALSE(platform::GetClipboardBitmap(pasted));
  EXPECT_TRUE(pasted.IsNull());

  ASSERT_TRUE(platform::SetClipboardPictures(nullptr, &bitmap));
  formats = platform::ClipboardPictureFormats();
  EXPECT_FALSE(formats.png);  // placing empties the clipboard first
  EXPECT_TRUE(formats.bitmap);
  EXPECT_EQ(platform::GetClipboardPng(), std::nullopt);
  ASSERT_TRUE(platform::GetClipboardBitmap(pasted));
  ASSERT_EQ(pasted.Width(), 5);
  ASSERT_EQ(pasted.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pasted.GetBgra(x, y), bitmap.GetBgra(x, y)) << x << "," << y;

  // With both pointers given, both formats are offered at the same time.
  ASSERT_TRUE(platform::SetClipboardPictures(&png, &bitmap));
  formats = platform::ClipboardPictureFormats();
  EXPECT_TRUE(formats.png && formats.bitmap);

  // Nothing to place leaves the clipboard as it was.
  EXPECT_FALSE(platform::SetClipboardPictures(nullptr, nullptr));
  EXPECT_EQ(platform::GetClipboardPng(), png);

  // Clearing removes both formats, not just the last one placed.
  platform::ClearClipboard();
  formats = platform::ClipboardPictureFormats();
  EXPECT_FALSE(formats.png || formats.bitmap);
  EXPECT_EQ(platform::GetClipboardPng(), std::nullopt);
}

}  // namespace
