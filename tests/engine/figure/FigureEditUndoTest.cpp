// Every edit of a figure through the undo round trip, and out of memory at
// each of its allocations in turn.
#include "FigureTestSupport.h"
#include "engine/core/CrPrefs.h"

namespace figuretest {
namespace {

using namespace engine;

// One parameterised case: the name is streamed into failure messages, and run is the only part the
// undo checks wrap.
struct Edit {
  const char* name;
  std::function<void(Chain&)> prepare;  // before the step (selection, pose)
  std::function<void(Chain&)> run;
};

// Stops, as the figure's own operations do, at a failure.
void BendUpper(Chain& c) {
  // Edit state and undo are both saved before the bone moves, so undo has the unbent pose to
  // return to; under the out-of-memory test either save can fail, and the check below then returns
  // before anything is moved.
  c.figure->SaveEditState();
  c.c->SaveUndo();
  if (EngContext().failState != kEngFailNone) return;
  // Bone matrices are updated before the bound objects are deformed, so the deformation works from
  // the moved bone.
  c.c->SetPosition({-0.7, 1.7, 0});
  c.figure->UpdateBoneMatrices(1);
  c.figure->DeformBoundObjects();
}

// The test parameter indexes this table; prepare runs outside the checked step, so only run's
// changes must be undone and redone.
const Edit kEdits[] = {
    {"reset pose", BendUpper, [](Chain& c) { c.figure->ResetPose(); }},
    {"reset the selected bone and below", [](Chain& c) {
       // The bend gives the reset a posed bone to undo; after the flag is set the selection cache
       // is refreshed so the figure sees the selection.
       BendUpper(c);
       c.upper->flags |= kLineSelected;
       c.figure->UpdateSelectionCache();
     },
     [](Chain& c) { c.figure->ResetSelectedBones(); }},
    {"exclude the selected bone", [](Chain& c) {
       c.upper->flags |= kLineSelected;
       c.figure->UpdateSelectionCache();
       c.figure->SetSkinBound(false);
     },
     [](Chain& c) { c.figure->ExcludeSelectedBones(3); }},
    {"include the selected bone again", [](Chain& c) {
       c.upper->flags |= kLineSelected;
       c.figure->UpdateSelectionCache();
       c.figure->SetSkinBound(false);
       // Excluding and checkpointing here makes the excluded state the starting point, so the step
       // checked is the inclusion alone.
       c.figure->ExcludeSelectedBones(2);
       c.figure->Checkpoint(false);
       c.body->Checkpoint(false);
     },
     [](Chain& c) { c.figure->IncludeSelectedBones(); }},
    {"bind the selected vertices among the selected bones", [](Chain& c) {
       c.lower->flags |= kLineSelected;
       // Every body vertex and the lower bone are selected; the body's cache is refreshed so the
       // bind sees the vertices.
       for (MVertex* v : c.body->GetVertexList()) v->flags |= kVertexSelected;
       c.body->UpdateSelectionCache();
     },
     [](Chain& c) { c.figure->BindByVertex(1); }},
    {"drag a bone's start joint", nullptr,
     [](Chain& c) {
       // With no prepare, the edit-state save is inside the step, so the allocation failures reach
       // it too.
       c.figure->SaveEditState();
       c.figure->DragBoneStartTo(c.upper, {0.3, 0.1, 0});
       c.figure->UpdateBoneMatrices(1);
       c.figure->DeformBoundObjects();
     }},
    {"apply a pose", nullptr,
     [](Chain& c) {
       MPose pose;
       // The pose is read from the bend, the figure reset, then the pose set again; a failed bend
       // leaves no pose to read, so the step returns.
       BendUpper(c);
       if (EngContext().failState != kEngFailNone) return;
       c.figure->GetPose(pose);
       c.figure->ResetPose();
       c.figure->SetPose(pose);
     }},
};

class FigureEditUndoTest : public FigureTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    FigureTest::SetUp();
    prefs_.lineDisplayMode = 2;  // bone editing: exclusions rebuild the rig
  }
};

// Each run builds a fresh chain, so edits never see one another's changes.
TEST_P(FigureEditUndoTest, UndoesAndRedoes) {
  const Edit& edit = kEdits[GetParam()];
  Chain chain = MakeChain();
  if (edit.prepare) edit.prepare(chain);
  EXPECT_TRUE(GroupUndoRoundTrip(*chain.group, [&] { edit.run(chain); })) << edit.name;
}

TEST_P(FigureEditUndoTest, UndoesToTheGroupBeforeAfterRunningOutOfMemory) {
  const Edit& edit = kEdits[GetParam()];
  // Declared outside the factory so run reaches the chain the most recent factory call built; each
  // call replaces it with a newly made and prepared chain.
  Chain chain;
  EXPECT_TRUE(GroupUndoRestoresAfterAllocationFailures(
      [&]() -> MGroupObj& {
        chain = MakeChain();
        if (edit.prepare) edit.prepare(chain);
        return *chain.group;
      },
      [&](MGroupObj&) { edit.run(chain); }))
      << edit.name;
}

// Range's end is exclusive, giving one parameter per edit, 0 to the table size less one.
INSTANTIATE_TEST_SUITE_P(Edits, FigureEditUndoTest, ::testing::Range(0, static_cast<int>(std::size(kEdits))));

}  // namespace
}  // namespace figuretest
