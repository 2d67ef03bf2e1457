// A stroke drawn alone is keyed, shrunk and blended only in the pieces it
// lies in: the pixels must be those of the whole picture blended, and the
// keyed work picture must hold the key wherever it says it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RenderFixtures.h"
#include "imaging/PixelOps.h"
#include "page/base/StrokePieces.h"
#include "page/model/SFig2D.h"
#include "page/model/SFigLine.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigRect.h"
#include "page/model/SObj.h"
#include "platform/drawing/Blit.h"
#include "support/GoldenImage.h"

namespace {

using page::Prop2DVal;
using page::SObj;
using platform::Image;
using platform::RECT;

constexpr int kPageWidth = 320, kPageHeight = 240;

// A ground of every colour, so a piece blended in the wrong place shows.
Image GradientGround() {
  Image image(kPageWidth, kPageHeight, 32);
  for (int y = 0; y < kPageHeight; ++y)
    for (int x = 0; x < kPageWidth; ++x)
      image.SetBgra(x, y, {static_cast<std::uint8_t>(x * 255 / kPageWidth), static_cast<std::uint8_t>((x + y) % 7 * 30),
                           static_cast<std::uint8_t>(y * 255 / kPageHeight), 255});
  return image;
}

enum class Kind { kRect, kOval, kClosedPoly, kSpike, kOpenCurve, kLine };

struct StrokeCase {
  std::string name;
  Kind kind;
  int lineWidth;
  int lineStyle;       // 1 solid, 9 dots, 10 dashes
  int edgeQuality;     // the supersampling factor
  double angle;        // radians
  double x, y, w, h;   // the box, in page pixels; parts may lie off the page
  double zoom;
  bool vectorOnly;     // the outline pass over a panel frame
  int arrow;
  bool inPieces;       // whether the stroke comes in pieces
};

std::unique_ptr<page::SFig> FigOf(Kind kind) {
  switch (kind) {
    case Kind::kRect: return std::make_unique<page::SFigRect>();
    case Kind::kOval: return std::make_unique<page::SFigOval>();
    case Kind::kClosedPoly: return pagetest::MakePoly({{0, 0}, {0.9, 0.1}, {0.6, 1}, {0.2, 0.7}, {0.5, 0.4}});
    // A corner sharp enough to be mitred far out, not bevelled.
    case Kind::kSpike: return pagetest::MakePoly({{1, 0.5}, {0, 0}, {0, 1}});
    case Kind::kOpenCurve: return pagetest::MakePoly({{0, 1}, {0.2, 0}, {0.5, 0.9}, {0.8, 0.05}, {1, 0.6}});
    default: return std::make_unique<page::SFigLine>();
  }
}

std::unique_ptr<SObj> MakeStroke(const StrokeCase& c) {
  auto object = std::make_unique<SObj>();
  object->SetFig(FigOf(c.kind), true);
  object->placement.x = c.x, object->placement.y = c.y;
  object->placement.width = c.w, object->placement.height = c.h;
  object->placement.angle = c.angle;
  Prop2DVal v = object->props2D;
  v.lineColor = 0x2040C0, v.fillColor = 0x30C030, v.lineWidth = c.lineWidth, v.lineStyle = c.lineStyle;
  v.edgeQuality = c.edgeQuality;
  v.arrow = c.arrow;
  if (!c.vectorOnly) v.fillColorMode = Prop2DVal::kColorNone;
  if (c.kind == Kind::kOpenCurve) v.pathFlags = Prop2DVal::kPathOpen | Prop2DVal::kPathCurve;
  if (c.kind == Kind::kLine) v.pathFlags = Prop2DVal::kPathOpen;
  object->ApplyProp2D(v, false);
  return object;
}

page::PageTransform AtZoom(double zoom) {
  page::PageTransform transform;
  transform.scale = transform.scaleX = transform.scaleY = zoom;
  return transform;
}

// The pixels of a 32-bit picture's first `bytes` bytes that are the grey
// `colour` (whose memory order is its COLORREF, as the keys'), opaque.
std::size_t CountWord(const Image& image, std::uint32_t colour, std::size_t bytes) {
  const std::uint32_t word = colour | 0xFF000000u;
  std::size_t count = 0;
  for (std::size_t at = 0; at + 4 <= std::min(bytes, image.SizeBytes()); at += 4) {
    std::uint32_t pixel;
    std::memcpy(&pixel, image.Bits() + at, 4);
    count += pixel == word;
  }
  return count;
}

// The ground with the object's whole picture (not in pieces) blended onto
// it.
Image WholePictureBlended(SObj& object, const page::PageTransform& transform, const page::STrim* clip,
                          bool vectorOnly) {
  Image ground = GradientGround();
  page::SDrawBuffers buffers;
  page::SObjDrawn all;
  EXPECT_EQ(object.Draw(&ground, transform, clip, vectorOnly, buffers, &all), 0);
  EXPECT_GE(all.index, 0);
  EXPECT_FALSE(all.inPieces);
  if (all.index < 0) return ground;
  const Image& picture = buffers.image[all.index];
  platform::AlphaBlendBits(ground, all.rect, picture, {0, 0, picture.Width(), picture.Height()}, {255, true});
  return ground;
}

// A grey no key is: what a keyed work picture held before a drawing.
constexpr std::uint32_t kHeldBefore = 0x6B6B6B;

const StrokeCase kCases[] = {
    // A panel frame's outline across the page, and one past its edges.
    {"frame outline", Kind::kRect, 1, 1, 2, 0, 160, 120, 300, 220, 1, true, 1, true},
    {"frame outline past the page", Kind::kRect, 2, 1, 2, 0, 200, 100, 300, 300, 1, true, 1, true},
    {"frame outline at 300 %", Kind::kRect, 1, 1, 2, 0, 60, 45, 90, 70, 3, true, 1, true},
    {"turned frame outline", Kind::kRect, 3, 1, 2, 0.4, 160, 120, 260, 180, 1, true, 1, true},
    {"wide mitred corners", Kind::kClosedPoly, 5, 1, 2, 0, 160, 120, 300, 230, 1, true, 1, true},
    {"sharp mitre", Kind::kSpike, 2, 1, 2, 0, 160, 120, 300, 160, 1, true, 1, true},
    {"sharp mitre, turned, by 3", Kind::kSpike, 4, 1, 3, 2.0, 150, 120, 200, 60, 1, false, 1, true},
    {"thick sharp mitre", Kind::kSpike, 7, 1, 2, 0, 150, 120, 260, 110, 1, true, 1, true},
    {"dotted oval outline", Kind::kOval, 2, 9, 2, 0, 160, 120, 290, 210, 1, true, 1, true},
    {"dashed rectangle, fill off", Kind::kRect, 4, 10, 3, 0, 160, 120, 280, 200, 1, false, 1, true},
    {"open curve by 4", Kind::kOpenCurve, 5, 1, 4, 0.2, 160, 120, 280, 200, 1, false, 1, true},
    {"open curve at 200 %", Kind::kOpenCurve, 2, 10, 2, 0, 80, 60, 140, 100, 2, false, 1, true},
    {"line", Kind::kLine, 6, 1, 2, 0.3, 160, 120, 280, 200, 1, false, 1, true},
    // Arrowheads and fills are not followed: the whole picture is blended.
    {"open curve with arrowheads", Kind::kOpenCurve, 3, 1, 2, 0, 160, 120, 280, 200, 1, false, 4, false},
    {"line with an arrowhead", Kind::kLine, 3, 1, 2, 0, 160, 120, 280, 200, 1, false, 2, false},
    // A stroke as wide as a good part of the picture covers most of it.
    {"stroke too wide to follow", Kind::kRect, 60, 1, 2, 0, 160, 120, 240, 160, 1, true, 1, false},
};

// Each stroke drawn onto the page in pieces gives the page the pixels of
// its whole picture blended there; its keyed work picture is keyed only
// where the pieces lie (and keyed again there after the shrink), the rest
// holding what it held, and it claims to hold the key only where it does
// (the next shape drawn on it with that key is not filled first); the
// pieces come for the strokes drawn alone only.
TEST(StrokePieces, StrokesInPiecesBlendAsTheirWholePicture) {
  for (const StrokeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<SObj> object = MakeStroke(c);
    const page::PageTransform transform = AtZoom(c.zoom);

    // The whole picture, blended onto the page.
    const Image whole = WholePictureBlended(*object, transform, nullptr, c.vectorOnly);

    // In pieces, straight onto the page, on a keyed work picture that held
    // another colour.
    Image pieces = GradientGround();
    page::SDrawBuffers buffers;
    ASSERT_TRUE(buffers.keyed.image.Create(2 * kPageWidth * c.edgeQuality, 2 * kPageHeight * c.edgeQuality, 32));
    imaging::PnUtilFillImage(buffers.keyed.image, kHeldBefore, 255);
    ASSERT_EQ(object->Draw(&pieces, transform, nullptr, c.vectorOnly, buffers), 0);
    EXPECT_EQ(testsupport::PixelsDiffering(pieces, whole), 0);
    EXPECT_GT(testsupport::PixelsDiffering(pieces, GradientGround()), 0);  // the stroke shows
    const page::SKeyedWork& keyed = buffers.Keyed();
    const std::size_t pixels = keyed.image.SizeBytes() / 4;
    const std::uint32_t key = page::ChooseKeyColor(object->props2D.lineColor, object->props2D.fillColor);
    const std::size_t keyPixels = CountWord(keyed.image, key, keyed.image.SizeBytes());
    // Nothing but the key and what was there: the stroke's pixels went.
    EXPECT_EQ(keyPixels + CountWord(keyed.image, kHeldBefore, keyed.image.SizeBytes()), pixels);
    if (keyed.keyFilled) {
      EXPECT_EQ(*keyed.keyFilled, key);
      EXPECT_EQ(CountWord(keyed.image, key, keyed.keyFilledBytes),
                std::min(keyed.keyFilledBytes, keyed.image.SizeBytes()) / 4);
    }
    if (c.inPieces) {
      EXPECT_LT(static_cast<double>(keyPixels), 0.75 * static_cast<double>(pixels));
    }

    // Taken by a caller that blends pieces.
    page::SDrawBuffers pieceBuffers;
    page::SObjDrawn made;
    made.takesPieces = true;
    ASSERT_EQ(object->Draw(&pieces, transform, nullptr, c.vectorOnly, pieceBuffers, &made), 0);
    EXPECT_EQ(made.inPieces, c.inPieces);
    if (made.inPieces) {
      Image blended = GradientGround();
      const Image& packed = pieceBuffers.image[made.index];
      double area = 0;
      for (const page::SPiece& piece : made.pieces) {
        const RECT& at = piece.place;
        area += static_cast<double>(at.Width()) * at.Height();
        platform::AlphaBlendBits(
            blended, {made.rect.left + at.left, made.rect.top + at.top, made.rect.left + at.right, made.rect.top + at.bottom},
            packed, {piece.from.x, piece.from.y, piece.from.x + at.Width(), piece.from.y + at.Height()}, {255, true});
      }
      EXPECT_EQ(testsupport::PixelsDiffering(blended, whole), 0);
      // They cover less than the picture, in a picture smaller than it.
      EXPECT_LT(area, 0.75 * made.rect.Width() * made.rect.Height());
      EXPECT_LT(static_cast<double>(packed.Width()) * packed.Height(),
                static_cast<double>(made.rect.Width()) * made.rect.Height());
    }
  }
}

// A clipping frame's mask (soft, with holes, over part of the page) cuts a
// stroke in pieces as it cuts its whole picture: each piece where it lies,
// straight onto the page or handed to a caller that blends pieces. The
// stroke comes in pieces whatever the mask holds when it starts drawing.
TEST(StrokePieces, AClippingFramesMaskCutsEachPieceAsTheWholePicture) {
  page::STrim clip;
  clip.isFrame = true;
  ASSERT_TRUE(clip.mask.Create(250, 170, 8));
  for (int y = 0; y < clip.mask.Height(); ++y)
    for (int x = 0; x < clip.mask.Width(); ++x)
      clip.mask.Row(y)[x] = static_cast<std::uint8_t>((x / 20 + y / 15) % 4 == 0 ? 0 : std::min(255, x + y));
  clip.maskOriginX = 5, clip.maskOriginY = 5;
  for (const int k : {0, 1, 3, 7, 8, 10, 12}) {
    const StrokeCase& c = kCases[k];
    SCOPED_TRACE(c.name);
    const std::unique_ptr<SObj> object = MakeStroke(c);
    const page::PageTransform transform = AtZoom(c.zoom);
    const Image whole = WholePictureBlended(*object, transform, &clip, c.vectorOnly);
    EXPECT_GT(testsupport::PixelsDiffering(whole, GradientGround()), 0);  // the mask lets some through

    Image straight = GradientGround();
    page::SDrawBuffers buffers;
    ASSERT_EQ(object->Draw(&straight, transform, &clip, c.vectorOnly, buffers), 0);
    EXPECT_EQ(testsupport::PixelsDiffering(straight, whole), 0);

    page::SDrawBuffers pieceBuffers;
    page::SObjDrawn made;
    made.takesPieces = true;
    ASSERT_EQ(object->Draw(nullptr, transform, &clip, c.vectorOnly, pieceBuffers, &made), 0);
    ASSERT_TRUE(made.inPieces);
    Image blended = GradientGround();
    for (const page::SPiece& piece : made.pieces) {
      const RECT& at = piece.place;
      platform::AlphaBlendBits(
          blended, {made.rect.left + at.left, made.rect.top + at.top, made.rect.left + at.right, made.rect.top + at.bottom},
          pieceBuffers.image[made.index],
          {piece.from.x, piece.from.y, piece.from.x + at.Width(), piece.from.y + at.Height()}, {255, true});
    }
    EXPECT_EQ(testsupport::PixelsDiffering(blended, whole), 0);
  }
}

// Shapes with effects or a fill draw their whole picture: the effects work
// on all of it.
TEST(StrokePieces, EffectsAndFillsTakeTheWholePicture) {
  StrokeCase c = kCases[0];
  const auto withValues = [&](auto change) {
    const std::unique_ptr<SObj> object = MakeStroke(c);
    Prop2DVal v = object->props2D;
    change(v);
    object->ApplyProp2D(v, false);
    page::SDrawBuffers buffers;
    page::SObjDrawn made;
    made.takesPieces = true;
    Image page = GradientGround();
    EXPECT_EQ(object->Draw(&page, AtZoom(1), nullptr, false, buffers, &made), 0);
    return made.inPieces;
  };
  c.vectorOnly = false;
  EXPECT_TRUE(withValues([](Prop2DVal&) {}));
  EXPECT_FALSE(withValues([](Prop2DVal& v) { v.opacity = 50; }));
  EXPECT_FALSE(withValues([](Prop2DVal& v) { v.wholeBlur = 2; }));
  EXPECT_FALSE(withValues([](Prop2DVal& v) { v.edgeBlur = 3; }));
  EXPECT_FALSE(withValues([](Prop2DVal& v) { v.grayscale = 1; }));
  EXPECT_FALSE(withValues([](Prop2DVal& v) { v.effectColorMode = 0; }));
  EXPECT_FALSE(withValues([](Prop2DVal& v) { v.fillColorMode = Prop2DVal::kColorGiven; }));
}

// ---- finding and packing the pieces ------------------------------------------

// Every pixel within the reach of a segment (or of a corner reaching
// farther) lies in a piece, the pieces lie apart inside the picture, and
// packed they keep their sizes, lie apart and within the packed picture's
// width.
TEST(StrokePieces, PiecesHoldEveryPixelInReachAndPackApart) {
  struct InkCase {
    std::vector<platform::POINT> points;
    int reach, factor;
    platform::SIZE picture;
    std::vector<int> corners{};
  };
  const InkCase cases[] = {
      {{{2, 2}, {397, 2}, {397, 297}, {2, 297}, {2, 2}}, 5, 2, {200, 150}},
      {{{-50, -40}, {500, 350}}, 9, 2, {200, 150}},
      {{{30, 280}, {120, 10}, {200, 250}, {390, 40}}, 13, 3, {140, 100}},
      {{{100, 100}}, 4, 4, {60, 50}},
      {{{0, 77}, {599, 77}}, 3, 3, {200, 90}},
      // A mitre far out at a sharp corner, one at a corner near the edge.
      {{{20, 40}, {380, 150}, {20, 260}}, 4, 2, {200, 150}, {0, 41, 0}},
      {{{3, 3}, {390, 20}, {300, 290}}, 5, 2, {200, 150}, {30, 9, 17}},
  };
  for (const InkCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points.size() << " points, reach " << c.reach);
    const page::SInk ink{true, c.points, c.reach, c.corners};
    const auto pieces = page::StrokePieces(ink, c.factor, c.picture);
    ASSERT_TRUE(pieces.has_value());
    std::vector<int> cover(static_cast<std::size_t>(c.picture.cx * c.picture.cy), 0);
    for (const RECT& piece : *pieces) {
      ASSERT_TRUE(piece.left >= 0 && piece.top >= 0 && piece.right <= c.picture.cx && piece.bottom <= c.picture.cy);
      ASSERT_FALSE(piece.IsEmpty());
      for (int y = piece.top; y < piece.bottom; ++y)
        for (int x = piece.left; x < piece.right; ++x) ++cover[static_cast<std::size_t>(y * c.picture.cx + x)];
    }
    // Each work pixel within reach of the polyline: its picture pixel is
    // covered, once.
    int uncovered = 0;
    for (int y = 0; y < c.picture.cy * c.factor; ++y)
      for (int x = 0; x < c.picture.cx * c.factor; ++x) {
        double nearest = 1e300;
        for (std::size_t k = 0; k < c.points.size(); ++k) {
          const platform::POINT a = c.points[k], b = c.points[std::min(k + 1, c.points.size() - 1)];
          const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
          const double t = length > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / length, 0.0, 1.0) : 0.0;
          const double ex = a.x + t * dx - x, ey = a.y + t * dy - y;
          nearest = std::min(nearest, ex * ex + ey * ey);
        }
        bool nearCorner = false;
        for (std::size_t k = 0; k < c.corners.size(); ++k) {
          const double dx = c.points[k].x - x, dy = c.points[k].y - y;
          nearCorner = nearCorner || dx * dx + dy * dy <= static_cast<double>(c.corners[k]) * c.corners[k];
        }
        if ((nearest <= static_cast<double>(c.reach) * c.reach || nearCorner) &&
            cover[static_cast<std::size_t>(y / c.factor * c.picture.cx + x / c.factor)] == 0)
          ++uncovered;
      }
    EXPECT_EQ(uncovered, 0);
    EXPECT_EQ(*std::max_element(cover.begin(), cover.end()), 1);

    int height = 0;
    const std::vector<page::SPiece> packed = page::PackPieces(*pieces, c.picture.cx, height);
    std::vector<int> used(static_cast<std::size_t>(c.picture.cx) * static_cast<std::size_t>(std::max(height, 1)), 0);
    std::vector<int> placed(cover.size(), 0);
    for (const page::SPiece& piece : packed) {
      const RECT& at = piece.place;
      ASSERT_TRUE(piece.from.x >= 0 && piece.from.y >= 0 && piece.from.x + at.Width() <= c.picture.cx &&
                  piece.from.y + at.Height() <= height);
      for (int y = 0; y < at.Height(); ++y)
        for (int x = 0; x < at.Width(); ++x) {
          ++used[static_cast<std::size_t>((piece.from.y + y) * c.picture.cx + piece.from.x + x)];
          ++placed[static_cast<std::size_t>((at.top + y) * c.picture.cx + at.left + x)];
        }
    }
    EXPECT_EQ(*std::max_element(used.begin(), used.end()), 1);
    EXPECT_EQ(placed, cover);
  }
}

// What is not worth following: an unknown ink, a reach like the picture's
// size, more points than the picture has tiles, pieces over most of it.
TEST(StrokePieces, NoneWhereTheWholePictureIsAsCheap) {
  const platform::SIZE picture{200, 150};
  const std::vector<platform::POINT> frame{{2, 2}, {397, 2}, {397, 297}, {2, 297}, {2, 2}};
  EXPECT_TRUE(page::StrokePieces({true, frame, 5}, 2, picture).has_value());
  EXPECT_FALSE(page::StrokePieces({false, frame, 5}, 2, picture).has_value());
  EXPECT_FALSE(page::StrokePieces({true, frame, 80}, 2, picture).has_value());
  std::vector<platform::POINT> scribble;
  for (int k = 0; k < 1000; ++k) scribble.push_back({k * 37 % 400, k * 53 % 300});
  EXPECT_FALSE(page::StrokePieces({true, scribble, 3}, 2, picture).has_value());
  std::vector<platform::POINT> zigzag;
  for (int k = 0; k < 10; ++k) zigzag.push_back({k % 2 ? 400 : 0, k * 32});
  EXPECT_FALSE(page::StrokePieces({true, zigzag, 10}, 2, picture).has_value());
}

}  // namespace
