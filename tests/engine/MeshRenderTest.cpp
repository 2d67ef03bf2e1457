// Meshes rendered for real: through the GL layer into an OSMesa image with
// a fixed camera, in each drawing mode. The images are written as PNG to
// <build>/tests/engine/test-images; a few are kept as golden images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "GlTestView.h"
#include "engine/mesh/MMetaSurf.h"
#include "engine/mesh/MeshDrawing.h"
#include "meshkit/MeshTestSupport.h"
#include "platform/pictures/ImageCodec.h"
#include "support/GoldenImage.h"
#include "support/PixelCensus.h"

namespace {

using engine::PointRecord;
using meshkit::MeshFixture;
using platform::Bgra;

// Side of the square frame in pixels. Each background check needs more than kSize * kSize / 3
// pixels, which is 25600 / 3 = 8533 for 160.
constexpr int kSize = 160;

// The fixture's helpers share one render path. SetMode picks the settings, Render draws and writes
// a PNG, Count classifies the pixels, and ExpectGolden compares the frame with a stored image.
class MeshRenderTest : public meshkit::MeshTest {
 protected:
  // Counts pixels by colour class.
  using Census = testsupport::PixelCensus;
  // Census fields read by the tests are other, dark and background; which colour falls in which
  // class is decided by CountPixels.
  static Census Count(const platform::Image& image) { return testsupport::CountPixels(image); }

  // Renders with the view's settings, writes the PNG and answers the census.
  Census Render(enginetest::GlTestView& view, engine::MMeshObj& mesh, const std::string& name) {
    // EXPECT rather than ASSERT, so a failed render still writes its PNG and returns a census for
    // the later checks to report on.
    view.Render(mesh);
    EXPECT_EQ(FailState(), 0);
    view.WritePng(name);
    return Count(view.Pixels());
  }

  // pageToneSwitch is set to 1 on every call, so each case starts with it on whatever an earlier
  // case left.
  static void SetMode(enginetest::GlTestView& view, int drawMode, int faceStyle, int lineStyle) {
    view.drawMode = drawMode;
    view.pageFaceStyle = faceStyle;
    view.pageLineStyle = lineStyle;
    view.pageToneSwitch = 1;
  }

  // With PENNET_UPDATE_GOLDEN set, the current frame overwrites the golden file and nothing is
  // compared. Otherwise the file must load and match in size before any pixel is compared, and
  // those ASSERTs end the test if not.
  static void ExpectGolden(const enginetest::GlTestView& view, const std::string& name) {
    const std::string golden = std::string(PENNET_ENGINE_TEST_DATA) + "/golden/" + name + ".png";
    if (std::getenv("PENNET_UPDATE_GOLDEN")) {
      EXPECT_TRUE(platform::SaveImageFile(view.Pixels(), golden));
      return;
    }
    platform::Image expected;
    ASSERT_TRUE(platform::LoadImageFile(golden, expected)) << golden;
    ASSERT_EQ(expected.Width(), view.Pixels().Width());
    ASSERT_EQ(expected.Height(), view.Pixels().Height());
    // A few pixels may differ where faces meet edge-on.
    EXPECT_LE(testsupport::PixelsOffGolden(view.Pixels(), expected, 4), 8) << name;
  }

  // Lines 4 wide: page outlines of width factor 2, two pixels each side.
  static void WidenLines(engine::MMeshObj& mesh) {
    // Only the width bits are replaced. Masking with ~kLineWidthMask keeps every other flag bit of
    // the line.
    for (engine::MLine* line : mesh.lines)
      line->flags = (line->flags & ~engine::kLineWidthMask) | (4u << engine::kLineWidthShift);
  }

  // MakeSphere(24, 12, 0.8) is shifted by (0.5, 0.5, 0.5) so it sits on the point every view here
  // looks at. The mesh is marked changed before its vertex normals are recomputed from the moved
  // positions.
  static MeshFixture Sphere() {
    MeshFixture f = meshkit::MakeSphere(24, 12, 0.8);
    for (engine::MVertex* v : f->vertices) v->position = engine::VAdd(v->position, {0.5, 0.5, 0.5});
    f->MarkChanged();
    f->UpdateVertexNormals();
    WidenLines(*f);
    return f;
  }
};

// Each face's centroid is the mean of its three corners. For the face to count as outward, the dot
// product of its normal with the vector from the sphere's centre (0.5, 0.5, 0.5) to that centroid
// must be positive.
TEST_F(MeshRenderTest, TheSphereFixtureFacesOutwards) {
  MeshFixture f = Sphere();
  for (engine::MFace* face : f->faces) {
    engine::MVertex* c[3];
    face->GetVertices(c);
    const PointRecord centre = engine::VScale(engine::VAdd(engine::VAdd(c[0]->position, c[1]->position), c[2]->position), 1.0 / 3);
    EXPECT_GT(engine::VDot(face->GetNormal(), engine::VSub(centre, {0.5, 0.5, 0.5})), 0.0);
  }
  EXPECT_TRUE(meshkit::FindMeshFaults(*f, 1).empty());
}

// One view serves every case. Its camera is at (2.6, 2.2, 3.4), aimed at (0.5, 0.5, 0.5), and only
// its settings change between renders.
TEST_F(MeshRenderTest, ACubeInEveryDrawingMode) {
  enginetest::GlTestView view(kSize, kSize, {2.6, 2.2, 3.4}, {0.5, 0.5, 0.5});
  ASSERT_TRUE(view.IsReady());
  MeshFixture f = meshkit::MakeCube(true);
  WidenLines(*f);
  f.shader->diffuseColor = {0.3, 0.55, 0.9};
  // minOther and minDark are lower bounds on the census. A bound of 0 lets a case have none of
  // that class, as with the faces-only cases for dark pixels and the lines-only page case for
  // other pixels.
  struct Case {
    const char* name;
    int drawMode, faceStyle, lineStyle;
    int minOther, minDark;
  };
  const Case cases[] = {
      {"cube_mode1", 1, 1, 1, 4000, 30},  {"cube_shaded", 2, 1, 1, 4000, 30},
      {"cube_faces_only", 3, 1, 1, 4000, 0}, {"cube_flat", 4, 1, 1, 4000, 30},
      {"cube_flat_faces_only", 5, 1, 1, 4000, 0},
      {"cube_page_plain", 6, 1, 1, 4000, 300}, {"cube_page_toned", 6, 2, 1, 4000, 300},
      {"cube_page_one_tone", 6, 4, 3, 4000, 300}, {"cube_page_lines_only", 6, 0, 1, 0, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetMode(view, c.drawMode, c.faceStyle, c.lineStyle);
    const Census census = Render(view, *f, c.name);
    EXPECT_GE(census.other, c.minOther);
    EXPECT_GE(census.dark, c.minDark);
    EXPECT_GT(census.background, kSize * kSize / 3);
    // Corners of the frame stay background.
    EXPECT_EQ(view.Pixels().GetBgra(0, 0), (Bgra{255, 255, 255, 255}));
  }
  // Section lines in the grid colour across the faces, every 0.1 along y.
  SetMode(view, 4, 1, 1);
  // Outlines are switched on with a red grid colour. The loop below counts pixels that are
  // strongly red and weak in green and blue.
  view.outlineShown = true;
  view.gridColor = {0.9, 0.1, 0.1};
  Render(view, *f, "cube_sections");
  int red = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const Bgra p = view.Pixels().GetBgra(x, y);
      red += (p.r > 150 && p.g < 80 && p.b < 80) ? 1 : 0;
    }
  // More than 200 such pixels are needed for the section lines to count as drawn.
  EXPECT_GT(red, 200);
  // Outlines are switched off again so the golden image holds the plain render. view.Render is
  // called directly, so no PNG is written and no census is taken.
  view.outlineShown = false;
  SetMode(view, 2, 1, 1);
  view.Render(*f);
  ExpectGolden(view, "cube_shaded");
}

TEST_F(MeshRenderTest, ASphereInEveryDrawingMode) {
  enginetest::GlTestView view(kSize, kSize, {2.6, 2.2, 3.4}, {0.5, 0.5, 0.5});
  ASSERT_TRUE(view.IsReady());
  MeshFixture f = Sphere();
  f.shader->diffuseColor = {0.9, 0.6, 0.4};
  // Only a lower bound on other pixels is checked for each sphere mode.
  const struct {
    const char* name;
    int drawMode, faceStyle, lineStyle;
  } cases[] = {{"sphere_mode1", 1, 1, 1},       {"sphere_shaded", 2, 1, 1},     {"sphere_faces_only", 3, 1, 1},
               {"sphere_flat", 4, 1, 1},        {"sphere_flat_faces_only", 5, 1, 1}, {"sphere_page_plain", 6, 1, 1},
               {"sphere_page_toned", 6, 2, 1}, {"sphere_page_pen", 6, 2, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetMode(view, c.drawMode, c.faceStyle, c.lineStyle);
    const Census census = Render(view, *f, c.name);
    EXPECT_GT(census.other, 1000);
  }
  // The toned sphere shows distinct bands: few colours, more than two.
  SetMode(view, 6, 2, 1);
  view.Render(*f);
  // Each colour is packed into one key as r << 16 | g << 8 | b, so (200, 120, 80) becomes
  // 0xC87850. Only pixels with red above 100 are collected.
  std::set<std::uint32_t> colours;
  const platform::Image& image = view.Pixels();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const Bgra p = image.GetBgra(x, y);
      if (p.r > 100) colours.insert(p.r << 16 | p.g << 8 | p.b);
    }
  // At least three distinct colours must appear.
  EXPECT_GE(colours.size(), 3u);
  ExpectGolden(view, "sphere_page_toned");
}

// The smooth surface is built once, with Build(3, 0), before any render. The FailState ASSERT
// stops the test if the build failed, and smoothShown makes the view draw that surface.
TEST_F(MeshRenderTest, ASmoothedCubeInEveryDrawingMode) {
  enginetest::GlTestView view(kSize, kSize, {2.6, 2.2, 3.4}, {0.5, 0.5, 0.5});
  ASSERT_TRUE(view.IsReady());
  MeshFixture f = meshkit::MakeCube(true);
  WidenLines(*f);
  f.shader->diffuseColor = {0.45, 0.75, 0.45};
  f->SetSmoothDisplay(1);
  f->smoothSurface->Build(3, 0);
  ASSERT_EQ(FailState(), 0);
  view.smoothShown = true;
  const struct {
    const char* name;
    int drawMode, faceStyle, lineStyle;
  } cases[] = {{"smooth_cube_mode1", 1, 1, 1},  {"smooth_cube_shaded", 2, 1, 1}, {"smooth_cube_faces_only", 3, 1, 1},
               {"smooth_cube_flat", 4, 1, 1},   {"smooth_cube_flat_faces_only", 5, 1, 1},
               {"smooth_cube_page_plain", 6, 1, 1},
               {"smooth_cube_page_toned", 6, 2, 1}, {"smooth_cube_page_pen", 6, 2, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetMode(view, c.drawMode, c.faceStyle, c.lineStyle);
    const Census census = Render(view, *f, c.name);
    EXPECT_GT(census.other, 1000);
    EXPECT_GT(census.background, kSize * kSize / 3);
  }
  // The page style draws the surface's outline.
  SetMode(view, 6, 2, 1);
  view.Render(*f);
  // In the page mode with face style 2, more than 200 dark pixels must show for the outline to
  // count as drawn.
  EXPECT_GT(Count(view.Pixels()).dark, 200);
  ExpectGolden(view, "smooth_cube_page_toned");
}

}  // namespace
