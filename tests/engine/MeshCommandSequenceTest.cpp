// Random sequences of the scene's modelling commands on one mesh, run the
// way the scene runs them (its own entry points with their saves; the
// mesh operations the view's tools call with the step they open), a third
// of the steps changing the selection. After every command the mesh must be
// sound (the mesh kit's validator), no command may end the program, and a
// command that opened a step must undo to the mesh as it was and redo to
// the edited one (a join that merged meshes, through the scene's undo).
// Single commands pass their own tests; sequences meet the meshes that
// earlier commands leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/MeshEditSequence.h"
#include "engine/ModelingTestSupport.h"
#include "engine/ModelingUndoTable.h"
#include "engine/modeling/MBoolean.h"
#include "engine/SceneTestSupport.h"
#include "meshkit/MeshUndoCheck.h"

// A name of its own: test files are compiled together in batches.
namespace mesh_command_sequence_test {

using namespace engine;
using meshkit::MeshFixture;
using meshedits::NthOf;

struct Shape {
  const char* name;
  std::function<MeshFixture()> make;
  bool mirrorLayer = false;
};

// A 6 x 6 grid with five faces removed: holes of one and two triangles.
MeshFixture GridWithHoles() {
  MeshFixture f = meshkit::MakeGrid(6, 6);
  PtrArray gone;
  int k = 0;
  for (MFace* face : f->faces)
    if (k++ % 13 == 3 && gone.count < 5) gone.Add(face);
  f->DeleteFaces(gone);
  EngContext().ClearFailure();
  f->Checkpoint(true);
  return f;
}

MeshFixture Textured(MeshFixture f) {
  meshkit::GiveTexture(f);
  f->Checkpoint(true);
  return f;
}

std::vector<Shape> Shapes() {
  return {
      {"sphere 12 x 6", [] { return meshkit::MakeSphere(12, 6); }},
      {"grid 5 x 5", [] { return meshkit::MakeGrid(5, 5); }},
      {"cube of quads", [] { return meshkit::MakeCube(true); }},
      {"mirror half", [] { return meshkit::MakeMirrorHalf(); }, true},
      {"seam tube 8 x 4", [] { return meshkit::MakeSeamTube(8, 4); }},
      {"open fan of 8", [] { return meshkit::MakeFan(8, 0); }},
      {"6 x 6 grid with holes", GridWithHoles},
      {"textured cube", [] { return Textured(meshkit::MakeCube(true)); }},
      {"textured sphere", [] { return Textured(meshkit::MakeSphere(8, 5)); }},
  };
}

// The selection changes a third of the steps make: a few vertices and the
// lines between them, one face's corners, or a vertex with its neighbours.
void ChangeSelection(MMeshObj& m, std::mt19937& random) {
  m.ClearSelection();
  EngContext().ClearFailure();
  const int vertices = m.vertices.Length();
  if (vertices == 0) return;
  auto vertexAt = [&] { return NthOf(m.vertices, std::uniform_int_distribution<int>(0, vertices - 1)(random)); };
  switch (std::uniform_int_distribution<int>(0, 2)(random)) {
    case 0:
      for (int n = std::uniform_int_distribution<int>(1, 6)(random); n > 0; --n) vertexAt()->flags |= kVertexSelected;
      break;
    case 1:
      if (const int faces = m.faces.Length(); faces > 0) {
        MVertex* c[3];
        NthOf(m.faces, std::uniform_int_distribution<int>(0, faces - 1)(random))->GetVertices(c);
        for (MVertex* v : c) v->flags |= kVertexSelected;
      }
      break;
    default: {
      MVertex* v = vertexAt();
      v->flags |= kVertexSelected;
      for (MLine* line : m.lines)
        if (line->HasEnd(v)) line->OtherEnd(v)->flags |= kVertexSelected;
      break;
    }
  }
  for (MLine* line : m.lines)
    if ((line->end0->flags & kVertexSelected) && (line->end1->flags & kVertexSelected)) line->flags |= kLineSelected;
  m.InvalidateSelectionCache();
}

// The commands that multiply the mesh (revolution, the whole of a mirror
// half, four times over the smooth surface) pass over meshes of more faces
// than this: a run stays within a second or so.
constexpr int kLargeMesh = 600;

// A path of two to four points drawn in a view looking down -z over the
// mesh's box, open or closed, cut as the view's knife cuts it.
void CutAlongRandomPath(MMeshObj& m, std::mt19937& random) {
  BoundsRecord box;
  m.GetLocalBounds(box);
  if (box.empty != 0) return;
  auto within = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low - 0.1, high + 0.1)(random);
  };
  PointArray screen, nearPoints, farPoints;
  for (int n = std::uniform_int_distribution<int>(2, 4)(random); n > 0; --n) {
    const double x = within(box.minX, box.maxX), y = within(box.minY, box.maxY);
    screen.Add({x * 100, y * 100, 0});
    nearPoints.Add({x, y, box.maxZ + 1});
    farPoints.Add({x, y, box.minZ - 1});
  }
  const bool closed = screen.count > 2 && std::uniform_int_distribution<int>(0, 1)(random) == 0;
  MatrixRecord identity;
  MUtilIdentity(identity);
  m.SaveEditState();
  if (EngContext().failState != kEngFailNone) return;
  MBoolean knife;
  knife.Cut(&m, screen, nearPoints, farPoints, {0, 0, -1}, identity, closed, false, false);
}

// A path across a run of quads, as the view's path tool gives it: from a
// line with a face over to the opposite side of each quad in turn, a point
// on each crossed line.
void CutRandomPathAcrossQuads(MMeshObj& m, std::mt19937& random) {
  const int count = m.lines.Length();
  if (count == 0) return;
  MLine* line = NthOf(m.lines, std::uniform_int_distribution<int>(0, count - 1)(random));
  MFace* face = line->forwardFace != nullptr ? line->forwardFace : line->backwardFace;
  PtrArray vertexList, lineList;
  PointArray points;
  for (int k = 0; k < 6 && line != nullptr; ++k) {
    for (int i = 0; i < lineList.count; ++i)
      if (lineList[i] == line) line = nullptr;
    if (line == nullptr) break;
    const double t = std::uniform_real_distribution<double>(0.3, 0.7)(random);
    const PointRecord a = line->end0->position, b = line->end1->position;
    vertexList.Add(nullptr);
    lineList.Add(line);
    points.Add({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
    if (face == nullptr) break;
    MFace* partner = nullptr;
    MLine* sides[5];
    MVertex* corners[4];
    if (GetQuadCorners(face, &partner, sides, corners, nullptr, nullptr, nullptr) != 4) break;
    MLine* next = nullptr;
    for (int s = 0; s < 4; ++s)
      if (sides[s] == line) next = sides[(s + 2) % 4];
    if (next == nullptr) break;
    const bool forwardInside = next->forwardFace == face || next->forwardFace == partner;
    face = forwardInside ? next->backwardFace : next->forwardFace;
    line = next;
  }
  if (lineList.count < 2) return;
  m.SaveEditState();
  if (EngContext().failState == kEngFailNone) m.CutPathAcrossQuads(vertexList, lineList, points);
}

// The commands, each as its caller runs it. Drawing comes last: the runs
// pinned below were found before it joined and pick from the others.
const std::vector<std::pair<const char*, std::function<void(MDocObj&, MMeshObj&, std::mt19937&)>>>& Commands() {
  static const std::vector<std::pair<const char*, std::function<void(MDocObj&, MMeshObj&, std::mt19937&)>>> commands = {
      {"delete selected parts", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.DeleteSelectedParts(); }},
      {"fill selected holes", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.FillSelectedHoles(); }},
      {"faces in selected loops", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.MakeFacesInLoops(); }},
      {"faces in all loops", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.MakeFacesInAllLoops(); }},
      {"delete selected faces",
       [](MDocObj&, MMeshObj& m, std::mt19937&) {
         m.SaveEditState();
         m.DeleteSelectedFaces();
       }},
      {"copy selected parts in place", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.CopySelectedPartsBy(0, 0.25); }},
      {"set crease", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.SetCrease(); }},
      {"clear crease", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.ClearCrease(); }},
      {"orient parts", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.OrientFaces(nullptr); }},
      {"subdivide selection", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.SubdivideSelection(1); }},
      {"smooth selection", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.SmoothSelection(1); }},
      {"support loops", [](MDocObj&, MMeshObj& m, std::mt19937&) { m.AddSupportLoops(0.05); }},
      {"collapse, merge, turn or split",
       [](MDocObj&, MMeshObj& m, std::mt19937& random) {
         m.SaveEditState();
         meshedits::RandomEdit(m, random);
       }},
      {"draw a line",
       [](MDocObj&, MMeshObj& m, std::mt19937& random) {
         // From a vertex to another vertex or to the middle of a face, as
         // the view's drawing tool gives its points.
         const int vertices = m.vertices.Length(), faces = m.faces.Length();
         if (vertices == 0) return;
         auto vertexAt = [&] { return NthOf(m.vertices, std::uniform_int_distribution<int>(0, vertices - 1)(random)); };
         ElementRefArray points;
         MVertex* from = vertexAt();
         points.Add({from->position, from, -3, nullptr, 0});
         if (faces > 0 && std::uniform_int_distribution<int>(0, 1)(random) == 0) {
           MFace* face = NthOf(m.faces, std::uniform_int_distribution<int>(0, faces - 1)(random));
           MVertex* c[3];
           face->GetVertices(c);
           const PointRecord middle{(c[0]->position.x + c[1]->position.x + c[2]->position.x) / 3,
                                    (c[0]->position.y + c[1]->position.y + c[2]->position.y) / 3,
                                    (c[0]->position.z + c[1]->position.z + c[2]->position.z) / 3};
           points.Add({middle, face, -5, nullptr, 0});
         } else {
           MVertex* to = vertexAt();
           points.Add({to->position, to, -3, nullptr, 0});
         }
         m.SaveUndoAroundPoints(points);
         if (EngContext().failState == kEngFailNone) m.DrawLines(points);
       }},
      // The commands below joined later; the runs pinned before them pick
      // from those above (kOldCommands, kOldCommandsWithDrawing).
      {"surface of revolution",
       [](MDocObj&, MMeshObj& m, std::mt19937& random) {
         const int n = std::uniform_int_distribution<int>(2, 7)(random);
         const bool half = std::uniform_int_distribution<int>(0, 1)(random) == 0;
         if (m.faces.Length() > kLargeMesh) return;
         m.SaveEditState();
         m.LatheSelected(n, half);
       }},
      {"make the mirror half whole",
       [](MDocObj& s, MMeshObj& m, std::mt19937&) {
         if (m.faces.Length() > kLargeMesh) return;
         m.Select(true);
         s.MakeMirroredCopies(false);
         s.SetAllSelected(false);
       }},
      {"cut along a drawn path",
       [](MDocObj&, MMeshObj& m, std::mt19937& random) { CutAlongRandomPath(m, random); }},
      {"cut a path across quads",
       [](MDocObj&, MMeshObj& m, std::mt19937& random) { CutRandomPathAcrossQuads(m, random); }},
      {"extrude", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.CopySelectedPartsBy(1, 0.2); }},
      {"extrude along the normals", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.CopySelectedPartsBy(2, -0.15); }},
      {"copy selected parts out", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.CopySelectedPartsBy(3, 0.2); }},
      {"hide the selection",
       [](MDocObj& s, MMeshObj&, std::mt19937& random) {
         s.HideSelection(std::uniform_int_distribution<int>(0, 2)(random));
       }},
      {"show all", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.ShowAll(); }},
      {"build the smooth surface",
       [](MDocObj& s, MMeshObj& m, std::mt19937&) {
         if (m.faces.Length() > kLargeMesh / 4) return;
         m.Select(true);
         s.SetSmoothSurfaceOn(true);
         if (EngContext().failState == kEngFailNone) s.ApplySmoothSurface(1);
         s.SetAllSelected(false);
       }},
      {"reduce the selection", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.ReduceSelection(0.5); }},
      {"flatten the selection",
       [](MDocObj& s, MMeshObj&, std::mt19937& random) {
         const int kind = std::uniform_int_distribution<int>(0, 3)(random);
         s.FlattenSelection(kind == 0 ? 11 : kind);
       }},
      {"join nearest border vertices", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.JoinNearestBorderVertices(); }},
      {"line crease weight", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.SetLineCreaseWeight(0.5); }},
      {"line colour", [](MDocObj& s, MMeshObj&, std::mt19937&) { s.SetLineColour(0x3366CC); }},
  };
  return commands;
}

// The first line where two dumps part.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::size_t a = 0;
  while (a < expected.size() && a < actual.size()) {
    const std::size_t end = expected.find('\n', a);
    if (expected.compare(a, end - a, actual, a, end - a) != 0 || actual.find('\n', a) != end)
      return "expected " + expected.substr(a, end - a) + "\n  actual   " + actual.substr(a, actual.find('\n', a) - a);
    if (end == std::string::npos) break;
    a = end + 1;
  }
  return "the dumps differ in length";
}

// A mesh by where its elements lie, whatever their list order: its counts,
// and its vertices, lines and faces as the points they stand at (faces
// from their lowest corner on, in their turning order), each list sorted.
// The scene's undo of a join across meshes gives copies back, whose lists
// need not keep the order of the meshes they stand for.
std::string PlaceSummary(const MMeshObj& m) {
  auto at = [](const MVertex* v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.17g,%.17g,%.17g)", v->position.x + 0.0, v->position.y + 0.0,
                  v->position.z + 0.0);
    return std::string(text);
  };
  std::vector<std::string> vertices, lines, faces;
  for (const MVertex* v : m.vertices) vertices.push_back(at(v));
  for (const MLine* line : m.lines) lines.push_back(std::min(at(line->end0), at(line->end1)) + "-" +
                                                    std::max(at(line->end0), at(line->end1)));
  for (const MFace* face : m.faces) {
    MVertex* c[3];
    face->GetVertices(c);
    std::string p[3] = {at(c[0]), at(c[1]), at(c[2])};
    const int low = static_cast<int>(std::min_element(p, p + 3) - p);
    faces.push_back(p[low] + p[(low + 1) % 3] + p[(low + 2) % 3]);
  }
  std::string out = std::to_string(vertices.size()) + " vertices, " + std::to_string(lines.size()) + " lines, " +
                    std::to_string(faces.size()) + " faces\n";
  for (auto* list : {&vertices, &lines, &faces}) {
    std::sort(list->begin(), list->end());
    for (const std::string& item : *list) out += item + "\n";
  }
  return out;
}

// The scene's meshes by place, in a sorted list; the faults the validator
// finds in any of them.
std::vector<std::string> ScenePlaces(MDocObj& scene, std::string* faults = nullptr) {
  PtrArray meshes;
  scene.CollectMeshes(&scene, meshes);
  std::vector<std::string> out;
  for (int i = 0; i < meshes.count; ++i) {
    const MMeshObj& mesh = *static_cast<MMeshObj*>(meshes[i]);
    out.push_back(PlaceSummary(mesh));
    if (faults != nullptr)
      if (auto valid = meshkit::MeshIsValid(mesh, 0); !valid) *faults += valid.message();
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Outcome {
  std::string fault;
  int steps = 0;
  int refused = 0;
  int sceneUndos = 0;  // joins across meshes checked through the scene's undo
};

// How many of the commands the runs pinned before later ones pick from.
constexpr std::size_t kOldCommands = 13;
constexpr std::size_t kOldCommandsWithDrawing = 14;

// Tracing a failing run: PENNET_COMMAND_TRACE=1 prints every step's command
// and the mesh's counts after it; PENNET_COMMAND_DUMP_STEP=k prints the
// mesh's dump before and after step k.
struct Trace {
  bool steps = std::getenv("PENNET_COMMAND_TRACE") != nullptr;
  int dumpStep = std::getenv("PENNET_COMMAND_DUMP_STEP") != nullptr ? std::atoi(std::getenv("PENNET_COMMAND_DUMP_STEP"))
                                                                      : -1;
};

// A property watched over a run: called before each command (`done`
// false) and after it has passed the checks (`done` true); a text it
// answers is the run's fault.
using Watch = std::function<std::string(MDocObj& scene, MMeshObj& m, const char* command, bool done)>;

// One run: `steps` steps from the seed on a fresh scene holding the shape,
// each command picked from the first `choices` (all by default). With
// `kept`, a run without fault hands its scene over at the end.
Outcome RunSequence(const Shape& shape, unsigned seed, int steps, std::size_t choices = 0, const Watch& watch = {},
                    std::unique_ptr<MDocObj>* kept = nullptr) {
  Outcome out;
  const Trace trace;
  if (choices == 0) choices = Commands().size();
  auto scene = scenetest::SceneTest::MakeScene([&](MDocObj& s) {
    s.AddLayer(0);
    if (shape.mirrorLayer) s.SetLayerFlag(0, kLayerMirror, 1, false);
    scenetest::SceneTest::Add(s, scenetest::SceneTest::Place(shape.make(), 0, 0, 0), 0);
  });
  MMeshObj& m = *AsMesh(scene->ChildAt(1));
  scene->SetAllSelected(false);
  m.Checkpoint(true);
  std::mt19937 random(seed);
  // Compared, never followed: the mesh may have been deleted.
  auto inScene = [&] {
    for (int i = 0; i < scene->children.count; ++i)
      if (scene->children[i] == &m) return true;
    return false;
  };
  for (int k = 0; k < steps && out.fault.empty(); ++k, ++out.steps) {
    const std::string at = "step " + std::to_string(k) + ", ";
    if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
      ChangeSelection(m, random);
      m.Checkpoint(true);
      continue;
    }
    const auto& [name, command] = Commands()[std::uniform_int_distribution<std::size_t>(0, choices - 1)(random)];
    const std::string what = at + name + ": ";
    m.UpdateSelectionCache();
    const meshkit::MeshSnapshot before = meshkit::TakeSnapshot(m);
    if (trace.dumpStep == k) std::printf("before step %d:\n%s\n", k, before.dump.c_str());
    if (watch) out.fault = watch(*scene, m, name, false);
    // A join may merge meshes: the scene's undo answers for it.
    const bool joining = std::string(name) == "join nearest border vertices";
    const std::vector<std::string> placesBefore = joining ? ScenePlaces(*scene) : std::vector<std::string>{};
    try {
      command(*scene, m, random);
    } catch (const std::runtime_error& fatal) {
      EngContext().ClearFailure();
      out.fault = what + "the fatal exit (" + fatal.what() + ")";
      // Links the exit left half made are no mesh to take apart.
      static_cast<void>(scene.release());
      break;
    }
    // A join with another object of the scene may merge the mesh into that
    // one (the scene's undo brings back copies of both): the scene's undo
    // must give back meshes as the join found them, and its redo the
    // merged ones. When the join deleted this mesh the run ends.
    if (joining && EngContext().failState == kEngFailNone && (!inScene() || m.GetEditState() == kEditCreated)) {
      const std::vector<std::string> placesAfter = ScenePlaces(*scene);
      std::string faults;
      scene->UndoEdit(0);
      if (ScenePlaces(*scene, &faults) != placesBefore || !faults.empty())
        out.fault = what + "the scene's undo does not give the meshes back " + faults;
      scene->UndoEdit(1);
      if (out.fault.empty() && ScenePlaces(*scene, &faults) != placesAfter)
        out.fault = what + "the scene's redo does not give the merged meshes back " + faults;
      if (EngContext().failState != kEngFailNone)
        out.fault = what + "the scene's undo or redo failed (reason " + std::to_string(EngContext().failReason) + ")";
      EngContext().ClearFailure();
      if (!out.fault.empty()) {
        static_cast<void>(scene.release());
        break;
      }
      ++out.sceneUndos;
    }
    if (!inScene()) break;
    if (trace.steps)
      std::printf("%s, seed %u, %s%s %d (%d vertices, %d lines, %d faces)\n", shape.name, seed, what.c_str(),
                  EngContext().failState != kEngFailNone ? "refused, reason" : "done", EngContext().failReason,
                  m.vertices.Length(), m.lines.Length(), m.faces.Length());
    if (trace.dumpStep == k) std::printf("after step %d:\n%s\n", k, meshkit::DumpMesh(m).c_str());
    // A refused command changes nothing (its step given back).
    const bool refused = EngContext().failState != kEngFailNone;
    if (refused) {
      ++out.refused;
      EngContext().ClearFailure();
    }
    if (auto valid = meshkit::MeshIsValid(m, 0); !valid) {
      out.fault = what + valid.message();
      break;
    }
    if (refused) m.UpdateSelectionCache();
    if (refused && meshkit::DumpInOrderOf(m, before) != before.dump) {
      out.fault = what + "refused, but the mesh changed: " + FirstDifference(before.dump, meshkit::DumpInOrderOf(m, before));
    } else if (m.GetEditState() == kEditMeshStep) {
      m.UpdateSelectionCache();
      const meshkit::MeshSnapshot after = meshkit::TakeSnapshot(m);
      m.ExchangeUndoStep(0);
      m.UpdateSelectionCache();
      if (const std::string undone = meshkit::DumpInOrderOf(m, before); undone != before.dump)
        out.fault = what + "the undo does not give the mesh back: " + FirstDifference(before.dump, undone);
      m.ExchangeUndoStep(1);
      m.UpdateSelectionCache();
      if (out.fault.empty() && meshkit::DumpInOrderOf(m, after) != after.dump)
        out.fault = what + "the redo does not give the edit back";
      if (EngContext().failState != kEngFailNone)
        out.fault = what + "undo or redo failed (reason " + std::to_string(EngContext().failReason) + ")";
      EngContext().ClearFailure();
    } else if (m.GetEditState() == kEditCreated) {
      // Joining with another object of the scene stood an undo copy in for
      // the mesh, which the scene's undo brings back in its place.
    } else if (meshkit::DumpInOrderOf(m, before) != before.dump) {
      out.fault = what + "changed the mesh without a step to undo";
    }
    if (!out.fault.empty()) {
      // A step that did not undo exactly may leave links no one can take
      // apart safely.
      static_cast<void>(scene.release());
      break;
    }
    m.Checkpoint(true);
    if (watch) out.fault = watch(*scene, m, name, true);
    if (!out.fault.empty()) {
      out.fault = what + out.fault;
      static_cast<void>(scene.release());
      break;
    }
    // The scene's other objects (copies the commands made) stay as they are.
    scene->EndEdit(0);
    // A mesh the commands emptied leaves the scene with the step's end: the
    // run ends with it.
    if (!inScene()) break;
  }
  if (kept != nullptr && out.fault.empty()) *kept = std::move(scene);
  return out;
}

class MeshCommandSequence : public scenetest::SceneTest {};

// Two seeds a shape, and the runs that once met a fault: a zip inside faces
// from loops that ended the program in a link check (the loop search's
// line numbers taken for destroyed lines), support loops whose undo left a
// line selected, faces from loops that turned a face sharing a corner
// with other lines over by itself (broken wings), and a drawing that met
// two faces across a hidden diagonal which make no quad (a fatal check).
// Of the wider set: a cut along a drawn path that left the split's work
// marks, which a later revolution cleared without saving (sphere 5);
// hiding, whose undo did not give the selection back (grid 3); a
// revolution of a profile line ending at a twin (a fatal check, sphere
// 108); a path across quads whose undo left lines selected (sphere 144);
// over 40 steps, a cut refused half way that left its markers, a fatal exit
// in the next cut (sphere 1), and a revolution whose undo left lines
// selected (cube 2); a path across quads refused half way that kept its
// divided lines (cube 1280).
// The two seeds a shape (25 steps) met the smooth surface over faces it
// cannot walk (fatal checks) and refused extrusions and support loops that
// kept half their work. A smooth surface built where a seam's chain cannot
// follow its control line (a fatal check, grid 1225; fan and mirror half
// 1294) is refused. An extrusion over two meshes, one holding only a lone
// selected vertex, the other refusing: the first lost its selection and
// gained the walls' shader (sphere 231); an extrusion refused on a second
// mesh that kept the first mesh's walls (sphere 72, 80). A drawing refused part way that
// kept its new vertices in a ring (cube 1005). A hole fill refused on a
// copy made earlier, which kept the first mesh's faces (mirror half 183,
// textured sphere 1034). A cut along a drawn path
// that cleared away a lone vertex standing in a ring before saving it: the
// undo gave it back alone (fan 1335, grid with holes 1059). A join of the
// nearest border vertices that merged the mesh into a copy of its parts
// made earlier, deleting it (the run went on with the deleted mesh, fan 185).
// A smooth surface refused part way left its
// numbers in the lines' id words above the visit stamps, and a copy in
// place then took such a line for a marked one (a fatal check, mirror half
// 2040, fan 2386).
// Seconds in all.
TEST_F(MeshCommandSequence, EveryStepLeavesASoundMeshAndUndoesExactly) {
  struct Run {
    const char* shape;
    unsigned seed;
    std::size_t choices;
    int steps = 40;
  };
  std::vector<Run> runs;
  for (const Shape& shape : Shapes())
    for (unsigned seed : {1u, 2u}) runs.push_back({shape.name, seed, 0, 25});
  for (Run found : {Run{"grid 5 x 5", 21, kOldCommands}, Run{"sphere 12 x 6", 19, kOldCommands},
                    Run{"grid 5 x 5", 24, kOldCommands}, Run{"sphere 12 x 6", 70, kOldCommands},
                    Run{"cube of quads", 48, kOldCommandsWithDrawing}, Run{"sphere 12 x 6", 5, 0},
                    Run{"grid 5 x 5", 3, 0}, Run{"sphere 12 x 6", 108, 0}, Run{"sphere 12 x 6", 144, 0},
                    Run{"sphere 12 x 6", 1, 0}, Run{"cube of quads", 2, 0}, Run{"cube of quads", 1280, 0, 25},
                    Run{"grid 5 x 5", 1225, 0, 17}, Run{"open fan of 8", 1294, 0, 19},
                    Run{"mirror half", 1294, 0, 19},
                    Run{"sphere 12 x 6", 231, 0, 11}, Run{"cube of quads", 1005, 0, 9},
                    Run{"sphere 12 x 6", 72, 0, 5}, Run{"sphere 12 x 6", 80, 0, 20},
                    Run{"mirror half", 183, 0, 36}, Run{"textured sphere", 1034, 0, 26},
                    Run{"open fan of 8", 1335, 0, 9}, Run{"6 x 6 grid with holes", 1059, 0, 33},
                    Run{"open fan of 8", 185, 0, 23}, Run{"mirror half", 2040, 0, 22},
                    Run{"open fan of 8", 2386, 0, 25},
                    // Making the mirror half whole where a free line joined two twins on the plane
                    // left a line on a vertex the weld had removed.
                    Run{"cube of quads", 3383, 0, 22}, Run{"textured sphere", 3289, 0, 60},
                    // A zip whose short side would not collapse left the bridge's faces, each with two
                    // corners in one ring: faces from loops (cube 44, fan 4242, sphere 4223) and a drawing
                    // (cube 4205); the revolutions of sphere 5, cube 3383 and textured sphere 3289 above,
                    // and the mirror half made whole of cube 2, met it too.
                    Run{"cube of quads", 44, 0, 43}, Run{"open fan of 8", 4242, 0, 13},
                    Run{"sphere 12 x 6", 4223, 0, 45}, Run{"cube of quads", 4205, 0, 56},
                    // A join of the nearest border vertices read a vertex an earlier join of the
                    // command had merged away, whose slot the undo copies' clone had given to
                    // another element: a walk met broken links and the join stopped half way.
                    Run{"cube of quads", 4459, 0, 26}, Run{"open fan of 8", 4593, 0, 17},
                    // A reduction collapsed a line between two faces back to back whose wings at
                    // the removed end were one line (beside it two lines joining the same two
                    // vertices): that line went twice, a fatal check.
                    Run{"textured sphere", 11300548, 0, 53},
                    // A turn of a line between two faces back to back on the same corners went
                    // half way and stopped at a face on two equal corners.
                    Run{"cube of quads", 31000277, 0, 35}})
    runs.push_back(found);
  for (const Run& run : runs)
    for (const Shape& shape : Shapes()) {
      if (std::string(shape.name) != run.shape) continue;
      const Outcome outcome = RunSequence(shape, run.seed, run.steps, run.choices);
      EXPECT_TRUE(outcome.fault.empty()) << shape.name << ", seed " << run.seed << ", " << outcome.fault;
    }
}

// The wide sweep, run locally: PENNET_COMMAND_SEEDS=N runs N seeds a shape
// of 60 steps each (PENNET_COMMAND_STEPS=n steps) and prints the counts and
// the time taken (PENNET_COMMAND_FIRST_SEED=S starts at seed S, PENNET_COMMAND_SHAPE=text
// keeps the shapes whose name holds the text). Without it, the run with
// the fewest steps stands in: the sweep's own code stays built and run.
TEST_F(MeshCommandSequence, WideSweepOnRequest) {
  const char* wide = std::getenv("PENNET_COMMAND_SEEDS");
  const char* stepsWanted = std::getenv("PENNET_COMMAND_STEPS");
  const int steps = wide == nullptr ? 1 : stepsWanted != nullptr ? std::atoi(stepsWanted) : 60;
  if (wide == nullptr) wide = "1";
  const int seeds = std::atoi(wide);
  const char* first = std::getenv("PENNET_COMMAND_FIRST_SEED");
  const int firstSeed = first != nullptr ? std::atoi(first) : 1;
  const char* only = std::getenv("PENNET_COMMAND_SHAPE");
  const auto start = std::chrono::steady_clock::now();
  int runs = 0, faulty = 0, refused = 0, sceneUndos = 0;
  for (const Shape& shape : Shapes()) {
    if (only != nullptr && std::string(shape.name).find(only) == std::string::npos) continue;
    for (int seed = firstSeed; seed < firstSeed + seeds; ++seed) {
      ++runs;
      const Outcome outcome = RunSequence(shape, static_cast<unsigned>(seed), steps);
      refused += outcome.refused;
      sceneUndos += outcome.sceneUndos;
      if (outcome.fault.empty()) continue;
      ++faulty;
      ADD_FAILURE() << shape.name << ", seed " << seed << ", " << outcome.fault;
    }
  }
  if (std::getenv("PENNET_COMMAND_SEEDS") != nullptr)
    std::printf("%d runs, %d faulty, %d refused commands, %d joins across meshes undone, %.1f s\n", runs, faulty,
                refused, sceneUndos, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// Faces from loops over the meshes the sequences leave (a revolution's
// axis, twins of earlier fills, faces folded over others): the same
// command run again on the same selection settles within a few calls. A
// call may find loops that the lines of the call before closed, but the
// faces it makes span their loops: none is found again.
TEST_F(MeshCommandSequence, FacesFromLoopsRunAgainSettle) {
  int calls = 0;
  const Watch watch = [&](MDocObj& scene, MMeshObj& m, const char* command, bool done) -> std::string {
    const std::string name = command;
    if (!done || name.rfind("faces in", 0) != 0) return "";
    ++calls;
    int vertices = m.vertices.Length(), faces = m.faces.Length();
    for (int again = 0; again < 4; ++again) {
      name == "faces in all loops" ? scene.MakeFacesInAllLoops() : scene.MakeFacesInLoops();
      EngContext().ClearFailure();
      m.Checkpoint(true);
      if (auto valid = meshkit::MeshIsValid(m, 0); !valid) return "run again: " + std::string(valid.message());
      if (m.vertices.Length() == vertices && m.faces.Length() == faces) return "";
      vertices = m.vertices.Length();
      faces = m.faces.Length();
    }
    return "run again four times, the mesh still changes (" + std::to_string(vertices) + " vertices)";
  };
  for (const Shape& shape : Shapes())
    for (unsigned seed : {19u, 150u}) {
      const Outcome outcome = RunSequence(shape, seed, 50, 0, watch);
      EXPECT_TRUE(outcome.fault.empty()) << shape.name << ", seed " << seed << ", " << outcome.fault;
    }
  EXPECT_GT(calls, 10) << "the runs should meet faces from loops often";
}

// Saving the scene numbers every element for its records and then sets the
// numbers and the meshes' visit stamps back; the undo of a step saved
// before brings back copies carrying the numbers of the walks before the
// save. After each command of the runs the scene is saved, the step
// undone and redone: the mesh must be sound both ways, its numbers at or
// below the visit stamp.
TEST_F(MeshCommandSequence, AStepUndoneAfterSavingTheSceneBringsNoNumberAboveTheStamp) {
  testsupport::TempDir dir;
  int undone = 0;
  const Watch watch = [&](MDocObj& scene, MMeshObj& m, const char*, bool done) -> std::string {
    if (!done) return "";
    scenetest::WrittenBytes(dir, [&](QFile& file) { scene.WriteTo(file); });
    if (EngContext().failState != kEngFailNone) return "the scene was not saved";
    std::string fault;
    for (int redo : {0, 1}) {
      m.ExchangeUndoStep(redo);
      m.UpdateSelectionCache();
      if (auto valid = meshkit::MeshIsValid(m, 0); !valid && fault.empty())
        fault = std::string(redo == 0 ? "undone" : "redone") + " after saving: " + valid.message();
    }
    EngContext().ClearFailure();
    ++undone;
    return fault;
  };
  for (const Shape& shape : Shapes())
    for (unsigned seed : {3u, 4u}) {
      const Outcome outcome = RunSequence(shape, seed, 25, 0, watch);
      EXPECT_TRUE(outcome.fault.empty()) << shape.name << ", seed " << seed << ", " << outcome.fault;
    }
  EXPECT_GT(undone, 100);
}

// The scene a run leaves after `steps` steps.
std::unique_ptr<MDocObj> SceneAfter(const char* shapeName, unsigned seed, int steps) {
  std::unique_ptr<MDocObj> scene;
  for (const Shape& shape : Shapes())
    if (std::string(shape.name) == shapeName) RunSequence(shape, seed, steps, 0, {}, &scene);
  return scene;
}

// The join that meets a vertex an earlier join of the same command merged
// away, after a join across two meshes (the cube of quads, seed 4459, step
// 25): it goes through, every mesh sound, and the scene's undo gives the
// meshes back, also when memory runs out anywhere on the way.
TEST_F(MeshCommandSequence, AJoinAfterAJoinThatMergedAVertexAwayGoesThroughAndUndoes) {
  const auto make = [] { return SceneAfter("cube of quads", 4459, 25); };
  std::unique_ptr<MDocObj> scene = make();
  ASSERT_NE(scene, nullptr);
  const std::vector<std::string> before = ScenePlaces(*scene);
  scene->JoinNearestBorderVertices();
  EXPECT_EQ(FailState(), kEngFailNone) << "reason " << EngContext().failReason;
  EngContext().ClearFailure();
  std::string faults;
  const std::vector<std::string> after = ScenePlaces(*scene, &faults);
  EXPECT_EQ(faults, "");
  EXPECT_NE(after, before);
  scene->UndoEdit(0);
  EXPECT_TRUE(ScenePlaces(*scene) == before) << "the scene's undo gives the meshes back";
  scenetest::ExpectUndoneAfterEachAllocationFailure(make, [](MDocObj& s) { s.JoinNearestBorderVertices(); });
}

// Splitting a free line gives its far end a new first line; no face saved
// that end as its corner, and the undo left it naming the removed half.
// The split runs as the sequences run it (the line's faces saved first).
TEST_F(MeshCommandSequence, SplittingAFreeLineUndoesExactly) {
  const auto split = [](MeshFixture& f, MMeshObj& m) {
    m.SaveEditState();
    m.SaveLineFaces(f.Line(0, 1));
    m.SplitCoincidentLinesAtPoint(f.Line(0, 1), {0.5, 0, 0}, nullptr, nullptr);
  };
  const std::vector<modelingtest::ModelingCase> cases = {
      {"a lone free line", [] { return modelingtest::FreeChain({{0, 0, 0}, {1, 0, 0}}); }, split},
      {"a chain of free lines", [] { return modelingtest::FreeChain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}); }, split},
  };
  modelingtest::ExpectEachSurvivesUndoAndRedo(cases);
  modelingtest::ExpectEachUndoneAfterRunningOutOfMemory(cases);
}

// Building the smooth surface turns it into the mesh's own elements, and the
// surface leaves hidden faces out: with faces hidden the build deleted them
// (a sphere with 44 of 48 faces hidden kept 24 faces and 126 free lines).
// It is refused, nothing changed; without hidden faces it builds.
TEST_F(MeshCommandSequence, TheSmoothSurfaceIsNotBuiltOverHiddenFaces) {
  for (int hidden : {0, 4, 44}) {
    SCOPED_TRACE(std::to_string(hidden) + " faces hidden");
    MeshFixture f = meshkit::MakeSphere(8, 4);
    ASSERT_EQ(f->faces.Length(), 48);
    int k = 0;
    for (MFace* face : f->faces)
      if (k++ < hidden) face->flags |= kFaceHidden;
    f->Checkpoint(true);
    const std::string before = meshkit::DumpMesh(*f);
    f->SaveEditState();
    f->BuildSmoothSurface(1);
    if (hidden > 0) {
      EXPECT_EQ(FailState(), kEngFailDeclined);
      EngContext().ClearFailure();
      EXPECT_EQ(meshkit::DumpMesh(*f), before);
    } else {
      EXPECT_EQ(FailState(), kEngFailNone);
      EXPECT_EQ(f->faces.Length(), 288) << "each triangle three quads of two triangles";
      EXPECT_TRUE(meshkit::MeshIsValid(*f));
    }
  }
}

}  // namespace mesh_command_sequence_test
