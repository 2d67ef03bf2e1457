// A text shape keeps where it placed its lines and draws them there again.
// Whatever changed in between, a shape drawn before the change draws the
// same pixels as one made with the change and drawn once, and a drawing
// from the kept places matches the drawing that measured them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "page/model/SFigText.h"
#include "page/stored/PropVal.h"
#include "platform/drawing/Image.h"

namespace {

using platform::Image;

// What one draw of a text shape takes: its settings, the box and where
// it lies in the picture.
struct TextDraw {
  page::STextSettings settings;
  page::SDrawSize size;
  page::SPoint centre{160, 100};
  platform::COLORREF colour = 0x0000FF;
};

TextDraw TwoParagraphs() {
  TextDraw d;
  d.settings.text = "横書きの文章です。\nLatin words wrap, 二行目";
  d.settings.face = "ＭＳ Ｐゴシック";
  d.settings.size = 12;
  d.size.width = 150;
  d.size.height = 120;
  d.size.margin = 4;
  d.size.scale = 1.5;
  return d;
}

Image Draw(page::SFigText& shape, const TextDraw& d) {
  Image image(320, 200, 32);
  image.Fill(platform::Bgra::FromColorRef(0xFFFFFF));
  page::Prop2DVal v;
  v.lineColor = d.colour;
  shape.DrawText(image, d.size, v, false, d.centre);
  return image;
}

std::unique_ptr<page::SFigText> Made(const page::STextSettings& settings) {
  auto shape = std::make_unique<page::SFigText>();
  shape->ApplySettings(settings);
  return shape;
}

bool SamePixels(const Image& a, const Image& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.SizeBytes() == b.SizeBytes() &&
         std::memcmp(a.Bits(), b.Bits(), a.SizeBytes()) == 0;
}

struct Change {
  const char* name;
  std::function<void(TextDraw&)> apply;
};

// Every setting and every value of the draw that the layout reads.
const Change kChanges[] = {
    {"text", [](TextDraw& d) { d.settings.text = "別の文章。\nOther words"; }},
    {"face", [](TextDraw& d) { d.settings.face = "ＭＳ 明朝"; }},
    {"size", [](TextDraw& d) { d.settings.size = 15; }},
    {"letter spacing", [](TextDraw& d) { d.settings.letterSpacing = 3; }},
    {"line spacing", [](TextDraw& d) { d.settings.lineSpacing = 6; }},
    {"bold", [](TextDraw& d) { d.settings.bold = true; }},
    {"italic", [](TextDraw& d) { d.settings.italic = true; }},
    {"underline", [](TextDraw& d) { d.settings.underline = true; }},
    {"strike-out", [](TextDraw& d) { d.settings.strikeOut = true; }},
    {"centred", [](TextDraw& d) { d.settings.alignment = 1; }},
    {"to the right", [](TextDraw& d) { d.settings.alignment = 2; }},
    {"vertical", [](TextDraw& d) { d.settings.vertical = true; }},
    {"box width", [](TextDraw& d) { d.size.width = 110; }},
    {"box height", [](TextDraw& d) { d.size.height = 40; }},
    {"margin", [](TextDraw& d) { d.size.margin = 12; }},
    {"scale", [](TextDraw& d) { d.size.scale = 1.5 * 1.25, d.size.width *= 1.25, d.size.height *= 1.25; }},
    {"place", [](TextDraw& d) { d.centre.x -= 7, d.centre.y += 5; }},
    {"turn", [](TextDraw& d) { d.size.angle = 0.3; }},
    {"a part of the picture", [](TextDraw& d) { d.size.cutX = 40, d.size.cutY = 25, d.size.isPart = true; }},
    {"colour", [](TextDraw& d) { d.colour = 0x00A000; }},
};

TEST(TextPlacement, AShapeDrawnBeforeAChangeDrawsAsOneMadeWithIt) {
  const TextDraw before = TwoParagraphs();
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    TextDraw after = before;
    change.apply(after);
    auto kept = Made(before.settings);
    const Image first = Draw(*kept, before);
    // The first draw measured; this one draws from the kept places.
    EXPECT_TRUE(SamePixels(Draw(*kept, before), first));
    if (!(after.settings == before.settings)) kept->ApplySettings(after.settings);
    const Image changed = Draw(*kept, after);
    const Image again = Draw(*kept, after);
    auto fresh = Made(after.settings);
    const Image made = Draw(*fresh, after);
    // A change that draws nothing new would show nothing.
    EXPECT_FALSE(SamePixels(made, first));
    EXPECT_TRUE(SamePixels(changed, made));
    EXPECT_TRUE(SamePixels(again, made));
    // And back: the draw before the change is the one now.
    kept->ApplySettings(before.settings);
    EXPECT_TRUE(SamePixels(Draw(*kept, before), first));
  }
}

TEST(TextPlacement, TextSetAnewAndCopiesDrawAsMadeFresh) {
  TextDraw d = TwoParagraphs();
  auto kept = Made(d.settings);
  Draw(*kept, d);
  kept->SetText("一行だけ");
  d.settings.text = "一行だけ";
  EXPECT_TRUE(SamePixels(Draw(*kept, d), Draw(*Made(d.settings), d)));
  // A copy draws as the shape it was made from.
  const std::unique_ptr<page::SFig> copy = kept->Clone();
  EXPECT_TRUE(SamePixels(Draw(static_cast<page::SFigText&>(*copy), d), Draw(*kept, d)));
}

}  // namespace
