// A picture on the screen holds what it shows: at its own size it is its
// own drawing (copied, no copy of it kept), otherwise its supersampled
// drawing is made a band of rows at a time and kept shrunk to what the
// window shows. Either way the window shows what the export of the page at
// that scale shows, pixel for pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "page/base/ResultCodes.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"
#include "platform/process/PixelBlocks.h"
#include "support/RoomSeen.h"

namespace {

using platform::Bgra;
using platform::Image;

// A picture of every alpha and colour step, partly clear.
std::unique_ptr<Image> Gradient(int width, int height) {
  auto image = std::make_unique<Image>(width, height, 32, true);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image->SetBgra(x, y, {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                            static_cast<std::uint8_t>((x ^ y) * 3), static_cast<std::uint8_t>((x + y) % 256)});
  return image;
}

int Differing(const Image& a, const Image& b) {
  int differ = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) differ += !(a.GetBgra(x, y) == b.GetBgra(x, y));
  return differ;
}

// Pictures at their own size at 100 % (placed on whole pixels, with and
// without a margin), and ones that are not (on half a pixel, stretched,
// at 200 % and 50 %), each drawn in a window the page's size and in the
// page's export at that scale.
TEST(ShownPicture, AWindowShowsAPictureAsTheExportOfThePageDoes) {
  struct Case {
    const char* what;
    double x, y, width, height, margin;
    int zoom;
  } const cases[] = {
      {"at its own size", 150, 100, 160, 120, 0, 100},
      {"at its own size with a margin", 150, 100, 164, 124, 4, 100},
      {"on half a pixel", 150.5, 100.5, 160, 120, 0, 100},
      {"stretched", 150, 100, 200, 150, 0, 100},
      {"at 200 %", 150, 100, 160, 120, 0, 200},
      {"at 50 %", 150, 100, 160, 120, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page::SDoc doc;
    doc.SetPageSize(300, 200);
    doc.grid.flag1 = false;
    std::unique_ptr<page::SObj> object = page::SDoc::MakePictureObject(Gradient(160, 120), false);
    ASSERT_NE(object, nullptr);
    object->placement.x = c.x, object->placement.y = c.y;
    object->placement.width = c.width, object->placement.height = c.height;
    object->placement.margin = c.margin;
    doc.AddObject(std::move(object), -1, -1);
    doc.SelectAll(false);
    page::SView window;
    window.zoom = c.zoom;
    const platform::SIZE size = window.PagePixelSize(&doc);
    ASSERT_EQ(window.Draw(nullptr, doc, {0, 0, size.cx, size.cy}, page::kDrawScreen), 0);
    // Drawn again: the kept drawing (or none) shows the same.
    const Image first = window.image;
    ASSERT_EQ(window.Draw(nullptr, doc, {0, 0, size.cx, size.cy}, page::kDrawScreen), 0);
    EXPECT_EQ(Differing(window.image, first), 0) << "drawn again";
    page::SView exported;
    ASSERT_EQ(exported.Draw(nullptr, doc, {0, 0, size.cx, size.cy}, page::kDrawExport), 0);
    EXPECT_EQ(Differing(window.image, exported.image), 0);
  }
}

// A window's large work pictures keep their blocks for its next drawing
// only while it is zoomed in, where its pictures grow as it scrolls; at
// 100 % and less, nothing a drawing worked in stays held beside the page.
TEST(ShownPicture, AWindowKeepsItsWorkBlocksOnlyWhenZoomedIn) {
  page::SDoc doc;
  doc.SetPageSize(800, 600);
  std::unique_ptr<page::SObj> object = page::SDoc::MakePictureObject(Gradient(700, 500), false);
  object->placement.x = 400.5, object->placement.y = 300.5;
  doc.AddObject(std::move(object), -1, -1);
  for (const int zoom : {50, 100, 400}) {
    SCOPED_TRACE(zoom);
    page::SView window;
    window.zoom = zoom;
    ASSERT_EQ(window.Draw(nullptr, doc, {0, 0, 640, 480}, page::kDrawScreen), 0);
    const platform::KeptPixelBlocks kept = platform::PixelBlocksKept();
    EXPECT_EQ(kept.bound > 0, zoom > 100);
    EXPECT_LE(kept.bytes, kept.bound);
  }
}

// Where the memory the program may take refuses a picture a drawing asks
// for (the layer a window keeps for the objects a page being read adds,
// the work pictures of large ones), the drawing says "not enough memory"
// or goes on without what it would only have kept: nothing escapes it,
// and with room again the window draws as a fresh one does.
TEST(ShownPicture, AWindowRefusedMemoryForItsPicturesSaysSoAndDrawsAgainWithRoom) {
  struct Case {
    const char* what;
    int side;  // of the picture added
  } const cases[] = {{"a small picture added", 40}, {"a large picture added", 1100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page::SDoc doc;
    doc.SetPageSize(1600, 1200);
    doc.AddObject(page::SDoc::MakePictureObject(Gradient(40, 30), false), -1, -1);
    page::SView window;
    const platform::RECT target{0, 0, 1280, 1024};
    ASSERT_EQ(window.Draw(nullptr, doc, target, page::kDrawScreen), 0);
    doc.AddObject(page::SDoc::MakePictureObject(Gradient(c.side, c.side), false), -1, -1);
    {
      const testsupport::RoomSeen none(1 << 20);
      for (const bool added : {true, false}) {
        int rc = 0;
        EXPECT_NO_THROW(rc = added ? window.DrawAdded(nullptr, doc, target)
                                   : window.Draw(nullptr, doc, target, page::kDrawScreen));
        EXPECT_TRUE(rc == 0 || rc == page::kResultNoMemory) << rc;
      }
    }
    doc.AddObject(page::SDoc::MakePictureObject(Gradient(50, 50), false), -1, -1);
    EXPECT_EQ(window.DrawAdded(nullptr, doc, target), 0);
    page::SView fresh;
    ASSERT_EQ(fresh.Draw(nullptr, doc, target, page::kDrawScreen), 0);
    EXPECT_EQ(Differing(window.image, fresh.image), 0);
  }
}

}  // namespace
