// Groups and panel frames nested deep: the renderer walks each object's
// containers once, frames past the depth where masks stop being kept still
// clip their members, the page reader refuses nesting no person makes, and
// no command nests past what the reader opens.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "RenderFixtures.h"
#include "engine/core/ObjectFactory.h"
#include "page/model/PageFile.h"
#include "page/stored/PnFile.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SCommands.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigRect.h"
#include "page/view/SView.h"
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

// ---- commands at the bound -----------------------------------------------------

constexpr int kBound = engine::kDeepestObjectNesting;

// `depth` containers one in the other (panel frames, or groups each holding
// a rectangle beside the next level, so that none is a group of one), the
// innermost holding the rectangles `a` and `b`.
struct DeepPage {
  std::unique_ptr<SDoc> doc = std::make_unique<SDoc>();
  int innermost = -1, a = -1, b = -1;

  // As a click on each with Shift held, drilled down to it.
  void Select(std::initializer_list<int> ids) {
    doc->SelectOnly(nullptr);
    for (const int id : ids) doc->FindObjectById(id)->SetSelected(true);
  }
};

DeepPage MakeDeepPage(int depth, bool frames) {
  DeepPage page;
  page.doc->SetPageSize(200, 150);
  for (int k = 0; k < depth; ++k) {
    page::SObj& container =
        pagetest::AddShape(*page.doc, std::make_unique<page::SFigRect>(), 100, 75, 80, 50, page.innermost);
    container.SetFlagsAll(frames ? page::kObjContainer | page::kObjFrame : page::kObjContainer | page::kObjGroup);
    if (!frames) pagetest::AddShape(*page.doc, std::make_unique<page::SFigRect>(), 20, 20, 10, 10, container.id);
    page.innermost = container.id;
  }
  page.a = pagetest::AddShape(*page.doc, std::make_unique<page::SFigRect>(), 90, 70, 10, 10, page.innermost).id;
  page.b = pagetest::AddShape(*page.doc, std::make_unique<page::SFigRect>(), 110, 80, 10, 10, page.innermost).id;
  return page;
}

// The page stream the page writes.
std::string StreamOf(const SDoc& doc) {
  testsupport::TempDir dir;
  page::WritePageFolder(doc, dir.Path());
  const std::vector<unsigned char> bytes = testsupport::TempDir::ReadAll(dir.File(page::kPageStreamName));
  return std::string(bytes.begin(), bytes.end());
}

// Every command that makes a container, or moves containers into one, run
// where it makes the innermost nesting one level deeper: where that reaches
// the reader's bound it is done and the page saves and opens again; one
// level further it is refused with its code, the page and its undo stack as
// they were. Without the check each page of the second kind saved but never
// opened again.
TEST(DeepNesting, NoCommandNestsPastWhatThePageReaderOpens) {
  testsupport::TempDir files;
  {
    // A page of a group of two rectangles, to insert.
    SDoc grouped;
    grouped.SetPageSize(200, 150);
    page::SObj& group = pagetest::AddShape(grouped, std::make_unique<page::SFigRect>(), 0, 0, 40, 40, -1);
    group.SetFlagsAll(page::kObjContainer | page::kObjGroup);
    pagetest::AddShape(grouped, std::make_unique<page::SFigRect>(), 0, 0, 10, 10, group.id);
    pagetest::AddShape(grouped, std::make_unique<page::SFigRect>(), 20, 20, 10, 10, group.id);
    ASSERT_EQ(page::SaveSDoc(grouped, files.File("group.z4g")), 0);
  }
  struct Case {
    const char* name;
    bool framesOnly;
    // Levels the set-up (and the selection) adds below the innermost
    // container.
    int setUpLevels;
    std::function<void(DeepPage&)> setUp;
    std::function<int(DeepPage&)> run;
  };
  const auto none = [](DeepPage&) {};
  const std::vector<Case> cases = {
      {"group two shapes", false, 0, [](DeepPage& p) { p.Select({p.a, p.b}); },
       [](DeepPage& p) { return p.doc->Execute(std::make_unique<page::SComGroup>(p.doc.get())); }},
      {"turn a shape into a panel frame", false, 0, [](DeepPage& p) { p.Select({p.a}); },
       [](DeepPage& p) { return p.doc->Execute(std::make_unique<page::SComSetTrim>(p.doc.get(), true)); }},
      {"put a panel frame into a panel frame", false, 1,
       [](DeepPage& p) {
         for (const int id : {p.a, p.b})
           p.doc->FindObjectById(id)->SetFlagsAll(page::kObjContainer | page::kObjFrame);
         p.Select({p.a, p.b});
       },
       [](DeepPage& p) { return p.doc->Execute(std::make_unique<page::SComInsertTrim>(p.doc.get())); }},
      {"draw a panel frame in the innermost frame", true, 0, none,
       [](DeepPage& p) {
         page::Prop2DVal values;
         p.doc->TakePropValFromRoot(values);
         auto input = std::make_unique<page::SComInput2D>(p.doc.get(), page::kInputRect, page::SPoint(95, 70),
                                                          page::SPoint(105, 80), 0.0, values, p.innermost, true);
         const page::SComInput2D& made = *input;
         if (const int rc = p.doc->Execute(std::move(input)); rc < 0) return rc;
         const int rc = p.doc->Execute(std::make_unique<page::SComAfter2DTrim>(p.doc.get(), made.GetCreatedId()));
         // As the window does with a failed action: what it did goes.
         if (rc < 0) p.doc->RollbackOpenGroup();
         return rc;
       }},
      {"insert a page holding a group into the innermost frame", true, 0, none,
       [&](DeepPage& p) {
         return p.doc->Execute(std::make_unique<page::SComInpPn>(p.doc.get(), files.File("group.z4g"),
                                                                 page::SPoint(100, 75), p.innermost));
       }},
  };
  for (const Case& c : cases) {
    for (const bool frames : {true, false}) {
      if (c.framesOnly && !frames) continue;
      for (const bool fits : {true, false}) {
        const int depth = kBound - c.setUpLevels - (fits ? 1 : 0);
        SCOPED_TRACE(testing::Message() << c.name << (frames ? ", frames " : ", groups ") << depth << " deep");
        DeepPage p = MakeDeepPage(depth, frames);
        c.setUp(p);
        const std::string before = StreamOf(*p.doc);
        const int commands = p.doc->Commands().GetCount();
        const int rc = c.run(p);
        if (!fits) {
          EXPECT_EQ(rc, page::kResultNestedTooDeep);
          EXPECT_EQ(p.doc->Commands().GetCount(), commands);
          EXPECT_TRUE(StreamOf(*p.doc) == before) << "the page changed";
          continue;
        }
        ASSERT_GE(rc, 0);
        EXPECT_EQ(SDoc::DeepestNesting(p.doc->Objects()), kBound);
        ASSERT_EQ(page::SaveSDoc(*p.doc, files.File("saved.z4g")), 0);
        SDoc reopened;
        EXPECT_EQ(page::LoadSDoc(reopened, files.File("saved.z4g")), 0);
        EXPECT_EQ(reopened.GetObjectCount(), p.doc->GetObjectCount());
      }
    }
  }
}

}  // namespace
