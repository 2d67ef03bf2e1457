/*
 * Checks the stored layouts and behaviour of the page property records: the 2D drawing values, the
 * camera, the light, the placement and the grid. Each record's Write is compared with bytes built
 * by LeBytes, and Read is fed hand-built bytes, including tail blocks of varying length, to show
 * what is taken, what keeps its earlier value and what is skipped. Further tests cover the mask
 * that marks which fields a copy or apply touches, the range limits put on stored values, and the
 * style presets of the 2D and light records, with IsStylePreset recognising what ApplyStylePreset
 * produced.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PageTestSupport.h"
#include "page/PnFile.h"
#include "page/PropVal.h"
#include "page/SFigRect.h"
#include "page/SGridInfo.h"
#include "page/SObj.h"
#include "support/TempDir.h"

namespace {

using page::PnFile;
using page::Prop2DVal;
using page::Prop3DVal;
using page::PropLTVal;
using page::PropSCVal;
using pagetest::Bytes;
using pagetest::LeBytes;

// Written writes one record through PnFile and returns the file's bytes; ReadInto reads one record
// and returns BytesLeft, so 0 means the record consumed exactly the bytes it was given. Both reuse
// value.bin in dir_.
class PropValTest : public ::testing::Test {
 protected:
  template <typename Value>
  Bytes Written(const Value& value) {
    const std::string path = dir_.File("value.bin");
    PnFile out(path, PnFile::Mode::kCreateWrite);
    value.Write(out);
    out.Close();
    return testsupport::TempDir::ReadAll(path);
  }
  // Reads the value from the bytes and answers how many bytes were left.
  template <typename Value>
  std::int64_t ReadInto(Value& value, const Bytes& bytes) {
    PnFile in(dir_.Write("value.bin", bytes), PnFile::Mode::kRead);
    value.Read(in);
    return in.BytesLeft();
  }

  testsupport::TempDir dir_;
};

// Gives nearly every 2D field its own value, so a swapped or skipped field shows up in the byte
// comparisons and in EqualMasked.
Prop2DVal Some2D() {
  Prop2DVal v;
  v.lineColorMode = 2, v.lineWidth = 7, v.lineStyle = 9, v.lineColor = 0x123456, v.arrow = 4, v.pathFlags = 5;
  v.fillColorMode = 1, v.fillColor = 0xABCDEF, v.opacity = 55, v.effectColorMode = 0, v.effectColor = 0x010203;
  v.effectX = -3, v.effectY = 9, v.effectBlur = -2, v.edgeBlur = 11, v.wholeBlur = 12, v.grayscale = true;
  v.brightness = -40, v.effectReserved = 77, v.edgeQuality = 3, v.effectSwitch = true;
  return v;
}

// ---- records ---------------------------------------------------------------

TEST_F(PropValTest, RecordsHaveTheirStoredLayout) {
  // Sixteen ints, the grayscale byte, three ints and three zero bytes make 80; the int 1 and the
  // byte 1 after them are a one-byte tail holding effectSwitch, for 85 in all.
  const Bytes twoD = LeBytes()
                         .Int(2).Int(7).Int(9).Int(0x123456).Int(4).Int(5).Int(1).Int(0xABCDEF).Int(55).Int(0)
                         .Int(0x010203).Int(-3).Int(9).Int(-2).Int(11).Int(12)
                         .Byte(1).Int(-40).Int(77).Int(3).Byte(0).Byte(0).Byte(0).Int(1).Byte(1)
                         .Get();
  EXPECT_EQ(twoD.size(), 85u);
  EXPECT_EQ(Written(Some2D()), twoD);

  Prop3DVal camera;
  camera.verticalAngle = 10, camera.horizontalAngle = -20, camera.lens = 0, camera.reserved = 81, camera.distance = 3;
  camera.targetX = 1.5, camera.targetY = -2.25, camera.targetZ = 8;
  // The int 32 after the lens is the length of the tail that follows, reserved and distance as two
  // ints plus three doubles, 4 + 4 + 24; with the four leading ints that makes 48 bytes.
  const Bytes threeD = LeBytes().Int(10).Int(-20).Int(0).Int(32).Int(81).Int(3).Double(1.5).Double(-2.25).Double(8).Get();
  EXPECT_EQ(threeD.size(), 48u);
  EXPECT_EQ(Written(camera), threeD);

  PropLTVal light;
  light.lightVertical = 30, light.lightHorizontal = -60, light.brightness = 12, light.contrast = 90, light.shading = 4;
  // Five ints followed by a zero int, 24 bytes.
  EXPECT_EQ(Written(light), LeBytes().Int(30).Int(-60).Int(12).Int(90).Int(4).Int(0).Get());

  PropSCVal place;
  place.x = 10.5, place.y = -3, place.width = 200, place.height = 0.25, place.angle = 1.25, place.margin = 9;
  // Six doubles are 48 bytes, and the trailing zero int brings the total to 52.
  const Bytes sc = LeBytes().Double(10.5).Double(-3).Double(200).Double(0.25).Double(1.25).Double(9).Int(0).Get();
  EXPECT_EQ(sc.size(), 52u);
  EXPECT_EQ(Written(place), sc);
}

TEST_F(PropValTest, RecordsReadBackEqual) {
  Prop2DVal back;
  EXPECT_EQ(ReadInto(back, Written(Some2D())), 0);
  Prop2DVal all = Some2D();
  // A mask of -1 marks every field, so EqualMasked compares the whole value read back.
  all.mask = -1;
  EXPECT_TRUE(back.EqualMasked(all));
  EXPECT_EQ(back.effectSwitch, true);
}

TEST_F(PropValTest, CameraTailReadsOnlyWhatItHoldsAndSkipsTheRest) {
  struct Case {
    int tail;
    int reserved, distance;
    double targetX;
    int level;
  };
  // Before reading: reserved -5, distance -6, target -7, level -8.
  const std::vector<Case> cases = {
      {0, -5, -6, -7, -8},  // nothing stored
      {3, -5, -6, -7, -8},  // too short for the reserved value
      {4, 81, -6, -7, -8},
      {8, 81, 3, -7, 100},   // distance without target
      {20, 81, 3, -7, 100},  // not the whole target
      {32, 81, 3, 1.5, 110},
      {44, 81, 3, 1.5, 110},  // a later version's extra bytes
  };
  for (const Case& c : cases) {
    LeBytes bytes;
    bytes.Int(1).Int(2).Int(3).Int(c.tail);
    LeBytes tail;
    tail.Int(81).Int(3).Double(1.5).Double(2.5).Double(3.5);
    while (tail.Size() < static_cast<std::size_t>(c.tail)) tail.Byte(0xEE);
    bytes.Append(Bytes(tail.Get().begin(), tail.Get().begin() + c.tail)).Int(0x5A5A5A5A);
    Prop3DVal v;
    v.reserved = -5, v.distance = -6, v.targetX = -7, v.level = -8;
    PnFile in(dir_.Write("tail.bin", bytes.Get()), PnFile::Mode::kRead);
    v.Read(in);
    // The sentinel must be the very next int, which shows the read skipped whatever it did not
    // use, such as the 12 filler bytes of the 44-byte tail.
    EXPECT_EQ(in.ReadInt(), 0x5A5A5A5A) << "tail " << c.tail << " left the stream elsewhere";
    EXPECT_EQ(v.reserved, c.reserved) << c.tail;
    EXPECT_EQ(v.distance, c.distance) << c.tail;
    EXPECT_EQ(v.targetX, c.targetX) << c.tail;
    // Tails of 8 through 20 bytes leave level at 100 and tails of 32 or more at 110, while shorter
    // tails keep -8.
    EXPECT_EQ(v.level, c.level) << c.tail;
  }
}

TEST_F(PropValTest, TwoDTailGivesTheEffectSwitchAndSkipsTheRest) {
  // Sixteen ints, a byte, three ints and three bytes of 9: the 2D record up to the length of its
  // tail.
  const Bytes head = LeBytes().Int(0).Int(0).Int(1).Int(0).Int(1).Int(0).Int(0).Int(0xFFFFFF).Int(100).Int(1)
                         .Int(0xC8C8C8).Int(5).Int(5).Int(0).Int(0).Int(0).Byte(0).Int(0).Int(0).Int(2)
                         .Byte(9).Byte(9).Byte(9)
                         .Get();
  struct Case {
    Bytes tail;
    bool effectSwitch;
  };
  // Each tail is a length then that many bytes: a zero length leaves effectSwitch false, and in
  // the four-byte tail only the first byte is taken and the three 7s are skipped, as ReadInto's 0
  // confirms.
  const std::vector<Case> cases = {
      {LeBytes().Int(0).Get(), false},
      {LeBytes().Int(1).Byte(1).Get(), true},
      {LeBytes().Int(4).Byte(1).Byte(7).Byte(7).Byte(7).Get(), true},
  };
  for (const Case& c : cases) {
    Prop2DVal v;
    EXPECT_EQ(ReadInto(v, LeBytes().Append(head).Append(c.tail).Get()), 0);
    EXPECT_EQ(v.effectSwitch, c.effectSwitch);
  }
}

// The grid record with a value of its own in every field; the three flags,
// which can only be 0 or 1, one at a time.
TEST_F(PropValTest, GridRecordHasItsStoredLayout) {
  struct Case {
    bool transparent, show, snap;
  };
  for (const Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.transparent << c.show << c.snap);
    // Four ints and three flag bytes make 19; the int 12 is the length of the block of three ints
    // after it, for 35 bytes in all.
    const Bytes stored = LeBytes()
                             .Int(24).Int(3).Int(0x102030).Int(0x405060)
                             .Byte(c.transparent).Byte(c.show).Byte(c.snap)
                             .Int(12).Int(0x708090).Int(37).Int(2)
                             .Get();
    EXPECT_EQ(stored.size(), 35u);
    page::SGridInfo grid;
    grid.spacing = 24, grid.divisions = 3, grid.lineColor = 0x102030, grid.secondColor = 0x405060;
    grid.flag1 = c.transparent, grid.showGrid = c.show, grid.snapToGrid = c.snap;
    grid.extra1 = 0x708090, grid.extra2 = 37, grid.extra3 = 2;
    EXPECT_EQ(Written(grid), stored);

    page::SGridInfo read;
    EXPECT_EQ(ReadInto(read, stored), 0);
    EXPECT_EQ(read.spacing, 24);
    EXPECT_EQ(read.divisions, 3);
    EXPECT_EQ(read.lineColor, 0x102030u);
    EXPECT_EQ(read.secondColor, 0x405060u);
    EXPECT_EQ(read.flag1, c.transparent);
    EXPECT_EQ(read.showGrid, c.show);
    EXPECT_EQ(read.snapToGrid, c.snap);
    EXPECT_EQ(read.extra1, 0x708090u);
    EXPECT_EQ(read.extra2, 37);
    EXPECT_EQ(read.extra3, 2);
  }
}

TEST_F(PropValTest, GridBlockOfALaterVersionIsReadAndTheRestSkipped) {
  const Bytes head = LeBytes().Int(16).Int(2).Int(0x112233).Int(0x445566).Byte(0).Byte(1).Byte(1).Get();
  page::SGridInfo longer;
  // A block length of 20 holds five ints; the first three become extra1 to extra3 and the two -1s
  // are skipped, leaving nothing unread.
  EXPECT_EQ(ReadInto(longer, LeBytes().Append(head).Int(20).Int(0xFF).Int(7).Int(2).Int(-1).Int(-1).Get()), 0);
  EXPECT_EQ(longer.extra1, 0xFFu);
  EXPECT_EQ(longer.extra2, 7);
  EXPECT_EQ(longer.extra3, 2);
  EXPECT_EQ(longer.spacing, 16);
  EXPECT_FALSE(longer.flag1);
  EXPECT_TRUE(longer.snapToGrid);

  // A block too short for the three values keeps them and is skipped whole.
  page::SGridInfo shorter;
  // Length 8 covers two ints, fewer than the 12 bytes the three values need; the defaults seen
  // afterwards are extra1 0 and extra3 1.
  EXPECT_EQ(ReadInto(shorter, LeBytes().Append(head).Int(8).Int(0xFF).Int(7).Get()), 0);
  EXPECT_EQ(shorter.extra1, 0u);
  EXPECT_EQ(shorter.extra3, 1);
}

TEST_F(PropValTest, GridValuesOutsideWhatDrawingTakesAreBroughtIn) {
  page::SGridInfo grid;
  // This block stops after the flags and a zero length; the read raises a spacing of 0 and
  // divisions of -3 each to 1.
  ReadInto(grid, LeBytes().Int(0).Int(-3).Int(0).Int(0).Byte(0).Byte(0).Byte(0).Int(0).Get());
  EXPECT_EQ(grid.spacing, 1);
  EXPECT_EQ(grid.divisions, 1);
  grid.spacing = 3, grid.divisions = 4;  // more steps than pixels
  // Spacing 3 split into 4 steps would give a step under one pixel, and SnapStep answers 1.
  EXPECT_EQ(grid.SnapStep(), 1);
  // The border's width in points: 0 to 100.
  const Bytes head = LeBytes().Int(20).Int(4).Int(0).Int(0).Byte(0).Byte(0).Byte(0).Int(12).Int(0xFF).Get();
  // extra2 is held to 0..100 on read: 0x7FFFFFFF becomes 100, -5 becomes 0, and 100 and 37 stand
  // as stored.
  for (const auto& [stored, kept] : std::vector<std::pair<int, int>>{{0x7FFFFFFF, 100}, {-5, 0}, {100, 100}, {37, 37}}) {
    ReadInto(grid, LeBytes().Append(head).Int(stored).Int(1).Get());
    EXPECT_EQ(grid.extra2, kept) << stored;
  }
}

TEST(PropVal, SupersamplingStaysWithinWhatDrawingCanReduce) {
  struct Case {
    int stored, used;
  };
  // SupersamplingFactor holds edgeQuality to 1..4: -3 and 0 give 1, 9 gives 4, while 2 and 4
  // stand.
  for (const Case c : {Case{-3, 1}, Case{0, 1}, Case{2, 2}, Case{4, 4}, Case{9, 4}}) {
    Prop2DVal v;
    v.edgeQuality = c.stored;
    EXPECT_EQ(v.SupersamplingFactor(), c.used) << c.stored;
  }
}

// ---- masks ------------------------------------------------------------------

TEST(PropVal, MaskedCopyMovesOnlyTheMarkedFields) {
  Prop2DVal from = Some2D();
  // kEffects covers effectBlur and effectSwitch, as the checks below show.
  from.mask = Prop2DVal::kLineWidth | Prop2DVal::kEffects;
  Prop2DVal to;
  // With true only the marked fields move and the mask goes along; with false every field is
  // copied and the target's mask becomes -1.
  from.CopyMaskedTo(to, true);
  EXPECT_EQ(to.lineWidth, 7);
  EXPECT_EQ(to.effectBlur, -2);
  EXPECT_EQ(to.effectSwitch, true);
  EXPECT_EQ(to.lineColor, 0u);  // not marked
  EXPECT_EQ(to.arrow, Prop2DVal::kArrowNone);
  EXPECT_EQ(to.mask, from.mask);

  from.CopyMaskedTo(to, false);
  EXPECT_EQ(to.arrow, 4);
  EXPECT_EQ(to.mask, -1);
}

TEST(PropVal, CopyIntoAnotherClassIsABrokenInvariant) {
  // While fatalThrows lives, a broken invariant throws FatalThrows::Fatal, so both mismatched
  // record classes can be checked with EXPECT_THROW.
  pagetest::ExpectedFatalThrows fatalThrows;
  Prop2DVal twoD;
  PropLTVal light;
  EXPECT_THROW(twoD.CopyMaskedTo(light, true), pagetest::FatalThrows::Fatal);
  EXPECT_THROW(light.EqualMasked(twoD), pagetest::FatalThrows::Fatal);
}

TEST(PropVal, TakeThenMaskedApplyChangesNothing) {
  page::SObj object;
  object.SetFig(std::make_unique<page::SFigRect>(), true);
  object.placement.width = 40;
  // Applying the values first makes the object agree with them, so the dump is taken from a
  // settled state.
  object.ApplyProp2D(Some2D(), false);  // the margin now fits the values
  const std::string before = pagetest::DumpObject(object);
  page::PropGroup values;
  // TakeFromObject leaves the mask at 0, so the masked apply below touches no field even though
  // lineWidth was changed.
  values.TakeFromObject(object);
  EXPECT_EQ(values.v2D.mask, 0);
  values.v2D.lineWidth = 99;  // changed, but not marked
  values.ApplyToObject(object, true);
  EXPECT_EQ(pagetest::DumpObject(object), before);
}

TEST(PropVal, ApplyingAPlacementKeepsTheSizeAboveTheMargin) {
  page::SObj object;
  PropSCVal place;
  place.width = 3, place.height = 50, place.margin = 10;
  // Width 3 under a margin of 10 is raised to 11, while height 50 already exceeds the margin and
  // stays.
  place.ApplyToObject(object, false);
  EXPECT_EQ(object.placement.width, 11);
  EXPECT_EQ(object.placement.height, 50);
}

// ---- style presets -----------------------------------------------------------

TEST(PropVal, StylePresetsOfTheTwoDValues) {
  struct Case {
    int preset;
    int lineMode, fillMode, lineWidth, effectMode, effectX, effectBlur;
    platform::COLORREF fill;
  };
  const platform::COLORREF colour = 0x3366CC;
  // Each row checks the modes, width, effect offsets (effectY must equal effectX), blur and fill
  // colour; among these rows the fill takes the colour argument only in presets 4 and 6.
  const std::vector<Case> cases = {
      {0, 2, 2, 0, 1, 5, 0, 0xFFFFFF},
      {1, 1, 2, 0, 0, 3, -1, 0xFFFFFF},  // outline 3 wide whatever the line was
      {4, 1, 0, 0, 1, 5, 0, colour},
      {6, 0, 0, 1, 1, 5, 0, colour},
      {13, 2, 2, 0, 0, 5, 4, 0xFFFFFF},
      {16, 0, 0, 0, 0, 7, 5, 0xFFFF},
      {18, 2, 2, 4, 1, 5, 0, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    Prop2DVal v = Some2D();
    v.ApplyStylePreset(c.preset, colour);
    EXPECT_EQ(v.lineColorMode, c.lineMode) << c.preset;
    EXPECT_EQ(v.fillColorMode, c.fillMode) << c.preset;
    EXPECT_EQ(v.lineWidth, c.lineWidth) << c.preset;
    EXPECT_EQ(v.effectColorMode, c.effectMode) << c.preset;
    EXPECT_EQ(v.effectX, c.effectX) << c.preset;
    EXPECT_EQ(v.effectY, c.effectX) << c.preset;
    EXPECT_EQ(v.effectBlur, c.effectBlur) << c.preset;
    EXPECT_EQ(v.fillColor, c.fill) << c.preset;
    EXPECT_EQ(v.arrow, 4) << "presets keep the arrow";
    EXPECT_EQ(v.pathFlags, 5) << "presets keep the path flags";
    // Every preset here sets mask 0x1FF; preset 19 lies past the last preset and leaves the mask
    // 0.
    EXPECT_EQ(v.mask, 0x1FF) << c.preset;
  }
  Prop2DVal outside = Some2D();
  outside.ApplyStylePreset(19, colour);
  EXPECT_EQ(outside.mask, 0);
}

// Every field of a 2D value, for comparing whole values.
std::string Fields(const Prop2DVal& v) {
  std::ostringstream out;
  // Hex output turns each value into one string, so a failure prints every field of both values
  // side by side.
  out << std::hex << "line " << v.lineColorMode << '/' << v.lineWidth << '/' << v.lineStyle << '/' << v.lineColor
      << " arrow " << v.arrow << " fill " << v.fillColorMode << '/' << v.fillColor << " opacity " << v.opacity
      << " effect " << v.effectColorMode << '/' << v.effectColor << '/' << v.effectX << '/' << v.effectY << '/'
      << v.effectBlur << '/' << v.edgeBlur << '/' << v.wholeBlur << '/' << v.grayscale << '/' << v.brightness
      << '/' << v.effectReserved << '/' << v.effectSwitch << " quality " << v.edgeQuality << " path "
      << v.pathFlags << " mask " << v.mask;
  return out.str();
}

// The whole table of the atmosphere bar's nineteen styles: each preset
// brings every field but the arrow and the path flags back to its default,
// then sets its own; nothing else may change.
TEST(PropVal, EveryStylePresetGivesItsWholeTwoDValue) {
  const platform::COLORREF colour = 0x3366CC;
  // shadow fills the effect fields shared by presets 13 and 14, taking the offset from its
  // argument and the effect colour from colour.
  const auto shadow = [colour](Prop2DVal& v, int offset) {
    v.effectColorMode = 0, v.effectColor = colour, v.effectX = v.effectY = offset, v.effectBlur = 4, v.edgeBlur = 0;
  };
  using Edit = std::function<void(Prop2DVal&)>;
  const std::vector<std::pair<int, Edit>> table = {
      {0, [](Prop2DVal& v) { v.lineColorMode = 2, v.fillColorMode = 2; }},
      {1,
       [](Prop2DVal& v) {
         v.lineColorMode = 1, v.fillColorMode = 2;
         v.effectColorMode = 0, v.effectColor = 0, v.effectX = v.effectY = 3, v.effectBlur = -1, v.edgeBlur = 0;
       }},
      {2, [](Prop2DVal& v) { v.lineColorMode = 1, v.fillColorMode = 2; }},
      {3, [](Prop2DVal& v) { v.lineColorMode = 1, v.fillColorMode = 2; }},
      {4, [colour](Prop2DVal& v) { v.lineColorMode = 1, v.fillColorMode = 0, v.fillColor = colour; }},
      {5, [](Prop2DVal& v) { v.lineColorMode = 0, v.fillColorMode = 1, v.lineWidth = 1, v.lineStyle = 7; }},
      {6,
       [colour](Prop2DVal& v) {
         v.lineColorMode = 0, v.fillColorMode = 0, v.lineWidth = 1, v.lineStyle = 7, v.lineColor = 0;
         v.fillColor = colour;
       }},
      {7, [](Prop2DVal& v) { v.lineColorMode = 2, v.fillColorMode = 2; }},
      {8, [](Prop2DVal& v) { v.lineColorMode = 1, v.fillColorMode = 2; }},
      {9, [](Prop2DVal& v) { v.lineColorMode = 1, v.fillColorMode = 2, v.wholeBlur = 5; }},
      {10, [](Prop2DVal& v) { v.lineColorMode = 2, v.fillColorMode = 2, v.grayscale = true; }},
      {11, [](Prop2DVal& v) { v.lineColorMode = 0, v.fillColorMode = 0, v.lineColor = 0, v.fillColor = 0xFFFFFF; }},
      {12, [](Prop2DVal& v) { v.lineColorMode = 2, v.fillColorMode = 2, v.lineWidth = 5; }},
      {13, [shadow](Prop2DVal& v) { v.lineColorMode = 2, v.fillColorMode = 2, shadow(v, 5); }},
      {14, [shadow](Prop2DVal& v) { v.lineColorMode = 1, v.fillColorMode = 2, shadow(v, 5); }},
      {15, [](Prop2DVal& v) { v.lineColorMode = 2, v.fillColorMode = 2; }},
      {16,
       [](Prop2DVal& v) {
         v.lineColorMode = 0, v.fillColorMode = 0, v.lineColor = 0xCEFF, v.fillColor = 0xFFFF;
         v.effectColorMode = 0, v.effectColor = 0xA0FFFF, v.effectX = v.effectY = 7, v.effectBlur = 5;
         v.edgeBlur = 0;
       }},
      {17, [](Prop2DVal& v) { v.lineColorMode = 0, v.fillColorMode = 0, v.lineColor = 0x525252, v.fillColor = 0x8C8C8C; }},
      {18, [](Prop2DVal& v) { v.lineColorMode = 2, v.fillColorMode = 2, v.lineWidth = 4; }},
  };
  ASSERT_EQ(table.size(), 19u);
  for (const auto& [preset, edit] : table) {
    Prop2DVal expected;
    // Starts from a default value and keeps only arrow 4 and path flags 5 from Some2D, so any
    // other field left over from Some2D fails the comparison.
    expected.arrow = 4, expected.pathFlags = 5, expected.mask = 0x1FF;
    edit(expected);
    Prop2DVal v = Some2D();
    v.ApplyStylePreset(preset, colour);
    EXPECT_EQ(Fields(v), Fields(expected)) << "preset " << preset;
    // IsStylePreset must recognise each value ApplyStylePreset produced.
    EXPECT_TRUE(v.IsStylePreset(preset, colour)) << "preset " << preset;
  }
}

TEST(PropVal, IsStylePresetIgnoresLineAndFillColours) {
  Prop2DVal v;
  // Preset 4 puts the colour into fillColor, yet IsStylePreset accepts another colour and an
  // edited fill.
  v.ApplyStylePreset(4, 0x00FF00);
  EXPECT_TRUE(v.IsStylePreset(4, 0x0000FF));
  v.fillColor = 0x123123;
  EXPECT_TRUE(v.IsStylePreset(4, 0));
  Prop2DVal shadow;
  shadow.ApplyStylePreset(13, 0x00FF00);
  // Preset 13 puts the colour into the effect colour, so a different colour fails; preset 14
  // differs from 13 in its line mode, 1 against 2.
  EXPECT_FALSE(shadow.IsStylePreset(13, 0x0000FF)) << "the effect colour decides";
  EXPECT_FALSE(shadow.IsStylePreset(14, 0x00FF00));
}

TEST(PropVal, StylePresetsOfTheLight) {
  struct Case {
    int preset;
    int brightness, contrast, shading, mask;
  };
  // Mask 0xE marks brightness, contrast and shading; preset 5 still sets 35, 35 and 2 but leaves
  // the mask 0.
  const std::vector<Case> cases = {
      {2, 35, 50, 1, 0xE}, {3, 35, 35, 4, 0xE}, {11, 10, 100, 2, 0xE},
      {16, 35, 12, 2, 0xE}, {0, 35, 35, 2, 0xE}, {5, 35, 35, 2, 0},
  };
  for (const Case& c : cases) {
    PropLTVal v;
    v.lightVertical = 45, v.brightness = 80, v.contrast = 1, v.shading = 3;
    v.ApplyStylePreset(c.preset, 0);
    EXPECT_EQ(v.brightness, c.brightness) << c.preset;
    EXPECT_EQ(v.contrast, c.contrast) << c.preset;
    EXPECT_EQ(v.shading, c.shading) << c.preset;
    EXPECT_EQ(v.mask, c.mask) << c.preset;
    EXPECT_EQ(v.lightVertical, 45) << "the light direction stays";
    EXPECT_TRUE(v.IsStylePreset(c.preset, 0)) << c.preset;
  }
  // The whole table: brightness, contrast and shading of every preset, and
  // the numbers that clear the mask.
  const int table[][3] = {{35, 35, 2}, {35, 35, 2}, {35, 50, 1},  {35, 35, 4}, {35, 35, 4}, {0, 0, 0},   {35, 50, 1},
                          {35, 50, 1}, {35, 35, 2}, {35, 50, 1},  {35, 35, 2}, {10, 100, 2}, {35, 35, 2}, {35, 35, 2},
                          {35, 35, 4}, {35, 35, 4}, {35, 12, 2},  {35, 50, 1}, {35, 35, 2}};
  // -1 and 19 lie outside the table and, like 5, leave the mask 0.
  for (int preset = -1; preset <= 19; ++preset) {
    PropLTVal v;
    v.brightness = 80, v.contrast = 1, v.shading = 3;
    v.ApplyStylePreset(preset, 0);
    if (preset < 0 || preset > 18 || preset == 5) {
      EXPECT_EQ(v.mask, 0) << "preset " << preset;
      continue;
    }
    EXPECT_EQ(v.mask, 0xE) << "preset " << preset;
    EXPECT_EQ(v.brightness, table[preset][0]) << "preset " << preset;
    EXPECT_EQ(v.contrast, table[preset][1]) << "preset " << preset;
    EXPECT_EQ(v.shading, table[preset][2]) << "preset " << preset;
  }
  PropLTVal flat;
  // Preset 3 gives contrast 35 and shading 4 where preset 2 gives 50 and 1, so a value from 3 is
  // not taken as 2.
  flat.ApplyStylePreset(3, 0);
  EXPECT_FALSE(flat.IsStylePreset(2, 0));
}

}  // namespace
