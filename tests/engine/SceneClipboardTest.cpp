// The scene clipboard: copy, cut and paste with their layer and unit rules,
// the floor grid left alone, grouping and ungrouping, joining, detaching,
// and pasted morph targets with renamed paths.
#include <string>

#include "engine/SceneTestSupport.h"

namespace {

using engine::CRGlobalM;
using engine::EngGlobalM;
using engine::MDocObj;
using engine::MGroupObj;
using engine::MMeshObj;
using engine::MObject;
using engine::PointRecord;
using engine::PtrArray;
using scenetest::DumpScene;

// Fixture for the clipboard tests; `beeps_` counts the beeps a test makes.
class SceneClipboardTest : public scenetest::SceneTest {
 protected:
  // Two tetrahedra at x = 1 and x = -3. The scene also holds the floor grid, which is why two
  // added meshes give a child count of 3 and the meshes are children 1 and 2.
  static std::unique_ptr<MDocObj> TwoMeshes() {
    return MakeScene([](MDocObj& s) {
      Add(s, Tetra(1, 0, 0));
      Add(s, Tetra(-3, 0, 0));
    });
  }
};

TEST_F(SceneClipboardTest, CopyThenPasteLandsOneCellAwayOnTheCurrentLayerAndUndoes) {
  auto scene = TwoMeshes();
  scene->AddLayer(0);
  scene->SetCurrentLayer(1);
  SelectOnly(*scene, {1});
  // Snapshot taken before copying so that undoing the paste can be checked against the exact prior
  // scene.
  const std::string before = DumpScene(*scene);
  scene->CopySelection(false);
  EXPECT_EQ(EngGlobalM().objects.count, 1);
  // A null offset shifts the paste by one grid cell. It lands as child 3, after the grid and both
  // meshes, and takes the selection from its source.
  scene->PasteObjects(nullptr, false, false);
  ASSERT_EQ(FailState(), 0);
  ASSERT_EQ(scene->GetChildCount(), 4);
  MObject* pasted = scene->ChildAt(3);
  ExpectNear(Origin(pasted), 1, 10, 10);  // cell = 100 / 10
  EXPECT_EQ(pasted->GetLayer(), 1);
  EXPECT_TRUE(pasted->IsSelected());
  EXPECT_FALSE(scene->ChildAt(1)->IsSelected());
  // One undo step reverts the whole paste, so the dump matches the snapshot taken before the copy.
  scene->UndoEdit(0);
  EXPECT_EQ(DumpScene(*scene), before);
}

TEST_F(SceneClipboardTest, CutThenUndoBringsTheObjectsBack) {
  auto scene = TwoMeshes();
  SelectOnly(*scene, {1, 2});
  const std::string before = DumpScene(*scene);
  // Cut empties the scene down to the grid and leaves both meshes on the clipboard, where undo
  // finds them again.
  scene->CutSelection();
  EXPECT_EQ(scene->GetChildCount(), 1);
  EXPECT_EQ(EngGlobalM().objects.count, 2);
  scene->UndoEdit(0);
  EXPECT_EQ(DumpScene(*scene), before);
}

TEST_F(SceneClipboardTest, SelectAllDeleteAndMovePasteNeverTouchTheGrid) {
  auto scene = TwoMeshes();
  engine::MGridObj* grid = scene->GetGridObject();
  // Select-all with deletion leaves only the grid as a child, and it is the same grid object as
  // before.
  scene->SelectAll(true);
  scene->DeleteSelection();
  EXPECT_EQ(scene->GetChildCount(), 1);
  EXPECT_EQ(scene->GetGridObject(), grid);
  scene->UndoEdit(0);
  scene->SelectAll(true);
  // A moving copy lifts both meshes out of the scene, leaving only the grid. The clipboard objects
  // lose their parent pointer into the scene.
  scene->CopySelection(true);
  EXPECT_EQ(EngGlobalM().objects.count, 2);
  for (int i = 0; i < EngGlobalM().objects.count; ++i)
    EXPECT_EQ(static_cast<MObject*>(EngGlobalM().objects[i])->GetParent(), nullptr);  // no parent into the scene
  EXPECT_EQ(scene->GetChildCount(), 1);
  // A fresh scene has a grid of its own, so three children after pasting the two meshes shows that
  // no second grid came with them.
  MDocObj target;
  // The last argument moves the objects instead of copying them, so the clipboard is empty
  // afterwards.
  target.PasteObjects(nullptr, false, true);
  ASSERT_EQ(FailState(), 0);
  EXPECT_EQ(target.GetChildCount(), 3);
  EXPECT_EQ(EngGlobalM().objects.count, 0);
  int grids = 0;
  for (int i = 0; i < target.GetChildCount(); ++i) grids += target.ChildAt(i)->GetType() == engine::kObjectGrid;
  EXPECT_EQ(grids, 1);
  // Moved objects are re-parented to the scene that takes them.
  EXPECT_EQ(target.ChildAt(1)->GetParent(), &target);
}

// An empty object that counts how many of its kind are alive.
struct Counted : MObject {
  // Shared by every case below; each case must end with it back at zero.
  static inline int alive = 0;
  Counted() { ++alive; }
  ~Counted() override { --alive; }
};

// Moving the clipboard into a scene hands over only the objects that scene
// takes: from a single-mesh scene's clipboard (the lifted mesh, its split
// twin, then the objects), a plain scene takes one of the pair, a
// single-mesh scene the objects. The rest go with the paste, never left
// without an owner.
TEST_F(SceneClipboardTest, AMovingPasteFreesWhatTheSceneDoesNotTake) {
  struct Case {
    bool singleSource;
    bool singleTarget;
    // How many of the four clipboard objects the target keeps as children.
    int taken;
  };
  for (const Case c : {Case{true, false, 1}, Case{true, true, 2}, Case{false, false, 4}}) {
    SCOPED_TRACE(std::to_string(c.singleSource) + " " + std::to_string(c.singleTarget));
    {
      MDocObj target;
      target.SetSingleMeshMode(c.singleTarget);
      CRGlobalM& store = EngGlobalM();
      // Cleared first so nothing left from earlier tests counts toward the four objects.
      store.Clear();
      for (int i = 0; i < 4; ++i) ASSERT_TRUE(store.AddObject(new Counted()));
      // Marks the clipboard as coming from a single-mesh scene, which changes which of its objects
      // a target takes.
      store.pasteFlag = c.singleSource ? 1 : 0;
      store.pasteValue = target.GetUnitCode();
      target.PasteObjects(nullptr, false, true);
      ASSERT_EQ(FailState(), 0);
      // The one extra child is the target's grid.
      EXPECT_EQ(target.GetChildCount(), 1 + c.taken);
      EXPECT_EQ(store.objects.count, 0);
      // While the target still lives, only the taken objects exist; the paste already destroyed
      // the rest.
      EXPECT_EQ(Counted::alive, c.taken);
    }
    // The target's destructor frees the objects it took, so none outlive their owner.
    EXPECT_EQ(Counted::alive, 0);
    // Reset so later tests paste from a plain clipboard.
    EngGlobalM().pasteFlag = 0;
  }
}

TEST_F(SceneClipboardTest, ObjectsFromAMirrorLayerGetOneNewMirrorLayer) {
  MDocObj source;
  source.AddLayer(0);
  // Layer 1 becomes a mirror layer; two of the three copied meshes sit on it.
  source.SetLayerFlag(1, engine::kLayerMirror, 1, false);
  Add(source, Tetra(), 0);
  Add(source, Tetra(), 1);
  Add(source, Tetra(), 1);
  source.SelectAll(true);
  source.CopySelection(false);

  MDocObj target;
  target.PasteObjects(nullptr, false, false);
  ASSERT_EQ(FailState(), 0);
  // Both mirror-layer meshes share one new layer, so the target gains exactly one layer, at index
  // 1.
  EXPECT_EQ(target.GetLayerCount(), 2);
  EXPECT_EQ(target.GetLayerRecord(1).mirror, 1);
  EXPECT_EQ(target.ChildAt(1)->GetLayer(), 0);
  EXPECT_EQ(target.ChildAt(2)->GetLayer(), 1);
  EXPECT_EQ(target.ChildAt(3)->GetLayer(), 1);
  // Undo removes the pasted meshes and the added layer together.
  target.UndoEdit(0);  // the layer table comes back too
  EXPECT_EQ(target.GetLayerCount(), 1);
  EXPECT_EQ(target.GetChildCount(), 1);

  // A full table cannot take the new layer: nothing is pasted.
  MDocObj full;
  // Keeps adding until AddLayer answers negative, which means the table is full.
  while (full.AddLayer(0) >= 0) {
  }
  // The clipboard from `source` is still filled, since the earlier paste copied rather than moved.
  full.PasteObjects(nullptr, false, false);
  EXPECT_EQ(FailReason(), engine::kEngReasonLayerTableFull);
  EXPECT_EQ(full.GetChildCount(), 1);
}

TEST_F(SceneClipboardTest, KeepingLayersAppendsThemUnlessTheTableWouldOverflow) {
  MDocObj source;
  source.AddLayer(0);
  source.SetLayerName(1, "kept");
  source.SetLayerFlag(1, engine::kLayerSpare, 1, false);
  Add(source, Tetra(), 1);
  source.SelectAll(true);
  source.CopySelection(false);

  MDocObj target;
  target.AddLayer(0);
  // The target's own layer 1 is a group head, yet the paste still adds a head of its own.
  target.SetLayerFlag(1, engine::kLayerGroupHead, 1, false);
  target.PasteObjects(nullptr, true, false);
  ASSERT_EQ(FailState(), 0);
  // A head of its own first, then the clipboard's two layers.
  EXPECT_EQ(target.GetLayerCount(), 5);
  EXPECT_EQ(target.GetLayerRecord(2).groupHead, 1);
  // Layers 3 and 4 hold the clipboard's layers 0 and 1, and layer 4 keeps the name and spare flag
  // it had in the source.
  EXPECT_STREQ(target.GetLayerRecord(4).name, "kept");
  EXPECT_EQ(target.GetLayerRecord(4).spareFlag, 1);
  EXPECT_EQ(target.ChildAt(1)->GetLayer(), 4);

  MDocObj crowded;
  // 96 layers on top of the default one give 97.
  for (int i = 1; i < 97; ++i) crowded.AddLayer(0);
  crowded.SetCurrentLayer(3);
  crowded.PasteObjects(nullptr, true, false);  // 97 + 2 + 1 is above 98: the current layer
  // With no room for the kept layers, none are added and the object goes onto the current layer.
  EXPECT_EQ(crowded.GetLayerCount(), 97);
  EXPECT_EQ(crowded.ChildAt(1)->GetLayer(), 3);
}

TEST_F(SceneClipboardTest, PastingAcrossUnitsScalesByTheRatioOfTheFactors) {
  MDocObj source;
  source.unitCode = 2;  // 10 units per base unit
  Add(source, Tetra(20, 0, 0));
  source.SelectAll(true);
  source.CopySelection(false);
  MDocObj target;
  // Ten times smaller factor than the source, so the paste divides by 10.
  target.unitCode = 1;
  // A zero offset, unlike the null one, skips the one-cell shift, so only the unit scaling moves
  // the object: x = 20 becomes 2.
  const PointRecord none{0, 0, 0};
  target.PasteObjects(&none, false, false);
  ExpectNear(Origin(target.ChildAt(1)), 2, 0, 0);
  engine::BoundsRecord box;
  target.ChildAt(1)->GetWorldBounds(box);
  // Size scales too: a width of 1 in the source becomes 0.1.
  EXPECT_NEAR(box.maxX - box.minX, 0.1, 1e-12);
}

// ---- grouping ---------------------------------------------------------------------------------

TEST_F(SceneClipboardTest, GroupingPlacesTheGroupAtTheEarlierSelectedObject) {
  auto scene = TwoMeshes();
  SelectOnly(*scene, {1});
  // A single selected object is not grouped, and the scene is unchanged.
  EXPECT_EQ(scene->GroupSelection(nullptr), nullptr);
  EXPECT_EQ(scene->GetChildCount(), 3);
  // Child 2 is selected first, so the group is placed at its origin, x = -3.
  SelectOnly(*scene, {2, 1});
  MGroupObj* group = scene->GroupSelection(nullptr);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(scene->GetChildCount(), 2);
  ExpectNear(Origin(group), -3, 0, 0);
  EXPECT_TRUE(group->IsSelected());
  ASSERT_EQ(group->GetChildCount(), 2);
  engine::MatrixRecord world;
  // The member's world position stays at x = 1 even though the group sits at -3.
  scene->GetObjectWorldMatrix(group->ChildAt(0), &world, nullptr);
  ExpectNear(PointRecord{world.m[3][0], world.m[3][1], world.m[3][2]}, 1, 0, 0);

  PtrArray children, layers, mirrors;
  // The out arrays receive the freed children and their layer and mirror records.
  // LayerIndicesDiffer confirms that ungrouping kept each child's layer.
  scene->UngroupSelection(&children, &layers, &mirrors);
  EXPECT_EQ(scene->GetChildCount(), 3);
  EXPECT_EQ(children.count, 2);
  ExpectNear(Origin(scene->ChildAt(1)), 1, 0, 0);
  ExpectNear(Origin(scene->ChildAt(2)), -3, 0, 0);
  EXPECT_FALSE(scene->LayerIndicesDiffer(children, layers));

  scene->SelectAll(false);
  beeps_ = 0;
  // With nothing selected, both ungroup calls refuse with one beep each.
  scene->UngroupSelection(nullptr, nullptr, nullptr);
  EXPECT_EQ(beeps_, 1);
  scene->UngroupSelectedElements();
  EXPECT_EQ(beeps_, 2);
}

// Grouping never nests a scene past what its file may hold: the group that
// reaches the bound is made and the scene reads back; one level more is
// refused with its reason and nothing changed, with or without a key.
TEST_F(SceneClipboardTest, GroupingNeverNestsPastWhatTheSceneFileOpens) {
  // One case stays below the nesting bound and one reaches it, so that grouping either reaches the
  // bound or would pass it.
  for (const int levels : {engine::kDeepestObjectNesting - 1, engine::kDeepestObjectNesting}) {
    SCOPED_TRACE(levels);
    engine::EngContext().ClearFailure();
    auto scene = MakeScene([&](MDocObj& s) {
      // Groups around one mesh, `levels` levels in all.
      MObject* inner = Tetra(1, 0, 0);
      // The mesh counts as one level, so `levels - 1` groups give a depth of `levels`.
      for (int level = 1; level < levels; ++level) {
        auto* group = new MGroupObj();
        ASSERT_TRUE(group->AddChild(inner));
        inner = group;
      }
      Add(s, inner);
      Add(s, Tetra(-3, 0, 0));
    });
    ASSERT_EQ(engine::ObjectNestingDepth(*scene->ChildAt(1)), levels);
    const bool fits = levels < engine::kDeepestObjectNesting;
    // Mode 0 groups plainly and mode 1 groups around a key. When grouping fits, the loop breaks
    // after mode 0, so only the plain group is written and read back.
    for (const int mode : {0, 1}) {
      SelectOnly(*scene, {1, 2});
      // Snapshot used to prove that a refused group leaves the scene untouched.
      const std::string before = DumpScene(*scene, true);
      MGroupObj* group = mode == 0 ? scene->GroupSelection(nullptr) : scene->GroupSelectionAround(scene->ChildAt(2), 0);
      if (!fits) {
        EXPECT_EQ(group, nullptr);
        EXPECT_EQ(FailReason(), engine::kEngReasonNestedTooDeep);
        EXPECT_EQ(DumpScene(*scene, true), before);
        engine::EngContext().ClearFailure();
        continue;
      }
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(engine::ObjectNestingDepth(*group), engine::kDeepestObjectNesting);
      testsupport::TempDir dir;
      engine::EngContext().formatVersion = -101;
      scenetest::WrittenBytes(dir, [&](engine::QFile& out) { scene->WriteTo(out); });
      engine::QFile in(dir.File("written.bin"), platform::File::Mode::kRead);
      MDocObj read;
      // A scene at the deepest allowed nesting must read back without failure and dump the same.
      read.ReadFrom(in);
      EXPECT_EQ(FailState(), engine::kEngFailNone) << engine::EngContext().failText;
      EXPECT_EQ(DumpScene(read), DumpScene(*scene));
      break;
    }
  }
}

TEST_F(SceneClipboardTest, GroupingAroundAKeyMakesItAFigure) {
  auto scene = TwoMeshes();
  MObject* key = scene->ChildAt(1);
  SelectOnly(*scene, {1, 2});
  // With mode 1 the key becomes a bone object and stays the group's first child, keeping its four
  // vertices.
  MGroupObj* group = scene->GroupSelectionAround(key, 1);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->GetChildCount(), 2);
  EXPECT_TRUE(group->ChildAt(0)->IsBoneObject());
  EXPECT_EQ(static_cast<MMeshObj*>(group->ChildAt(0))->GetVertexList().Length(), 4);
  EXPECT_TRUE(group->HasBoneChild(true));

  // A group as the key first becomes one mesh of its members' elements.
  auto second = MakeScene([](MDocObj& s) {
    auto* inner = new MGroupObj();
    inner->AddChild(Tetra());
    inner->AddChild(Tetra(2, 0, 0));
    Add(s, inner);
    Add(s, Tetra(5, 0, 0));
  });
  MObject* groupKey = second->ChildAt(1);
  SelectOnly(*second, {1, 2});
  // A group used as key is first merged into one mesh: two tetrahedra make 8 vertices, and the
  // mesh must stay valid.
  MGroupObj* merged = second->GroupSelectionAround(groupKey, 1);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(FailState(), 0);
  ASSERT_EQ(merged->GetChildCount(), 2);
  EXPECT_TRUE(merged->ChildAt(0)->IsBoneObject());
  auto* keyMesh = static_cast<MMeshObj*>(merged->ChildAt(0));
  EXPECT_EQ(keyMesh->GetVertexList().Length(), 8);
  EXPECT_TRUE(meshkit::MeshIsValid(*keyMesh));
}

// ---- joining and detaching -------------------------------------------------------------------

TEST_F(SceneClipboardTest, JoinRefusesMixedMirrorLayersAndJoinsPlainOnes) {
  auto scene = TwoMeshes();
  scene->AddLayer(0);
  scene->SetLayerFlag(1, engine::kLayerMirror, 1, false);
  // Child 2 is moved onto the mirror layer and the edit is closed before the join is tried.
  scene->ChildAt(2)->SetLayer(1);
  scene->EndEdit(0);
  SelectOnly(*scene, {1, 2});
  scene->JoinSelection(1);
  EXPECT_EQ(FailReason(), engine::kEngReasonMixedMirrorLayers);
  engine::EngContext().ClearFailure();
  auto* a = static_cast<MMeshObj*>(scene->ChildAt(1));
  auto* b = static_cast<MMeshObj*>(scene->ChildAt(2));
  // Joining single vertices across the two layers is refused for the same reason.
  EXPECT_EQ(scene->JoinVertices(a, b, a->GetVertexList().First(), b->GetVertexList().First()), nullptr);
  EXPECT_EQ(FailReason(), engine::kEngReasonMixedMirrorLayers);
  engine::EngContext().ClearFailure();

  // Two meshes of plain layers become one.
  auto plain = TwoMeshes();
  SelectOnly(*plain, {1, 2});
  // Joining gives one mesh beside the grid, whose 8 vertices and 8 faces are the sum of both
  // tetrahedra.
  plain->JoinSelection(1);
  EXPECT_EQ(FailState(), 0);
  ASSERT_EQ(plain->GetChildCount(), 2);
  auto* joined = static_cast<MMeshObj*>(plain->ChildAt(1));
  EXPECT_EQ(joined->GetVertexList().Length(), 8);
  EXPECT_EQ(joined->GetFaceList().Length(), 8);
  EXPECT_TRUE(meshkit::MeshIsValid(*joined));
}

TEST_F(SceneClipboardTest, DetachingTheLastChildRemovesTheGroupsItEmpties) {
  MDocObj scene;
  auto* outer = new MGroupObj();
  auto* inner = new MGroupObj();
  MMeshObj* mesh = Tetra();
  inner->AddChild(mesh);
  outer->AddChild(inner);
  Add(scene, outer);
  // Detaching empties the inner group, and with it the outer one; both are removed, leaving only
  // the grid.
  scene.DetachObject(mesh);
  // After detaching, the test owns the mesh and frees it.
  delete mesh;
  EXPECT_EQ(scene.GetChildCount(), 1);
  PtrArray one;
  one.Add(Tetra());
  // Merging this list ends in a fatal exit; the tetra is then freed by the test because the scene
  // did not keep it.
  EXPECT_TRUE(EndsInFatalExit([&] { scene.MergeObjects(one); }));
  delete static_cast<MMeshObj*>(one[0]);
}

// ---- morph indices -------------------------------------------------------------------------------

TEST_F(SceneClipboardTest, PastedMorphsAreNumberedAfterTheScenesOwnAndClashesRenumber) {
  // Builds a tetra holding one morph at `path`, numbered `index`.
  auto holder = [](const char* path, int index) {
    meshkit::MeshFixture f = meshkit::MakeTetra();
    meshkit::MakeMorph(f, {0, 1}, path);
    f->SetMorphIndex(path, index);
    return Place(std::move(f), 0, 0, 0);
  };
  MDocObj source;
  Add(source, holder("/b", 0));
  source.SelectAll(true);
  source.CopySelection(false);
  MDocObj target;
  Add(target, holder("/a", 0));
  target.PasteObjects(nullptr, false, false);
  ASSERT_EQ(FailState(), 0);
  EXPECT_EQ(target.GetMorphIndex("/a"), 0);
  // The pasted path is numbered after the target's highest index, so 0 becomes 1.
  EXPECT_EQ(target.GetMorphIndex("/b"), 1);
  EXPECT_EQ(target.GetMaxMorphIndex(), 1);

  // Two paths sharing an index: every path is numbered afresh in list order.
  MDocObj clash;
  Add(clash, holder("/x", 3));
  Add(clash, holder("/y", 3));
  Add(clash, holder("/z", -1));
  // Because /x and /y clash at 3, every path, including /z at -1, is renumbered 0, 1, 2 in list
  // order. An unknown path answers -2.
  clash.RenumberMorphIndices();
  EXPECT_EQ(clash.GetMorphIndex("/x"), 0);
  EXPECT_EQ(clash.GetMorphIndex("/y"), 1);
  EXPECT_EQ(clash.GetMorphIndex("/z"), 2);
  EXPECT_EQ(clash.GetMorphIndex("/none"), -2);
}

// ---- pasted morph targets ---------------------------------------------------------------------

TEST_F(SceneClipboardTest, PastedTargetsOfAPathInUseAreRenamedWithinTheNameField) {
  auto makeHolder = [](const std::string& path) {
    meshkit::MeshFixture f = meshkit::MakeTetra();
    meshkit::MakeMorph(f, {0, 1}, path.c_str());
    f->SetMorphIndex(path.c_str(), 0);
    return Place(std::move(f), 0, 0, 0);
  };
  // Fills the clipboard with one target named "t" under `path`. The list's deleter is handed to
  // the store along with it.
  auto clipboardTarget = [](const std::string& path) {
    EngGlobalM().Clear();
    auto* list = new engine::MItemList<engine::MMorphTgt>();
    EngGlobalM().morphTargets.Reset(list, [](engine::MItemList<engine::MMorphTgt>* l) { delete l; });
    auto* target = new engine::MMorphTgt();
    target->SetGroupName(path.c_str());
    target->SetTargetName("t");
    list->Add(target);
  };
  struct Case {
    std::size_t length;
    bool renamed;
  };
  // Renaming appends "1000". 251 + 4 = 255 characters is accepted, while 252 + 4 = 256 is refused.
  for (const Case& c : {Case{1, true}, Case{251, true}, Case{252, false}}) {
    SCOPED_TRACE(c.length);
    engine::EngContext().ClearFailure();
    const std::string path(c.length, 'p');
    MDocObj scene, other;
    Add(scene, makeHolder(path));
    Add(other, makeHolder(path));
    clipboardTarget(path);
    // `other` also holds a morph at the same path, and its morph is renamed along with the pasted
    // target.
    const int result = scene.PasteMorphTargets(true, &other);
    if (!c.renamed) {
      // A refused rename pastes nothing.
      EXPECT_EQ(FailReason(), engine::kEngReasonNameTooLong);
      EXPECT_EQ(scene.morphTargets->Length(), 0);
      continue;
    }
    EXPECT_EQ(FailState(), 0);
    EXPECT_EQ(result, 1001);
    EXPECT_NE(scene.FindMorphTarget((path + "1000").c_str(), "t"), nullptr);
    EXPECT_EQ(other.GetMorphIndex((path + "1000").c_str()), 0);  // the other scene's morph follows
  }
  // Without renaming, a target already here is skipped with a beep.
  engine::EngContext().ClearFailure();
  MDocObj scene;
  clipboardTarget("q");
  // The first paste adds the target and answers 0. The second finds it already present, answers
  // -2, beeps once and adds nothing.
  EXPECT_EQ(scene.PasteMorphTargets(false, nullptr), 0);
  beeps_ = 0;
  EXPECT_EQ(scene.PasteMorphTargets(false, nullptr), -2);
  EXPECT_EQ(beeps_, 1);
  EXPECT_EQ(scene.morphTargets->Length(), 1);
}

}  // namespace
