// The mark painter draws into a picture's memory exactly the pixels its
// device context draws for the same marks: each case is drawn by a painter
// straight into the memory and by one through the Dc alone, on the same
// speckled picture, and the two pictures must be the same byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/drawing/Dc.h"
#include "platform/drawing/Image.h"
#include "platform/drawing/MarkPainter.h"

namespace {

using namespace platform;

constexpr int kWidth = 64, kHeight = 48;

// A picture whose every pixel differs from its neighbours and from any
// mark's colour, so a pixel drawn or left shows.
Image Speckled(int bpp = 32, bool alpha = false) {
  Image image(kWidth, kHeight, bpp, alpha);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      image.SetBgra(x, y, Bgra{static_cast<std::uint8_t>(x * 3 + 1), static_cast<std::uint8_t>(y * 5 + 2),
                               static_cast<std::uint8_t>((x ^ y) * 7 + 3), 255});
  return image;
}

bool SameBytes(const Image& a, const Image& b) {
  const std::size_t row = static_cast<std::size_t>(a.Width()) * static_cast<std::size_t>(a.Bpp() / 8);
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Row(y), b.Row(y), row) != 0) return false;
  return true;
}

// The first pixel where the two differ, for the failure's message.
std::string FirstDifference(const Image& direct, const Image& byDc) {
  for (int y = 0; y < direct.Height(); ++y)
    for (int x = 0; x < direct.Width(); ++x)
      if (direct.GetBgra(x, y).ToColorRef() != byDc.GetBgra(x, y).ToColorRef())
        return "at (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
               std::to_string(direct.GetBgra(x, y).ToColorRef()) + " drawn, the dc's " +
               std::to_string(byDc.GetBgra(x, y).ToColorRef());
  return "none";
}

// Draws `marks` with a painter into the memory and with one through the
// dc, each on a speckled picture of the kind; true when they agree.
::testing::AssertionResult DrawsAsTheDc(const std::function<void(MarkPainter&)>& marks, int bpp = 32,
                                        bool alpha = false) {
  Image direct = Speckled(bpp, alpha), byDc = Speckled(bpp, alpha);
  {
    Dc dc(direct);
    MarkPainter painter(direct, dc);
    marks(painter);
  }
  {
    Dc dc(byDc);
    MarkPainter painter(dc);
    marks(painter);
  }
  if (SameBytes(direct, byDc)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "first difference " << FirstDifference(direct, byDc);
}

class Numbers {
 public:
  explicit Numbers(unsigned seed) : seed_(seed) {}
  int In(int low, int high) {  // [low, high]
    seed_ = seed_ * 1103515245u + 12345u;
    return low + static_cast<int>((seed_ >> 8) % static_cast<unsigned>(high - low + 1));
  }

 private:
  unsigned seed_;
};

TEST(MarkPainter, OnePixelLinesInEveryDirectionAreTheDcs) {
  // Every direction and length up to 20 pixels each way from a point, and
  // from a point on the picture's corner, so lines leave it.
  for (const POINT from : {POINT{30, 22}, POINT{0, 0}, POINT{kWidth - 1, kHeight - 1}})
    for (int dx = -20; dx <= 20; ++dx)
      for (int dy = -20; dy <= 20; ++dy) {
        const POINT to{from.x + dx, from.y + dy};
        ASSERT_TRUE(DrawsAsTheDc([&](MarkPainter& p) { p.Line(from, to, 1, 0x00FE00); }))
            << "(" << from.x << ", " << from.y << ") to (" << to.x << ", " << to.y << ")";
      }
}

TEST(MarkPainter, LongLinesNearAndPastTheEdgesAreTheDcs) {
  // Ends anywhere within, a pixel or two past, or far past the picture:
  // lines reaching far out go through the dc, the others do not.
  Numbers n(7);
  for (int k = 0; k < 3000; ++k) {
    const int reach = k % 3 == 0 ? 2 : k % 3 == 1 ? 40 : 100000;
    const POINT a{n.In(-reach, kWidth + reach), n.In(-reach, kHeight + reach)};
    const POINT b{n.In(-2, kWidth + 1), n.In(-2, kHeight + 1)};
    ASSERT_TRUE(DrawsAsTheDc([&](MarkPainter& p) { p.Line(a, b, 1, 0x2828E9); }))
        << "(" << a.x << ", " << a.y << ") to (" << b.x << ", " << b.y << ")";
  }
}

TEST(MarkPainter, BoxesOfEverySizeOnAndAcrossTheEdgesAreTheDcs) {
  for (int left : {-10, -3, -1, 0, 1, 20, kWidth - 5, kWidth - 1, kWidth})
    for (int top : {-9, -1, 0, 3, kHeight - 4, kHeight - 1, kHeight})
      for (int width = -1; width <= 9; ++width)
        for (int height = -1; height <= 9; ++height) {
          const RECT box{left, top, left + width, top + height};
          ASSERT_TRUE(DrawsAsTheDc([&](MarkPainter& p) { p.Box(box, 0x00FE00, 0xFFFFFF); }))
              << left << ", " << top << " " << width << " x " << height;
        }
}

TEST(MarkPainter, EllipsesOfEverySizeOnAndAcrossTheEdgesAreTheDcs) {
  struct Colours {
    COLORREF pen, brush;
  } const colours[] = {{0x00FE00, 0xFFFFFF}, {0xFE0000, 0xFE0000}, {0xFFFF00, 0xFE0000}};
  for (const Colours& c : colours)
    for (int left : {-8, -2, 0, 17, kWidth - 6, kWidth - 1})
      for (int top : {-7, 0, 11, kHeight - 5})
        for (int size = 0; size <= 12; ++size) {
          const RECT box{left, top, left + size, top + size};
          const RECT wide{left, top, left + size + 3, top + size};
          ASSERT_TRUE(DrawsAsTheDc([&](MarkPainter& p) { p.Ellipse(box, c.pen, c.brush); }))
              << left << ", " << top << " size " << size;
          ASSERT_TRUE(DrawsAsTheDc([&](MarkPainter& p) { p.Ellipse(wide, c.pen, c.brush); }))
              << left << ", " << top << " size " << size << " + 3 across";
        }
}

// Marks drawn over each other as an object's marks are: lines of one pen
// gathered, a wide pen's lines outlined together, boxes and ellipses over
// them, the same mark again at once (drawn once) and after another mark
// (drawn again).
void DrawMixed(MarkPainter& p, unsigned seed) {
  Numbers n(seed);
  const COLORREF colours[] = {0x00FE00, 0xFEFE00, 0xFE0000, 0x2828E9, 0xFFFFFF};
  for (int k = 0; k < 200; ++k) {
    const POINT at{n.In(-6, kWidth + 6), n.In(-6, kHeight + 6)};
    const COLORREF colour = colours[n.In(0, 4)], other = colours[n.In(0, 4)];
    switch (n.In(0, 6)) {
      case 0: p.Line(at, {n.In(-3, kWidth + 3), n.In(-3, kHeight + 3)}, 1, colour); break;
      case 1: p.Line(at, {n.In(-3, kWidth + 3), n.In(-3, kHeight + 3)}, 3, colour); break;
      case 2: p.Box({at.x - 3, at.y - 3, at.x + 4, at.y + 4}, colour, other); break;
      case 3: p.Ellipse({at.x - 4, at.y - 4, at.x + 5, at.y + 5}, colour, other); break;
      case 4:  // the same box twice, a line of nothing between
        p.Box({at.x - 3, at.y - 3, at.x + 4, at.y + 4}, colour, other);
        p.Line(at, at, 1, colour);
        p.Box({at.x - 3, at.y - 3, at.x + 4, at.y + 4}, colour, other);
        break;
      case 5:  // the same box again after a line over it
        p.Box({at.x - 3, at.y - 3, at.x + 4, at.y + 4}, colour, other);
        p.Line({at.x - 5, at.y}, {at.x + 5, at.y + 1}, 1, 0x9696);
        p.Box({at.x - 3, at.y - 3, at.x + 4, at.y + 4}, colour, other);
        break;
      default:  // the same ellipse again after a box over it
        p.Ellipse({at.x - 4, at.y - 4, at.x + 5, at.y + 5}, other, colour);
        p.Box({at.x - 2, at.y - 2, at.x + 5, at.y + 5}, other, colour);
        p.Ellipse({at.x - 4, at.y - 4, at.x + 5, at.y + 5}, other, colour);
    }
  }
}

TEST(MarkPainter, MarksOverEachOtherAreTheDcs) {
  for (unsigned seed = 1; seed <= 40; ++seed)
    ASSERT_TRUE(DrawsAsTheDc([&](MarkPainter& p) { DrawMixed(p, seed); })) << "seed " << seed;
}

TEST(MarkPainter, PicturesItCannotWriteGoThroughTheDc) {
  struct Kind {
    int bpp;
    bool alpha;
  } const kinds[] = {{32, true}, {24, false}};
  for (const Kind& kind : kinds)
    for (unsigned seed = 1; seed <= 5; ++seed)
      ASSERT_TRUE(DrawsAsTheDc([&](MarkPainter& p) { DrawMixed(p, seed); }, kind.bpp, kind.alpha))
          << kind.bpp << " bits, alpha " << kind.alpha << ", seed " << seed;
}

}  // namespace
