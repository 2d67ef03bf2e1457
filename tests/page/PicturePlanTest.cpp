// One account of where a shape draws: what SObj::Draw draws lies in the
// shape's PictureArea (which decides a panel frame's mask area), a shape
// drawn into a window takes the work memory of that window's part, and a
// member of a panel frame shows in it whatever its size, as it shows
// without the frame.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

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

struct ObjectCase {
  const char* name;
  std::function<SObj&(SDoc&, double)> add;  // at the zoom
};

// A picture of the size, one colour, opaque.
std::unique_ptr<page::SFig> Picture(int w, int h) {
  auto fig = std::make_unique<page::SFigPic>();
  fig->SetPicture(pagetest::CheckedPicture(w, h), false, false);
  return fig;
}

// Shapes of every way of drawing, on a 400 × 300 page, each reaching into
// the page's middle: parts of vector shapes, of pictures and of turned
// pictures, and shapes far larger than the window (a long thin one turned
// by 45°, whose box at the zoom is too large to make a picture of, though
// its turned extent is not).
std::vector<ObjectCase> Objects() {
  return {
      {"rectangle", [](SDoc& d, double) -> SObj& { return pagetest::AddShape(d, std::make_unique<page::SFigRect>(), 190, 140, 80, 50); }},
      {"turned oval with a shadow",
       [](SDoc& d, double) -> SObj& {
         SObj& o = pagetest::AddShape(d, std::make_unique<page::SFigOval>(), 215, 160, 90, 40);
         o.placement.angle = 0.5;
         o.props2D.effectColorMode = 0, o.props2D.effectX = 6, o.props2D.effectY = 5, o.props2D.effectBlur = 3;
         return o;
       }},
      {"picture", [](SDoc& d, double) -> SObj& { return pagetest::AddShape(d, Picture(40, 30), 170, 165, 120, 90); }},
      {"turned picture",
       [](SDoc& d, double) -> SObj& {
         SObj& o = pagetest::AddShape(d, Picture(40, 30), 225, 135, 160, 120);
         o.placement.angle = -0.4;
         return o;
       }},
      {"long thin turned rectangle",
       [](SDoc& d, double zoom) -> SObj& {
         SObj& o = pagetest::AddShape(d, std::make_unique<page::SFigRect>(), 200, 150, 600000 / zoom, 3);
         o.placement.angle = std::numbers::pi / 4;
         return o;
       }},
      {"huge oval", [](SDoc& d, double) -> SObj& { return pagetest::AddShape(d, std::make_unique<page::SFigOval>(), 200, 150, 30000, 20000); }},
      {"shape smaller than a pixel",
       [](SDoc& d, double) -> SObj& { return pagetest::AddShape(d, std::make_unique<page::SFigRect>(), 200, 150, 0.1, 0.1); }},
  };
}

// Every pixel an object draws on a transparent target lies in its
// PictureArea; an object whose area is empty draws nothing.
TEST(PicturePlan, PictureAreaHoldsEveryPixelTheShapeDraws) {
  testsupport::ScopedWorkerThreads threads(2);
  for (const ObjectCase& c : Objects())
    for (const double zoom : {1.0, 4.0}) {
      SDoc doc;
      doc.SetPageSize(400, 300);
      SObj& object = c.add(doc, zoom);
      pagetest::StyleShape(object, 0x2040C0, 0x80C0F0, 2);
      page::PageTransform transform;
      transform.scale = transform.scaleX = transform.scaleY = zoom;
      // A window over the page's middle, scrolled there.
      transform.originX = -zoom * 200 + 160, transform.originY = -zoom * 150 + 120;
      Image target(320, 240, 32, true);
      page::SDrawBuffers buffers;
      ASSERT_EQ(object.Draw(&target, transform, nullptr, false, buffers), 0) << c.name;
      const platform::RECT area = object.PictureArea(transform);
      int drawn = 0, outside = 0;
      for (int y = 0; y < target.Height(); ++y)
        for (int x = 0; x < target.Width(); ++x) {
          if (target.GetBgra(x, y).a == 0) continue;
          ++drawn;
          outside += !(x >= area.left && x < area.right && y >= area.top && y < area.bottom);
        }
      EXPECT_EQ(outside, 0) << c.name << " at " << zoom << ": " << drawn << " pixels drawn";
      if (area.IsEmpty()) {
        EXPECT_EQ(drawn, 0) << c.name << " at " << zoom << " draws with no area";
      }
      if (std::string(c.name) != "shape smaller than a pixel") {
        EXPECT_GT(drawn, 0) << c.name << " at " << zoom;
      }
    }
}

// A panel frame keeps its mask where its members' pictures lie: a member
// much larger than the window shows in the frame as it shows without one.
// (The frame draws neither line nor fill, and covers the page.)
TEST(PicturePlan, AMemberLargerThanTheWindowShowsInItsPanelFrame) {
  testsupport::ScopedWorkerThreads threads(2);
  for (const ObjectCase& c : Objects())
    for (const int zoom : {100, 400}) {
      const auto page = [&](bool framed) {
        auto doc = std::make_unique<SDoc>();
        doc->SetPageSize(400, 300);
        doc->grid.flag1 = false;
        doc->grid.showGrid = false;
        int parent = -1;
        if (framed) {
          SObj& frame = pagetest::AddFrame(*doc, std::make_unique<page::SFigRect>(), 200, 150, 400, 300);
          frame.props2D.lineColorMode = frame.props2D.fillColorMode = Prop2DVal::kColorNone;
          parent = frame.id;
        }
        SObj& member = c.add(*doc, zoom / 100.0);
        member.parentId = parent;
        pagetest::StyleShape(member, 0x2040C0, 0x80C0F0, 2);
        return doc;
      };
      SView framed, alone;
      framed.zoom = alone.zoom = zoom;
      auto withFrame = page(true), without = page(false);
      const platform::SIZE size = framed.PagePixelSize(withFrame.get());
      const platform::RECT window{size.cx / 2 - 160, size.cy / 2 - 120, size.cx / 2 + 160, size.cy / 2 + 120};
      ASSERT_EQ(framed.Draw(nullptr, *withFrame, window, page::kDrawScreen), 0);
      ASSERT_EQ(alone.Draw(nullptr, *without, window, page::kDrawScreen), 0);
      int off = 0;
      for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) off += framed.image.GetBgra(x, y).ToColorRef() != alone.image.GetBgra(x, y).ToColorRef();
      EXPECT_EQ(off, 0) << c.name << " at " << zoom << " %";
    }
}

// A drawing into a window takes the work memory of the window's part, not
// of the whole shape at the zoom: a huge turned picture at 800 % in a
// 320 × 240 window takes no more than a few windows' bytes, and what draws
// nothing there takes none.
TEST(PicturePlan, WorkBytesFollowTheWindowsPart) {
  SDoc doc;
  doc.SetPageSize(400, 300);
  SObj& turned = pagetest::AddShape(doc, Picture(40, 30), 200, 150, 3000, 2000);
  turned.placement.angle = 0.3;
  SObj& far = pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), 5, 5, 4, 4);
  page::PageTransform transform;
  transform.scale = transform.scaleX = transform.scaleY = 8;
  transform.originX = -8 * 200 + 160, transform.originY = -8 * 150 + 120;
  const platform::RECT window{0, 0, 320, 240};
  constexpr std::size_t kWindowBytes = 320 * 240 * 4;
  EXPECT_GT(turned.WorkBytes(transform, window), 0u);
  EXPECT_LT(turned.WorkBytes(transform, window), 64 * kWindowBytes);
  EXPECT_EQ(far.WorkBytes(transform, window), 0u);
}

}  // namespace
