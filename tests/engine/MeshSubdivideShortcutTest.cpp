// The whole mesh's subdivision takes shortcuts: its fills hand AddFace the
// lines they know, and it merges parallel lines and checks the step's links
// only when a fill noted a line made beside one joining the same vertices
// (or lines made earlier in the step stand). Presuming parallel lines
// turns them off. On many meshes (the test kit's shapes, and what random
// edits leave of them, with seams, crowded vertices, open borders, groups,
// textures, hidden, sharp and free lines, a selection, lines made earlier
// in the step) both must give the very same mesh after the subdivision in
// two and in three, after its undo and after its redo.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/MeshEditSequence.h"
#include "engine/ModelingUndoTable.h"
#include "meshkit/MeshDigest.h"
#include "meshkit/MeshTestSupport.h"
#include "meshkit/MeshUndoCheck.h"

// A name of its own: test files are compiled together in batches.
namespace mesh_subdivide_shortcut_test {

using namespace engine;
using meshkit::MeshFixture;

// What the mesh is after one stage (the subdivision, its undo, its redo).
struct Stage {
  std::string digest;
  std::string dump;
  int failState = kEngFailNone;
  int failReason = 0;

  bool operator==(const Stage&) const = default;
};

// The stages of one subdivision; `fatal` the fatal exit's text when one
// ended it.
struct Outcome {
  std::string fatal;
  std::vector<Stage> stages;
};

Stage Record(const MMeshObj& mesh) {
  meshkit::DumpOptions options;
  options.states = true;
  Stage stage{meshkit::DigestMesh(mesh), meshkit::DumpMesh(mesh, options), EngContext().failState,
              EngContext().failReason};
  EngContext().ClearFailure();
  return stage;
}

// A subdivision of the whole mesh: into `parts`, in support mode (the
// points at a distance from the corners, as the support loops run it) when
// `support` is positive.
struct Division {
  int parts;
  double support;
  const char* name;
};

const Division kDivisions[] = {{2, -1, "in 2"}, {3, -1, "in 3"}, {3, 0.1, "in 3 for support loops"}};

Outcome Subdivide(const std::function<MeshFixture()>& make, const Division& division, bool presumeParallelLines) {
  MeshFixture f = make();
  EngContext().ClearFailure();
  Outcome outcome;
  try {
    f->supportDistance = division.support;
    f->SubdivideAll(division.parts, presumeParallelLines);
    f->supportDistance = -1;
    outcome.stages.push_back(Record(*f));
    for (int round = 0; round < 2; ++round) {
      f->ExchangeUndoStep(0);
      outcome.stages.push_back(Record(*f));
      f->ExchangeUndoStep(1);
      outcome.stages.push_back(Record(*f));
    }
  } catch (const std::runtime_error& exit) {
    EngContext().ClearFailure();
    outcome.fatal = "at stage " + std::to_string(outcome.stages.size()) + ": " + exit.what();
  }
  return outcome;
}

// Empty when the shortcut and the presumption agree on the mesh after each
// division and its undos and redos (and neither ends in the fatal exit);
// otherwise what differs first.
std::string Difference(const std::function<MeshFixture()>& make) {
  static const char* const kStages[] = {"subdivided", "undone", "redone", "undone again", "redone again"};
  for (const Division& division : kDivisions) {
    const Outcome fast = Subdivide(make, division, false);
    const Outcome full = Subdivide(make, division, true);
    const std::string in = std::string(" ") + division.name;
    if (!fast.fatal.empty() || !full.fatal.empty())
      return "fatal exit" + in + ", with the shortcut " + fast.fatal + ", presuming parallel lines " + full.fatal;
    for (size_t i = 0; i < fast.stages.size() && i < full.stages.size(); ++i) {
      const Stage &a = fast.stages[i], &b = full.stages[i];
      if (a == b) continue;
      return std::string(kStages[i]) + in + ": failure " + std::to_string(a.failState) + "/" +
             std::to_string(a.failReason) + " against " + std::to_string(b.failState) + "/" +
             std::to_string(b.failReason) + ", digest " + a.digest + " against " + b.digest;
    }
  }
  return {};
}

class MeshSubdivideShortcut : public meshkit::MeshTest {};

//   2        two triangles back to back on the same three lines (a pillow):
//  / \       0-1-2 and 0-2-1. Each fill joins division points of two sides
// 0---1      that the other fill joins too.
MeshFixture MakePillow() {
  MeshFixture f = meshkit::MakeEmptyMesh();
  f.Add({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
  return f;
}

// A primitive of the mesh's own, in a fixture without a vertex table.
MeshFixture Primitive(const std::function<void(MMeshObj&)>& make) {
  MeshFixture f;
  f.mesh = std::make_unique<MMeshObj>();
  make(*f);
  f.shader = f->shaders.First();
  return f;
}

MeshFixture Textured(MeshFixture f) {
  meshkit::GiveTexture(f);
  return f;
}

struct Shape {
  const char* name;
  std::function<MeshFixture()> make;
  // Whether random preparations apply (the pillow is left as it is: its
  // faces pair up as no quad can, and the edits and quad walks are not
  // made for it).
  bool prepared = true;
};

std::vector<Shape> Shapes() {
  const PointRecord a{-1, -1, 1}, b{1, 1, -1};
  return {
      {"tetrahedron", [] { return meshkit::MakeTetra(); }},
      {"cube", [] { return meshkit::MakeCube(false); }},
      {"cube of quads", [] { return meshkit::MakeCube(true); }},
      {"quad pair", [] { return meshkit::MakeQuadPair(true); }},
      {"triangle pair", [] { return meshkit::MakeQuadPair(false); }},
      {"grid", [] { return meshkit::MakeGrid(5, 4); }},
      {"sphere", [] { return meshkit::MakeSphere(8, 5); }},
      {"crowded fan", [] { return meshkit::MakeFan(20, 2); }},
      {"fan", [] { return meshkit::MakeFan(5, 1); }},
      {"seam tube", [] { return meshkit::MakeSeamTube(12, 6); }},
      {"narrow seam tube", [] { return meshkit::MakeSeamTube(3, 2); }},
      {"mirror half", [] { return meshkit::MakeMirrorHalf(); }},
      {"seam triangle pair", [] { return meshkit::MakeSeamTrianglePair(false); }},
      {"turned seam triangle pair", [] { return meshkit::MakeSeamTrianglePair(true); }},
      {"pillow", MakePillow, false},
      {"textured grid", [] { return Textured(meshkit::MakeGrid(4, 3)); }},
      {"textured cube of quads", [] { return Textured(meshkit::MakeCube(true)); }},
      {"textured seam tube", [] { return Textured(meshkit::MakeSeamTube(6, 3)); }},
      {"box", [=] { return Primitive([=](MMeshObj& m) { m.MakeBox(a, b, 0); }); }},
      {"cylinder", [=] { return Primitive([=](MMeshObj& m) { m.MakeCylinder(a, b, 0, 8); }); }},
      {"cone", [=] { return Primitive([=](MMeshObj& m) { m.MakeCone(a, b, 0, 20); }); }},
      {"sphere primitive", [=] { return Primitive([=](MMeshObj& m) { m.MakeSphere(a, b, 0, 12); }); }},
      {"half sphere primitive", [=] { return Primitive([=](MMeshObj& m) { m.MakeSphere(a, b, 1, 12); }); }},
      {"small half sphere primitive", [=] { return Primitive([=](MMeshObj& m) { m.MakeSphere(a, b, 1, 6); }); }},
      {"fan primitive", [=] { return Primitive([=](MMeshObj& m) { m.MakeFan(a, b, 0, 7); }); }},
      {"quad primitive", [=] { return Primitive([=](MMeshObj& m) { m.MakeQuad(a, b, 0); }); }},
  };
}

// The shape with what a seed gives it: hidden and sharp lines, two groups,
// a selection (its caches known or not), then in a step of its own random
// edits and lines drawn as the user draws them, the step kept open for the
// subdivision (its lines made before it) or closed. Seed 0 leaves the shape
// alone.
MeshFixture Prepare(const Shape& shape, unsigned seed) {
  MeshFixture f = shape.make();
  if (seed == 0) {
    f->Checkpoint(true);
    return f;
  }
  MMeshObj& m = *f;
  std::mt19937 random(seed);
  auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
  auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
  const int hidden = chance(50) ? 15 : 0, sharp = chance(50) ? 15 : 0;
  for (MLine* line : m.lines) {
    if (chance(hidden)) line->flags |= kLineHiddenDiagonal;
    if (chance(sharp)) line->flags |= kLineSharp;
  }
  if (chance(30)) {
    MGroup* groups[2] = {m.AddGroup(), m.AddGroup()};
    for (MVertex* v : m.vertices)
      if (chance(60)) v->group = groups[pick(2)];
    for (MLine* line : m.lines)
      if (chance(60)) line->group = groups[pick(2)];
  }
  if (chance(30)) {
    for (MVertex* v : m.vertices)
      if (chance(25)) v->flags |= kVertexSelected;
    for (MLine* line : m.lines)
      if ((line->end0->flags & kVertexSelected) && (line->end1->flags & kVertexSelected)) line->flags |= kLineSelected;
    m.InvalidateSelectionCache();
    if (chance(50)) m.UpdateSelectionCache();
  }
  m.Checkpoint(true);
  m.SaveEditState();
  const int edits = chance(70) ? pick(22) : 0;
  for (int k = 0; k < edits; ++k) {
    meshedits::RandomEdit(m, random);
    // A failed edit ends the sequence with the mesh sound.
    if (EngContext().failState != kEngFailNone) break;
  }
  EngContext().ClearFailure();
  if (chance(30)) {
    // Lines drawn as the user draws them: through new points, the mesh's
    // vertices (a free line goes from a ring copy), points on lines and on
    // faces (which take the faces there away).
    ElementRefArray points;
    for (int k = 2 + pick(2); k > 0; --k) {
      // (Points on lines are left out: a drawing through them can leave a
      // vertex whose walk misses lines, not what this test is about.)
      const int kind = std::array{-1, -2, -3, -5}[pick(4)];
      MItem* element = nullptr;
      PointRecord at{0.5 * k, 2, 0.25 * k};
      if (kind == -3 && m.vertices.Length() > 0) {
        MVertex* v = meshedits::NthOf(m.vertices, pick(m.vertices.Length()));
        element = v;
        at = v->position;
      } else if (kind == -5 && m.faces.Length() > 0) {
        MFace* face = meshedits::NthOf(m.faces, pick(m.faces.Length()));
        MVertex* c[3];
        face->GetVertices(c);
        element = face;
        at = {(c[0]->position.x + c[1]->position.x + c[2]->position.x) / 3,
              (c[0]->position.y + c[1]->position.y + c[2]->position.y) / 3,
              (c[0]->position.z + c[1]->position.z + c[2]->position.z) / 3};
      }
      points.Add({at, element, element != nullptr || kind == -2 ? kind : -1, nullptr, 0});
    }
    m.SaveUndoAroundPoints(points);
    if (EngContext().failState == kEngFailNone) m.DrawLines(points);
    if (EngContext().failState == kEngFailDeclined) EngContext().ClearFailure();
  }
  if (chance(50)) m.Checkpoint(true);
  EXPECT_EQ(EngContext().failState, kEngFailNone) << "reason " << EngContext().failReason;
  EngContext().ClearFailure();
  return f;
}

const Shape& ShapeNamed(const std::string& name) {
  static const std::vector<Shape> shapes = Shapes();
  for (const Shape& shape : shapes)
    if (name == shape.name) return shape;
  throw std::invalid_argument(name);
}

// Every shape left alone and with each seed's preparation, in each
// division. A fatal exit ends the sweep: the engine is not made to go on
// after one. PENNET_SUBDIVIDE_SEEDS=N widens the sweep to N seeds a shape
// (400 met no difference when this was written).
TEST_F(MeshSubdivideShortcut, TheShortcutGivesTheMeshOfTheFullPath) {
  int seeds = 6;
  if (const char* wide = std::getenv("PENNET_SUBDIVIDE_SEEDS")) seeds = std::atoi(wide);
  for (const Shape& shape : Shapes())
    for (unsigned seed = 0; seed <= (shape.prepared ? static_cast<unsigned>(seeds) : 0u); ++seed) {
      std::string difference;
      try {
        difference = Difference([&] { return Prepare(shape, seed); });
      } catch (const std::runtime_error& exit) {
        EngContext().ClearFailure();
        difference = std::string("fatal exit preparing: ") + exit.what();
      }
      if (difference.empty()) continue;
      ADD_FAILURE() << shape.name << ", seed " << seed << ": " << difference;
      if (difference.starts_with("fatal exit")) return;
    }
}

// Where two faces share two sides at a corner (a pillow), each fill joins
// the division points of both sides, so the second makes a line beside the
// first one's, with faces on both sides of each. The merge cannot take two
// such lines into one: the subdivision is refused and its step undoes to
// the pillow. Had the twins gone unnoticed, the subdivision would have
// stood with them in it.
TEST_F(MeshSubdivideShortcut, APillowsTwinLinesAreFoundAndTheirMergeRefused) {
  for (int parts : {2, 3}) {
    SCOPED_TRACE(parts);
    MeshFixture f = MakePillow();
    f->Checkpoint(true);
    const meshkit::MeshSnapshot before = meshkit::TakeSnapshot(*f);
    f->SubdivideAll(parts);
    EXPECT_EQ(EngContext().failState, kEngFailFailed);
    EXPECT_EQ(EngContext().failReason, 9) << "the merge refused";
    EngContext().ClearFailure();
    f->ExchangeUndoStep(0);
    EXPECT_EQ(EngContext().failState, kEngFailNone);
    EXPECT_EQ(meshkit::DumpInOrderOf(*f, before), before.dump);
    EXPECT_TRUE(meshkit::MeshIsValid(*f));
  }
}

// While the faces round a corner are filled again, several gaps can stand
// open there at once, and a fill's lines can go into another gap than the
// face beside them: the next face then makes a line along a divided side
// beside the one the earlier fill made, each with one face. Seed 172 of the
// small half sphere does that, in two and in three (found by the sweep: a
// mirror half of 8 vertices, 8 faces, a triangle with two hidden sides and
// hidden border lines, no line made in the open step). The twins merge into
// one line with both faces: the mesh comes out sound, without parallel
// lines, and the step keeps both undo properties.
TEST_F(MeshSubdivideShortcut, TwinsAlongADividedSideAreMergedIntoOneLine) {
  auto make = [] { return Prepare(ShapeNamed("small half sphere primitive"), 172); };
  const std::vector<modelingtest::ModelingCase> cases = {
      {"in 2", make, [](MeshFixture&, MMeshObj& m) { m.SubdivideAll(2); }, 0},
      {"in 3", make, [](MeshFixture&, MMeshObj& m) { m.SubdivideAll(3); }, 0},
  };
  for (const modelingtest::ModelingCase& c : cases) {
    SCOPED_TRACE(c.name);
    MeshFixture f = c.make();
    c.run(f, *f);
    ASSERT_EQ(EngContext().failState, kEngFailNone) << "reason " << EngContext().failReason;
    EXPECT_TRUE(meshkit::MeshIsValid(*f, 0));
  }
  modelingtest::ExpectEachSurvivesUndoAndRedo(cases);
  modelingtest::ExpectEachUndoneAfterRunningOutOfMemory(cases);
}

}  // namespace mesh_subdivide_shortcut_test
