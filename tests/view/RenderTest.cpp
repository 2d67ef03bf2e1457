// Frames rendered into memory: the scene in each draw mode, tiled output
// against a single render, supersampled output against a reduced render,
// background pictures, and a few golden pictures.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/scene/MDocObj.h"
#include "platform/drawing/Dc.h"
#include "platform/gl/GlContext.h"
#include "view/QImpGL.h"
#include "view/ViewTestSupport.h"

namespace {

using platform::Bgra;
using platform::Image;
using platform::RECT;
using view::QView;
using viewtest::AimAtScene;
using viewtest::MakeScene;
using viewtest::PixelsOff;
using viewtest::RenderPicture;
using viewtest::SavePicture;

class RenderTest : public viewtest::ViewTest {};

// A render of the scene at w × h, in tiles of at most `maxSide` pixels when
// it is given, with the supersampling factor.
Image RenderScene(int w, int h, int kind, int factor = 0, int maxSide = 0, int drawMode = 2) {
  auto scene = MakeScene();
  QView v(RECT{0, 0, w, h});
  v.MakeCurrent(true);
  if (maxSide > 0) v.SetMaxViewport(maxSide, maxSide);
  v.SetSamplingFactor(factor);
  v.SetDrawMode(drawMode);
  v.SetBackgroundColor(230, 235, 255);
  v.CreateRenderTarget(RECT{0, 0, w, h}, false);
  AimAtScene(v, kind);
  return RenderPicture(v, scene.get());
}

int CountColour(const Image& image, Bgra colour, int tolerance) {
  int n = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const Bgra p = image.GetBgra(x, y);
      n += std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
           std::abs(p.b - colour.b) <= tolerance;
    }
  return n;
}

// A box average of a picture by a whole factor, as the output of a
// supersampled render is made.
Image Reduce(const Image& big, int factor) {
  Image small(big.Width() / factor, big.Height() / factor, 32);
  for (int y = 0; y < small.Height(); ++y)
    for (int x = 0; x < small.Width(); ++x) {
      int sum[3] = {0, 0, 0};
      for (int j = 0; j < factor; ++j)
        for (int i = 0; i < factor; ++i) {
          const Bgra p = big.GetBgra(x * factor + i, y * factor + j);
          sum[0] += p.b;
          sum[1] += p.g;
          sum[2] += p.r;
        }
      const int n = factor * factor;
      small.SetBgra(x, y, Bgra{static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                               static_cast<std::uint8_t>(sum[2] / n), 255});
    }
  return small;
}

TEST_F(RenderTest, TheSceneShowsItsGridAndItsBoxesInEveryProjection) {
  for (int kind : {1600, 1601, 1602, 1603}) {
    SCOPED_TRACE(kind);
    const Image picture = RenderScene(240, 180, kind);
    SavePicture(picture, "scene_kind_" + std::to_string(kind));
    ASSERT_EQ(picture.Width(), 240);
    // The background, the boxes' lit faces (reddish) and the grid's lines.
    const int background = CountColour(picture, Bgra{255, 235, 230, 255}, 2);
    int reddish = 0;
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) {
        const Bgra p = picture.GetBgra(x, y);
        reddish += p.r > p.g + 40 && p.r > p.b + 40;
      }
    EXPECT_GT(background, 240 * 180 / 4);
    EXPECT_GT(reddish, 500);
    EXPECT_LT(background + reddish, 240 * 180) << "grid lines drawn";
  }
}

TEST_F(RenderTest, TiledOutputEqualsASingleRender) {
  struct Case {
    int w, h, maxSide;
  };
  // Sizes divisible by the tile count and not (the last row and column of
  // tiles reach past the picture).
  for (const Case& c : {Case{200, 160, 150}, Case{201, 157, 150}, Case{250, 90, 100}}) {
    for (int kind : {1601, 1603}) {
      SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " kind " << kind);
      const Image single = RenderScene(c.w, c.h, kind);
      const Image tiled = RenderScene(c.w, c.h, kind, 0, c.maxSide);
      SavePicture(tiled, "tiled_" + std::to_string(c.w) + "x" + std::to_string(c.h) + "_" + std::to_string(kind));
      ASSERT_EQ(tiled.Width(), c.w);
      ASSERT_EQ(tiled.Height(), c.h);
      // Rasterising a tile may round a line's pixel the other way where it
      // meets a tile's edge; nothing more.
      EXPECT_LE(PixelsOff(single, tiled, 40), c.w * c.h / 200);
    }
  }
}

TEST_F(RenderTest, SupersampledOutputIsTheReducedLargeRender) {
  for (int factor : {2, 3}) {
    SCOPED_TRACE(factor);
    const Image large = RenderScene(120 * factor, 90 * factor, 1601);
    const Image sampled = RenderScene(120, 90, 1601, factor);
    SavePicture(sampled, "supersampled_" + std::to_string(factor));
    ASSERT_EQ(sampled.Width(), 120);
    ASSERT_EQ(sampled.Height(), 90);
    EXPECT_LE(PixelsOff(Reduce(large, factor), sampled, 24), 120 * 90 / 100);
  }
}

TEST_F(RenderTest, SupersampledTilesThatDoNotDivideTheSizeStillLineUp) {
  // 3 × 101 = 303 pixels in two tiles: each tile a whole number of output
  // pixels.
  const Image large = RenderScene(303, 213, 1603);
  const Image sampled = RenderScene(101, 71, 1603, 3, 200);
  SavePicture(sampled, "supersampled_tiles");
  EXPECT_LE(PixelsOff(Reduce(large, 3), sampled, 24), 101 * 71 / 100);
}

TEST_F(RenderTest, DrawModesChangeHowFacesAreDrawn) {
  const Image shaded = RenderScene(160, 120, 1601, 0, 0, 2);
  const Image grey = RenderScene(160, 120, 1601, 0, 0, 1);
  const Image lines = RenderScene(160, 120, 1601, 0, 0, 0);
  SavePicture(shaded, "mode_shaded");
  SavePicture(grey, "mode_grey");
  SavePicture(lines, "mode_lines");
  int reddish = 0, bluishGrey = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      const Bgra p = grey.GetBgra(x, y), s = shaded.GetBgra(x, y);
      bluishGrey += p.b > p.r + 5 && p.b < 200 && p.r > 20;
      reddish += s.r > s.g + 40;
    }
  EXPECT_GT(reddish, 300);
  EXPECT_GT(bluishGrey, 300) << "one grey material for every face";
  EXPECT_LT(CountColour(lines, Bgra{0, 0, 0, 0}, 30), 3000) << "only lines in draw mode 0";
  EXPECT_GT(CountColour(lines, Bgra{25, 25, 25, 255}, 20), 100);
}

// A view's first context only holds its place until a render makes one of
// the render's size: making the view binds no surface (the driver would
// remake its buffers at the first context's size, and at the render's
// again), and the viewport limits are the thread's context's.
TEST_F(RenderTest, MakingAViewBindsNoSurface) {
  platform::GlContext surface;
  ASSERT_TRUE(surface.Create(240, 320));
  const std::uint64_t bound = platform::GlContext::CurrentBinding();
  QView v(RECT{0, 0, 40, 40});
  ASSERT_TRUE(v.HasContext());
  ASSERT_TRUE(surface.MakeCurrent());
  EXPECT_EQ(platform::GlContext::CurrentBinding(), bound + 1) << "making the view bound a surface";
  int maxWidth = 0, maxHeight = 0;
  v.GetMaxViewport(maxWidth, maxHeight);
  EXPECT_EQ((platform::SIZE{maxWidth, maxHeight}), surface.MaxViewportDims());
  EXPECT_GE(maxWidth, 2000);
  // Its first render makes and binds a surface of the render's size.
  v.CreateRenderTarget(RECT{0, 0, 64, 48}, false);
  ASSERT_TRUE(v.HasContext());
  EXPECT_EQ(v.GetContext()->Width(), 64);
  EXPECT_GT(platform::GlContext::CurrentBinding(), bound + 1);
}

TEST_F(RenderTest, ALargePictureIsRenderedInTilesOfTheLargestViewport) {
  QView v(RECT{0, 0, 40, 40});
  v.MakeCurrent(true);
  int maxWidth = 0, maxHeight = 0;
  v.GetMaxViewport(maxWidth, maxHeight);
  EXPECT_GE(maxWidth, 2000);
  v.SetMaxViewport(2000, 2000);
  v.CreateRenderTarget(RECT{0, 0, 2000, 2000}, false);
  EXPECT_EQ(v.GetOutputBitmap(), nullptr) << "the largest viewport itself fits";
  v.CreateRenderTarget(RECT{0, 0, 3000, 1000}, false);
  ASSERT_NE(v.GetOutputBitmap(), nullptr);
  EXPECT_EQ(v.GetTileCount(), 2);
  EXPECT_EQ(v.GetTileRect().right, 1500);
  EXPECT_EQ(v.GetTileRect().bottom, 500);
  v.SetSamplingFactor(2);
  v.CreateRenderTarget(RECT{0, 0, 1000, 1000}, false);
  EXPECT_EQ(v.GetTileCount(), 2) << "supersampling always tiles";
  EXPECT_EQ(v.GetTileRect().right, 1000);
  EXPECT_EQ(v.GetOutputBitmap()->Width(), 1000);
  v.SetSamplingFactor(0);
  v.CreateRenderTarget(RECT{0, 0, 1, 1}, false);
  EXPECT_EQ(v.GetContext()->Width(), 1);
  v.CreateRenderTarget(RECT{0, 0, 0, 0}, false);
  EXPECT_EQ(v.GetContext()->Width(), 40) << "an empty picture still gets a surface";
  EXPECT_EQ(FailState(), engine::kEngFailNone);
}

TEST_F(RenderTest, TheBackgroundPictureIsCentredBehindTheScene) {
  struct Case {
    int factor, maxSide;
  };
  // One tile, supersampled, and tiles that do not divide the picture.
  for (const Case& c : {Case{0, 0}, Case{2, 0}, Case{0, 60}, Case{2, 70}}) {
    SCOPED_TRACE(testing::Message() << c.factor << " " << c.maxSide);
    const int factor = c.factor;
    QView v(RECT{0, 0, 100, 80});
    v.MakeCurrent(true);
    if (c.maxSide > 0) v.SetMaxViewport(c.maxSide, c.maxSide);
    v.SetSamplingFactor(factor);
    v.SetBackgroundColor(255, 255, 255);
    v.CreateRenderTarget(RECT{0, 0, 100, 80}, true);
    if (c.maxSide > 0) {
      EXPECT_GT(v.GetTileCount(), 1);
    }
    // A 40 × 20 picture: its bottom half blue, its top half green (rows
    // from the bottom).
    auto picture = std::make_unique<view::BackgroundPicture>();
    picture->width = 40;
    picture->height = 20;
    picture->pixels.resize(40 * 20 * 4);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) {
        std::uint8_t* p = &picture->pixels[(y * 40 + x) * 4];
        p[0] = 0;
        p[1] = y < 10 ? 0 : 200;
        p[2] = y < 10 ? 200 : 0;
        p[3] = 255;
      }
    v.SetBackgroundPicture(std::move(picture));
    engine::MGroupObj empty;
    const Image out = RenderPicture(v, &empty);
    SavePicture(out, "background_" + std::to_string(factor) + "_" + std::to_string(c.maxSide));
    // Scaled by the factor and shrunk back: 40 × 20 in the middle.
    EXPECT_EQ(out.GetBgra(50, 45), (Bgra{200, 0, 0, 255})) << "lower half blue";
    EXPECT_EQ(out.GetBgra(50, 35), (Bgra{0, 200, 0, 255})) << "upper half green";
    EXPECT_EQ(out.GetBgra(29, 40), (Bgra{255, 255, 255, 255}));
    EXPECT_EQ(out.GetBgra(70, 40), (Bgra{255, 255, 255, 255}));
    EXPECT_EQ(out.GetBgra(50, 29), (Bgra{255, 255, 255, 255}));
    EXPECT_EQ(out.GetBgra(50, 50), (Bgra{255, 255, 255, 255}));
  }
}

TEST_F(RenderTest, OnAnAxisViewTheBackgroundPictureFillsTheGrid) {
  auto scene = MakeScene();
  QView v(RECT{0, 0, 160, 120});
  v.MakeCurrent(true);
  v.SetBackgroundColor(255, 255, 255);
  v.CreateRenderTarget(RECT{0, 0, 160, 120}, true);
  v.SetViewPreset(2);  // from the front, parallel
  v.SetDistance(160.0);
  v.SetTarget({0.0, 50.0, 0.0});
  auto picture = std::make_unique<view::BackgroundPicture>();
  picture->width = picture->height = 4;
  picture->pixels.assign(4 * 4 * 4, 0);
  for (int i = 0; i < 16; ++i) picture->pixels[i * 4 + 1] = 160;  // green, opaque
  for (int i = 0; i < 16; ++i) picture->pixels[i * 4 + 3] = 255;
  v.SetBackgroundPicture(std::move(picture));
  ASSERT_TRUE(v.IsAxisView());
  const Image fitted = RenderPicture(v, scene.get());
  SavePicture(fitted, "background_axis_view");
  int grid[4];
  v.GetGridScreenRect(grid);
  ASSERT_LT(grid[0], grid[2]);
  // The picture is square and the grid's box is taller than wide here, or
  // the other way: either way its middle is the picture's.
  const int midX = (grid[0] + grid[2]) / 2, midY = (grid[1] + grid[3]) / 2;
  EXPECT_EQ(fitted.GetBgra(midX, midY).g, 160);
  EXPECT_EQ(fitted.GetBgra(2, 2), (Bgra{255, 255, 255, 255}));

  // Turned a little: still flagged as an axis view, but no longer one.
  v.SetAngles(0.01, 0.0, 0.0);
  const Image turned = RenderPicture(v, scene.get());
  EXPECT_NE(turned.GetBgra(midX, midY).g, 160);
}

TEST_F(RenderTest, OverlaysAreDrawnOnTheFramesOwnPicture) {
  auto scene = MakeScene();
  for (bool tiled : {false, true}) {
    SCOPED_TRACE(tiled);
    QView v(RECT{0, 0, 120, 90});
    v.MakeCurrent(true);
    v.SetBackgroundColor(255, 255, 255);
    v.CreateRenderTarget(RECT{0, 0, 120, 90}, tiled);
    AimAtScene(v);
    RenderPicture(v, scene.get());
    // The box's centre on the screen, from the frame's own projection.
    engine::PointRecord centre;
    v.ProjectPoint({0.0, 20.0, 0.0}, centre);
    platform::Image* picture = v.GetFramePicture();
    ASSERT_NE(picture, nullptr);
    {
      platform::Dc dc(*picture);
      platform::Pen pen;
      pen.color = platform::MakeRgb(0, 0, 255);
      dc.SelectPen(pen);
      dc.MoveTo(static_cast<int>(centre.x) - 10, static_cast<int>(centre.y));
      dc.LineTo(static_cast<int>(centre.x) + 10, static_cast<int>(centre.y));
    }
    const Bgra mark = picture->GetBgra(static_cast<int>(centre.x), static_cast<int>(centre.y));
    EXPECT_EQ(mark.b, 255);
    EXPECT_EQ(mark.r, 0);
    const Bgra below = picture->GetBgra(static_cast<int>(centre.x), static_cast<int>(centre.y) + 3);
    EXPECT_GT(below.r, below.b + 40) << "the box under the overlay";
  }
}

TEST_F(RenderTest, ASceneDocumentRendersLikeTheSameObjectsInAGroup) {
  engine::MDocObj document;
  ASSERT_EQ(FailState(), engine::kEngFailNone);
  document.AddChild(new viewtest::ShadedBox({0.0, 20.0, 0.0}, 20.0));
  document.AddChild(new viewtest::ShadedBox({-30.0, 8.0, 25.0}, 8.0));
  auto group = MakeScene();
  QView v(RECT{0, 0, 160, 120});
  v.MakeCurrent(true);
  v.SetBackgroundColor(230, 235, 255);
  v.CreateRenderTarget(RECT{0, 0, 160, 120}, false);
  AimAtScene(v);
  const Image fromDocument = RenderPicture(v, &document);
  SavePicture(fromDocument, "scene_document");
  double colour[3];
  v.GetGridColor(colour);
  EXPECT_GT(colour[1], 0.0) << "the grid colour comes from the document's grid";
  v.InvalidateMatrices();
  const Image fromGroup = RenderPicture(v, group.get());
  EXPECT_LE(PixelsOff(fromDocument, fromGroup, 8), 160 * 120 / 200);
  EXPECT_EQ(FailState(), engine::kEngFailNone);
}

// Golden pictures of the scene in the shaded and the line style, compared
// allowing a few pixels to differ (another OSMesa build may round edges the
// other way). PENNET_UPDATE_GOLDEN=1 rewrites them: look at them first.
TEST_F(RenderTest, TheSceneMatchesItsGoldenPictures) {
  struct Case {
    const char* name;
    int drawMode;
    int kind;
  };
  for (const Case& c : {Case{"scene_shaded", 2, 1601}, Case{"scene_lines", 0, 1601},
                        Case{"scene_grey_parallel", 1, 1603}}) {
    SCOPED_TRACE(c.name);
    const Image actual = RenderScene(200, 150, c.kind, 0, 0, c.drawMode);
    Image expected;
    if (!viewtest::FetchGoldenPicture(actual, c.name, expected)) continue;
    EXPECT_LE(PixelsOff(actual, expected, 24), 200 * 150 / 500);
  }
}

}  // namespace
