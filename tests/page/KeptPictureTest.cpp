// Small shapes' pictures kept from one drawing for the next, shared by
// shapes alike wherever they lie: a redraw after any change of what the
// picture is made of, and a shape that differs from those drawn before in
// any of it, draw what a shape never drawn before draws; the store stays
// within its room and draws right when it is full.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imaging/PixelOps.h"
#include "page/base/KeptPicture.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigRect.h"
#include "page/model/SObj.h"
#include "support/GoldenImage.h"

namespace {

using page::Prop2DVal;
using page::SObj;
using platform::Image;

// A window of stripes, so that a picture put in the wrong place shows.
Image StripedWindow() {
  Image image(96, 80, 32);
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      image.SetBgra(x, y, {static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>((x + 2 * y) % 5 * 50),
                           static_cast<std::uint8_t>(y * 3), 255});
  return image;
}

struct Scene {
  bool oval = true;
  double x = 40.3, y = 35.6, w = 10, h = 10, angle = 0;
  double zoom = 1;
  // The room kept inside the box around the shape, in place of what the
  // values make (the box is the size and what they make).
  std::optional<double> room;
  bool vectorOnly = false;
  Prop2DVal values;
};

Scene Plain() {
  Scene s;
  s.values.lineColor = 0x102030, s.values.fillColor = 0x40A0F0, s.values.lineWidth = 3;
  s.values.edgeQuality = 2;
  return s;
}

void Place(SObj& object, const Scene& s) {
  if (!object.fig || (typeid(*object.fig) == typeid(page::SFigOval)) != s.oval) {
    if (s.oval)
      object.SetFig(std::make_unique<page::SFigOval>(), true);
    else
      object.SetFig(std::make_unique<page::SFigRect>(), true);
  }
  object.placement.x = s.x, object.placement.y = s.y;
  object.placement.width = s.w, object.placement.height = s.h;
  object.placement.angle = s.angle;
  // The values make room for the line around the box, from no room.
  object.placement.margin = 0;
  object.ApplyProp2D(s.values, false);
  if (s.room) object.placement.margin = *s.room;
}

Image DrawnShape(SObj& object, const Scene& s, page::SDrawBuffers& buffers) {
  page::PageTransform transform;
  transform.scale = transform.scaleX = transform.scaleY = s.zoom;
  transform.originX = 0.25, transform.originY = -0.5;
  Image window = StripedWindow();
  EXPECT_EQ(object.Draw(&window, transform, nullptr, s.vectorOnly, buffers), 0);
  return window;
}

// Each change to a shape drawn (and kept) before: redrawn, it is what the
// same shape new draws; and redrawn unchanged, what it drew the first time.
TEST(KeptPicture, RedrawsAfterEveryChangeAreFreshDrawings) {
  const std::vector<std::pair<std::string, std::function<void(Scene&)>>> changes = {
      {"nothing", [](Scene&) {}},
      {"line colour", [](Scene& s) { s.values.lineColor = 0x0000FF; }},
      {"fill colour", [](Scene& s) { s.values.fillColor = 0x00FF00; }},
      {"line width", [](Scene& s) { s.values.lineWidth = 1; }},
      {"line kind", [](Scene& s) { s.values.lineStyle = 9; }},
      {"fill off", [](Scene& s) { s.values.fillColorMode = Prop2DVal::kColorNone; }},
      {"line off", [](Scene& s) { s.values.lineColorMode = Prop2DVal::kColorNone; }},
      {"round ends", [](Scene& s) { s.values.pathFlags ^= Prop2DVal::kPathCurve; }},
      {"supersampling", [](Scene& s) { s.values.edgeQuality = 3; }},
      {"opacity", [](Scene& s) { s.values.opacity = 40; }},
      {"shadow", [](Scene& s) { s.values.effectColorMode = 0, s.values.effectX = 2, s.values.effectY = 2; }},
      {"width", [](Scene& s) { s.w = 13; }},
      {"height", [](Scene& s) { s.h = 7; }},
      {"turn", [](Scene& s) { s.angle = 0.3; }},
      {"zoom", [](Scene& s) { s.zoom = 1.5; }},
      {"place", [](Scene& s) { s.x += 7.5, s.y -= 3.25; }},
      {"cut by the window's edge", [](Scene& s) { s.x = 2, s.y = 1; }},
      {"kind", [](Scene& s) { s.oval = !s.oval; }},
      {"outline pass", [](Scene& s) { s.vectorOnly = true; }},
  };
  for (const bool oval : {true, false})
    for (const auto& [name, change] : changes) {
      SCOPED_TRACE(name + (oval ? " (oval)" : " (rectangle)"));
      Scene s = Plain();
      s.oval = oval;
      SObj object;
      Place(object, s);
      page::SDrawBuffers buffers;
      const Image first = DrawnShape(object, s, buffers);
      EXPECT_EQ(testsupport::PixelsDiffering(DrawnShape(object, s, buffers), first), 0);
      change(s);
      Place(object, s);
      const Image again = DrawnShape(object, s, buffers);
      // The same shape never drawn.
      page::SKeptPictures::Shared().Forget();
      SObj fresh;
      Place(fresh, s);
      page::SDrawBuffers freshBuffers;
      const Image expected = DrawnShape(fresh, s, freshBuffers);
      // The change shows (the unchanged shape draws as before).
      EXPECT_EQ(testsupport::PixelsDiffering(expected, first) > 0, name != "nothing");
      EXPECT_EQ(testsupport::PixelsDiffering(again, expected), 0);
      EXPECT_EQ(testsupport::PixelsDiffering(DrawnShape(object, s, buffers), expected), 0);
    }
}

// A shape drawn where no picture was kept before (the store emptied).
Image DrawnAfresh(const Scene& s) {
  page::SKeptPictures::Shared().Forget();
  SObj object;
  Place(object, s);
  page::SDrawBuffers buffers;
  return DrawnShape(object, s, buffers);
}

Image DrawnNew(const Scene& s) {
  SObj object;
  Place(object, s);
  page::SDrawBuffers buffers;
  return DrawnShape(object, s, buffers);
}

struct SharingCase {
  std::string name;
  std::function<void(Scene&)> first, second;
  bool shared;
};

// Two shapes drawn one after the other: the second draws what it draws
// never drawn before, and shares the first's coverage exactly when all it
// is made of is the same (the rows not shared differ from the first shape
// in one part of that only).
TEST(KeptPicture, ShapesShareAPictureOnlyWhenAllItIsMadeOfIsTheSame) {
  // A shape 60 × 60 at a place: it is drawn as a part of its picture
  // (63 × 63) where the window (96 × 80 from (0.25, -0.5)) and the reach
  // around it (16 to 36 pixels) cut the picture: 50 pixels out at the
  // left, or 83 right of the window's left edge, leave parts as wide.
  const auto at = [](double x, double y) { return [x, y](Scene& s) { s.x = x, s.y = y, s.w = s.h = 60; }; };
  const auto none = [](Scene&) {};
  const auto elsewhere = [](Scene& s) { s.x = 20.7, s.y = 60.2; };
  const auto open = [](Scene& s) { s.values.pathFlags |= Prop2DVal::kPathOpen; };
  const std::vector<SharingCase> cases = {
      {"the same values elsewhere", none, elsewhere, true},
      {"the same values elsewhere, both cut at the left", at(-18.7, 30.6), at(-18.1, 50.1), true},
      {"kind", none, [&](Scene& s) { elsewhere(s), s.oval = false; }, false},
      // As wide a picture (its side rounded up), a narrower outline.
      {"width", none, [&](Scene& s) { elsewhere(s), s.w = 9.6; }, false},
      {"height", none, [&](Scene& s) { elsewhere(s), s.h = 9.6; }, false},
      {"turn", [](Scene& s) { s.angle = 0.3; }, [&](Scene& s) { elsewhere(s), s.angle = -0.3; }, false},
      {"room around the shape", none, [&](Scene& s) { elsewhere(s), s.room = 4.5; }, false},
      // The same size record and picture size at three quarters of the
      // zoom (the values make room of 3 in the box).
      {"scale", [](Scene& s) { s.w = s.h = 6; },
       [](Scene& s) { s.x = 26.3, s.y = 80.1, s.zoom = 0.75, s.w = s.h = 9; }, false},
      {"where the part starts across", at(-18.7, 30.6), at(114.3, 30.6), false},
      {"where the part starts down", at(30.3, -17.6), at(30.3, 99.6), false},
      {"the part's width", at(111.3, 30.6), at(112.3, 30.6), false},
      {"the part's height", at(30.3, 96.6), at(30.3, 97.6), false},
      {"supersampling", none, [&](Scene& s) { elsewhere(s), s.values.edgeQuality = 3; }, false},
      // A shape's coverage serves it in any colours.
      {"line colour", none, [&](Scene& s) { elsewhere(s), s.values.lineColor = 0x0000FF; }, true},
      {"fill colour", none, [&](Scene& s) { elsewhere(s), s.values.fillColor = 0x00FF00; }, true},
      {"both colours", none, [&](Scene& s) { elsewhere(s), s.values.lineColor = 0xFF8000, s.values.fillColor = 0x0080FF; },
       true},
      {"line and fill of one colour", none, [&](Scene& s) { elsewhere(s), s.values.fillColor = s.values.lineColor; },
       false},
      {"line and fill of one colour, then of another", [](Scene& s) { s.values.fillColor = s.values.lineColor; },
       [&](Scene& s) { elsewhere(s), s.values.lineColor = s.values.fillColor = 0x0080FF; }, true},
      {"line off", none, [&](Scene& s) { elsewhere(s), s.values.lineColorMode = Prop2DVal::kColorNone; }, false},
      {"fill off", none, [&](Scene& s) { elsewhere(s), s.values.fillColorMode = Prop2DVal::kColorNone; }, false},
      // The same box and room as a line 3 wide makes.
      {"line width", none, [&](Scene& s) { elsewhere(s), s.values.lineWidth = 1, s.w = s.h = 12, s.room = 3; },
       false},
      {"line kind", none, [&](Scene& s) { elsewhere(s), s.values.lineStyle = 9; }, false},
      {"round ends", none, [&](Scene& s) { elsewhere(s), s.values.pathFlags ^= Prop2DVal::kPathCurve; }, false},
      {"arrowheads", open,
       [&](Scene& s) { elsewhere(s), open(s), s.values.arrow = Prop2DVal::kArrowBoth; }, false},
      {"outline pass", none, [&](Scene& s) { elsewhere(s), s.vectorOnly = true; }, false},
  };
  for (const bool oval : {true, false})
    for (const SharingCase& c : cases) {
      SCOPED_TRACE(c.name + (oval ? " (oval)" : " (rectangle)"));
      Scene first = Plain(), second = Plain();
      first.oval = second.oval = oval;
      c.first(first);
      c.second(second);
      if (c.name == "kind") second.oval = !oval;
      const Image expectedFirst = DrawnAfresh(first);
      const Image expectedSecond = DrawnAfresh(second);
      page::SKeptPictures::Shared().Forget();
      EXPECT_EQ(testsupport::PixelsDiffering(DrawnNew(first), expectedFirst), 0);
      EXPECT_EQ(testsupport::PixelsDiffering(DrawnNew(second), expectedSecond), 0);
      EXPECT_EQ(page::SKeptPictures::Shared().Count(), c.shared ? 1u : 2u);
      // Drawn again, each copies its picture.
      EXPECT_EQ(testsupport::PixelsDiffering(DrawnNew(first), expectedFirst), 0);
      EXPECT_EQ(testsupport::PixelsDiffering(DrawnNew(second), expectedSecond), 0);
    }
  page::SKeptPictures::Shared().Forget();
}

// The program's store filled to its room with pictures of the pass before:
// shapes drawn still draw what they draw never drawn before, whether the
// pass they are drawn in keeps them or not, and the store stays within
// its room.
TEST(KeptPicture, AFullStoreStaysWithinItsRoomAndDrawsRight) {
  std::vector<Scene> scenes;
  // Six shapes of three coverages, each in colours of its own.
  for (int k = 0; k < 6; ++k) {
    Scene s = Plain();
    s.oval = k % 3 == 0;
    s.w = 10 + k % 3;
    s.x = 15.3 + 12 * k, s.y = 20.6 + 7 * k;
    s.values.fillColor = 0x40A0F0 + 0x100010u * static_cast<unsigned>(k);
    scenes.push_back(s);
  }
  std::vector<Image> expected;
  for (const Scene& s : scenes) expected.push_back(DrawnAfresh(s));

  page::SKeptPictures& store = page::SKeptPictures::Shared();
  store.Forget();
  // Filled with the largest pictures kept, then to the last bytes with the
  // smallest.
  const Image large(64, 64, 32, true), tiny(1, 1, 32, true);
  page::SKeptPictureKey filler;
  filler.kind = -1;
  for (const Image* picture : {&large, &tiny}) {
    // No more than the room holds are tried.
    const std::size_t most = page::SKeptPictures::kAllBytes / picture->SizeBytes() + 1;
    for (std::size_t before = 1, tried = 0; store.Bytes() != before && tried < most; ++tried) {
      before = store.Bytes();
      filler.width += 1;
      store.Keep(filler, *picture);
    }
  }
  const std::size_t full = store.Count();
  EXPECT_GT(store.Bytes() + tiny.SizeBytes() + page::SKeptPictures::kEntryBytes, page::SKeptPictures::kAllBytes);
  EXPECT_LE(store.Bytes(), page::SKeptPictures::kAllBytes);

  // In the pass that filled it, nothing is put out for the shapes.
  for (std::size_t k = 0; k < scenes.size(); ++k)
    EXPECT_EQ(testsupport::PixelsDiffering(DrawnNew(scenes[k]), expected[k]), 0) << k;
  EXPECT_EQ(store.Count(), full);
  // In the next pass the picture kept longest goes for the shapes' three,
  // which the shapes alike paint.
  store.NextPass();
  for (int round = 0; round < 2; ++round)
    for (std::size_t k = 0; k < scenes.size(); ++k)
      EXPECT_EQ(testsupport::PixelsDiffering(DrawnNew(scenes[k]), expected[k]), 0) << k << " round " << round;
  EXPECT_LE(store.Bytes(), page::SKeptPictures::kAllBytes);
  EXPECT_EQ(store.Count(), full - 1 + 3);
  filler.width = 1;
  EXPECT_EQ(store.Find(filler), nullptr) << "the filler kept first goes first";
  filler.width = 2;
  EXPECT_NE(store.Find(filler), nullptr);
  store.Forget();
}

// Work pictures of the key, line and fill colours (and one of another
// colour): the coverage counted paints what the keyed shrink makes of them,
// in those colours and in any others as the same drawing in those makes.
TEST(KeptPicture, CoveragePaintsWhatTheKeyedShrinkMakes) {
  constexpr std::uint32_t kKey = 0x010101;
  const auto bytes = [](std::uint32_t c) {
    return platform::Bgra{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                          static_cast<std::uint8_t>(c), 255};
  };
  // A drawing: each work pixel 0 key, 1 line, 2 fill, by a fixed scramble;
  // its first rows in whole blocks of each (as a small shape's inside and
  // thick line are).
  const auto drawing = [&](int factor, std::uint32_t line, std::uint32_t fill, int odd) {
    Image work(7 * factor, 5 * factor, 32, true);
    for (int y = 0; y < work.Height(); ++y)
      for (int x = 0; x < work.Width(); ++x) {
        const int kind = y < 2 * factor ? (x / factor + y / factor) % 3 : (x * 7 + y * 13 + x * y) % 5 % 3;
        work.SetBgra(x, y, bytes(kind == 0 ? kKey : kind == 1 ? line : fill));
      }
    if (odd >= 0) work.SetBgra(odd, odd, bytes(0x123456));
    return work;
  };
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> colours = {
      {0x102030, 0x40A0F0}, {0xFFFFFF, 0x000000}, {0x0000FF, 0xFF0000}, {0x7F7F7F, 0x808080}};
  for (const int factor : {2, 3, 4}) {
    SCOPED_TRACE(factor);
    Image coverage(7, 5, 32, true);
    const auto [line, fill] = colours[0];
    ASSERT_TRUE(page::CountCoverage(drawing(factor, line, fill, -1), factor, kKey, line, fill, coverage));
    for (const auto& [otherLine, otherFill] : colours) {
      Image shrunk(7, 5, 32, true);
      ASSERT_EQ(imaging::PnUtilShrinkKeyedImage(drawing(factor, otherLine, otherFill, -1), shrunk, kKey), 0);
      Image painted(7, 5, 32, true);
      EXPECT_TRUE(page::PaintCoverage(coverage, factor, otherLine, otherFill, painted));
      EXPECT_EQ(testsupport::PixelsDiffering(painted, shrunk), 0) << std::hex << otherLine << " " << otherFill;
      EXPECT_TRUE(page::CoveragePaints(coverage, factor, otherLine, otherFill, shrunk));
      EXPECT_FALSE(page::CoveragePaints(coverage, factor, otherLine ^ 0x400000, otherFill, shrunk));
    }
    // A work pixel of another colour has no coverage.
    EXPECT_FALSE(page::CountCoverage(drawing(factor, line, fill, 3), factor, kKey, line, fill, coverage));
  }
}

page::SKeptPictureKey KeyOf(int kind, int lineWidth) {
  page::SKeptPictureKey key;
  key.kind = kind, key.width = 10, key.lineWidth = lineWidth;
  return key;
}

// A picture marked with its number in its first pixel.
Image Marked(int number, int side = 12) {
  Image image(side, side, 32, true);
  image.SetBgra(0, 0, {static_cast<std::uint8_t>(number), 2, 3, 255});
  return image;
}

// The store answers each whole key with its own picture, keeps small
// 32-bit pictures only, and a picture kept for a key stays for it.
TEST(KeptPicture, AnswersEachKeyWithItsOwnPictureAndKeepsSmallPicturesOnly) {
  page::SKeptPictures kept;
  const page::SKeptPictureKey key = KeyOf(3, 2);
  page::SKeptPictureKey other = key;
  other.lineWidth = 3;
  EXPECT_EQ(kept.Find(key), nullptr);
  kept.Keep(key, Marked(1));
  kept.Keep(other, Marked(2));
  ASSERT_NE(kept.Find(key), nullptr);
  ASSERT_NE(kept.Find(other), nullptr);
  EXPECT_EQ(kept.Find(key)->GetBgra(0, 0).b, 1);
  EXPECT_EQ(kept.Find(other)->GetBgra(0, 0).b, 2);
  kept.Keep(key, Marked(5));
  EXPECT_EQ(kept.Find(key)->GetBgra(0, 0).b, 1);
  // Equal keys find each other whatever the sign of a zero.
  page::SKeptPictureKey minusZero = key;
  minusZero.angle = -0.0;
  EXPECT_NE(kept.Find(minusZero), nullptr);
  const std::size_t bytes = kept.Bytes();
  kept.Keep(KeyOf(4, 0), Image(65, 64, 32, true));
  kept.Keep(KeyOf(5, 0), Image(12, 12, 24, true));
  EXPECT_EQ(kept.Find(KeyOf(4, 0)), nullptr);
  EXPECT_EQ(kept.Find(KeyOf(5, 0)), nullptr);
  EXPECT_EQ(kept.Bytes(), bytes);
  // A picture found outlives its forgetting.
  const auto held = kept.Find(key);
  kept.Forget();
  EXPECT_EQ(kept.Find(key), nullptr);
  EXPECT_EQ(kept.Count(), 0u);
  EXPECT_EQ(kept.Bytes(), 0u);
  EXPECT_EQ(held->GetBgra(0, 0).b, 1);
}

// With room for two pictures: within a pass a full store keeps what it
// holds; in a later pass the least recently used picture of an earlier
// pass goes for a new one, never one used in this pass.
TEST(KeptPicture, AFullStorePutsOutTheLeastRecentlyUsedOfEarlierPasses) {
  const std::size_t each = Marked(0).SizeBytes() + page::SKeptPictures::kEntryBytes;
  page::SKeptPictures kept(2 * each + each / 2);
  kept.Keep(KeyOf(1, 0), Marked(1));
  kept.Keep(KeyOf(2, 0), Marked(2));
  kept.Keep(KeyOf(3, 0), Marked(3));
  EXPECT_EQ(kept.Find(KeyOf(3, 0)), nullptr) << "both kept pictures are of this pass";
  kept.NextPass();
  // 2 used in this pass, 1 the least recently used before it.
  ASSERT_NE(kept.Find(KeyOf(2, 0)), nullptr);
  kept.Keep(KeyOf(3, 0), Marked(3));
  EXPECT_EQ(kept.Find(KeyOf(1, 0)), nullptr);
  EXPECT_NE(kept.Find(KeyOf(2, 0)), nullptr);
  ASSERT_NE(kept.Find(KeyOf(3, 0)), nullptr);
  EXPECT_EQ(kept.Find(KeyOf(3, 0))->GetBgra(0, 0).b, 3);
  kept.Keep(KeyOf(4, 0), Marked(4));
  EXPECT_EQ(kept.Find(KeyOf(4, 0)), nullptr);
  EXPECT_EQ(kept.Count(), 2u);
  EXPECT_LE(kept.Bytes(), 2 * each + each / 2);
  // A picture larger than the whole room is not kept, and puts nothing out.
  kept.NextPass();
  page::SKeptPictures small(each / 2);
  small.Keep(KeyOf(1, 0), Marked(1));
  EXPECT_EQ(small.Count(), 0u);
}

// The room follows what a pass needed: a pass that wanted five pictures
// where two fit has room for all five (and a quarter) in the next, which
// then keeps them all; a pass that needs one shrinks the room back to what
// it was given, putting out pictures of earlier passes beyond it; the
// ceiling holds.
TEST(KeptPicture, TheRoomFollowsWhatTheLastPassNeeded) {
  const std::size_t each = Marked(0).SizeBytes() + page::SKeptPictures::kEntryBytes;
  const std::size_t least = 2 * each + each / 2;
  page::SKeptPictures kept(least);
  for (int i = 0; i < 5; ++i) kept.Keep(KeyOf(i, 0), Marked(i));
  EXPECT_EQ(kept.Count(), 2u);
  kept.FitRoomToPass(std::size_t{1} << 30);
  EXPECT_EQ(kept.Room(), 5 * each + 5 * each / 4);
  kept.NextPass();
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 5; ++i)
      if (!kept.Find(KeyOf(i, 0))) kept.Keep(KeyOf(i, 0), Marked(i));
  EXPECT_EQ(kept.Count(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_NE(kept.Find(KeyOf(i, 0)), nullptr) << i;
  // Found again in a pass counts once: the room stays the five's.
  kept.FitRoomToPass(std::size_t{1} << 30);
  EXPECT_EQ(kept.Room(), 5 * each + 5 * each / 4);

  kept.NextPass();
  ASSERT_NE(kept.Find(KeyOf(3, 0)), nullptr);
  kept.FitRoomToPass(std::size_t{1} << 30);
  EXPECT_EQ(kept.Room(), least);
  EXPECT_LE(kept.Bytes(), least);
  EXPECT_NE(kept.Find(KeyOf(3, 0)), nullptr) << "the picture this pass used stays";

  kept.NextPass();
  for (int i = 10; i < 30; ++i) kept.Keep(KeyOf(i, 0), Marked(i));
  kept.FitRoomToPass(3 * each);
  EXPECT_EQ(kept.Room(), 3 * each);
  kept.NextPass();
  for (int i = 10; i < 30; ++i) kept.Keep(KeyOf(i, 0), Marked(i));
  EXPECT_LE(kept.Bytes(), 3 * each);
  kept.Forget();
  EXPECT_EQ(kept.Room(), least);
}

// Threads keeping, finding and forgetting at once: each finds its key's
// own picture, whole, and the room holds.
TEST(KeptPicture, ThreadsShareTheStoreSafely) {
  const std::size_t each = Marked(0, 20).SizeBytes() + page::SKeptPictures::kEntryBytes;
  page::SKeptPictures kept(40 * each);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&kept, &wrong, t] {
      for (int i = 0; i < 3000; ++i) {
        const int number = (i * 7 + t * 13) % 60;
        const page::SKeptPictureKey key = KeyOf(number, 0);
        if (const auto found = kept.Find(key)) {
          if (found->GetBgra(0, 0).b != number || found->Width() != 20) ++wrong;
        } else {
          kept.Keep(key, Marked(number, 20));
        }
        if (i % 97 == 0) kept.NextPass();
        if (t == 0 && i % 1000 == 999) kept.Forget();
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(kept.Bytes(), 40 * each);
  EXPECT_EQ(kept.Bytes(), kept.Count() * each);
}

namespace shifted {

// A whole picture's pixel: each differs from its neighbours.
platform::Bgra WholePixel(int x, int y) {
  return {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 5 + x / 3),
          static_cast<std::uint8_t>((x ^ y) * 3), static_cast<std::uint8_t>(200 + (x + y) % 50)};
}

// The whole picture's part `part` drawn into `out`, as a scroll draws the
// strip it shows anew.
int DrawPart(const platform::RECT& part, Image& out, long long& drawn) {
  for (int y = 0; y < part.Height(); ++y)
    for (int x = 0; x < part.Width(); ++x) out.SetBgra(x, y, WholePixel(part.left + x, part.top + y));
  drawn += static_cast<long long>(part.Width()) * part.Height();
  return 0;
}

// A picture kept of one part of the whole picture, moved within its own
// memory to another part (a window scrolled down, up, across, on a slant,
// growing into the window or leaving it): it holds that part of the whole
// picture, only what the kept part did not hold is drawn anew, and a
// picture growing past its memory takes the room asked for at once: it
// grows within it afterwards, in the same memory.
TEST(KeptPicture, AShiftedPictureHoldsThePartAsDrawnAfresh) {
  struct Case {
    const char* name;
    platform::RECT kept, part;
  };
  const Case cases[] = {
      {"down", {10, 20, 110, 90}, {10, 68, 110, 138}},
      {"up", {10, 68, 110, 138}, {10, 20, 110, 90}},
      {"right", {10, 20, 110, 90}, {47, 20, 147, 90}},
      {"left and down", {47, 20, 147, 90}, {12, 31, 112, 101}},
      {"growing into the window", {0, 0, 120, 40}, {0, 0, 120, 88}},
      {"leaving it", {0, 30, 120, 90}, {0, 60, 120, 90}},
      {"nothing in common", {0, 0, 50, 40}, {60, 50, 110, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image picture(c.kept.Width(), c.kept.Height(), 32, true);
    long long drawn = 0;
    ASSERT_EQ(DrawPart(c.kept, picture, drawn), 0);
    drawn = 0;
    Image work;
    const page::PieceDrawer draw = [&](const platform::RECT& piece, Image& out) { return DrawPart(piece, out, drawn); };
    ASSERT_EQ(page::ShiftKeptInPlace(picture, c.kept, c.part, work, draw), 0);
    ASSERT_EQ(picture.Width(), c.part.Width());
    ASSERT_EQ(picture.Height(), c.part.Height());
    int off = 0;
    for (int y = 0; y < c.part.Height(); ++y)
      for (int x = 0; x < c.part.Width(); ++x)
        off += !(picture.GetBgra(x, y) == WholePixel(c.part.left + x, c.part.top + y));
    EXPECT_EQ(off, 0);
    const platform::RECT common{std::max(c.kept.left, c.part.left), std::max(c.kept.top, c.part.top),
                                std::min(c.kept.right, c.part.right), std::min(c.kept.bottom, c.part.bottom)};
    const long long kept = common.IsEmpty() ? 0 : static_cast<long long>(common.Width()) * common.Height();
    EXPECT_EQ(drawn, static_cast<long long>(c.part.Width()) * c.part.Height() - kept);
  }

  // Scrolled into a window 200 rows high, 24 rows a step.
  const std::size_t room = static_cast<std::size_t>(Image::PitchFor(120, 32)) * 200;
  Image picture(120, 24, 32, true);
  long long drawn = 0;
  ASSERT_EQ(DrawPart({0, 0, 120, 24}, picture, drawn), 0);
  const std::uint8_t* memory = nullptr;
  Image work;
  const page::PieceDrawer draw = [&](const platform::RECT& piece, Image& out) { return DrawPart(piece, out, drawn); };
  for (int rows = 48; rows <= 200; rows += 24) {
    SCOPED_TRACE(rows);
    ASSERT_EQ(page::ShiftKeptInPlace(picture, {0, 0, 120, rows - 24}, {0, 0, 120, rows}, work, draw, room), 0);
    EXPECT_GE(picture.CapacityBytes(), room);
    if (memory != nullptr) {
      EXPECT_EQ(picture.Bits(), memory);
    }
    memory = picture.Bits();
    EXPECT_EQ(picture.GetBgra(7, rows - 30), WholePixel(7, rows - 30));
  }
}


// Scrolled up and down in turn, as a reader goes back and forth: each
// step holds the part as drawn afresh and draws only the strip shown
// anew, and where the picture's memory has room for the step (rows left
// before its top row, or after its foot) what stays is not moved.
TEST(KeptPicture, AScrollUpOrDownLeavesWhatStaysWhereItLies) {
  const int steps[] = {24, 24, 24, -48, 48, -24, 72, -96, 100, -100, 8};
  platform::RECT kept{5, 100, 125, 180};
  Image picture(kept.Width(), kept.Height(), 32, true);
  long long drawn = 0;
  ASSERT_EQ(DrawPart(kept, picture, drawn), 0);
  Image work;
  const page::PieceDrawer draw = [&](const platform::RECT& piece, Image& out) { return DrawPart(piece, out, drawn); };
  const auto pitch = static_cast<std::size_t>(Image::PitchFor(kept.Width(), 32));
  const std::size_t room = pitch * 200;
  int unmoved = 0;
  for (const int step : steps) {
    SCOPED_TRACE(step);
    const platform::RECT part{kept.left, kept.top + step, kept.right, kept.bottom + step};
    const bool overlaps = std::abs(step) < kept.Height();
    const bool roomy = overlaps && (step > 0 ? (picture.RowsBefore() + step + part.Height()) * pitch <=
                                                   picture.CapacityBytes()
                                             : picture.RowsBefore() >= static_cast<std::size_t>(-step));
    const std::uint8_t* stays = overlaps ? picture.Row(std::max(step, 0)) : nullptr;
    drawn = 0;
    ASSERT_EQ(page::ShiftKeptInPlace(picture, kept, part, work, draw, room), 0);
    ASSERT_EQ(picture.Height(), part.Height());
    int off = 0;
    for (int y = 0; y < part.Height(); ++y)
      for (int x = 0; x < part.Width(); ++x) off += !(picture.GetBgra(x, y) == WholePixel(part.left + x, part.top + y));
    EXPECT_EQ(off, 0);
    EXPECT_EQ(drawn, static_cast<long long>(part.Width()) * std::min(std::abs(step), part.Height()));
    if (roomy) {
      EXPECT_EQ(picture.Row(std::max(-step, 0)), stays) << "what stays was moved";
      ++unmoved;
    }
    kept = part;
  }
  EXPECT_GE(unmoved, 6);
}
}  // namespace shifted
}  // namespace
