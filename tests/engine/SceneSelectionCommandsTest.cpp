// Mesh commands over the selection (objects mode and elements mode),
// dropping objects, mirrored copies, hiding, the transform panel, mirror
// layers and the scene-wide line commands: each through the edit step's
// undo and redo, and cut short by memory at every allocation.
#include <functional>
#include <string>
#include <vector>

#include "engine/ModelingTestSupport.h"
#include "engine/SceneTestSupport.h"
#include "engine/scene/MDocObj_Internal.h"

namespace scene_selection_commands_test {

using engine::MDocObj;
using engine::MMeshObj;
using engine::MObject;
using engine::PointRecord;
using engine::PtrArray;
using scenetest::DumpIs;
using scenetest::DumpScene;

// Selects the first `n` vertices of the mesh and every line between two of
// them (the lines only with `lines`); no object stays selected.
void SelectFirstVertices(MDocObj& scene, MMeshObj* mesh, int n, bool lines) {
  // Object selection is cleared first so the commands see elements mode; the vertex and line flags
  // below are only ever added, never taken off, so any element flags already set stay set.
  scene.SetAllSelected(false);
  // Vertices are counted in the mesh's list order, so "the first n" means the first n the list
  // yields; on the tetrahedron n = 3 picks three of its four corners, and with `lines` the three
  // edges joining them.
  int k = 0;
  for (engine::MVertex* v : mesh->GetVertexList())
    if (k++ < n) v->flags |= engine::kVertexSelected;
  if (lines)
    for (engine::MLine* line : mesh->lines)
      if ((line->end0->flags & engine::kVertexSelected) != 0 && (line->end1->flags & engine::kVertexSelected) != 0)
        line->flags |= engine::kLineSelected;
  // The flags were written straight into the elements rather than through the mesh's selection
  // calls, so the mesh's cached selection is dropped here before any command reads it.
  mesh->InvalidateSelectionCache();
}

// Which mesh `CommandScene` puts at child 1; each body suits a different group of commands, e.g.
// `Loop` is free lines without faces for the fill and divide commands.
enum class Body { Tetra, Sphere, Loop, Fan, MirrorHalf };

// Every body except the mirror half is placed at (1, 2, 3); the mirror half is placed at x = 0.
// The final `return nullptr` is reached only for a value outside the enum.
MMeshObj* MakeBody(Body body) {
  using scenetest::SceneTest;
  switch (body) {
    case Body::Tetra:
      return SceneTest::Tetra(1, 2, 3);
    case Body::Sphere:
      return SceneTest::Place(meshkit::MakeSphere(8, 6), 1, 2, 3);
    case Body::Loop:
      return SceneTest::Place(modelingtest::FreeLoop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), 1, 2, 3);
    case Body::Fan:
      return SceneTest::Place(meshkit::MakeFan(6, 2), 1, 2, 3);
    case Body::MirrorHalf:
      return SceneTest::Place(meshkit::MakeMirrorHalf(), 0, 2, 0);
  }
  return nullptr;
}

// Child 1 the body on layer 0 (a mirror layer for the mirror half), child 2
// a tetrahedron at x = -4 on layer 1; child 1 selected (objects mode) or
// some of its elements (elements mode).
enum class Mode { Objects, Elements, Nothing };

// Layer 1 is added for the tetrahedron at child 2, and layer 0 gets the mirror flag only for
// `MirrorHalf` before the body is added to it. `Mode::Nothing` leaves the scene unselected for
// commands that act on a layer or whose `prepare` sets its own selection.
std::unique_ptr<MDocObj> CommandScene(Body body, Mode mode) {
  auto scene = scenetest::SceneTest::MakeScene([body](MDocObj& s) {
    s.AddLayer(0);
    if (body == Body::MirrorHalf) s.SetLayerFlag(0, engine::kLayerMirror, 1, false);
    scenetest::SceneTest::Add(s, MakeBody(body), 0);
    scenetest::SceneTest::Add(s, scenetest::SceneTest::Tetra(-4, 0, 0), 1);
  });
  switch (mode) {
    case Mode::Objects:
      scenetest::SceneTest::SelectOnly(*scene, {1});
      break;
    case Mode::Elements:
      SelectFirstVertices(*scene, engine::AsMesh(scene->ChildAt(1)), 3, true);
      break;
    case Mode::Nothing:
      scene->SetAllSelected(false);
      break;
  }
  return scene;
}

// One row of the command table: `name` labels the failures through `SCOPED_TRACE`, `run` is the
// single edit under test, and `prepare`, when set, works on the scene before the baseline dump, so
// whatever it changes counts as the state the command must undo back to.
struct Command {
  const char* name;
  Body body;
  Mode mode;
  std::function<void(MDocObj&)> run;
  std::function<void(MDocObj&)> prepare = {};  // after the mode's selection, before the dump
};

// Two vertices and no line: the selection on which `SetCrease` and `SetLineCreaseWeight` act on
// vertices rather than lines.
void SelectTwoVertices(MDocObj& s) { SelectFirstVertices(s, engine::AsMesh(s.ChildAt(1)), 2, false); }

// The body turned inside out in an earlier step.
void TurnBodyInsideOut(MDocObj& s) {
  // `SaveEditState` comes before the reversal so the change is recorded, and `EndEdit(0)` closes
  // that step; the command's later undo therefore returns to the inside-out mesh, not to the mesh
  // as built.
  MMeshObj* mesh = engine::AsMesh(s.ChildAt(1));
  mesh->SaveEditState();
  mesh->ReverseAllFaces();
  s.EndEdit(0);
}
// On the `Loop` body this selects its four points and every line between two of them, so the whole
// square loop is selected for the hole fill.
void SelectLoop(MDocObj& s) { SelectFirstVertices(s, engine::AsMesh(s.ChildAt(1)), 4, true); }

// Built once on first use and shared by both loop tests below; each entry must leave a dump
// different from its baseline, which the first test checks.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"line colour", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.SetLineColour(0x0000FF); }},
      {"line colour of selected lines", Body::Tetra, Mode::Elements, [](MDocObj& s) { s.SetLineColour(0xFF0000); }},
      {"crease", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.SetCrease(); }},
      {"crease on selected lines", Body::Tetra, Mode::Elements, [](MDocObj& s) { s.SetCrease(); }},
      {"crease on vertices", Body::Tetra, Mode::Nothing, [](MDocObj& s) { s.SetCrease(); }, SelectTwoVertices},
      {"clear crease", Body::Fan, Mode::Objects, [](MDocObj& s) { s.ClearCrease(); }},
      {"faces in loops", Body::Loop, Mode::Objects, [](MDocObj& s) { s.MakeFacesInLoops(); }},
      {"faces in all loops", Body::Loop, Mode::Nothing, [](MDocObj& s) { s.MakeFacesInAllLoops(); }},
      {"fill holes", Body::Loop, Mode::Nothing, [](MDocObj& s) { s.FillSelectedHoles(); }, SelectLoop},
      {"drop down", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.DropSelectedObjects(2); }},
      {"drop along x", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.DropSelectedObjects(1); }},
      {"mirrored copies", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.MakeMirroredCopies(false); }},
      {"mirror half made whole", Body::MirrorHalf, Mode::Objects, [](MDocObj& s) { s.MakeMirroredCopies(false); }},
      {"smooth", Body::Sphere, Mode::Objects, [](MDocObj& s) { s.SmoothSelection(2); }},
      {"smooth selected", Body::Sphere, Mode::Elements, [](MDocObj& s) { s.SmoothSelection(2); }},
      {"reduce", Body::Sphere, Mode::Objects, [](MDocObj& s) { s.ReduceSelection(0.5); }},
      {"flatten along y", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.FlattenSelection(2); }},
      {"flatten selected in own plane", Body::Sphere, Mode::Elements, [](MDocObj& s) { s.FlattenSelection(11); }},
      {"scale objects", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.ScaleSelectedObjects(2, 1, 0.5); }},
      {"hide", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.HideSelection(0); }},
      {"hide all but", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.HideSelection(2); }},
      {"hide selected", Body::Tetra, Mode::Elements, [](MDocObj& s) { s.HideSelection(0); }},
      {"show all", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.ShowAll(); },
       [](MDocObj& s) {
         // The hide is done and its step closed before the baseline, so `ShowAll` has hidden
         // elements to reveal and its undo brings back only the hidden state.
         s.HideSelection(0);
         s.EndEdit(0);
       }},
      {"line width", Body::Tetra, Mode::Objects, [](MDocObj& s) { EXPECT_TRUE(s.SetSelectionLineWidth(3)); }},
      {"line width of selected lines", Body::Tetra, Mode::Elements,
       [](MDocObj& s) { EXPECT_TRUE(s.SetSelectionLineWidth(4)); }},
      {"line width scaled", Body::Tetra, Mode::Objects,
       [](MDocObj& s) {
         // Both calls fall in one open edit step, so a single undo must take back the width set
         // and its scaling together.
         s.SetSelectionLineWidth(3);
         s.ScaleSelectionLineWidth(2);
       }},
      {"line crease weight", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.SetLineCreaseWeight(0.5); }},
      {"crease weight of selected lines", Body::Tetra, Mode::Elements, [](MDocObj& s) { s.SetLineCreaseWeight(0.5); }},
      {"crease weight of vertices", Body::Tetra, Mode::Nothing, [](MDocObj& s) { s.SetLineCreaseWeight(0.5); },
       SelectTwoVertices},
      {"vertex crease weight", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.SetVertexCreaseWeight(0.25); }},
      {"smooth display", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.SetSmoothSurfaceOn(true); }},
      {"smooth surface applied", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.ApplySmoothSurface(1); },
       [](MDocObj& s) {
         // Smooth display is turned on and its step closed first, so applying the smooth surface
         // has something to apply and its undo stops at smooth display on.
         s.SetSmoothSurfaceOn(true);
         s.EndEdit(0);
       }},
      {"mirror editing on", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.SetMirrorEditing(true); },
       [](MDocObj& s) {
         // Layer 0 is made a mirror layer in its own closed step, so the command only has to
         // switch the mesh's mirror editing.
         s.SetLayerFlag(0, engine::kLayerMirror, 1, false);
         s.EndEdit(0);
       }},
      {"mirror editing off", Body::MirrorHalf, Mode::Objects, [](MDocObj& s) { s.SetMirrorEditing(false); }},
      {"layer mirror on", Body::Tetra, Mode::Nothing, [](MDocObj& s) { s.SetLayerMirror(true, 0); }},
      {"layer mirror off", Body::MirrorHalf, Mode::Nothing, [](MDocObj& s) { s.SetLayerMirror(false, 0); }},
      {"lines divided", Body::Loop, Mode::Objects, [](MDocObj& s) { s.DivideSelectedLines(3); }},
      {"lines divided to a length", Body::Loop, Mode::Objects, [](MDocObj& s) { s.ApplyLengthToSelection(0.4); }},
      {"selected lines divided to a length", Body::Loop, Mode::Elements,
       [](MDocObj& s) { s.ApplyLengthToSelection(0.3); }},
      {"selected lines extruded", Body::Loop, Mode::Elements, [](MDocObj& s) { s.CopySelectedPartsBy(1, 0.5); }},
      {"selected face extruded along its normals", Body::Tetra, Mode::Elements,
       [](MDocObj& s) { s.CopySelectedPartsBy(2, 0.3); }},
      {"faces turned over", Body::Tetra, Mode::Objects, [](MDocObj& s) { s.OrientFaces(nullptr); }},
      {"parts turned outwards", Body::Sphere, Mode::Elements, [](MDocObj& s) { s.OrientFaces(nullptr); },
       TurnBodyInsideOut},
      {"faces turned towards an eye", Body::Sphere, Mode::Objects,
       [](MDocObj& s) {
         // The first record is the eye, far along +z, and the second is the target, the point the
         // body was placed at; passing `nullptr` instead gives the two outward-turning entries
         // above.
         const PointRecord eyeAndTarget[2] = {{1, 2, 50}, {1, 2, 3}};
         s.OrientFaces(eyeAndTarget);
       },
       TurnBodyInsideOut},
  };
  return commands;
}

// Fixture base supplying `MakeScene`, `Add`, `Place`, `Tetra`, `SelectOnly`, `FailState`,
// `EndsInFatalExit`, `Origin` and `ExpectNear` used below.
class SceneSelectionCommandsTest : public scenetest::SceneTest {};

// Each command is run on a fresh scene, then undone, redone, undone again and closed; after every
// stage the dump must match the expected side, and every mesh must come out free of faults.
TEST_F(SceneSelectionCommandsTest, EveryCommandUndoesAndRedoesToTheSameScene) {
  for (const Command& c : Commands()) {
    SCOPED_TRACE(c.name);
    auto scene = CommandScene(c.body, c.mode);
    if (c.prepare) c.prepare(*scene);
    // The child order is captured with the dump so a later comparison uses the same order, since a
    // command may add, drop or reorder children.
    const scenetest::SceneOrder beforeOrder = scenetest::OrderOf(*scene);
    const std::string before = DumpScene(*scene, false, &beforeOrder);
    c.run(*scene);
    // An `ASSERT` here leaves the whole test, so the commands after a failing one in the table are
    // not run.
    ASSERT_EQ(FailState(), 0) << engine::EngContext().failReason;
    const scenetest::SceneOrder afterOrder = scenetest::OrderOf(*scene);
    const std::string after = DumpScene(*scene, false, &afterOrder);
    // Guards against a table entry whose command does nothing on its scene, which would let every
    // undo check pass trivially.
    EXPECT_FALSE(DumpIs(*scene, before, &beforeOrder)) << "the command changed nothing";

    // `UndoEdit(0)` steps back and `UndoEdit(1)` steps forward again, as the expected dumps show.
    scene->UndoEdit(0);
    EXPECT_TRUE(DumpIs(*scene, before, &beforeOrder));
    scene->UndoEdit(1);
    EXPECT_TRUE(DumpIs(*scene, after, &afterOrder));
    scene->UndoEdit(0);
    EXPECT_TRUE(DumpIs(*scene, before, &beforeOrder));
    // Closing the step while it is undone must not bring the change back.
    scene->EndEdit(0);
    EXPECT_TRUE(DumpIs(*scene, before, &beforeOrder));
    // Every mesh under the scene is collected, so meshes added by a command, such as mirrored
    // copies, are checked as well.
    PtrArray meshes;
    scene->CollectMeshes(scene.get(), meshes);
    for (int i = 0; i < meshes.count; ++i)
      EXPECT_TRUE(meshkit::FindMeshFaults(*static_cast<MMeshObj*>(meshes[i])).empty());
  }
}

// For each command the run is cut short at one allocation after another; after each failure the
// scene must undo to its baseline and every mesh must be free of faults.
TEST_F(SceneSelectionCommandsTest, ACommandCutShortByMemoryUndoesToTheSceneBefore) {
  for (const Command& c : Commands()) {
    SCOPED_TRACE(c.name);
    // A fresh scene is needed for every attempt because a cut-short run leaves its scene changed;
    // `prepare` runs here too so the baseline matches the first test.
    auto make = [&c] {
      std::unique_ptr<MDocObj> scene = CommandScene(c.body, c.mode);
      if (c.prepare) c.prepare(*scene);
      return scene;
    };
    scenetest::ExpectUndoneAfterEachAllocationFailure(make, c.run, 3000, [](MDocObj& scene) {
      PtrArray meshes;
      scene.CollectMeshes(&scene, meshes);
      for (int i = 0; i < meshes.count; ++i)
        EXPECT_TRUE(meshkit::FindMeshFaults(*static_cast<MMeshObj*>(meshes[i])).empty());
    });
  }
}

}  // namespace scene_selection_commands_test

namespace scene_selection_commands_test {

// The scene box of the object.
engine::BoundsRecord BoxOf(MDocObj& scene, MObject* object) {
  // The box is taken in scene coordinates, so an object's matrix counts towards it.
  engine::BoundsRecord box;
  scene.GetWorldBounds(object, box);
  return box;
}

// A unit cube placed with its lowest corner at the point.
MMeshObj* Cube(double x, double y, double z) { return scenetest::SceneTest::Place(meshkit::MakeCube(), x, y, z); }

// Drops the cube at child 1 (selected) along the axis past the other cubes.
struct DropCase {
  const char* name;
  // 1 drops along x, 2 along y and 3 along z, as the choice of edge below shows.
  int axis;
  PointRecord start;
  std::vector<PointRecord> others;  // unselected cubes' lowest corners
  double expectedMin;                // along the drop axis: the cube's low side (Y) or high side (X, Z)
};

// Each case drops the selected cube along one axis and checks where its leading side ends up. E.g.
// "onto a cube below" starts at x and z 0.5 to 1.5, overlapping the cube at the origin, so it
// stops on its top at y = 1; "past a cube beside its path" spans x 3 to 4, misses it, and reaches
// the floor at y = 0.
TEST_F(SceneSelectionCommandsTest, DroppedObjectsStopAtTheFirstObstacleOrTheLimit) {
  const std::vector<DropCase> cases = {
      {"onto the floor", 2, {0, 5, 0}, {}, 0.0},
      {"onto a cube below", 2, {0.5, 5, 0.5}, {{0, 0, 0}}, 1.0},
      {"past a cube beside its path", 2, {3, 5, 0}, {{0, 0, 0}}, 0.0},
      {"lifted out of the floor", 2, {0, -0.5, 0}, {}, 0.0},
      {"to the grid's edge", 1, {10, 0, 0}, {}, 50.0},
      {"pulled back inside", 1, {60, 0, 0}, {}, 50.0},
      {"against a cube in the way", 1, {0, 0, 0.5}, {{20, 0, 0}}, 20.0},
      {"along z to a cube", 3, {0.5, 0.5, 0}, {{0, 0, 7}}, 7.0},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = MakeScene([&](MDocObj& s) {
      Add(s, Cube(c.start.x, c.start.y, c.start.z));
      for (const PointRecord& p : c.others) Add(s, Cube(p.x, p.y, p.z));
    });
    SelectOnly(*scene, {1});
    scene->DropSelectedObjects(c.axis);
    ASSERT_EQ(FailState(), 0);
    const engine::BoundsRecord box = BoxOf(*scene, scene->ChildAt(1));
    // A y drop is measured on the cube's low side, an x or z drop on its high side; "against a
    // cube in the way" ends with maxX = 20, the obstacle's low x side.
    const double edge = c.axis == 2 ? box.minY : c.axis == 1 ? box.maxX : box.maxZ;
    EXPECT_NEAR(edge, c.expectedMin, 1e-9);
    // Only the drop axis changes.
    EXPECT_NEAR(box.minX, c.axis == 1 ? c.expectedMin - 1 : c.start.x, 1e-9);
    EXPECT_NEAR(box.minZ, c.axis == 3 ? c.expectedMin - 1 : c.start.z, 1e-9);
    // Undo must put the object's origin back at its start point.
    scene->UndoEdit(0);
    ExpectNear(Origin(scene->ChildAt(1)), c.start.x, c.start.y, c.start.z);
  }
}

// The source cube spans x = 1 to 2, so its copy across x = 0 must span -2 to -1.
TEST_F(SceneSelectionCommandsTest, MirroredCopiesLieAcrossThePlaneAndFaceOutwards) {
  auto scene = MakeScene([](MDocObj& s) { Add(s, Cube(1, 0, 0)); });
  SelectOnly(*scene, {1});
  scene->MakeMirroredCopies(false);
  ASSERT_EQ(FailState(), 0);
  // Three children: the one at index 0, the source cube at 1 and the new copy at 2.
  ASSERT_EQ(scene->GetChildCount(), 3);
  MMeshObj* copy = engine::AsMesh(scene->ChildAt(2));
  ASSERT_NE(copy, nullptr);
  const engine::BoundsRecord box = BoxOf(*scene, copy);
  EXPECT_NEAR(box.minX, -2, 1e-9);
  EXPECT_NEAR(box.maxX, -1, 1e-9);
  // The mirroring is baked into the copy: a plain matrix, faces turned back
  // to face outwards (each face's normal points away from the cube's centre).
  engine::MatrixRecord m;
  copy->GetMatrix(m);
  // A positive first diagonal entry means the copy's matrix carries no negative x scale.
  EXPECT_GT(m.m[0][0], 0);
  EXPECT_TRUE(meshkit::FindMeshFaults(*copy).empty());
  // The copy spans x -2 to -1, y 0 to 1 and z 0 to 1, so its centre is (-1.5, 0.5, 0.5).
  const PointRecord centre{-1.5, 0.5, 0.5};
  for (engine::MFace* face : copy->GetFaceList()) {
    // Each face is read as three corners, and the corners are taken to scene coordinates through
    // the copy's matrix before the normal is formed.
    engine::MVertex* corners[3];
    face->GetVertices(corners);
    PointRecord p[3];
    for (int k = 0; k < 3; ++k) engine::MUtilTransformPoint(m, corners[k]->GetPosition(), p[k]);
    PointRecord n;
    engine::OsUtilCrossProduct(engine::scene_detail::Sub(p[1], p[0]), engine::scene_detail::Sub(p[2], p[0]), n);
    const PointRecord mid{(p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3,
                          (p[0].z + p[1].z + p[2].z) / 3};
    // The normal comes from the cross product of the two edges leaving corner 0; a positive dot
    // product with the centre-to-face-midpoint vector means the face points outward.
    EXPECT_GT(engine::scene_detail::Dot(n, engine::scene_detail::Sub(mid, centre)), 0);
  }
}

// The half sits on the mirror layer at x = 0; making it whole adds its other half to the same
// mesh, so the child count stays 2, mirror mode ends and the box spans -2 to 2.
TEST_F(SceneSelectionCommandsTest, ASymmetricHalfIsMadeWholeWithoutACopy) {
  auto scene = MakeScene([](MDocObj& s) {
    s.SetLayerFlag(0, engine::kLayerMirror, 1, false);
    Add(s, Place(meshkit::MakeMirrorHalf(), 0, 0, 0));
  });
  SelectOnly(*scene, {1});
  scene->MakeMirroredCopies(false);
  ASSERT_EQ(FailState(), 0);
  EXPECT_EQ(scene->GetChildCount(), 2);
  MMeshObj* mesh = engine::AsMesh(scene->ChildAt(1));
  EXPECT_EQ(mesh->IsMirrorMode(), 0);
  const engine::BoundsRecord box = BoxOf(*scene, mesh);
  EXPECT_NEAR(box.minX, -2, 1e-9);
  EXPECT_NEAR(box.maxX, 2, 1e-9);
}

// The tetrahedron is turned 0.5 radians about z, so its own axes differ from the scene's;
// flattening kind 2 must still make every vertex share one scene y.
TEST_F(SceneSelectionCommandsTest, FlatteningFollowsTheScenesAxesAndRefusesUnknownKinds) {
  auto scene = MakeScene([](MDocObj& s) {
    MMeshObj* tetra = Tetra(0, 0, 0);
    engine::MatrixRecord m;
    engine::MUtilIdentity(m);
    engine::MUtilRotateZ(m, 0.5, m);
    tetra->SetMatrix(m);
    Add(s, tetra);
  });
  SelectOnly(*scene, {1});
  // Kinds 5 and 0 are not accepted and end in a fatal exit, before the accepted kind 2 is run.
  EXPECT_TRUE(EndsInFatalExit([&] { scene->FlattenSelection(5); }));
  EXPECT_TRUE(EndsInFatalExit([&] { scene->FlattenSelection(0); }));
  scene->FlattenSelection(2);
  ASSERT_EQ(FailState(), 0);
  MMeshObj* mesh = engine::AsMesh(scene->ChildAt(1));
  engine::MatrixRecord m;
  mesh->GetMatrix(m);
  // The first vertex's y in scene coordinates is the value every other vertex must match.
  const PointRecord first = [&] {
    PointRecord p;
    engine::MUtilTransformPoint(m, (*mesh->GetVertexList().begin())->GetPosition(), p);
    return p;
  }();
  for (engine::MVertex* v : mesh->GetVertexList()) {
    PointRecord p;
    engine::MUtilTransformPoint(m, v->GetPosition(), p);
    EXPECT_NEAR(p.y, first.y, 1e-9);
  }
}

// Objects mode makes every line sharp and flags no vertex; two vertices with no line make those
// vertices full creases and leave every line soft.
TEST_F(SceneSelectionCommandsTest, CreasesGoOnLinesAndOnlyWithoutLinesOnVertices) {
  auto scene = MakeScene([](MDocObj& s) { Add(s, Tetra()); });
  MMeshObj* mesh = engine::AsMesh(scene->ChildAt(1));
  // Objects mode: every line sharp, no vertex flagged.
  SelectOnly(*scene, {1});
  scene->SetCrease();
  for (engine::MLine* line : mesh->lines) EXPECT_TRUE(line->IsSharp());
  for (engine::MVertex* v : mesh->GetVertexList()) EXPECT_EQ(v->flags & engine::kVertexFullCrease, 0u);
  // Undo takes the sharp lines back before the vertex case starts.
  scene->UndoEdit(0);
  // Two vertices and no line: the vertices become full creases.
  SelectFirstVertices(*scene, mesh, 2, false);
  scene->SetCrease();
  int k = 0;
  for (engine::MVertex* v : mesh->GetVertexList())
    EXPECT_EQ((v->flags & engine::kVertexFullCrease) != 0, k++ < 2) << "vertex " << k - 1;
  for (engine::MLine* line : mesh->lines) EXPECT_FALSE(line->IsSharp());
  // Closing the step keeps the crease clearing in a step of its own; the two vertices stay
  // selected for it.
  scene->EndEdit(0);
  // Clearing takes the flag and the crease weight bits off those vertices.
  (*mesh->GetVertexList().begin())->flags |= 0x00050000u;
  scene->ClearCrease();
  for (engine::MVertex* v : mesh->GetVertexList()) EXPECT_EQ(v->flags & (engine::kVertexFullCrease | 0x000F0000u), 0u);
}

// Hiding all but child 1 hides child 2's vertices, leaves child 1's shown and deselects every
// object; `ShowAll` then clears child 2's hidden flags.
TEST_F(SceneSelectionCommandsTest, HidingAllButTheSelectionHidesTheOthersAndDeselects) {
  auto scene = MakeScene([](MDocObj& s) {
    Add(s, Tetra());
    Add(s, Tetra(3, 0, 0));
  });
  SelectOnly(*scene, {1});
  scene->HideSelection(2);
  ASSERT_EQ(FailState(), 0);
  EXPECT_FALSE(scene->HasSelectedObject());
  for (engine::MVertex* v : engine::AsMesh(scene->ChildAt(1))->GetVertexList())
    EXPECT_EQ(v->flags & engine::kVertexHidden, 0u);
  for (engine::MVertex* v : engine::AsMesh(scene->ChildAt(2))->GetVertexList())
    EXPECT_NE(v->flags & engine::kVertexHidden, 0u);
  scene->ShowAll();
  for (engine::MVertex* v : engine::AsMesh(scene->ChildAt(2))->GetVertexList())
    EXPECT_EQ(v->flags & engine::kVertexHidden, 0u);
}

// The unit cube is scaled (2, 1, 1), turned by 0.5 radians and moved to (3, 4, 5); the panel is
// read with nothing selected, with the object selected and with two vertices selected.
TEST_F(SceneSelectionCommandsTest, ThePanelShowsTheSelectionsPlaceTurnAndSize) {
  auto scene = MakeScene([](MDocObj& s) {
    MMeshObj* cube = Cube(0, 0, 0);
    engine::MatrixRecord m;
    engine::MUtilComposeMatrix(0.5, 0, 0, PointRecord{2, 1, 1}, PointRecord{3, 4, 5}, nullptr, m);
    cube->SetMatrix(m);
    Add(s, cube);
  });
  engine::TransformPanelValues values;
  bool parts = true;
  scene->SetAllSelected(false);
  scene->GetTransformPanelValues(values, parts);
  EXPECT_FALSE(parts);
  ExpectNear(values.step.move, 0, 0, 0);
  ExpectNear(values.step.scale, 0, 0, 0);
  // With nothing selected the move and scale steps are zero and the clipboard value holds the
  // scene's unit code.
  EXPECT_EQ(values.clipboardValue, scene->GetUnitCode());

  SelectOnly(*scene, {1});
  scene->GetTransformPanelValues(values, parts);
  EXPECT_FALSE(parts);
  ExpectNear(values.step.move, 3, 4, 5);
  // 0.5 radians reported in degrees: 0.5 × 180 / π ≈ 28.648.
  EXPECT_NEAR(values.step.turnY, 0.5 * 180 / 3.14159265358979323846, 1e-9);
  const engine::BoundsRecord box = BoxOf(*scene, scene->ChildAt(1));
  ExpectNear(values.boxMin, box.minX, box.minY, box.minZ);
  // The size shown is the extent of the scene-space box, which after the turn need not equal the
  // scale (2, 1, 1).
  ExpectNear(values.step.scale, box.maxX - box.minX, box.maxY - box.minY, box.maxZ - box.minZ);

  // With two vertices selected the panel switches to parts: the move step is the centre of the
  // selected vertices and no turn is shown.
  SelectFirstVertices(*scene, engine::AsMesh(scene->ChildAt(1)), 2, false);
  scene->GetTransformPanelValues(values, parts);
  EXPECT_TRUE(parts);
  PointRecord centre;
  scene->GetSelectedVerticesCentre(centre);
  ExpectNear(values.step.move, centre.x, centre.y, centre.z);
  EXPECT_EQ(values.step.turnY, 0);
}

// ---- mirror layers ------------------------------------------------------------------------

struct MirrorSideCase {
  // The extent is produced by stretching the unit cube to `highX - lowX` and moving it to `lowX`;
  // `expectedShift` is the move along x the mirror switch must make.
  const char* name;
  double lowX, highX;  // the object's extent in x
  double expectedShift;
};

// Worked by the rule above: a largest x of 3 gives -3.3 - 5 = -8.3; -5 / 1.1 gives 5 - 5 = 0, so
// nothing moves; -4 gives 4.4 - 5 = -0.6.
TEST_F(SceneSelectionCommandsTest, TurningALayerMirroredMovesItsObjectsLeftOfThePlane) {
  // Grid cell 10: shift = -1.1 × largest x - 5, applied only when negative.
  const std::vector<MirrorSideCase> cases = {
      {"spanning the plane", -2, 3, -8.3},
      {"left already", -12, -5 / 1.1, 0.0},
      {"just short of it", -12, -4, -0.6},
  };
  for (const MirrorSideCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = MakeScene([&](MDocObj& s) {
      MMeshObj* cube = Cube(0, 0, 0);
      engine::MatrixRecord m;
      // Scale `highX - lowX` in x with the cube's low corner moved to `lowX` makes the cube span
      // `lowX` to `highX`.
      engine::MUtilComposeMatrix(0, 0, 0, PointRecord{c.highX - c.lowX, 1, 1}, PointRecord{c.lowX, 0, 0}, nullptr, m);
      cube->SetMatrix(m);
      Add(s, cube);
    });
    scene->SetLayerMirror(true, 0);
    ASSERT_EQ(FailState(), 0);
    // The switch sets the layer's mirror field and leaves no object selected; the box must move by
    // exactly the expected shift.
    EXPECT_EQ(scene->GetLayerRecord(0).mirror, 1);
    EXPECT_FALSE(scene->HasSelectedObject());
    const engine::BoundsRecord box = BoxOf(*scene, scene->ChildAt(1));
    EXPECT_NEAR(box.minX, c.lowX + c.expectedShift, 1e-9);
    EXPECT_NEAR(box.maxX, c.highX + c.expectedShift, 1e-9);
    // Undo must clear the mirror field and put the object back at its old high side.
    scene->UndoEdit(0);
    EXPECT_EQ(scene->GetLayerRecord(0).mirror, 0);
    EXPECT_NEAR(BoxOf(*scene, scene->ChildAt(1)).maxX, c.highX, 1e-9);
  }
}

// Layer 1 heads a group, layer 2 is its member and layer 3 is a mirror layer already; switching
// the head on must set the member's flag, leave layer 0 alone and move only the member's cube left
// of the plane.
TEST_F(SceneSelectionCommandsTest, AGroupHeadsMirrorFlagReachesItsMembersAndLeavesOthers) {
  auto scene = MakeScene([](MDocObj& s) {
    s.AddLayer(1);  // 1: a group head
    s.AddLayer(0);  // 2: its member
    s.AddLayer(0);  // 3
    s.SetLayerFlag(1, engine::kLayerGroupHead, 1, false);
    s.SetLayerFlag(3, engine::kLayerMirror, 1, false);
    Add(s, Cube(2, 0, 0), 2);
    Add(s, Cube(2, 0, 0), 3);
  });
  ASSERT_EQ(scene->GetLayerRecord(1).groupHead, 1);
  scene->SetLayerMirror(true, 1);
  EXPECT_EQ(scene->GetLayerRecord(1).mirror, 1);
  EXPECT_EQ(scene->GetLayerRecord(2).mirror, 1);
  EXPECT_EQ(scene->GetLayerRecord(0).mirror, 0);
  // Child 1 on layer 2 starts at x = 2 to 3 and must end entirely at negative x.
  EXPECT_LT(BoxOf(*scene, scene->ChildAt(1)).maxX, 0);
  // Layer 3 was mirrored already: its object stays where it was.
  EXPECT_NEAR(BoxOf(*scene, scene->ChildAt(2)).minX, 2, 1e-9);
}

// Turning the layer off turns the half into a whole mesh spanning from x = -2 and gives the plain
// cube at x = -3 to -2 a mirrored copy from x = 2, so there are four children: index 0, the half,
// the cube and its copy.
TEST_F(SceneSelectionCommandsTest, TurningMirroringOffMakesHalvesWholeAndKeepsOthers) {
  auto scene = MakeScene([](MDocObj& s) {
    s.SetLayerFlag(0, engine::kLayerMirror, 1, false);
    Add(s, Place(meshkit::MakeMirrorHalf(), 0, 0, 0));
    Add(s, Cube(-3, 0, 0));
  });
  scene->SetLayerMirror(false, 0);
  ASSERT_EQ(FailState(), 0);
  EXPECT_EQ(scene->GetLayerRecord(0).mirror, 0);
  EXPECT_FALSE(scene->HasSelectedObject());
  // The half made whole, the plain cube given its mirrored copy.
  ASSERT_EQ(scene->GetChildCount(), 4);
  EXPECT_NEAR(BoxOf(*scene, scene->ChildAt(1)).minX, -2, 1e-9);
  EXPECT_NEAR(BoxOf(*scene, scene->ChildAt(3)).minX, 2, 1e-9);
}

// One selection and the answers expected from the three mirror-layer queries for it.
struct MirrorQueryCase {
  const char* name;
  std::vector<int> selected;  // children selected
  bool elementsOfChild2;      // vertices of child 2 selected instead
  bool touches, all, mixes;
};

// One scene serves every case; each case begins by resetting the selection, and child 2's element
// selection is cleared at its end.
TEST_F(SceneSelectionCommandsTest, SelectionMirrorQueriesTellMixedFromPure) {
  // Child 1 on the plain layer 0, child 2 on the mirror layer 1.
  const std::vector<MirrorQueryCase> cases = {
      {"nothing", {}, false, false, false, false},
      {"plain only", {1}, false, false, false, false},
      {"mirror only", {2}, false, true, true, false},
      {"both", {1, 2}, false, true, false, true},
      {"mirror elements", {}, true, true, true, false},
  };
  auto scene = MakeScene([](MDocObj& s) {
    s.AddLayer(0);
    s.SetLayerFlag(1, engine::kLayerMirror, 1, false);
    Add(s, Tetra(), 0);
    Add(s, Tetra(-3, 0, 0), 1);
  });
  for (const MirrorQueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the first vertex of child 2 is selected here, so the selection is elements on the
    // mirror layer and no object.
    if (c.elementsOfChild2)
      SelectFirstVertices(*scene, engine::AsMesh(scene->ChildAt(2)), 1, false);
    else
      SelectOnly(*scene, {});
    for (int i : c.selected) scene->ChildAt(i)->Select(true);
    EXPECT_EQ(scene->SelectionTouchesMirrorLayer(), c.touches);
    EXPECT_EQ(scene->SelectionAllOnMirrorLayers(), c.all);
    EXPECT_EQ(scene->SelectionMixesMirrorLayers(), c.mixes);
    // Clears the vertex selection left by the "mirror elements" case, which the object selection
    // reset alone may not cover.
    engine::AsMesh(scene->ChildAt(2))->ClearSelection();
  }
}

// With nothing selected the call returns false and the dump is unchanged; with the object selected
// it returns true and every line's width field reads 5.
TEST_F(SceneSelectionCommandsTest, LineWidthWithNothingSelectedAnswersFalseAndChangesNothing) {
  auto scene = MakeScene([](MDocObj& s) { Add(s, Tetra()); });
  scene->SetAllSelected(false);
  const std::string before = DumpScene(*scene);
  EXPECT_FALSE(scene->SetSelectionLineWidth(5));
  EXPECT_EQ(DumpScene(*scene), before);
  SelectOnly(*scene, {1});
  EXPECT_TRUE(scene->SetSelectionLineWidth(5));
  for (engine::MLine* line : engine::AsMesh(scene->ChildAt(1))->lines)
    EXPECT_EQ((line->flags & engine::kLineWidthMask) >> engine::kLineWidthShift, 5u);
}

// The cube at x = 1 to 2 is copied and the step closed before the mirrored paste; the union of the
// selected pasted objects' boxes must end at x = -5.
TEST_F(SceneSelectionCommandsTest, PastedMirroredObjectsEndHalfACellLeftOfThePlane) {
  auto scene = MakeScene([](MDocObj& s) { Add(s, Cube(1, 0, 0)); });
  SelectOnly(*scene, {1});
  scene->CopySelection(false);
  scene->EndEdit(0);
  scene->PasteMirroredLeft();
  ASSERT_EQ(FailState(), 0);
  engine::PtrArray selected;
  scene->GetSelectedObjects(selected);
  ASSERT_GT(selected.count, 0);
  engine::BoundsRecord all{0, 0, 0, 0, 0, 0, 1};
  // The boxes of all selected objects are merged into one, so the check covers the pasted objects
  // taken together.
  for (int i = 0; i < selected.count; ++i) {
    const engine::BoundsRecord box = BoxOf(*scene, static_cast<MObject*>(selected[i]));
    engine::MUtilBoxUnion(all, box, all);
  }
  EXPECT_NEAR(all.maxX, -5, 1e-9);
  // The original stays where it was.
  EXPECT_NEAR(BoxOf(*scene, scene->ChildAt(1)).minX, 1, 1e-9);
}

}  // namespace scene_selection_commands_test

namespace scene_selection_commands_test {

// ---- selection-wide questions and settings -------------------------------------------------

struct SmoothStateCase {
  // Each case builds two tetrahedra, shows some smooth, selects some and expects the summed state.
  const char* name;
  std::vector<int> smooth;    // children shown smooth
  std::vector<int> selected;  // children selected
  int expected;
};

// A selected plain mesh gives 1 and a selected smooth mesh gives 2, so "one of each" gives 3 and
// nothing selected gives 0.
TEST_F(SceneSelectionCommandsTest, TheSmoothStateSumsUpTheSelectedMeshes) {
  const std::vector<SmoothStateCase> cases = {
      {"nothing selected", {1}, {}, 0},
      {"a plain mesh", {2}, {1}, 1},
      {"a smooth mesh", {1}, {1}, 2},
      {"one of each", {1}, {1, 2}, 3},
  };
  for (const SmoothStateCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = MakeScene([](MDocObj& s) {
      Add(s, Tetra());
      Add(s, Tetra(3, 0, 0));
    });
    for (int i : c.smooth) engine::AsMesh(scene->ChildAt(i))->SetSmoothDisplay(1);
    SelectOnly(*scene, {});
    for (int i : c.selected) scene->ChildAt(i)->Select(true);
    EXPECT_EQ(scene->GetSelectionSmoothState(), c.expected);
    // The selection has a smooth surface on exactly when the smooth bit, 2, is in the state.
    EXPECT_EQ(scene->SelectionHasSmoothSurfaceOn(), (c.expected & 2) != 0);
    // Every case shows at least one mesh smooth, selected or not, so the scene-wide query is true
    // throughout.
    EXPECT_TRUE(scene->HasSmoothSurfaceOn());
  }
}

// Normals are overwritten with a marker before each request; a request that updates them leaves no
// marker behind, one that skips them leaves it in place.
TEST_F(SceneSelectionCommandsTest, PreparedNormalsAreUpdatedOnceUntilTheNextEdit) {
  auto scene = MakeScene([](MDocObj& s) { Add(s, Tetra()); });
  MMeshObj* mesh = engine::AsMesh(scene->ChildAt(1));
  // A marker no update leaves behind: every normal it reaches becomes a unit vector.
  const PointRecord marker{9, 9, 9};
  auto markNormals = [&] {
    for (engine::MVertex* v : mesh->GetVertexList()) v->SetNormal(marker);
  };
  auto normalsMarked = [&] {
    for (engine::MVertex* v : mesh->GetVertexList())
      if (v->normal.x != marker.x) return false;
    return true;
  };
  markNormals();
  // The first request updates the normals and records the requested values, read back as 1, 0, 0.
  scene->PrepareMeshes(1, 0, 0);
  EXPECT_FALSE(normalsMarked());
  unsigned char a, b, c;
  scene->GetModeBytes(a, b, c);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 0);
  // Prepared already: a second request leaves them alone; a request for
  // smooth meshes' normals finds none here.
  markNormals();
  // Same first value as the recorded request, so the normals are not updated; the second value
  // asks for smooth meshes, and no mesh here is smooth.
  scene->PrepareMeshes(1, 1, 0);
  EXPECT_TRUE(normalsMarked());
  // An edit pass clears the prepared bytes; the next request updates again.
  scene->EndEdit(0);
  scene->PrepareMeshes(1, 0, 0);
  EXPECT_FALSE(normalsMarked());
}

// With a mesh on a plain layer selected the call returns true and changes nothing; with the mesh
// on the mirror layer selected it returns false and puts that mesh into mirror mode.
TEST_F(SceneSelectionCommandsTest, MirrorEditingLeavesMeshesOffMirrorLayersAndSaysSo) {
  auto scene = MakeScene([](MDocObj& s) {
    s.AddLayer(0);
    s.SetLayerFlag(1, engine::kLayerMirror, 1, false);
    Add(s, Tetra(2, 0, 0), 0);
    Add(s, Tetra(2, 0, 0), 1);
  });
  SelectOnly(*scene, {1});
  const std::string before = DumpScene(*scene);
  EXPECT_TRUE(scene->SetMirrorEditing(true));
  EXPECT_EQ(DumpScene(*scene), before);
  SelectOnly(*scene, {2});
  EXPECT_FALSE(scene->SetMirrorEditing(true));
  MMeshObj* mirrored = engine::AsMesh(scene->ChildAt(2));
  EXPECT_EQ(mirrored->IsMirrorMode(), 1);
  // The pivot went to the plane: the matrix keeps no x translation.
  EXPECT_EQ(Origin(mirrored).x, 0);
}

// Both outputs start at (9, 9, 9) and must come back zero when no vertex is selected.
TEST_F(SceneSelectionCommandsTest, AverageTextureVectorsOfNoVertexStayZero) {
  auto scene = MakeScene([](MDocObj& s) { Add(s, Tetra()); });
  scene->SetAllSelected(false);
  PointRecord a{9, 9, 9}, b{9, 9, 9};
  scene->GetAverageTextureVectors(a, b);
  ExpectNear(a, 0, 0, 0);
  ExpectNear(b, 0, 0, 0);
}

// Child 1 is a closed tetrahedron, child 2 a three-point free loop, and child 3 a group holding an
// open chain of three points joined by two lines.
TEST_F(SceneSelectionCommandsTest, MeshKindsAndLineLoopsOfTheSelection) {
  auto scene = MakeScene([](MDocObj& s) {
    Add(s, Tetra());
    Add(s, Place(modelingtest::FreeLoop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), 0, 0, 0));
    // `release` hands the chain mesh to the group, which is then added to the scene as child 3.
    auto* group = new engine::MGroupObj();
    meshkit::MeshFixture chain = meshkit::MakeEmptyMesh();
    chain.Add({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    chain->AddLineBetween(chain.v[0], chain.v[1]);
    chain->AddLineBetween(chain.v[1], chain.v[2]);
    group->AddChild(chain.mesh.release());
    Add(s, group);
  });
  SelectOnly(*scene, {1});
  // The loop has lines without faces and gives 2; the chain inside the group is open, so child 3
  // has no closed loop, and asking about child 0 ends in a fatal exit.
  EXPECT_EQ(scene->ClassifySelectionMeshes(), 0);  // closed: no open line
  SelectOnly(*scene, {2});
  EXPECT_EQ(scene->ClassifySelectionMeshes(), 2);  // lines without faces
  EXPECT_TRUE(scene->HasClosedLineLoop(scene->ChildAt(2)));
  EXPECT_FALSE(scene->HasClosedLineLoop(scene->ChildAt(3)));
  EXPECT_TRUE(EndsInFatalExit([&] { scene->HasClosedLineLoop(scene->ChildAt(0)); }));
}

}  // namespace scene_selection_commands_test

namespace scene_selection_commands_test {

// ---- line primitives of symmetric drawing ---------------------------------------------------

struct CirclePlacement {
  // Which primitive is drawn, whether layer 0 is a mirror layer, and the x of the new mesh's
  // origin.
  const char* name;
  bool wave, mirrorLayer;
  double expectedX;
};

// On a mirror layer the coil's origin ends at x = -3 and the wave's at x = -1.5; on a plain layer
// both stay at x = 0.
TEST_F(SceneSelectionCommandsTest, CoilsAndWavesStandBesideTheMirrorPlaneOnMirrorLayers) {
  const std::vector<CirclePlacement> cases = {
      {"coil on a mirror layer", false, true, -3.0},
      {"wave on a mirror layer", true, true, -1.5},
      {"coil on a plain layer", false, false, 0.0},
      {"wave on a plain layer", true, false, 0.0},
  };
  const PointRecord p{1.0, 1.5, 0.5};
  const int counts[2] = {2, 8};
  for (const CirclePlacement& c : cases) {
    SCOPED_TRACE(c.name);
    // The scene holds no object, only layer 0's mirror flag, so the new mesh becomes child 1.
    auto scene = MakeScene([&](MDocObj& s) { s.SetLayerFlag(0, engine::kLayerMirror, c.mirrorLayer ? 1 : 0, false); });
    const std::string before = DumpScene(*scene);
    if (c.wave)
      scene->AddCircleMeshAlt(p, counts);
    else
      scene->AddCircleMesh(p, counts);
    ASSERT_EQ(FailState(), 0);
    ASSERT_EQ(scene->GetChildCount(), 2);
    MMeshObj* mesh = engine::AsMesh(scene->ChildAt(1));
    ASSERT_NE(mesh, nullptr);
    int vertices = 0;
    // Counts the vertices the mesh's list yields; a primitive must have more than two and no
    // faces.
    for (engine::MVertex* v : mesh->GetVertexList()) vertices += v != nullptr ? 1 : 0;
    EXPECT_GT(vertices, 2);
    EXPECT_FALSE(mesh->HasFaces());
    ExpectNear(Origin(mesh), c.expectedX, 0, 0);
    // Undo must remove the new child and return the scene to its dump before the draw.
    scene->UndoEdit(0);
    EXPECT_EQ(DumpScene(*scene), before);
  }
}

// Each allocation in turn is made to fail while a primitive is drawn on a mirror layer; after
// every failure no child may have been added.
TEST_F(SceneSelectionCommandsTest, ALinePrimitiveCutShortByMemoryLeavesNoChildBehind) {
  const int counts[2] = {2, 8};
  for (bool wave : {false, true}) {
    std::unique_ptr<MDocObj> scene;
    auto fresh = [&] { scene = MakeScene([](MDocObj& s) { s.SetLayerFlag(0, engine::kLayerMirror, 1, false); }); };
    fresh();
    meshkit::ForEachAllocationFailure(
        [&] {
          if (wave)
            scene->AddCircleMeshAlt(PointRecord{1, 1.5, 0.5}, counts);
          else
            scene->AddCircleMesh(PointRecord{1, 1.5, 0.5}, counts);
        },
        [&](int nth) {
          EXPECT_EQ(scene->GetChildCount(), 1) << "allocation " << nth;
          engine::EngContext().ClearFailure();
          fresh();
        });
  }
}

// Loops of free lines for the hole fill: a square it fills, and three
// corners in one line, which make no face and are refused.
meshkit::MeshFixture FreeLoops(bool square, bool straight) {
  meshkit::MeshFixture f = meshkit::MakeEmptyMesh();
  auto loop = [&f](std::initializer_list<PointRecord> points) {
    const std::size_t first = f.v.size();
    f.Add(points);
    for (std::size_t k = first; k < f.v.size(); ++k)
      f->AddLineBetween(f.v[k], f.v[k + 1 < f.v.size() ? k + 1 : first]);
  };
  if (square) loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  if (straight) loop({{3, 0, 0}, {4, 0, 0}, {5, 0, 0}});
  f->Checkpoint(true);
  return f;
}

// Every element of every mesh selected, no object.
void SelectEveryElement(MDocObj& scene) {
  // Every vertex and line of every mesh is flagged and each mesh's selection cache dropped, with
  // no object left selected.
  scene.SetAllSelected(false);
  PtrArray meshes;
  scene.CollectMeshes(&scene, meshes);
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    for (engine::MVertex* v : mesh->GetVertexList()) v->flags |= engine::kVertexSelected;
    for (engine::MLine* line : mesh->lines) line->flags |= engine::kLineSelected;
    mesh->InvalidateSelectionCache();
  }
}

// The hole fill over every mesh holding selected elements: a loop refused
// in any of them refuses the command, and no mesh keeps a face (the meshes
// filled before the refusing one kept theirs, and a mesh filled its other
// loops), also when memory runs out part way.
TEST_F(SceneSelectionCommandsTest, AHoleFillRefusedAnywhereChangesNoMesh) {
  // `meshes` holds, for each mesh, whether it has the square loop and whether it has the straight
  // loop.
  struct FillCase {
    const char* name;
    std::vector<std::pair<bool, bool>> meshes;  // each mesh's square and straight loop
    bool refused;
  };
  const std::vector<FillCase> cases = {
      {"two squares", {{true, false}, {true, false}}, false},
      {"a square, then a straight loop", {{true, false}, {false, true}}, true},
      {"a straight loop, then a square", {{false, true}, {true, false}}, true},
      {"a square and a straight loop in one mesh", {{true, true}}, true},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto make = [&c] {
      auto scene = MakeScene([&c](MDocObj& s) {
        for (auto [square, straight] : c.meshes) Add(s, Place(FreeLoops(square, straight), 0, 0, 0));
      });
      SelectEveryElement(*scene);
      return scene;
    };
    auto scene = make();
    const scenetest::SceneOrder order = scenetest::OrderOf(*scene);
    const std::string before = DumpScene(*scene, false, &order);
    scene->FillSelectedHoles();
    // A refusal is reported as declined, not as a failure; it is cleared at once so the later
    // checks and runs start clean.
    EXPECT_EQ(FailState(), c.refused ? engine::kEngFailDeclined : engine::kEngFailNone);
    engine::EngContext().ClearFailure();
    PtrArray meshes;
    scene->CollectMeshes(scene.get(), meshes);
    for (int i = 0; i < meshes.count; ++i) {
      auto* mesh = static_cast<MMeshObj*>(meshes[i]);
      // A filled square leaves two faces in its mesh; a refused fill must leave no face in any
      // mesh, whichever mesh the straight loop was in.
      EXPECT_EQ(mesh->faces.Length(), c.refused ? 0 : 2) << "mesh " << i;
      EXPECT_TRUE(meshkit::MeshIsValid(*mesh)) << "mesh " << i;
    }
    if (c.refused) {
      // On a refusal the whole scene must match its dump before the fill, not just the face
      // counts.
      EXPECT_TRUE(DumpIs(*scene, before, &order));
    }
    // The memory runs reuse `make`, so every attempt begins from the same all-elements selection.
    scenetest::ExpectUndoneAfterEachAllocationFailure(make, [](MDocObj& s) { s.FillSelectedHoles(); });
    // The last run of a refused case leaves its refusal set, which would carry into the next case.
    engine::EngContext().ClearFailure();  // the last run's refusal
  }
}

// Discarding the open move must restore the scene and leave nothing to redo.
TEST_F(SceneSelectionCommandsTest, DiscardingAnEditRevertsAndClosesTheStep) {
  auto scene = MakeScene([](MDocObj& s) { Add(s, Tetra()); });
  const std::string before = DumpScene(*scene);
  SelectOnly(*scene, {1});
  scene->MoveSelectionBy(PointRecord{1, 0, 0});
  scene->DiscardEdit();
  EXPECT_EQ(DumpScene(*scene), before);
  EXPECT_FALSE(scene->IsRedoAvailable());
}

}  // namespace scene_selection_commands_test
