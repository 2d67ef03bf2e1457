// FigureSnapshot: an object's pose values taken and put back bit for bit.
#include "facade/FigureSnapshot.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "engine/core/EngArrays.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MObject.h"
#include "engine/figure/MAddPose.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MMorph.h"
#include "engine/mesh/MVertex.h"
#include "engine/scene/MDocObj.h"

namespace facade {

namespace {

// How a face's corners are shaded. Corner normals are no part of the file:
// a face shape (a morph) applied recomputes them, and an undo that left
// them so would draw otherwise than before.
struct FaceCorners {
  unsigned char modes[3] = {0, 0, 0};
  bool hasBlock = false;
  engine::MFaceNormals block{};
};

}  // namespace

// A mesh is known by its place among the object's meshes, not by its
// address: reading the scene back from a saved copy (an undo of a library
// file) makes new meshes of the same shape in the same places.
struct FigureSnapshot::Mesh {
  std::vector<engine::PointRecord> positions;
  std::vector<engine::PointRecord> normals;
  std::vector<FaceCorners> faces;
  // The stored "anything selected" answers (-1 not yet known), which
  // posing clears.
  int selectionCaches[3] = {-1, -1, -1};
  // Figures only.
  std::vector<engine::BoneRecord> bones;
  // The skin's rest shape: showing a frame that shapes a face or hands
  // records it again from the moved vertices, a rounding off.
  std::vector<engine::PointRecord> rest;
  std::unique_ptr<engine::MAddPose> additions;
};

FigureSnapshot::FigureSnapshot() = default;
FigureSnapshot::~FigureSnapshot() = default;

std::unique_ptr<FigureSnapshot> FigureSnapshot::Take(engine::MDocObj& scene, engine::MObject* object) {
  if (object == nullptr) return nullptr;
  try {
    std::unique_ptr<FigureSnapshot> taken(new FigureSnapshot);
    object->GetMatrix(taken->matrix_);
    engine::PtrArray meshes;
    scene.CollectMeshes(object, meshes);
    if (engine::EngContext().failState != engine::kEngFailNone) return nullptr;
    for (int i = 0; i < meshes.count; ++i) {
      Mesh kept;
      auto* mesh = static_cast<engine::MMeshObj*>(meshes[i]);
      for (engine::MVertex* v : mesh->GetVertexList()) {
        kept.positions.push_back(v->position);
        kept.normals.push_back(v->normal);
      }
      for (engine::MFace* f : mesh->GetFaceList()) {
        FaceCorners corners;
        std::copy(std::begin(f->cornerModes), std::end(f->cornerModes), corners.modes);
        corners.hasBlock = f->normals != nullptr;
        if (corners.hasBlock) corners.block = *f->normals;
        kept.faces.push_back(corners);
      }
      kept.selectionCaches[0] = mesh->vertexSelectionCache;
      kept.selectionCaches[1] = mesh->lineSelectionCache;
      kept.selectionCaches[2] = mesh->faceSelectionCache;
      if (mesh->IsBoneObject()) {
        auto* figure = static_cast<engine::MBoneObj*>(mesh);
        for (int b = 0; figure->bones != nullptr && b < figure->bones->count; ++b)
          kept.bones.push_back((*figure->bones)[b]);
        for (int r = 0; figure->restPositions != nullptr && r < figure->restPositions->count; ++r)
          kept.rest.push_back((*figure->restPositions)[r]);
        kept.additions = std::make_unique<engine::MAddPose>();
        kept.additions->CopyFrom(figure->addPose);
        if (engine::EngContext().failState != engine::kEngFailNone) return nullptr;
      }
      taken->meshes_.push_back(std::move(kept));
    }
    if (scene.morphTargets.List() != nullptr)
      for (const engine::MMorphTgt* t = scene.morphTargets->First(); t != nullptr;
           t = static_cast<const engine::MMorphTgt*>(t->next))
        taken->targetWeights_.push_back({std::string(t->groupName) + '\n' + t->targetName, t->weight});
    return taken;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool FigureSnapshot::PutBack(engine::MDocObj& scene, engine::MObject* object) const {
  if (object == nullptr) return false;
  engine::PtrArray meshes;
  scene.CollectMeshes(object, meshes);
  if (meshes.count != static_cast<int>(meshes_.size())) return false;
  // Every mesh is checked before any value changes.
  for (int i = 0; i < meshes.count; ++i) {
    const Mesh& kept = meshes_[static_cast<std::size_t>(i)];
    auto* mesh = static_cast<engine::MMeshObj*>(meshes[i]);
    if (mesh->IsBoneObject() != (kept.additions != nullptr)) return false;
    std::size_t vertices = 0;
    for (engine::MVertex* v : mesh->GetVertexList()) {
      (void)v;
      ++vertices;
    }
    if (vertices != kept.positions.size()) return false;
    std::size_t faces = 0;
    for (engine::MFace* f : mesh->GetFaceList()) {
      (void)f;
      ++faces;
    }
    if (faces != kept.faces.size()) return false;
    if (kept.additions != nullptr) {
      auto* figure = static_cast<engine::MBoneObj*>(mesh);
      const int bones = figure->bones != nullptr ? figure->bones->count : 0;
      if (bones != static_cast<int>(kept.bones.size())) return false;
      const int rest = figure->restPositions != nullptr ? figure->restPositions->count : 0;
      if (rest != static_cast<int>(kept.rest.size())) return false;
    }
  }
  for (int i = 0; i < meshes.count; ++i) {
    const Mesh& kept = meshes_[static_cast<std::size_t>(i)];
    auto* mesh = static_cast<engine::MMeshObj*>(meshes[i]);
    std::size_t k = 0;
    for (engine::MVertex* v : mesh->GetVertexList()) {
      v->position = kept.positions[k];
      v->normal = kept.normals[k++];
    }
    mesh->NoteGeometryChanged();
    k = 0;
    for (engine::MFace* f : mesh->GetFaceList()) {
      const FaceCorners& corners = kept.faces[k++];
      std::copy(std::begin(corners.modes), std::end(corners.modes), f->cornerModes);
      // A block made since keeps its place; its corners read as none.
      if (f->normals != nullptr)
        *f->normals = corners.hasBlock ? corners.block : engine::MFaceNormals{{{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}};
    }
    if (kept.additions != nullptr) {
      auto* figure = static_cast<engine::MBoneObj*>(mesh);
      for (std::size_t b = 0; b < kept.bones.size(); ++b) {
        // The values only: the skeleton line a bone lies on is the live
        // mesh's. A scene read back from a saved copy has new lines, and
        // the kept address would name a line of the mesh that went.
        engine::BoneRecord& live = (*figure->bones)[static_cast<int>(b)];
        engine::BoneRecord values = kept.bones[b];
        values.line = live.line;
        std::copy(std::begin(live.bindWork), std::end(live.bindWork), values.bindWork);
        live = values;
      }
      for (std::size_t r = 0; r < kept.rest.size(); ++r) (*figure->restPositions)[static_cast<int>(r)] = kept.rest[r];
      figure->addPose.CopyFrom(*kept.additions);
    }
    mesh->MarkChanged();
    mesh->vertexSelectionCache = kept.selectionCaches[0];
    mesh->lineSelectionCache = kept.selectionCaches[1];
    mesh->faceSelectionCache = kept.selectionCaches[2];
  }
  // The weights only onto the targets they were taken from, in their order.
  engine::MMorphTgt* first = scene.morphTargets.List() != nullptr ? scene.morphTargets->First() : nullptr;
  std::size_t k = 0;
  engine::MMorphTgt* t = first;
  for (; t != nullptr && k < targetWeights_.size() &&
         targetWeights_[k].first == std::string(t->groupName) + '\n' + t->targetName;
       ++k)
    t = static_cast<engine::MMorphTgt*>(t->next);
  if (t == nullptr && k == targetWeights_.size()) {
    k = 0;
    for (t = first; t != nullptr; t = static_cast<engine::MMorphTgt*>(t->next)) t->weight = targetWeights_[k++].second;
  }
  object->SetMatrix(matrix_);
  return engine::EngContext().failState == engine::kEngFailNone;
}

}  // namespace facade
