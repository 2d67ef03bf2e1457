// The bound meshes of a figure, the marker colours of body meshes and the
// numbers by which bound vertices find their rest positions and skin
// records.
#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MGroupObj.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MeshWalk.h"

namespace engine {

namespace {

// A colour component against one half: 1 above, 0 below, -1 at exactly
// one half (which matches neither).
int Level(double component) { return component > 0.5 ? 1 : component < 0.5 ? 0 : -1; }
int LevelOfByte(unsigned char byte) { return Level(byte * 0.0039); }

// The kind of a colour by its three levels; 0 when none matches.
int ColourKind(int r, int g, int b) {
  struct Row {
    int kind, r, g, b;
  };
  // Rows hold only levels 0 and 1, so a component at exactly one half (level -1) matches no row;
  // for example levels (1, 0, 1) give kBodyMagenta.
  static const Row kRows[] = {{kBodyRed, 1, 0, 0},     {kBodyBlue, 0, 0, 1},  {kBodyMagenta, 1, 0, 1},
                              {kBodyCyan, 0, 1, 1},    {kBodyGreen, 0, 1, 0}, {kBodyYellow, 1, 1, 0}};
  for (const Row& row : kRows)
    if (row.r == r && row.g == g && row.b == b) return row.kind;
  return 0;
}

// Recurses through nested groups, passing each child the product of the matrices above it; meshes
// get both that matrix and its inverse, and other object types are passed over. It answers false
// only when adding an entry fails.
bool CollectBelow(MGroupObj* group, const MatrixRecord& above, BoundMeshArray& out) {
  for (int i = 0; i < group->GetChildCount(); ++i) {
    MObject* child = group->ChildAt(i);
    MatrixRecord own, composed;
    child->GetMatrix(own);
    MUtilMultiply(above, own, composed);  // the child's matrix, then the groups above it
    const int type = child->GetType();
    if (type == kObjectGroup) {
      if (!CollectBelow(static_cast<MGroupObj*>(child), composed, out)) return false;
    } else if (type == kObjectMesh) {
      BoundMesh entry;
      entry.mesh = static_cast<MMeshObj*>(child);
      entry.toParent = composed;
      entry.toParent.flag = 0;
      MUtilInvert(entry.toParent, entry.fromParent);
      entry.fromParent.flag = 0;
      if (!out.Add(entry)) return false;
    }
  }
  return true;
}

}  // namespace

// A colour matching no row gives 0, so asking for kind 0 is refused outright rather than matching
// every unmarked line.
bool BodyLineHasColourKind(const MLine* line, int kind) {
  return kind != 0 && ColourKind(LevelOfByte(line->colourR), LevelOfByte(line->colourG), LevelOfByte(line->colourB)) ==
                          kind;
}

bool BodyVertexHasColourKind(const MVertex* vertex, int kind) {
  // The walk is stopped by the first line of the asked kind, so a vertex counts as of that kind
  // when any one of its lines is.
  return !ForEachLineAround(vertex, [&](MLine* line) { return !BodyLineHasColourKind(line, kind); });
}

bool BodyLineIsPickable(const MLine* line) { return (line->flags & kLineHidden) == 0 && line->group != nullptr; }

bool BodyVertexHasPickableLine(const MVertex* vertex) {
  return !ForEachLineAround(vertex, [&](MLine* line) { return !BodyLineIsPickable(line); });
}

bool MBoneObj::CollectBoundMeshes(BoundMeshArray& out) {
  MGroupObj* group = GetParent();
  // A figure with no parent has nothing bound: success with an empty list.
  if (group == nullptr) return true;
  MatrixRecord identity;
  MUtilIdentity(identity);
  if (!CollectBelow(group, identity, out)) {
    // CollectBelow fails only when an entry cannot be added, so the failure is recorded as lack of
    // memory.
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  return true;
}

void MBoneObj::CountRigElements(int& boneCount, int& boundCount) {
  boneCount = lines.Length();
  boundCount = 0;
  if (MGroupObj* group = GetParent()) CountBoundVertices(group, boundCount);
}

void MBoneObj::CountBoundVertices(MGroupObj* group, int& total) {
  for (int i = 0; i < group->GetChildCount(); ++i) {
    MObject* child = group->ChildAt(i);
    switch (child->GetType()) {
      case kObjectGroup:
        CountBoundVertices(static_cast<MGroupObj*>(child), total);
        break;
      case kObjectMesh:
        // Bone objects are skipped here as in CollectBelow's callers, so this walk counts the same
        // vertices, in the same mesh and vertex order, that NumberBodyVertices numbers and that
        // RigFitsBody compares against the rest and skin arrays.
        if (!child->IsBoneObject()) total += static_cast<MMeshObj*>(child)->GetVertexList().Length();
        break;
      default:  // the floor grid and empty objects hold no vertices
        break;
    }
  }
}

void MBoneObj::ToRestSpace(const BoundMesh& mesh, const PointRecord& p, PointRecord& out) {
  MatrixRecord inverse;
  GetInverseMatrix(inverse);
  PointRecord q;
  MUtilTransformPoint(inverse, p, q);
  MUtilTransformPoint(mesh.toParent, q, out);
}

void MBoneObj::FromRestSpace(const BoundMesh& mesh, const PointRecord& p, PointRecord& out) {
  MatrixRecord own;
  GetMatrix(own);
  PointRecord q;
  MUtilTransformPoint(mesh.fromParent, p, q);
  MUtilTransformPoint(own, q, out);
}

// For each morphed mesh the vertices are moved to their rest positions, normals are rebuilt there,
// and the present positions are put back, whether or not rebuilding succeeded.
bool MBoneObj::UpdateMorphedNormalsAtRest() {
  BoundMeshArray meshes;
  if (!CollectBoundMeshes(meshes)) return false;
  const bool fits = RigFitsBody();
  EngArray<PointRecord> kept;
  int k = 0;
  for (int m = 0; m < meshes.count; ++m) {
    MMeshObj* mesh = meshes[m].mesh;
    if (mesh->IsBoneObject()) continue;
    // k runs over the vertices of every bound mesh, morphed or not, so `first` is that mesh's
    // offset into the rest array, in the numbering order.
    const int first = k;
    for (MVertex* v : mesh->GetVertexList()) (void)v, ++k;
    if (!mesh->HasMorphs()) continue;
    // Without a rig that fits, the present shape is all there is.
    if (!fits) {
      if (!mesh->UpdateVertexNormalsByFaceTable()) return false;
      continue;
    }
    kept.count = 0;
    int i = first;
    for (MVertex* v : mesh->GetVertexList()) {
      if (!kept.Add(v->position)) {
        EngRecordFailure(kEngReasonOutOfMemory);
        return false;
      }
      FromRestSpace(meshes[m], (*restPositions)[i++], v->position);
    }
    const bool shaded = mesh->UpdateVertexNormalsByFaceTable();
    i = 0;
    for (MVertex* v : mesh->GetVertexList()) v->position = kept[i++];
    if (!shaded) return false;
  }
  return true;
}

void MBoneObj::GetRestMatrices(const BoundMesh& mesh, MatrixRecord& toRest, MatrixRecord& fromRest) {
  MatrixRecord own, inverse;
  GetMatrix(own);
  GetInverseMatrix(inverse);
  MUtilMultiply(mesh.toParent, inverse, toRest);  // the figure's inverse acts first, as in ToRestSpace
  // fromRest applies the mesh's inverse and then the figure's matrix, the reverse of toRest,
  // matching FromRestSpace.
  MUtilMultiply(own, mesh.fromParent, fromRest);
  toRest.flag = 0;
  fromRest.flag = 0;
}

bool MBoneObj::RigFitsBody() {
  if (bones == nullptr || restPositions == nullptr || skinRecords == nullptr) return false;
  int boneCount = 0, boundCount = 0;
  CountRigElements(boneCount, boundCount);
  // All three counts must agree: with 120 bound vertices, 120 rest positions and 120 skin records
  // it fits, but one vertex added since gives 121 and the rig no longer fits.
  return boneCount == bones->count && boundCount == restPositions->count && boundCount == skinRecords->count;
}

int MBoneObj::GetFaceColourClass(const MFace* face) const {
  // Face colours are read from the shader's diffuse components directly, with no byte scaling; a
  // face without a shader has class -1.
  if (face->shader == nullptr) return -1;
  const PointRecord& c = face->shader->diffuseColor;
  switch (ColourKind(Level(c.x), Level(c.y), Level(c.z))) {
    case kBodyRed: return kFaceRed;
    case kBodyBlue: return kFaceBlue;
    case kBodyMagenta: return kFaceMagenta;
    case kBodyCyan: return kFaceCyan;
    case kBodyGreen: return kFaceGreen;
    case kBodyYellow: return kFaceYellow;
    default: return -1;
  }
}

// Stores each face's class in workValue, which IsFaceOfClass reads back, so this must run first
// and nothing may reuse workValue between them.
void MBoneObj::ClassifyBodyFaces() {
  BoundMeshArray meshes;
  if (!CollectBoundMeshes(meshes)) return;
  for (int m = 0; m < meshes.count; ++m) {
    if (meshes[m].mesh->IsBoneObject()) continue;
    for (MFace* face : meshes[m].mesh->GetFaceList()) face->workValue = GetFaceColourClass(face);
  }
}

bool MBoneObj::IsFaceOfClass(const MFace* face, int faceClass) const { return face->workValue == faceClass; }

void MBoneObj::NumberBodyVertices() {
  BoundMeshArray meshes;
  if (!CollectBoundMeshes(meshes)) return;
  int k = 0;
  for (int m = 0; m < meshes.count; ++m) {
    if (meshes[m].mesh->IsBoneObject()) continue;
    // Numbers start at 1, so a vertex numbered k finds its rest position and skin record at index
    // k - 1; a vertex with number 0 has none.
    for (MVertex* v : meshes[m].mesh->GetVertexList()) v->faceS = ++k;
  }
}

namespace {

// The array index a bound vertex's number names, or -1.
int NumberIndex(const MVertex* vertex, int count) {
  const double number = vertex->faceS;
  // The negated test also refuses a number that is not a number at all; with 120 entries, 3 gives
  // index 2 and 121 gives -1.
  if (!(number >= 1.0) || number > count) return -1;
  return static_cast<int>(number) - 1;
}

}  // namespace

PointRecord& MBoneObj::GetRestPosition(PointRecord& out, const MVertex* vertex) {
  const int i = restPositions != nullptr ? NumberIndex(vertex, restPositions->count) : -1;
  // A vertex without a rest entry gets the origin, which callers cannot tell from a true rest
  // position there.
  out = i >= 0 ? (*restPositions)[i] : PointRecord{0, 0, 0};
  return out;
}

SkinRecord* MBoneObj::GetSkinRecordOfVertex(const MVertex* vertex) {
  const int i = skinRecords != nullptr ? NumberIndex(vertex, skinRecords->count) : -1;
  return i >= 0 ? &(*skinRecords)[i] : nullptr;
}

void MBoneObj::SetRestPosition(const MVertex* vertex, const PointRecord& point) {
  const int i = restPositions != nullptr ? NumberIndex(vertex, restPositions->count) : -1;
  // A vertex whose number names no entry is left without one and the point is dropped.
  if (i >= 0) (*restPositions)[i] = point;
}

}  // namespace engine
