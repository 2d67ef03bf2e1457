// A small shape's picture kept from one redraw for the next: a redraw after
// any change of what the picture is made of draws what a shape never drawn
// before draws.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "page/KeptPicture.h"
#include "page/SFigOval.h"
#include "page/SFigRect.h"
#include "page/SObj.h"
#include "support/GoldenImage.h"

namespace {

using page::Prop2DVal;
using page::SObj;
using platform::Image;

// A window of stripes, so that a picture put in the wrong place shows.
Image StripedWindow() {
  Image image(96, 80, 32);
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      image.SetBgra(x, y, {static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>((x + 2 * y) % 5 * 50),
                           static_cast<std::uint8_t>(y * 3), 255});
  return image;
}

struct Scene {
  bool oval = true;
  double x = 40.3, y = 35.6, w = 10, h = 10, angle = 0;
  double zoom = 1;
  bool vectorOnly = false;
  Prop2DVal values;
};

Scene Plain() {
  Scene s;
  s.values.lineColor = 0x102030, s.values.fillColor = 0x40A0F0, s.values.lineWidth = 3;
  s.values.edgeQuality = 2;
  return s;
}

void Place(SObj& object, const Scene& s) {
  if (!object.fig || (typeid(*object.fig) == typeid(page::SFigOval)) != s.oval) {
    if (s.oval)
      object.SetFig(std::make_unique<page::SFigOval>(), true);
    else
      object.SetFig(std::make_unique<page::SFigRect>(), true);
  }
  object.placement.x = s.x, object.placement.y = s.y;
  object.placement.width = s.w, object.placement.height = s.h;
  object.placement.angle = s.angle;
  // The values make room for the line around the box, from no room.
  object.placement.margin = 0;
  object.ApplyProp2D(s.values, false);
}

Image DrawnShape(SObj& object, const Scene& s, page::SDrawBuffers& buffers) {
  page::PageTransform transform;
  transform.scale = transform.scaleX = transform.scaleY = s.zoom;
  transform.originX = 0.25, transform.originY = -0.5;
  Image window = StripedWindow();
  EXPECT_EQ(object.Draw(&window, transform, nullptr, s.vectorOnly, buffers), 0);
  return window;
}

// Each change to a shape drawn (and kept) before: redrawn, it is what the
// same shape new draws; and redrawn unchanged, what it drew the first time.
TEST(KeptPicture, RedrawsAfterEveryChangeAreFreshDrawings) {
  const std::vector<std::pair<std::string, std::function<void(Scene&)>>> changes = {
      {"nothing", [](Scene&) {}},
      {"line colour", [](Scene& s) { s.values.lineColor = 0x0000FF; }},
      {"fill colour", [](Scene& s) { s.values.fillColor = 0x00FF00; }},
      {"line width", [](Scene& s) { s.values.lineWidth = 1; }},
      {"line kind", [](Scene& s) { s.values.lineStyle = 9; }},
      {"fill off", [](Scene& s) { s.values.fillColorMode = Prop2DVal::kColorNone; }},
      {"line off", [](Scene& s) { s.values.lineColorMode = Prop2DVal::kColorNone; }},
      {"round ends", [](Scene& s) { s.values.pathFlags ^= Prop2DVal::kPathCurve; }},
      {"supersampling", [](Scene& s) { s.values.edgeQuality = 3; }},
      {"opacity", [](Scene& s) { s.values.opacity = 40; }},
      {"shadow", [](Scene& s) { s.values.effectColorMode = 0, s.values.effectX = 2, s.values.effectY = 2; }},
      {"width", [](Scene& s) { s.w = 13; }},
      {"height", [](Scene& s) { s.h = 7; }},
      {"turn", [](Scene& s) { s.angle = 0.3; }},
      {"zoom", [](Scene& s) { s.zoom = 1.5; }},
      {"place", [](Scene& s) { s.x += 7.5, s.y -= 3.25; }},
      {"cut by the window's edge", [](Scene& s) { s.x = 2, s.y = 1; }},
      {"kind", [](Scene& s) { s.oval = !s.oval; }},
      {"outline pass", [](Scene& s) { s.vectorOnly = true; }},
  };
  for (const bool oval : {true, false})
    for (const auto& [name, change] : changes) {
      SCOPED_TRACE(name + (oval ? " (oval)" : " (rectangle)"));
      Scene s = Plain();
      s.oval = oval;
      SObj object;
      Place(object, s);
      page::SDrawBuffers buffers;
      const Image first = DrawnShape(object, s, buffers);
      EXPECT_EQ(testsupport::PixelsDiffering(DrawnShape(object, s, buffers), first), 0);
      change(s);
      Place(object, s);
      const Image again = DrawnShape(object, s, buffers);
      // The same shape never drawn.
      SObj fresh;
      Place(fresh, s);
      page::SDrawBuffers freshBuffers;
      const Image expected = DrawnShape(fresh, s, freshBuffers);
      // The change shows (the unchanged shape draws as before).
      EXPECT_EQ(testsupport::PixelsDiffering(expected, first) > 0, name != "nothing");
      EXPECT_EQ(testsupport::PixelsDiffering(again, expected), 0);
      EXPECT_EQ(testsupport::PixelsDiffering(DrawnShape(object, s, buffers), expected), 0);
    }
}

// The kept picture answers only its own key, only small pictures are kept,
// and a picture kept anew stands in place of the one before.
TEST(KeptPicture, AnswersItsKeyAndKeepsSmallPicturesOnly) {
  page::SKeptPicture kept;
  page::SKeptPictureKey key;
  key.kind = 3, key.width = 10, key.lineColor = 0x102030;
  Image small(12, 9, 32, true);
  small.SetBgra(3, 4, {1, 2, 3, 255});
  EXPECT_EQ(kept.Find(key), nullptr);
  kept.Keep(key, small);
  ASSERT_NE(kept.Find(key), nullptr);
  EXPECT_EQ(kept.Find(key)->GetBgra(3, 4), small.GetBgra(3, 4));
  page::SKeptPictureKey other = key;
  other.lineColor = 0x102031;
  EXPECT_EQ(kept.Find(other), nullptr);
  kept.Keep(other, small);
  EXPECT_EQ(kept.Find(key), nullptr);
  EXPECT_NE(kept.Find(other), nullptr);
  kept.Keep(key, Image(65, 64, 32, true));
  EXPECT_EQ(kept.Find(key), nullptr);
  EXPECT_EQ(kept.Find(other), nullptr);
  kept.Keep(key, small);
  kept.Forget();
  EXPECT_EQ(kept.Find(key), nullptr);
}

}  // namespace
