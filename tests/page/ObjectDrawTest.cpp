/*
 * Tests how single page objects draw onto a white 100 × 60 image. Shape builds an object centred
 * on (50, 30) and applies its values through ApplyProp2D. The fixture's Draw sets every scale of a
 * PageTransform to the zoom and passes one SDrawBuffers to each draw in a test. Pixels are read
 * back as COLORREF, alone or as the set of colours along row 30, which crosses each shape's
 * centre. Frames are drawn first so that their mask can be passed as the clip when their members
 * are drawn.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "PageTestSupport.h"
#include "page/model/SFig3D.h"
#include "page/model/SFigLine.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigRect.h"
#include "page/model/SObj.h"
#include "platform/drawing/Dc.h"

namespace {

using page::Prop2DVal;
using page::SObj;
using platform::Bgra;
using platform::COLORREF;
using platform::Image;

// Colours run blue, green, red from the high byte to the low, so red sits in the lowest byte; At
// returns pixels in this same layout.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kWhite = 0xFFFFFF;

// An opaque white page of 100 × 60 to draw on.
Image WhitePage() {
  // The page is filled white so that an untouched pixel reads as kWhite and a whole page can be
  // compared byte for byte with a fresh WhitePage.
  Image page(100, 60, 32);
  page.Fill(Bgra::FromColorRef(kWhite));
  return page;
}

COLORREF At(const Image& image, int x, int y) { return image.GetBgra(x, y).ToColorRef(); }

// The colours met along a row.
std::set<COLORREF> RowColours(const Image& image, int y) {
  std::set<COLORREF> colours;
  // A set hides how many pixels had each colour and keeps only which colours met the row, so one
  // stray blended or key colour anywhere along it makes the set differ.
  for (int x = 0; x < image.Width(); ++x) colours.insert(At(image, x, y));
  return colours;
}

// A shape centred on (50, 30) whose drawn box is w × h: the values are
// applied in full, so the margin makes room for them.
std::unique_ptr<SObj> Shape(std::unique_ptr<page::SFig> fig, double w, double h, const Prop2DVal& values) {
  auto object = std::make_unique<SObj>();
  object->SetFig(std::move(fig), true);
  object->placement.x = 50, object->placement.y = 30;
  object->placement.width = w, object->placement.height = h;
  object->ApplyProp2D(values, false);
  return object;
}

// These tests take an edgeQuality of 1 to give hard edges: the supersampling test raises it to 2
// and then expects blended pixels on the row.
Prop2DVal Colours(COLORREF line, COLORREF fill, int lineWidth = 2) {
  Prop2DVal v;
  v.lineColor = line, v.fillColor = fill, v.lineWidth = lineWidth;
  v.edgeQuality = 1;
  return v;
}

class ObjectDrawTest : public ::testing::Test {
 protected:
  // Every test gets a new fixture, so buffers_ carries over only between draws within the same
  // test, as in the frame tests that draw several times onto one page.
  int Draw(SObj& object, Image& target, const page::STrim* clip = nullptr, bool vectorOnly = false, double zoom = 1) {
    page::PageTransform transform;
    transform.scale = transform.scaleX = transform.scaleY = zoom;
    return object.Draw(&target, transform, clip, vectorOnly, buffers_);
  }
  page::SDrawBuffers buffers_;
};

// ---- vector shapes -------------------------------------------------------------

TEST_F(ObjectDrawTest, ShapesKeepExactColoursOnATransparentGround) {
  for (const bool oval : {false, true}) {
    std::unique_ptr<page::SFig> fig;
    if (oval)
      fig = std::make_unique<page::SFigOval>();
    else
      fig = std::make_unique<page::SFigRect>();
    auto object = Shape(std::move(fig), 40, 20, Colours(kRed, kGreen));
    Image page = WhitePage();
    ASSERT_EQ(Draw(*object, page), 0);
    EXPECT_EQ(At(page, 50, 30), kGreen) << oval;
    // Both sides of the shape cross row 30, so the row meets white, then the red line, then the
    // green fill and back again.
    EXPECT_EQ(RowColours(page, 30), (std::set<COLORREF>{kWhite, kRed, kGreen})) << "no key colour shows: " << oval;
    EXPECT_EQ(At(page, 50, 5), kWhite) << oval;
    EXPECT_EQ(At(page, 5, 30), kWhite) << oval;
  }
}

TEST_F(ObjectDrawTest, NeitherLineNorFillVanishesIntoTheKeyColour) {
  struct Case {
    COLORREF line, fill;
  };
  // Black fill with a 0x020202 line would lose the line to a key chosen
  // from the line alone; a 0x010101 fill with a black line keeps its fill.
  for (const Case c : {Case{0x020202, 0x000000}, Case{0x000000, 0x010101}, Case{0x010101, 0x020202}}) {
    auto object = Shape(std::make_unique<page::SFigRect>(), 40, 20, Colours(c.line, c.fill, 3));
    Image page = WhitePage();
    ASSERT_EQ(Draw(*object, page), 0);
    EXPECT_EQ(RowColours(page, 30), (std::set<COLORREF>{kWhite, c.line, c.fill})) << c.line << " on " << c.fill;
  }
}

TEST_F(ObjectDrawTest, SupersamplingSoftensOnlyTheEdges) {
  Prop2DVal v = Colours(kRed, kGreen);
  v.edgeQuality = 2;
  v.lineColorMode = Prop2DVal::kColorNone;
  auto object = Shape(std::make_unique<page::SFigOval>(), 40, 20, v);
  Image page = WhitePage();
  ASSERT_EQ(Draw(*object, page), 0);
  EXPECT_EQ(At(page, 50, 30), kGreen);
  EXPECT_EQ(At(page, 2, 2), kWhite);
  // With the line turned off, hard edges would leave only white and green on this row; any third
  // colour has to be a green-white blend at the oval's edge.
  EXPECT_GT(RowColours(page, 30).size(), 2u) << "edge pixels mix green and white";
}

TEST_F(ObjectDrawTest, NothingIsDrawnForHiddenEmptyOrInvisibleObjects) {
  const Image blank = WhitePage();
  auto hidden = Shape(std::make_unique<page::SFigRect>(), 40, 20, Colours(kRed, kGreen));
  hidden->flags = page::kObjHidden;
  auto flat = Shape(std::make_unique<page::SFigRect>(), 40, 20, Colours(kRed, kGreen));
  flat->placement.width = 0;
  Prop2DVal none = Colours(kRed, kGreen);
  none.lineColorMode = none.fillColorMode = Prop2DVal::kColorNone;
  auto invisible = Shape(std::make_unique<page::SFigRect>(), 40, 20, none);
  for (SObj* object : {hidden.get(), flat.get(), invisible.get()}) {
    Image page = WhitePage();
    // Each of the three cases has to return 0 and still leave every byte as blank has it.
    EXPECT_EQ(Draw(*object, page), 0);
    EXPECT_TRUE(std::equal(page.Bits(), page.Bits() + page.SizeBytes(), blank.Bits()));
  }
}

TEST_F(ObjectDrawTest, OpacityAndShadowFollowTheValues) {
  Prop2DVal half = Colours(kRed, kGreen);
  half.lineColorMode = Prop2DVal::kColorNone;
  // Half opacity over white keeps green at 255 in both images, while red and blue land halfway
  // between 255 and 0, which is 127.5, so the check allows 128 ± 1.
  half.opacity = 50;
  auto faint = Shape(std::make_unique<page::SFigRect>(), 20, 20, half);
  Image page = WhitePage();
  ASSERT_EQ(Draw(*faint, page), 0);
  const Bgra mixed = page.GetBgra(50, 30);
  EXPECT_EQ(mixed.g, 255);
  EXPECT_NEAR(mixed.r, 128, 1);
  EXPECT_NEAR(mixed.b, 128, 1);

  Prop2DVal shadow = Colours(kRed, kGreen);
  shadow.lineColorMode = Prop2DVal::kColorNone;
  // The 20 × 20 shape covers x 40–60 and y 20–40, and its shadow moved 5 covers x 45–65 and y
  // 25–45. So (62, 35) lies in the shadow alone, and (38, 30) lies left of both.
  shadow.effectColorMode = 0, shadow.effectColor = kBlue, shadow.effectX = shadow.effectY = 5, shadow.effectBlur = 0;
  auto shaded = Shape(std::make_unique<page::SFigRect>(), 20, 20, shadow);
  Image page2 = WhitePage();
  ASSERT_EQ(Draw(*shaded, page2), 0);
  EXPECT_EQ(At(page2, 50, 30), kGreen);
  EXPECT_EQ(At(page2, 62, 35), kBlue) << "the shadow 5 down and right of the shape";
  EXPECT_EQ(At(page2, 38, 30), kWhite);
}

// ---- panel frames ------------------------------------------------------------------

TEST_F(ObjectDrawTest, PanelFrameClipsItsMembersToItsFilledOutline) {
  Prop2DVal outline = Colours(kRed, kWhite);
  outline.fillColorMode = Prop2DVal::kColorNone;
  auto frame = Shape(std::make_unique<page::SFigRect>(), 40, 20, outline);
  frame->SetFlagsAll(page::kObjContainer | page::kObjFrame);
  auto member = Shape(std::make_unique<page::SFigRect>(), 90, 50, Colours(kBlue, kBlue));
  // The member is 90 × 50 and the frame only 40 × 20 (x 30–70, y 20–40), so pixels of the member
  // that fall outside the frame, such as (10, 30) and (50, 8), show whether the clip took effect.
  member->parentId = frame->id;

  Image page = WhitePage();
  const Image blank = WhitePage();
  ASSERT_EQ(Draw(*frame, page), 0);
  EXPECT_TRUE(std::equal(page.Bits(), page.Bits() + page.SizeBytes(), blank.Bits()))
      << "a frame without fill keeps its mask and leaves its line to the outline pass";
  ASSERT_FALSE(frame->frame.mask.IsNull());

  ASSERT_EQ(Draw(*member, page, &frame->frame), 0);
  EXPECT_EQ(At(page, 50, 30), kBlue);
  EXPECT_EQ(At(page, 10, 30), kWhite) << "outside the frame";
  EXPECT_EQ(At(page, 50, 8), kWhite) << "outside the frame";

  // Drawing with vectorOnly set adds the frame's red line over the member already drawn and leaves
  // the blue inside as it is.
  ASSERT_EQ(Draw(*frame, page, nullptr, true), 0);  // the outline pass
  EXPECT_EQ(RowColours(page, 30), (std::set<COLORREF>{kWhite, kRed, kBlue}));
  EXPECT_EQ(At(page, 50, 30), kBlue) << "the outline pass does not fill";

  // The frame's mask limits hit testing as well as drawing, so a point on the member but outside
  // the frame misses.
  EXPECT_TRUE(member->HitTest({50, 30}, 1, &frame->frame, 0).hit);
  EXPECT_FALSE(member->HitTest({10, 30}, 1, &frame->frame, 0).hit);
}

TEST_F(ObjectDrawTest, FrameThatKeepsNoMaskDrawsAsItIsAndClipsNothing) {
  Prop2DVal outline = Colours(kRed, kWhite);
  outline.fillColorMode = Prop2DVal::kColorNone;
  auto frame = Shape(std::make_unique<page::SFigRect>(), 40, 20, outline);
  frame->SetFlagsAll(page::kObjContainer | page::kObjFrame | page::kObjFrameNoClip);
  Image page = WhitePage();
  ASSERT_EQ(Draw(*frame, page), 0);
  EXPECT_TRUE(frame->frame.mask.IsNull());
  EXPECT_EQ(RowColours(page, 30), (std::set<COLORREF>{kWhite, kRed})) << "its line, and no fill";
}

TEST_F(ObjectDrawTest, NestedFrameMaskIsCutByTheOuterOne) {
  Prop2DVal v = Colours(kRed, kWhite);
  auto outer = Shape(std::make_unique<page::SFigRect>(), 40, 40, v);
  outer->SetFlagsAll(page::kObjContainer | page::kObjFrame);
  auto inner = Shape(std::make_unique<page::SFigRect>(), 40, 40, v);
  // The outer frame covers x 30–70 and the inner one x 50–90. (65, 30) is inside both, and (85,
  // 30) is inside only the inner frame.
  inner->placement.x = 70;  // overlaps the outer frame's right half
  inner->SetFlagsAll(page::kObjContainer | page::kObjFrame);
  Image page = WhitePage();
  ASSERT_EQ(Draw(*outer, page), 0);
  ASSERT_EQ(Draw(*inner, page, &outer->frame), 0);
  EXPECT_TRUE(inner->frame.MaskAllowsPoint({65, 30}, 1));
  EXPECT_FALSE(inner->frame.MaskAllowsPoint({85, 30}, 1)) << "inside the inner frame but outside the outer";
}

// ---- marks and stand-ins -------------------------------------------------------------

TEST_F(ObjectDrawTest, HandlesAreMarkedAroundTheirPoints) {
  auto object = Shape(std::make_unique<page::SFigRect>(), 40, 20, Colours(kRed, kGreen));
  // With the box corners at (30, 20) and (70, 40), a corner mark's frame runs through (27, 20),
  // and (40, 20) lies on the top edge.
  object->placement.width = 40, object->placement.height = 20;  // box corners at (30, 20) and (70, 40)
  object->SetSelected(true);
  Image page = WhitePage();
  page.Fill(Bgra::FromColorRef(0x404040));
  platform::Dc dc(page);
  object->DrawHandles(dc, page::PageTransform(), 0, 0);
  // 0x00FE00 is one step off kGreen, so the mark's colour differs from a green fill.
  EXPECT_EQ(At(page, 27, 20), 0x00FE00u) << "the corner mark's frame";
  EXPECT_EQ(At(page, 30, 20), kWhite) << "inside the corner mark";
  EXPECT_EQ(At(page, 40, 20), 0x00FE00u) << "the box's top edge";
  // The rotation mark: 15 below the bottom edge, three quarters along it.
  EXPECT_EQ(At(page, 60, 55), kWhite) << "inside the rotation mark";
  EXPECT_EQ(At(page, 56, 55), 0x00FE00u) << "the rotation mark's rim";
  // The ground colour 0x404040 was painted before the handles, so it still shows here in the gap
  // between the bottom edge at y 40 and the rotation mark centred at y 55.
  EXPECT_EQ(At(page, 60, 45), 0x404040u) << "between the edge and the rotation mark";
}

TEST_F(ObjectDrawTest, KeptShapesStandInAsAGreyBox) {
  auto object = std::make_unique<SObj>();
  auto kept = std::make_unique<page::SFig3D>();
  kept->KeepAsStored(std::string(4, '\0'), "a scene that cannot be read");
  object->SetFig(std::move(kept), true);
  object->placement.x = 50, object->placement.y = 30, object->placement.width = 40, object->placement.height = 20;
  object->props2D.edgeQuality = 1;
  Image page = WhitePage();
  ASSERT_EQ(Draw(*object, page), 0);
  EXPECT_EQ(RowColours(page, 30), (std::set<COLORREF>{kWhite, 0x808080}));
  EXPECT_EQ(At(page, 50, 30), kWhite);
}

}  // namespace
