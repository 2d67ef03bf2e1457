// Faces: the element protocol, corners and lines, material, texture
// coordinates, corner normals and the lines drawn on the face.
#include "engine/mesh/MFace.h"

#include <cstring>

#include "engine/core/EngMath.h"
#include "engine/mesh/MGroup.h"
#include "engine/mesh/MLine.h"
#include "engine/mesh/MShader.h"
#include "engine/mesh/MVertex.h"

namespace engine {

// ---- drawn-line entries ---------------------------------------------------------

void MFltab::CopyTo(MFltab* target) const {
  // The header is copied first, then line and face as they stand; RemapRefs later swaps each for
  // what its own Copy() returns.
  CopyHeaderTo(target);
  target->line = line;
  target->face = face;
}

// Null references stay null; any other is replaced by its Copy(), so an entry copied by CopyTo can
// be pointed at the copied line and face.
void MFltab::RemapRefs() {
  if (line != nullptr) line = line->Copy();
  if (face != nullptr) face = face->Copy();
}

// ---- plane helpers --------------------------------------------------------------

bool MFacePlaneCoords(const PointRecord& u, const PointRecord& v, const PointRecord& p, const PointRecord& q,
                      double& s, double& t) {
  // The two direction vectors go in one after the other, u's three coordinates and then v's, with
  // q - p as the right-hand side.
  const double columns[6] = {u.x, u.y, u.z, v.x, v.y, v.z};
  const double rhs[3] = {q.x - p.x, q.y - p.y, q.z - p.z};
  // s and t are taken from out whatever the solver answers, so it starts at zero.
  double out[2] = {0, 0};
  const bool solved = MUtilSolveLeastSquares(2, 3, columns, rhs, out);
  s = out[0];
  t = out[1];
  return solved;
}

// ---- life cycle and protocol ------------------------------------------------------

void MFace::Init() {
  // Every corner starts flat, so a face needs no normals block until SetCornerNormal makes one.
  firstLine = nullptr;
  shader = nullptr;
  uv = nullptr;
  fltabList = nullptr;
  workValue = -1;
  workMark = 0;
  flags = 0;
  cornerModes[0] = cornerModes[1] = cornerModes[2] = kCornerFlat;
  normals = nullptr;
  holder = nullptr;
}

MFace::~MFace() {
  OwnLoadIndices<LoadIndex>::Drop(this);
  delete fltabList;
  FreeSideBlocks();
}

// Each pointer is cleared after its block goes back, so a second call finds nothing to return.
void MFace::FreeSideBlocks() {
  DeleteUVBlock(uv);
  uv = nullptr;
  DeleteNormalsBlock(normals);
  normals = nullptr;
}

void MFace::CopyTo(MFace* target) const {
  CopyHeaderTo(target);
  target->firstLine = firstLine;
  target->shader = shader;
  target->workValue = workValue;
  target->workMark = workMark;
  target->flags = flags;
  for (int i = 0; i < 3; ++i) target->cornerModes[i] = cornerModes[i];
  target->holder = holder;
  // A target that already has a block reuses it and the source's block is copied by value, so two
  // faces never share a UV or normals block.
  if (uv != nullptr) {
    // Running out of memory returns at once, leaving the normals and the drawn-line list of the
    // target uncopied.
    if (target->uv == nullptr && (target->uv = NewUVBlock()) == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
    *target->uv = *uv;
  }
  if (normals != nullptr) {
    if (target->normals == nullptr && (target->normals = NewNormalsBlock()) == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
    *target->normals = *normals;
  }
  if (fltabList != nullptr) {
    // The target's old list is deleted before a fresh one is filled, so entries from both faces
    // never mix.
    delete target->fltabList;
    target->fltabList = new (std::nothrow) MFltabList();
    if (target->fltabList == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
    for (MFltab* entry : *fltabList) {
      MFltab* clone = entry->Clone();
      // A null clone stops the copy; entries already added stay in the target's list.
      if (clone == nullptr) return;
      target->fltabList->Add(clone);
    }
  }
}

void MFace::SaveUndo() {
  // Nothing is saved once the context has failed.
  if (EngContext().failState == kEngFailFailed) return;
  // As for every element: a removed face is not changed again (see
  // MElement::SaveUndoElement).
  if (state == kItemCreated || state == kItemSaved || !MItemIsLive(this)) return;
  // The saved clone is added to the holder, so a face being saved must have one.
  ENG_FATAL_IF(holder == nullptr);
  MFace* clone = Clone();
  if (clone == nullptr) return;
  // A clone lists the drawn lines reversed; the saved copy keeps their
  // order, so that undo gives the list back as it was.
  if (clone->fltabList != nullptr) clone->fltabList->Reverse();
  // The drawn lines and their ends are saved before the clone is filed, so undo can give them back
  // together with the face.
  if (fltabList != nullptr) SaveFltabLines();
  // The clone points back at this face, and both are marked saved, so a second SaveUndo in the
  // same step returns at the state check.
  clone->copy = this;
  clone->state = kItemSaved;
  state = kItemSaved;
  holder->Add(clone);
}

void MFace::SaveFltabLines() {
  // Any failure state other than none stops the walk, not only kEngFailFailed.
  auto failed = [] { return EngContext().failState != kEngFailNone; };
  for (MFltab* entry : *fltabList) {
    MLine* line = entry->line;
    line->SaveUndo();
    if (failed()) return;
    // Both ends of each drawn line are saved, each with its mirror partner when it has one.
    for (MVertex* end : {line->end0, line->end1}) {
      end->SaveUndo();
      if (failed()) return;
      if (end->mirrorPartner != nullptr) {
        end->mirrorPartner->SaveUndo();
        if (failed()) return;
      }
    }
  }
}

void MFace::RemapRefs() {
  if (firstLine != nullptr) firstLine = firstLine->Copy();
  if (shader != nullptr) shader = shader->Copy();
  if (fltabList != nullptr)
    for (MFltab* entry : *fltabList) entry->RemapRefs();
}

void MFace::Remove(int mode) {
  // Entries are taken from the head until the list is empty; an entry that its line does not name
  // back is unlinked and deleted here.
  while (fltabList != nullptr && !fltabList->IsEmpty()) {
    MFltab* entry = fltabList->First();
    if (entry->line != nullptr && entry->line->fltabEntry == entry) {
      entry->line->Remove(2);  // takes the entry out and deletes it
    } else {
      entry->Unlink();
      delete entry;
    }
  }
  MLine* lines[3];
  GetLines(lines);
  // The three lines are collected before any DetachFace call, and mode is passed to each
  // unchanged.
  for (MLine* line : lines) line->DetachFace(this, mode);
  // Once its drawn lines and lines are gone, the face itself moves to its holder.
  MoveToHolder();
}

// ---- topology and geometry ------------------------------------------------------

void MFace::GetVertices(MVertex* corners[3]) const {
  const MLine* first = firstLine;
  const bool forward = first->forwardFace == this;
  corners[0] = forward ? first->end0 : first->end1;
  corners[1] = forward ? first->end1 : first->end0;
  const MLine* second = forward ? first->prevAround1 : first->prevAround0;
  corners[2] = second->OtherEnd(corners[1]);
}

void MFace::GetLines(MLine* lines[3]) const {
  MLine* first = firstLine;
  MLine* second = first->forwardFace == this ? first->prevAround1 : first->prevAround0;
  lines[0] = first;
  lines[1] = second;
  lines[2] = second->forwardFace == this ? second->prevAround1 : second->prevAround0;
}

int MFace::CornerIndex(const MVertex* v) const {
  MVertex* corners[3];
  GetVertices(corners);
  for (int i = 0; i < 3; ++i)
    if (corners[i] == v) return i;
  // -1 when v is not a corner; SetCornerFlag and SetCornerNormal then report no change.
  return -1;
}

PointRecord MFace::GetNormal() const {
  MVertex* c[3];
  GetVertices(c);
  return NormalThrough(c);
}

PointRecord MFace::NormalThrough(MVertex* const corners[3]) {
  // The direction follows the corner order: corners (0,0,0), (1,0,0), (0,1,0) give (1,0,0) x
  // (0,1,0) = (0,0,1), already unit length.
  PointRecord n = MFaceTriangleNormal(corners[0]->position, corners[1]->position, corners[2]->position);
  OsUtilNormalize(n);
  return n;
}

void FaceNormalCache::Release() {
  // Each kept face's id is overwritten with the walk's stamp; resetting count only keeps the
  // storage for the next walk.
  for (int i = 0; i < kept_.count; ++i) kept_[i].face->id = stamp_;
  kept_.count = 0;
}

PointRecord FaceNormalCache::Unkept(const PointRecord& normal) {
  // The face's id is left as it was, and the caller still gets the right normal.
  EngRecordFailure(kEngReasonOutOfMemory);
  return normal;
}

bool MFace::GetPointParams(const PointRecord& point, double& s, double& t) const {
  MVertex* c[3];
  GetVertices(c);
  const PointRecord& p0 = c[0]->position;
  // u and v are the edges from corner 0 to corners 1 and 2, so corners 0, 1, 2 give (s, t) =
  // (0,0), (1,0), (0,1) and the middle of the side from corner 1 to corner 2 gives (0.5, 0.5).
  const PointRecord u{c[1]->position.x - p0.x, c[1]->position.y - p0.y, c[1]->position.z - p0.z};
  const PointRecord v{c[2]->position.x - p0.x, c[2]->position.y - p0.y, c[2]->position.z - p0.z};
  return MFacePlaneCoords(u, v, p0, point, s, t);
}

int MFace::GetScreenOrientation() const {
  MVertex* c[3];
  GetVertices(c);
  for (const MVertex* corner : c)
    if (corner->screenDepth <= 0) return -1;
  // Twice the signed screen area: corners at (0,0), (10,0), (0,10) give 10 * 10 - 0 * 0 = 100, so
  // 2.
  const double area = (c[1]->screenX - c[0]->screenX) * (c[2]->screenY - c[0]->screenY) -
                      (c[1]->screenY - c[0]->screenY) * (c[2]->screenX - c[0]->screenX);
  if (area > 0.1) return 2;
  if (area < -0.1) return 1;
  // Values within 0.1 of zero count as edge-on.
  return 0;
}

int MFace::CountHiddenEdges() const {
  MLine* lines[3];
  GetLines(lines);
  int n = 0;
  for (const MLine* line : lines)
    if (line->flags & kLineHiddenDiagonal) ++n;
  // Between 0 and 3.
  return n;
}

bool MFace::AllEdgesSelected() const {
  MLine* lines[3];
  GetLines(lines);
  for (const MLine* line : lines)
    if (!(line->flags & kLineSelected)) return false;
  return true;
}

bool MFace::AllCornersOnMirror() const {
  MVertex* c[3];
  GetVertices(c);
  for (const MVertex* corner : c)
    if (!(corner->flags & kVertexOnMirror)) return false;
  return true;
}

MGroup* MFace::GetEdgeGroup() const {
  MLine* lines[3];
  GetLines(lines);
  for (const MLine* line : lines)
    if (line->group == nullptr) return nullptr;
  return lines[0]->group;
}

void MFace::SetGroup(MGroup* g) {
  MLine* lines[3];
  MVertex* c[3];
  GetLines(lines);
  GetVertices(c);
  for (int i = 0; i < 3; ++i) {
    // Lines and corners get the same group, which may be null.
    lines[i]->group = g;
    c[i]->group = g;
  }
}

// ---- material, texture coordinates, corner normals --------------------------------

bool MFace::IsTextured() const {
  // All three must hold: texturing on in the context, a material, and a texture in that material.
  return EngContext().textureMode != 0 && shader != nullptr && shader->HasTexture();
}

void MFace::SetShader(MShader* s) {
  shader = s;
  // A face that is not textured drops its block, so its coordinates are lost.
  if (!IsTextured()) {
    DeleteUVBlock(uv);
    uv = nullptr;
    return;
  }
  // A block that exists is kept, so a change between textured materials keeps the face's
  // coordinates.
  if (uv != nullptr) return;
  uv = NewUVBlock();
  if (uv == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return;
  }
  *uv = MFaceUV{{{0, 0}, {1, 0}, {0, 1}}};
}

MFaceUV* MFace::GetUVBlock() const {
  // Fatal only when the face is textured and has no block; otherwise uv may be null.
  ENG_FATAL_IF(uv == nullptr && IsTextured());
  return uv;
}

void MFace::SetUVs(double u0, double v0, double u1, double v1, double u2, double v2) {
  // The block is made whether or not the face is textured.
  if (uv == nullptr && (uv = NewUVBlock()) == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return;
  }
  *uv = MFaceUV{{{u0, v0}, {u1, v1}, {u2, v2}}};
}

bool MFace::SetCornerFlag(const MVertex* v, int mode) {
  const int corner = CornerIndex(v);
  // False both when v is not a corner and when the corner already has this mode.
  if (corner < 0 || cornerModes[corner] == mode) return false;
  cornerModes[corner] = static_cast<unsigned char>(mode);
  return true;
}

bool MFace::SetCornerNormal(const MVertex* v, int mode, const PointRecord& n) {
  bool changed = false;
  if (normals == nullptr) {
    normals = NewNormalsBlock();
    if (normals == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return false;
    }
    // Corners not given a normal read like a face without a block.
    for (PointRecord& corner : normals->normal) corner = {0, 1, 0};
    changed = true;
  }
  const int corner = CornerIndex(v);
  if (corner < 0) return changed;
  // The normals are compared byte by byte, so 0.0 and -0.0 count as different.
  changed = changed || cornerModes[corner] != mode || std::memcmp(&normals->normal[corner], &n, sizeof n) != 0;
  cornerModes[corner] = static_cast<unsigned char>(mode);
  // The normal is stored whatever the mode, though only corners in the stored mode use theirs.
  normals->normal[corner] = n;
  return changed;
}

// ---- lines drawn on the face ------------------------------------------------------

void MFace::AddFltab(MLine* line, MFltab* after) {
  if (fltabList == nullptr) {
    // The list is made on the first drawn line.
    fltabList = new (std::nothrow) MFltabList();
    if (fltabList == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  }
  MFltab* entry = new (std::nothrow) MFltab(line, this);
  if (entry == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return;
  }
  fltabList->InsertAfter(after, entry);
  // The line names its entry back; Remove and the consistency check both test for this link.
  line->fltabEntry = entry;
}

MFltabList* MFace::TakeFltabList() {
  // The caller takes the list; the face then counts no drawn lines.
  MFltabList* list = fltabList;
  fltabList = nullptr;
  return list;
}

int MFace::CountFltabs() const { return fltabList == nullptr ? 0 : fltabList->Length(); }

}  // namespace engine
