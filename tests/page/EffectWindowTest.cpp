// A zoomed, scrolled window draws only the part of a shape it shows and
// what the shape's effects carry into it from around it: that part must
// hold every pixel the effects need, so the window shows exactly that part
// of the whole page drawn at the zoom. Shapes of every kind that draws in
// parts (vector shapes, pictures, turned ones, text) with shadows moved
// every way, blurs, outlines, feathered edges, their mixtures and damaged
// values, fixed and at random.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PageSpots.h"
#include "RenderFixtures.h"
#include "page/base/KeptPicture.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigRect.h"
#include "page/view/SView.h"
#include "support/WorkerThreads.h"

namespace effect_window_test {
namespace {

using page::Prop2DVal;
using page::SDoc;
using page::SObj;
using page::SView;
using platform::Image;

constexpr int kWindowWidth = 160, kWindowHeight = 120;

struct ShapeCase {
  const char* name;
  std::function<std::unique_ptr<page::SFig>()> make;
  double angle;
};

std::vector<ShapeCase> Shapes() {
  const auto picture = [] {
    auto fig = std::make_unique<page::SFigPic>();
    fig->SetPicture(pagetest::CheckedPicture(36, 28), false, false);
    return std::unique_ptr<page::SFig>(std::move(fig));
  };
  return {
      {"rectangle", [] { return std::make_unique<page::SFigRect>(); }, 0},
      {"oval", [] { return std::make_unique<page::SFigOval>(); }, 0},
      {"turned polygon", [] { return pagetest::MakePoly({{0, 0}, {50, 8}, {44, 40}, {4, 34}}); }, 0.4},
      {"picture", picture, 0},
      {"turned picture", picture, -0.3},
  };
}

struct EffectCase {
  const char* name;
  std::function<void(Prop2DVal&)> set;
};

void Shadow(Prop2DVal& v, int dx, int dy, int blur) {
  v.effectColorMode = 0, v.effectColor = 0x603020, v.effectX = dx, v.effectY = dy, v.effectBlur = blur;
}

std::vector<EffectCase> Effects() {
  constexpr int kMost = std::numeric_limits<int>::max(), kLeast = std::numeric_limits<int>::min();
  return {
      {"shadow right down", [](Prop2DVal& v) { Shadow(v, 12, 9, 4); }},
      {"shadow left down, sharp", [](Prop2DVal& v) { Shadow(v, -11, 7, 0); }},
      {"shadow right up", [](Prop2DVal& v) { Shadow(v, 9, -13, 7); }},
      {"shadow left up", [](Prop2DVal& v) { Shadow(v, -8, -10, 3); }},
      {"whole blur", [](Prop2DVal& v) { v.wholeBlur = 5; }},
      {"feathered", [](Prop2DVal& v) { v.edgeBlur = 8; }},
      {"blur and shadow", [](Prop2DVal& v) { v.wholeBlur = 3, Shadow(v, -7, 5, 5); }},
      {"feathered, grey, faded, shadow",
       [](Prop2DVal& v) { v.edgeBlur = 6, v.grayscale = true, v.opacity = 70, Shadow(v, 6, -6, 2); }},
      {"damaged: largest values", [=](Prop2DVal& v) { v.wholeBlur = kMost, Shadow(v, kMost, kLeast, kMost); }},
      {"damaged: least values",
       [=](Prop2DVal& v) { v.wholeBlur = kLeast, v.edgeBlur = kLeast, Shadow(v, kLeast, kLeast, kLeast); }},
  };
}

// A 200 × 150 page holding the one shape across its middle.
std::unique_ptr<SDoc> PageOf(const ShapeCase& shape, const EffectCase& effect) {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(200, 150);
  doc->grid.flag1 = false;
  SObj& object = pagetest::AddShape(*doc, shape.make(), 97, 73, 92, 63);
  object.placement.angle = shape.angle;
  Prop2DVal v = object.props2D;
  v.lineColor = 0x102040, v.fillColor = 0x40A0F0, v.lineWidth = 2;
  effect.set(v);
  object.ApplyProp2D(v, false);
  return doc;
}

// How many pixels of the window (`width` × `height`) differ from that
// part of the whole page, and the first of them.
std::string Differences(const Image& window, const Image& whole, int left, int top, int width = kWindowWidth,
                        int height = kWindowHeight) {
  int off = 0;
  std::string first;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const platform::Bgra a = window.GetBgra(x, y), b = whole.GetBgra(left + x, top + y);
      if (a.b == b.b && a.g == b.g && a.r == b.r) continue;
      if (off++ == 0) first = " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  return off == 0 ? std::string() : std::to_string(off) + " pixels differ, the first at" + first;
}

// Windows at 100 %, 250 %, 400 % and 800 %, scrolled over a grid across
// the page (uneven steps, so their edges cut the shape and its effects at
// every side), each against that part of the whole page drawn at the zoom.
void ExpectEveryWindowIsThatPartOfTheWholePage(const ShapeCase& shape, const EffectCase& effect) {
  auto doc = PageOf(shape, effect);
  for (const int zoom : {100, 250, 400, 800}) {
    SView whole;
    whole.zoom = zoom;
    const platform::SIZE size = whole.PagePixelSize(doc.get());
    ASSERT_EQ(whole.Draw(nullptr, *doc, {0, 0, size.cx, size.cy}, page::kDrawScreen), 0);
    const int spanX = size.cx - kWindowWidth, spanY = size.cy - kWindowHeight;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const int left = spanX * i / 3 - (i == 1 || i == 2 ? 7 : 0);
        const int top = spanY * j / 3 + (j == 1 || j == 2 ? 5 : 0);
        SView part;
        part.zoom = zoom;
        // Drawn afresh: nothing kept of the whole page serves it.
        page::ForgetKeptPictures();
        ASSERT_EQ(part.Draw(nullptr, *doc, {left, top, left + kWindowWidth, top + kWindowHeight}, page::kDrawScreen),
                  0);
        const std::string off = Differences(part.image, whole.image, left, top);
        EXPECT_TRUE(off.empty()) << shape.name << ", " << effect.name << ", zoom " << zoom << ", window at " << left
                                 << "," << top << ": " << off;
      }
  }
}

TEST(EffectWindow, ShadowsBlursAndFeathersShowAsOnTheWholePage) {
  testsupport::ScopedWorkerThreads threads(2);
  for (const ShapeCase& shape : Shapes())
    for (const EffectCase& effect : Effects()) ExpectEveryWindowIsThatPartOfTheWholePage(shape, effect);
}

// The tests here compare windows with the page drawn whole by the same
// renderer; this one says where a sharp shadow must be without it. The
// rectangle of the page above (51 to 143 across, 41.5 to 104.5 down) with
// its shadow moved right and down, and left and up, seen whole and through
// windows at 400 %.
TEST(EffectWindow, ASharpShadowLiesWhereItsOffsetMovesIt) {
  const platform::Bgra white{255, 255, 255, 255}, fill{0x40, 0xA0, 0xF0, 255}, shadow{0x60, 0x30, 0x20, 255};
  struct Case {
    const char* name;
    int dx, dy;
    std::vector<pagetest::PageSpot> spots;
  };
  const std::vector<Case> cases = {
      {"right and down", 12, 9,
       {{"the shape", 97, 73, fill},
        {"the shadow right of the shape", 149, 80, shadow},
        {"the shadow below the shape", 100, 109, shadow},
        {"left of the shape", 45, 73, white},
        {"above the shape", 97, 36, white},
        {"past the shadow", 160, 80, white},
        {"below the shape, left of the shadow", 57, 109, white}}},
      {"left and up", -8, -10,
       {{"the shape", 97, 73, fill},
        {"the shadow left of the shape", 47, 73, shadow},
        {"the shadow above the shape", 97, 36, shadow},
        {"right of the shape", 149, 80, white},
        {"below the shape", 100, 109, white},
        {"past the shadow", 38, 60, white}}},
  };
  const ShapeCase rectangle{"rectangle", [] { return std::make_unique<page::SFigRect>(); }, 0.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = PageOf(rectangle, {c.name, [&](Prop2DVal& v) { Shadow(v, c.dx, c.dy, 0); }});
    pagetest::ExpectSpotsInWindows(*doc, 100, {{0, 0, 200, 150}}, c.spots);
    pagetest::ExpectSpotsInWindows(
        *doc, 400, {{120, 240, 280, 360}, {520, 260, 680, 380}, {340, 400, 500, 520}, {320, 100, 480, 220}}, c.spots);
  }
}

// The outline smooths its stair steps along each step to its end, however
// far that lies past the window (a rectangle blurred and then outlined
// makes one step of each straight edge, as long as the shape).
TEST(EffectWindow, OutlinesShowAsOnTheWholePage) {
  testsupport::ScopedWorkerThreads threads(2);
  const EffectCase outlines[] = {
      {"outline with half-covered pixels", [](Prop2DVal& v) { Shadow(v, 4, 2, -1); }},
      {"outline of covered pixels", [](Prop2DVal& v) { Shadow(v, 3, 5, -2); }},
      {"outline, grey and faded", [](Prop2DVal& v) { v.grayscale = true, v.opacity = 60, Shadow(v, 5, 1, -1); }},
      {"blur and outline", [](Prop2DVal& v) { v.wholeBlur = 2, Shadow(v, 3, 3, -1); }},
  };
  for (const ShapeCase& shape : Shapes())
    for (const EffectCase& effect : outlines) ExpectEveryWindowIsThatPartOfTheWholePage(shape, effect);
}

// Random shapes (rectangles, ovals, polygons, pictures, text) of random
// sizes, line widths and turns, with random mixtures of whole blur,
// feather, grey, fading and a shadow or an outline, at random zooms: four
// windows each, at random places, against the whole page drawn at the
// zoom. PENNET_EFFECT_WINDOW_CASES names another count of cases and
// PENNET_EFFECT_WINDOW_SEED another seed; every failure names its case.
TEST(EffectWindow, RandomShapesAndEffectsShowAsOnTheWholePage) {
  testsupport::ScopedWorkerThreads threads(2);
  int cases = 200;
  if (const char* count = std::getenv("PENNET_EFFECT_WINDOW_CASES")) cases = std::atoi(count);
  unsigned seed = 2024;
  if (const char* first = std::getenv("PENNET_EFFECT_WINDOW_SEED")) seed = static_cast<unsigned>(std::atoi(first));
  std::mt19937 random(seed);
  // One value at a time, in order (the order arguments are taken in is
  // not the language's to say).
  const auto pick = [&random](int least, int most) {
    return least + static_cast<int>(random() % static_cast<unsigned>(most - least + 1));
  };
  for (int k = 0; k < cases; ++k) {
    auto doc = std::make_unique<SDoc>();
    doc->SetPageSize(200, 150);
    doc->grid.flag1 = false;
    const int kind = pick(0, 4);
    std::unique_ptr<page::SFig> fig;
    std::string what;
    if (kind == 0) fig = std::make_unique<page::SFigRect>(), what = "rectangle";
    if (kind == 1) fig = std::make_unique<page::SFigOval>(), what = "oval";
    if (kind == 2) {
      const double a = pick(0, 20), b = pick(30, 50), c = pick(0, 20);
      fig = pagetest::MakePoly({{0, 0}, {50, a}, {b, 40}, {c, 34}});
      what = "polygon (0,0) (50," + std::to_string(a) + ") (" + std::to_string(b) + ",40) (" + std::to_string(c) + ",34)";
    }
    if (kind == 3) {
      const int w = pick(8, 40), h = pick(8, 40);
      auto picture = std::make_unique<page::SFigPic>();
      picture->SetPicture(pagetest::CheckedPicture(w, h), false, false);
      fig = std::move(picture);
      what = "picture " + std::to_string(w) + " x " + std::to_string(h);
    }
    if (kind == 4) {
      const bool vertical = pick(0, 1) == 1;
      fig = pagetest::MakeText("効果の文字、Text", vertical);
      what = vertical ? "text in a column" : "text across";
    }
    const int x = pick(60, 140), y = pick(45, 105), width = pick(20, 150), height = pick(15, 110);
    SObj& object = pagetest::AddShape(*doc, std::move(fig), x, y, width, height);
    const int turn = pick(0, 3);
    object.placement.angle = turn == 0 ? 0 : turn == 1 ? pick(-20, 20) / 1000.0 : pick(-314, 314) / 100.0;
    Prop2DVal v = object.props2D;
    v.lineColor = 0x102040, v.fillColor = 0x40A0F0, v.lineWidth = pick(1, 8);
    if (pick(0, 2) == 0) v.wholeBlur = pick(1, 6);
    if (pick(0, 4) == 0) v.edgeBlur = pick(1, 8);
    v.grayscale = pick(0, 5) == 0;
    if (pick(0, 4) == 0) v.opacity = pick(30, 99);
    const int halo = pick(0, 2);
    if (halo == 1) {
      const int dx = pick(-12, 12), dy = pick(-12, 12), blur = pick(0, 8);
      Shadow(v, dx, dy, blur);
    }
    if (halo == 2) {
      const int rx = pick(0, 5), ry = pick(0, 5), mode = pick(0, 1) == 1 ? -1 : -2;
      Shadow(v, rx, ry, mode);
    }
    object.ApplyProp2D(v, false);
    const int zooms[] = {100, 150, 250, 400, 800};
    const int zoom = zooms[pick(0, 4)];
    SView whole;
    whole.zoom = zoom;
    const platform::SIZE size = whole.PagePixelSize(doc.get());
    ASSERT_EQ(whole.Draw(nullptr, *doc, {0, 0, size.cx, size.cy}, page::kDrawScreen), 0);
    for (int w = 0; w < 4; ++w) {
      const int left = pick(0, size.cx - kWindowWidth), top = pick(0, size.cy - kWindowHeight);
      SView part;
      part.zoom = zoom;
      page::ForgetKeptPictures();
      ASSERT_EQ(part.Draw(nullptr, *doc, {left, top, left + kWindowWidth, top + kWindowHeight}, page::kDrawScreen), 0);
      const std::string off = Differences(part.image, whole.image, left, top);
      EXPECT_TRUE(off.empty()) << "case " << k << ": " << what << " at " << x << "," << y << ", " << width << " x "
                               << height << ", turned " << object.placement.angle << ", line " << v.lineWidth
                               << ", blur " << v.wholeBlur << ", feather " << v.edgeBlur << ", grey " << v.grayscale
                               << ", opacity " << v.opacity << ", halo " << halo << " (" << v.effectX << ","
                               << v.effectY << "," << v.effectBlur << "), zoom " << zoom << ", window at " << left
                               << "," << top << ": " << off;
    }
    if (HasFailure()) return;
  }
}

void ExpectALargeWindowShowsWhatSmallWindowsShow(int threadCount) {
  testsupport::ScopedWorkerThreads threads(threadCount);
  const EffectCase effects[] = {
      {"plain", [](Prop2DVal&) {}},
      {"shadow", [](Prop2DVal& v) { Shadow(v, 9, -7, 30); }},
      {"outline", [](Prop2DVal& v) { Shadow(v, 3, 2, -1); }},
      {"wide outline", [](Prop2DVal& v) { Shadow(v, 30, 28, -2); }},
      {"whole blur", [](Prop2DVal& v) { v.wholeBlur = 12; }},
      {"blur and shadow", [](Prop2DVal& v) { v.wholeBlur = 6, Shadow(v, -8, 6, 14); }},
      {"feather and shadow", [](Prop2DVal& v) { v.edgeBlur = 10, Shadow(v, 6, 8, 10); }},
  };
  constexpr int kZoom = 800, kTileWidth = 200, kTileHeight = 150;
  for (const EffectCase& effect : effects) {
    auto doc = std::make_unique<SDoc>();
    doc->SetPageSize(200, 150);
    doc->grid.flag1 = false;
    SObj& oval = pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 100, 75, 150, 104);
    oval.placement.angle = 0.2;
    Prop2DVal v = oval.props2D;
    v.lineColor = 0x102040, v.fillColor = 0x40A0F0, v.lineWidth = 4;
    effect.set(v);
    oval.ApplyProp2D(v, false);
    SObj& after = pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), 120, 90, 130, 90);
    after.placement.angle = -0.1;
    Prop2DVal w = after.props2D;
    w.lineColor = 0x204010, w.fillColorMode = Prop2DVal::kColorNone, w.lineWidth = 2;
    Shadow(w, 3, 3, 4);
    after.ApplyProp2D(w, false);
    SView sizer;
    sizer.zoom = kZoom;
    const platform::SIZE size = sizer.PagePixelSize(doc.get());
    // The whole page, and a window a third as wide over the oval's edge and
    // its halo (whose effects read far around it).
    const platform::RECT larges[] = {{0, 0, size.cx, size.cy}, {800, 560, 1400, 1010}};
    for (const platform::RECT& window : larges) {
      SView large;
      large.zoom = kZoom;
      ASSERT_EQ(large.Draw(nullptr, *doc, window, page::kDrawScreen), 0);
      int off = 0;
      std::string first;
      for (int top = window.top; top < window.bottom; top += kTileHeight)
        for (int left = window.left; left < window.right; left += kTileWidth) {
          SView tile;
          tile.zoom = kZoom;
          page::ForgetKeptPictures();
          ASSERT_EQ(tile.Draw(nullptr, *doc, {left, top, left + kTileWidth, top + kTileHeight}, page::kDrawScreen), 0);
          const std::string differ = Differences(tile.image, large.image, left - window.left, top - window.top,
                                                 kTileWidth, kTileHeight);
          if (differ.empty()) continue;
          if (off++ == 0) first = "tile at " + std::to_string(left) + "," + std::to_string(top) + ": " + differ;
        }
      EXPECT_EQ(off, 0) << effect.name << ", window " << window.Width() << " x " << window.Height() << ": " << off
                        << " tiles differ, the first " << first;
    }
  }
}

// A window so large that the shapes in it are drawn a band of rows at a
// time (and, where the effects read only alphas around what shows, kept in
// colour only there) shows what windows small enough to draw them at once
// show, tile by tile, at 800 %: shapes plain, shadowed, outlined, blurred,
// blurred and shadowed, feathered and shadowed, each with a rectangle
// drawn after it in the same work pictures (on one thread) or not.
TEST(EffectWindow, ALargeWindowDrawnInBandsShowsWhatSmallWindowsShow) {
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    ExpectALargeWindowShowsWhatSmallWindowsShow(threads);
  }
}

// A panel frame's fill shows all over the frame on the screen as in an
// export, however far from its members: its mask alone is made only where
// they lie. A large frame with one small member in a corner, at several
// zooms, the whole page on the screen against the page exported.
TEST(EffectWindow, APanelFramesFillShowsFarFromItsMembers) {
  testsupport::ScopedWorkerThreads threads(2);
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(200, 150);
  doc->grid.flag1 = false;
  doc->grid.showGrid = false;
  SObj& frame = pagetest::AddFrame(*doc, std::make_unique<page::SFigRect>(), 100, 75, 170, 120);
  Prop2DVal v = frame.props2D;
  v.lineColor = 0x000000, v.fillColor = 0xE0F0FF, v.lineWidth = 2;
  frame.ApplyProp2D(v, false);
  SObj& member = pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 30, 30, 12, 10, frame.id);
  v.fillColor = 0x4080C0;
  member.ApplyProp2D(v, false);
  for (const int zoom : {100, 250, 400}) {
    SView screen, exported;
    screen.zoom = exported.zoom = zoom;
    const platform::SIZE size = screen.PagePixelSize(doc.get());
    ASSERT_EQ(screen.Draw(nullptr, *doc, {0, 0, size.cx, size.cy}, page::kDrawScreen), 0);
    ASSERT_EQ(exported.Draw(nullptr, *doc, {0, 0, size.cx, size.cy}, page::kDrawExport), 0);
    ASSERT_EQ(screen.image.Width(), exported.image.Width());
    const std::string off = Differences(screen.image, exported.image, 0, 0, size.cx, size.cy);
    EXPECT_TRUE(off.empty()) << "zoom " << zoom << ": " << off;
  }
}

}  // namespace
}  // namespace effect_window_test
