// The finished pictures kept of vector shapes whose effects read far
// around the window: a redraw of the window paints the picture kept, and
// after any change of the shape, its values, the zoom or the window's place
// the window shows what a shape never drawn shows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RenderFixtures.h"
#include "page/KeptPicture.h"
#include "page/SDoc.h"
#include "page/SFigOval.h"
#include "page/SFigPoly.h"
#include "page/SFigRect.h"
#include "page/SView.h"
#include "support/GoldenImage.h"
#include "support/WorkerThreads.h"

namespace {

using page::Prop2DVal;
using page::SDoc;
using page::SObj;
using page::SView;
using platform::Image;

// A shape with a far-reaching shadow on a 200 × 150 page, and the window
// it is drawn in at the zoom.
struct EffectScene {
  int kind = 0;  // 0 oval, 1 rectangle, 2 polygon
  std::vector<page::SPoint> points = {{0, 0}, {50, 10}, {40, 40}, {5, 30}};
  double x = 100, y = 75, w = 120, h = 80, angle = 0;
  Prop2DVal values;
  int zoom = 800;
  platform::POINT window{1200, 560};  // over the right edge and its shadow
};

EffectScene Shadowed() {
  EffectScene s;
  Prop2DVal& v = s.values;
  v.lineColor = 0x203040, v.fillColor = 0x60A0E0, v.lineWidth = 3;
  v.effectColorMode = 0, v.effectColor = 0x404040, v.effectX = 8, v.effectY = 6, v.effectBlur = 30;
  return s;
}

std::unique_ptr<SDoc> PageOf(const EffectScene& s) {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(200, 150);
  doc->grid.flag1 = false;
  std::unique_ptr<page::SFig> fig;
  if (s.kind == 0) fig = std::make_unique<page::SFigOval>();
  if (s.kind == 1) fig = std::make_unique<page::SFigRect>();
  if (s.kind == 2) fig = pagetest::MakePoly(s.points);
  SObj& object = pagetest::AddShape(*doc, std::move(fig), s.x, s.y, s.w, s.h);
  object.placement.angle = s.angle;
  object.ApplyProp2D(s.values, false);
  return doc;
}

Image Window(SView& view, SDoc& doc, const EffectScene& s) {
  view.zoom = s.zoom;
  const platform::RECT window{s.window.x, s.window.y, s.window.x + 160, s.window.y + 120};
  EXPECT_EQ(view.Draw(nullptr, doc, window, page::kDrawScreen), 0);
  return view.image;
}

TEST(KeptEffect, RedrawsAfterEveryChangeAreFreshDrawings) {
  testsupport::ScopedWorkerThreads threads(2);
  const std::vector<std::pair<std::string, std::function<void(EffectScene&)>>> changes = {
      {"nothing", [](EffectScene&) {}},
      {"line colour", [](EffectScene& s) { s.values.lineColor = 0x0000FF; }},
      {"fill colour", [](EffectScene& s) { s.values.fillColor = 0x00FF00; }},
      {"line width", [](EffectScene& s) { s.values.lineWidth = 9; }},
      {"line kind", [](EffectScene& s) { s.values.lineStyle = 9; }},
      {"fill off", [](EffectScene& s) { s.values.fillColorMode = Prop2DVal::kColorNone; }},
      {"line off", [](EffectScene& s) { s.values.lineColorMode = Prop2DVal::kColorNone; }},
      {"curves", [](EffectScene& s) { s.values.pathFlags ^= Prop2DVal::kPathCurve; }},
      {"supersampling", [](EffectScene& s) { s.values.edgeQuality = 3; }},
      {"opacity", [](EffectScene& s) { s.values.opacity = 40; }},
      {"shadow colour", [](EffectScene& s) { s.values.effectColor = 0x0000C0; }},
      {"shadow across", [](EffectScene& s) { s.values.effectX = -5; }},
      {"shadow down", [](EffectScene& s) { s.values.effectY = 12; }},
      {"shadow blur", [](EffectScene& s) { s.values.effectBlur = 20; }},
      {"outline", [](EffectScene& s) { s.values.effectBlur = -1; }},
      {"whole blur", [](EffectScene& s) { s.values.wholeBlur = 4; }},
      {"feather", [](EffectScene& s) { s.values.edgeBlur = 60; }},
      {"grey", [](EffectScene& s) { s.values.grayscale = true; }},
      {"lighter", [](EffectScene& s) { s.values.brightness = 40; }},
      {"width", [](EffectScene& s) { s.w = 100; }},
      {"height", [](EffectScene& s) { s.h = 70; }},
      {"turn", [](EffectScene& s) { s.angle = 0.3; }},
      {"zoom", [](EffectScene& s) { s.zoom = 700; }},
      {"window scrolled", [](EffectScene& s) { s.window.y += 24; }},
      {"kind", [](EffectScene& s) { s.kind = 1; }},
      {"polygon's point", [](EffectScene& s) { s.kind = 2, s.points[1].y = 14; }},
      {"place on the page", [](EffectScene& s) { s.x += 3; }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    EffectScene s = Shadowed();
    if (name == "polygon's point") s.kind = 2;
    auto doc = PageOf(s);
    SView view;
    const Image first = Window(view, *doc, s);
    page::SKeptEffectPictures::Shared().Forget();
    const Image drawn = Window(view, *doc, s);
    const std::size_t kept = page::SKeptEffectPictures::Shared().Count();
    EXPECT_EQ(testsupport::PixelsDiffering(Window(view, *doc, s), first), 0);
    change(s);
    auto changed = PageOf(s);
    const Image again = Window(view, *changed, s);
    // The same page never drawn.
    page::SKeptEffectPictures::Shared().Forget();
    SView fresh;
    const Image expected = Window(fresh, *changed, s);
    EXPECT_EQ(kept, 1u) << "the shape's picture was not kept";
    EXPECT_EQ(testsupport::PixelsDiffering(drawn, first), 0);
    EXPECT_EQ(testsupport::PixelsDiffering(expected, first) > 0, name != "nothing");
    EXPECT_EQ(testsupport::PixelsDiffering(again, expected), 0);
  }
}

// A shape whose effects read little around the window keeps nothing: its
// redraw costs no more than its picture's.
TEST(KeptEffect, OnlyFarReachingEffectsKeepAPicture) {
  EffectScene s = Shadowed();
  s.values.effectBlur = 1, s.values.effectX = s.values.effectY = 1;
  s.zoom = 100, s.window = {20, 15};
  auto doc = PageOf(s);
  SView view;
  page::SKeptEffectPictures::Shared().Forget();
  Window(view, *doc, s);
  EXPECT_EQ(page::SKeptEffectPictures::Shared().Count(), 0u);
}

}  // namespace
