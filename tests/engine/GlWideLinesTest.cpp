// Lines wider than GL draws, or of a part of a pixel, are drawn as
// polygons: the pixels GL's own wide line takes (as wide as asked across
// the run's minor axis), at the line's depth, in its colours; each at its
// own width in a batch of several, cut at the near plane as GL cuts its
// own, and a strip as its segments.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/GlLayer.h"
#include "platform/gl/GlContext.h"
#include "support/LookPictures.h"

namespace {

using namespace engine;

constexpr int kSide = 200;

struct Segment {
  GlVec3 from, to;
  double Run() const { return std::max(std::fabs(to.x - from.x), std::fabs(to.y - from.y)); }
};

class GlWideLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = GlCreateContext(kSide, kSide);
    ASSERT_NE(context_, nullptr);
    GlViewport(0, 0, kSide, kSide);
    GlOrtho(0, kSide, 0, kSide, -10, 10);
    GlSetRenderState(5);
  }
  void TearDown() override {
    GlSetWidestLine(0.0f);
    GlDeleteContext(context_);
  }

  void Clear() {
    GlClearColor(0, 0, 0);
    GlClear();
  }
  // Which pixels are lit (red above a half), row by row.
  std::vector<bool> Lit() {
    context_->Finish();
    std::vector<bool> lit;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) lit.push_back(context_->Pixels().GetBgra(x, y).r > 127);
    return lit;
  }
  std::vector<bool> LineAlone(float width, const Segment& line) {
    Clear();
    GlColor(1, 1, 1);
    GlLineWidth(width);
    GlLine(line.from, line.to);
    return Lit();
  }
  // The picture for people to look at.
  void Keep(const std::string& name) {
    context_->Finish();
    EXPECT_TRUE(testsupport::SaveLookPicture(context_->Pixels(), "gl_wide_lines", name)) << name;
  }
  static int Count(const std::vector<bool>& lit) { return static_cast<int>(std::count(lit.begin(), lit.end(), true)); }
  static int Differing(const std::vector<bool>& a, const std::vector<bool>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
  }

  std::unique_ptr<platform::GlContext> context_;
};

const Segment kLines[] = {{{20, 100, 0}, {180, 100, 0}}, {{100, 20, 0}, {100, 180, 0}}, {{20, 30, 0}, {180, 170, 0}},
                          {{40, 20, 0}, {160, 180, 0}},  {{30, 150, 0}, {170, 60, 0}}};

TEST_F(GlWideLinesTest, ALineDrawnAsPolygonsTakesThePixelsGlTakes) {
  for (const float width : {2.0f, 5.0f, 8.0f, 24.0f}) {
    for (const Segment& line : kLines) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " from " << line.from.x << "," << line.from.y);
      const std::vector<bool> byGl = LineAlone(width, line);
      GLfloat glWidth = 0.0f;
      glGetFloatv(GL_LINE_WIDTH, &glWidth);
      EXPECT_EQ(glWidth, width) << "GL draws it itself, its widest no longer narrowed";
      GlSetWidestLine(1.0f);
      const std::vector<bool> byPolygons = LineAlone(width, line);
      glGetFloatv(GL_LINE_WIDTH, &glWidth);
      EXPECT_EQ(glWidth, 1.0f) << "GL asked for no line wider than its widest";
      GlSetWidestLine(0.0f);
      EXPECT_NEAR(Count(byGl), width * line.Run(), 2 * width);
      // At most the pixels of a rounding along each long side.
      EXPECT_LE(Differing(byGl, byPolygons), 2 * width + line.Run() / 8);
    }
  }
}

TEST_F(GlWideLinesTest, ALineOfAPartOfAPixelOrPastGlsWidestKeepsItsWidth) {
  for (const Segment& line : kLines) {
    // GL would draw it two pixels wide. Across the minor axis it takes one
    // or two pixels by where it lies: a pixel and a half over four places.
    const bool xMajor = std::fabs(line.to.x - line.from.x) >= std::fabs(line.to.y - line.from.y);
    int lit = 0;
    for (int k = 0; k < 4; ++k) {
      const float dx = xMajor ? 0.0f : k / 4.0f, dy = xMajor ? k / 4.0f : 0.0f;
      const Segment moved{{line.from.x + dx, line.from.y + dy, 0}, {line.to.x + dx, line.to.y + dy, 0}};
      lit += Count(LineAlone(1.5f, moved));
    }
    EXPECT_NEAR(lit / 4.0, 1.5 * line.Run(), 0.05 * line.Run() + 2) << "from " << line.from.x << "," << line.from.y;
  }
  // Wider than any GL draws: its edge 50 pixels into the picture, where a
  // line cut to 255 pixels would reach 27.
  const std::vector<bool> lit = LineAlone(300.0f, {{-100, 0, 0}, {-100, kSide, 0}});
  int columns = 0;
  for (int x = 0; x < kSide; ++x) columns += lit[100 * kSide + x] ? 1 : 0;
  EXPECT_EQ(columns, 50);
}

TEST_F(GlWideLinesTest, ALineDrawnAsPolygonsKeepsItsDepthAndColours) {
  GlSetWidestLine(1.0f);
  Clear();
  // A face at depth 0 across the lower half; one line in front of it (a
  // higher z is nearer in this projection), one behind.
  const GlVec3 face[4] = {{0, 0, 0}, {kSide, 0, 0}, {kSide, 100, 0}, {0, 100, 0}};
  const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
  GlSetRenderState(0);
  GlSetLighting(false);
  GlColouredQuad(face, grey);
  GlSetRenderState(5);
  GlLineWidth(6.0f);
  GlColoredLine({20, 20, 5}, {180, 80, 5}, {1, 0, 0}, {0, 0, 1});
  GlColor(0, 1, 0);
  GlLine({20, 80, -5}, {180, 20, -5});
  GlLine({20, 150, -5}, {180, 150, -5});
  context_->Finish();
  const platform::Image& pixels = context_->Pixels();
  const auto at = [&](int x, int y) { return pixels.GetBgra(x, kSide - 1 - y); };
  EXPECT_GT(at(22, 21).r, 200) << "the near line's first colour at its start";
  EXPECT_GT(at(178, 79).b, 200) << "its last colour at its end";
  EXPECT_LT(at(100, 50).g, 100) << "the far line hidden behind the face where they cross";
  EXPECT_GT(at(100, 150).g, 200) << "and shown where nothing is in front";
  // The state the layer remembers still holds: GL lines draw again.
  GlSetWidestLine(0.0f);
  GlLineWidth(1.0f);
  GLint mode[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_LINE);
  GLint matrixMode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  EXPECT_EQ(matrixMode, GL_MODELVIEW);
}

// Lines of several widths gathered in one batch: each takes the pixels it
// takes drawn alone, whichever width came first, drawn by GL or as
// polygons.
TEST_F(GlWideLinesTest, LinesOfDifferentWidthsInOneBatchEachTakeTheirOwnPixels) {
  const struct {
    float first, second, widest;  // widest 0: GL's own
  } cases[] = {{1.5f, 7.5f, 0.0f}, {7.5f, 1.5f, 0.0f}, {2.5f, 9.0f, 4.0f}, {9.0f, 3.0f, 4.0f},
               {3.0f, 1.5f, 0.0f}, {2.0f, 7.5f, 4.0f}};
  const Segment first{{20, 60, 0}, {180, 40, 0}}, second{{40, 120, 0}, {170, 180, 0}};
  const float white[4] = {1, 1, 1, 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "widths " << c.first << " then " << c.second << ", widest " << c.widest);
    GlSetWidestLine(c.widest);
    const std::vector<bool> firstAlone = LineAlone(c.first, first), secondAlone = LineAlone(c.second, second);
    Clear();
    {
      GlDrawBatch batch;
      GlLineWidth(c.first);
      GlColouredLine(first.from, first.to, white);
      GlLineWidth(c.second);
      GlColouredLine(second.from, second.to, white);
    }
    const std::vector<bool> batched = Lit();
    if (&c == &cases[0]) Keep("batch_1.5_then_7.5");
    std::vector<bool> alone(firstAlone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) alone[i] = firstAlone[i] || secondAlone[i];
    EXPECT_NEAR(Count(secondAlone), c.second * second.Run(), 2 * c.second + 2);
    EXPECT_EQ(Differing(batched, alone), 0) << Count(batched) << " pixels lit against " << Count(alone);
  }
}

// Seen through a camera at the origin looking down -z (a pixel is 0.01 at
// the near plane, at 1), a line from 10 in front of the eye to 8 behind it:
// GL cuts it at the near plane, where `cut` lies, and draws the part in
// front.
struct NearLine {
  GlVec3 far, cut;
  GlVec3 Behind() const { return {2 * cut.x - far.x, 2 * cut.y - far.y, 2 * cut.z - far.z}; }
};
const NearLine kNearLines[] = {{{-5, -1, -10}, {0.8f, 0.3f, -1}},
                               {{1, -6, -10}, {-0.3f, 0.8f, -1}},
                               {{-6, 6, -10}, {0.7f, -0.7f, -1}}};

// A line running on behind the eye, drawn as polygons (of a part of a
// pixel, or past GL's widest), is cut where GL cuts its own.
TEST_F(GlWideLinesTest, ALineCrossingTheNearPlaneIsCutAsGlCutsItsOwn) {
  // The camera moved by a quarter of a pixel at a time: a line of a pixel
  // and a half takes one or two pixels across by where it lies.
  const auto drawn = [&](const NearLine& line, float width, int shift) {
    Clear();
    const double d = 0.0025 * shift;
    GlFrustum(-1 + d, 1 + d, -1 + d, 1 + d, 1, 100);
    GlLookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);
    GlColor(1, 1, 1);
    GlLineWidth(width);
    GlLine(line.far, line.Behind());
    return Lit();
  };
  for (const NearLine& line : kNearLines) {
    SCOPED_TRACE(::testing::Message() << "cut at " << line.cut.x << "," << line.cut.y);
    int byGl = 0, fractional = 0;
    for (int shift = 0; shift < 4; ++shift) {
      byGl += Count(drawn(line, 1.0f, shift));
      fractional += Count(drawn(line, 1.5f, shift));
    }
    ASSERT_GT(byGl, 4 * 100) << "GL's own line shows";
    EXPECT_NEAR(fractional, 1.5 * byGl, 0.02 * byGl);
    const std::vector<bool> wideByGl = drawn(line, 6.0f, 0);
    GlSetWidestLine(2.0f);
    const std::vector<bool> wideByPolygons = drawn(line, 6.0f, 0);
    if (&line == &kNearLines[0]) Keep("near_plane_6_polygons");
    GlSetWidestLine(0.0f);
    EXPECT_NEAR(Count(wideByPolygons), Count(wideByGl), 0.02 * Count(wideByGl));
    EXPECT_LE(Differing(wideByGl, wideByPolygons), 2 * 6 + Count(wideByGl) / 6 / 8);
  }
}

// A strip drawn as polygons takes the pixels of its segments drawn one by
// one.
TEST_F(GlWideLinesTest, AStripTakesThePixelsOfItsSegmentsDrawnApart) {
  const GlVec3 strip[] = {{20, 20, 0}, {100, 60, 0}, {60, 180, 0}, {180, 150, 0}, {170, 30, 0}};
  constexpr int n = static_cast<int>(std::size(strip));
  for (const auto& [width, widest] : {std::pair{1.5f, 0.0f}, std::pair{6.0f, 2.0f}, std::pair{2.5f, 0.0f}}) {
    SCOPED_TRACE(::testing::Message() << "width " << width << ", widest " << widest);
    GlSetWidestLine(widest);
    GlLineWidth(width);
    Clear();
    GlColor(1, 1, 1);
    for (int i = 0; i + 1 < n; ++i) GlLine(strip[i], strip[i + 1]);
    const std::vector<bool> apart = Lit();
    Clear();
    GlPolyline(n, strip);
    const std::vector<bool> asStrip = Lit();
    if (width == 6.0f) Keep("strip_6_polygons");
    GlSetWidestLine(0.0f);
    EXPECT_GT(Count(apart), 400 * width);
    EXPECT_EQ(Differing(apart, asStrip), 0) << Count(asStrip) << " pixels lit against " << Count(apart);
  }
}

}  // namespace
