// Selections in the undo history: whatever the user clicks between two
// edits costs at most one undo press and never an edit, that press gives
// back the selection from before the clicks and redo their last one, and
// the history keeps only what the selections changed, however long the
// clicking goes on.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "PageTestSupport.h"
#include "page/commands/SCommands.h"
#include "page/commands/SComSelection.h"
#include "page/model/PageRules.h"
#include "page/model/PnGlobal.h"
#include "page/stored/PnFile.h"

// A name of its own: test files are compiled together in batches.
namespace selection_undo_test {
namespace {

using page::SCom;
using page::SDoc;
using page::SPoint;
using Ids = std::vector<int>;

//   1000 A    rect
//   1001 G    group
//     1002 a    rect        in G
//     1003 b    rect        in G
//   1004 F    panel frame
//     1005 d    rect        in F
//   1006 P    a figure that can be posed
//   1007 R    the rectangle drawn first
//   1008 O    the oval drawn then
enum : int { A = 1000, G, a, b, F, d, P, R, O };

// One command of a gesture, as the view runs it: some gestures close their
// group (menu commands, the pose tool), some leave it open to join the
// next action (clicks, Ctrl+A, Ctrl+D, the rubber band).
struct Step {
  std::function<std::unique_ptr<SCom>(SDoc&)> make;
  bool close;
};

template <typename Command, typename... Args>
Step Open(Args... args) {
  return {[=](SDoc& doc) { return std::make_unique<Command>(&doc, args...); }, false};
}

template <typename Command, typename... Args>
Step Closed(Args... args) {
  return {[=](SDoc& doc) { return std::make_unique<Command>(&doc, args...); }, true};
}

std::vector<Step> Click(int id, bool add = false) { return {Open<page::SComSelectObj>(id, add, 0)}; }
// The select tool's rubber band (a click on empty paper is one around
// nothing): deselect, then the objects inside.
std::vector<Step> Band(Ids ids, bool add = false) {
  std::vector<Step> steps;
  if (!add) steps.push_back(Open<page::SComSelectAll>(false));
  steps.push_back(Open<page::SComSelectTab>(ids, add));
  return steps;
}
std::vector<Step> CtrlA() { return {Open<page::SComSelectAll>(true)}; }
std::vector<Step> CtrlD() { return {Open<page::SComSelectAll>(false)}; }
std::vector<Step> CtrlL() { return {Closed<page::SComSelectTrim>(1)}; }
std::vector<Step> CtrlShiftL() { return {Closed<page::SComSelectTrim>(0)}; }
std::vector<Step> ByKind(int kind) { return {Closed<page::SComSelectType>(kind)}; }
std::vector<Step> Copy() { return {Closed<page::SComCopy>()}; }
// The pose tool on a figure: it alone selected, in pose mode.
std::vector<Step> PoseClick(int id) {
  return {Open<page::SComSelectAll>(false), Open<page::SComSelectObj>(id, false, 0),
          Closed<page::SComFlagEditPoints>(id)};
}

std::vector<Step> Then(std::initializer_list<std::vector<Step>> gestures) {
  std::vector<Step> all;
  for (const auto& gesture : gestures) all.insert(all.end(), gesture.begin(), gesture.end());
  return all;
}

// A figure that can be posed. Its pose mode is the user's view of the
// page, as the selection is: not written.
class PosableShape : public pagetest::FakeFigureShape {
 public:
  std::unique_ptr<page::SFig> Clone() const override { return std::make_unique<PosableShape>(*this); }
  void Write(page::PnFile& file, int /*objectId*/) const override { file.WriteInt(pose); }
};

// The page with the undo depth users have (2), then a rectangle and an
// oval drawn, each one action: the two edits the clicks must not cost.
// The oval's action ends with `selected` selected, as a rubber band
// selects them.
std::unique_ptr<SDoc> MakeDrawnPage(const Ids& selected) {
  auto doc = std::make_unique<SDoc>(2);
  pagetest::AddRect(*doc, -1, 50, 50);
  const int group = pagetest::AddGroup(*doc, -1).id;
  pagetest::AddRect(*doc, group, 100, 100);
  pagetest::AddRect(*doc, group, 140, 100);
  const int frame = pagetest::AddFrame(*doc, -1, 300, 300).id;
  pagetest::AddRect(*doc, frame, 280, 290);
  page::PropSCVal placed;
  placed.x = 420, placed.y = 200, placed.width = 60, placed.height = 90;
  pagetest::AddShape(*doc, std::make_unique<PosableShape>(), -1, placed);
  for (const int kind : {page::kInputRect, page::kInputOval}) {
    EXPECT_EQ(doc->Execute(std::make_unique<page::SComInput2D>(doc.get(), kind, SPoint{10, 400},
                                                               SPoint{60, 440}, 0.0, page::Prop2DVal(), -1, false)),
              0);
    if (kind == page::kInputOval) {
      EXPECT_EQ(doc->Execute(std::make_unique<page::SComSelectAll>(doc.get(), false)), 0);
      EXPECT_EQ(doc->Execute(std::make_unique<page::SComSelectTab>(doc.get(), selected, false)), 0);
    }
    doc->CloseCommandGroup();
  }
  return doc;
}

// The selection and the pose mode of every object.
std::vector<std::uint32_t> ViewOf(const SDoc& doc) {
  std::vector<std::uint32_t> view;
  for (const auto& object : doc.Objects()) view.push_back(object->flags & page::kObjViewFlags);
  return view;
}

bool Posing(const SDoc& doc) {
  const auto* figure = dynamic_cast<const PosableShape*>(doc.FindObjectById(P)->fig.get());
  return figure != nullptr && figure->editing;
}

struct Row {
  const char* name;
  Ids selectedBefore;
  std::vector<Step> steps;
};

std::vector<Row> Rows() {
  return {
      {"a click on a shape", {O}, Click(A)},
      {"a click into a group, then one level deeper", {}, Then({Click(a), Click(a)})},
      {"a Shift click that adds", {A}, Click(O, true)},
      {"a click on empty paper", {A, O}, Band({})},
      {"a click on empty paper with nothing selected", {}, Band({})},
      {"a rubber band", {O}, Band({a, b, d})},
      {"a Shift rubber band that toggles", {a, b, A}, Band({A, d}, true)},
      {"Ctrl+A", {O}, CtrlA()},
      {"Ctrl+D", {A, O}, CtrlD()},
      {"Ctrl+L on a frame", {}, Then({Click(F), CtrlL()})},
      {"Ctrl+Shift+L", {}, Then({Click(d), CtrlShiftL()})},
      {"select by kind", {O}, ByKind(3)},
      {"copy, which takes a frame's contents along", {}, Then({Click(F), Copy()})},
      {"paste with nothing copied", {A}, {Closed<page::SComPaste>()}},
      {"the pose tool's click on a figure", {A}, PoseClick(P)},
      {"a click that selects what is selected", {A}, Click(A)},
      {"clicks that end where they started", {O}, Then({Click(A), CtrlA(), Band({d}), Click(O)})},
      {"twenty gestures of every kind", {O},
       Then({Click(A), Click(a), Click(a), CtrlD(), Click(F), CtrlL(), Band({a, b}), CtrlA(), Click(d), CtrlShiftL(),
             ByKind(3), Copy(), PoseClick(P), Click(A, true), Band({O}, true), CtrlD(), Click(O), CtrlA(), Click(b),
             ByKind(1)})},
  };
}

// After the clicks, undo gives back the selection from before them (one
// press, none when they ended where they began), the next press the oval,
// the next the rectangle; redo brings each back and the clicks' last
// selection with them.
TEST(SelectionUndo, ClicksCostAtMostOneUndoPressAndNeverAnEdit) {
  pagetest::FatalThrows fatalThrows;
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    page::PnGlobal::Get().ClearCopyBuffer();
    std::unique_ptr<SDoc> doc = MakeDrawnPage(row.selectedBefore);
    ASSERT_NE(doc->FindObjectById(O), nullptr);
    const std::vector<std::uint32_t> viewBefore = ViewOf(*doc);
    const std::string drawn = pagetest::ViewlessPageBytes(*doc);

    for (const Step& step : row.steps) {
      ASSERT_EQ(doc->Execute(step.make(*doc)), 0);
      if (step.close) doc->CloseCommandGroup();
    }
    ASSERT_TRUE(pagetest::SameBytes(pagetest::ViewlessPageBytes(*doc), drawn)) << "the gesture changed the page";
    const std::vector<std::uint32_t> viewAfter = ViewOf(*doc);
    const bool posingAfter = Posing(*doc);
    const bool selectionChanged = viewAfter != viewBefore;

    page::SComs& stack = doc->Commands();
    if (selectionChanged) {
      ASSERT_EQ(stack.UndoGroup(), 0);
      EXPECT_EQ(ViewOf(*doc), viewBefore) << "the first undo gives back the selection from before the clicks";
      EXPECT_FALSE(Posing(*doc));
      EXPECT_TRUE(pagetest::SameBytes(pagetest::ViewlessPageBytes(*doc), drawn)) << "and only that";
      ASSERT_EQ(stack.RedoGroup(), 0);
      EXPECT_EQ(ViewOf(*doc), viewAfter) << "redo gives back the clicks' last selection";
      EXPECT_EQ(Posing(*doc), posingAfter);
      ASSERT_EQ(stack.UndoGroup(), 0);
    }
    ASSERT_EQ(stack.UndoGroup(), 0);
    EXPECT_EQ(doc->FindObjectById(O), nullptr) << "the next undo takes the oval back";
    ASSERT_NE(doc->FindObjectById(R), nullptr);
    ASSERT_EQ(stack.UndoGroup(), 0);
    EXPECT_EQ(doc->FindObjectById(R), nullptr) << "and the next the rectangle: no edit was pushed out";

    for (int redo = selectionChanged ? 3 : 2; redo > 0; --redo) ASSERT_EQ(stack.RedoGroup(), 0);
    EXPECT_TRUE(pagetest::SameBytes(pagetest::ViewlessPageBytes(*doc), drawn));
    EXPECT_EQ(ViewOf(*doc), viewAfter) << "all redone: the clicks' last selection";
    EXPECT_FALSE(stack.CanRedo());
    EXPECT_EQ(pagetest::StructureProblems(*doc), "");
  }
  page::PnGlobal::Get().ClearCopyBuffer();
}

// Twenty thousand selections of every kind on a page of two thousand
// objects, an edit after every thousand: the history holds at most the
// depth's edits and one selection step beside each, each step at most a
// record of every object; and a click keeps only the objects it changed.
TEST(SelectionUndo, TheHistoryStaysBoundedHoweverLongTheClickingGoesOn) {
  constexpr int kDepth = 5;
  constexpr int kGroups = 400, kFrames = 200, kLoose = 400;  // 2,000 objects
  SDoc doc(kDepth);
  std::vector<int> ids;
  for (int i = 0; i < kGroups; ++i) {
    const int group = pagetest::AddGroup(doc, -1).id;
    ids.push_back(pagetest::AddRect(doc, group, 10 + i % 40 * 12, 10 + i / 40 * 12).id);
    ids.push_back(pagetest::AddRect(doc, group, 14 + i % 40 * 12, 14 + i / 40 * 12).id);
  }
  for (int i = 0; i < kFrames; ++i) {
    const int frame = pagetest::AddFrame(doc, -1, 600 + i % 20 * 30, 10 + i / 20 * 30, 20, 20).id;
    ids.push_back(frame);
    ids.push_back(pagetest::AddRect(doc, frame, 600 + i % 20 * 30, 10 + i / 20 * 30, 5, 5).id);
  }
  for (int i = 0; i < kLoose; ++i) ids.push_back(pagetest::AddRect(doc, -1, 10 + i % 40 * 12, 300 + i / 40 * 12).id);
  const int objects = doc.GetObjectCount();
  ASSERT_EQ(objects, 2000);

  // Two ints and two flag words for each object a step records.
  const std::size_t stepBound = static_cast<std::size_t>(objects) * 16;
  const auto any = [&](int i) { return ids[static_cast<std::size_t>(i) * 7919 % ids.size()]; };
  page::SComs& stack = doc.Commands();
  const auto run = [&](const std::vector<Step>& gesture) {
    for (const Step& step : gesture) {
      ASSERT_EQ(doc.Execute(step.make(doc)), 0);
      if (step.close) doc.CloseCommandGroup();
    }
  };
  for (int i = 1; i <= 20000; ++i) {
    switch (i % 9) {
      case 0: run(Click(any(i))); break;
      case 1: run(Click(any(i), true)); break;
      case 2: run(Band({any(i), any(i + 1), any(i + 2), any(i + 3)})); break;
      case 3: run(CtrlA()); break;
      case 4: run(CtrlD()); break;
      case 5: run(ByKind(3)); break;
      case 6: run(Then({Click(any(i)), CtrlL()})); break;
      case 7: run(Then({Click(any(i)), CtrlShiftL()})); break;
      default: run(Copy()); break;
    }
    if (HasFatalFailure()) return;
    if (i % 1000 != 0) continue;
    // An edit: a click and a key move.
    run({Click(any(i))[0], Closed<page::SComMoveObj>(1.0, 0.0, false)});
    SCOPED_TRACE("after " + std::to_string(i) + " selections");
    ASSERT_LE(stack.GetCount(), 5 * kDepth + 2) << "commands kept";
    ASSERT_LE(stack.HeldBytes(), (2 * kDepth + 2) * stepBound) << "bytes kept";
  }
  page::PnGlobal::Get().ClearCopyBuffer();

  // A click from one loose shape to another keeps those two, alone and
  // merged with the deselection before it.
  run(CtrlD());
  run({Click(ids[ids.size() - 2])[0], Closed<page::SComMoveObj>(1.0, 0.0, false)});
  run(Click(ids.back()));
  const auto* step = dynamic_cast<const page::SComSelection*>(stack.GetCommand(stack.GetCount() - 1));
  ASSERT_NE(step, nullptr) << "the click is kept as a selection step";
  EXPECT_EQ(step->GetChangedCount(), 2);
  EXPECT_LE(step->HeldBytes(), 64u);
  run(CtrlD());
  run(Click(ids[ids.size() - 3]));
  EXPECT_EQ(step->GetChangedCount(), 2) << "the one before the run and the last one";
}

}  // namespace
}  // namespace selection_undo_test
