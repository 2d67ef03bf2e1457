// Faces: materials and texture coordinates, drawn lines, removal modes,
// screen orientation and the link check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "meshkit/MeshTestSupport.h"

namespace {

using namespace engine;
using meshkit::MeshFixture;
using meshkit::MeshIsValid;
using meshkit::MeshTest;

using FaceTest = MeshTest;

// A one-pixel texture makes a material textured.
void GiveTexture(MShader* shader) { shader->texture = meshkit::BlankTexture(); }

// One face goes through shader changes in sequence, each step starting from the uv state the
// previous one left: a textured shader creates the record with corners (0,0), (1,0), (0,1), and an
// untextured one removes it.
TEST_F(FaceTest, TexturedMaterialsGiveFacesTextureCoordinatesAndOthersTakeThemAway) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  MFace* face = f->faces.First();
  MShader* textured = f->AddShader();
  GiveTexture(textured);
  face->SetShader(textured);
  ASSERT_NE(face->uv, nullptr);
  const double expected[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(face->uv->corner[i].u, expected[i][0]);
    EXPECT_EQ(face->uv->corner[i].v, expected[i][1]);
  }
  MVertex* corners[3];
  face->GetVertices(corners);
  // The vertex-side setter and getter reach the face's record through the vertex's corner, which
  // for corners[1] is uv->corner[1], as the check after the reassignment shows.
  corners[1]->SetFaceUV(face, 0.25, 0.75);
  double u = 0, v = 0;
  corners[1]->GetFaceUV(face, u, v);
  EXPECT_EQ(u, 0.25);
  EXPECT_EQ(v, 0.75);
  face->SetShader(textured);  // keeps the coordinates it has
  EXPECT_EQ(face->uv->corner[1].u, 0.25);
  // The fixture's own shader is never given a texture in this test, so the face loses its record
  // and the vertex then reads u back as 0.
  face->SetShader(f.shader);
  EXPECT_EQ(face->uv, nullptr);
  corners[1]->GetFaceUV(face, u, v);
  EXPECT_EQ(u, 0.0);
  // With texturing off no face counts as textured.
  EngContext().textureMode = 0;
  face->SetShader(textured);
  EXPECT_EQ(face->uv, nullptr);
  // textureMode is engine-wide state, so it goes back to 1 before later tests run.
  EngContext().textureMode = 1;
}

TEST_F(FaceTest, VerticesShareTextureCoordinatesOnlyWhenEveryTexturedFaceAgrees) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  GiveTexture(f.shader);
  for (MFace* face : f->faces) face->SetShader(f.shader);
  MVertex* shared = f.v[0];  // a corner of both faces
  // Writes the pair into every face around the vertex; GetSharedUV returns true and the pair only
  // while those faces agree, and changing v to 0.6 in one face breaks that.
  shared->SetUVInAllFaces(0.5, 0.5);
  double u = 0, v = 0;
  EXPECT_TRUE(shared->GetSharedUV(true, &u, &v));
  EXPECT_EQ(u, 0.5);
  shared->SetFaceUV(f->faces.First(), 0.5, 0.6);
  EXPECT_FALSE(shared->GetSharedUV(false, &u, &v));
  // Strict: a mix of textured and untextured faces around is no agreement.
  shared->SetUVInAllFaces(0.5, 0.5);
  // A shader fresh from AddShader has no texture, so the first face drops its coordinates; the
  // non-strict call then weighs only the other face and finds agreement.
  f->faces.First()->SetShader(f->AddShader());
  EXPECT_TRUE(shared->GetSharedUV(false, &u, &v));
  EXPECT_FALSE(shared->GetSharedUV(true, &u, &v));
}

// AddLineOnFace puts each new drawn line at the head of the face's list, so the list runs newest
// first; Clone builds its list reversed, so the clone's order equals drawing order, and the source
// face's copy pointer names the clone. Deleting the clone leaves the mesh's three drawn lines and
// its validity intact.
TEST_F(FaceTest, CopyingAFaceClonesItsDrawnLinesInReverseOrder) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  MFace* face = f->faces.First();
  std::vector<MLine*> drawn;
  for (int i = 0; i < 3; ++i) {
    MVertex* a = f->AddVertex({0.1 * i, 0.5, 0});
    MVertex* b = f->AddVertex({0.1 * i, 0.6, 0});
    drawn.push_back(f->AddLineOnFace(a, b, nullptr, nullptr, nullptr, nullptr, face));
  }
  EXPECT_EQ(face->CountFltabs(), 3);
  EXPECT_EQ(face->fltabList->First()->line, drawn[2]);  // each at the head
  MFace* clone = face->Clone();
  ASSERT_NE(clone, nullptr);
  std::vector<MLine*> cloned;
  for (MFltab* entry : *clone->fltabList) cloned.push_back(entry->line);
  EXPECT_EQ(cloned, drawn);
  EXPECT_EQ(face->copy, clone);
  delete clone;
  int vertices = 0, lines = 0, faces = 0, drawnLines = 0;
  f->CountElements(vertices, lines, faces, drawnLines);
  EXPECT_EQ(drawnLines, 3);
  EXPECT_TRUE(MeshIsValid(*f, 0));
}

// Mode 0 removes the triangle's edges and corners, mode 1 the edges only, mode 2 neither; a fresh
// mesh per case keeps the modes apart.
TEST_F(FaceTest, RemovingAFaceLetsItsLinesGoByMode) {
  const struct {
    int mode;
    int linesLeft;
    bool verticesLive;
  } cases[] = {{0, 0, false}, {1, 0, true}, {2, 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    MeshFixture f = meshkit::MakeEmptyMesh();
    f.Vertex(0, 0, 0);
    f.Vertex(1, 0, 0);
    f.Vertex(0, 1, 0);
    MFace* face = f.Face(0, 1, 2);
    // A line drawn on it goes with it, whatever the mode.
    MLine* drawn = f->AddLineOnFace(f->AddVertex({0.2, 0.2, 0}), f->AddVertex({0.3, 0.2, 0}), nullptr, nullptr,
                                    nullptr, nullptr, face);
    face->Remove(c.mode);
    EXPECT_EQ(face->state, kItemCreatedRemoved);
    EXPECT_FALSE(MItemIsLive(drawn));
    EXPECT_EQ(f->lines.Length(), c.linesLeft);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(MItemIsLive(f.v[i]), c.verticesLive);
    EXPECT_TRUE(f->faces.IsEmpty());
    EXPECT_TRUE(MeshIsValid(*f, 0));
  }
}

// Worked numbers: with corners at (0,0) and (1,0), a third at (0,1) gives a cross product of +1
// and result 2, at (0,-1) gives -1 and result 1, and at (0.1,0.05) only +0.05 and result 0; a
// third corner at depth 0 gives -1.
TEST_F(FaceTest, ScreenOrientationFollowsTheProjectedWinding) {
  const struct {
    double x2, y2, depth;
    int expected;
  } cases[] = {{0, 1, 1, 2}, {0, -1, 1, 1}, {0.1, 0.05, 1, 0}, {0, 1, 0, -1}};
  MeshFixture f = meshkit::MakeQuadPair(false);
  MFace* face = f->faces.First();
  MVertex* c[3];
  face->GetVertices(c);
  auto place = [](MVertex* v, double x, double y, double depth) {
    v->screenX = x;
    v->screenY = y;
    v->screenDepth = depth;
  };
  for (const auto& k : cases) {
    place(c[0], 0, 0, 1);
    place(c[1], 1, 0, 1);
    place(c[2], k.x2, k.y2, k.depth);
    EXPECT_EQ(face->GetScreenOrientation(), k.expected);
  }
}

TEST_F(FaceTest, TheValidatorNamesTheBrokenElementAndLink) {
  MeshFixture cube = meshkit::MakeCube();
  MLine* line = cube.Line(0, 1);
  MLine* saved = line->nextAround0;
  line->nextAround0 = cube.Line(6, 7);
  const std::vector<std::string> faults = meshkit::FindMeshFaults(*cube);
  ASSERT_FALSE(faults.empty());
  EXPECT_NE(faults[0].find("line "), std::string::npos);
  EXPECT_NE(faults[0].find("wing"), std::string::npos);
  EXPECT_FALSE(cube->DescribeLinkFault(1).empty());
  line->nextAround0 = saved;
  EXPECT_TRUE(MeshIsValid(*cube));

  MFace* face = cube->faces.First();
  MLine* first = face->firstLine;
  (first->forwardFace == face ? first->forwardFace : first->backwardFace) = nullptr;
  EXPECT_NE(face->DescribeLinkFault(0), nullptr);
  EXPECT_TRUE(EndsInFatalExit([&] { face->CheckLinks(0); }));
}

// Faces and split lines the topology cannot take are refused (topology
// conflict) with the mesh unchanged: a face on a repeated corner, a face on
// lines whose side is taken, a split at a vertex already joined to an end.
TEST_F(FaceTest, FactoriesRefuseWhatTheTopologyCannotTake) {
  struct Case {
    const char* name;
    std::function<void(MeshFixture&)> run;
  };
  const std::vector<Case> cases = {
      {"a repeated corner", [](MeshFixture& f) { EXPECT_EQ(f->AddFace(f.v[0], f.v[0], f.v[1], f.shader), nullptr); }},
      {"lines whose side is taken",
       [](MeshFixture& f) {
         MLine* const lines[3] = {f.Line(0, 2), f.Line(2, 1), f.Line(1, 0)};
         EXPECT_EQ(f->AddFaceFromLines(lines, f.shader), nullptr);
       }},
      {"a split at an end", [](MeshFixture& f) { EXPECT_EQ(f->SplitLineAtVertex(f.v[1], f.Line(0, 1)), nullptr); }},
      {"a split at a vertex joined to an end",
       [](MeshFixture& f) { EXPECT_EQ(f->SplitLineAtVertex(f.v[3], f.Line(0, 1)), nullptr); }},
  };
  // Each case gets a fresh tetrahedron and a dump taken before the call, so an unchanged mesh can
  // be compared text for text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshFixture f = meshkit::MakeTetra();
    const std::string before = meshkit::DumpMesh(*f);
    c.run(f);
    EXPECT_EQ(FailState(), kEngFailFailed);
    EXPECT_EQ(FailReason(), kEngReasonTopologyConflict);
    // The failure state is shared engine state; clearing it lets each case start with no failure
    // recorded.
    EngContext().ClearFailure();
    EXPECT_EQ(meshkit::DumpMesh(*f), before);
    EXPECT_TRUE(MeshIsValid(*f));
  }
}

}  // namespace
