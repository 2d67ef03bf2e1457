// A zoomed, scrolled window draws only the part of a shape it shows and
// what the shape's effects carry into it from around it: that part must
// hold every pixel the effects need, so the window shows exactly that part
// of the whole page drawn at the zoom. Shapes of every kind that draws in
// parts (vector shapes, pictures, turned ones) with shadows moved every
// way, blurs, outlines, feathered edges, their mixtures and damaged values.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "PageSpots.h"
#include "RenderFixtures.h"
#include "page/SDoc.h"
#include "page/SFigOval.h"
#include "page/SFigPic.h"
#include "page/SFigRect.h"
#include "page/SView.h"
#include "support/WorkerThreads.h"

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

// The outline smooths its stair steps along each step to its end: the
// steps of these shapes' outlines lie within what the part carries. (A
// rectangle blurred and then outlined is left out: its straight edges make
// one step each, as long as the shape.)
TEST(EffectWindow, OutlinesShowAsOnTheWholePage) {
  testsupport::ScopedWorkerThreads threads(2);
  const EffectCase outlines[] = {
      {"outline with half-covered pixels", [](Prop2DVal& v) { Shadow(v, 4, 2, -1); }},
      {"outline of covered pixels", [](Prop2DVal& v) { Shadow(v, 3, 5, -2); }},
      {"outline, grey and faded", [](Prop2DVal& v) { v.grayscale = true, v.opacity = 60, Shadow(v, 5, 1, -1); }},
      {"blur and outline", [](Prop2DVal& v) { v.wholeBlur = 2, Shadow(v, 3, 3, -1); }},
  };
  for (const ShapeCase& shape : Shapes())
    for (const EffectCase& effect : outlines)
      if (std::string(shape.name) != "rectangle" || std::string(effect.name) != "blur and outline")
        ExpectEveryWindowIsThatPartOfTheWholePage(shape, effect);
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
