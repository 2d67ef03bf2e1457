// The modelling edits that rebuild topology: collapses, zipping border
// lines, drawing lines on a mesh, faces in loops of lines, the mirrored half
// made real, part copies and vertex splits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/ModelingTestSupport.h"
#include "meshkit/MeshTestSupport.h"

namespace {

using namespace engine;
using meshkit::MeshFixture;
using meshkit::MeshIsValid;
using namespace modelingtest;

class MeshModelingEdit : public meshkit::MeshTest {};


// ---- collapses ---------------------------------------------------------------------------

//        A            R at the origin inside the fan K, A, X, B; the face
//      / | \          A-K-X joins X to K, so collapsing R into K would fold
//    X - R - K        the surface over it.
//      \ | /
//        B
MeshFixture FoldingFan() {
  MeshFixture f = meshkit::MakeEmptyMesh();
  // The vertex order follows the picture: 0 is R, 1 is K, 2 is A, 3 is X and 4 is B. The first
  // four faces fan round R, and the last one, A-K-X, is the face that ties X to K.
  f.Add({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
        {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {2, 1, 3}});
  return f;
}

// Runs one refusal check over two shapes: the folding fan, and a tetrahedron where any collapse
// would flatten the solid. Both pointers must share one type for the braced list to form, so both
// makers return a MeshFixture and take no arguments.
TEST_F(MeshModelingEdit, ACollapseThatWouldFoldOrFlattenATetrahedronIsRefusedUnchanged) {
  for (auto make : {&FoldingFan, &meshkit::MakeTetra}) {
    MeshFixture f = make();
    f->Checkpoint(true);
    // The whole dump is compared afterwards, so a refused collapse must leave no trace at all, not
    // merely the same counts.
    const std::string before = meshkit::DumpMesh(*f);
    // In the fan this is R-K. In the tetrahedron it is the line between its first two vertices.
    MLine* line = f.Line(0, 1);
    // Both the query and the edit itself must refuse. The edit is given null for every output it
    // could report.
    EXPECT_FALSE(f->CanCollapseSingleLine(line));
    EXPECT_FALSE(f->CollapseLine(line, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(meshkit::DumpMesh(*f), before);
  }
}

// FoldingFan with `extra` more triangles round K between X and B: K's fan
// closes and K has 4 + extra lines.
MeshFixture WideFoldingFan(int extra) {
  MeshFixture f = FoldingFan();
  for (int i = 0; i < extra; ++i) {
    // The angles run from 0.5 toward 5.5 radians, placing the new vertices round K at radius 2 and
    // lifted to z = 0.5. For example, with extra = 2 they land at t = 0.5 and t = 3.0.
    const double t = 0.5 + 5.0 * i / extra;
    f.Vertex(1 + 2 * std::cos(t), 2 * std::sin(t), 0.5);
  }
  // The new faces form a chain through K: X to the first new vertex, each new vertex to the next,
  // then the last one to B. K gains one line per new vertex, on top of its four lines to R, A, X
  // and B.
  f.Face(3, 1, 5);
  for (int i = 0; i + 1 < extra; ++i) f.Face(5 + i, 1, 6 + i);
  // Index 4 + extra is the last new vertex, since the new vertices are numbered from 5.
  f.Face(4 + extra, 1, 4);
  return f;
}

TEST_F(MeshModelingEdit, AFoldIsFoundWhicheverEndStaysAndHoweverManyLinesItHas) {
  // The line both ways round, so that each end is once the one kept; K
  // with 4 to 40 lines, on both sides of the 32 the fold test lists at once.
  for (int extra : {0, 27, 28, 29, 36}) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::to_string(extra) + (reversed ? " reversed" : ""));
      MeshFixture f = extra == 0 ? FoldingFan() : WideFoldingFan(extra);
      MLine* line = f.Line(0, 1);
      // Reversing swaps end0 and end1 without moving any vertex, so only which end counts as the
      // kept one changes.
      if (reversed) line->Reverse();
      ASSERT_TRUE(MeshIsValid(*f));
      // This checks the fixture itself, so the loop cannot pass on a fan that never reached the
      // line count it claims to test.
      ASSERT_EQ(f.v[1]->CountLines(), 4 + extra);
      f->Checkpoint(true);
      const std::string before = meshkit::DumpMesh(*f);
      EXPECT_FALSE(f->CanCollapseSingleLine(line));
      EXPECT_FALSE(f->CollapseLine(line, nullptr, nullptr, nullptr, nullptr));
      EXPECT_EQ(meshkit::DumpMesh(*f), before);
    }
  }
}

TEST_F(MeshModelingEdit, ACollapseMovesTheSurvivorToTheMidpointOrToTheOtherEnd) {
  struct Case {
    int givenUp;  // -1 none, else 0 or 1 for the line's end0 or end1
  } cases[] = {{-1}, {0}, {1}};
  for (const Case& c : cases) {
    MeshFixture f = meshkit::MakeGrid(3, 3);
    MLine* line = f.Line(5, 6);
    MVertex* ends[2] = {line->end0, line->end1};
    const PointRecord p0 = ends[0]->position, p1 = ends[1]->position;
    MVertex* survivor = nullptr;
    f->SaveEditState();
    // Passing null as the given-up end asks for the midpoint. Otherwise the named end goes, and
    // the survivor sits where the other end was.
    ASSERT_TRUE(f->CollapseLine(line, c.givenUp < 0 ? nullptr : ends[c.givenUp], &survivor, nullptr, nullptr));
    ASSERT_NE(survivor, nullptr);
    // For example, givenUp 0 gives up end0, so the survivor must be at p1. Only x and y are
    // compared below.
    const PointRecord expected = c.givenUp < 0  ? PointRecord{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2, 0}
                                 : c.givenUp == 0 ? p1
                                                  : p0;
    EXPECT_EQ(survivor->position.x, expected.x);
    EXPECT_EQ(survivor->position.y, expected.y);
    EXPECT_EQ(f->faces.Length(), 16);
    EXPECT_EQ(f->vertices.Length(), 15);
    EXPECT_TRUE(MeshIsValid(*f));
  }
}


// ---- zipping coincident border lines ---------------------------------------------------


TEST_F(MeshModelingEdit, CoincidentBorderLinesAreZippedIntoOneTurningAPartWhenNeeded) {
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned);
    MeshFixture f = meshkit::MakeSeamTrianglePair(turned);
    f->Checkpoint(true);
    MLine* survivor = f->MergeCoincidentLines(f.Line(0, 1));
    ASSERT_EQ(FailState(), kEngFailNone);
    ASSERT_NE(survivor, nullptr);
    EXPECT_TRUE(survivor->forwardFace != nullptr && survivor->backwardFace != nullptr);
    // After the zip the pair is two triangles on one shared line, with 4 vertices and 5 lines. The
    // surviving line has a face on each side.
    EXPECT_EQ(f->vertices.Length(), 4);
    EXPECT_EQ(f->lines.Length(), 5);
    EXPECT_TRUE(MeshIsValid(*f));
  }
}

TEST_F(MeshModelingEdit, AStripClosedWithAHalfTwistIsLeftUnzippedInsteadOfTurningForever) {
  // A strip of three cells whose end lines 0-4 and 3-7 are coincident.
  MeshFixture f = meshkit::MakeGrid(3, 1);
  // In a grid of 3 by 1, the bottom row holds vertices 0 to 3 and the top row holds 4 to 7.
  // Joining 0 to 7 and 4 to 3 pairs the two ends crosswise.
  f.v[0]->JoinRing(f.v[7]);
  f.v[4]->JoinRing(f.v[3]);
  f->Checkpoint(true);
  const std::string before = meshkit::DumpMesh(*f);
  // Its return value is not needed. The failure state and an unchanged dump show that the twisted
  // strip was left alone without an error.
  f->MergeCoincidentLines(f.Line(0, 4));
  EXPECT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(meshkit::DumpMesh(*f), before);
  // Closed without the twist, the same strip zips into a tube.
  MeshFixture tube = meshkit::MakeGrid(3, 1);
  // Here 0 is joined to 3 and 4 to 7, so the two end lines line up without crossing.
  tube.v[0]->JoinRing(tube.v[3]);
  tube.v[4]->JoinRing(tube.v[7]);
  tube->Checkpoint(true);
  MLine* seam = tube->MergeCoincidentLines(tube.Line(0, 4));
  EXPECT_EQ(FailState(), kEngFailNone);
  ASSERT_NE(seam, nullptr);
  EXPECT_TRUE(seam->forwardFace != nullptr && seam->backwardFace != nullptr);
  // Zipping makes each of the two joined pairs one vertex, which takes the strip's 8 vertices down
  // to 6.
  EXPECT_EQ(tube->vertices.Length(), 6);
  EXPECT_TRUE(MeshIsValid(*tube));
}


// ---- drawing lines on a mesh ------------------------------------------------------------

ElementRef Point(PointRecord at, int kind, MItem* element = nullptr) { return {at, element, kind, nullptr, 0}; }

TEST_F(MeshModelingEdit, APolylineEndingOnItsFirstPointClosesALoopOfFreeLines) {
  MeshFixture f = meshkit::MakeEmptyMesh();
  ElementRefArray points;
  for (ElementRef p : {Point({0, 0, 0}, -1), Point({1, 0, 0}, -1), Point({0, 1, 0}, -1), Point({0, 0, 0}, 0)})
    points.Add(p);
  f->DrawLines(points);
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(f->vertices.Length(), 3);
  EXPECT_EQ(f->lines.Length(), 3);
  EXPECT_EQ(points[3].element, points[0].element);
  EXPECT_TRUE(MeshIsValid(*f));
}

TEST_F(MeshModelingEdit, DrawingCornerToOppositeCornerOfAQuadTurnsItsDiagonal) {
  MeshFixture f = meshkit::MakeQuadPair(true);
  ElementRefArray points;
  // Both points are vertices, at opposite corners of the quad pair.
  points.Add(Point(f.v[1]->position, -3, f.v[1]));
  points.Add(Point(f.v[3]->position, -3, f.v[3]));
  f->SaveUndoAroundPoints(points);
  f->DrawLines(points);
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(f->vertices.Length(), 4);  // the ring copies without lines went again
  EXPECT_EQ(f.Line(0, 2), nullptr);
  ASSERT_NE(f.Line(1, 3), nullptr);
  EXPECT_EQ(f->faces.Length(), 2);
  EXPECT_TRUE(MeshIsValid(*f));
}

TEST_F(MeshModelingEdit, PointsOnAFaceTakeItAwayAndOnTheMirrorPlaneBecomePlaneVertices) {
  MeshFixture f = meshkit::MakeEmptyMesh();
  // This is one triangle lying in the plane x = 0, with all three corners flagged as on the
  // mirror.
  f.Add({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}});
  for (MVertex* v : f.v) v->flags |= kVertexOnMirror;
  ElementRefArray points;
  // The first point lies on the face with kind -5. Drawing from it takes the face away, and its
  // vertex stays on the plane even though the next point lies at x = -1.
  points.Add(Point({0, 0.2, 0.2}, -5, f->faces.First()));
  points.Add(Point({-1, 0.2, 0.2}, -1));
  f->SaveUndoAroundPoints(points);
  f->DrawLines(points);
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_TRUE(f->faces.IsEmpty());
  // points[0].element now holds the vertex made at the face point, not the face.
  auto* drawn = static_cast<MVertex*>(points[0].element);
  EXPECT_TRUE(drawn->flags & kVertexOnMirror);
  EXPECT_EQ(drawn->position.x, 0);
  EXPECT_TRUE(MeshIsValid(*f));
}

TEST_F(MeshModelingEdit, APointOnALineSplitsItAndAPointAtItsEndIsThatEnd) {
  MeshFixture f = meshkit::MakeCubeCorners();
  MLine* line = f->AddLine(f.v[0], f.v[1], nullptr, nullptr, nullptr, nullptr);
  ElementRefArray points;
  // The first point lies mid-line and splits the line. The third point sits at the line's end
  // (0,0,0) and must resolve to vertex 0 itself.
  points.Add(Point({0.5, 0, 0}, -4, line));
  points.Add(Point({0.5, 1, 0}, -1));
  points.Add(Point({0, 0, 0}, -4, line));
  f->SaveUndoAroundPoints(points);
  f->DrawLines(points);
  ASSERT_EQ(FailState(), kEngFailNone);
  auto* middle = static_cast<MVertex*>(points[0].element);
  EXPECT_EQ(middle->position.x, 0.5);
  // The middle vertex has three lines: the two halves of the split line and the drawn line up to
  // (0.5, 1, 0).
  EXPECT_EQ(middle->lineCount, 3);
  // The third point became vertex 0, so the last drawn segment joins the free point's vertex to
  // it.
  EXPECT_TRUE(f.v[0]->FindLineBetweenRings(static_cast<MVertex*>(points[1].element)) != nullptr);
  EXPECT_TRUE(MeshIsValid(*f, 0));
}


// ---- faces in loops of lines -------------------------------------------------------------


int HiddenDiagonals(const MMeshObj& m) { return CountLinesWith(m, kLineHiddenDiagonal); }

TEST_F(MeshModelingEdit, FourLinesInALoopBecomeOneQuadOrTwoTrianglesAcrossAnExistingDiagonal) {
  // Filling four free lines in a loop gives two triangles and one new line, the hidden diagonal,
  // making 5 lines.
  MeshFixture quad = FreeLoop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  quad->MakeFacesInLoopsAll();
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(quad->faces.Length(), 2);
  EXPECT_EQ(quad->vertices.Length(), 4);
  EXPECT_EQ(quad->lines.Length(), 5);
  EXPECT_EQ(HiddenDiagonals(*quad), 1);
  EXPECT_TRUE(MeshIsValid(*quad));

  MeshFixture split = FreeLoop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  // With a visible diagonal already drawn, the two faces take that line and no hidden diagonal is
  // added.
  split->AddLineBetween(split.v[0], split.v[2]);
  split->Checkpoint(true);
  split->MakeFacesInLoopsAll();
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(split->faces.Length(), 2);
  EXPECT_EQ(split->vertices.Length(), 4);
  EXPECT_EQ(split->lines.Length(), 5);
  EXPECT_EQ(HiddenDiagonals(*split), 0);
  EXPECT_TRUE(MeshIsValid(*split));
}

TEST_F(MeshModelingEdit, ALoopAlreadySpannedByAFaceIsNotFilledTwice) {
  // Every three-line loop of the tetrahedron already has its face, so the count must stay at 4.
  MeshFixture f = meshkit::MakeTetra();
  f->MakeFacesInLoopsAll();
  EXPECT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(f->faces.Length(), 4);
  EXPECT_TRUE(MeshIsValid(*f));
}

TEST_F(MeshModelingEdit, ANewFaceOnASurfaceBorderTakesItsOrientationAndJoinsIt) {
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned);
    MeshFixture f = meshkit::MakeEmptyMesh();
    f.Add({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, -1, 0}}, {{0, 1, 2}});
    if (turned) f->ReverseAllFaces();
    f->AddLineBetween(f.v[1], f.v[3]);
    f->AddLineBetween(f.v[3], f.v[0]);
    f->Checkpoint(true);
    f->MakeFacesInLoopsAll();
    ASSERT_EQ(FailState(), kEngFailNone);
    EXPECT_EQ(f->faces.Length(), 2);
    EXPECT_EQ(f->vertices.Length(), 4);
    EXPECT_EQ(f->lines.Length(), 5);
    int shared = 0;
    for (const MLine* line : f->lines) shared += line->forwardFace != nullptr && line->backwardFace != nullptr;
    EXPECT_EQ(shared, 1);
    EXPECT_TRUE(MeshIsValid(*f));
    // The original triangle kept the way it faced, and the new one follows.
    for (MFace* face : f->faces) EXPECT_EQ(face->GetNormal().z > 0, !turned);
  }
}


// ---- the mirrored half, part copies ------------------------------------------------------

// A mirror half: a triangle with its edge 0-1 on the plane x = 0 and, when
// asked, a triangle lying in the plane.
MeshFixture HalfWithPlaneEdge(bool withPlaneFace) {
  MeshFixture f = meshkit::MakeEmptyMesh();
  f.Add({{0, 0, 0}, {0, 1, 0}, {-1, 0.5, 0}, {0, 0, 1}}, {{0, 2, 1}});
  if (withPlaneFace) f.Face(0, 1, 3);
  // Vertex 2 at x = -1 is the one vertex left unflagged, as the only corner off the plane.
  for (int k : {0, 1, 3}) f.v[k]->flags |= kVertexOnMirror;
  f->SetMirrorMode(1);
  f->Checkpoint(true);
  return f;
}

TEST_F(MeshModelingEdit, AMirroredTriangleIsWeldedToItsTwinWithTheOppositeLoopOrder) {
  MeshFixture f = HalfWithPlaneEdge(false);
  f->MirrorToFull(nullptr);
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(f->IsMirrorMode(), 0);
  EXPECT_EQ(f->faces.Length(), 2);
  // The four vertices are the two plane corners, shared by both triangles, the corner at x = -1,
  // and its twin at x = 1.
  EXPECT_EQ(f->vertices.Length(), 4);
  EXPECT_EQ(f->lines.Length(), 5);
  int twoFaced = 0;
  for (const MLine* line : f->lines) twoFaced += line->forwardFace != nullptr && line->backwardFace != nullptr;
  EXPECT_EQ(twoFaced, 1);  // the welded edge on the plane
  bool twin = false;
  for (const MVertex* v : f->vertices) {
    EXPECT_FALSE(v->flags & kVertexOnMirror);
    twin = twin || (v->position.x == 1 && v->position.y == 0.5);
  }
  EXPECT_TRUE(twin);
  // The validator checks that the two faces run along the shared edge in
  // opposite directions.
  EXPECT_TRUE(MeshIsValid(*f));
}

TEST_F(MeshModelingEdit, ATriangleLyingInTheMirrorPlaneIsNotDoubled) {
  MeshFixture f = HalfWithPlaneEdge(true);
  f->MirrorToFull(nullptr);
  ASSERT_EQ(FailState(), kEngFailNone);
  // The edge on the plane already has two faces: the twin stays beside it
  // on vertices of its own, in rings with the first half's.
  EXPECT_EQ(f->faces.Length(), 3);
  EXPECT_TRUE(MeshIsValid(*f));
}

TEST_F(MeshModelingEdit, RemovingTheMirrorMaterialGivesTheHalfBack) {
  MeshFixture f = HalfWithPlaneEdge(false);
  // The fresh shader marks the faces that MirrorToFull makes. Removing every face of that shader
  // must then restore the half.
  MShader* marker = f->AddShader();
  f->MirrorToFull(marker);
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(f->faces.Length(), 2);
  f->RemoveFacesOfShader(marker);
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(f->faces.Length(), 1);
  EXPECT_EQ(f->vertices.Length(), 3);
  for (const MVertex* v : f->vertices) {
    EXPECT_FALSE(v->flags & 0x20);
    // Vertex 2, at x = -1, is the only corner with y = 0.5. The two others must be plane vertices
    // again, at x = 0.
    if (v->position.y != 0.5) {
      EXPECT_TRUE(v->flags & kVertexOnMirror);
      EXPECT_EQ(v->position.x, 0);
    }
  }
  for (const MLine* line : f->lines) EXPECT_FALSE(line->flags & 0x40);
  EXPECT_EQ(f->IsMirrorMode(), 1);
  EXPECT_TRUE(MeshIsValid(*f));
}

TEST_F(MeshModelingEdit, AMirroredTexturedFaceTakesItsCoordinatesInReversedCornerOrder) {
  MeshFixture f = HalfWithPlaneEdge(false);
  meshkit::GiveTexture(f);
  MFace* source = f->faces.First();
  MVertex* c[3];
  source->GetVertices(c);
  f->MirrorToFull(nullptr);
  ASSERT_EQ(f->faces.Length(), 2);
  // The mirrored face is whichever of the two is not the source, whatever its place in the list.
  MFace* mirrored = f->faces.First() == source ? f->faces.First()->Next() : f->faces.First();
  ASSERT_NE(mirrored->uv, nullptr);
  MVertex* m[3];
  mirrored->GetVertices(m);
  // Each corner keeps the coordinates of the corner it mirrors.
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      if (m[k]->position.y == c[j]->position.y && m[k]->position.x == -c[j]->position.x) {
        EXPECT_EQ(mirrored->uv->corner[k].u, source->uv->corner[j].u);
        EXPECT_EQ(mirrored->uv->corner[k].v, source->uv->corner[j].v);
      }
  EXPECT_TRUE(MeshIsValid(*f));
}

TEST_F(MeshModelingEdit, ACopiedPartIsSoundKeepsItsRingsAndLeavesTheSourceAlone) {
  // Two triangles touching at one place through two vertices in a ring.
  MeshFixture f = meshkit::MakeEmptyMesh();
  // Vertices 0 and 3 share the point (0,0,0). That shared point is the only place where the two
  // triangles meet.
  f.Add({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {-1, 0, 0}, {-1, -1, 0}}, {{0, 1, 2}, {3, 4, 5}});
  f.v[0]->JoinRing(f.v[3]);
  const std::string before = meshkit::DumpMesh(*f);
  PtrArray faces;
  f->GatherAll(&faces, nullptr, nullptr);
  // Every face is gathered and copied. The source's dump must not change.
  std::unique_ptr<MMeshObj> copy(f->CopyMarkedToNewMesh(&faces, nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(meshkit::DumpMesh(*f), before);
  EXPECT_EQ(copy->faces.Length(), 2);
  EXPECT_EQ(copy->vertices.Length(), 6);
  int ringed = 0;
  // A vertex whose ringNext is not itself is in a ring with another vertex, so the copied pair
  // counts 2.
  for (MVertex* v : copy->vertices) ringed += v->ringNext != v;
  EXPECT_EQ(ringed, 2);
  // The copy's faces must not point at the source mesh's shader.
  for (MFace* face : copy->faces) EXPECT_NE(face->shader, f.shader);
  EXPECT_TRUE(MeshIsValid(*copy));
  // A seam's coincident border lines are joined in the copy.
  MeshFixture tube = meshkit::MakeSeamTube(4, 2);
  PtrArray tubeFaces;
  tube->GatherAll(&tubeFaces, nullptr, nullptr);
  std::unique_ptr<MMeshObj> tubeCopy(tube->CopyMarkedToNewMesh(&tubeFaces, nullptr));
  ASSERT_NE(tubeCopy, nullptr);
  EXPECT_EQ(tubeCopy->faces.Length(), 16);
  EXPECT_EQ(tubeCopy->vertices.Length(), 12);
  EXPECT_TRUE(MeshIsValid(*tubeCopy));
}


// ---- splitting a vertex along two lines ----------------------------------------------------

TEST_F(MeshModelingEdit, SplittingAVertexAlongTwoLinesOpensTwoTrianglesBetweenItsHalves) {
  MeshFixture f = meshkit::MakeGrid(3, 3);
  MVertex* n = nullptr;
  MLine* joining = nullptr;
  f->SplitVertexAlongLines(f.v[5], f.Line(5, 6), f.Line(5, 4), &n, &joining);
  ASSERT_EQ(FailState(), kEngFailNone);
  ASSERT_NE(n, nullptr);
  ASSERT_NE(joining, nullptr);
  EXPECT_TRUE(joining->HasEnd(n) && joining->HasEnd(f.v[5]));
  // Splitting adds one vertex and opens two triangles between the halves, so the 4 by 4 grid goes
  // from 16 to 17 vertices.
  EXPECT_EQ(f->vertices.Length(), 17);
  EXPECT_EQ(f->faces.Length(), 20);
  // n is expected at x = 1, the column of vertex 5 in rows of four.
  EXPECT_EQ(n->position.x, 1);
  EXPECT_TRUE(MeshIsValid(*f));
  // Two open borders have nothing to open between them.
  MeshFixture g = meshkit::MakeGrid(2, 1);
  const std::string before = meshkit::DumpMesh(*g);
  // In a grid of 2 by 1, vertex 1 is the bottom middle vertex and both of its chosen lines lie on
  // the border. Null outputs are allowed, and the dump must stay the same.
  g->SplitVertexAlongLines(g.v[1], g.Line(1, 0), g.Line(1, 2), nullptr, nullptr);
  EXPECT_EQ(meshkit::DumpMesh(*g), before);
}


TEST_F(MeshModelingEdit, FillingBetweenTwoLineSetsMakesTheQuadsTheirLoopsClose) {
  MeshFixture f = FreeLoop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  PtrArray a, b, c;
  a.Add(f.Line(0, 1));
  a.Add(f.Line(2, 3));
  b.Add(f.Line(1, 2));
  b.Add(f.Line(3, 0));
  // The loop closes with two lines from each set, which gives one quad: two triangles across one
  // hidden diagonal.
  f->FillBetweenLines(a, b, c, false);
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(f->faces.Length(), 2);
  EXPECT_EQ(HiddenDiagonals(*f), 1);
  EXPECT_EQ(f->modelFlagsA, 0);
  for (const MLine* line : f->lines) EXPECT_FALSE(line->flags & 0x200);
  EXPECT_TRUE(MeshIsValid(*f));
  // With only one line of the first set in the loop nothing is filled.
  MeshFixture g = FreeLoop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  PtrArray one, rest;
  one.Add(g.Line(0, 1));
  // The second set gets the three other lines, 1-2, 2-3 and 3-0, so the first set has only one
  // line in the loop.
  for (auto [x, y] : {std::pair{1, 2}, {2, 3}, {3, 0}}) rest.Add(g.Line(x, y));
  g->FillBetweenLines(one, rest, c, false);
  EXPECT_TRUE(g->faces.IsEmpty());
}


TEST_F(MeshModelingEdit, ASeamLineSplitsWithItsCoincidentLineIntoOneRing) {
  MeshFixture f = meshkit::MakeSeamTube(4, 1);
  MLine* seam = f.Line(0, 5);
  ASSERT_NE(seam, nullptr);
  const int faces = f->faces.Length();
  MVertex* q = nullptr;
  // Each coincident line is split at the point, which adds one face beside each. That gives faces
  // + 2, with q and its twin joined in one ring.
  f->SplitCoincidentLinesAtPoint(seam, {1, 0, 0.5}, &q, nullptr);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->CountRing(), 2);
  EXPECT_EQ(f->faces.Length(), faces + 2);
  EXPECT_TRUE(MeshIsValid(*f));
}

}  // namespace

namespace {

TEST_F(MeshModelingEdit, AGridOfDrawnLinesBecomesOneSurfaceOfQuadsFacingOneWay) {
  constexpr int kCells = 12;
  MeshFixture f = meshkit::MakeEmptyMesh();
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) f.Vertex(i, j, 0);
  // Vertices were added row by row, so vertex (i, j) has index j * 13 + i.
  auto at = [&](int i, int j) { return f.v[j * (kCells + 1) + i]; };
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) {
      if (i < kCells) f->AddLineBetween(at(i, j), at(i + 1, j));
      if (j < kCells) f->AddLineBetween(at(i, j), at(i, j + 1));
    }
  f->Checkpoint(true);
  f->MakeFacesInLoopsAll();
  ASSERT_EQ(FailState(), kEngFailNone);
  // Each of the 144 cells becomes two triangles with one hidden diagonal. The 169 vertices stay as
  // they are.
  EXPECT_EQ(f->faces.Length(), 2 * kCells * kCells);
  EXPECT_EQ(f->vertices.Length(), (kCells + 1) * (kCells + 1));
  EXPECT_EQ(CountLinesWith(*f, kLineHiddenDiagonal), kCells * kCells);
  int border = 0;
  // A border line has a face on exactly one side, which this inequality of the two null tests
  // picks out. A 12 by 12 square has 48 of them.
  for (const MLine* line : f->lines) border += (line->forwardFace == nullptr) != (line->backwardFace == nullptr);
  EXPECT_EQ(border, 4 * kCells);
  // The first face sets the reference direction, and every other face must point the same way.
  const bool up = f->faces.First()->GetNormal().z > 0;
  for (MFace* face : f->faces) EXPECT_EQ(face->GetNormal().z > 0, up);
  EXPECT_TRUE(MeshIsValid(*f));
}

}  // namespace
