// Morphs made from the selected vertices of several meshes, targets taken
// from the meshes' present shape, weights put on the meshes (also through
// morph keys, and on a posed figure, which keeps its pose), and the
// refusals, each with its own reason.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "FigureRender.h"
#include "SceneFigureSupport.h"
#include "engine/core/CRGlobalM.h"
#include "engine/core/EngMath.h"
#include "engine/core/QFile.h"
#include "engine/mesh/MMorph.h"
#include "engine/scene/AnimKeys.h"
#include "engine/scene/MDocObj.h"
#include "platform/pictures/ImageCodec.h"
#include "support/LookPictures.h"
#include "support/TempDir.h"

namespace figuretest {
namespace scene_morph_test {

using namespace engine;
namespace sf = standardfigure;

constexpr const char* kPath = "/tamarik/prop/brow";

MVertex* VertexAt(MMeshObj& mesh, int index) {
  int i = 0;
  for (MVertex* v : mesh.GetVertexList())
    if (i++ == index) return v;
  return nullptr;
}

void ExpectAt(const PointRecord& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
  EXPECT_NEAR(p.z, z, 1e-9);
}

// Every vertex of every mesh of the scene, in the scene's mesh order.
std::vector<PointRecord> Positions(MDocObj& scene) {
  std::vector<PointRecord> out;
  PtrArray meshes;
  scene.CollectMeshes(&scene, meshes);
  for (int i = 0; i < meshes.count; ++i)
    for (MVertex* v : static_cast<MMeshObj*>(meshes[i])->GetVertexList()) out.push_back(v->position);
  return out;
}

double LargestMove(const std::vector<PointRecord>& a, const std::vector<PointRecord>& b) {
  if (a.size() != b.size()) return INFINITY;
  double largest = 0;
  for (size_t i = 0; i < a.size(); ++i)
    largest = std::max(largest, std::hypot(a[i].x - b[i].x, a[i].y - b[i].y, a[i].z - b[i].z));
  return largest;
}

void SelectVertices(MMeshObj& mesh, std::initializer_list<int> indices) {
  for (int i : indices) VertexAt(mesh, i)->flags |= kVertexSelected;
  mesh.InvalidateSelectionCache();
}

class SceneMorphTest : public SceneFigureTest {
 protected:
  // Two tetrahedra; vertices 1 and 2 of the first and 3 of the second
  // selected.
  static std::unique_ptr<MDocObj> TwoProps() {
    auto scene = std::make_unique<MDocObj>();
    MMeshObj* a = AddProp(*scene, 0);
    MMeshObj* b = AddProp(*scene, 3);
    scene->EndEdit(0);
    SelectVertices(*a, {1, 2});
    SelectVertices(*b, {3});
    return scene;
  }
  static MMeshObj* Mesh(MDocObj& scene, int child) { return AsMesh(scene.ChildAt(child)); }
  // TwoProps with the morph made and two targets: "up" lifts each morph
  // vertex by 1 along y, "out" moves it by 2 along x; both at weight 0.
  static std::unique_ptr<MDocObj> WithTargets() {
    std::unique_ptr<MDocObj> scene = TwoProps();
    scene->CreateMorph(kPath, false);
    Capture(*scene, "up", PointRecord{0, 1, 0});
    Capture(*scene, "out", PointRecord{2, 0, 0});
    scene->ResetObjectMorphs(kPath, 2);
    scene->EndEdit(0);
    return scene;
  }
  // The standard figure walking, an "up" target on three body vertices at
  // weight 0; committed.
  static std::unique_ptr<MDocObj> PosedFigureWithTarget() {
    auto scene = std::make_unique<MDocObj>();
    MGroupObj* group = AddStandard(*scene);
    MBoneObj* figure = sf::FigureOf(*group);
    MMeshObj* body = nullptr;
    for (int i = 0; i < group->GetChildCount() && body == nullptr; ++i)
      if (!group->ChildAt(i)->IsBoneObject()) body = AsMesh(group->ChildAt(i));
    scene->EndEdit(0);
    SelectVertices(*body, {0, 1, 2});
    scene->CreateMorph(kPath, false);
    MMorph* morph = body->FindMorph(kPath);
    for (int i = 0; i < morph->GetEntryCount(); ++i) morph->entries[i].vertex->position.y += 0.1;
    scene->CaptureMorphTarget(kPath, "up", 0, 0, 0, "", false);
    scene->ResetObjectMorphs(kPath, 2);
    MPose walking;
    sf::MakeStandardPose(*figure, "walking", walking);
    scene->EndEdit(0);
    return scene;
  }
  // WithTargets with a stray target of a path no mesh holds at the front of
  // the list; committed.
  static std::unique_ptr<MDocObj> WithStrayTarget() {
    std::unique_ptr<MDocObj> scene = WithTargets();
    MMorphTgt* stray = scene->FindMorphTarget(kPath, "out")->Clone();
    stray->SetGroupName("/tamarik/prop/gone");
    scene->morphTargets->Add(stray);
    scene->EndEdit(0);
    return scene;
  }
  // Moves the morph's vertices by d, captures the target and puts them back.
  static void Capture(MDocObj& scene, const char* name, PointRecord d) {
    for (int c = 1; c <= 2; ++c) {
      MMorph* morph = Mesh(scene, c)->FindMorph(kPath);
      for (int i = 0; i < morph->GetEntryCount(); ++i) {
        MVertex* v = morph->entries[i].vertex;
        v->position = {v->position.x + d.x, v->position.y + d.y, v->position.z + d.z};
      }
    }
    scene.CaptureMorphTarget(kPath, name, 0, 0, 0, "", false);
    for (int c = 1; c <= 2; ++c) {
      MMorph* morph = Mesh(scene, c)->FindMorph(kPath);
      for (int i = 0; i < morph->GetEntryCount(); ++i) {
        MVertex* v = morph->entries[i].vertex;
        v->position = {v->position.x - d.x, v->position.y - d.y, v->position.z - d.z};
      }
    }
  }
};

TEST_F(SceneMorphTest, AMorphOverTwoMeshesNumbersItsEntriesAcrossThemAndTakesTheNextIndex) {
  std::unique_ptr<MDocObj> scene = TwoProps();
  const unsigned char result = scene->CreateMorph(kPath, false);
  ASSERT_EQ(FailState(), 0) << FailReason();
  EXPECT_EQ(result, 0);
  MMorph* first = Mesh(*scene, 1)->FindMorph(kPath);
  MMorph* second = Mesh(*scene, 2)->FindMorph(kPath);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->GetEntryCount(), 2);
  ASSERT_EQ(second->GetEntryCount(), 1);
  EXPECT_EQ(first->entries[0].targetIndex + first->entries[1].targetIndex, 0 + 1);
  EXPECT_EQ(second->entries[0].targetIndex, 2);
  EXPECT_EQ(scene->GetMorphIndex(kPath), 0);
  EXPECT_EQ(scene->CheckMorphEntries(kPath, 0), 0) << "every entry has one live vertex";
  EXPECT_FALSE(Mesh(*scene, 1)->HasSelectedVertex()) << "everything is deselected";
  // A second morph comes after it in the index order.
  SelectVertices(*Mesh(*scene, 2), {0});
  scene->CreateMorph("/tamarik/prop/lid", false);
  EXPECT_EQ(scene->GetMorphIndex("/tamarik/prop/lid"), 1);
}

TEST_F(SceneMorphTest, RefusedMorphCommandsSayWhyAndChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(MDocObj&)> prepare;
    std::function<void(MDocObj&)> command;
    int reason;
  };
  const Case cases[] = {
      {"a path in use", [](MDocObj& s) { s.CreateMorph(kPath, false); SelectVertices(*Mesh(s, 1), {0}); },
       [](MDocObj& s) { s.CreateMorph(kPath, false); }, kEngReasonNameInUse},
      {"no selected vertex", [](MDocObj& s) { s.SelectAll(false); }, [](MDocObj& s) { s.CreateMorph(kPath, false); },
       kEngReasonNoSelection},
      {"a target of no morph", [](MDocObj&) {}, [](MDocObj& s) { s.CaptureMorphTarget(kPath, "up", 0, 0, 0, "", false); },
       kEngReasonNoSelection},
      {"a target that exists", [](MDocObj& s) { s.CreateMorph(kPath, false); Capture(s, "up", {0, 1, 0}); },
       [](MDocObj& s) { s.CaptureMorphTarget(kPath, "up", 0, 0, 0, "", false); }, kEngReasonNameInUse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<MDocObj> scene = TwoProps();
    c.prepare(*scene);
    ASSERT_EQ(FailState(), 0) << FailReason();
    scene->EndEdit(0);
    const std::string before = DumpSceneWithFigures(*scene);
    int targets = 0;
    for (MMorphTgt* t : *scene->morphTargets) targets += t != nullptr;
    c.command(*scene);
    EXPECT_EQ(FailState(), kEngFailFailed);
    EXPECT_EQ(FailReason(), c.reason) << "not reported as running out of memory";
    EngContext().ClearFailure();
    EXPECT_EQ(DumpSceneWithFigures(*scene), before);
    int after = 0;
    for (MMorphTgt* t : *scene->morphTargets) after += t != nullptr;
    EXPECT_EQ(after, targets);
  }
  // A figure's skeleton takes no morph.
  auto scene = std::make_unique<MDocObj>();
  MGroupObj* group = AddStandard(*scene);
  scene->EndEdit(0);
  SelectAllElements(*sf::FigureOf(*group));
  scene->CreateMorph(kPath, false);
  EXPECT_EQ(FailReason(), kEngReasonFigureNotAllowed);
  EngContext().ClearFailure();
}

TEST_F(SceneMorphTest, WeightsPutTheTargetsOnEveryMeshTheFirstReplacingAndTheRestAdding) {
  std::unique_ptr<MDocObj> scene = WithTargets();
  ASSERT_EQ(FailState(), 0) << FailReason();
  // The vertex list runs newest first: these are the tetrahedra's (0, 1, 0)
  // and (0, 0, 0), in their meshes' own coordinates.
  MVertex* a = VertexAt(*Mesh(*scene, 1), 1);
  MVertex* b = VertexAt(*Mesh(*scene, 2), 3);
  ExpectAt(a->position, 0, 1, 0);
  struct Case {
    double up, out;
    double dx, dy;
  };
  const Case cases[] = {{0.3, 0.5, 1.0, 0.3}, {0, 0.5, 1.0, 0}, {1, 0, 0, 1}, {0, 0, 0, 0}, {-0.5, 0.25, 0.5, -0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.up << " " << c.out);
    PtrArray names;
    DoubleArray weights;
    ASSERT_TRUE(names.Add(const_cast<char*>("up")) && names.Add(const_cast<char*>("out")));
    ASSERT_TRUE(weights.Add(c.up) && weights.Add(c.out));
    scene->SetObjectMorphWeights(kPath, &names, &weights, 2, "", 0, false);
    ASSERT_EQ(FailState(), 0) << FailReason();
    ExpectAt(a->position, c.dx, 1 + c.dy, 0);
    ExpectAt(b->position, c.dx, c.dy, 0);
    EXPECT_EQ(scene->FindMorphTarget(kPath, "up")->GetWeight(), c.up);
    EXPECT_EQ(scene->FindMorphTarget(kPath, "out")->GetWeight(), c.out);
  }
  // One named target set exclusively: the others of its group go to 0.
  scene->SetObjectMorphWeights(kPath, nullptr, nullptr, 2, "out", 0.8, true);
  EXPECT_EQ(scene->FindMorphTarget(kPath, "up")->GetWeight(), 0);
  ExpectAt(a->position, 1.6, 1, 0);
  scene->ResetObjectMorphs(kPath, 2);
  ExpectAt(a->position, 0, 1, 0);
  EXPECT_EQ(scene->FindMorphTarget(kPath, "out")->GetWeight(), 0);
}

TEST_F(SceneMorphTest, MorphKeysCaptureAndApplyWeightsAndMergeExpressions) {
  std::unique_ptr<MDocObj> scene = WithTargets();
  scene->SetObjectMorphWeights(kPath, nullptr, nullptr, 2, "up", 0.25, false);
  MAKeyMorph key;
  key.CaptureFrom(scene.get(), nullptr, kPath);
  ASSERT_EQ(FailState(), 0) << FailReason();
  scene->ResetObjectMorphs(kPath, 2);
  MVertex* a = VertexAt(*Mesh(*scene, 1), 1);
  MVertex* b = VertexAt(*Mesh(*scene, 2), 3);
  ExpectAt(a->position, 0, 1, 0);
  // A key works on the selection, as showing a frame selects the track's
  // object first: the second prop holds the morph too but stays as it is.
  SelectInOrder(*scene, {scene->ChildAt(1)});
  key.ApplyTo(scene.get(), nullptr);
  ExpectAt(a->position, 0, 1.25, 0);
  ExpectAt(b->position, 0, 0, 0);
  EXPECT_EQ(scene->FindMorphTarget(kPath, "up")->GetWeight(), 0.25);
  // Halfway between that key and one of "out" alone: both half weighted.
  scene->SetObjectMorphWeights(kPath, nullptr, nullptr, 2, "out", 1, true);
  MAKeyMorph other;
  other.CaptureFrom(scene.get(), nullptr, kPath);
  MAKeyInfo* keys[2] = {&key, &other};
  const double halves[2] = {0.5, 0.5};
  MAKeyMorph blend;
  blend.Interpolate(2, keys, halves);
  blend.ApplyTo(scene.get(), nullptr);
  ASSERT_EQ(FailState(), 0) << FailReason();
  ExpectAt(a->position, 1.0, 1.125, 0);
  // A key without weights puts the morph back on its base shape.
  MAKeyMorph empty;
  empty.CaptureFrom(scene.get(), nullptr, "/tamarik/prop/none");
  std::snprintf(empty.path, sizeof empty.path, "%s", kPath);
  empty.ApplyTo(scene.get(), nullptr);
  ExpectAt(a->position, 0, 1, 0);
}

TEST_F(SceneMorphTest, MorphCommandsUndoAndRedoAndSurviveRunningOutOfMemory) {
  // Each command on the scene it works on: the two props with their
  // vertices selected, or with the morph made and its two targets.
  struct Case {
    const char* what;
    std::function<std::unique_ptr<MDocObj>()> make;
    std::function<void(MDocObj&)> command;
  };
  auto weighted = [] {
    std::unique_ptr<MDocObj> scene = WithTargets();
    scene->SetObjectMorphWeights(kPath, nullptr, nullptr, 2, "out", 0.5, false);
    scene->EndEdit(0);
    return scene;
  };
  const Case cases[] = {
      {"weights", WithTargets, [](MDocObj& s) { s.SetObjectMorphWeights(kPath, nullptr, nullptr, 2, "up", 0.5, false); }},
      {"a reset", weighted, [](MDocObj& s) { s.ResetObjectMorphs(kPath, 2); }},
      {"a new morph", TwoProps, [](MDocObj& s) { s.CreateMorph(kPath, false); }},
      {"a deleted morph", WithTargets, [](MDocObj& s) { s.DeleteMorph(kPath); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(SceneCommandUndoesAndRedoes(c.make, c.command));
    EXPECT_TRUE(SceneCommandSurvivesAllocationFailures(c.make, c.command));
  }
}

TEST_F(SceneMorphTest, AMorphOnAPosedFigureIsWeightedAtRestAndThePoseComesBack) {
  std::unique_ptr<MDocObj> scene = PosedFigureWithTarget();
  ASSERT_EQ(FailState(), 0) << FailReason();
  MBoneObj* figure = FindBoneObj(scene->ChildAt(1));
  std::unique_ptr<MObject> posed(figure->Clone());
  const std::vector<PointRecord> before = Positions(*scene);
  scene->SetObjectMorphWeights(kPath, nullptr, nullptr, 2, "up", 1, false);
  ASSERT_EQ(FailState(), 0) << FailReason();
  EXPECT_LT(JointDistance(*figure, *static_cast<MBoneObj*>(posed.get())), 1e-6) << "the pose is kept";
  EXPECT_GT(LargestMove(before, Positions(*scene)), 0.05) << "the morph moved the posed body";
  scene->SetObjectMorphWeights(kPath, nullptr, nullptr, 2, "up", 0, false);
  EXPECT_LT(JointDistance(*figure, *static_cast<MBoneObj*>(posed.get())), 1e-6);
  // The pose goes back through a pose copy put on the figure at rest, which
  // gives the posed shape again up to rounding, not bit for bit.
  EXPECT_LT(LargestMove(before, Positions(*scene)), 1e-9) << "weight 0 gives the posed shape back";
}

// Weighting a shape shades the morphed meshes smooth from their shape at
// rest; the file keeps no normals, so opening the scene must shade them the
// same way or the posed figure comes back faceted.
TEST_F(SceneMorphTest, APosedFigureWithAShapeAppliedDrawsTheSameReopened) {
  std::unique_ptr<MDocObj> scene = PosedFigureWithTarget();
  scene->SetObjectMorphWeights(kPath, nullptr, nullptr, 2, "up", 1, false);
  scene->EndEdit(0);
  ASSERT_EQ(FailState(), 0) << FailReason();
  testsupport::TempDir dir;
  {
    QFile out(dir.File("scene.bin"), platform::File::Mode::kCreateWrite);
    scene->WriteTo(out);
    out.FlushAndClose();
  }
  ASSERT_EQ(FailState(), 0) << FailReason();
  MDocObj read;
  {
    QFile in(dir.File("scene.bin"), platform::File::Mode::kRead);
    read.ReadFrom(in);
    ASSERT_EQ(FailState(), 0) << FailReason();
  }
  platform::Image saved, reopened;
  std::string error;
  ASSERT_TRUE(RenderGroup(*static_cast<MGroupObj*>(scene->ChildAt(1)), 240, 320, 30, false, saved, &error)) << error;
  ASSERT_TRUE(RenderGroup(*static_cast<MGroupObj*>(read.ChildAt(1)), 240, 320, 30, false, reopened, &error)) << error;
  EXPECT_TRUE(testsupport::SaveLookPicture(saved, "figure_pictures", "shaped_saved"));
  EXPECT_TRUE(testsupport::SaveLookPicture(reopened, "figure_pictures", "shaped_reopened"));
  EXPECT_EQ(PixelsOffGolden(reopened, saved), 0);
}

// The scene's morph targets in list order (path, name, weight, vector
// count) and every mesh's morph names: what renaming and capturing change.
std::string MorphDump(MDocObj& scene) {
  std::string out;
  for (MMorphTgt* t : *scene.morphTargets)
    out += std::string(t->groupName) + " " + t->targetName + " " + std::to_string(t->GetWeight()) + " " +
           std::to_string(t->GetVectorCount()) + "\n";
  PtrArray meshes;
  scene.CollectMeshes(&scene, meshes);
  for (int i = 0; i < meshes.count; ++i)
    for (MMorph* morph : static_cast<MMeshObj*>(meshes[i])->morphs) out += "mesh " + std::to_string(i) + " " + morph->name + "\n";
  return out;
}

// Renaming a morph and capturing a target are edits of the scene's step:
// undo gives the targets and names back, redo does the edit again, and an
// edit that runs out of memory at any allocation is taken back whole.
TEST_F(SceneMorphTest, RenamingAMorphAndCapturingATargetAreUndoneAndRedone) {
  struct Case {
    const char* what;
    std::function<void(MDocObj&)> command;
  };
  const Case cases[] = {
      {"rename", [](MDocObj& s) { s.RenameMorph(kPath, "/tamarik/prop/lid"); }},
      {"capture", [](MDocObj& s) { Capture(s, "side", PointRecord{0, 0, 1}); }},
      {"capture then rename",
       [](MDocObj& s) {
         Capture(s, "side", PointRecord{0, 0, 1});
         s.RenameMorph(kPath, "/tamarik/prop/lid");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<MDocObj> scene = WithTargets();
    const std::string before = MorphDump(*scene);
    c.command(*scene);
    ASSERT_EQ(FailState(), 0) << FailReason();
    const std::string after = MorphDump(*scene);
    ASSERT_NE(after, before);
    for (int round = 0; round < 2; ++round) {
      scene->UndoEdit(0);
      EXPECT_EQ(MorphDump(*scene), before) << "undo " << round;
      scene->UndoEdit(1);
      EXPECT_EQ(MorphDump(*scene), after) << "redo " << round;
    }
    // Committed, the edit stays, and the next step's undo leaves it.
    scene->EndEdit(0);
    scene->UndoEdit(0);
    EXPECT_EQ(MorphDump(*scene), after);

    std::unique_ptr<MDocObj> fresh = WithTargets();
    meshkit::ForEachAllocationFailure([&] { c.command(*fresh); },
                                      [&](int nth) {
                                        EngContext().ClearFailure();
                                        fresh->UndoEdit(0);
                                        EXPECT_EQ(MorphDump(*fresh), before) << "allocation " << nth;
                                        fresh = WithTargets();
                                      },
                                      4000);
  }
}

// The scene as its file holds it (objects, morph targets, animations).
std::string SceneBytes(MDocObj& scene) {
  testsupport::TempDir dir;
  {
    QFile out(dir.File("scene.bin"), platform::File::Mode::kCreateWrite);
    scene.WriteWithKindCode(out);
    out.FlushAndClose();
  }
  return testsupport::ReadText(dir.File("scene.bin"));
}

// A target list edit on the scene `make` gives, as a test case.
struct TargetEdit {
  const char* what;
  std::function<std::unique_ptr<MDocObj>()> make;
  std::function<void(MDocObj&)> command;
};

// The edit changes the target list; undo gives the list and the scene's
// bytes back, redo the edit again, twice over; committed, it stays; run
// out of memory at any allocation, its undo gives the scene before.
void ExpectTargetEditUndoes(const TargetEdit& c) {
  std::unique_ptr<MDocObj> scene = c.make();
  const std::string before = SceneBytes(*scene);
  const std::string listBefore = MorphDump(*scene);
  c.command(*scene);
  ASSERT_EQ(EngContext().failState, kEngFailNone) << EngContext().failReason;
  const std::string after = SceneBytes(*scene);
  const std::string listAfter = MorphDump(*scene);
  ASSERT_NE(listAfter, listBefore) << "the edit changed the target list";
  for (int round = 0; round < 2; ++round) {
    scene->UndoEdit(0);
    EXPECT_EQ(MorphDump(*scene), listBefore) << "undo " << round;
    EXPECT_TRUE(SceneBytes(*scene) == before) << "undo " << round << " gives the scene's bytes back";
    scene->UndoEdit(1);
    EXPECT_EQ(MorphDump(*scene), listAfter) << "redo " << round;
    EXPECT_TRUE(SceneBytes(*scene) == after) << "redo " << round;
  }
  // Committed, the edit stays.
  scene->EndEdit(0);
  scene->UndoEdit(0);
  EXPECT_EQ(MorphDump(*scene), listAfter);
  EXPECT_TRUE(SceneCommandSurvivesAllocationFailures(c.make, c.command));
  std::unique_ptr<MDocObj> fresh = c.make();
  meshkit::ForEachAllocationFailure([&] { c.command(*fresh); },
                                    [&](int nth) {
                                      EngContext().ClearFailure();
                                      fresh->UndoEdit(0);
                                      EXPECT_EQ(MorphDump(*fresh), listBefore) << "allocation " << nth;
                                      fresh = c.make();
                                    },
                                    4000);
}

// An edit that changes nothing leaves nothing to undo: the scene's bytes
// stay, and the step keeps no copy of the list (undo leaves the very list
// in place).
void ExpectNoTargetStep(const TargetEdit& c) {
  std::unique_ptr<MDocObj> scene = c.make();
  const std::string before = SceneBytes(*scene);
  const MItemList<MMorphTgt>* list = scene->morphTargets.List();
  c.command(*scene);
  EngContext().ClearFailure();
  EXPECT_TRUE(SceneBytes(*scene) == before);
  scene->UndoEdit(0);
  EXPECT_TRUE(SceneBytes(*scene) == before);
  EXPECT_EQ(scene->morphTargets.List(), list) << "the step holds a copy of the targets";
}

// Deleting, renaming and moving a morph target are edits like any other:
// a mistaken delete must come back with undo, in its place in the list,
// redo must do it again, and an edit that runs out of memory at any
// allocation is taken back whole.
TEST_F(SceneMorphTest, DeletingRenamingAndMovingATargetAreUndoneAndRedone) {
  using Case = TargetEdit;
  // "up" heads a group with "out" as its member, then a third target "side"
  // of the same path.
  auto grouped = [] {
    std::unique_ptr<MDocObj> scene = WithTargets();
    Capture(*scene, "side", PointRecord{0, 0, 1});
    scene->ResetObjectMorphs(kPath, 2);
    scene->FindMorphTarget(kPath, "up")->SetFlag2(1);
    scene->FindMorphTarget(kPath, "side")->SetFlag2(1);
    scene->EndEdit(0);
    return scene;
  };
  const Case cases[] = {
      {"delete", WithTargets, [](MDocObj& s) { s.DeleteMorphTarget(kPath, "up"); }},
      {"rename", WithTargets, [](MDocObj& s) { s.RenameMorphTarget(kPath, "up", "lift"); }},
      {"move after another", WithTargets, [](MDocObj& s) { s.MoveMorphTarget(kPath, "up", "out"); }},
      {"move to the front", WithTargets, [](MDocObj& s) { s.MoveMorphTarget(kPath, "out", ""); }},
      {"move a group", grouped, [](MDocObj& s) { s.MoveMorphTarget(kPath, "up", "side"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTargetEditUndoes(c);
  }
  // Edits that do nothing leave nothing to undo: a delete or a rename of a
  // missing target, a rename to a taken name (refused), a move onto itself.
  const Case none[] = {
      {"delete a missing target", WithTargets, [](MDocObj& s) { s.DeleteMorphTarget(kPath, "none"); }},
      {"rename a missing target", WithTargets, [](MDocObj& s) { s.RenameMorphTarget(kPath, "none", "lift"); }},
      {"rename to a taken name", WithTargets, [](MDocObj& s) { s.RenameMorphTarget(kPath, "up", "out"); }},
      {"move a group into itself", grouped, [](MDocObj& s) { s.MoveMorphTarget(kPath, "up", "out"); }},
  };
  for (const Case& c : none) {
    SCOPED_TRACE(c.what);
    ExpectNoTargetStep(c);
  }
}

// The engine clipboard's target list made anew: a copy of the scene's "up"
// under each name given.
void ClipboardTargets(MDocObj& scene, const std::vector<std::string>& names) {
  EngGlobalM().Clear();
  auto* list = new MItemList<MMorphTgt>();
  EngGlobalM().morphTargets.Reset(list, [](MItemList<MMorphTgt>* l) { delete l; });
  for (const std::string& name : names) {
    MMorphTgt* copy = scene.FindMorphTarget(kPath, "up")->Clone();
    copy->SetTargetName(name.c_str());
    list->Add(copy);
  }
}

// Pasting targets and dropping those whose path no mesh holds change the
// list as the other target edits do, and undo alike: a merge or a split
// that is undone must not leave pasted targets behind nor lose removed
// ones. Calls that change nothing leave no step.
TEST_F(SceneMorphTest, PastingTargetsAndRemovingUnusedOnesAreUndoneAndRedone) {
  // Each make sets the clipboard anew: the allocation runs make many scenes.
  auto withClipboard = [](std::unique_ptr<MDocObj> (*make)(), std::vector<std::string> names) {
    return [make, names] {
      std::unique_ptr<MDocObj> scene = make();
      ClipboardTargets(*scene, names);
      return scene;
    };
  };
  const TargetEdit cases[] = {
      {"remove unused targets", WithStrayTarget, [](MDocObj& s) { s.RemoveUnusedTargets(); }},
      {"paste, one new and one already here", withClipboard(WithTargets, {"side", "up"}),
       [](MDocObj& s) { s.PasteMorphTargets(false, nullptr); }},
      {"paste renaming the path in use", withClipboard(WithTargets, {"up"}),
       [](MDocObj& s) { s.PasteMorphTargets(true, nullptr); }},
      {"paste renaming, unused targets removed first", withClipboard(WithStrayTarget, {"up", "side"}),
       [](MDocObj& s) { s.PasteMorphTargets(true, nullptr); }},
  };
  // What the pastes answer: a target already here skipped (-2); one past
  // the number that renamed the path.
  EXPECT_EQ(withClipboard(WithTargets, {"side", "up"})()->PasteMorphTargets(false, nullptr), -2);
  EXPECT_EQ(withClipboard(WithStrayTarget, {"up"})()->PasteMorphTargets(true, nullptr), 1001);
  for (const TargetEdit& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTargetEditUndoes(c);
  }
  const TargetEdit none[] = {
      {"remove when every path is held", WithTargets, [](MDocObj& s) { s.RemoveUnusedTargets(); }},
      {"paste of targets all here", withClipboard(WithTargets, {"up", "out"}),
       [](MDocObj& s) { s.PasteMorphTargets(false, nullptr); }},
      {"paste renaming an empty clipboard", withClipboard(WithTargets, {}),
       [](MDocObj& s) { s.PasteMorphTargets(true, nullptr); }},
  };
  for (const TargetEdit& c : none) {
    SCOPED_TRACE(c.what);
    ExpectNoTargetStep(c);
  }
  EngGlobalM().Clear();
}

}  // namespace scene_morph_test
}  // namespace figuretest
