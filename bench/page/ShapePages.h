#pragma once
// Pages of many small 2D shapes, as the scale benchmarks and the window's
// open benchmark use them: rectangles and ovals in turn, 8 to 14 pixels of
// sizes of their own (no two alike, so none shares another's kept
// picture), over a page the size of a 1280 x 1024 window. The target links
// tests/page/RenderFixtures.cpp.
#include <memory>

#include "RenderFixtures.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigRect.h"

namespace pagebench {

inline constexpr int kShapePageWidth = 1280, kShapePageHeight = 1024;

inline std::unique_ptr<page::SDoc> ShapesPage(int count) {
  auto doc = std::make_unique<page::SDoc>();
  doc->SetPageSize(kShapePageWidth, kShapePageHeight);
  std::uint32_t seed = 29u;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) & 0xFFFF) / 65535.0;
  };
  for (int k = 0; k < count; ++k) {
    std::unique_ptr<page::SFig> fig;
    if (k % 2)
      fig = std::make_unique<page::SFigOval>();
    else
      fig = std::make_unique<page::SFigRect>();
    const double x = 10 + next() * (kShapePageWidth - 20), y = 10 + next() * (kShapePageHeight - 20);
    const double w = 8 + 6 * next(), h = 8 + 6 * next();
    page::SObj& shape = pagetest::AddShape(*doc, std::move(fig), x, y, w, h);
    page::Prop2DVal v = shape.props2D;
    v.lineColor = 0x102030, v.fillColor = 0x40A0F0 + static_cast<platform::COLORREF>(k % 64), v.lineWidth = 1;
    shape.ApplyProp2D(v, false);
  }
  return doc;
}

}  // namespace pagebench
