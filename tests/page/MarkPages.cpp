/*
 * Builds the pages and view windows declared in MarkPages.h for the selection-mark tests. A small
 * seeded generator drives every random choice, so a seed gives the same page on every run.
 * MakeMarksPage mixes loose shapes, nested groups and panel frames, then selects everything and
 * unselects some groups. MakeEdgeMarksPage places tiny and turned shapes around the page's edges.
 * WindowWithMarksByDc draws a window with the selection hidden, then draws each selected, shown
 * object's handles over it.
 */
#include "MarkPages.h"

#include <cstdint>
#include <numbers>

#include "RenderFixtures.h"
#include "page/model/SFigLine.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigRect.h"
#include "platform/drawing/Dc.h"

namespace pagetest {
namespace {

class Numbers {
 public:
  // The + 1 keeps seed 0 from giving state 0; seed 0 starts at 1.
  explicit Numbers(unsigned seed) : seed_(seed * 2654435761u + 1u) {}
  // In [0, 1].
  double Next() {
    // A linear congruential step; unsigned arithmetic wraps on overflow.
    seed_ = seed_ * 1103515245u + 12345u;
    // Takes 16 bits from bit 8 up, 0 to 65535, so dividing by 65535 makes both ends reachable.
    return ((seed_ >> 8) & 0xFFFF) / 65535.0;
  }
  double In(double low, double high) { return low + (high - low) * Next(); }

 private:
  unsigned seed_;
};

std::unique_ptr<page::SFig> AnyShape(int k) {
  // k cycles through rectangle, oval, polygon and line.
  switch (k % 4) {
    case 0: return std::make_unique<page::SFigRect>();
    case 1: return std::make_unique<page::SFigOval>();
    case 2: return MakePoly({{0, 0}, {1, 0.2}, {0.6, 1}, {0.1, 0.7}});
    default: return std::make_unique<page::SFigLine>();
  }
}

// A shape somewhere on the page: mostly small, some large, some far
// smaller than a pixel; every other one turned.
page::SObj& AddAnyShape(page::SDoc& doc, Numbers& n, int k, int parent) {
  // k % 17 is tested first, so k = 0, 17 or 187 gives a tiny shape even where k is also a multiple
  // of 11. The height is 0.3 to 1.5 times the width.
  const double size = k % 17 == 0 ? 0.02 : k % 11 == 0 ? n.In(60, 200) : n.In(4, 40);
  // Positions reach 20 units past each edge of the page.
  page::SObj& shape = AddShape(doc, AnyShape(k), n.In(-20, kMarkPageWidth + 20), n.In(-20, kMarkPageHeight + 20),
                               size, size * n.In(0.3, 1.5), parent);
  if (k % 2 == 1) shape.placement.angle = n.In(0, 2 * std::numbers::pi);
  StyleShape(shape, 0x203040, 0x40A0F0 + static_cast<platform::COLORREF>(k % 64), 1);
  return shape;
}

}  // namespace

std::unique_ptr<page::SDoc> MakeMarksPage(int count, unsigned seed) {
  auto doc = std::make_unique<page::SDoc>();
  doc->SetPageSize(kMarkPageWidth, kMarkPageHeight);
  Numbers n(seed);
  std::vector<page::SObj*> groupsToLeave;
  int groups = 0;
  for (int k = 0; k < count;) {
    // what runs from 0 to 40, reaching 40 only when Next returns exactly 1, which goes to the
    // loose-shape branch. About one pick in 40 makes a frame and three in 40 make nested groups.
    const int what = static_cast<int>(n.In(0, 40));
    if (what == 0) {
      // A panel frame with a few members, one of them a group.
      page::SObj& frame = AddFrame(*doc, std::make_unique<page::SFigRect>(), n.In(100, 1100), n.In(100, 900),
                                   n.In(80, 300), n.In(80, 300));
      if (k % 2) frame.placement.angle = n.In(0, 1);
      StyleShape(frame, 0x000000, 0xFFFFFF, 2);
      // k counts shapes: a frame adds five and nested groups add four, so the page can end with up
      // to four shapes more than count.
      for (int m = 0; m < 3; ++m, ++k) AddAnyShape(*doc, n, k, frame.id);
      // The group is added at the top level and then moved into the frame by setting its parent
      // directly.
      const int group = doc->AddObject(page::SDoc::NewGroupObject(), -1, -1);
      doc->FindObjectById(group)->parentId = frame.id;
      for (int m = 0; m < 2; ++m, ++k) AddAnyShape(*doc, n, k, group);
    } else if (what < 4) {
      // A group of two shapes and a group of two; every third outer group,
      // or every third inner one, left unselected.
      const int outer = doc->AddObject(page::SDoc::NewGroupObject(), -1, -1);
      for (int m = 0; m < 2; ++m, ++k) AddAnyShape(*doc, n, k, outer);
      const int inner = doc->AddObject(page::SDoc::NewGroupObject(), -1, -1);
      doc->FindObjectById(inner)->parentId = outer;
      for (int m = 0; m < 2; ++m, ++k) AddAnyShape(*doc, n, k, inner);
      // Groups 0, 3, 6 and so on are chosen; an even group number leaves the inner group
      // unselected (0, 6) and an odd one the outer group (3, 9).
      if (groups % 3 == 0) groupsToLeave.push_back(doc->FindObjectById(groups % 2 ? outer : inner));
      ++groups;
    } else {
      AddAnyShape(*doc, n, k, -1);
      ++k;
    }
  }
  // Two shapes in point editing: a polygon's points and a line's ends are
  // handles of their own.
  page::SObj& polygon = AddShape(*doc, MakePoly({{0, 0}, {1, 0.1}, {0.8, 1}, {0.3, 0.6}, {0, 0.9}}), 300, 200, 120, 90);
  polygon.placement.angle = 0.4;
  doc->BeginEditPoints(polygon.id);
  page::SObj& line = AddShape(*doc, std::make_unique<page::SFigLine>(), 900, 700, 160, 12);
  doc->BeginEditPoints(line.id);
  doc->SelectAll(true);
  // Clears the flag directly after SelectAll, leaving the members selected.
  for (page::SObj* group : groupsToLeave) group->flags &= ~page::kObjSelected;
  return doc;
}

std::unique_ptr<page::SDoc> MakeEdgeMarksPage() {
  auto doc = std::make_unique<page::SDoc>();
  doc->SetPageSize(kMarkPageWidth, kMarkPageHeight);
  Numbers n(11);
  int k = 0;
  // Shapes far smaller than a pixel and small turned ones whose points lie
  // a few pixels either side of each edge of the page at 100 %.
  for (int offset = -9; offset <= 9; ++offset)
    for (const double along : {0.2, 0.5, 0.8}) {
      // Rows are the left, right, top and bottom edges, each moved across the edge by offset from
      // -9 to 9: 19 offsets × 3 places along × 4 edges × 2 shapes, 456 shapes in all.
      const double places[4][2] = {{offset + 0.5, along * kMarkPageHeight},
                                   {kMarkPageWidth + offset + 0.5, along * kMarkPageHeight},
                                   {along * kMarkPageWidth, offset + 0.5},
                                   {along * kMarkPageWidth, kMarkPageHeight + offset + 0.5}};
      for (int edge = 0; edge < 4; ++edge) {
        const double x = places[edge][0], y = places[edge][1];
        page::SObj& tiny = AddShape(*doc, AnyShape(k++), x, y, 0.02, 0.02);
        StyleShape(tiny, 0x203040, 0x40A0F0, 1);
        // Along the edge, clear of the tiny one's marks.
        page::SObj& turned = AddShape(*doc, AnyShape(k++), edge < 2 ? x : x + 40, edge < 2 ? y + 40 : y, 6, 4);
        turned.placement.angle = n.In(0, 2 * std::numbers::pi);
        StyleShape(turned, 0x203040, 0x40A0F0, 1);
      }
    }
  doc->SelectAll(true);
  return doc;
}

std::vector<MarkWindow> MarkWindows() {
  // Each target is 1280 × 1024. At 400 % the page is 5120 × 4096, so the bottom-right window (3900
  // to 5180) crosses the far corner and the window from 6400 lies wholly beyond it.
  return {
      {"whole page at 100 %", 100, {0, 0, kMarkPageWidth, kMarkPageHeight}},
      {"whole page at 25 %", 25, {0, 0, kMarkPageWidth, kMarkPageHeight}},
      {"middle at 200 %", 200, {700, 500, 1980, 1524}},
      {"top left at 400 %", 400, {-8, -8, 1272, 1016}},
      {"bottom right at 400 %", 400, {3900, 3100, 5180, 4124}},
      {"beyond the page at 400 %", 400, {6400, 5200, 7680, 6224}},
  };
}

platform::Image WindowWithMarksByDc(page::SView& view, page::SDoc& doc, const platform::RECT& target) {
  std::vector<std::uint32_t> flags;
  for (const auto& object : doc.Objects()) {
    flags.push_back(object->flags);
    // With every selection flag cleared, Draw draws the page without marks.
    object->flags &= ~page::kObjSelected;
  }
  const int rc = view.Draw(nullptr, doc, target, page::kDrawScreen);
  // Restores the flags by index before rc is checked, so the document is unchanged even when Draw
  // fails; this relies on Objects() and GetObject sharing one order.
  for (std::size_t i = 0; i < flags.size(); ++i) doc.GetObject(static_cast<int>(i))->flags = flags[i];
  if (rc != 0) return {};
  platform::Dc dc(view.image);
  for (const auto& object : doc.Objects())
    if (object->IsSelected() && !(object->flags & page::kObjHidden))
      object->DrawHandles(dc, view.transform, doc.GetSelectionMark(object.get()), view.settings.tool);
  return view.image;
}

}  // namespace pagetest
