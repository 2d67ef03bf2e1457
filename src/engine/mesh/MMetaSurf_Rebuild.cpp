// MMetaSurf: the surface's final level made into ordinary mesh elements in
// place of the control mesh, as an undoable edit of the mesh.
#include <array>
#include <utility>
#include <vector>

#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MMetaSurf.h"
#include "engine/mesh/MeshWalk.h"

namespace engine {
namespace {

using failure::AnyFailure;
using failure::Refuse;

// The control mesh's elements as they stood before the rebuild made any.
struct ControlElements {
  std::vector<MVertex*> vertices;
  std::vector<MLine*> lines;
  std::vector<MFace*> faces;

  explicit ControlElements(MMeshObj& m) {
    for (MVertex* v : m.vertices) vertices.push_back(v);
    for (MLine* l : m.lines) lines.push_back(l);
    for (MFace* f : m.faces) faces.push_back(f);
  }

  // Every control element saved for undo and removed, faces first.
  void RemoveAsEdit() const {
    for (MVertex* v : vertices) v->id = 0;
    for (MLine* l : lines) l->id = 0;
    auto isNew = [](const MItem* item) { return item->state == kItemCreated || item->state == kItemCreatedRemoved; };
    for (MVertex* v : vertices)
      if (!isNew(v)) v->SaveUndo();
    for (MLine* l : lines)
      if (!isNew(l)) l->SaveUndo();
    for (MFace* f : faces)
      if (!isNew(f)) f->SaveUndo();
    if (AnyFailure()) return;
    auto gone = [](const MItem* item) { return item->state == kItemRemoved || item->state == kItemCreatedRemoved; };
    for (MFace* f : faces)
      if (!gone(f)) f->Remove(2);
    for (MLine* l : lines)
      if (!gone(l)) l->Remove(1);
    for (MVertex* v : vertices)
      if (!gone(v)) v->Remove();
  }
};

// The steps that make the surface's final level into mesh elements. Each
// step that can fail returns false once a failure is recorded; the mesh
// vertex and line made for each surface vertex and edge are kept in the
// caller's arrays, indexed as the surface's.
class SurfaceToMesh {
 public:
  SurfaceToMesh(MMetaSurf& surf, MVertex** newVertices, MLine** newLines)
      : s_(surf), m_(*surf.mesh), newVertices_(newVertices), newLines_(newLines) {}

  // A mesh vertex for every surface vertex on an edge.
  bool MakeVertices() {
    for (SurfVertex& v : s_.vertices) {
      NewVertex(&v) = nullptr;
      if (v.firstEdge == nullptr) continue;
      NewVertex(&v) = m_.AddVertex(v.position);
      if (NewVertex(&v) == nullptr) return false;
    }
    return true;
  }

  // The vertices made for the members of a control vertex's ring join one
  // ring.
  bool JoinVertexRings() {
    for (int i = 0; i < s_.vertices.Count(); ++i) {
      MVertex* source = s_.vertexSources[i].vertex;
      MVertex* made = newVertices_[i];
      if (source == nullptr || made == nullptr) continue;
      const bool walked = ForEachRingMember(source, [&](MVertex* r) {
        const int j = r->id;
        if (r == source || !IsVertexMadeFrom(j, r)) return;
        ENG_FATAL_IF(j == i);
        made->JoinRing(newVertices_[j]);
      });
      if (!walked) return false;
    }
    return true;
  }

  // Attributes and groups from the control element each vertex comes from.
  void CopyVertexAttributes() {
    for (int i = 0; i < s_.vertices.Count(); ++i) {
      MVertex* made = newVertices_[i];
      if (made == nullptr) continue;
      const SurfSourceRef& src = s_.vertexSources[i];
      if (src.vertex != nullptr) {
        src.vertex->CopyAttributesTo(made);
      } else if (src.line != nullptr) {
        if (src.line->group != nullptr) made->group = src.line->group;
      } else if (src.face != nullptr) {
        if (MGroup* g = src.face->GetEdgeGroup()) made->group = g;
      }
      if ((s_.vertices[i].flags & kSurfVertexOnSeam) != 0) made->flags |= kVertexOnMirror;
    }
  }

  // A line for every edge, its wings taken from the surface's rings.
  bool MakeLines() {
    for (SurfEdge& e : s_.edges) {
      NewLine(&e) = m_.AddLine(NewVertex(e.vertexA), NewVertex(e.vertexB), nullptr, nullptr, nullptr, nullptr);
      if (NewLine(&e) == nullptr) return false;
    }
    for (SurfEdge& e : s_.edges) {
      MLine* line = NewLine(&e);
      line->prevAround0 = NewLine(e.nextAroundA);
      line->nextAround0 = NewLine(e.vertexA->PrevEdgeAround(&e));
      line->prevAround1 = NewLine(e.nextAroundB);
      line->nextAround1 = NewLine(e.vertexB->PrevEdgeAround(&e));
    }
    return true;
  }

  // Seams: the new vertices along coincident control lines join rings. A
  // chain that cannot follow its control line (the surface split it some
  // other way) leaves the seam unknown: the rebuild is refused, empty.
  bool JoinSeamRings() {
    for (int i = 0; i < s_.edges.Count(); ++i) {
      MLine* control = s_.edgeSources[i].line;
      if (control == nullptr || !control->HasCoincidentLine()) continue;
      const SurfEdge& e = s_.edges[i];
      SurfVertex* end = nullptr;
      for (SurfVertex* x : {e.vertexA, e.vertexB}) {
        MVertex* from = s_.vertexSources[IndexOf(x)].vertex;
        if (from != nullptr && control->HasEnd(from)) end = x;
      }
      if (end == nullptr) continue;
      if (!JoinChainsAlong(control, end)) {
        Refuse();
        return false;
      }
    }
    return true;
  }

  // Attributes and groups from the control line or face each line comes
  // from.
  void CopyLineAttributes() {
    for (int i = 0; i < s_.edges.Count(); ++i) {
      const SurfSourceRef& src = s_.edgeSources[i];
      if (src.line != nullptr) src.line->CopyAttributesTo(newLines_[i]);
      else if (src.face != nullptr)
        if (MGroup* g = src.face->GetEdgeGroup()) newLines_[i]->group = g;
    }
  }

  // Faces: each patch split along c0-c2, a hidden quad diagonal.
  bool MakeFaces() {
    const bool texturing = EngContext().textureMode != 0;
    for (SurfFace& patch : s_.faces) {
      SurfVertex* c[4];
      SurfEdge* e[4];
      SurfFace::GetCorners(&patch, c, e);
      MLine* diagonal = m_.AddLine(NewVertex(c[0]), NewVertex(c[2]), NewLine(e[3]), NewLine(e[0]), NewLine(e[2]),
                                   NewLine(e[1]));
      if (diagonal == nullptr) return false;
      diagonal->flags |= kLineHiddenDiagonal;
      MLine* const first[3] = {NewLine(e[0]), NewLine(e[1]), diagonal};
      MLine* const second[3] = {diagonal, NewLine(e[2]), NewLine(e[3])};
      MFace* a = m_.AddFaceFromLines(first, patch.shader);
      if (a == nullptr) return false;
      MFace* b = m_.AddFaceFromLines(second, patch.shader);
      if (b == nullptr) return false;
      if (texturing && patch.shader != nullptr && patch.shader->HasTexture() && patch.uv != nullptr &&
          !SetPatchUVs(patch, c, a, b))
        return false;
    }
    return true;
  }

 private:
  MVertex*& NewVertex(const SurfVertex* v) { return newVertices_[v - s_.vertices.Data()]; }
  MLine*& NewLine(const SurfEdge* e) { return newLines_[s_.GetEdgeIndex(e)]; }
  int IndexOf(const SurfVertex* v) const { return static_cast<int>(v - s_.vertices.Data()); }
  // Surface vertex j comes from control vertex r and has its mesh vertex.
  bool IsVertexMadeFrom(int j, const MVertex* r) const {
    return j >= 0 && j < s_.vertices.Count() && s_.vertexSources[j].vertex == r && newVertices_[j] != nullptr;
  }

  // The surface vertices along a control line from the one at start: one a
  // segment, each reached over an edge that comes from that line. Empty
  // when the walk loses the line.
  std::vector<SurfVertex*> ChainAlong(const MLine* control, int start) {
    std::vector<SurfVertex*> out{&s_.vertices[start]};
    const SurfEdge* previous = nullptr;
    SurfVertex* at = &s_.vertices[start];
    for (int step = 0; step < s_.segmentsPerEdge; ++step) {
      const SurfEdge* found = nullptr;
      const SurfEdge* e = at->firstEdge;
      int guard = 0;
      do {
        if (e != previous && s_.edgeSources[s_.GetEdgeIndex(e)].line == control) found = e;
        e = at->NextEdgeAround(e);
      } while (found == nullptr && e != at->firstEdge && ++guard < 100000);
      if (found == nullptr) return {};
      at = found->OtherEnd(at);
      previous = found;
      out.push_back(at);
    }
    return out;
  }

  // The chain along control from end joins, vertex by vertex, the chain
  // along each line coincident with it; false when a chain is lost.
  bool JoinChainsAlong(MLine* control, SurfVertex* end) {
    MVertex* fromVertex = s_.vertexSources[IndexOf(end)].vertex;
    const std::vector<SurfVertex*> mine = ChainAlong(control, IndexOf(end));
    if (mine.empty()) return false;
    PtrArray coincident;
    control->CollectCoincidentLines(coincident);
    for (int k = 0; k < coincident.count; ++k) {
      auto* other = static_cast<MLine*>(coincident[k]);
      if (other == control || other->id < 0) continue;
      MVertex* otherEnd = other->end0->IsInRing(fromVertex) ? other->end0 : other->end1;
      const int j = otherEnd->id;
      if (j < 0 || j >= s_.vertices.Count() || s_.vertexSources[j].vertex != otherEnd) continue;
      const std::vector<SurfVertex*> theirs = ChainAlong(other, j);
      if (theirs.empty()) return false;
      for (std::size_t n = 0; n < mine.size() && n < theirs.size(); ++n)
        NewVertex(mine[n])->JoinRing(NewVertex(theirs[n]));
    }
    return true;
  }

  // The patch's corner texture coordinates on its two faces (a: corners
  // 0 1 2, b: corners 0 2 3).
  bool SetPatchUVs(const SurfFace& patch, SurfVertex* const c[4], MFace* a, MFace* b) {
    const std::pair<MFace*, std::array<int, 3>> halves[2] = {{a, {0, 1, 2}}, {b, {0, 2, 3}}};
    for (const auto& [face, corners] : halves) {
      double uv[3][2] = {};
      for (int k : corners) {
        const int at = face->CornerIndex(NewVertex(c[k]));
        ENG_FATAL_IF(at < 0);
        uv[at][0] = patch.uv->uv[k][0];
        uv[at][1] = patch.uv->uv[k][1];
      }
      face->SetUVs(uv[0][0], uv[0][1], uv[1][0], uv[1][1], uv[2][0], uv[2][1]);
      if (AnyFailure()) return false;
    }
    return true;
  }

  MMetaSurf& s_;
  MMeshObj& m_;
  MVertex** newVertices_;
  MLine** newLines_;
};

}  // namespace

void MMetaSurf::Rebuild() {
  // Level 0 has triangles and vertices without edges, which the elements
  // below cannot be made from; without the sources nothing says where the
  // new elements come from.
  if (levels_ < 1 || trackSources == 0 || faces.Count() == 0 || vertexSources.Count() != vertices.Count() ||
      edgeSources.Count() != edges.Count() || faceSources.Count() != faces.Count()) {
    Refuse();
    return;
  }
  EngKeptArray<MVertex*> madeVertices;
  EngKeptArray<MLine*> madeLines;
  MVertex** const newVertices = madeVertices.Hold(static_cast<std::size_t>(vertices.Count()));
  MLine** const newLines = madeLines.Hold(static_cast<std::size_t>(edges.Count()));
  if (newVertices == nullptr || newLines == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return;
  }
  const ControlElements control(*mesh);
  SurfaceToMesh steps(*this, newVertices, newLines);
  if (!steps.MakeVertices() || !steps.JoinVertexRings()) return;
  steps.CopyVertexAttributes();
  if (!steps.MakeLines() || !steps.JoinSeamRings()) return;
  steps.CopyLineAttributes();
  if (!steps.MakeFaces()) return;
  control.RemoveAsEdit();
}

}  // namespace engine
