// The smooth surface's whole output pinned by hashes: every vertex, edge
// and face record as the drawing passes read them (positions, rings, faces
// of edges, sharpness, line attributes, normals, texture coordinates, the
// corner normals and indexed-output answers), the sources of a tracked
// build and the mesh a rebuild makes from it. The expected values come
// from the surface as first written; a change to how the surface stores or
// walks its records must keep every one of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/mesh/MMetaSurf.h"
#include "meshkit/MeshTestSupport.h"

namespace {

using engine::MMetaSurf;
using engine::SurfEdge;
using engine::SurfFace;
using engine::SurfVertex;
using meshkit::MeshFixture;

// FNV-1a over the bytes of each value added.
class Hash {
 public:
  // Adds the value's raw bytes in memory order, FNV-1a style: each byte is XORed in, then the
  // 64-bit value is multiplied and wraps. The hash therefore follows the machine's byte order and
  // floating-point layout, so the pinned values hold only where these match.
  template <class T>
  void Add(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) value_ = (value_ ^ b) * 0x100000001b3ull;
  }
  // Hashes a point by its three coordinates in x, y, z order rather than by its raw bytes, so
  // padding or other members of the record never reach the hash.
  void Add(const engine::PointRecord& p) {
    Add(p.x);
    Add(p.y);
    Add(p.z);
  }
  // Adds the characters one at a time and adds no length, so only the text's characters enter the
  // hash.
  void Add(const std::string& text) {
    for (char c : text) Add(c);
  }
  std::uint64_t Value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

template <class T>
int IndexIn(const T* record, const T* base) {
  // Turns a pointer into its record's position in a contiguous array by pointer difference, so the
  // hash never depends on addresses. A null pointer gives -1. The record must lie in the array
  // that starts at base.
  return record == nullptr ? -1 : static_cast<int>(record - base);
}

// The position of an element in its mesh list, for the sources.
template <class List, class T>
int IndexInList(const List& list, const T* item) {
  // A null item gives -1. An item missing from the list gives -2, so a pointer to something
  // outside the list hashes differently from a null one.
  if (item == nullptr) return -1;
  int i = 0;
  for (const T* x : list) {
    if (x == item) return i;
    ++i;
  }
  return -2;
}

// Hashes the three counts and the level first, then every vertex, edge and face in storage order,
// then the sources when they are tracked. Any change in that order, or in a record's links,
// changes the value.
std::uint64_t HashSurface(MMetaSurf& s) {
  Hash h;
  const SurfVertex* v0 = s.vertices.Data();
  const SurfEdge* e0 = s.edges.Data();
  const SurfFace* f0 = s.faces.Data();
  h.Add(s.vertices.Count());
  h.Add(s.edges.Count());
  h.Add(s.faces.Count());
  h.Add(s.GetLevels());
  // Texture seams count in the indexing answer only when some shader is textured, so the pins
  // record that choice for each mesh.
  const bool checkUV = s.mesh->CountTexturedShaders(nullptr) != 0;
  for (SurfVertex& v : s.vertices) {
    h.Add(v.position);
    // Only bit 0 of the flags is hashed, so other flag bits can change without breaking the pins.
    h.Add(static_cast<int>(v.flags & 1));
    h.Add(IndexIn<SurfEdge>(v.firstEdge, e0));
    h.Add(v.CountFacedEdges());
    h.Add(s.IsSmoothForIndexing(&v, checkUV));
  }
  for (SurfEdge& e : s.edges) {
    h.Add(IndexIn<SurfVertex>(e.vertexA, v0));
    h.Add(IndexIn<SurfVertex>(e.vertexB, v0));
    h.Add(IndexIn<SurfEdge>(e.nextAroundA, e0));
    h.Add(IndexIn<SurfEdge>(e.nextAroundB, e0));
    h.Add(IndexIn<SurfFace>(e.faceAlong, f0));
    h.Add(IndexIn<SurfFace>(e.faceAgainst, f0));
    h.Add(e.sharpness);
    for (unsigned char c : e.colour) h.Add(c);
    h.Add(e.lineWidth);
    h.Add(e.lineKind);
    h.Add(e.mirrorKind);
  }
  for (SurfFace& f : s.faces) {
    h.Add(IndexInList(s.mesh->shaders, f.shader));
    h.Add(IndexIn<SurfEdge>(f.firstEdge, e0));
    h.Add(f.flags & 1);
    for (float n : f.normal1) h.Add(n);
    for (float n : f.normal2) h.Add(n);
    h.Add(f.uv != nullptr);
    if (f.uv != nullptr)
      for (const auto& corner : f.uv->uv) h.Add(corner);
    SurfVertex* c[4];
    SurfEdge* e[4];
    // Fills at most four corners and edges and returns how many it filled. A triangle kept by a
    // build with no levels gives 3.
    const int n = SurfFace::GetCorners(&f, c, e);
    h.Add(n);
    for (int k = 0; k < n; ++k) {
      h.Add(IndexIn<SurfVertex>(c[k], v0));
      h.Add(IndexIn<SurfEdge>(e[k], e0));
      engine::PointRecord normal;
      // The corner normal takes this corner's edge and the previous corner's edge. The index (k +
      // n - 1) % n wraps around, so with n = 4 and k = 0 it picks edge 3.
      c[k]->ComputeCornerNormal(normal, e[k], e[(k + n - 1) % n]);
      h.Add(normal);
    }
  }
  // Only builds made with tracked sources hash them, so the untracked cases' values cover none.
  if (s.trackSources != 0) {
    auto addSources = [&](engine::SurfArray<engine::SurfSourceRef>& sources) {
      h.Add(sources.Count());
      for (const engine::SurfSourceRef& r : sources) {
        h.Add(IndexInList(s.mesh->vertices, r.vertex));
        h.Add(IndexInList(s.mesh->lines, r.line));
        h.Add(IndexInList(s.mesh->faces, r.face));
      }
    };
    addSources(s.vertexSources);
    addSources(s.edgeSources);
    addSources(s.faceSources);
  }
  return h.Value();
}

// ---- the meshes -----------------------------------------------------------------------

MeshFixture CreasedCube() {
  MeshFixture f = meshkit::MakeCube(false);
  // Marks the four lines of the top ring and one upright line sharp, and gives vertex 2 a full
  // crease.
  for (auto [a, b] : {std::pair{4, 5}, {5, 6}, {6, 7}, {7, 4}, {1, 5}}) f.Line(a, b)->flags |= engine::kLineSharp;
  f.v[2]->flags |= engine::kVertexFullCrease;
  // Line attributes the edges carry to every level.
  f.Line(0, 1)->colourR = 200;
  f.Line(0, 1)->colourB = 17;
  // The line width lives in the flag bits above kLineWidthShift; this stores the width value 3
  // there.
  f.Line(0, 1)->flags |= 3u << engine::kLineWidthShift;
  f.Line(2, 3)->flags |= engine::kLineHidden;
  return f;
}

MeshFixture BumpyGrid() {
  MeshFixture f = meshkit::MakeGrid(4, 3);
  // The surface z = 0.3 sin(1.3x) cos(y) makes the grid non-planar, so smoothing moves vertices in
  // z too.
  for (engine::MVertex* v : f->vertices) v->position.z = 0.3 * std::sin(v->position.x * 1.3) * std::cos(v->position.y);
  return f;
}

MeshFixture BentMirrorHalf() {
  MeshFixture f = meshkit::MakeMirrorHalf();
  for (engine::MVertex* v : f->vertices)
    v->position.z = (v->position.x == 1 ? 0.2 : 0.0) + (v->position.y == 1 ? 0.3 : 0.0);
  return f;
}

MeshFixture TexturedQuads() {
  MeshFixture f = meshkit::MakeQuadPair(true);
  // Two raised vertices at x = 2, then two triangles joining them to vertices 1 and 2, so the two
  // quads gain a bent neighbour.
  f.Vertex(2, 0, 0.25);
  f.Vertex(2, 1, 0.5);
  f.Face(1, 4, 5);
  f.Face(1, 5, 2);
  meshkit::GiveTexture(f);
  return f;
}

struct Case {
  const char* name;
  std::function<MeshFixture()> make;
  int levels;
  bool track;
  std::uint64_t expected;
};

class MetaSurfOutputTest : public meshkit::MeshTest {};

TEST_F(MetaSurfOutputTest, EveryRecordOfTheSurfaceIsAsPinned) {
  const Case cases[] = {
      {"quad cube", [] { return meshkit::MakeCube(true); }, 1, false, 0x581f1d9e7288f33dull},
      {"quad cube", [] { return meshkit::MakeCube(true); }, 3, false, 0x29ddd2d2897c6203ull},
      {"triangle cube", [] { return meshkit::MakeCube(false); }, 2, true, 0x20b378258845b356ull},
      {"creased cube", CreasedCube, 0, false, 0x63b898484eb12b1ull},
      {"creased cube", CreasedCube, 1, false, 0x310614fd4f82ea18ull},
      {"creased cube", CreasedCube, 2, true, 0x6cd824a68c3b597cull},
      {"creased cube", CreasedCube, 4, false, 0xb6a8eb248c7ee1bbull},
      {"bumpy open grid", BumpyGrid, 1, true, 0xffd50544cbb9b0dbull},
      {"bumpy open grid", BumpyGrid, 3, false, 0xc38b612ae08e5614ull},
      {"fan, one sharp spoke", [] { return meshkit::MakeFan(5, 1); }, 2, false, 0xa58b2693c98b35ffull},
      {"fan, two sharp spokes", [] { return meshkit::MakeFan(6, 2); }, 3, false, 0x95fb2c50e3e18831ull},
      {"mirror half", BentMirrorHalf, 1, true, 0x4c7db1477defbb88ull},
      {"mirror half", BentMirrorHalf, 3, false, 0x5a7a9371b3b645f2ull},
      {"textured quads", TexturedQuads, 2, true, 0xc058d25b3477ff1ull},
      {"seam tube", [] { return meshkit::MakeSeamTube(6, 2); }, 2, true, 0xa54189c1bc1c85a5ull},
      {"sphere", [] { return meshkit::MakeSphere(12, 6); }, 2, false, 0x4131c0a6d1392831ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", levels " + std::to_string(c.levels));
    MeshFixture f = c.make();
    MMetaSurf& s = *f->smoothSurface;
    // Tracking has to be set before Build, because the sources are recorded while the surface is
    // built.
    s.trackSources = c.track ? 1 : 0;
    s.Build(c.levels, 0);
    // A failed build would leave partial records, so the hash is checked only after the failure
    // state is clear.
    ASSERT_EQ(FailState(), 0);
    // On a mismatch the message prints the actual value in hex; the second call is made only for
    // that message.
    EXPECT_EQ(HashSurface(s), c.expected) << std::hex << "0x" << HashSurface(s);
  }
}

// The mesh each tracked build turns into, dumped in full.
TEST_F(MetaSurfOutputTest, TheRebuiltMeshIsAsPinned) {
  const Case cases[] = {
      {"triangle cube", [] { return meshkit::MakeCube(false); }, 1, true, 0x82438a94eb6b0d54ull},
      {"creased cube", CreasedCube, 2, true, 0x103cf30441a278fdull},
      {"bumpy open grid", BumpyGrid, 1, true, 0xf5b2e277ba130dcdull},
      {"mirror half", BentMirrorHalf, 2, true, 0x735660cddde4ecb4ull},
      {"textured quads", TexturedQuads, 1, true, 0x766333eb2ff3fca5ull},
      {"seam tube", [] { return meshkit::MakeSeamTube(6, 2); }, 2, true, 0xce04371018eed669ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", levels " + std::to_string(c.levels));
    MeshFixture f = c.make();
    // Rebuild runs inside an edit step opened here, as the subdividing command does.
    f->SaveEditState();
    MMetaSurf& s = *f->smoothSurface;
    s.trackSources = 1;
    s.Build(c.levels, 0);
    s.Rebuild();
    // Tracking is switched off again after the rebuild, so later builds of this fixture record no
    // sources.
    s.trackSources = 0;
    ASSERT_EQ(FailState(), 0);
    // The rebuilt mesh must have no faults before its dump is pinned.
    EXPECT_TRUE(meshkit::FindMeshFaults(*f, 1).empty());
    Hash h;
    h.Add(meshkit::DumpMesh(*f));
    EXPECT_EQ(h.Value(), c.expected) << std::hex << "0x" << h.Value();
  }
}

}  // namespace
