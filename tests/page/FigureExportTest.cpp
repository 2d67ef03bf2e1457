// Figures drawn at an export's size: rendered in work memory the export
// lets go of, exactly as the figure would render at that size itself, and
// the same whether the page draws on one thread or several.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "FigureTestSupport.h"
#include "facade/KxLibV.h"
#include "facade/KxLibVImp.h"
#include "page/model/SFigRect.h"
#include "page/model/SObj.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "support/GoldenImage.h"
#include "support/TempDir.h"
#include "support/WorkerThreads.h"

namespace figureexporttest {

using page::SDoc;
using page::SObj;
using pagetest::AddStandardFigure;
using pagetest::FigurePageTest;
using pagetest::Keep;
using pagetest::PixelsDiffering;
using pagetest::ViewOf;

// The standard figure alone on a page, and the output size it has there.
struct LoneFigure {
  LoneFigure() {
    doc.SetPageSize(400, 400);
    view = &ViewOf(AddStandardFigure(doc, 200, 200));
    view->GetOutputSize(width, height, factor, lineScale);
  }
  SDoc doc;
  facade::KxLibV* view = nullptr;
  int width = 0, height = 0, factor = 0;
  double lineScale = 1.0;
};

TEST_F(FigurePageTest, AFigureAtAnExportsSizeRendersAsAtThatSizeOfItsOwnAndKeepsItsPicture) {
  LoneFigure lone;
  facade::KxLibV& view = *lone.view;
  const int width = lone.width, height = lone.height, factor = lone.factor;
  const double lineScale = lone.lineScale;
  const platform::Image* own = view.GetImage(true);
  ASSERT_NE(own, nullptr);
  const platform::Image ownBefore = *own;

  for (const double scale : {2.5, 0.5}) {
    const int w = static_cast<int>(width * scale), h = static_cast<int>(height * scale);
    ASSERT_NE(view.GetImage(true), nullptr);  // valid again after the last round
    const platform::Image* exported = view.RenderAtSize(w, h, scale, true);
    ASSERT_NE(exported, nullptr);
    const platform::Image atSize = *exported;
    EXPECT_EQ(atSize.Width(), w);
    // The figure's own picture stays valid and unchanged.
    EXPECT_TRUE(view.IsImageValid());
    EXPECT_EQ(PixelsDiffering(*view.GetImage(true), ownBefore), 0);

    // The same size rendered by the figure itself.
    view.SetOutputSize(w, h, factor, scale);
    const platform::Image* itself = view.GetImage(true);
    ASSERT_NE(itself, nullptr);
    EXPECT_EQ(PixelsDiffering(atSize, *itself), 0) << "scale " << scale;
    if (scale > 1) Keep(atSize, "figure_at_export_size");
    view.SetOutputSize(width, height, factor, lineScale);
  }
  facade::ReleaseRenderWork();
}

// A figure larger than the largest work tile renders tile by tile through
// one tile surface, straight into its picture: the same picture the figure
// renders whole at that size itself, with or without supersampling.
TEST_F(FigurePageTest, AFigureExportedInTilesIsTheFigureRenderedWhole) {
  LoneFigure lone;
  facade::KxLibV& view = *lone.view;
  const int width = lone.width, height = lone.height, factor = lone.factor;
  const double lineScale = lone.lineScale;
  constexpr double kScale = 2.5;
  const int w = static_cast<int>(width * kScale), h = static_cast<int>(height * kScale);
  for (const int supersampling : {0, 2}) {
    SCOPED_TRACE(supersampling);
    view.SetOutputSize(width, height, supersampling, lineScale);
    ASSERT_NE(view.GetImage(true), nullptr);
    // Tiles of at most 256: 3 x 3 tiles, or 7 x 7 supersampled, whose last
    // row and column reach past the picture.
    facade::SetLargestWorkTile(256);
    const platform::Image* exported = view.RenderAtSize(w, h, kScale, true);
    facade::SetLargestWorkTile(1024);
    ASSERT_NE(exported, nullptr);
    const platform::Image tiled = *exported;
    EXPECT_EQ(tiled.Width(), w);
    EXPECT_EQ(tiled.Height(), h);

    view.SetOutputSize(w, h, supersampling, kScale);
    const platform::Image* whole = view.GetImage(true);
    ASSERT_NE(whole, nullptr);
    if (supersampling == 0) {
      EXPECT_EQ(PixelsDiffering(tiled, *whole), 0);
    } else {
      // Reduced from a render twice the size, an outline edge that fell a
      // render pixel over in one tile shows: within the golden pictures'
      // tolerance for figures. The fingers' and toes' many short outlines
      // give more such edges, and lines two and a half pixels wide (the
      // export's scale) edges of a part of a pixel: 38 measured, scattered
      // along the outlines, none at the tiles' seams.
      EXPECT_LE(testsupport::PixelsOffGolden(tiled, *whole), 45);
    }
    Keep(tiled, "figure_exported_in_tiles_" + std::to_string(supersampling));
    view.SetOutputSize(width, height, factor, lineScale);
  }
  facade::ReleaseRenderWork();
}

// Exported in tiles (5 x 5 of 120 x 160 here), a figure goes straight into
// the page's work picture: the page comes out as with the figure rendered
// whole.
TEST_F(FigurePageTest, APageExportedWithItsFigureInTilesIsThePageWithItWhole) {
  LoneFigure lone;
  const auto exportWithTiles = [&lone](int largestTile) {
    facade::SetLargestWorkTile(largestTile);
    page::SView view;
    EXPECT_EQ(view.Draw(nullptr, lone.doc, {0, 0, 1000, 1000}, page::kDrawExport), 0);
    facade::SetLargestWorkTile(1024);
    return view.image;
  };
  const platform::Image whole = exportWithTiles(1024);
  const platform::Image tiled = exportWithTiles(200);
  Keep(tiled, "page_with_a_figure_in_tiles");
  ASSERT_EQ(tiled.Width(), 1000);
  // An outline edge may fall a pixel over on a tile's seam, as between
  // rasterisers: the golden pictures' tolerance.
  EXPECT_EQ(testsupport::PixelsOffGolden(tiled, whole), 0);
  EXPECT_LT(PixelsDiffering(tiled, whole), 20);
}

TEST_F(FigurePageTest, AnExportOfFiguresIsTheSameDrawnOnOneThreadAndOnSeveral) {
  SDoc doc;
  doc.SetPageSize(500, 400);
  for (int i = 0; i < 3; ++i) {
    // A shadowed rectangle behind each figure: drawn side by side on
    // several threads, the figures on the caller's.
    auto rect = std::make_unique<SObj>();
    rect->SetFig(std::make_unique<page::SFigRect>(), true);
    rect->placement.x = 100 + i * 150, rect->placement.y = 200, rect->placement.width = 120;
    rect->placement.height = 300;
    page::Prop2DVal v;
    v.fillColor = platform::MakeRgb(200, 220 - 40 * i, 255);
    v.effectColorMode = 0, v.effectX = v.effectY = 6, v.effectBlur = 3;
    rect->ApplyProp2D(v, false);
    doc.AddObject(std::move(rect), -1, -1);
    AddStandardFigure(doc, 100 + i * 150, 200);
  }
  const auto exportAt = [&doc](int threads) {
    testsupport::ScopedWorkerThreads scoped(threads);
    page::SView view;
    // Twice the page's size: the figures render at a size not their own.
    EXPECT_EQ(view.Draw(nullptr, doc, {0, 0, 1000, 800}, page::kDrawExport), 0);
    return view.image;
  };
  const platform::Image one = exportAt(1);
  const platform::Image several = exportAt(4);
  Keep(several, "figures_exported_on_four_threads");
  ASSERT_EQ(one.Width(), 1000);
  EXPECT_EQ(std::memcmp(one.Bits(), several.Bits(), one.SizeBytes()), 0);
  EXPECT_EQ(PixelsDiffering(one, several), 0);
}

// The window hands an export's drawing and writing to a worker behind its
// progress (`runExport`): a page holding a figure, whose scene renders
// through the 3D engine, comes out there as it does in place, whatever
// the file's type.
TEST_F(FigurePageTest, AnExportDrawnOnTheWindowsWorkerIsTheExportDrawnInPlace) {
  LoneFigure lone;
  testsupport::TempDir dir;
  for (const char* name : {"figure.png", "figure.bmp", "figure.jpg"}) {
    SCOPED_TRACE(name);
    page::SView inPlace;
    inPlace.exportBandBytes = 4 * 400 * 16;  // bands of 16 rows
    const std::string placed = dir / (std::string("in_place_") + name);
    ASSERT_EQ(inPlace.ExportPageImage(lone.doc, 400, 400, 72, placed), 0);

    page::SView view;
    view.exportBandBytes = inPlace.exportBandBytes;
    int runs = 0;
    std::thread::id drawnOn;
    view.runExport = [&](const std::function<int()>& work) {
      ++runs;
      int rc = -1;
      std::thread worker([&] {
        drawnOn = std::this_thread::get_id();
        rc = work();
      });
      worker.join();
      return rc;
    };
    const std::string behind = dir / name;
    ASSERT_EQ(view.ExportPageImage(lone.doc, 400, 400, 72, behind), 0);
    EXPECT_EQ(runs, 1);
    EXPECT_NE(drawnOn, std::this_thread::get_id());
    platform::Image a, b;
    ASSERT_TRUE(platform::LoadImageFile(placed, a));
    ASSERT_TRUE(platform::LoadImageFile(behind, b));
    ASSERT_EQ(b.Width(), 400);
    EXPECT_EQ(PixelsDiffering(a, b), 0);
  }
}

}  // namespace figureexporttest
