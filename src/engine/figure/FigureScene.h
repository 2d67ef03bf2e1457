#pragma once
// How figures and the scene document reach each other while neither's code
// knows the other's class:
// - the scene asks figures through FigureSceneServices, which the figure
//   part installs at engine start-up (InstallFigureObjectServices); until it
//   does, no figure is skin-bound and nothing is re-deformed
//   (engine/scene/SceneFigures.h answers for the scene);
// - figures ask the scene through SceneServicesForFigures, which every scene
//   document installs as it is made (engine/scene/SceneFigures.cpp), so a
//   figure handed a scene always finds them.
#include "engine/core/EngArrays.h"
#include "engine/core/MObject.h"

namespace engine {

class MDocObj;

// ---- what the scene asks of figures: FigureScene.cpp ---------------------------

struct FigureSceneServices {
  // Whether the figure's skin is bound to its skeleton.
  bool (*isSkinBound)(MObject* figure) = nullptr;
  // After the figure's vertices moved: the bone matrices are computed again
  // and the skin and bound objects deformed again.
  void (*updateAfterVertexMove)(MObject* figure) = nullptr;
  // After reading: a rig that does not fit the figure's body goes unbound;
  // whether it did.
  bool (*unbindUnfittingRig)(MObject* figure) = nullptr;
};

// Installs the services (a default-constructed record takes them away).
void SetFigureSceneServices(const FigureSceneServices& services);
// The services installed (a record of null functions before any).
const FigureSceneServices& InstalledFigureSceneServices();

// ---- what figures ask of the scene: FigureScene.cpp -------------------------------

struct SceneServicesForFigures {
  // Appends the meshes of the whole scene, depth first in child order.
  void (*collectMeshes)(MDocObj* scene, PtrArray& out) = nullptr;
  // Appends every morph target of the scene in list order; false with out
  // of memory recorded (what was appended stays).
  bool (*collectMorphTargets)(MDocObj* scene, PtrArray& out) = nullptr;
};

// Installs the services (a default-constructed record takes them away).
void SetSceneServicesForFigures(const SceneServicesForFigures& services);

// The installed services; without them a scene has no meshes and no morph
// targets.
void FigureSceneCollectMeshes(MDocObj* scene, PtrArray& out);
bool FigureSceneCollectMorphTargets(MDocObj* scene, PtrArray& out);

}  // namespace engine
