/*
 * Passes the scene's questions about figures to the service table the figure part installs,
 * answering false or doing nothing when the object is null, is not a bone object, or the needed
 * service is not installed. InstallSceneServicesForFigures fills the other direction, pointing the
 * figures' mesh and morph-target requests at the scene document.
 */
#include "engine/scene/SceneFigures.h"

#include "engine/scene/MDocObj.h"

namespace engine {

bool SceneFigureIsSkinBound(MObject* object) {
  const FigureSceneServices& services = InstalledFigureSceneServices();
  if (object == nullptr || !object->IsBoneObject() || services.isSkinBound == nullptr) return false;
  return services.isSkinBound(object);
}

void SceneFigureFollowVertices(MObject* object) {
  const FigureSceneServices& services = InstalledFigureSceneServices();
  // The skin-bound check already rejects null and non-bone objects, so only the update hook is
  // checked here.
  if (!SceneFigureIsSkinBound(object) || services.updateAfterVertexMove == nullptr) return;
  services.updateAfterVertexMove(object);
}

bool SceneFigureUnbindUnfittingRig(MObject* object) {
  const FigureSceneServices& services = InstalledFigureSceneServices();
  if (object == nullptr || !object->IsBoneObject() || services.unbindUnfittingRig == nullptr) return false;
  return services.unbindUnfittingRig(object);
}

// ---- what figures ask of the scene ------------------------------------------------

namespace {

// The scene is passed as its own root, so the meshes come from the whole scene.
void CollectMeshesOfScene(MDocObj* scene, PtrArray& out) { scene->CollectMeshes(scene, out); }

bool CollectSceneMorphTargets(MDocObj* scene, PtrArray& out) { return scene->CollectMorphTargets(out); }

}  // namespace

void InstallSceneServicesForFigures() {
  SceneServicesForFigures services;
  services.collectMeshes = CollectMeshesOfScene;
  services.collectMorphTargets = CollectSceneMorphTargets;
  SetSceneServicesForFigures(services);
}

}  // namespace engine
