// The scene document: a new scene, the edit step over every kind of object
// (commit, undo, redo, and the undo of a step cut short by running out of
// memory), keeping mesh undo rings across a commit, removing empty objects.
#include <functional>
#include <string>
#include <vector>

#include "engine/SceneTestSupport.h"
#include "platform/process/ResStrings.h"

namespace {

using engine::MDocObj;
using engine::MGroupObj;
using engine::MMeshObj;
using engine::MObject;
using engine::PointRecord;
using scenetest::DumpScene;

// Adds nothing to scenetest::SceneTest; prefs_, FailState, Add, Tetra and the other helpers used
// unqualified below come from that base.
class SceneDocumentTest : public scenetest::SceneTest {};

// A scene built with default preferences must start with exactly one child, the floor grid, and
// report no objects and no edits.
TEST_F(SceneDocumentTest, NewSceneHoldsOnlyTheFloorGrid) {
  MDocObj scene;
  ASSERT_EQ(FailState(), 0);
  ASSERT_EQ(scene.GetChildCount(), 1);
  EXPECT_EQ(scene.ChildAt(0)->GetType(), engine::kObjectGrid);
  EXPECT_EQ(scene.GetType(), engine::kObjectScene);
  EXPECT_EQ(scene.GetLayerCount(), 1);
  EXPECT_EQ(scene.GetCurrentLayer(), 0);
  EXPECT_EQ(scene.GetUnitCode(), 0);
  EXPECT_EQ(scene.drawingParamFactor, 0.5);
  EXPECT_TRUE(scene.IsUntouched());
  EXPECT_FALSE(scene.HasObjects());
  EXPECT_STREQ(scene.GetLayerRecord(0).name, "");
  // With each flag 0 or 1, the weights 1, 2, 4, 8 and 16 make the sum 3 only when visible and
  // editable are set and groupHead, spareFlag and mirror are clear, so this single check covers
  // all five flags on every layer record.
  for (int i = 0; i < engine::kLayerCount; ++i) {
    const engine::LayerRecord& r = scene.GetLayerRecord(i);
    EXPECT_EQ(r.visible + r.editable * 2 + r.groupHead * 4 + r.spareFlag * 8 + r.mirror * 16, 3) << "layer " << i;
  }
  EXPECT_EQ(scene.GetGridStep(), 2.0);
  double x, y, z;
  scene.GetPrimitiveExtent(x, y, z);
  EXPECT_EQ(x, 50.0);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(z, 50.0);
}

TEST_F(SceneDocumentTest, ViewModePreferenceShapesANewScene) {
  struct Case {
    int viewMode;
    bool mirror, singleMesh;
    int editMode;
  };
  // viewMode 1 turns on mirroring, 2 single-mesh mode and 3 edit mode 1; 0 and the unlisted 7 both
  // give the plain scene, so an unknown value falls back to the defaults.
  for (const Case& c : {Case{0, false, false, 0}, Case{1, true, false, 0}, Case{2, false, true, 0},
                        Case{3, false, false, 1}, Case{7, false, false, 0}}) {
    // The preference is read when the scene is built, so it is set before each construction.
    prefs_.viewMode = c.viewMode;
    MDocObj scene;
    EXPECT_EQ(scene.GetLayerRecord(0).mirror != 0, c.mirror) << c.viewMode;
    EXPECT_EQ(scene.GetGridObject()->mirrorShown != 0, c.mirror) << c.viewMode;
    EXPECT_EQ(scene.IsSingleMeshMode(), c.singleMesh) << c.viewMode;
    EXPECT_EQ(scene.GetEditMode(), c.editMode) << c.viewMode;
  }
}

TEST_F(SceneDocumentTest, LayerZeroTakesItsNameFromTheStringTable) {
  // The hook answers only the one id and gives an empty string for any other, so only layer 0's
  // name comes from it; the previous hook is put back right after construction so later scenes see
  // the usual table.
  auto previous = platform::SetStringTableHook([](int id) { return id == 33712 ? std::string("Base") : std::string(); });
  MDocObj scene;
  platform::SetStringTableHook(previous);
  EXPECT_STREQ(scene.GetLayerRecord(0).name, "Base");
}

TEST_F(SceneDocumentTest, AllocationFailureDuringConstructionLeavesADeletableScene) {
  // The body records the out-of-memory failure itself when the nothrow new yields null, and
  // deletes whatever was built, so a scene left half-built by any failing allocation must still be
  // deletable; the test requires a positive returned count.
  int needed = meshkit::ForEachAllocationFailure(
      [] {
        auto* scene = new (std::nothrow) MDocObj();
        if (scene == nullptr) engine::EngRecordFailure(engine::kEngReasonOutOfMemory);
        delete scene;
      },
      [](int) {});
  EXPECT_GT(needed, 0);
}

// ---- the edit step over every kind of object ------------------------------------------

enum class Kind { Mesh, Group, Figure };

// Each kind is placed under a translation of (1, 2, 3), so the edits below change a non-zero
// transform; a mesh gets it through Tetra, the figure and the group through SetMatrix.
MObject* MakeObject(Kind kind) {
  switch (kind) {
    case Kind::Mesh:
      return scenetest::SceneTest::Tetra(1, 2, 3);
    case Kind::Figure: {
      // A figure is filled from a tetrahedron fixture, and Checkpoint(false) is called once its
      // matrix is set, before the scene sees it.
      auto* figure = new scenetest::StandInFigure();
      meshkit::MeshFixture f = meshkit::MakeTetra();
      f->CopyTo(figure);
      figure->SetMatrix(objecttest::Translation(1, 2, 3));
      figure->Checkpoint(false);
      return figure;
    }
    case Kind::Group: {
      // The group holds two tetrahedra at different offsets, so edits on a group reach more than
      // one mesh.
      auto* group = new MGroupObj();
      group->AddChild(scenetest::SceneTest::Tetra(0, 1, 0));
      group->AddChild(scenetest::SceneTest::Tetra(2, 0, 0));
      group->SetMatrix(objecttest::Translation(1, 2, 3));
      return group;
    }
  }
  // Reached only for a value outside the three enumerators.
  return nullptr;
}

// Child 1 is the object of the kind, child 2 a plain mesh; child 1 is selected.
std::unique_ptr<MDocObj> SceneWith(Kind kind) {
  // The two AddLayer calls give the scene more than its single starting layer, which the "to layer
  // 2" and "delete layer 0" edits need.
  auto scene = scenetest::SceneTest::MakeScene([kind](MDocObj& s) {
    scenetest::SceneTest::Add(s, MakeObject(kind), 0);
    scenetest::SceneTest::Add(s, scenetest::SceneTest::Tetra(-4, 0, 0), 0);
    s.AddLayer(0);
    s.AddLayer(0);
  });
  scenetest::SceneTest::SelectOnly(*scene, {1});
  return scene;
}

// Selects vertices 0 and 1 of every mesh under child 1 (no object selected).
void SelectSomeVertices(MDocObj& scene) {
  // Object selection is cleared first, so the vertex edits act on vertices only.
  scene.SetAllSelected(false);
  engine::PtrArray meshes;
  scene.CollectMeshes(scene.ChildAt(1), meshes);
  for (int i = 0; i < meshes.count; ++i) {
    int n = 0;
    // The counter marks the first two vertices in list order, whatever their positions.
    for (engine::MVertex* v : static_cast<MMeshObj*>(meshes[i])->GetVertexList())
      if (n++ < 2) v->flags |= engine::kVertexSelected;
    // The flag is set directly on the vertex, so the mesh's cached selection is invalidated to
    // make it notice.
    static_cast<MMeshObj*>(meshes[i])->InvalidateSelectionCache();
  }
}

// One named edit; prepare runs before the "before" dump, so its selection change is not counted as
// part of the edit.
struct Edit {
  const char* name;
  std::function<void(MDocObj&)> prepare;  // before the dump taken before the edit
  std::function<void(MDocObj&)> run;
};

const std::vector<Edit>& Edits() {
  // Built once and shared; each run starts from the scene SceneWith makes, so every edit sees the
  // same starting state.
  static const std::vector<Edit> edits = {
      {"delete", {}, [](MDocObj& s) { s.DeleteSelection(); }},
      {"move", {}, [](MDocObj& s) { s.MoveSelectionBy(PointRecord{1, 2, 3}); }},
      {"duplicate", {}, [](MDocObj& s) { s.DuplicateSelection(nullptr, nullptr); }},
      {"copy and paste", {}, [](MDocObj& s) {
         s.CopySelection(false);
         s.PasteObjects(nullptr, false, false);
       }},
      {"cut", {}, [](MDocObj& s) { s.CutSelection(); }},
      {"rotate", {}, [](MDocObj& s) { s.RotateSelectedObjects(PointRecord{0, 0, 0}, 0.5, 0.25, 0, 0, 0, 0, 1); }},
      {"scale along x", {}, [](MDocObj& s) {
         const double f[3] = {2, 1, 1};
         s.ScaleSelectionAxes(PointRecord{0, 0, 0}, f, 0, 1, nullptr);
       }},
      {"transform step", {}, [](MDocObj& s) {
         engine::TransformStep step;
         step.move = {1, 0, 0};
         step.turnY = 30;
         step.scale = {150, 150, 150};
         s.ApplyTransformStep(step);
       }},
      {"to layer 2", {}, [](MDocObj& s) { s.MoveSelectionToLayer(2); }},
      {"delete layer 0", {}, [](MDocObj& s) { s.DeleteLayer(0); }},
      {"freeze", {}, [](MDocObj& s) { s.FreezeTransforms(); }},
      {"keep scale", {}, [](MDocObj& s) { s.SetKeepScaleFlag(true); }},
      {"circular copies", {}, [](MDocObj& s) {
         // The clipboard is filled first and all objects are deselected before PasteCopies is
         // called.
         s.CopySelection(false);
         s.SelectAll(false);
         s.PasteCopies(1, 3, engine::TransformStep(), 1, PointRecord{0, 1, 0});
       }},
      {"vertex move", SelectSomeVertices, [](MDocObj& s) { s.MoveSelectedVertices(PointRecord{0, 0, 1}, true); }},
      {"vertex align", SelectSomeVertices, [](MDocObj& s) { s.AlignSelection(1, PointRecord{0, 1, 0}); }},
      {"vertex scale", SelectSomeVertices, [](MDocObj& s) {
         const double f[3] = {2, 3, 1};
         s.ScaleSelectionAxes(PointRecord{0, 0, 0}, f, 1, 1, nullptr);
       }},
  };
  return edits;
}

// For every kind and every edit: the edit must change the dump, undo must restore it exactly, redo
// (UndoEdit(1)) must give the edited scene back, and after a final undo EndEdit(0) must commit the
// restored scene with no removed objects pending and every mesh free of faults.
TEST_F(SceneDocumentTest, EveryEditUndoesAndRedoesOverEveryKindOfObject) {
  for (Kind kind : {Kind::Mesh, Kind::Group, Kind::Figure}) {
    for (const Edit& edit : Edits()) {
      SCOPED_TRACE(std::string(edit.name) + " on kind " + std::to_string(static_cast<int>(kind)));
      auto scene = SceneWith(kind);
      if (edit.prepare) edit.prepare(*scene);
      const std::string before = DumpScene(*scene);
      edit.run(*scene);
      ASSERT_EQ(FailState(), 0);
      const std::string after = DumpScene(*scene);
      EXPECT_NE(after, before);

      scene->UndoEdit(0);
      EXPECT_EQ(DumpScene(*scene), before);
      EXPECT_TRUE(scene->IsRedoAvailable());
      scene->UndoEdit(1);
      EXPECT_EQ(DumpScene(*scene), after);
      scene->UndoEdit(0);
      EXPECT_EQ(DumpScene(*scene), before);
      scene->EndEdit(0);
      EXPECT_EQ(DumpScene(*scene), before);
      EXPECT_EQ(scene->removedObjects.count, 0);
      engine::PtrArray meshes;
      scene->CollectMeshes(scene.get(), meshes);
      for (int i = 0; i < meshes.count; ++i)
        EXPECT_TRUE(meshkit::FindMeshFaults(*static_cast<MMeshObj*>(meshes[i])).empty());
      EXPECT_EQ(FailState(), 0);
    }
  }
}

// Each allocation of each edit on a group scene is failed in turn; after every failure the failure
// is cleared and an undo must give back the exact dump taken before the edit.
TEST_F(SceneDocumentTest, AnEditCutShortByMemoryUndoesToTheSceneBefore) {
  for (const Edit& edit : Edits()) {
    SCOPED_TRACE(edit.name);
    std::unique_ptr<MDocObj> scene;
    std::string before;
    auto fresh = [&] {
      scene = SceneWith(Kind::Group);
      if (edit.prepare) edit.prepare(*scene);
      before = DumpScene(*scene);
    };
    fresh();
    meshkit::ForEachAllocationFailure([&] { edit.run(*scene); },
                                      [&](int nth) {
                                        engine::EngContext().ClearFailure();
                                        scene->UndoEdit(0);
                                        EXPECT_EQ(DumpScene(*scene), before) << "allocation " << nth;
                                        // The scene is rebuilt after each failure, so the next run
                                        // starts from the same state as the first.
                                        fresh();
                                      },
                                      2000);
  }
}

TEST_F(SceneDocumentTest, CommitDeletesRemovedObjectsAndUndoBringsThemBack) {
  auto scene = SceneWith(Kind::Mesh);
  MObject* object = scene->ChildAt(1);
  scene->DeleteSelection();
  // Grid plus two objects makes 3 children; after the delete 2 remain, while the object itself is
  // kept, marked removed.
  EXPECT_EQ(scene->GetChildCount(), 2);
  EXPECT_EQ(object->GetEditState(), engine::kEditRemoved);
  scene->UndoEdit(0);
  // Undo puts the object back at index 2, after the other mesh, not at its old index 1.
  EXPECT_EQ(scene->ChildAt(2), object);
  EXPECT_EQ(Origin(object).z, 3.0);
  scene->UndoEdit(1);
  // After redo the object is held in removedObjects until the commit, which empties that list for
  // good.
  EXPECT_EQ(scene->removedObjects.count, 1);
  scene->EndEdit(0);
  EXPECT_EQ(scene->removedObjects.count, 0);
  EXPECT_EQ(scene->GetChildCount(), 2);
  EXPECT_FALSE(scene->IsUntouched());
  EXPECT_TRUE(scene->HasUndoStep());
}

// With no commit ever made there is no step to go back to, so RevertStep leaves the scene as it
// was.
TEST_F(SceneDocumentTest, RevertStepOnANeverCommittedSceneChangesNothing) {
  MDocObj scene;
  Add(scene, Tetra());
  const std::string before = DumpScene(scene);
  scene.RevertStep();
  EXPECT_EQ(DumpScene(scene), before);
  EXPECT_FALSE(scene.HasUndoStep());
}

// ---- mesh undo rings across a commit -----------------------------------------------------

TEST_F(SceneDocumentTest, OnlyAVertexStepKeepsTheMeshRingsAcrossACommit) {
  // A non-zero undo depth is needed for meshes to have undo rings at all.
  engine::EngContext().undoDepth = 3;
  struct Case {
    const char* name;
    std::function<void(MDocObj&)> edit;
    bool keeps;
  };
  // Each case moves the selected vertices; every case but the first also changes the scene in some
  // other way, and any such change makes CanKeepMeshUndo false.
  const std::vector<Case> cases = {
      {"vertices only", [](MDocObj& s) { s.MoveSelectedVertices(PointRecord{0, 1, 0}, false); }, true},
      {"an object moved too", [](MDocObj& s) {
         s.MoveSelectedVertices(PointRecord{0, 1, 0}, false);
         s.MoveSelection(PointRecord{1, 0, 0}, s.ChildAt(2));
       }, false},
      {"an object removed too", [](MDocObj& s) {
         s.MoveSelectedVertices(PointRecord{0, 1, 0}, false);
         s.RemoveObject(s.ChildAt(2));
       }, false},
      {"an object created too", [](MDocObj& s) {
         s.MoveSelectedVertices(PointRecord{0, 1, 0}, false);
         MObject* made = scenetest::SceneTest::Tetra();
         s.AddChild(made);
         made->SetEditState(engine::kEditCreated);
       }, false},
      {"the layers edited too", [](MDocObj& s) {
         s.MoveSelectedVertices(PointRecord{0, 1, 0}, false);
         s.SaveLayerBackup();
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = SceneWith(Kind::Mesh);
    SelectSomeVertices(*scene);
    c.edit(*scene);
    EXPECT_EQ(scene->CanKeepMeshUndo(), c.keeps);
  }
  // Kept: the committed vertex step is stored in the mesh's ring; the first
  // undo exchanges the mesh's new (empty) step, the second reaches it.
  auto scene = SceneWith(Kind::Mesh);
  SelectSomeVertices(*scene);
  const std::string before = DumpScene(*scene);
  scene->MoveSelectedVertices(PointRecord{0, 1, 0}, false);
  const std::string after = DumpScene(*scene);
  scene->EndEdit(0);
  scene->UndoEdit(0);
  EXPECT_EQ(DumpScene(*scene), after);
  scene->UndoEdit(0);
  EXPECT_EQ(DumpScene(*scene), before);
}

// The mesh sits in a group beside a figure; saving its edit state makes it a candidate for keeping
// its ring, yet CanKeepMeshUndo is false and the commit leaves its forwardCount at 0.
TEST_F(SceneDocumentTest, MeshesOfAFigureGroupNeverKeepTheirRings) {
  engine::EngContext().undoDepth = 3;
  auto scene = MakeScene([](MDocObj& s) {
    auto* group = new MGroupObj();
    group->AddChild(MakeObject(Kind::Figure));
    group->AddChild(Tetra());
    Add(s, group);
  });
  auto* group = static_cast<MGroupObj*>(scene->ChildAt(1));
  auto* mesh = static_cast<MMeshObj*>(group->ChildAt(1));
  mesh->SaveEditState();
  EXPECT_FALSE(scene->CanKeepMeshUndo());
  mesh->SaveEditState();
  scene->EndEdit(0);
  EXPECT_EQ(mesh->forwardCount, 0);
}

// ---- empty objects ---------------------------------------------------------------------------

TEST_F(SceneDocumentTest, RemoveEmptyObjectsTakesEmptyGroupsAndMeshesAndKeepsTheGrid) {
  // outer holds inner, which holds moved; moving moved to the scene leaves inner empty and outer
  // holding only an empty group.
  MDocObj scene;
  auto* outer = new MGroupObj();
  auto* inner = new MGroupObj();
  MMeshObj* moved = Tetra();
  inner->AddChild(moved);
  outer->AddChild(inner);
  Add(scene, outer);
  Add(scene, new MMeshObj());  // no vertices
  Add(scene, Tetra());
  inner->RemoveChild(moved);
  scene.AddChild(moved);
  // Both nested groups and the vertex-less mesh go; the grid, the tetrahedron and moved stay, in
  // that order, which gives 3 children.
  scene.RemoveEmptyObjects();
  ASSERT_EQ(scene.GetChildCount(), 3);
  EXPECT_EQ(scene.ChildAt(0)->GetType(), engine::kObjectGrid);
  EXPECT_EQ(scene.ChildAt(1)->GetType(), engine::kObjectMesh);
  EXPECT_EQ(scene.ChildAt(2), moved);
}

// MDocObj is also an MShadowScene; the test reaches it through that base.
TEST_F(SceneDocumentTest, TheShadowPassSeesTheGridAndTheFloorShadowState) {
  MDocObj scene;
  engine::MShadowScene* shadows = &scene;
  EXPECT_EQ(shadows->ShadowDocument(), &scene);
  // 100 times 0.01 over 10 gives a step of 0.1.
  EXPECT_DOUBLE_EQ(engine::ObjectShadowStep(shadows), 100.0 * 0.01 / 10);
  EXPECT_EQ(shadows->ShadowImageState(), 0);  // nothing made yet: every caster makes its image
  scene.floorShadowState = 2;
  // floorShadowState is returned as set until EndEdit(0), after which it reads 0 again.
  EXPECT_EQ(shadows->ShadowImageState(), 2);
  scene.EndEdit(0);
  EXPECT_EQ(shadows->ShadowImageState(), 0);
  PointRecord normal, point;
  // The ray runs straight down from (0, 5, 0) through a scene holding only the grid and finds no
  // object.
  EXPECT_FALSE(shadows->RayCastObjects(PointRecord{0, 5, 0}, PointRecord{0, -1, 0}, normal, point, 0.1));
}

// Layer 1 is made a mirror layer and the group put on it, while the mesh inside keeps its own
// layer 0.
TEST_F(SceneDocumentTest, ObjectOnMirrorLayerQueries) {
  MDocObj scene;
  scene.SetLayerFlag(1, engine::kLayerMirror, 1, false);
  auto* group = new MGroupObj();
  MMeshObj* inside = Tetra();
  group->AddChild(inside);
  Add(scene, group, 1);
  inside->layer = 0;
  // With true the answer follows the group's mirror layer; with false it follows the mesh's own
  // layer 0, which is not a mirror layer.
  EXPECT_TRUE(scene.IsObjectOnMirrorLayer(inside, true));
  EXPECT_FALSE(scene.IsObjectOnMirrorLayer(inside, false));
  EXPECT_TRUE(scene.HasMirrorLayer());
  EXPECT_FALSE(scene.AreAllLayersHeadOrMirror());
  // A null object and a layer number of 120 both end in a fatal exit.
  EXPECT_TRUE(EndsInFatalExit([&] { scene.IsObjectOnMirrorLayer(nullptr, true); }));
  inside->layer = 120;
  EXPECT_TRUE(EndsInFatalExit([&] { scene.IsObjectOnMirrorLayer(inside, false); }));
  // The layer is set back to 0 so the scene is left with a usable layer number.
  inside->layer = 0;
}

}  // namespace
