// The golden comparison every picture test relies on: it must see a stroke
// that is missing as well as one that was added.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/drawing/Image.h"
#include "support/GoldenImage.h"

namespace goldenimagetest {

using platform::Bgra;
using platform::Image;
using testsupport::kPicturesNotComparable;
using testsupport::PixelsOffGolden;

// Both colours are fully opaque, so alpha matters only in the last test, where one picture is made
// clear.
constexpr Bgra kWhite{255, 255, 255, 255};
constexpr Bgra kBlack{0, 0, 0, 255};

Image Blank(int w = 100, int h = 100) {
  Image image(w, h, 32, true);
  image.Fill(kWhite);
  return image;
}

// A 1-pixel and a 2-pixel vertical black line, 80 pixels long (240 pixels).
Image TwoLines() {
  // Column 20 gives 80 black pixels and columns 50 and 51 give 160, so 240 pixels differ from a
  // blank picture.
  Image image = Blank();
  for (int y = 10; y < 90; ++y) {
    image.SetBgra(20, y, kBlack);
    image.SetBgra(50, y, kBlack);
    image.SetBgra(51, y, kBlack);
  }
  return image;
}

// Takes the image by value and returns it, so the caller's picture is never changed. The dot is
// size × size with its top-left corner at (x0, y0).
Image WithDot(Image image, int x0, int y0, int size) {
  for (int y = y0; y < y0 + size; ++y)
    for (int x = x0; x < x0 + size; ++x) image.SetBgra(x, y, kBlack);
  return image;
}

TEST(PixelsOffGolden, CountsWhatIsMissingAsMuchAsWhatWasAdded) {
  struct Case {
    const char* what;
    std::function<Image()> actual, golden;
    int off;
  };
  // The expected counts are not a plain pixel difference. A missing 3 × 3 dot counts 10 rather
  // than 9, a dot shifted one pixel counts 0, and a dot shifted two pixels counts 8.
  const Case cases[] = {
      {"same picture", TwoLines, TwoLines, 0},
      {"lines missing from the picture", [] { return Blank(); }, TwoLines, 240},
      {"lines added to the picture", TwoLines, [] { return Blank(); }, 240},
      {"a 3 x 3 dot missing", [] { return Blank(); }, [] { return WithDot(Blank(), 40, 40, 3); }, 10},
      {"a dot moved by one pixel", [] { return WithDot(Blank(), 41, 40, 3); },
       [] { return WithDot(Blank(), 40, 40, 3); }, 0},
      {"a dot moved by two pixels", [] { return WithDot(Blank(), 42, 40, 3); },
       [] { return WithDot(Blank(), 40, 40, 3); }, 8},
  };
  // Each case calls its makers afresh, so every comparison gets new images.
  for (const Case& c : cases) EXPECT_EQ(PixelsOffGolden(c.actual(), c.golden()), c.off) << c.what;
}

// A size mismatch in either direction, in either argument order, or an empty Image on either side
// all give kPicturesNotComparable.
TEST(PixelsOffGolden, PicturesThatCannotBeComparedAreOffByMoreThanAnyTolerance) {
  EXPECT_EQ(PixelsOffGolden(Blank(10, 10), Blank()), kPicturesNotComparable);
  EXPECT_EQ(PixelsOffGolden(Blank(), Blank(10, 10)), kPicturesNotComparable);
  EXPECT_EQ(PixelsOffGolden(Blank(100, 99), Blank()), kPicturesNotComparable);
  EXPECT_EQ(PixelsOffGolden(Image(), Blank()), kPicturesNotComparable);
  EXPECT_EQ(PixelsOffGolden(Blank(), Image()), kPicturesNotComparable);
  EXPECT_EQ(PixelsOffGolden(Image(), Image()), kPicturesNotComparable);
}

// Grey 250 differs from white 255 by 5 per channel. It matches with a third argument of 5 and
// fails at 4, where all 100 × 100 pixels give 20000. Alpha 0 against 255 also gives 20000, unless
// the fourth argument is false.
TEST(PixelsOffGolden, LevelsAndAlphaDecideWhatMatches) {
  Image grey = Blank();
  grey.Fill(Bgra{250, 250, 250, 255});
  EXPECT_EQ(PixelsOffGolden(grey, Blank(), 5), 0);
  EXPECT_EQ(PixelsOffGolden(grey, Blank(), 4), 2 * 100 * 100);
  Image clear = Blank();
  clear.Fill(Bgra{255, 255, 255, 0});
  EXPECT_EQ(PixelsOffGolden(clear, Blank()), 2 * 100 * 100);
  EXPECT_EQ(PixelsOffGolden(clear, Blank(), 3, false), 0);
}

}  // namespace goldenimagetest
