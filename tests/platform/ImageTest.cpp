#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QImage>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

#include "platform/drawing/Image.h"
#include "platform/drawing/detail/ImageQt.h"
#include "platform/process/Memory.h"
#include "support/WorkerThreads.h"

namespace {

using platform::Bgra;
using platform::Image;
using platform::MakeRgb;

TEST(Image, RowsArePaddedToFourBytes) {
  struct Case {
    int width, bpp, pitch;
  } const cases[] = {
      {5, 32, 20}, {5, 24, 16}, {3, 24, 12}, {4, 24, 12}, {3, 8, 4}, {5, 8, 8}, {10, 1, 4}, {33, 1, 8}, {1, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " px at " << c.bpp << " bpp");
    Image image(c.width, 3, c.bpp);
    ASSERT_FALSE(image.IsNull());
    EXPECT_EQ(image.Pitch(), c.pitch);
    EXPECT_EQ(image.SizeBytes(), static_cast<std::size_t>(c.pitch) * 3);
  }
}

TEST(Image, RefusesShapesItCannotHold) {
  struct Case {
    int width, height, bpp;
  } const cases[] = {{0, 5, 32}, {5, 0, 32}, {-1, 5, 32}, {5, 5, 16}, {5, 5, 0}, {1 << 30, 1 << 30, 32}, {70000, 70000, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.bpp);
    Image image(10, 10, 32);
    EXPECT_FALSE(image.Create(c.width, c.height, c.bpp));
    EXPECT_TRUE(image.IsNull());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Bits(), nullptr);
  }
}

TEST(Image, PixelsSitWhereBitmapsPutThem) {
  Image rgba(3, 2, 32, true);
  rgba.SetBgra(2, 1, Bgra{1, 2, 3, 4});
  const std::uint8_t* p32 = rgba.Bits() + 1 * rgba.Pitch() + 2 * 4;
  EXPECT_EQ(std::memcmp(p32, "\x01\x02\x03\x04", 4), 0);

  Image rgb(3, 2, 24);
  rgb.SetBgra(2, 1, Bgra::FromColorRef(MakeRgb(10, 20, 30)));
  const std::uint8_t* p24 = rgb.Bits() + 1 * rgb.Pitch() + 2 * 3;
  EXPECT_EQ(std::memcmp(p24, "\x1E\x14\x0A", 3), 0);  // B, G, R
  EXPECT_EQ(rgb.GetBgra(2, 1), (Bgra{30, 20, 10, 255}));
  EXPECT_EQ(rgb.GetBgra(2, 1).ToColorRef(), MakeRgb(10, 20, 30));

  Image mono(12, 2, 1);
  mono.SetIndex(0, 1, 1);
  mono.SetIndex(9, 1, 1);
  EXPECT_EQ(mono.Row(1)[0], 0x80);  // leftmost pixel in the high bit
  EXPECT_EQ(mono.Row(1)[1], 0x40);
  EXPECT_EQ(mono.GetIndex(9, 1), 1);
  EXPECT_EQ(mono.GetIndex(8, 1), 0);
  mono.SetIndex(0, 1, 0);
  EXPECT_EQ(mono.Row(1)[0], 0x00);

  Image grey(4, 1, 8);
  grey.SetIndex(3, 0, 200);
  EXPECT_EQ(grey.Row(0)[3], 200);
  EXPECT_EQ(grey.GetBgra(3, 0), (Bgra{200, 200, 200, 0}));  // the default grey ramp
  grey.SetPalette({Bgra{0, 0, 0, 0}, Bgra{0, 0, 255, 0}});
  grey.SetIndex(0, 0, 1);
  EXPECT_EQ(grey.GetBgra(0, 0).ToColorRef(), MakeRgb(255, 0, 0));
}

// Large images are filled in bands of rows, on as many threads as there
// are: every pixel is set, the first row and the last too, and the rows'
// padding is left as it was.
TEST(Image, FillSetsEveryPixelAndKeepsThePadding) {
  struct Case {
    int width, height, bpp;
  } const cases[] = {{1, 1, 32}, {3, 700, 24}, {1000, 600, 32}, {333, 4000, 24}, {2, 1, 24}};
  const Bgra pixel{1, 2, 3, 4};
  for (const Case& c : cases)
    for (int threads : {1, 3}) {
      SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.bpp << ", " << threads
                                      << " threads");
      const testsupport::ScopedWorkerThreads scope(threads);
      Image image(c.width, c.height, c.bpp);
      const int used = c.width * c.bpp / 8;
      for (int y = 0; y < c.height; ++y) std::memset(image.Row(y) + used, 0x5A, static_cast<std::size_t>(image.Pitch() - used));
      image.Fill(pixel);
      int wrong = 0, padding = 0;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const Bgra got = image.GetBgra(x, y);
          wrong += c.bpp == 32 ? got != pixel : (got.b != 1 || got.g != 2 || got.r != 3);
        }
        for (int k = used; k < image.Pitch(); ++k) padding += image.Row(y)[k] != 0x5A;
      }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(padding, 0);
    }
}

// Work pictures made again: within its block an image keeps the memory,
// cleared when asked and otherwise holding the bytes it held (so nothing is
// written twice); a block more than twice too large goes unless the caller
// keeps it; shapes it cannot hold leave a null image.
TEST(Image, ReusedImagesKeepTheirBlockAndClearOnlyWhenAsked) {
  Image image(8, 8, 32);
  image.Fill(Bgra{7, 7, 7, 7});
  const std::uint8_t* block = image.Bits();
  const auto allBytes = [](const Image& i, std::uint8_t value) {
    for (std::size_t k = 0; k < i.SizeBytes(); ++k)
      if (i.Bits()[k] != value) return false;
    return true;
  };
  ASSERT_TRUE(image.CreateReusing(6, 6, 32, {.hasAlpha = true, .zero = false}));
  EXPECT_EQ(image.Bits(), block);
  EXPECT_TRUE(image.HasAlpha());
  EXPECT_TRUE(allBytes(image, 7));
  // Grown again within the block: the bytes it grows by are not written.
  ASSERT_TRUE(image.CreateReusing(8, 8, 32, {.zero = false}));
  EXPECT_EQ(image.Bits(), block);
  EXPECT_FALSE(image.HasAlpha());
  EXPECT_TRUE(allBytes(image, 7));
  ASSERT_TRUE(image.CreateReusing(7, 8, 32));
  EXPECT_EQ(image.Bits(), block);
  EXPECT_TRUE(allBytes(image, 0));

  ASSERT_TRUE(image.CreateReusing(2, 2, 32, {.keepBytes = 8 * 8 * 4}));
  EXPECT_EQ(image.Bits(), block);
  ASSERT_TRUE(image.CreateReusing(2, 2, 8));
  EXPECT_EQ(image.CapacityBytes(), 8u);  // a block of its own size
  EXPECT_EQ(image.Palette().size(), 256u);
  EXPECT_TRUE(allBytes(image, 0));

  for (const auto& [width, height, bpp] : {std::tuple{0, 4, 32}, std::tuple{4, -1, 32}, std::tuple{4, 4, 16}}) {
    EXPECT_FALSE(image.CreateReusing(width, height, bpp, {.zero = false}));
    EXPECT_TRUE(image.IsNull());
  }
}

// Rows moved off the top stay where they lie in the memory, and come back
// holding what they held; a copy holds the image's rows only, a resize
// keeps them from the top row on (taking back the memory before it where
// the image needs that room, else memory of its own), and a reuse starts
// at the memory's start again.
TEST(Image, RowsMovedOffTheTopStayWhereTheyLieAndComeBack) {
  for (const int bpp : {32, 8}) {
    SCOPED_TRACE(bpp);
    const auto made = [bpp] {
      Image image(10, 40, bpp, bpp == 32);
      for (int y = 0; y < 40; ++y) std::memset(image.Row(y), 100 + y, static_cast<std::size_t>(image.Pitch()));
      return image;
    };
    // Whether the image's rows from `first` on are rows `from`, `from` + 1...
    const auto holds = [](const Image& image, int first, int from, int rows) {
      for (int y = 0; y < rows; ++y)
        for (int k = 0; k < image.Pitch(); ++k)
          if (image.Row(first + y)[k] != 100 + from + y) return false;
      return true;
    };
    Image image = made();
    const std::uint8_t* block = image.Bits();
    const auto pitch = static_cast<std::size_t>(image.Pitch());
    ASSERT_TRUE(image.MoveTopRow(12));
    EXPECT_EQ(image.Height(), 28);
    EXPECT_EQ(image.Bits(), block + 12 * pitch);
    EXPECT_EQ(image.SizeBytes(), 28 * pitch);
    EXPECT_EQ(image.RowsBefore(), 12u);
    EXPECT_TRUE(holds(image, 0, 12, 28));
    ASSERT_TRUE(image.MoveTopRow(-5));
    EXPECT_EQ(image.Height(), 33);
    EXPECT_TRUE(holds(image, 0, 7, 33));
    EXPECT_FALSE(image.MoveTopRow(-8));
    EXPECT_FALSE(image.MoveTopRow(33));
    EXPECT_EQ(image.Height(), 33);
    EXPECT_EQ(image.Bits(), block + 7 * pitch);

    const Image copy(image);
    EXPECT_EQ(copy.SizeBytes(), image.SizeBytes());
    EXPECT_EQ(copy.RowsBefore(), 0u);
    EXPECT_TRUE(holds(copy, 0, 7, 33));
    Image assigned = made();
    ASSERT_TRUE(assigned.MoveTopRow(30));
    assigned = image;
    EXPECT_EQ(assigned.Height(), 33);
    EXPECT_TRUE(holds(assigned, 0, 7, 33));

    // Grown past its memory: memory of its own, the rows copied over.
    ASSERT_TRUE(image.ResizeKeepingBytes(10, 40));
    EXPECT_EQ(image.RowsBefore(), 0u);
    EXPECT_TRUE(holds(image, 0, 7, 33));
    // Grown into the memory before it: its rows go back to the start.
    image = made();
    block = image.Bits();
    ASSERT_TRUE(image.MoveTopRow(20));
    ASSERT_TRUE(image.ResizeKeepingBytes(10, 30));
    EXPECT_EQ(image.Bits(), block);
    EXPECT_TRUE(holds(image, 0, 20, 20));
    // Within the memory after it: nothing moves.
    ASSERT_TRUE(image.MoveTopRow(10));
    ASSERT_TRUE(image.ResizeKeepingBytes(10, 24));
    EXPECT_EQ(image.Bits(), block + 10 * pitch);
    EXPECT_TRUE(holds(image, 0, 30, 10));

    ASSERT_TRUE(image.CreateReusing(10, 30, bpp, {.zero = false}));
    EXPECT_EQ(image.Bits(), block);
    EXPECT_EQ(image.RowsBefore(), 0u);
  }
}

// A block a decoder fills is not mapped ahead: its pages come as rows are
// written, so a picture that stops at its first rows costs what it wrote.
TEST(Image, ABlockForADecoderIsMappedOnlyAsItIsWritten) {
  // Memory earlier work in this process freed and the heap kept mapped is
  // given back first: the block must come fresh, as in a new process.
  platform::ReturnFreeMemory();
  Image image;
  constexpr int kSide = 4096;  // 64 MiB: a block of its own from the system
  ASSERT_TRUE(image.CreateReusing(kSide, kSide, 32, {.zero = false, .prefault = false}));
  const auto pageBytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(image.Bits());
  const std::uintptr_t from = (first + pageBytes - 1) / pageBytes * pageBytes;
  const std::size_t pages = (image.SizeBytes() - (from - first)) / pageBytes;
  std::vector<unsigned char> resident(pages);
  ASSERT_EQ(mincore(reinterpret_cast<void*>(from), pages * pageBytes, resident.data()), 0);
  std::size_t mapped = 0;
  for (const unsigned char page : resident) mapped += page & 1;
  EXPECT_LT(mapped, pages / 20) << "of " << pages << " pages";
}

// Every byte, the palette and the alpha flag, whatever the image held
// before: a larger block is kept (and only the new size's bytes count), a
// smaller one grows.
TEST(Image, CopiesAreDeepAndWholeOverAnyImage) {
  const auto patterned = [](int width, int height, int bpp, bool alpha) {
    Image image(width, height, bpp, alpha);
    for (std::size_t i = 0; i < image.SizeBytes(); ++i) image.Bits()[i] = static_cast<std::uint8_t>(i * 31 + 7);
    if (bpp <= 8) {
      std::vector<Bgra> palette = image.Palette();
      palette[1] = Bgra{1, 2, 3, 4};
      image.SetPalette(palette);
    }
    return image;
  };
  const auto same = [](const Image& a, const Image& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() && a.Bpp() == b.Bpp() && a.Pitch() == b.Pitch() &&
           a.HasAlpha() == b.HasAlpha() && a.Palette() == b.Palette() && a.SizeBytes() == b.SizeBytes() &&
           (a.IsNull() || std::memcmp(a.Bits(), b.Bits(), a.SizeBytes()) == 0);
  };
  const Image sources[] = {patterned(3, 2, 1, false), patterned(5, 3, 8, false), patterned(7, 5, 24, false),
                           patterned(9, 4, 32, true), patterned(300, 200, 32, false), Image()};
  for (const Image& source : sources) {
    SCOPED_TRACE(testing::Message() << source.Width() << "x" << source.Height() << "x" << source.Bpp());
    const Image constructed(source);
    EXPECT_TRUE(same(constructed, source));
    for (const Image& before : sources) {
      Image assigned = before;
      const std::uint8_t* block = assigned.Bits();
      const std::size_t capacity = assigned.CapacityBytes();
      assigned = source;
      EXPECT_TRUE(same(assigned, source));
      if (!source.IsNull() && source.SizeBytes() <= capacity) {
        EXPECT_EQ(assigned.Bits(), block) << "the block held is kept";
      }
    }
    Image self = source;
    const Image& alias = self;
    self = alias;
    EXPECT_TRUE(same(self, source));
  }
}

TEST(Image, CopiesAreDeepAndMovesLeaveANullImage) {
  Image original(2, 2, 32);
  original.Fill(Bgra{9, 9, 9, 9});
  Image copy = original;
  copy.SetBgra(0, 0, Bgra{1, 1, 1, 1});
  EXPECT_EQ(original.GetBgra(0, 0), (Bgra{9, 9, 9, 9}));

  const std::uint8_t* bits = original.Bits();
  Image moved = std::move(original);
  EXPECT_EQ(moved.Bits(), bits);  // the pixel block itself moved
  EXPECT_TRUE(original.IsNull());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_EQ(original.Width(), 0);
}

// Fills an image with a pattern whose every pixel differs from its
// neighbours, so swapped channels, rows or columns show up.
void FillPattern(Image& image) {
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      if (image.Bpp() <= 8) {
        image.SetIndex(x, y, (x * 7 + y * 13) % (image.Bpp() == 1 ? 2 : 256));
      } else {
        image.SetBgra(x, y, Bgra{static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 60),
                                 static_cast<std::uint8_t>(x + y * 5), static_cast<std::uint8_t>(255 - x * 30)});
      }
    }
}

TEST(Image, RoundTripsThroughQImageWithTheSameColours) {
  struct Case {
    int bpp;
    bool alpha;
    QImage::Format format;
  } const cases[] = {
      {32, true, QImage::Format_ARGB32}, {32, false, QImage::Format_RGB32}, {24, false, QImage::Format_BGR888},
      {8, false, QImage::Format_Indexed8}, {1, false, QImage::Format_Mono},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bpp, alpha " << c.alpha);
    Image image(5, 3, c.bpp, c.alpha);  // odd width: rows carry padding
    FillPattern(image);
    if (c.bpp == 8) image.SetPalette({Bgra{10, 20, 30, 0}, Bgra{200, 100, 50, 0}});

    QImage qimage = platform::detail::ToQImage(image);
    ASSERT_EQ(qimage.format(), c.format);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        Bgra px = image.GetBgra(x, y);
        QRgb expected = qRgba(px.r, px.g, px.b, c.alpha ? px.a : 255);
        EXPECT_EQ(qimage.pixel(x, y), expected) << x << "," << y;
      }

    Image back;
    ASSERT_TRUE(platform::detail::FromQImage(qimage, back));
    EXPECT_EQ(back.Bpp(), c.bpp);
    EXPECT_EQ(back.HasAlpha(), c.alpha);
    EXPECT_EQ(back.Palette(), image.Palette());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        Bgra want = image.GetBgra(x, y), got = back.GetBgra(x, y);
        if (c.bpp == 32 && !c.alpha) want.a = got.a;  // the fourth byte is unused there
        EXPECT_EQ(got, want) << x << "," << y;
      }
  }
}

TEST(Image, QImageViewSharesThePixels) {
  Image image(4, 4, 32, true);
  QImage view = platform::detail::WrapImage(image);
  ASSERT_EQ(view.constBits(), image.Bits());
  view.setPixel(1, 2, qRgba(10, 20, 30, 40));
  EXPECT_EQ(image.GetBgra(1, 2), (Bgra{30, 20, 10, 40}));
}

TEST(Image, ImportsOtherQImageFormatsInBitmapByteOrder) {
  QImage rgba(2, 1, QImage::Format_RGBA8888);
  rgba.setPixel(0, 0, qRgba(255, 128, 0, 64));
  Image image;
  ASSERT_TRUE(platform::detail::FromQImage(rgba, image));
  EXPECT_EQ(image.Bpp(), 32);
  EXPECT_TRUE(image.HasAlpha());
  EXPECT_EQ(image.GetBgra(0, 0), (Bgra{0, 128, 255, 64}));

  QImage rgb(2, 1, QImage::Format_RGB888);
  rgb.setPixel(1, 0, qRgb(1, 2, 3));
  ASSERT_TRUE(platform::detail::FromQImage(rgb, image));
  EXPECT_EQ(image.Bpp(), 24);
  EXPECT_EQ(image.GetBgra(1, 0), (Bgra{3, 2, 1, 255}));

  EXPECT_FALSE(platform::detail::FromQImage(QImage(), image));
  EXPECT_TRUE(image.IsNull());
}

}  // namespace
