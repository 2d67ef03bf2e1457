// Groups and panel frames nested deep: the renderer walks each object's
// containers once, frames past the depth where masks stop being kept still
// clip their members, and the page reader refuses nesting no person makes.
#include <gtest/gtest.h>

#include <memory>

#include "RenderFixtures.h"
#include "page/PageFile.h"
#include "page/PnFile.h"
#include "page/ResultCodes.h"
#include "page/SDoc.h"
#include "page/SFigOval.h"
#include "page/SFigRect.h"
#include "page/SView.h"
#include "support/TempDir.h"
#include "support/WorkerThreads.h"

namespace {

using page::Prop2DVal;
using page::SDoc;
using platform::Image;

constexpr platform::COLORREF kBlue = 0xFF0000;

// `depth` containers (panel frames drawing nothing themselves, or groups),
// each in the one before, all over the same box at (100, 75) of 80 × 50;
// in the innermost an oval far larger than the box.
std::unique_ptr<SDoc> NestedPage(int depth, bool frames) {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(200, 150);
  doc->grid.flag1 = false;
  int parent = -1;
  for (int k = 0; k < depth; ++k) {
    page::SObj& container = pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), 100, 75, 80, 50, parent);
    container.SetFlagsAll(frames ? page::kObjContainer | page::kObjFrame
                                 : page::kObjContainer | page::kObjGroup | page::kObjHidden);
    Prop2DVal v = container.props2D;
    v.lineColorMode = v.fillColorMode = Prop2DVal::kColorNone;
    container.ApplyProp2D(v, false);
    parent = container.id;
  }
  page::SObj& oval = pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 100, 75, 180, 140, parent);
  Prop2DVal v = oval.props2D;
  v.lineColor = v.fillColor = kBlue;
  oval.ApplyProp2D(v, false);
  return doc;
}

Image Drawn(SDoc& doc) {
  page::SView view;
  EXPECT_EQ(view.Draw(nullptr, doc, {0, 0, 200, 150}, page::kDrawScreen), 0);
  return view.image;
}

// The pixels that differ, leaving out those on the box's edges when
// `edges` is false (nested frames multiply their masks there, so a member
// fades on the edge pixels frames cover partly).
testing::AssertionResult SamePixels(const Image& a, const Image& b, bool edges) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return testing::AssertionFailure() << "sizes differ";
  const auto onEdge = [](int x, int y) {
    return x == 59 || x == 60 || x == 139 || x == 140 || y == 49 || y == 50 || y == 99 || y == 100;
  };
  int off = 0;
  testing::AssertionResult result = testing::AssertionFailure();
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if ((edges || !onEdge(x, y)) && a.GetBgra(x, y).ToColorRef() != b.GetBgra(x, y).ToColorRef() && off++ == 0)
        result << "pixel (" << x << ", " << y << "): " << a.GetBgra(x, y).ToColorRef() << " against "
               << b.GetBgra(x, y).ToColorRef();
  if (off == 0) return testing::AssertionSuccess();
  return result << ", " << off << " pixels in all";
}

// However deep the frames, the oval shows only inside their box, as inside
// one frame; frames past the depth where masks stop being kept add nothing
// to those above them. Groups clip nothing however deep.
TEST(DeepNesting, FramesClipTheirMembersAtAnyDepth) {
  for (int threads : {1, 3}) {
    testsupport::ScopedWorkerThreads scope(threads);
    for (const bool frames : {true, false}) {
      auto one = NestedPage(1, frames);
      const Image expected = Drawn(*one);
      EXPECT_EQ(expected.GetBgra(100, 75).ToColorRef(), kBlue);
      EXPECT_EQ(expected.GetBgra(100, 20).ToColorRef() == kBlue, !frames) << "above the box, inside the oval";
      auto deepest = NestedPage(32, frames);
      const Image deepestKept = Drawn(*deepest);
      for (int depth : {2, 31, 32, 33, 40, 300}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, " << depth << (frames ? " frames" : " groups"));
        auto doc = NestedPage(depth, frames);
        const Image drawn = Drawn(*doc);
        EXPECT_TRUE(SamePixels(drawn, expected, !frames));
        if (depth > 32) {
          EXPECT_TRUE(SamePixels(drawn, deepestKept, true));
        }
        // The oval is hit inside the box, and through the frames not above it.
        page::SView view;
        ASSERT_EQ(view.Draw(nullptr, *doc, {0, 0, 200, 150}, page::kDrawScreen), 0);
        int handle = -1;
        const page::SObj* inner = doc->GetObject(depth);
        EXPECT_EQ(view.HitTest(*doc, {100, 75}, handle), inner);
        EXPECT_EQ(view.HitTest(*doc, {100, 20}, handle) == inner, !frames);
      }
    }
  }
}

// Thousands of nested groups, as a page may hold them: drawn and hit.
TEST(DeepNesting, ThousandsOfNestedGroupsDrawAndHit) {
  auto doc = NestedPage(4000, false);
  const Image drawn = Drawn(*doc);
  EXPECT_EQ(drawn.GetBgra(100, 75).ToColorRef(), kBlue);
  page::SView view;
  ASSERT_EQ(view.Draw(nullptr, *doc, {0, 0, 200, 150}, page::kDrawScreen), 0);
  int handle = -1;
  EXPECT_EQ(view.HitTest(*doc, {100, 75}, handle), doc->GetObject(4000));
}

// The page stream holds containers nested up to 1000 deep; one more level
// is damage, and the page is left as it was.
TEST(DeepNesting, ThePageReaderRefusesNestingNoPersonMakes) {
  for (const auto& [depth, code] : {std::pair{1000, 0}, {1001, page::kResultDamaged}, {1500, page::kResultDamaged}}) {
    SCOPED_TRACE(depth);
    testsupport::TempDir dir;
    auto written = NestedPage(depth, depth % 2 == 0);
    page::WritePageFolder(*written, dir.Path());
    SDoc read;
    int result = 0;
    try {
      page::ReadPageFolder(read, dir.Path());
    } catch (const page::PnFileError& error) {
      result = error.Code();
    }
    EXPECT_EQ(result, code);
    EXPECT_EQ(read.GetObjectCount(), code == 0 ? depth + 1 : 0);
  }
}

}  // namespace
