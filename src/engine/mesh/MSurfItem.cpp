// The surface records' walks, patch normals, corner normals that respect
// creases and the mirror seam, texture continuity, indexed output and the
// emitter that hands one patch to the renderer.
#include <algorithm>
#include <cmath>

#include "engine/core/QImp.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MMetaSurf.h"
#include "engine/mesh/MeshDrawing.h"
#include "engine/mesh/MeshWalk.h"

namespace engine {
namespace {

// Upper bound on the steps of the walks around a vertex in ComputeCornerNormal, HasContinuousUV
// and IsSmoothForIndexing, so links that never close end the walk instead of hanging it.
constexpr int kWalkLimit = 100000;

// Returns the unit vector. When the squared length is at most 1e-16 (length at most 1e-8) it
// returns +z instead, so a degenerate corner or face never divides by zero.
PointRecord Normalised(const PointRecord& v) {
  const double squared = VDot(v, v);
  if (squared <= 1e-16) return {0.0, 0.0, 1.0};
  return VScale(v, 1.0 / std::sqrt(squared));
}

// Returns (next - v) × (previous - v) without normalising. Its length is twice the corner
// triangle's area, so larger corners weigh more when these are summed.
PointRecord Cross(const SurfVertex* v, const SurfVertex* next, const SurfVertex* previous) {
  return VCross(VSub(next->position, v->position), VSub(previous->position, v->position));
}

// The face on the far side of an edge seen from v.
SurfFace* FarFace(const SurfEdge* e, const SurfVertex* v) { return e->vertexA == v ? e->faceAgainst : e->faceAlong; }

}  // namespace

// Which link continues the walk depends on which end of e this vertex is. An edge that touches
// neither end is fatal.
SurfEdge* SurfVertex::NextEdgeAround(const SurfEdge* e) const {
  if (e->vertexA == this) return e->nextAroundA;
  ENG_FATAL_IF(e->vertexB != this);
  return e->nextAroundB;
}

// Finds the predecessor by stepping forward around the vertex until the next edge is e again, so
// it costs one full turn of the vertex's degree.
SurfEdge* SurfVertex::PrevEdgeAround(const SurfEdge* e) const {
  // No fixed limit: a sound vertex of any degree closes; tables whose walk
  // never comes back are the builder's own fault.
  LoopCheck<SurfEdge> check(e);
  const SurfEdge* walk = e;
  for (;;) {
    SurfEdge* next = NextEdgeAround(walk);
    if (next == e) return const_cast<SurfEdge*>(walk);
    ENG_FATAL_IF(!check.Reached(next));
    walk = next;
  }
}

// Counts the edges around whose far face exists, which is one per face meeting the vertex.
// PrepareIndexedOutput reserves this many output vertices for a vertex that cannot be shared.
int SurfVertex::CountFacedEdges() const {
  if (firstEdge == nullptr) return 0;
  int n = 0;
  const SurfEdge* e = firstEdge;
  LoopCheck<SurfEdge> check(firstEdge);
  do {
    n += FarFace(e, this) != nullptr ? 1 : 0;
    e = NextEdgeAround(e);
  } while (e != firstEdge && check.Reached(e));
  return n;
}

// Starts from the corner between leaving and arriving and adds area-weighted corner crosses. It
// spreads forward from leaving and backward from arriving until a crease or mirror edge stops each
// walk. A sharp vertex keeps only its own corner.
void SurfVertex::ComputeCornerNormal(PointRecord& out, const SurfEdge* leaving, const SurfEdge* arriving) const {
  const SurfVertex* farA = leaving->OtherEnd(this);
  const SurfVertex* farB = arriving->OtherEnd(this);
  if (IsSharp()) {
    out = Normalised(Cross(this, farA, farB));
    return;
  }
  PointRecord sum = Cross(this, farA, farB);
  bool mirrorStop = false, forwardMirror = false, backwardMirror = false;
  int forwardSteps = 0, backwardSteps = 0;
  // A crease (sharpness > 0) or mirror edge ends the walk in that direction. A mirror edge also
  // sets that direction's flag and mirrorStop.
  auto stops = [&](const SurfEdge* e, bool& mirror) {
    if (e->sharpness > 0.0 || e->mirrorKind != 0) {
      if (e->mirrorKind != 0) mirror = mirrorStop = true;
      return true;
    }
    return false;
  };
  const SurfEdge* current = leaving;
  for (int guard = 0; guard < kWalkLimit; ++guard) {
    if (stops(current, forwardMirror)) break;
    const SurfEdge* next = NextEdgeAround(current);
    // Back at leaving without a stop means the whole fan is smooth and every corner is summed. It
    // returns here so the backward walk cannot add the corners a second time.
    if (next == leaving) {
      out = Normalised(sum);
      return;
    }
    sum = VAdd(sum, Cross(this, next->OtherEnd(this), current->OtherEnd(this)));
    ++forwardSteps;
    current = next;
  }
  current = arriving;
  for (int guard = 0; guard < kWalkLimit; ++guard) {
    if (stops(current, backwardMirror)) break;
    const SurfEdge* previous = PrevEdgeAround(current);
    // Reaching leaving or arriving means the corners ahead are already in the sum.
    if (previous == leaving || previous == arriving) break;
    sum = VAdd(sum, Cross(this, current->OtherEnd(this), previous->OtherEnd(this)));
    ++backwardSteps;
    current = previous;
  }
  out = Normalised(sum);
  // A corner whose leaving and arriving edges are both mirror edges, with nothing added on either
  // side, keeps its own normal.
  const bool lonePatch = forwardSteps == 0 && backwardSteps == 0 && forwardMirror && backwardMirror;
  // At a mirror seam the x component is zeroed after normalising, so both halves agree. The result
  // is not normalised again, so its length can be below 1.
  if (mirrorStop && !lonePatch) out.x = 0.0;
}

// Walks the face's edges from firstEdge, and flags bit 1 picks the starting end. Corner k is where
// edge k begins, and edge k joins corners k and (k + 1) % n. In a triangle the walk meets v0, v1,
// v2, and it returns corners v2, v0, v1. More than 4 edges, fewer than 3, or a walk that does not
// close is fatal.
int SurfFace::GetCorners(const SurfFace* face, SurfVertex* corners[4], SurfEdge* edges[4]) {
  SurfEdge* e = face->firstEdge;
  SurfVertex* v = (face->flags & 1) != 0 ? e->vertexA : e->vertexB;
  SurfVertex* walkCorners[5];
  SurfEdge* walkEdges[4];
  int n = 0;
  for (;;) {
    ENG_FATAL_IF(n >= 4);
    walkCorners[n + 1] = v;
    walkEdges[n] = e;
    ++n;
    e = v->NextEdgeAround(e);
    v = e->OtherEnd(v);
    if (e == face->firstEdge) break;
  }
  // The walk closes on its first corner.
  ENG_FATAL_IF(n < 3 || walkCorners[n] != walkEdges[0]->OtherEnd(walkCorners[1]));
  corners[0] = walkCorners[n];
  for (int k = 1; k < n; ++k) corners[k] = walkCorners[k];
  for (int k = 0; k < n; ++k) edges[k] = walkEdges[k];
  return n;
}

PointRecord MetaSurfFaceNormal(const PointRecord& p0, const PointRecord& p1, const PointRecord& p2) {
  return Normalised(VCross(VSub(p1, p0), VSub(p2, p0)));
}

// normal1 is the triangle c0, c1, c2 and normal2 the triangle c0, c2, c[n-1], which splits a quad
// along the c0–c2 diagonal. For a triangle, c[n-1] is c2 and the second triangle collapses to +z,
// hence the copy.
void MMetaSurf::SetFaceNormals(SurfFace& face, SurfVertex* const c[4], SurfEdge* const e[4], int n) {
  VToFloats(MetaSurfFaceNormal(c[0]->position, c[1]->position, c[2]->position), face.normal1);
  VToFloats(MetaSurfFaceNormal(c[0]->position, c[2]->position, c[n - 1]->position), face.normal2);
  // Only a build without levels keeps triangles: their second normal is
  // their first.
  if (n == 3) std::copy(face.normal1, face.normal1 + 3, face.normal2);
  // Links the face into each edge: faceAlong when the edge's vertexA is the corner it leaves,
  // otherwise faceAgainst. FarFace and CountFacedEdges read these links.
  for (int k = 0; k < n; ++k) {
    if (e[k]->vertexA == c[k]) e[k]->faceAlong = &face;
    else e[k]->faceAgainst = &face;
  }
}

void MMetaSurf::ComputeFaceNormals() {
  for (SurfFace& face : faces) {
    SurfVertex* c[4];
    SurfEdge* e[4];
    const int n = SurfFace::GetCorners(&face, c, e);
    SetFaceNormals(face, c, e, n);
  }
}

// The uv slots follow GetCorners' corner order, so uv[k] belongs to c[k].
bool MMetaSurf::GetCornerUV(const SurfVertex* vertex, const SurfFace* face, double& u, double& v) const {
  if (face->uv == nullptr) return false;
  SurfVertex* c[4];
  SurfEdge* e[4];
  const int n = SurfFace::GetCorners(face, c, e);
  for (int k = 0; k < n; ++k)
    if (c[k] == vertex) {
      u = face->uv->uv[k][0];
      v = face->uv->uv[k][1];
      return true;
    }
  return false;
}

// True when every face around with coordinates gives the same (u, v) within 1e-8, or when no face
// has any. For example, (0.5, 0.5) against (0.5, 0.50001) is false, and so is a mix of faces with
// and without coordinates.
bool MMetaSurf::HasContinuousUV(const SurfVertex* vertex) const {
  if (vertex->firstEdge == nullptr) return true;
  bool haveReference = false, someWithout = false;
  double u0 = 0, v0 = 0;
  const SurfEdge* e = vertex->firstEdge;
  int guard = 0;
  do {
    const SurfFace* face = FarFace(e, vertex);
    if (face != nullptr) {
      double u, v;
      if (!GetCornerUV(vertex, face, u, v)) {
        someWithout = true;
      } else if (!haveReference) {
        haveReference = true;
        u0 = u, v0 = v;
      } else if (std::fabs(u - u0) > 1e-8 || std::fabs(v - v0) > 1e-8) {
        return false;
      }
    }
    e = vertex->NextEdgeAround(e);
  } while (e != vertex->firstEdge && ++guard < kWalkLimit);
  return !(haveReference && someWithout);
}

// A vertex can share one output vertex only when it is not sharp, touches no crease or mirror
// edge, and (when textures are drawn) has no uv seam.
bool MMetaSurf::IsSmoothForIndexing(const SurfVertex* vertex, bool checkUV) const {
  if (vertex->IsSharp()) return false;
  if (vertex->firstEdge != nullptr) {
    const SurfEdge* e = vertex->firstEdge;
    int guard = 0;
    do {
      if (e->sharpness > 0.0 || e->mirrorKind != 0) return false;
      e = vertex->NextEdgeAround(e);
    } while (e != vertex->firstEdge && ++guard < kWalkLimit);
  }
  return checkUV ? HasContinuousUV(vertex) : true;
}

// Marks each vertex: -1 is shared and counts once, and -2 is split and counts one per face. The
// renderer is then sized before the patches are emitted. The face count is doubled for renderer
// kind 1.
void MMetaSurf::PrepareIndexedOutput(QView* view) {
  const bool checkUV = mesh->CountTexturedShaders(nullptr);
  int total = 0;
  for (SurfVertex& v : vertices) {
    if (IsSmoothForIndexing(&v, checkUV)) {
      v.outputIndex = -1;
      ++total;
    } else {
      v.outputIndex = -2;
      total += v.CountFacedEdges();
    }
  }
  QImp* renderer = view->GetRenderer();
  renderer->SetVertexCount(total);
  renderer->SetFaceCount(faces.Count() * (renderer->GetRendererKind() == 1 ? 2 : 1));
}

// A null material draws nothing. The material is switched only when it differs from current, and
// the caller's current is updated so that following patches with the same material skip the
// switch.
void MetaSurfEmitPatch(QView* view, SurfFace* patch, MShader* material, MShader*& current, int style,
                       const PointRecord& eye, MShader* ownMaterial) {
  if (material == nullptr) return;
  QImp* renderer = view->GetRenderer();
  // A patch built while texturing was off, or before its material had a
  // texture, has no coordinates: it is drawn untextured until the surface
  // is built again.
  const bool textured = EngContext().textureMode != 0 && material->HasTexture() &&
                        !(material->sphereMap != 0 && style >= 10) && style != 4 && style != 5 &&
                        patch->uv != nullptr;
  if (material != current) {
    renderer->SetMaterial(material, current, textured, ownMaterial);
    current = material;
  }
  SurfVertex* c[4];
  SurfEdge* e[4];
  // Patches are quads; the triangles of a build without levels are not drawn.
  if (SurfFace::GetCorners(patch, c, e) != 4) return;
  float tex[4][2] = {};
  if (textured) {
    renderer->EnableTexture(true);
    for (int k = 0; k < 4; ++k) {
      tex[k][0] = static_cast<float>(patch->uv->uv[k][0]);
      tex[k][1] = static_cast<float>(patch->uv->uv[k][1] + 1.0);
    }
  }
  PointRecord normals[4];
  // Styles 2 to 5 use one flat normal from the first triangle. Other styles use the crease-aware
  // corner normals, with the arriving edge being the previous corner's edge.
  if (style >= 2 && style <= 5) {
    const PointRecord flat = MetaSurfFaceNormal(c[0]->position, c[1]->position, c[2]->position);
    for (PointRecord& n : normals) n = flat;
  } else {
    for (int k = 0; k < 4; ++k) c[k]->ComputeCornerNormal(normals[k], e[k], e[(k + 3) % 4]);
  }
  // Styles 1, 3 and 5 draw with reversed normals.
  if (style == 1 || style == 3 || style == 5)
    for (PointRecord& n : normals) n = VScale(n, -1.0);
  // Styles below 10 send the quad directly. Higher styles go through MeshEmitToneFill, which
  // receives the corners' outputIndex words as set by PrepareIndexedOutput.
  if (style < 10) {
    float p[4][3], n[4][3];
    for (int k = 0; k < 4; ++k) {
      VToFloats(c[k]->position, p[k]);
      VToFloats(normals[k], n[k]);
    }
    if (textured)
      renderer->DrawQuadTextured(p[0], n[0], tex[0], p[1], n[1], tex[1], p[2], n[2], tex[2], p[3], n[3], tex[3]);
    else
      renderer->DrawQuadNormals(p[0], n[0], p[1], n[1], p[2], n[2], p[3], n[3]);
    return;
  }
  const PointRecord points[4] = {c[0]->position, c[1]->position, c[2]->position, c[3]->position};
  int* words[4] = {&c[0]->outputIndex, &c[1]->outputIndex, &c[2]->outputIndex, &c[3]->outputIndex};
  const PointRecord face = MetaSurfFaceNormal(c[0]->position, c[1]->position, c[2]->position);
  MeshEmitToneFill(view, 4, points, normals, words, textured, &tex[0][0], material, eye, face);
}

}  // namespace engine
