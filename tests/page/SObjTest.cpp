/*
 * Tests SObj geometry and state: where the standard handles sit on a turned box and which anchor
 * each one scales about, hit tests whose tolerance is in screen pixels, the clip masks of panel
 * frames (including masks kept only for hits and masks made in the pixel blocks kept for large
 * pictures), the test for lying inside a rectangle, selection and point editing, kind checks, and
 * how line width and effects grow an object's margin. MakeObject places a shape centred on (x, y)
 * with a size and angle, and ExpectAt compares handle positions to within 1e-9. ProbeFig adds
 * handles of its own and records the editing switches, so the tests can check pose-only handles,
 * segment hits and the end of point editing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "page/model/SFigLine.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPoly.h"
#include "page/model/SFigRect.h"
#include "page/model/SFig3D.h"
#include "page/model/SObj.h"
#include "platform/process/Memory.h"
#include "platform/process/PixelBlocks.h"
#include "support/ResidentPeak.h"

namespace {

using page::SCtlp;
using page::SObj;
using page::SPoint;
// Angles are in radians; a positive quarter turn is clockwise on the screen.
constexpr double kPi = std::numbers::pi;

// A shape that records editing switches and offers a pose-only handle 9
// and a segment handle pair 10-11 (kind 5 draws a segment to the next).
class ProbeFig : public page::SFig {
 public:
  // One entry for each SetEditPointsMode call, holding its argument.
  std::vector<bool> editSwitches;
  // Copies the base shape's handles and then appends three more: one at (x + 1, y + 1), and a
  // kind-5 segment handle at (x - 30, y + 30) whose hidden partner is at (x - 10, y + 30). The hit
  // tests below expect these three at indexes 9, 10 and 11.
  std::span<SCtlp> GetHandles(const page::PropSCVal& P, const page::Prop2DVal& V, bool editing) override {
    page::SFig::GetHandles(P, V, editing);
    handles.assign(handles_.begin(), handles_.end());
    handles.push_back(SCtlp{true, true, P.x + 1, P.y + 1, 0});
    handles.push_back(SCtlp{true, false, P.x - 30, P.y + 30, 5});
    handles.push_back(SCtlp{false, false, P.x - 10, P.y + 30, 5});
    return handles;
  }
  void SetEditPointsMode(bool on) override { editSwitches.push_back(on); }
  // Owns the handles, so the returned span stays valid after the call returns.
  std::vector<SCtlp> handles;
};

// Placement x and y give the box's centre; the tests read them that way.
std::unique_ptr<SObj> MakeObject(std::unique_ptr<page::SFig> fig, double x, double y, double w, double h,
                                 double angle = 0) {
  auto object = std::make_unique<SObj>();
  object->SetFig(std::move(fig), true);
  object->placement.x = x, object->placement.y = y;
  object->placement.width = w, object->placement.height = h;
  object->placement.angle = angle;
  return object;
}

// The text names the case and handle when a position is off.
void ExpectAt(const SCtlp& h, SPoint at, const std::string& what) {
  EXPECT_NEAR(h.x, at.x, 1e-9) << what;
  EXPECT_NEAR(h.y, at.y, 1e-9) << what;
}

// ---- handles -----------------------------------------------------------------

TEST(SObjHandles, StandardHandlesSitOnTheTurnedBox) {
  // Corners are at 100 ± 20 and 50 ± 10. The rotation handle sits a quarter of the width right of
  // the centre and 15 / zoom below the bottom edge, turned with the box. At zoom 2 the local
  // offset is (10, 10 + 7.5), and a quarter turn maps (dx, dy) to (-dy, dx), which gives (-17.5,
  // 10) and so (82.5, 60).
  struct Case {
    double angle, zoom;
    SPoint expected[9];  // 0-3 corners, 4-7 edge middles, 8 rotation
  };
  // A 40 × 20 box centred on (100, 50).
  const std::vector<Case> cases = {
      {0, 1, {{80, 40}, {120, 40}, {80, 60}, {120, 60}, {80, 50}, {100, 40}, {120, 50}, {100, 60}, {110, 75}}},
      // Turned a quarter (clockwise on the screen); the rotation handle's
      // distance shrinks with the zoom.
      {kPi / 2, 2, {{110, 30}, {110, 70}, {90, 30}, {90, 70}, {100, 30}, {110, 50}, {100, 70}, {90, 50}, {82.5, 60}}},
      {kPi, 1, {{120, 60}, {80, 60}, {120, 40}, {80, 40}, {120, 50}, {100, 60}, {80, 50}, {100, 40}, {90, 25}}},
  };
  for (const Case& c : cases) {
    auto object = MakeObject(std::make_unique<page::SFigRect>(), 100, 50, 40, 20, c.angle);
    const std::span<SCtlp> handles = object->GetHandles(c.zoom);
    // A plain rectangle has exactly the nine standard handles, all visible.
    ASSERT_EQ(handles.size(), 9u);
    for (int i = 0; i < 9; ++i) {
      ExpectAt(handles[i], c.expected[i], "angle " + std::to_string(c.angle) + " handle " + std::to_string(i));
      EXPECT_TRUE(handles[i].visible);
    }
  }
}

TEST(SObjHandles, AFlatBoxStillGetsAFiniteRotationHandle) {
  // With height zero the handle still lands at a finite point, a quarter of the 40 width from the
  // centre, so at x = 10.
  auto object = MakeObject(std::make_unique<page::SFigRect>(), 0, 0, 40, 0);
  const SCtlp rotation = object->GetHandles(1)[page::kRotationHandle];
  EXPECT_TRUE(std::isfinite(rotation.x) && std::isfinite(rotation.y));
  EXPECT_NEAR(rotation.x, 10, 1e-9);
}

TEST(SObjHandles, AnchorsAreTheOppositeHandlesAndTheCentre) {
  auto object = MakeObject(std::make_unique<page::SFigRect>(), 100, 50, 40, 20, kPi / 2);
  struct Case {
    int handle;
    SPoint anchor;
    int axis;
  };
  // Each corner and edge middle scales about the handle opposite it, turned with the box: handle 0
  // about handle 3's (90, 70), and handle 4 about handle 6's (100, 70). The rotation handle turns
  // about the centre. The axis groups the corners as 0, the middles 4 and 6 as 1, and the middles
  // 5 and 7 as 2.
  const std::vector<Case> cases = {
      {0, {90, 70}, 0}, {1, {90, 30}, 0}, {3, {110, 30}, 0}, {4, {100, 70}, 1},
      {6, {100, 30}, 1}, {5, {90, 50}, 2}, {7, {110, 50}, 2}, {8, {100, 50}, 0},
  };
  for (const Case& c : cases) {
    const page::SHandleAnchor anchor = object->GetHandleAnchor(c.handle, 1);
    EXPECT_NEAR(anchor.point.x, c.anchor.x, 1e-9) << c.handle;
    EXPECT_NEAR(anchor.point.y, c.anchor.y, 1e-9) << c.handle;
    EXPECT_EQ(anchor.axis, c.axis) << c.handle;
  }
}

TEST(SObjHandles, LineEndsAreSpecialHandlesAnchoredAtTheOtherEnd) {
  // The width of 66 includes the 6 of margin, so the drawn line is 60 long; turned a quarter, it
  // runs from 30 above the centre to 30 below it.
  auto line = MakeObject(std::make_unique<page::SFigLine>(), 50, 50, 60 + 6, 10, kPi / 2);
  line->placement.margin = 6;
  const std::span<SCtlp> handles = line->GetHandles(1);
  ASSERT_EQ(handles.size(), 11u);
  // The eight box handles are hidden; rotation and the two ends stay visible.
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(handles[i].visible) << i;
  EXPECT_TRUE(handles[8].visible && handles[9].visible && handles[10].visible);
  ExpectAt(handles[9], {50, 20}, "start");
  ExpectAt(handles[10], {50, 80}, "end");
  // Dragging one end scales about the other end.
  EXPECT_NEAR(line->GetHandleAnchor(9, 1).point.y, 80, 1e-9);
  EXPECT_NEAR(line->GetHandleAnchor(10, 1).point.y, 20, 1e-9);
}

TEST(SObjHandles, AnchorOfAnObjectWithoutStandardHandlesIsABrokenInvariant) {
  class FewHandles : public page::SFig {
    std::span<SCtlp> GetHandles(const page::PropSCVal&, const page::Prop2DVal&, bool) override {
      // Returns only two handles, fewer than the nine standard ones that an anchor lookup needs.
      return std::span<SCtlp>(handles_).first(2);
    }
  };
  pagetest::ExpectedFatalThrows fatalThrows;
  auto object = MakeObject(std::make_unique<FewHandles>(), 0, 0, 10, 10);
  EXPECT_THROW(object->GetHandleAnchor(0, 1), pagetest::FatalThrows::Fatal);
}

// ---- hit tests -----------------------------------------------------------------

TEST(SObjHit, SelectedObjectsAreHitOnHandlesAndJustOutsideTheirBox) {
  auto object = MakeObject(std::make_unique<page::SFigRect>(), 100, 50, 40, 20);
  object->SetSelected(true);
  struct Case {
    SPoint point;
    double zoom;
    bool hit;
    int handle;
  };
  // A handle index of -1 means the point hit the object but no handle.
  const std::vector<Case> cases = {
      {{82, 41}, 1, true, 0},     // near the top-left corner
      {{110, 76}, 1, true, 8},    // the rotation handle
      {{90, 38}, 1, true, -1},    // 2 px above the top edge: the outline
      {{90, 36.5}, 1, false, -1}, // 3.5 px above
      {{90, 38.6}, 2, true, -1},  // 1.4 screen px at zoom 2
      {{90, 38}, 2, false, -1},   // 4 screen px at zoom 2
      {{95, 50}, 1, true, -1},    // inside
  };
  for (const Case& c : cases) {
    const page::SObjHit hit = object->HitTest(c.point, c.zoom, nullptr, 0);
    EXPECT_EQ(hit.hit, c.hit) << c.point.x << "," << c.point.y << " zoom " << c.zoom;
    EXPECT_EQ(hit.handle, c.handle) << c.point.x << "," << c.point.y << " zoom " << c.zoom;
  }
  object->SetSelected(false);
  // Unselected, the same point 2 units above the edge misses.
  EXPECT_FALSE(object->HitTest({90, 38}, 1, nullptr, 0).hit) << "only selected objects have the outline band";
}

TEST(SObjHit, PoseHandlesCountOnlyForPoseToolsAndSegmentsHitAlongTheirLength) {
  auto object = MakeObject(std::make_unique<ProbeFig>(), 100, 50, 40, 20);
  object->SetSelected(true);
  // The last argument selects the tool; handle 9 counts only for tools 13 and 14.
  EXPECT_EQ(object->HitTest({101, 51}, 1, nullptr, 0).handle, -1);
  EXPECT_EQ(object->HitTest({101, 51}, 1, nullptr, 13).handle, 9);
  EXPECT_EQ(object->HitTest({101, 51}, 1, nullptr, 14).handle, 9);
  // Handle 10 is a segment to the hidden handle 11.
  EXPECT_EQ(object->HitTest({80, 83}, 1, nullptr, 0).handle, 10);
  EXPECT_FALSE(object->HitTest({80, 86}, 1, nullptr, 0).hit);
}

TEST(SObjHit, GroupsAndUnhittableObjectsAreNeverHit) {
  auto object = MakeObject(std::make_unique<page::SFigRect>(), 0, 0, 10, 10);
  // Either flag blocks hits and inside tests even while the object is selected.
  for (const std::uint32_t flag : {page::kObjGroup, page::kObjNoHit}) {
    object->flags = flag | page::kObjSelected;
    EXPECT_FALSE(object->HitTest({0, 0}, 1, nullptr, 0).hit) << flag;
    EXPECT_FALSE(object->IsInsideRect({-100, -100}, {100, 100})) << flag;
  }
}

TEST(SObjHit, PanelFrameMembersAreHitOnlyWhereTheMaskIsSet) {
  page::STrim clip;
  clip.isFrame = true;
  // An 8-bit mask 20 × 10; each nonzero pixel allows hits.
  ASSERT_TRUE(clip.mask.Create(20, 10, 8));
  for (int y = 0; y < 10; ++y)
    for (int x = 10; x < 20; ++x) clip.mask.SetIndex(x, y, 255);  // right half only
  // Mask pixel (0, 0) sits at page (90, 45), so the set half covers page x 100 to 110.
  clip.maskOriginX = 90, clip.maskOriginY = 45;                    // page (90..110, 45..55) at zoom 1
  auto member = MakeObject(std::make_unique<page::SFigRect>(), 100, 50, 40, 20);
  EXPECT_TRUE(member->HitTest({105, 50}, 1, &clip, 0).hit);
  EXPECT_FALSE(member->HitTest({95, 50}, 1, &clip, 0).hit);
  // The point at x 115 lies within the box, which spans 80 to 120, but beyond the mask, so it
  // misses.
  EXPECT_FALSE(member->HitTest({115, 50}, 1, &clip, 0).hit) << "outside the mask image";
  // Without a clip, the same point inside the box hits.
  EXPECT_TRUE(member->HitTest({95, 50}, 1, nullptr, 0).hit);
}

// Once a frame keeps only what hits need, every pixel answers as its mask
// did: runs of every length from a byte to a whole row, starting and ending
// on and off eight-byte steps, at the row's ends, values other than 255,
// empty rows, and widths not a multiple of eight.
TEST(SObjHit, AFrameKeptForHitsAnswersEveryPixelAsItsMask) {
  for (const int width : {1, 7, 8, 9, 31, 64, 77}) {
    SCOPED_TRACE(width);
    constexpr int kHeight = 9;
    page::STrim clip;
    clip.isFrame = true;
    ASSERT_TRUE(clip.mask.Create(width, kHeight, 8));
    // The seed is varied per width, so each width gets its own pattern in the rows not fixed
    // below.
    unsigned seed = static_cast<unsigned>(width) * 2654435761u;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < width; ++x) {
        seed = seed * 1103515245u + 12345u;
        std::uint8_t value = 0;
        if (y == 1) value = 255;                                  // a whole row
        else if (y == 3) value = 0;                               // an empty row
        else if (y == 5) value = x >= 8 && x < width - 1 ? 1 : 0;  // one long run, a faint value
        else if (y != 7) value = (seed >> 16) % 4 != 0 ? 0 : static_cast<std::uint8_t>(1 + (seed >> 20) % 255);
        else value = (x / 3 + x / 11) % 2 != 0 ? 200 : 0;         // runs of a few bytes
        clip.mask.SetIndex(x, y, value);
      }
    // A copy made before KeepForHits drops the mask image, so each pixel can still be checked
    // against it afterwards.
    const platform::Image before(clip.mask);
    clip.maskOriginX = 30, clip.maskOriginY = 12;
    clip.KeepForHits();
    ASSERT_TRUE(clip.mask.IsNull());
    // The loops run one pixel past every side, and those border points must answer false.
    for (int y = -1; y <= kHeight; ++y)
      for (int x = -1; x <= width; ++x) {
        const bool inside = x >= 0 && y >= 0 && x < width && y < kHeight;
        const bool set = inside && before.GetIndex(x, y) != 0;
        // Each probe is the pixel's centre, offset by the mask origin.
        ASSERT_EQ(clip.MaskAllowsPoint({30 + x + 0.5, 12 + y + 0.5}, 1), set) << x << "," << y;
      }
  }
}

// A large mask on the screen is made in the blocks kept for large pictures
// and goes back to them once its members are drawn: the next drawing's
// mask, a scroll taller, is made in the same memory, written already (the
// heap would map fresh pages for each new size). A small one, and one off
// the screen, stay off them. Every mask holds the alphas of what was kept.
TEST(SObjHit, ALargeMaskOnTheScreenIsMadeInTheBlocksKeptForLargePictures) {
  // Freed memory is returned before and after, so the counts of kept blocks start from a settled
  // state.
  platform::ReturnFreeMemory();
  platform::PixelBlockShare share;
  // Sets the share to four pixel granules for this test.
  share.Set(4 * platform::kPixelGranule);
  const platform::RECT window{0, 0, 1280, 1024};
  // A 32-bit picture whose alpha byte, the fourth of each pixel, is (7x + 3y) mod 256, so every
  // mask value can be checked.
  const auto drawn = [](int width, int height) {
    platform::Image picture(width, height, 32, true);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) picture.Row(y)[x * 4 + 3] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
    return picture;
  };
  // The mask must match the picture's size and hold its alpha at each pixel.
  const auto expectAlphas = [](const page::STrim& clip, const platform::Image& picture) {
    ASSERT_EQ(clip.mask.Width(), picture.Width());
    ASSERT_EQ(clip.mask.Height(), picture.Height());
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x)
        ASSERT_EQ(clip.mask.GetIndex(x, y), picture.Row(y)[x * 4 + 3]) << x << "," << y;
  };
  // The pictures (large ones themselves) made before any mask.
  const platform::Image first = drawn(700, 500), taller = drawn(700, 548), small = drawn(200, 100);
  page::STrim clip;
  clip.isFrame = true;
  // The measure of kept blocks before any mask is made.
  const std::size_t before = platform::PixelBlocksKept().bytes;
  // A non-null window means the picture is on the screen; the test expects 0 from a mask made
  // without error.
  ASSERT_EQ(clip.MakeMask(first, {0, 0}, &window, nullptr), 0);
  expectAlphas(clip, first);
  // The mask's memory is remembered, so the next mask can be checked to reuse it.
  const std::uint8_t* memory = clip.mask.Bits();
  clip.KeepForHits();
  if (testsupport::kPixelBlocksKept) {
    // KeepForHits gives the mask's block back, one granule more than before.
    EXPECT_EQ(platform::PixelBlocksKept().bytes, before + platform::kPixelGranule) << "its block given back";
  }
  // The taller mask is made in the block just given back, so the count falls back to before.
  ASSERT_EQ(clip.MakeMask(taller, {0, 0}, &window, nullptr), 0);
  expectAlphas(clip, taller);
  if (testsupport::kPixelBlocksKept) {
    EXPECT_EQ(clip.mask.Bits(), memory) << "the block given back";
    EXPECT_EQ(platform::PixelBlocksKept().bytes, before);
  }
  clip.KeepForHits();
  // A small picture on the screen and a large one off it (null window) neither take a block nor
  // give one back.
  for (const bool onScreen : {true, false}) {
    SCOPED_TRACE(onScreen);
    const std::size_t kept = platform::PixelBlocksKept().bytes;
    const platform::Image& picture = onScreen ? small : first;
    ASSERT_EQ(clip.MakeMask(picture, {0, 0}, onScreen ? &window : nullptr, nullptr), 0);
    expectAlphas(clip, picture);
    EXPECT_EQ(platform::PixelBlocksKept().bytes, kept) << "no block taken";
    clip.KeepForHits();
    EXPECT_EQ(platform::PixelBlocksKept().bytes, kept) << "none given back";
  }
  platform::ReturnFreeMemory();
}

TEST(SObj, InsideRectNeedsAllFourTurnedCorners) {
  // Turned 45°, the 20 × 20 square's corners lie 10√2 ≈ 14.142 from the centre, which is beyond
  // ±10 but within ±14.15.
  auto object = MakeObject(std::make_unique<page::SFigRect>(), 0, 0, 20, 20, kPi / 4);
  EXPECT_FALSE(object->IsInsideRect({-10, -10}, {10, 10}));
  EXPECT_TRUE(object->IsInsideRect({-14.15, -14.15}, {14.15, 14.15}));
}

// ---- state -----------------------------------------------------------------------

TEST(SObj, DeselectingEndsPointEditing) {
  auto probe = std::make_unique<ProbeFig>();
  ProbeFig* fig = probe.get();
  auto object = MakeObject(std::move(probe), 0, 0, 10, 10);
  object->flags = page::kObjSelected | page::kObjEditing;
  // Deselecting clears both the selected and the editing flags and switches point editing off
  // once.
  object->SetSelected(false);
  EXPECT_EQ(object->flags, 0u);
  EXPECT_EQ(fig->editSwitches, std::vector<bool>{false});
  // A second deselect finds editing already off and does not switch it again.
  object->SetSelected(false);
  EXPECT_EQ(fig->editSwitches.size(), 1u);
}

TEST(SObj, IsKindTreatsTheVectorShapesAsTwoD) {
  struct Case {
    std::unique_ptr<page::SFig> fig;
    bool is2D;
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<page::SFigRect>(), true});
  cases.push_back({std::make_unique<page::SFigOval>(), true});
  cases.push_back({std::make_unique<page::SFigLine>(), true});
  cases.push_back({std::make_unique<page::SFigPoly>(), true});
  cases.push_back({std::make_unique<page::SFig2D>(), true});
  cases.push_back({std::make_unique<page::SFig>(), false});
  // Each shape is also its own kind, checked with its own type id.
  for (Case& c : cases) {
    const int type = c.fig->GetTypeId();
    auto object = MakeObject(std::move(c.fig), 0, 0, 1, 1);
    EXPECT_EQ(object->IsKind(page::kFig2D), c.is2D) << type;
    EXPECT_TRUE(object->IsKind(type));
  }
}

TEST(SObj, FlagsAndFrameStateFollowEachOther) {
  SObj object;
  // Setting the frame bit also sets the frame state, and the synced flags take the frame bit from
  // that state.
  object.SetFlagsAll(page::kObjFrame | page::kObjContainer);
  EXPECT_TRUE(object.IsFrame());
  object.frame.isFrame = false;
  EXPECT_EQ(object.GetFlagsSynced(), page::kObjContainer);
}

TEST(SObjHandles, AKeptFigureScalesOnlyInProportionAndHasNoPoints) {
  auto kept = std::make_unique<page::SFig3D>();
  // Keeps the figure in its stored form, with a four-byte payload and the text "scene".
  kept->KeepAsStored(std::string(4, '\0'), "scene");
  auto object = MakeObject(std::move(kept), 50, 50, 40, 20);
  object->props2D.pathFlags = page::Prop2DVal::kPathEditable;
  const std::span<SCtlp> handles = object->GetHandles(1);
  ASSERT_EQ(handles.size(), 9u);
  // Only the corners and the rotation handle show; the edge middles, which would stretch the box,
  // are hidden.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(handles[i].visible, i < 4 || i == 8) << "handle " << i;
  EXPECT_FALSE(object->CanStretch());
  // Points stay uneditable although pathFlags marks the path editable.
  EXPECT_FALSE(object->CanEditPoints());
  EXPECT_FALSE(object->CanConvertToPicture());
}

// ---- margins ---------------------------------------------------------------------

TEST(SObjMargin, WiderLinesGrowTheBoxAndKeepTheDrawnShape) {
  struct Case {
    const char* name;
    std::unique_ptr<page::SFig> fig;
    int arrow;
    double growth;
  };
  std::vector<Case> cases;
  // Growth is the change in line width, 4, for most shapes, and three times it, 12, for the arrow
  // line and the polygon.
  cases.push_back({"rectangle", std::make_unique<page::SFigRect>(), 1, 4});
  cases.push_back({"oval", std::make_unique<page::SFigOval>(), 1, 4});
  cases.push_back({"line", std::make_unique<page::SFigLine>(), 1, 4});
  cases.push_back({"arrow line", std::make_unique<page::SFigLine>(), 2, 12});
  cases.push_back({"polygon", std::make_unique<page::SFigPoly>(), 1, 12});
  for (Case& c : cases) {
    auto object = MakeObject(std::move(c.fig), 0, 0, 100, 50);
    page::Prop2DVal v;
    v.lineWidth = 1;
    v.arrow = c.arrow;
    // Width 1 sets the baseline box and margin before the change is measured.
    object->ApplyProp2D(v, false);
    const double width = object->placement.width;
    const double height = object->placement.height;
    const double drawnWidth = width - object->placement.margin;
    v.lineWidth = 5;
    object->ApplyProp2D(v, false);
    EXPECT_EQ(object->placement.width - width, c.growth) << c.name;
    EXPECT_EQ(object->placement.height - height, c.growth) << c.name;
    // The margin takes up all the growth, so the width less the margin, which is the drawn shape,
    // is unchanged.
    EXPECT_EQ(object->placement.width - object->placement.margin, drawnWidth) << c.name;
  }
}

TEST(SObjMargin, ShadowAndBlurMakeRoomButOutlineMarkersDoNot) {
  page::SFigRect rect;
  page::Prop2DVal v;  // automatic width: 3
  EXPECT_EQ(rect.GetDrawMargin(v), 3);
  v.wholeBlur = 2;
  v.effectBlur = 4;
  // The wholeBlur of 2 and effectBlur of 4 add 12 together.
  EXPECT_EQ(rect.GetDrawMargin(v), 3 + 12) << "effect off: blur and shadow width count";
  v.effectColorMode = 0;
  v.effectX = -7;
  v.effectY = 5;
  // The offset (-7, 5) with colour mode 0 adds a further 14.
  EXPECT_EQ(rect.GetDrawMargin(v), 3 + 12 + 14);
  v.effectBlur = -1;  // an outline
  // With the outline setting of -1, the 12 from the blur becomes 4, and the 14 for the offset
  // stays.
  EXPECT_EQ(rect.GetDrawMargin(v), 3 + 4 + 14);
}

}  // namespace
