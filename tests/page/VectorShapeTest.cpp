/*
 * Checks the page model's vector shapes against fixed numbers. One group tests which points hit a
 * rectangle, oval, polygon or line for a given fill, line width, path flags and tolerance. Others
 * cover the pixel outlines the shapes build, the key colour chosen against a line and a fill, and
 * how dragging a line end or a polygon point rewrites the placement. Placements come from Box,
 * with x and y as the centre, and styles come from Style; the polygon tests share one triangle
 * normalised by SetNormalizedPoints. The last test draws each shape in drawn_rows::Cases on its
 * key at twice the zoom, then checks that every pixel left off the key falls in the columns the
 * recorded rows name for its row of the halved image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "imaging/DrawnRows.h"
#include "page/model/SFigLine.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPoly.h"
#include "page/model/SFigRect.h"
#include "page/model/SObj.h"

namespace {

using page::Prop2DVal;
using page::PropSCVal;
using page::SPoint;
using platform::POINT;
constexpr double kPi = std::numbers::pi;

// Builds a placement whose x and y are the centre of the box, as every test below reads it; angle
// is in radians, and both angle and margin default to zero.
PropSCVal Box(double x, double y, double w, double h, double angle = 0, double margin = 0) {
  PropSCVal p;
  p.x = x, p.y = y, p.width = w, p.height = h, p.angle = angle, p.margin = margin;
  return p;
}

// Fill on means a given colour, off means none; path flags of 0 leave the path closed, which the
// open polyline case below relies on.
Prop2DVal Style(bool filled, int lineWidth = 3, int pathFlags = 0) {
  Prop2DVal v;
  v.fillColorMode = filled ? Prop2DVal::kColorGiven : Prop2DVal::kColorNone;
  v.lineWidth = lineWidth;
  v.pathFlags = pathFlags;
  return v;
}

// A triangle whose box is 100 × 100: apex at the top middle, base along the
// bottom edge.
page::SFigPoly Triangle() {
  page::SFigPoly poly;
  const std::vector<SPoint> points = {{50, 0}, {100, 100}, {0, 100}};
  // Rescales to a unit extent centred on zero, so the apex (50, 0) is stored as (0, -0.5) and the
  // base corners as (±0.5, 0.5).
  poly.SetNormalizedPoints(points);
  return poly;
}

// ---- hit tests ------------------------------------------------------------------

struct HitCase {
  // Each case names itself, gives a page point, says whether the shape is filled for it, and says
  // whether that point must hit.
  const char* what;
  SPoint point;
  bool filled;
  bool hit;
};

// One style is built per case from its fill, with the shared line width and path flags, and the
// failure message carries the shape's type id and the case name.
void RunHits(const page::SFig& fig, const PropSCVal& P, const std::vector<HitCase>& cases, int lineWidth = 3,
             int pathFlags = 0, double tolerance = 1) {
  for (const HitCase& c : cases)
    EXPECT_EQ(fig.HitTest(P, Style(c.filled, lineWidth, pathFlags), c.point, tolerance), c.hit)
        << "type " << fig.GetTypeId() << ": " << c.what;
}

TEST(VectorShapeHit, Rectangle) {
  // 100 × 60 less a margin of 10: the drawn box is 90 × 50 around (0, 0).
  const PropSCVal P = Box(0, 0, 100, 60, 0, 10);
  // The drawn edges lie at x = ±45 and y = ±25. With line width 3 and tolerance 1, a point 2
  // inside the left edge (-43) is on the band, but one 5 inside (-40) is not; -47 lies only in the
  // margin.
  RunHits(page::SFigRect(), P,
          {
              {"centre, filled", {0, 0}, true, true},
              {"centre, unfilled", {0, 0}, false, false},
              {"just inside the left edge, unfilled", {-43, 0}, false, true},
              {"just inside the bottom edge, unfilled", {10, 23}, false, true},
              {"beyond the band, unfilled", {-40, 0}, false, false},
              {"in the margin outside the drawn box", {-47, 0}, true, false},
              {"corner", {45, 25}, true, true},
          });
  // Turned a quarter: the long side now runs vertically.
  RunHits(page::SFigRect(), Box(0, 0, 100, 60, kPi / 2, 10),
          {{"along the turned long side", {0, 40}, true, true}, {"beyond the turned short side", {40, 0}, true, false}});
}

TEST(VectorShapeHit, Oval) {
  const PropSCVal P = Box(0, 0, 100, 60);  // semi-axes 50 and 30
  // The box corner (45, 27) is outside because (45/50)² + (27/30)² = 0.81 + 0.81 = 1.62, which is
  // more than 1.
  RunHits(page::SFigOval(), P,
          {
              {"centre, filled", {0, 0}, true, true},
              {"centre, unfilled", {0, 0}, false, false},
              {"on the ring, unfilled", {48, 0}, false, true},
              {"inside the ring, unfilled", {44, 0}, false, false},
              {"box corner outside the ellipse", {45, 27}, true, false},
              {"outside", {51, 0}, false, false},
          });
}

TEST(VectorShapeHit, ThinUnfilledOvalsHaveNoHole) {
  // Semi-axis 2 along y, narrower than the band of 3: no inner ellipse.
  const PropSCVal P = Box(0, 0, 100, 4);
  RunHits(page::SFigOval(), P, {{"centre of a thin oval", {0, 0}, false, true}, {"beyond it", {0, 3}, false, false}});
  // A box of no size at all is never hit.
  RunHits(page::SFigOval(), Box(0, 0, 0, 0), {{"an empty oval", {0, 0}, false, false}});
}

TEST(VectorShapeHit, WideToleranceWidensTheBand) {
  const PropSCVal P = Box(0, 0, 100, 60);
  // The left edge is at -50, so -45 is 5 inside it; with a line of 1, only the wider tolerance
  // reaches that far.
  RunHits(page::SFigRect(), P, {{"5 inside the edge, tolerance 3", {-45, 0}, false, true}}, 1, 0, 3);
  RunHits(page::SFigRect(), P, {{"5 inside the edge, tolerance 1", {-45, 0}, false, false}}, 1, 0, 1);
}

TEST(VectorShapeHit, Polygon) {
  const page::SFigPoly poly = Triangle();
  const PropSCVal P = Box(200, 100, 100, 100);  // drawn from (150, 50) to (250, 150)
  // The triangle's apex is at (200, 50) and its base runs along y = 150 from 150 to 250. At y = 70
  // the left slope is at x = 190, so 160 is outside; at y = 100 the slopes are at 175 and 225.
  RunHits(poly, P,
          {
              {"middle, filled", {200, 120}, true, true},
              {"middle, unfilled", {200, 120}, false, false},
              {"left of the slope, filled", {160, 70}, true, false},
              {"on the base, unfilled", {200, 149.5}, false, true},
              {"near the right slope, unfilled", {226, 100}, false, true},
              {"on the left slope (the closing segment), unfilled", {175, 100}, false, true},
          });
  // An open polyline has no closing segment.
  RunHits(poly, P,
          {{"on the missing closing segment", {175, 100}, false, false}, {"on the base", {200, 149.5}, false, true}}, 3,
          Prop2DVal::kPathOpen);
  // A wide stroke reaches further: half its width in whole pixels.
  RunHits(poly, P, {{"5.5 from the base, stroke 13", {200, 144.5}, false, true}}, 13);
  RunHits(poly, P, {{"5.5 from the base, stroke 11", {200, 144.5}, false, false}}, 11);
}

TEST(VectorShapeHit, LineUsesItsBox) {
  const page::SFigLine line;
  // A line's hit area is its whole box, here 5 either side of y = 0, so 4 is inside and 6 is
  // outside.
  RunHits(line, Box(0, 0, 100, 10), {{"inside the box", {30, 4}, false, true}, {"outside", {30, 6}, false, false}});
}

// ---- outlines ---------------------------------------------------------------------

TEST(VectorShapeOutline, RectangleCornersRunClockwiseAndCoverTheBox) {
  const page::SOutline outline = page::SFigRect().BuildOutline({50, 40}, {20, 10}, 0, 6, 0);
  EXPECT_EQ(outline.count, 4);
  // The corners span the centre less half the size to the centre plus half less one (50 − 10 = 40
  // to 50 + 10 − 1 = 59). Then come the first corner again and a point 3 along the first edge,
  // half of the 6 passed.
  EXPECT_EQ(outline.points,
            (std::vector<POINT>{{40, 35}, {59, 35}, {59, 44}, {40, 44}, {40, 35}, {43, 35}}));
  // A 1 × 1 box is one pixel: four identical corners.
  const page::SOutline pixel = page::SFigRect().BuildOutline({10, 10}, {1, 1}, 0, 1, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel.points[i], (POINT{9, 9}));
}

TEST(VectorShapeOutline, JoinPointStopsAtTheSecondCornerOfAShortEdge) {
  const page::SOutline outline = page::SFigRect().BuildOutline({0, 0}, {4, 4}, 0, 20, 0);
  // Half of 20 would pass the 3-pixel edge, so the join point is held at the edge's far corner.
  EXPECT_EQ(outline.points[5], outline.points[1]);
}

TEST(VectorShapeOutline, TurnedRectangleTurnsAboutTheCentre) {
  const page::SOutline outline = page::SFigRect().BuildOutline({100, 100}, {41, 21}, kPi / 2, 0, 0);
  // (-20.5, -10.5) turned a quarter is (10.5, -20.5).
  EXPECT_EQ(outline.points[0], (POINT{110, 79}));
}

TEST(VectorShapeOutline, OvalHasSixtyFourPointsAndRepeatsTwo) {
  const page::SOutline outline = page::SFigOval().BuildOutline({100, 50}, {82, 42}, 0, 3, 0);
  // Sixty-four points at equal steps: index 16 is a quarter of the way round, at the bottom, since
  // y runs down, and index 32 is half way. After them come the first two points again, as in the
  // rectangle.
  ASSERT_EQ(outline.count, 64);
  ASSERT_EQ(outline.points.size(), 66u);
  EXPECT_EQ(outline.points[0], (POINT{140, 50}));
  EXPECT_EQ(outline.points[16], (POINT{100, 70}));
  EXPECT_EQ(outline.points[32], (POINT{60, 50}));
  EXPECT_EQ(outline.points[64], outline.points[0]);
  EXPECT_EQ(outline.points[65], outline.points[1]);
}

TEST(VectorShapeOutline, PolygonNeedsTwoPoints) {
  page::SFigPoly poly;
  const std::vector<SPoint> one = {{5, 5}};
  poly.SetNormalizedPoints(one);
  // A single point builds nothing, with a count of 0 and no points.
  const page::SOutline none = poly.BuildOutline({0, 0}, {10, 10}, 0, 3, 0);
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(none.points.empty());

  const page::SOutline triangle = Triangle().BuildOutline({100, 100}, {50, 40}, 0, 4, 0);
  EXPECT_EQ(triangle.count, 3);
  // The normalised points scale by the size about the centre: the apex at y = -0.5 goes to 100 −
  // 20 = 80 and the base corners to 100 ± 25 at 120. After the apex repeats comes a point a little
  // along the first edge.
  EXPECT_EQ(triangle.points, (std::vector<POINT>{{100, 80}, {125, 120}, {75, 120}, {100, 80}, {101, 81}}));
}

// ---- the key colour -----------------------------------------------------------------

TEST(KeyColor, DiffersFromBothTheLineAndTheFill) {
  struct Case {
    platform::COLORREF line, fill, key;
  };
  // Every case fits taking the first of 0x000000, 0x010101 and 0x020202 that equals neither the
  // line nor the fill.
  const std::vector<Case> cases = {
      {0xFF0000, 0x00FF00, 0x000000}, {0x000000, 0xFFFFFF, 0x010101}, {0x000000, 0x010101, 0x020202},
      {0x010101, 0x000000, 0x020202}, {0x020202, 0x000000, 0x010101}, {0x020202, 0x010101, 0x000000},
  };
  for (const Case& c : cases) EXPECT_EQ(page::ChooseKeyColor(c.line, c.fill), c.key) << c.line << " " << c.fill;
}

// ---- special handles ------------------------------------------------------------------

TEST(LineHandles, DraggingAnEndRebuildsThePlacement) {
  page::SFigLine line;
  PropSCVal P = Box(50, 50, 100 + 4, 10, 0, 4);  // from (0, 50) to (100, 50)
  // The line's length is the width less its margin of 4, laid along the angle from the centre.
  line.MoveSpecialHandle(page::SFigLine::kEndHandle, {0, -50}, P);  // end straight above the start
  // The new centre is the midpoint of (0, 50) and (0, -50). The length is still 100, with the
  // margin added back, and pointing up on a page whose y runs down gives -π/2.
  EXPECT_NEAR(P.x, 0, 1e-12);
  EXPECT_NEAR(P.y, 0, 1e-12);
  EXPECT_NEAR(P.width, 100 + 4, 1e-12);
  EXPECT_NEAR(P.angle, -kPi / 2, 1e-12);
  EXPECT_EQ(P.height, 10);

  // Onto the other end: no length left, and the angle of a zero vector.
  line.MoveSpecialHandle(page::SFigLine::kStartHandle, {0, -50}, P);
  EXPECT_NEAR(P.width, 4, 1e-12);
  EXPECT_EQ(P.angle, 0);
}

TEST(PolygonHandles, EditingShowsOneHandlePerPoint) {
  page::SFigPoly poly = Triangle();
  const PropSCVal P = Box(200, 100, 100, 100);
  const std::span<page::SCtlp> plain = poly.GetHandles(P, Style(true), false);
  EXPECT_EQ(plain.size(), 9u);
  const std::span<page::SCtlp> editing = poly.GetHandles(P, Style(true), true);
  // With editing on, the nine plain handles stay but are hidden. One handle per point follows, in
  // point order and at the drawn positions: the apex (200, 50), then the base corners (250, 150)
  // and (150, 150).
  ASSERT_EQ(editing.size(), 12u);
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(editing[i].visible);
  EXPECT_EQ(editing[9].x, 200);
  EXPECT_EQ(editing[9].y, 50);
  EXPECT_EQ(editing[10].x, 250);
  EXPECT_EQ(editing[11].y, 150);
}

TEST(PolygonHandles, DraggingAPointRefitsTheBox) {
  page::SFigPoly poly = Triangle();
  PropSCVal P = Box(200, 100, 100 + 6, 100 + 6, 0, 6);  // drawn from (150, 50) to (250, 150)
  // Point handles are numbered from 9, so 9 is the apex.
  poly.MoveSpecialHandle(9, {200, 0}, P);  // the apex 50 higher
  // The points now span y = 0 to 150, so the centre moves to 75 and the height to 150 plus the
  // margin of 6; the width is unchanged.
  EXPECT_NEAR(P.x, 200, 1e-9);
  EXPECT_NEAR(P.y, 75, 1e-9);
  EXPECT_NEAR(P.width, 106, 1e-9);
  EXPECT_NEAR(P.height, 156, 1e-9);
  // The points stay normalised: the apex on the top edge, the base at the bottom.
  EXPECT_NEAR(poly.Points()[0].y, -0.5, 1e-12);
  EXPECT_NEAR(poly.Points()[1].y, 0.5, 1e-12);

  const PropSCVal before = P;
  // Handles run only from 9 to 11 for three points, so 12 leaves the placement as it was.
  poly.MoveSpecialHandle(12, {0, 0}, P);  // no such point
  EXPECT_EQ(P.y, before.y);
}

TEST(PolygonHandles, DraggingOnATurnedPolygonKeepsTheOtherPointsInPlace) {
  page::SFigPoly poly = Triangle();
  PropSCVal P = Box(0, 0, 100, 100, kPi / 2);
  const std::vector<SPoint> before = poly.GetControlPoints({P.x, P.y}, {P.width, P.height}, P.angle);
  // Handle 10 is the second point. The box is refitted about the turned placement, so only that
  // point moves on the page.
  poly.MoveSpecialHandle(10, {-80, 80}, P);
  const std::vector<SPoint> after = poly.GetControlPoints({P.x, P.y}, {P.width, P.height}, P.angle);
  EXPECT_NEAR(after[0].x, before[0].x, 1e-9);
  EXPECT_NEAR(after[0].y, before[0].y, 1e-9);
  EXPECT_NEAR(after[2].x, before[2].x, 1e-9);
  EXPECT_NEAR(after[2].y, before[2].y, 1e-9);
  EXPECT_NEAR(after[1].x, -80, 1e-9);
  EXPECT_NEAR(after[1].y, 80, 1e-9);
}

TEST(Polygon, SetNormalizedPointsCentresOnZeroWithUnitExtent) {
  page::SFigPoly poly;
  const std::vector<SPoint> drawn = {{10, 20}, {30, 20}, {30, 20}};  // flat: height 0 counts as 1
  // x spans 10 to 30, so each x maps to (x − 20) / 20; the y range of 0 is taken as 1, which
  // leaves every y at 0.
  poly.SetNormalizedPoints(drawn);
  EXPECT_EQ(poly.Points(), (std::vector<SPoint>{{-0.5, 0}, {0.5, 0}, {0.5, 0}}));
}

}  // namespace

// ---- where a drawing on its key reaches ----------------------------------------

namespace drawn_rows {

struct ShapeCase {
  const char* what;
  std::unique_ptr<page::SFig2D> fig;
  Prop2DVal style;
  double angle;
  // Passed as DrawVector's last argument.
  bool vectorOnly;
  // Compared with rows.Bounded() after drawing; only the two cases with arrowheads expect false.
  bool bounded;  // the shape names where it draws
};

std::unique_ptr<page::SFig2D> Poly(std::vector<SPoint> points) {
  auto poly = std::make_unique<page::SFigPoly>();
  poly->SetNormalizedPoints(points);
  return poly;
}

// Adds a line style and an arrow to Style; the names of the cases below say what each line style
// draws.
Prop2DVal Styled(bool filled, int lineWidth, int lineStyle = 0, int pathFlags = 0, int arrow = Prop2DVal::kArrowNone) {
  Prop2DVal v = Style(filled, lineWidth, pathFlags);
  v.lineStyle = lineStyle;
  v.arrow = arrow;
  return v;
}

std::vector<ShapeCase> Cases() {
  const std::vector<SPoint> dart = {{0, 30}, {20, 0}, {40, 30}, {20, 20}};
  const std::vector<SPoint> spike = {{0, 0}, {40, 14}, {0, 16}, {10, 30}};
  std::vector<ShapeCase> cases;
  cases.push_back({"turned rectangle", std::make_unique<page::SFigRect>(), Styled(true, 3), 0.2, false, true});
  cases.push_back({"its outline pass", std::make_unique<page::SFigRect>(), Styled(true, 3), 0.2, true, true});
  cases.push_back({"rectangle, wide dashed line", std::make_unique<page::SFigRect>(), Styled(false, 9, 9), 1.1, false,
                   true});
  cases.push_back({"oval", std::make_unique<page::SFigOval>(), Styled(true, 3), 0.7, false, true});
  cases.push_back({"oval, dotted", std::make_unique<page::SFigOval>(), Styled(true, 6, 10), 0, false, true});
  cases.push_back({"dart polygon", Poly(dart), Styled(true, 4), kPi / 12, false, true});
  cases.push_back({"spiked polygon, long mitres", Poly(spike), Styled(true, 5), 2.5, false, true});
  cases.push_back({"open curve without arrows", Poly(spike),
                   Styled(false, 6, 0, Prop2DVal::kPathOpen | Prop2DVal::kPathCurve), 0.3, false, true});
  cases.push_back({"open polyline with arrows", Poly(dart), Styled(false, 4, 0, Prop2DVal::kPathOpen,
                                                                   Prop2DVal::kArrowBoth), 0.4, false, false});
  cases.push_back({"line with an arrow", std::make_unique<page::SFigLine>(),
                   Styled(false, 4, 0, 0, Prop2DVal::kArrowEnd), 0.5, false, false});
  return cases;
}

}  // namespace drawn_rows

// A vector shape drawn twice its size on its key names the rows and
// columns it may reach there: the shrink reads only those, so every pixel
// it leaves other than the key must lie in them. Shapes with arrowheads,
// which reach past their outline, name none.
TEST(VectorShapeDrawing, EveryPixelDrawnOnTheKeyLiesWhereTheShapeSaysItDraws) {
  constexpr double kZoom = 600.0 / 72, kFactor = 2;
  for (drawn_rows::ShapeCase& c : drawn_rows::Cases()) {
    SCOPED_TRACE(c.what);
    // The margin the style needs is added to the 48 × 32 box before scaling, and it is passed on
    // in the draw size.
    const double margin = c.fig->GetDrawMargin(c.style);
    const double scale = kZoom * kFactor;
    page::SDrawSize size{(48 + margin) * scale, (32 + margin) * scale, c.angle, margin, scale, kZoom,
                         page::kDrawExport};
    const SPoint extent = c.fig->GetDrawExtent({size.width, size.height}, c.angle);
    // The picture is the extent of the turned box, rounded up, so a turned shape has room for
    // every corner.
    platform::Image picture(static_cast<int>(std::ceil(extent.x)), static_cast<int>(std::ceil(extent.y)), 32, true);
    // DrawVector reports here the key colour it filled the picture with; without it, no pixel
    // could be told from the key.
    std::optional<std::uint32_t> keyLeft;
    imaging::DrawnRows rows;
    rows.Start({picture.Width(), picture.Height()});
    size.keyLeft = &keyLeft;
    size.drawnRows = &rows;
    ASSERT_TRUE(c.fig->DrawVector(picture, size, c.style, c.vectorOnly));
    rows.Finish();
    ASSERT_TRUE(keyLeft.has_value());
    ASSERT_EQ(rows.Bounded(), c.bounded);
    // The reported key has no alpha, so the opaque alpha is added before whole words are compared.
    const std::uint32_t key = *keyLeft | 0xFF000000u;
    int drawn = 0, outside = 0;
    // Only the even part of the picture is read, so that each 2 × 2 block maps to one pixel (x/2,
    // y/2) of the halved image, whose row y/2 the recorded runs describe.
    for (int y = 0; y < picture.Height() / 2 * 2; ++y)
      for (int x = 0; x < picture.Width() / 2 * 2; ++x) {
        std::uint32_t word;
        std::memcpy(&word, picture.Row(y) + 4 * x, 4);
        if (word == key) continue;
        ++drawn;
        const imaging::ColumnRun run = rows.Columns(y / 2);
        // A drawn pixel counts as outside only for a bounded shape, and only when its halved
        // column falls outside the run first ≤ x/2 < end.
        if (c.bounded && !(x / 2 >= run.first && x / 2 < run.end)) ++outside;
      }
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(outside, 0);
  }
}
