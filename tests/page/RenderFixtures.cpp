/*
 * Builds the test pages and pieces the renderer tests share. AddShape is the base step: AddFrame,
 * AddText and the page builders all add objects through it, and AddShapes lays the same set of
 * shapes onto both sample pages. StyleShape applies colours and any extra settings as one
 * ApplyProp2D call. Gradient and CheckedPicture make pictures with a fully transparent top-left
 * corner, so the tests also cover picture transparency.
 */
#include "RenderFixtures.h"

#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "page/model/SFigLine.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigPoly.h"
#include "page/model/SFigRect.h"
#include "page/model/SFigText.h"

namespace pagetest {

page::SObj& AddShape(page::SDoc& doc, std::unique_ptr<page::SFig> fig, double x, double y, double w, double h,
                     int parentId) {
  auto object = std::make_unique<page::SObj>();
  object->SetFig(std::move(fig), true);
  object->parentId = parentId;
  object->placement.x = x, object->placement.y = y;
  object->placement.width = w, object->placement.height = h;
  // The reference is taken before the move, because `object` is empty once it has been handed to
  // the page.
  page::SObj& added = *object;
  doc.AddObject(std::move(object), -1, -1);
  return added;
}

page::SObj& AddFrame(page::SDoc& doc, std::unique_ptr<page::SFig> fig, double x, double y, double w, double h,
                     int parentId) {
  // The frame flags are set after the object is added, so a frame goes onto the page in the same
  // way as any other shape.
  page::SObj& frame = AddShape(doc, std::move(fig), x, y, w, h, parentId);
  frame.SetFlagsAll(page::kObjContainer | page::kObjFrame);
  return frame;
}

std::unique_ptr<page::SFigPoly> MakePoly(const std::vector<page::SPoint>& points) {
  auto poly = std::make_unique<page::SFigPoly>();
  poly->SetNormalizedPoints(points);
  return poly;
}

void StyleShape(page::SObj& object, platform::COLORREF line, platform::COLORREF fill, int width,
                const std::function<void(page::Prop2DVal&)>& more) {
  // This starts from the object's current values, so effects applied earlier (such as the
  // triangle's shadow) are kept.
  page::Prop2DVal v = object.props2D;
  v.lineColor = line, v.fillColor = fill, v.lineWidth = width;
  // `more` runs after the three basic values are set, so it can override them; an empty function
  // is skipped.
  if (more) more(v);
  object.ApplyProp2D(v, false);
}

namespace {

using page::SObj;

void Style(SObj& object, platform::COLORREF line, platform::COLORREF fill, int lineWidth) {
  StyleShape(object, line, fill, lineWidth);
}

// Blue runs from 0 to 240 across the picture and red runs the other way (at x = 15, blue is 240
// and red is 15). The 21 pixels where x + y < 6 are fully transparent.
std::unique_ptr<platform::Image> Gradient() {
  auto image = std::make_unique<platform::Image>(16, 16, 32, true);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const auto v = static_cast<std::uint8_t>(x * 16);
      const bool corner = x + y < 6;
      image->SetBgra(x, y, corner ? platform::Bgra{0, 0, 0, 0} : platform::Bgra{v, 128, static_cast<std::uint8_t>(255 - v), 255});
    }
  return image;
}

// `sx` and `sy` scale only the positions. Sizes are fixed, so the shapes keep their size on either
// page.
void AddShapes(page::SDoc& doc, double sx, double sy) {
  SObj& rect = AddShape(doc, std::make_unique<page::SFigRect>(), 40 * sx, 30 * sy, 50, 30);
  Style(rect, 0x000000, 0x00FFFF, 2);

  SObj& oval = AddShape(doc, std::make_unique<page::SFigOval>(), 110 * sx, 35 * sy, 50, 30);
  oval.placement.angle = std::numbers::pi / 6;
  Style(oval, 0x0000FF, 0xFFFFFF, 1);
  oval.props2D.fillColorMode = page::Prop2DVal::kColorNone;

  SObj& line = AddShape(doc, std::make_unique<page::SFigLine>(), 80 * sx, 100 * sy, 120, 10);
  line.props2D.arrow = page::Prop2DVal::kArrowBoth;
  Style(line, 0x404040, 0xFFFFFF, 2);

  auto triangle = std::make_unique<page::SFigPoly>();
  const std::vector<page::SPoint> points = {{0, 40}, {20, 0}, {40, 40}};
  triangle->SetNormalizedPoints(points);
  SObj& poly = AddShape(doc, std::move(triangle), 35 * sx, 85 * sy, 40, 40);
  page::Prop2DVal shadow = poly.props2D;
  shadow.effectColorMode = 0, shadow.effectColor = 0x808080, shadow.effectX = 3, shadow.effectY = 3;
  poly.ApplyProp2D(shadow, false);
  // This runs after the shadow is applied, and StyleShape reads props2D again, so the shadow
  // survives.
  Style(poly, 0x006000, 0x00C000, 1);

  auto picture = std::make_unique<page::SFigPic>();
  picture->SetPicture(Gradient(), false, false);
  AddShape(doc, std::move(picture), 130 * sx, 85 * sy, 32, 32);

  SObj& frame = AddShape(doc, std::make_unique<page::SFigRect>(), 80 * sx, 60 * sy, 60, 40);
  frame.SetFlagsAll(page::kObjContainer | page::kObjFrame);
  Style(frame, 0xFF0000, 0xFFFFFF, 2);
  frame.props2D.fillColorMode = page::Prop2DVal::kColorNone;
  // The centres are given, so the frame spans x 50 to 110 and the member spans x 70 to 120. The
  // member reaches 10 units past the frame's right edge.
  SObj& member = AddShape(doc, std::make_unique<page::SFigOval>(), 95 * sx, 70 * sy, 50, 36, frame.id);
  Style(member, 0xFF00FF, 0xFF00FF, 1);
}

}  // namespace

std::unique_ptr<page::SFigText> MakeText(const std::string& text, bool vertical) {
  auto fig = std::make_unique<page::SFigText>();
  // The settings are read from the new figure first, so any fields not set here keep their
  // defaults.
  page::STextSettings s = fig->GetSettings();
  s.text = text;
  s.face = "ＭＳ Ｐゴシック";
  s.size = 12;
  s.vertical = vertical;
  fig->ApplySettings(s);
  return fig;
}

SObj& AddText(page::SDoc& doc, const std::string& text, bool vertical, double x, double y, double w, double h) {
  return AddShape(doc, MakeText(text, vertical), x, y, w, h);
}

std::unique_ptr<page::SDoc> MakeShapesPage() {
  auto doc = std::make_unique<page::SDoc>();
  doc->SetPageSize(160, 120);
  doc->grid.secondColor = 0xFFF8F0;
  doc->grid.flag1 = false;
  doc->grid.extra1 = 0x800000, doc->grid.extra2 = 2;
  AddShapes(*doc, 1, 1);
  return doc;
}

std::unique_ptr<page::SDoc> MakeJapanesePage() {
  auto doc = std::make_unique<page::SDoc>();
  doc->SetPageSize(300, 200);
  doc->resolution = 96;
  AddShapes(*doc, 1, 1);
  // The text goes at the same coordinates on top of the shapes AddShapes placed at scale 1.
  AddText(*doc, "横書きの文章です。「括弧」も入ります。", false, 150, 160, 180, 40);
  AddText(*doc, "縦書きの文章、ABC123。", true, 260, 90, 50, 160);
  return doc;
}

std::unique_ptr<platform::Image> CheckedPicture(int width, int height) {
  auto image = std::make_unique<platform::Image>(width, height, 32, true);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The checks are 3 pixels wide and 4 tall. Green rises with x, reaching 244 at x = 23 when
      // the width is 24, and red rises with y. The pixels where x + y < 6 are left fully
      // transparent.
      const auto v = static_cast<std::uint8_t>((x / 3 + y / 4) % 2 ? 230 : 30);
      image->SetBgra(x, y, x + y < 6 ? platform::Bgra{}
                                     : platform::Bgra{v, static_cast<std::uint8_t>(x * 255 / width),
                                                      static_cast<std::uint8_t>(y * 255 / height), 255});
    }
  return image;
}

}  // namespace pagetest
