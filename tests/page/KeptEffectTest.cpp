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
#include "page/base/KeptPicture.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPoly.h"
#include "page/model/SFigRect.h"
#include "page/view/SView.h"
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
  platform::SIZE windowSize{160, 120};
};

EffectScene Shadowed() {
  EffectScene s;
  Prop2DVal& v = s.values;
  v.lineColor = 0x203040, v.fillColor = 0x60A0E0, v.lineWidth = 3;
  v.effectColorMode = 0, v.effectColor = 0x404040, v.effectX = 8, v.effectY = 6, v.effectBlur = 30;
  return s;
}

// A shadow reaching little around, on a shape drawn large across a zoomed
// window.
EffectScene NearShadowed() {
  EffectScene s = Shadowed();
  s.values.effectX = 2, s.values.effectY = 1, s.values.effectBlur = 2;
  s.window = {700, 300}, s.windowSize = {640, 480};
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
  const platform::RECT window{s.window.x, s.window.y, s.window.x + s.windowSize.cx, s.window.y + s.windowSize.cy};
  EXPECT_EQ(view.Draw(nullptr, doc, window, page::kDrawScreen), 0);
  return view.image;
}

// Draws a scene's page, draws it again with nothing kept, then once more
// (which paints what it kept); changes the scene and draws it in the same
// renderer, and against a renderer and page never drawn: the picture was
// kept (with the alphas of the shape a shadow reads around it:
// `keptPictures`), redraws are the first drawing, and after the change the
// window shows what the fresh drawing shows (which differs from the first
// unless nothing changed).
template <typename Scene>
void ExpectAFreshDrawingAfterTheChange(const Scene& base, std::size_t keptPictures, const std::string& name,
                                       const std::function<void(Scene&)>& change,
                                       const std::function<std::unique_ptr<SDoc>(const Scene&)>& pageOf,
                                       const std::function<Image(SView&, SDoc&, const Scene&)>& window) {
  Scene s = base;
  auto doc = pageOf(s);
  SView view;
  const Image first = window(view, *doc, s);
  page::SKeptEffectPictures::Shared().Forget();
  const Image drawn = window(view, *doc, s);
  const std::size_t kept = page::SKeptEffectPictures::Shared().Count();
  EXPECT_EQ(testsupport::PixelsDiffering(window(view, *doc, s), first), 0);
  change(s);
  auto changed = pageOf(s);
  const Image again = window(view, *changed, s);
  // The same page never drawn.
  page::SKeptEffectPictures::Shared().Forget();
  SView fresh;
  const Image expected = window(fresh, *changed, s);
  EXPECT_EQ(kept, keptPictures) << "the picture (and its shape's alphas) were not kept";
  EXPECT_EQ(testsupport::PixelsDiffering(drawn, first), 0);
  EXPECT_EQ(testsupport::PixelsDiffering(expected, first) > 0, name != "nothing");
  EXPECT_EQ(testsupport::PixelsDiffering(again, expected), 0);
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
  for (const auto& [scene, base] : {std::pair{"far-reaching shadow", Shadowed()},
                                     std::pair{"near shadow drawn large", NearShadowed()}}) {
    for (const auto& [name, change] : changes) {
      SCOPED_TRACE(testing::Message() << scene << ": " << name);
      EffectScene s = base;
      if (name == "polygon's point") s.kind = 2;
      ExpectAFreshDrawingAfterTheChange<EffectScene>(
          s, 2, name, change, [](const EffectScene& e) { return PageOf(e); },
          [](SView& view, SDoc& doc, const EffectScene& e) { return Window(view, doc, e); });
    }
  }
}

// A small shape whose effects read little around the window keeps
// nothing: its redraw costs no more than its picture's.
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

// A text with an outline (or a shadow) across a zoomed window keeps its
// finished picture: a redraw paints it, and after a change of its words,
// settings, values, place, the zoom or the window it shows what a text
// never drawn shows.
TEST(KeptEffect, ATextDrawnLargeRedrawsAfterEveryChangeAsAFreshDrawing) {
  testsupport::ScopedWorkerThreads threads(2);
  struct TextScene {
    std::string words = "ドン！AB";
    bool vertical = false;
    int size = 28;
    double x = 100, angle = -0.25;
    Prop2DVal values;
    int zoom = 800;
    platform::POINT window{480, 360};
  };
  const auto pageOf = [](const TextScene& t) {
    auto doc = std::make_unique<SDoc>();
    doc->SetPageSize(200, 150);
    doc->grid.flag1 = false;
    auto fig = pagetest::MakeText(t.words, t.vertical);
    page::STextSettings settings = fig->GetSettings();
    settings.size = t.size;
    fig->ApplySettings(settings);
    SObj& object = pagetest::AddShape(*doc, std::move(fig), t.x, 75, 110, 50);
    object.placement.angle = t.angle;
    object.ApplyProp2D(t.values, false);
    return doc;
  };
  const auto window = [](SView& view, SDoc& doc, const TextScene& t) {
    view.zoom = t.zoom;
    EXPECT_EQ(view.Draw(nullptr, doc, {t.window.x, t.window.y, t.window.x + 640, t.window.y + 480}, page::kDrawScreen),
              0);
    return view.image;
  };
  TextScene outlined;
  Prop2DVal& v = outlined.values;
  v.lineColor = 0x202020;
  v.effectColorMode = 0, v.effectColor = 0x00C0FF, v.effectX = v.effectY = 3, v.effectBlur = -1;
  const std::vector<std::pair<std::string, std::function<void(TextScene&)>>> changes = {
      {"nothing", [](TextScene&) {}},
      {"words", [](TextScene& t) { t.words = "ザッ！AB"; }},
      {"size", [](TextScene& t) { t.size = 24; }},
      {"vertical", [](TextScene& t) { t.vertical = true; }},
      {"colour", [](TextScene& t) { t.values.lineColor = 0x0000FF; }},
      {"outline colour", [](TextScene& t) { t.values.effectColor = 0xFF0000; }},
      {"outline width", [](TextScene& t) { t.values.effectX = t.values.effectY = 5; }},
      {"shadow", [](TextScene& t) { t.values.effectBlur = 4; }},
      {"turn", [](TextScene& t) { t.angle = -0.2; }},
      {"place on the page", [](TextScene& t) { t.x += 2; }},
      {"zoom", [](TextScene& t) { t.zoom = 700; }},
      {"window scrolled", [](TextScene& t) { t.window.y += 24; }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    ExpectAFreshDrawingAfterTheChange<TextScene>(outlined, 1, name, change, pageOf, window);
  }
}

}  // namespace
