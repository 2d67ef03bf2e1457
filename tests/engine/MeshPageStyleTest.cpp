// The page drawing style: tone levels and their set-up, the cutting of a
// polygon into tone bands, and the outline ribbons with their widths and
// joins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "MathTestSupport.h"
#include "engine/core/EngMath.h"
#include "engine/mesh/MeshDrawing.h"
#include "engine/mesh/MeshToneFill.h"
#include "meshkit/MeshTestSupport.h"

namespace {

using engine::MeshToneState;
using engine::PointRecord;
using meshkit::MeshFixture;

class MeshPageStyleTest : public meshkit::MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    saved_ = engine::MeshToneStateOf();
    view_.recorder.rendererKind = engine::kRendererOpenGL;
  }
  void TearDown() override {
    engine::MeshToneStateOf() = saved_;
    engine::EngContext().renderScale = 1.0;
    engine::EngContext().outputScale = 1.0;
    MeshTest::TearDown();
  }
  MeshToneState saved_;
};

// ---- tone levels ------------------------------------------------------------------

TEST_F(MeshPageStyleTest, ToneLevelsFollowTheViewsToneValues) {
  struct Case {
    const char* what;
    int toneSwitch, faceStyle;
    double light, contrast;
    float t[3], f[4];
  };
  const Case cases[] = {
      {"no tone switch: multiplied factors", 0, 2, 35, 50, {0.4f, 0.85f, 0.85f}, {0.6f, 0.9f, 0.9f, 0.95f}},
      {"tone switch: added offsets", 1, 2, 35, 50, {-0.1f, 0.8f, 0.8f}, {-0.15f, 0, 0, 0.15f}},
      {"style 3: no darkest level", 1, 3, 35, 50, {-100, 0.8f, 0.8f}, {-0.15f, 0, 0, 0.15f}},
      {"style 4: one flat tone", 1, 4, 35, 50, {-100, 100, 100}, {-0.15f, 0, 0, 0.15f}},
      {"darker light raises every threshold", 1, 2, 15, 50, {0.4f, 1.3f, 1.3f}, {-0.15f, 0, 0, 0.15f}},
      {"darkest light: all thresholds at 0.98", 0, 2, 0, 50, {0.98f, 0.98f, 0.98f}, {0.6f, 0.9f, 0.9f, 0.95f}},
      {"brightest light", 0, 2, 70, 50, {0.05f, 0.4f, 0.85f}, {0.6f, 0.9f, 0.9f, 0.95f}},
      {"full contrast", 0, 2, 35, 100, {0.4f, 0.85f, 0.85f}, {0.24f, 1.2f, 1.2f, 1.2f}},
      {"no contrast", 0, 2, 35, 0, {0.4f, 0.85f, 0.85f}, {0.6f, 0.6f, 0.6f, 0.6f}},
      {"tone switch, more contrast", 1, 2, 35, 75, {-0.1f, 0.8f, 0.8f}, {-0.65f, 0, 0, 0.65f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_.pageToneSwitch = c.toneSwitch;
    view_.pageFaceStyle = c.faceStyle;
    view_.toneLights[0] = c.light;
    view_.toneContrast = c.contrast;
    view_.recorder.Clear();
    engine::MeshSetupToneLevels(&view_);
    const MeshToneState& s = engine::MeshToneStateOf();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.thresholds[i], c.t[i], 1e-5) << i;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.factors[i], c.f[i], 1e-5) << i;
    ASSERT_EQ(view_.recorder.Count("SetToneParameters"), 1);
    EXPECT_EQ(view_.recorder.Find("SetToneParameters")->values, (std::vector<double>{c.light, c.contrast}));
  }
}

TEST_F(MeshPageStyleTest, ALevelIsCountedFromTheThresholds) {
  engine::MeshToneStateOf().thresholds[0] = 0.2f;
  engine::MeshToneStateOf().thresholds[1] = 0.5f;
  engine::MeshToneStateOf().thresholds[2] = 0.8f;
  const struct {
    float value;
    int level;
  } cases[] = {{0.1f, 0}, {0.2f, 1}, {0.5f, 1}, {0.6f, 2}, {0.8f, 2}, {0.9f, 3}};
  for (const auto& c : cases) EXPECT_EQ(engine::MeshToneLevelOf(c.value), c.level) << c.value;
}

// Collects the bands of a cutting.
struct Bands : engine::MeshToneSink {
  struct Band {
    int level;
    std::vector<double> points;
    std::vector<float> tex;
  };
  std::vector<Band> bands;
  void Band(int level, int count, const double* points, const float* textureCoords) override {
    bands.push_back({level, std::vector<double>(points, points + 3 * count),
                     textureCoords ? std::vector<float>(textureCoords, textureCoords + 2 * count) : std::vector<float>{}});
  }
  static double Area(const std::vector<double>& p) {
    double twice = 0;
    const std::size_t n = p.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      twice += p[3 * i] * p[3 * j + 1] - p[3 * j] * p[3 * i + 1];
    }
    return twice / 2;
  }
};

TEST_F(MeshPageStyleTest, ATriangleShadedFromLevelZeroToThreeIsCutIntoFourBands) {
  MeshToneState& s = engine::MeshToneStateOf();
  s.thresholds[0] = 0.2f, s.thresholds[1] = 0.5f, s.thresholds[2] = 0.8f;
  // Values 0 at (0,0), 1 at (1,0), 0.5 at (0,1) against the eye (0, 0, 1).
  const double points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const double normals[9] = {0, 0, 0, 0, 0, 1, 0, 0, 0.5};
  const float tex[6] = {0, 0, 1, 0, 0, 1};
  Bands out;
  engine::MeshCutToneBands(3, points, normals, true, tex, 0, 0, 1, out);
  ASSERT_EQ(out.bands.size(), 4u);
  double total = 0;
  for (int level = 0; level < 4; ++level) {
    const auto& band = out.bands[level];
    EXPECT_EQ(band.level, level);
    EXPECT_GE(band.points.size() / 3, 3u);
    total += Bands::Area(band.points);
    // Texture coordinates are interpolated as the points are (here u = x, v = y).
    for (std::size_t i = 0; i < band.points.size() / 3; ++i) {
      EXPECT_NEAR(band.tex[2 * i], band.points[3 * i], 1e-6);
      EXPECT_NEAR(band.tex[2 * i + 1], band.points[3 * i + 1], 1e-6);
    }
  }
  EXPECT_NEAR(total, 0.5, 1e-6);  // the bands tile the triangle
  // The level-3 band is the corner beyond x = 0.8 along the bottom edge.
  EXPECT_NEAR(Bands::Area(out.bands[3].points), 0.5 * 0.2 * 0.4, 1e-6);
  // All corners on one level: the polygon at once.
  Bands flat;
  const double same[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  const double quad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  engine::MeshCutToneBands(4, quad, same, false, nullptr, 0, 0, 1, flat);
  ASSERT_EQ(flat.bands.size(), 1u);
  EXPECT_EQ(flat.bands[0].level, 3);
  EXPECT_EQ(flat.bands[0].points.size(), 12u);
}

TEST_F(MeshPageStyleTest, BandColoursUseTheFactorsOrTheMaterialsColourPair) {
  MeshToneState& s = engine::MeshToneStateOf();
  const float colour[4] = {0.5f, 0.5f, 0.95f, 0.7f};
  float out[4];
  s.style = 0;
  s.factors[0] = 0.6f;
  engine::MeshToneColour(0, colour, nullptr, out);
  EXPECT_FLOAT_EQ(out[0], 0.3f);
  EXPECT_FLOAT_EQ(out[3], 0.7f);
  s.style = 2;
  s.factors[3] = 0.15f;
  engine::MeshToneColour(3, colour, nullptr, out);
  EXPECT_FLOAT_EQ(out[0], 0.65f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);  // clamped
  engine::MShader pair;
  pair.usesColorPair = 1;
  pair.toneColorA = {0.1, 0.2, 0.3};
  pair.toneColorB = {0.9, 0.8, 0.7};
  engine::MeshToneColour(0, colour, &pair, out);
  EXPECT_FLOAT_EQ(out[1], 0.2f);
  engine::MeshToneColour(3, colour, &pair, out);
  EXPECT_FLOAT_EQ(out[1], 0.8f);
  engine::MeshToneColour(1, colour, &pair, out);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  EXPECT_FLOAT_EQ(out[3], 0.7f);
}

TEST_F(MeshPageStyleTest, TonedFacesTurnTheirNormalsToTheEye) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  view_.drawMode = 6;
  view_.pageFaceStyle = 2;
  view_.pageLineStyle = 0;
  view_.eyeDirection = {0, 0, 1};
  // An eye below the faces: normals (0, 0, 1) are turned round.
  f->DrawBody(&view_, {{0.5, 0.5, -5}, {0.5, 0.5, 0}, {0, 0, 0}, {0, 1, 0}});
  ASSERT_EQ(view_.recorder.Count("FillToneBands"), 2);
  const auto* call = view_.recorder.Find("FillToneBands");
  EXPECT_EQ(call->values[0], 3);
  EXPECT_EQ(call->values[1 + 9 + 2], -1.0);  // the first normal's z
  const std::size_t colourAt = 1 + 9 + 9 + 1;
  EXPECT_DOUBLE_EQ(call->values[colourAt + 3], 1.0);  // opacity
}

// ---- ribbons ----------------------------------------------------------------------

// A renderer whose constant-width projection gives one unit per pixel and
// a screen direction along x.
struct UnitWidthRenderer : testsupport::RecordingQImp {
  bool ProjectWidthScale(const engine::MatrixRecord*, const double*, const PointRecord*, double* scales,
                         PointRecord* direction, engine::QView*) override {
    scales[0] = scales[1] = 1.0;
    *direction = screen;
    ++projections;
    return true;
  }
  PointRecord screen{1, 0, 0};
  int projections = 0;
};

TEST_F(MeshPageStyleTest, RibbonWidthFactorsAndPenModes) {
  UnitWidthRenderer renderer;
  view_.renderer = &renderer;
  const double segment[6] = {0, 0, 0, 1, 0, 0};
  const PointRecord eye{0.5, 0, 5};  // the offset direction is y
  struct Case {
    double width;
    bool half;
    int pen;
    double renderScale;
    PointRecord screen;
    double halfWidth;
  };
  const Case cases[] = {
      {1, false, 1, 1, {1, 0, 0}, 0.25}, {2, false, 1, 1, {1, 0, 0}, 0.5},   {3, false, 1, 1, {1, 0, 0}, 1.0},
      {0.4, false, 1, 1, {1, 0, 0}, 0.4}, {5, true, 1, 1, {1, 0, 0}, 1.5},   {3, false, 1, 2, {1, 0, 0}, 2.0},
      {3, false, 2, 1, {1, 0, 0}, 0.3},  {3, false, 3, 1, {1, 0, 0}, 1.3},   {3, false, 2, 1, {0, 1, 0}, 1.3},
  };
  for (const Case& c : cases) {
    engine::EngContext().renderScale = c.renderScale;
    renderer.screen = c.screen;
    engine::LineRibbon r;
    ASSERT_TRUE(engine::MeshMakeLineRibbon(&view_, eye, segment, c.width, view_.projectionMatrix, c.half, r, c.pen));
    EXPECT_NEAR(std::fabs(r.t[0].y), c.halfWidth, 1e-12) << c.width << " pen " << c.pen;
    EXPECT_NEAR(r.t[0].y, -r.t[1].y, 1e-12);
    EXPECT_NEAR(r.t[5].y, r.t[0].y, 1e-12);
    EXPECT_EQ(r.t[2].x, 1.0);
    EXPECT_EQ(r.t[6].x, -1.0);
  }
}

// A renderer whose constant-width projection is the engine's own, so that
// widths and the screen agree.
struct ProjectingRenderer : testsupport::RecordingQImp {
  bool ProjectWidthScale(const engine::MatrixRecord* projection, const double* segment, const PointRecord* q,
                         double* scales, PointRecord* direction, engine::QView* view) override {
    return engine::QImpProjectWidthScale(*projection, segment, *q, scales, *direction, view->GetTileCount());
  }
};

// A ribbon narrower than about a pixel (1.1) shows pixel centres only here
// and there: its line is drawn too, a pixel wide, half a pixel longer on
// the screen at each end and a pixel (of the width's units) nearer the
// eye along its rays, so that it shows where the segment's ends show; a
// wider ribbon has none. In an export drawn to a larger scale that pixel
// grows with it; supersampled, it does not. The perspective projection has its eye at the
// origin and shows 10 pixels a unit at depth 1 (2 at depth 5); the
// parallel one shows 2 pixels a unit and looks along z.
TEST_F(MeshPageStyleTest, AThinRibbonAlsoDrawsItsLineLongerByHalfAPixelAndAPixelNearer) {
  ProjectingRenderer renderer;
  view_.renderer = &renderer;
  engine::MatrixRecord perspective{{{10, 0, 0, 0}, {0, 10, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}}, 0};
  engine::MatrixRecord parallel{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 1};
  // Twice as many pixels a unit: what a projection's thin lines share must
  // follow each new projection.
  engine::MatrixRecord sharper{{{20, 0, 0, 0}, {0, 20, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}}, 0};
  struct Case {
    const char* what;
    const engine::MatrixRecord* projection;
    double segment[6];
    double width, renderScale, outputScale;
    int tiles;
    bool thin;
    double screenX[2];  // where the line's ends show, in pixels (the segment's at 0 and 4, 2 or 20 / 7)
    double nearer[2];   // how much nearer the eye than the segment's line where they show, in units
  };
  const Case cases[] = {
      {"width 1: half a pixel wide", &perspective, {0, 0, 5, 2, 0, 5}, 1, 1, 1, 0, true, {-0.5, 4.5}, {0.5, 0.5}},
      {"width 2: a pixel wide, narrowed on the screen by its turn", &perspective, {0, 0, 5, 2, 0, 5}, 2, 1, 1, 0, true,
       {-0.5, 4.5}, {0.5, 0.5}},
      {"width 3: two pixels wide", &perspective, {0, 0, 5, 2, 0, 5}, 3, 1, 1, 0, false, {}, {}},
      {"width 1 supersampled four times", &perspective, {0, 0, 5, 2, 0, 5}, 1, 4, 1, 0, false, {}, {}},
      {"width 1 in an export four times as large: four pixels", &perspective, {0, 0, 5, 2, 0, 5}, 1, 4, 4, 0, true,
       {-2.0, 6.0}, {2.0, 2.0}},
      {"width 1 in an export of one and a half, supersampled twice", &perspective, {0, 0, 5, 2, 0, 5}, 1, 3, 1.5, 0,
       true, {-0.75, 4.75}, {0.75, 0.75}},
      {"width 1 in two tiles: a pixel is two units of the tile's screen", &perspective, {0, 0, 5, 2, 0, 5}, 1, 1, 1, 2,
       true, {-0.5, 2.5}, {1.0, 1.0}},
      {"running away from the eye: a pixel is 0.5 at depth 5, 0.7 at depth 7", &perspective, {0, 0, 5, 2, 0, 7}, 1, 1,
       1, 0, true, {-0.5, 20.0 / 7 + 0.5}, {0.5, 0.7}},
      {"width 1, parallel projection", &parallel, {0, 0, 5, 2, 0, 5}, 1, 1, 1, 0, true, {-0.5, 4.5}, {0.5, 0.5}},
      {"twice as sharp after the parallel one: a pixel is 0.25 at depth 5", &sharper, {0, 0, 5, 2, 0, 5}, 1, 1, 1, 0,
       true, {-0.5, 8.5}, {0.25, 0.25}},
      {"the first perspective again", &perspective, {0, 0, 5, 2, 0, 5}, 1, 1, 1, 0, true, {-0.5, 4.5}, {0.5, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::EngContext().renderScale = c.renderScale;
    engine::EngContext().outputScale = c.outputScale;
    view_.tileCount = c.tiles;
    engine::LineRibbon r;
    ASSERT_TRUE(engine::MeshMakeLineRibbon(&view_, {1, 0, 0}, c.segment, c.width, *c.projection, false, r, 1));
    EXPECT_EQ(r.thin, c.thin);
    renderer.Clear();
    const float black[3] = {0, 0, 0};
    engine::MeshDrawThinLine(&view_, black, r);
    if (!c.thin) {
      EXPECT_EQ(renderer.Count("DrawLine") + renderer.Count("DrawQuad"), 0);
      continue;
    }
    // A pixel wide: GL's line. Wider: the quadrilateral GL would fill for
    // it, as wide across the run's minor axis (here the screen's y).
    std::vector<double> line;
    if (c.outputScale <= 1.0) {
      ASSERT_EQ(renderer.Count("DrawLine"), 1);
      EXPECT_EQ(renderer.Find("SetLineWidth")->values[0], 1.0);
      line = renderer.Find("DrawLine")->values;
    } else {
      ASSERT_EQ(renderer.Count("DrawLine"), 0);
      ASSERT_EQ(renderer.Count("DrawQuad"), 1);
      const std::vector<double>& quad = renderer.Find("DrawQuad")->values;
      for (int k = 0; k < 4; ++k) {
        PointRecord corner{quad[3 * k], quad[3 * k + 1], quad[3 * k + 2]}, shown;
        engine::MUtilProjectPoint(*c.projection, corner, shown);
        EXPECT_NEAR(std::fabs(shown.y), c.outputScale / 2, 1e-4) << "corner " << k;
      }
      // Each end of the line halfway between the corners there.
      for (const int k : {0, 2})
        for (int axis = 0; axis < 3; ++axis) line.push_back((quad[3 * k + axis] + quad[3 * (k + 1) + axis]) / 2);
    }
    for (int i = 0; i < 2; ++i) {
      const PointRecord end{line[3 * i], line[3 * i + 1], line[3 * i + 2]};
      PointRecord shown;
      engine::MUtilProjectPoint(*c.projection, end, shown);
      EXPECT_NEAR(shown.x / std::max(c.tiles, 1), c.screenX[i], 1e-4) << "end " << i;
      EXPECT_NEAR(shown.y, 0.0, 1e-6);
      // The segment's line, carried on square to the depth, shows there at
      // its end's depth: the end lies nearer the eye than that point.
      const double depth = c.segment[3 * i + 2];
      if (c.projection == &parallel) {
        EXPECT_NEAR(depth - end.z, c.nearer[i], 1e-6) << "end " << i;
      } else {
        const PointRecord onTheLine{end.x * depth / end.z, 0.0, depth};
        EXPECT_NEAR(std::hypot(onTheLine.x, onTheLine.z) - std::hypot(end.x, end.z), c.nearer[i], 1e-6) << "end " << i;
      }
    }
  }
}

// Projections whose near plane is z = 1: a perspective from the origin
// along z (10 pixels a unit at depth 1, clip-space z = z - 2 and w = z) and
// a parallel one (2 pixels a unit, clip-space z = z / 2 - 1.5).
const engine::MatrixRecord kNearAtOne{{{10, 0, 0, 0}, {0, 10, 0, 0}, {0, 0, 1, 1}, {0, 0, -2, 0}}, 0};
const engine::MatrixRecord kParallelNearAtOne{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0.5, 0}, {0, 0, -1.5, 1}}, 1};

bool Finite(const PointRecord& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The distance on the screen of two points, in pixels of the whole picture.
double PixelsApart(const engine::MatrixRecord& projection, const PointRecord& a, const PointRecord& b, int tiles) {
  PointRecord sa, sb;
  engine::MUtilProjectPoint(projection, a, sa);
  engine::MUtilProjectPoint(projection, b, sb);
  return std::hypot(sa.x - sb.x, sa.y - sb.y) / std::max(tiles, 1);
}

// A line running on behind the eye keeps its width on the screen to the
// picture's edge: its strip is built from the part in front of the near
// plane, the end behind moved onto the plane (cut, and joined to no other
// strip there). The strip had no width at an end behind the eye, narrowed
// to it along the line, and a thin strip had no line; a segment between
// the eye and the near plane was drawn for GL to cut away.
TEST_F(MeshPageStyleTest, AStripIsBuiltFromThePartOfItsSegmentInFrontOfTheNearPlane) {
  ProjectingRenderer renderer;
  view_.renderer = &renderer;
  const double kSlope = 15.0 / std::hypot(12.0, 15.0);  // of (2, 1.5, 1) to (4, 0, 5) on the screen
  struct Case {
    const char* what;
    const engine::MatrixRecord* projection;
    double segment[6];
    double width;
    int tiles, pen;
    bool drawn;
    PointRecord ends[2];
    bool cut[2];
    double pixelsWide;  // across the strip at both ends
    double lineX[2];    // where a thin strip's line ends on the screen
  };
  const Case cases[] = {
      {"both ends in front: the segment as it is", &kNearAtOne, {0, 0, 5, 2, 0, 5}, 3, 0, 1, true,
       {{0, 0, 5}, {2, 0, 5}}, {false, false}, 2.0, {}},
      {"the start behind the eye: cut where the segment crosses the near plane", &kNearAtOne, {0, 0, -3, 4, 0, 5}, 3,
       0, 1, true, {{2, 0, 1}, {4, 0, 5}}, {true, false}, 2.0, {}},
      {"the end between the eye and the near plane", &kNearAtOne, {2, 0, 5, 0.5, 0, 0.5}, 3, 0, 1, true,
       {{2, 0, 5}, {2.0 / 3, 0, 1}}, {false, true}, 2.0, {}},
      {"wholly between the eye and the near plane: nothing", &kNearAtOne, {1, 0, 0.5, 1, 1, 0.5}, 3, 0, 1, false},
      {"wholly behind the eye: nothing", &kNearAtOne, {0, 0, -1, 1, 0, -2}, 3, 0, 1, false},
      {"two tiles: the start behind the eye", &kNearAtOne, {0, 0, -3, 4, 0, 5}, 3, 2, 1, true,
       {{2, 0, 1}, {4, 0, 5}}, {true, false}, 2.0, {}},
      {"parallel projection: the start behind the near plane", &kParallelNearAtOne, {0, 0, -3, 2, 0, 5}, 3, 0, 1,
       true, {{1, 0, 1}, {2, 0, 5}}, {true, false}, 2.0, {}},
      {"pen mode 2 widens by the slope of the part in front", &kNearAtOne, {0, 3, -3, 4, 0, 5}, 3, 0, 2, true,
       {{2, 1.5, 1}, {4, 0, 5}}, {true, false}, 2.0 * (kSlope + 0.3), {}},
      // The line leaves the cut end where it is and reaches half a pixel
      // past the other (at 8 on the screen).
      {"width 1: the thin strip's line runs to the near plane", &kNearAtOne, {0, 0, -3, 4, 0, 5}, 1, 0, 1, true,
       {{2, 0, 1}, {4, 0, 5}}, {true, false}, 0.5, {20.0, 7.5}},
      {"width 1, parallel: the end behind", &kParallelNearAtOne, {2, 0, 5, 0, 0, -3}, 1, 0, 1, true,
       {{2, 0, 5}, {1, 0, 1}}, {false, true}, 0.5, {4.5, 2.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_.tileCount = c.tiles;
    const PointRecord eye = c.projection->flag == 0 ? PointRecord{0, 0, 0} : PointRecord{0, 0, -100};
    engine::LineRibbon r;
    const bool drawn = engine::MeshMakeLineRibbon(&view_, eye, c.segment, c.width, *c.projection, false, r, c.pen);
    EXPECT_EQ(drawn, c.drawn);
    if (!drawn || !c.drawn) continue;
    for (const PointRecord& p : r.t) EXPECT_TRUE(Finite(p));
    const PointRecord corners[2][2] = {{r.t[0], r.t[1]}, {r.t[4], r.t[5]}};
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(mathtest::PointNear(engine::VMid(corners[i][0], corners[i][1]), c.ends[i], 1e-9)) << "end " << i;
      // A corner off the ray is a little nearer or deeper than its end.
      EXPECT_NEAR(PixelsApart(*c.projection, corners[i][0], corners[i][1], c.tiles), c.pixelsWide, 1e-2)
          << "end " << i;
      EXPECT_EQ(r.cut[i], c.cut[i]) << "end " << i;
    }
    // A cut end joins nothing.
    EXPECT_EQ(r.StartEnd() == nullptr, c.cut[0]);
    EXPECT_EQ(r.FinishEnd() == nullptr, c.cut[1]);
    EXPECT_EQ(r.thin, c.width < 2);
    if (r.thin) {
      for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Finite(r.line[i]));
        PointRecord shown;
        engine::MUtilProjectPoint(*c.projection, r.line[i], shown);
        EXPECT_NEAR(shown.x, c.lineX[i], 1e-4) << "line end " << i;
      }
    }
  }
  view_.tileCount = 0;
}

// Random segments about the eye, through perspectives and parallel
// projections of random scales and near planes, in up to three tiles:
// every strip made is finite, lies on its segment in front of the near
// plane, cut exactly where its segment's end is behind the plane, and is
// as wide on the screen at both ends as its width asks; a segment in front
// that shows on the screen always has one, and one behind never.
TEST_F(MeshPageStyleTest, StripsOfRandomSegmentsLieInFrontOfTheNearPlaneAtTheirFullWidth) {
  ProjectingRenderer renderer;
  view_.renderer = &renderer;
  std::mt19937 random(71);
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  int made = 0, cutEnds = 0;
  constexpr int kSessions = 4000;
  for (int session = 0; session < kSessions; ++session) {
    SCOPED_TRACE(session);
    const bool parallel = session % 3 == 0;
    const int tiles = static_cast<int>(random() % 4);
    const double pixels = uniform(20, 400) * std::max(tiles, 1), nearDepth = uniform(0.01, 2), farDepth = 100;
    // GL's frustum and box looking along z: clip-space z + w is 0 at the near plane.
    engine::MatrixRecord projection{};
    projection.m[0][0] = projection.m[1][1] = pixels;
    if (parallel) {
      projection.m[2][2] = 2 / (farDepth - nearDepth);
      projection.m[3][2] = -(farDepth + nearDepth) / (farDepth - nearDepth);
      projection.m[3][3] = 1;
      projection.flag = 1;
    } else {
      projection.m[2][2] = (farDepth + nearDepth) / (farDepth - nearDepth);
      projection.m[3][2] = -2 * farDepth * nearDepth / (farDepth - nearDepth);
      projection.m[2][3] = 1;
    }
    view_.tileCount = tiles;
    double segment[6];
    for (double& value : segment) value = uniform(-5, 5);
    if (session % 7 == 0) segment[2] = nearDepth;  // an end on the near plane
    const double width = session % 2 == 0 ? 1 : 3;
    const PointRecord p0{segment[0], segment[1], segment[2]}, p1{segment[3], segment[4], segment[5]};
    const PointRecord eye = parallel ? PointRecord{0, 0, -1000} : PointRecord{0, 0, 0};
    engine::LineRibbon r;
    const bool drawn = engine::MeshMakeLineRibbon(&view_, eye, segment, width, projection, false, r, 1);
    const bool behind[2] = {p0.z < nearDepth, p1.z < nearDepth};
    // An end on the plane may come out a rounding in front of it or behind.
    const bool onThePlane[2] = {std::fabs(p0.z - nearDepth) < 1e-12, std::fabs(p1.z - nearDepth) < 1e-12};
    if (behind[0] && behind[1]) {
      EXPECT_FALSE(drawn);
    }
    if (!behind[0] && !behind[1] && PixelsApart(projection, p0, p1, tiles) > 0.2) {
      EXPECT_TRUE(drawn);
    }
    if (!drawn) continue;
    ++made;
    for (const PointRecord& p : r.t) ASSERT_TRUE(Finite(p));
    if (r.thin) {
      ASSERT_TRUE(Finite(r.line[0]) && Finite(r.line[1]));
    }
    const PointRecord ends[2][2] = {{r.t[0], r.t[1]}, {r.t[4], r.t[5]}};
    const double length = engine::VLength(engine::VSub(p1, p0));
    for (int i = 0; i < 2; ++i) {
      const PointRecord end = engine::VMid(ends[i][0], ends[i][1]);
      if (!onThePlane[i]) {
        EXPECT_EQ(r.cut[i], behind[i]) << "end " << i;
      }
      cutEnds += r.cut[i];
      EXPECT_GE(end.z, nearDepth - 1e-9) << "end " << i;
      double t = 0;
      EXPECT_LT(engine::MUtilPointSegmentDistanceSquared(end, p0, p1, &t), 1e-18 * length * length) << "end " << i;
      // A pixel across the strip moves its depth by up to a pixel's
      // length, a part in `pixels` of the depth.
      EXPECT_NEAR(PixelsApart(projection, ends[i][0], ends[i][1], tiles), width == 1 ? 0.5 : 2.0,
                  (width == 1 ? 0.5 : 2.0) * 2.0 / pixels)
          << "end " << i;
    }
  }
  view_.tileCount = 0;
  EXPECT_GT(made, kSessions / 2);
  EXPECT_GT(cutEnds, kSessions / 4);
  // Values that are not finite make no strip; a strip of huge ones is
  // finite.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double unsound[][6] = {{0, 0, 5, inf, 0, 5}, {nan, 0, 5, 1, 0, 5}, {0, 0, -inf, 1, 0, 5}};
  for (const auto& segment : unsound) {
    engine::LineRibbon r;
    EXPECT_FALSE(engine::MeshMakeLineRibbon(&view_, {0, 0, 0}, segment, 3, kNearAtOne, false, r, 1));
  }
  const double huge[][6] = {{0, 0, 5, 1e307, 0, 1e307}, {-1e307, 1e307, -1e307, 1e307, -1e307, 1e307}};
  for (const auto& segment : huge) {
    engine::LineRibbon r;
    if (!engine::MeshMakeLineRibbon(&view_, {0, 0, 0}, segment, 3, kNearAtOne, false, r, 1)) continue;
    for (const PointRecord& p : r.t) EXPECT_TRUE(Finite(p));
    if (r.thin) {
      EXPECT_TRUE(Finite(r.line[0]) && Finite(r.line[1]));
    }
  }
}

TEST_F(MeshPageStyleTest, OutlinesDrawSilhouettesSharpLinesAndBorders) {
  UnitWidthRenderer renderer;
  view_.renderer = &renderer;
  view_.pageLineStyle = 1;
  view_.projectionKind = 1603;  // one view direction: down -z
  const engine::DrawRecord record{{0.5, 0.5, 5}, {0.5, 0.5, 0}, {0, 0, 0}, {0, 1, 0}};
  struct Case {
    const char* what;
    bool sharpDiagonal, fold, zeroWidthBorder, hiddenBorder;
    int ribbons, quads;
  };
  // Four borders (ridges, four quads each) and the diagonal: flat when it
  // is a silhouette, a ridge when sharp.
  const Case cases[] = {
      {"two faces towards the eye: no line between them", false, false, false, false, 4, 16},
      {"a sharp line between them", true, false, false, false, 5, 20},
      {"a fold: the line is a silhouette", false, true, false, false, 5, 17},
      {"width 0 and hidden lines are not drawn", false, false, true, true, 2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshFixture f = meshkit::MakeQuadPair(false);
    if (c.sharpDiagonal) f.Line(0, 2)->flags |= engine::kLineSharp;
    if (c.fold) f.v[3]->position = {1.5, -0.5, 0};
    if (c.zeroWidthBorder) f.Line(0, 1)->flags &= ~engine::kLineWidthMask;
    if (c.hiddenBorder) f.Line(1, 2)->flags |= engine::kLineHidden;
    renderer.Clear();
    renderer.projections = 0;
    f->DrawPageOutlines(&view_, record);
    EXPECT_EQ(renderer.projections, c.ribbons);
    EXPECT_EQ(renderer.Count("DrawQuad"), c.quads);
    const auto names = renderer.Names();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[names.size() - 3], "SetLineWidth");
    EXPECT_EQ(names[names.size() - 2], "SetPolygonOffset");
    EXPECT_EQ(names.back(), "LightingOn");
    // The lines' numbers stay below every later walk's stamp.
    const int stamp = f->TakeVisitStamp();
    for (engine::MLine* line : f->lines) EXPECT_NE(line->id, stamp);
    EXPECT_GT(stamp, 5);
  }
}

TEST_F(MeshPageStyleTest, OutlinesWithoutMemoryDrawNothingAndRestoreTheRenderer) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  view_.recorder.Clear();
  // Blocks kept from an earlier drawing on this thread would need no memory.
  engine::MeshReleaseDrawingWork();
  {
    engine::EngAllocFailureScope fail(1);
    f->DrawPageOutlines(&view_, {{0.5, 0.5, 5}, {0.5, 0.5, 0}, {0, 0, 0}, {0, 1, 0}});
  }
  EXPECT_EQ(FailState(), engine::kEngFailFailed);
  EXPECT_EQ(FailReason(), engine::kEngReasonOutOfMemory);
  EXPECT_EQ(view_.recorder.Count("DrawQuad"), 0);
  EXPECT_EQ(view_.recorder.Names().back(), "LightingOn");
  EXPECT_EQ(view_.recorder.Find("SetPolygonOffset", 1)->values[0], 1.0);
}

TEST_F(MeshPageStyleTest, NearlyParallelRibbonsJoinAtTheMidpointsOfTheirCorners) {
  // Two ribbons leaving a vertex at the origin in opposite directions.
  PointRecord left[4] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {-1, 0, 0}};
  PointRecord right[4] = {{0.2, -1, 0}, {0.2, 1, 0}, {1, 0, 0}, {1, 0, 0}};
  PointRecord* const ends[2] = {left, right};
  const float colour[3] = {0, 0, 0};
  view_.recorder.Clear();
  engine::MeshJoinRibbons(&view_, colour, 2, ends, 1);
  EXPECT_EQ(view_.recorder.Count("DrawTriangle"), 0);
  // Pairs A0-B1 and B0-A1 (the nearer pairing).
  EXPECT_NEAR(left[0].x, 0.1, 1e-12);
  EXPECT_NEAR(right[1].x, 0.1, 1e-12);
  EXPECT_NEAR(left[0].y, 1.0, 1e-12);
  EXPECT_NEAR(left[1].y, -1.0, 1e-12);
  // At a corner the gap is filled with a triangle for line styles below 2.
  PointRecord a[4] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {-1, 0, 0}};
  PointRecord b[4] = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}};
  PointRecord* const corner[2] = {a, b};
  engine::MeshJoinRibbons(&view_, colour, 2, corner, 1);
  EXPECT_EQ(view_.recorder.Count("DrawTriangle"), 1);
  // Any other count of ribbons ends the program.
  EXPECT_TRUE(EndsInFatalExit([&] { engine::MeshJoinRibbons(&view_, colour, 3, corner, 1); }));
}

}  // namespace
