// Selections of many objects on pages of groups nested two deep and panel
// frames: Delete takes exactly the selection (with the selected frames'
// contents) out and its undo gives the page back byte for byte, whatever
// the selection's pattern; group objects follow their members' selection;
// the align, frame and group queries answer as object-by-object walks do.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "MarkPages.h"
#include "page/commands/SCommands.h"
#include "page/model/SComs.h"
#include "page/model/SDoc.h"

namespace large_selection_test {
namespace {

using page::SDoc;

// Selects the objects `take` picks (nothing else), without synchronising
// the groups.
void SelectWhere(SDoc& doc, const std::function<bool(int index, int count, const page::SObj&)>& take) {
  for (int i = 0; i < doc.GetObjectCount(); ++i) {
    page::SObj& object = *doc.GetObject(i);
    const bool taken = take(i, doc.GetObjectCount(), object);
    object.flags = taken ? object.flags | page::kObjSelected : object.flags & ~page::kObjSelected;
  }
}

struct Pattern {
  const char* name;
  std::function<bool(int, int, const page::SObj&)> take;
};

std::vector<Pattern> Patterns() {
  return {
      {"everything", [](int, int, const page::SObj&) { return true; }},
      {"every third", [](int i, int, const page::SObj&) { return i % 3 == 0; }},
      {"runs of five", [](int i, int, const page::SObj&) { return (i / 5) % 2 == 1; }},
      {"the first", [](int i, int, const page::SObj&) { return i == 0; }},
      {"the last two", [](int i, int count, const page::SObj&) { return i >= count - 2; }},
      {"panel frames (with their contents)", [](int, int, const page::SObj& o) { return o.IsFrame(); }},
      {"groups' members", [](int, int, const page::SObj& o) { return o.parentId >= 0; }},
  };
}

TEST(LargeSelections, DeleteAndItsUndoGiveThePageBack) {
  for (const Pattern& pattern : Patterns()) {
    SCOPED_TRACE(pattern.name);
    const std::unique_ptr<SDoc> doc = pagetest::MakeMarksPage(2000, 5);
    SelectWhere(*doc, pattern.take);
    doc->SyncGroupSelection();
    ASSERT_TRUE(doc->HasSelection());
    const std::string before = pagetest::PageBytes(*doc);
    const std::vector<int> idsBefore = pagetest::IdsOf(*doc);
    ASSERT_EQ(doc->Execute(std::make_unique<page::SComCut>(doc.get(), 1)), 0);
    doc->CloseCommandGroup();
    const std::string after = pagetest::PageBytes(*doc);
    EXPECT_FALSE(doc->HasSelection()) << "the selection and the frames' contents went";
    EXPECT_LT(doc->GetObjectCount(), static_cast<int>(idsBefore.size()));
    EXPECT_EQ(pagetest::StructureProblems(*doc), "");
    for (int cycle = 0; cycle < 2; ++cycle) {
      ASSERT_EQ(doc->Commands().UndoGroup(), 0);
      EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(*doc), before)) << "undo, cycle " << cycle;
      EXPECT_EQ(pagetest::IdsOf(*doc), idsBefore);
      ASSERT_EQ(doc->Commands().RedoGroup(), 0);
      EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(*doc), after)) << "redo, cycle " << cycle;
    }
  }
}

TEST(LargeSelections, GroupObjectsFollowTheirMembers) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const std::unique_ptr<SDoc> doc = pagetest::MakeMarksPage(1500, seed);
    for (const Pattern& pattern : Patterns()) {
      SCOPED_TRACE(pattern.name);
      SelectWhere(*doc, pattern.take);
      doc->SyncGroupSelection();
      EXPECT_EQ(pagetest::StructureProblems(*doc), "");
    }
  }
}

// The queries read the containers in one pass; an object-by-object walk
// up its containers by id gives the same answers.
TEST(LargeSelections, StructureQueriesAnswerAsWalksByIdDo) {
  const std::unique_ptr<SDoc> doc = pagetest::MakeMarksPage(1500, 9);
  const auto parentOf = [&](const page::SObj& o) { return doc->FindObjectById(o.parentId); };
  for (const Pattern& pattern : Patterns()) {
    SCOPED_TRACE(pattern.name);
    SelectWhere(*doc, pattern.take);
    doc->SyncGroupSelection();
    bool unselectedParent = false;
    int units = 0;
    for (const auto& object : doc->Objects()) {
      if (!object->IsSelected()) continue;
      const page::SObj* parent = parentOf(*object);
      unselectedParent = unselectedParent || (parent != nullptr && !parent->IsSelected());
      const page::SObj* group = parent;
      while (group != nullptr && !(group->flags & page::kObjGroup)) group = parentOf(*group);
      units += group == nullptr || !group->IsSelected();
    }
    EXPECT_EQ(doc->HasSelectedWithUnselectedParent(), unselectedParent);
    std::vector<page::SAlignInfo> items;
    EXPECT_EQ(doc->CollectAlignItems(items), units >= 2);
    EXPECT_EQ(static_cast<int>(items.size()), units);
    EXPECT_EQ(doc->CanAlignSelection(), units >= 2);
  }
}

}  // namespace
}  // namespace large_selection_test
