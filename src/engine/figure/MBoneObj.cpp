/*
 * Handles a figure's life cycle. The constructor fully resets its pose additions and makes the two
 * carried matrices identity, and the destructor frees every owned array, the carried bytes, the
 * kept pose and a rebinding's step arrays. CopyTo copies the mesh, then the figure's own data, and
 * stops at the first recorded failure. The file also finds the first figure in an object tree and
 * installs the factory creator and the scene services.
 */
#include "engine/figure/MBoneObj.h"

#include <cstring>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MGroupObj.h"
#include "engine/core/ObjectFactory.h"
#include "engine/figure/FigureScene.h"

namespace engine {

MBoneObj::MBoneObj() {
  addPose.Reset(true);
  MUtilIdentity(extraMatrixA);
  MUtilIdentity(extraMatrixB);
  extraMatrixA.flag = 0;
  extraMatrixB.flag = 0;
}

MBoneObj::~MBoneObj() {
  DeleteFigureArray(skinRecords);
  DeleteFigureArray(restPositions);
  DeleteFigureArray(undoRestPositions);
  DeleteFigureArray(bones);
  for (PointArray*& shape : regionShapes) DeleteFigureArray(shape);
  EngFree(extraBytes);
  extraBytes = nullptr;
  // The kept pose is the figure's too: released with it.
  delete savedPose;
  savedPose = nullptr;
  DropStepArrays();
}

// DeleteFigureArray leaves each pointer null, so a second call frees nothing.
void MBoneObj::DropStepArrays() {
  DeleteFigureArray(stepRestPositions);
  DeleteFigureArray(stepUndoRestPositions);
  DeleteFigureArray(stepSkinRecords);
}

void MBoneObj::PairBonesWithLines() {
  // Pairing stops when either side runs out: extra lines get no bone, and extra bones keep
  // whatever line pointer they held.
  int i = 0;
  for (MLine* line : lines) {
    if (bones == nullptr || i >= bones->count) break;
    (*bones)[i++].line = line;
  }
}

namespace {

// Copies every element of `source` into a new array of capacity n / 2 + 2;
// null with out of memory recorded.
template <class A>
A* CopyArray(const A& source) {
  // The capacity n / 2 + 2 is only the starting size, and Add grows it: ten elements start in a
  // copy of capacity 7.
  A* copy = NewFigureArray<A>(source.count / 2 + 2);
  if (copy == nullptr) return nullptr;
  for (int i = 0; i < source.count; ++i) {
    if (!copy->Add(source[i])) {
      DeleteFigureArray(copy);
      return nullptr;
    }
  }
  return copy;
}

// The target's old array is freed only after the copy succeeded, so on failure the target keeps
// what it held.
template <class A>
bool ReplaceWithCopy(A*& target, const A& source) {
  A* copy = CopyArray(source);
  if (copy == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  DeleteFigureArray(target);
  target = copy;
  return true;
}

}  // namespace

void MBoneObj::CopyTo(MObject* target) {
  MMeshObj::CopyTo(target);
  if (EngContext().failState == kEngFailFailed) return;
  MBoneObj* figure = static_cast<MBoneObj*>(target);
  figure->rigKind = rigKind;
  // The target's undo flag starts equal to its current flag, just as its undo rest positions start
  // equal to its rest positions below.
  figure->skinBound = figure->undoSkinBound = skinBound;
  ENG_FATAL_IF(skinRecords == nullptr || restPositions == nullptr || bones == nullptr);
  if (!ReplaceWithCopy(figure->skinRecords, *skinRecords)) return;
  if (!ReplaceWithCopy(figure->restPositions, *restPositions)) return;
  if (!ReplaceWithCopy(figure->undoRestPositions, *restPositions)) return;
  if (!ReplaceWithCopy(figure->bones, *bones)) return;
  // Copied bone records carry the source's line pointers; this points them at the target's own
  // lines.
  figure->PairBonesWithLines();
  figure->addPose.CopyFrom(addPose);
  if (EngContext().failState == kEngFailFailed) return;
  unsigned char* bytes = nullptr;
  // With no carried bytes, the target's block becomes null; its old block is freed only once the
  // new one is ready.
  if (extraByteCount > 0) {
    bytes = static_cast<unsigned char*>(EngAlloc(static_cast<std::size_t>(extraByteCount)));
    if (bytes == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
    std::memcpy(bytes, extraBytes, static_cast<std::size_t>(extraByteCount));
  }
  EngFree(figure->extraBytes);
  figure->extraBytes = bytes;
  figure->extraByteCount = extraByteCount;
  figure->extraMatrices.RemoveAll();
  for (int i = 0; i < extraMatrices.count; ++i) {
    if (!figure->extraMatrices.Add(extraMatrices[i])) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  }
  figure->extraMatrixA = extraMatrixA;
  figure->extraMatrixB = extraMatrixB;
}

MObject* MBoneObj::Clone() { return FinishClone(new (std::nothrow) MBoneObj()); }

MBoneObj* FindBoneObj(MObject* object) {
  switch (object->GetType()) {
    case kObjectGroup:
    case kObjectScene: {
      MGroupObj* group = static_cast<MGroupObj*>(object);
      for (int i = 0; i < group->GetChildCount(); ++i)
        if (MBoneObj* found = FindBoneObj(group->ChildAt(i))) return found;
      return nullptr;
    }
    case kObjectMesh:
      return object->IsBoneObject() ? static_cast<MBoneObj*>(object) : nullptr;
    default:  // the floor grid, empty objects (a file may hold them anywhere)
      return nullptr;
  }
}

namespace {

MObject* NewFigure() { return new (std::nothrow) MBoneObj(); }

bool FigureIsSkinBound(MObject* figure) { return static_cast<MBoneObj*>(figure)->IsSkinBound(); }
bool FigureUnbindUnfittingRig(MObject* figure) { return static_cast<MBoneObj*>(figure)->UnbindUnfittingRig(); }

// After the scene moved a figure's joints: its bones and the bound meshes
// follow.
void FigureFollowVertices(MObject* object) {
  MBoneObj* figure = static_cast<MBoneObj*>(object);
  // Mode 1 stretches along each bone; the bound meshes are deformed only when building the
  // matrices recorded no failure.
  figure->UpdateBoneMatrices(1);
  if (EngContext().failState != kEngFailFailed) figure->DeformBoundObjects();
}

}  // namespace

// Each call replaces the whole figure services record installed for the scene.
void InstallFigureObjectServices() {
  RegisterObjectCreator(kObjectFigure, NewFigure);
  FigureSceneServices services;
  services.isSkinBound = FigureIsSkinBound;
  services.updateAfterVertexMove = FigureFollowVertices;
  services.unbindUnfittingRig = FigureUnbindUnfittingRig;
  SetFigureSceneServices(services);
}

}  // namespace engine
