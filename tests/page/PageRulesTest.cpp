// What a page may hold, kept by every command and brought back by the
// reader: places and sizes within the bound (a scale or a move stops there,
// anything else that would pass it is refused with the page and the undo
// stack as they were), so that a page saved, opened and saved again gives
// the same file; a damaged file's values are held and the page says so;
// the groups' selection stays in line whichever way a frame's contents
// come into it; and the structure check names each rule a page breaks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "PageTestSupport.h"
#include "page/model/PageFile.h"
#include "page/model/PageRules.h"
#include "page/model/PnGlobal.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SCommands.h"
#include "page/model/SComs.h"
#include "page/model/SFigRect.h"
#include "support/TempDir.h"

// A name of its own: test files are compiled together in batches.
namespace page_rules_test {
namespace {

using page::kFarthestPlacement;
using page::SCom;
using page::SDoc;
using page::SPoint;
using Ids = std::vector<int>;

constexpr double B = kFarthestPlacement;

// Two rectangles: P (1000) and Q (1001), each where its row puts it.
struct Place {
  double x, y, w, h, angle = 0.0;
};

page::PropSCVal Placement(const Place& p) {
  page::PropSCVal P;
  P.x = p.x, P.y = p.y, P.width = p.w, P.height = p.h, P.angle = p.angle;
  return P;
}

enum : int { P = 1000, Q };

struct Row {
  const char* name;
  Place p, q;
  Ids selected;
  std::function<std::unique_ptr<SCom>(SDoc&)> make;
  bool refused;  // else kept within the bound, the page changed
};

template <typename Command, typename... Args>
std::function<std::unique_ptr<SCom>(SDoc&)> Make(Args... args) {
  return [=](SDoc& doc) { return std::make_unique<Command>(&doc, args...); };
}

std::function<std::unique_ptr<SCom>(SDoc&)> Placed(const Place& place, int id) {
  return [=](SDoc& doc) { return std::make_unique<page::SComSetPropObj>(&doc, Placement(place), id); };
}

// The largest magnitude of any place or size on the page.
double Farthest(const SDoc& doc) {
  double farthest = 0;
  for (const auto& object : doc.Objects()) {
    const page::PropSCVal& v = object->placement;
    for (const double value : {v.x, v.y, v.width, v.height, v.margin}) farthest = std::max(farthest, std::fabs(value));
  }
  return farthest;
}

// The page saved, opened and saved again: the same file, opened without a
// word.
void ExpectSavedAsOpened(const SDoc& doc) {
  testsupport::TempDir dir;
  const std::string path = dir / "page.z4g";
  ASSERT_EQ(page::SaveSDoc(doc, path), 0);
  const std::string first = testsupport::ReadText(path);
  SDoc opened;
  std::string notice;
  ASSERT_EQ(page::LoadSDoc(opened, path, &notice), 0);
  EXPECT_EQ(notice, "");
  ASSERT_EQ(page::SaveSDoc(opened, path), 0);
  EXPECT_TRUE(pagetest::SameBytes(testsupport::ReadText(path), first)) << "saved again after opening";
}

std::vector<Row> Rows() {
  const Place small{100, 100, 40, 30};
  const Place wide{5e6, 100, 1e6, 30};
  return {
      // Moves stop where a centre reaches the bound.
      {"a move past the right", {B - 5e5, 100, 40, 30}, small, {P}, Make<page::SComMoveObj>(1e6, 0.0, false), false},
      {"a move past the top", {100, -B + 1, 40, 30}, small, {P, Q}, Make<page::SComMoveObj>(0.0, -50.0, false), false},
      {"every object moved past the left", {-B + 10, 100, 40, 30}, small, {}, Make<page::SComMoveObj>(-1e9, 3.0, true),
       false},
      {"a move to just within", {B - 100, 100, 40, 30}, small, {P}, Make<page::SComMoveObj>(99.5, 0.0, false), false},
      // Scales stop where a place or a size reaches it.
      {"a corner scaled twenty times", wide, small, {P}, Make<page::SComMagObj>(static_cast<int>(P), SPoint{4.5e6, 85},
                                                                               SPoint{5.5e6, 115},
                                                                               SPoint{2.45e7, 700}, 0),
       false},
      {"the selection scaled about its centre", wide, {7e6, 100, 40, 30}, {P, Q},
       Make<page::SComMagObj>(-1, SPoint{6e6, 100}, SPoint{6e6 + 100, 200}, SPoint{6e6 + 2000, 2100}, 0), false},
      {"a side stretched", wide, small, {P}, Make<page::SComMagObj>(static_cast<int>(P), SPoint{4.5e6, 100},
                                                                   SPoint{5.5e6, 100}, SPoint{4e7, 100}, 1),
       false},
      {"a height stretched", {100, 100, 40, 9e6}, small, {P}, Make<page::SComMagObj>(static_cast<int>(P), SPoint{100, -4.4e6},
                                                                                    SPoint{100, 4.6e6},
                                                                                    SPoint{100, 3e7}, 2),
       false},
      {"shrunk towards an anchor past the bound", {9e6, 100, 1e7, 30}, small, {P},
       Make<page::SComMagObj>(static_cast<int>(P), SPoint{1.4e7, 100}, SPoint{4e6, 100}, SPoint{1.4e7, 100}, 0),
       false},
      // Everything else that would pass the bound is refused.
      {"a placement past the bound", small, small, {}, Placed({2e7, 100, 40, 30}, P), true},
      {"a size past the bound", small, small, {}, Placed({100, 100, 1.5e7, 30}, Q), true},
      {"a placement on the bound", small, small, {}, Placed({B, -B, B, 30}, P), false},
      {"a turn that swings a centre past it", {B - 10, 0, 40, 30}, {-B + 10, 0, 40, 30}, {P, Q},
       Make<page::SComRotObj>(static_cast<int>(Q), SPoint{-B + 10, 0}, SPoint{0, 0}, SPoint{-B + 10, B}, 0), true},
      {"left edges lined up past it", {-B + 30, 100, 40, 30}, {-5e6, 300, 1e7, 1e7, 0.785}, {P, Q},
       [](SDoc& doc) { return std::make_unique<page::SComAlignPosition>(&doc, std::make_unique<page::SAlignL>()); },
       true},
      {"widths made equal past it", small, {0, 300, 1e7, 1e7, 0.785}, {P, Q},
       [](SDoc& doc) { return std::make_unique<page::SComAlignSize>(&doc, std::make_unique<page::SAlignWidth>()); },
       true},
      {"a wider line past it", {100, 100, B - 5, 30}, small, {P},
       [](SDoc& doc) {
         page::Prop2DVal line;
         line.lineWidth = 100, line.mask = page::Prop2DVal::kLineWidth;
         return std::make_unique<page::SComSetProp>(&doc, line);
       },
       true},
      {"a turned shape made a picture past it", {0, 0, 9e6, 9e6, 0.785}, small, {},
       [](SDoc& doc) {
         return std::make_unique<page::SComChangeToPic>(&doc, P, std::make_unique<platform::Image>(2, 2, 32, true));
       },
       true},
      {"a shape drawn past it", small, small, {},
       [](SDoc& doc) {
         return std::make_unique<page::SComInput2D>(&doc, page::kInputRect, SPoint{0, 0}, SPoint{3e7, 10}, 0.0,
                                                    page::Prop2DVal(), -1, false);
       },
       true},
  };
}

// A scale or move that meets the bound stops there; anything else past it
// is refused and leaves the page and its undo stack as they were. Either
// way the page reads back as it was saved.
TEST(PageRules, CommandsThatMoveOrSizeStopAtTheBoundOrAreRefused) {
  pagetest::FatalThrows fatalThrows;
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    SDoc doc(5);
    pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), -1, Placement(row.p));
    pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), -1, Placement(row.q));
    pagetest::SelectExactly(doc, row.selected);
    ASSERT_EQ(pagetest::StructureProblems(doc), "") << "the row's page";
    const std::string before = pagetest::PageBytes(doc);
    const int commandsBefore = doc.Commands().GetCount();
    const int rc = doc.Execute(row.make(doc));
    if (row.refused) {
      EXPECT_EQ(rc, page::kResultPastFarthestPlace);
      EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before)) << "the page after the refusal";
      EXPECT_EQ(doc.Commands().GetCount(), commandsBefore) << "the undo stack after the refusal";
    } else {
      ASSERT_EQ(rc, 0);
      EXPECT_FALSE(pagetest::SameBytes(pagetest::PageBytes(doc), before)) << "the command changed nothing";
      EXPECT_LE(Farthest(doc), B);
      doc.CloseCommandGroup();
    }
    EXPECT_EQ(pagetest::StructureProblems(doc), "");
    ExpectSavedAsOpened(doc);
  }
}

// The largest factors a scale meets: it ends on the bound itself, not
// short of it.
TEST(PageRules, AScaleStopsOnTheBound) {
  SDoc doc(5);
  pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), -1, Placement({0, 0, 1e6, 1e5}));
  pagetest::SelectExactly(doc, {P});
  ASSERT_EQ(doc.Execute(std::make_unique<page::SComMagObj>(&doc, P, SPoint{0, 0}, SPoint{100, 0}, SPoint{1e6, 0}, 0)), 0);
  EXPECT_EQ(doc.GetObject(0)->placement.width, B);
  EXPECT_EQ(doc.GetObject(0)->placement.height, B / 10);
}

// A drag or a slider that changes its command in place goes no further
// than the bound: the step past it is not taken, the last one stays.
TEST(PageRules, ChangesInPlaceStayAtTheirLastStepWithinTheBound) {
  pagetest::FatalThrows fatalThrows;
  SDoc doc(5);
  pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), -1, Placement({B - 10, 0, 40, 30}));
  pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), -1, Placement({-B + 10, 0, 40, 30}));
  pagetest::SelectExactly(doc, {P, Q});
  auto turn = std::make_unique<page::SComRotObj>(&doc, Q, SPoint{-B + 10, 0}, SPoint{0, 0}, SPoint{0, 1}, 0);
  page::SComRotObj* live = turn.get();
  ASSERT_EQ(doc.Execute(std::move(turn)), 0);
  const std::string small = pagetest::PageBytes(doc);
  live->UpdateDrag(SPoint{-B + 10, B});  // a quarter turn swings P far past the bound
  EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), small));
  EXPECT_EQ(pagetest::StructureProblems(doc), "");
  doc.CloseCommandGroup();


  // A line width on a shape nearly as wide as the bound: each point of
  // width widens its box by one.
  SDoc wide(5);
  pagetest::AddShape(wide, std::make_unique<page::SFigRect>(), -1, Placement({0, 0, B - 50, 30}));
  pagetest::SelectExactly(wide, {P});
  page::Prop2DVal line;
  line.lineWidth = 2, line.mask = page::Prop2DVal::kLineWidth;
  auto set = std::make_unique<page::SComSetProp>(&wide, line);
  page::SComSetProp* slider = set.get();
  ASSERT_EQ(wide.Execute(std::move(set)), 0);
  wide.CloseCommandGroup();
  const std::string thin = pagetest::PageBytes(wide);
  line.lineWidth = 100;
  EXPECT_EQ(slider->ReplaceValue(line), page::kResultPastFarthestPlace);
  EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(wide), thin));
  line.lineWidth = 40;
  EXPECT_EQ(slider->ReplaceValue(line), 0);
  EXPECT_EQ(wide.GetObject(0)->props2D.lineWidth, 40);
  EXPECT_EQ(pagetest::StructureProblems(wide), "");
}

// A file whose values pass the bound (which no page the program writes
// holds) opens with them held to it, and says so; the page it opens as
// then saves and reads back unchanged. Selection and marks a file holds
// out of line are brought in line without a word.
TEST(PageRules, TheReaderHoldsWhatPassesTheBoundAndSaysSo) {
  testsupport::TempDir dir;
  const std::string path = dir / "damaged.z4g";
  {
    SDoc written(5);
    pagetest::AddShape(written, std::make_unique<page::SFigRect>(), -1, Placement({5e7, -3e8, 2e7, 30}));
    ASSERT_EQ(page::SaveSDoc(written, path), 0);
  }
  SDoc opened;
  std::string notice;
  ASSERT_EQ(page::LoadSDoc(opened, path, &notice), 0);
  EXPECT_EQ(notice, page::ErrorMessageOfCode(page::kResultDamagedData));
  const page::PropSCVal& held = opened.GetObject(0)->placement;
  EXPECT_EQ(held.x, B);
  EXPECT_EQ(held.y, -B);
  EXPECT_EQ(held.width, B);
  EXPECT_EQ(pagetest::StructureProblems(opened), "");
  ExpectSavedAsOpened(opened);

  const std::string unsynced = dir / "unsynced.z4g";
  {
    std::unique_ptr<SDoc> written = pagetest::MakeNestedPage();
    pagetest::SelectExactly(*written, {1003, 1004, 1005});  // all of G1's members, G1 and G2 not
    written->GetObject(0)->flags |= page::kObjTempMark1;
    ASSERT_EQ(page::SaveSDoc(*written, unsynced), 0);
  }
  SDoc synced;
  ASSERT_EQ(page::LoadSDoc(synced, unsynced, &notice), 0);
  EXPECT_EQ(notice, "");
  EXPECT_EQ(pagetest::SelectedIds(synced), (Ids{1001, 1002, 1003, 1004, 1005}));
  EXPECT_EQ(pagetest::StructureProblems(synced), "");
}

// Selecting the contents of the selected panel frames, by the menu or on
// the way of a copy or a change of order, leaves every group selected
// exactly when all its members are.
//
//   1000 G1  group
//     1001 F1  frame          in G1
//       1002 p                in F1
//       1003 q                in F1
//     1004 r                  in G1
//   1005 F2  frame
//     1006 G2  group          in F2
//       1007 s                in G2
//       1008 t                in G2
//   1009 u
TEST(PageRules, AFramesContentsJoinTheSelectionWithTheGroupsInLine) {
  enum : int { G1 = 1000, F1, p, q, r, F2, G2, s, t, u };
  const auto makePage = [] {
    auto doc = std::make_unique<SDoc>(5);
    pagetest::AddGroup(*doc, -1);
    pagetest::AddFrame(*doc, G1, 100, 100);
    pagetest::AddRect(*doc, F1, 90, 90);
    pagetest::AddRect(*doc, F1, 110, 110);
    pagetest::AddRect(*doc, G1, 300, 100);
    pagetest::AddFrame(*doc, -1, 100, 400);
    pagetest::AddGroup(*doc, F2);
    pagetest::AddRect(*doc, G2, 90, 390);
    pagetest::AddRect(*doc, G2, 110, 410);
    pagetest::AddRect(*doc, -1, 400, 400);
    return doc;
  };
  struct Case {
    Ids before;
    Ids contents;  // after selecting the frames' contents
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{F1}, {F1, p, q}},
      {{F1, r}, {G1, F1, p, q, r}},
      {{F2}, {F2, G2, s, t}},
      {{p}, {p}},
      {{F1, F2, r}, {G1, F1, p, q, r, F2, G2, s, t}},
      {{G1, F1, p, q, r}, {G1, F1, p, q, r}},
      {{F1, u}, {F1, p, q, u}},
  };
  pagetest::FatalThrows fatalThrows;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    std::unique_ptr<SDoc> doc = makePage();
    pagetest::SelectExactly(*doc, c.before);
    doc->SyncGroupSelection();
    ASSERT_EQ(doc->Execute(std::make_unique<page::SComSelectTrim>(doc.get(), 1)), 0);
    EXPECT_EQ(pagetest::SelectedIds(*doc), c.contents);
    EXPECT_EQ(pagetest::StructureProblems(*doc), "");
    // The commands that take a frame's contents along on their way.
    for (const bool front : {true, false}) {
      doc = makePage();
      pagetest::SelectExactly(*doc, c.before);
      doc->SyncGroupSelection();
      ASSERT_EQ(doc->Execute(std::make_unique<page::SComFront>(doc.get(), front)), 0);
      EXPECT_EQ(pagetest::StructureProblems(*doc), "") << (front ? "to the front" : "to the back");
    }
    doc = makePage();
    pagetest::SelectExactly(*doc, c.before);
    doc->SyncGroupSelection();
    ASSERT_EQ(doc->Execute(std::make_unique<page::SComCopy>(doc.get())), 0);
    EXPECT_EQ(pagetest::StructureProblems(*doc), "") << "copy";
  }
  page::PnGlobal::Get().ClearCopyBuffer();
}

// Two pages of groups and frames nested in each other:
//
//   1000 G1  group              1000 G1  group
//     1001 F1  frame  in G1       1001 G2  group   in G1
//       1002 p        in F1         1002 a         in G2
//       1003 q        in F1         1003 b         in G2
//     1004 r          in G1       1004 F   frame   in G1
//   1005 F2  frame                  1005 p         in F
//     1006 G2  group  in F2       1006 c           in G1
//       1007 s        in G2     1007 G3  group without members
//       1008 t        in G2     1008 G4  group
//   1009 u                        1009 F2  frame   in G4
//                                   1010 q         in F2
//                               1011 E
std::unique_ptr<SDoc> MakeFramesInGroupsPage() {
  auto doc = std::make_unique<SDoc>(5);
  const int g1 = pagetest::AddGroup(*doc, -1).id;
  const int f1 = pagetest::AddFrame(*doc, g1, 100, 100).id;
  pagetest::AddRect(*doc, f1, 90, 90);
  pagetest::AddRect(*doc, f1, 110, 110);
  pagetest::AddRect(*doc, g1, 300, 100);
  const int f2 = pagetest::AddFrame(*doc, -1, 100, 400).id;
  const int g2 = pagetest::AddGroup(*doc, f2).id;
  pagetest::AddRect(*doc, g2, 90, 390);
  pagetest::AddRect(*doc, g2, 110, 410);
  pagetest::AddRect(*doc, -1, 400, 400);
  return doc;
}

std::unique_ptr<SDoc> MakeGroupsOfContainersPage() {
  auto doc = std::make_unique<SDoc>(5);
  const int g1 = pagetest::AddGroup(*doc, -1).id;
  const int g2 = pagetest::AddGroup(*doc, g1).id;
  pagetest::AddRect(*doc, g2, 100, 100);
  pagetest::AddRect(*doc, g2, 140, 100);
  const int f = pagetest::AddFrame(*doc, g1, 300, 100).id;
  pagetest::AddRect(*doc, f, 290, 90);
  pagetest::AddRect(*doc, g1, 120, 160);
  pagetest::AddGroup(*doc, -1);
  const int g4 = pagetest::AddGroup(*doc, -1).id;
  const int f2 = pagetest::AddFrame(*doc, g4, 300, 400).id;
  pagetest::AddRect(*doc, f2, 290, 390);
  pagetest::AddRect(*doc, -1, 400, 60);
  return doc;
}

// Every command that changes the selection or the structure, from every
// selection of those pages, leaves every group selected exactly when all
// its members are: a frame's contents taken along, a group emptied or
// dissolved, objects moved into or out of containers.
TEST(PageRules, EveryCommandFromEverySelectionKeepsTheGroupsInLine) {
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<SCom>(SDoc&)>>> commands = {
      {"select a frame's contents", Make<page::SComSelectTrim>(1)},
      {"select the frames of the selection", Make<page::SComSelectTrim>(0)},
      {"into the panel frame", Make<page::SComInsertTrim>()},
      {"out of the panel frame", Make<page::SComDelFromTrim>()},
      {"group", Make<page::SComGroup>()},
      {"ungroup", Make<page::SComUnGroup>()},
      {"to the front", Make<page::SComFront>(true)},
      {"to the back", Make<page::SComFront>(false)},
      {"copy", Make<page::SComCopy>()},
      {"cut", Make<page::SComCut>(0)},
      {"delete", Make<page::SComCut>(1)},
      {"duplicate", Make<page::SComDuplicate>()},
      {"hide", Make<page::SComHideObj>()},
      {"make a panel frame", Make<page::SComSetTrim>(true)},
      {"release a panel frame", Make<page::SComSetTrim>(false)},
  };
  pagetest::FatalThrows fatalThrows;
  for (const auto makePage : {MakeFramesInGroupsPage, MakeGroupsOfContainersPage}) {
    const int count = makePage()->GetObjectCount();
    for (const auto& [name, make] : commands) {
      SCOPED_TRACE(name);
      for (unsigned chosen = 0; chosen < (1u << count); ++chosen) {
        Ids before;
        for (int bit = 0; bit < count; ++bit)
          if (chosen & (1u << bit)) before.push_back(1000 + bit);
        std::unique_ptr<SDoc> doc = makePage();
        pagetest::SelectExactly(*doc, before);
        doc->SyncGroupSelection();
        if (doc->Execute(make(*doc)) < 0) continue;
        // One broken selection is enough to show: the rest would repeat it.
        ASSERT_EQ(pagetest::StructureProblems(*doc), "")
            << "on a page of " << count << " objects, from " << ::testing::PrintToString(before);
      }
    }
  }
  page::PnGlobal::Get().ClearCopyBuffer();
}

// The check itself, on sound pages and on pages that break the rule, on
// the second page above: a group counts the members of the containers
// inside it, a frame's selection is no member's, a group without members
// is unselected.
TEST(PageRules, TheGroupSelectionRuleCountsWhatContainersHold) {
  enum : int { G1 = 1000, G2, a, b, F, p, c, G3, G4, F2, q, E };
  struct Case {
    Ids selected;
    const char* problems;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{G2, a, b}, ""},
      {{a, b}, "group 1001 selection out of line; "},
      {{G2}, "group 1001 selection out of line; "},
      {{G1, G2, a, b, F, p, c}, ""},
      {{G2, a, b, F, c}, ""},  // the frame without its member
      {{G2, a, b, p, c}, ""},  // the member without its frame
      {{G2, a, b, F, p, c}, "group 1000 selection out of line; "},
      {{G1}, "group 1000 selection out of line; "},
      {{G3}, "group 1007 selection out of line; "},
      {{G4, F2, q}, ""},  // a group whose only member is a frame
      {{F2, q}, "group 1008 selection out of line; "},
      {{E, G4, F2, q, G1, G2, a, b, F, p, c}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.selected));
    std::unique_ptr<SDoc> doc = MakeGroupsOfContainersPage();
    ASSERT_EQ(pagetest::StructureProblems(*doc), "") << "the page's structure";
    pagetest::SelectExactly(*doc, k.selected);
    EXPECT_EQ(page::PageProblems(*doc), k.problems);
    // The program's own synchronisation brings every case in line.
    doc->SyncGroupSelection();
    EXPECT_EQ(page::PageProblems(*doc), "");
  }
}

// The one check of what a page may hold names each rule a page breaks.
TEST(PageRules, TheCheckNamesEachBrokenRule) {
  struct Case {
    const char* what;
    std::function<void(SDoc&)> breakIt;
    const char* named;
  };
  const std::vector<Case> cases = {
      {"sound", [](SDoc&) {}, ""},
      {"an id twice", [](SDoc& doc) { doc.GetObject(8)->id = 1000; }, "id 1000 twice"},
      {"a member outside its container", [](SDoc& doc) { doc.GetObject(8)->parentId = 1001; }, "outside its container"},
      {"a group's selection", [](SDoc& doc) { pagetest::SelectExactly(doc, {1003, 1004}); }, "group 1002 selection"},
      {"a temporary mark", [](SDoc& doc) { doc.GetObject(3)->flags |= page::kObjTempMark2; }, "temporary mark"},
      {"a place past the bound", [](SDoc& doc) { doc.GetObject(0)->placement.x = -2e7; }, "placed past"},
      {"a size past the bound", [](SDoc& doc) { doc.GetObject(5)->placement.height = 1.0000001e7; }, "placed past"},
      {"a margin that is not a number",
       [](SDoc& doc) { doc.GetObject(5)->placement.margin = std::numeric_limits<double>::quiet_NaN(); }, "placed past"},
      {"an angle that is not finite",
       [](SDoc& doc) { doc.GetObject(5)->placement.angle = std::numeric_limits<double>::infinity(); }, "placed past"},
      {"a place on the bound", [](SDoc& doc) { doc.GetObject(0)->placement.y = -B; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<SDoc> doc = pagetest::MakeNestedPage();
    c.breakIt(*doc);
    pagetest::ExpectMessage(page::PageProblems(*doc), c.named, c.what);
  }
}

}  // namespace
}  // namespace page_rules_test
