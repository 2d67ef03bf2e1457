/*
 * Holds the services that figures and the scene document offer each other in one function-local
 * static, made on first use; each setter replaces a whole record that later calls read.
 */
#include "engine/figure/FigureScene.h"

namespace engine {
namespace {

// Both directions' services, installed once for the process.
struct InstalledServices {
  FigureSceneServices figures;
  SceneServicesForFigures scene;
};

InstalledServices& Installed() {
  static InstalledServices services;
  return services;
}

}  // namespace

void SetFigureSceneServices(const FigureSceneServices& services) { Installed().figures = services; }

const FigureSceneServices& InstalledFigureSceneServices() { return Installed().figures; }

void SetSceneServicesForFigures(const SceneServicesForFigures& services) { Installed().scene = services; }

void FigureSceneCollectMeshes(MDocObj* scene, PtrArray& out) {
  const SceneServicesForFigures& services = Installed().scene;
  if (services.collectMeshes != nullptr) services.collectMeshes(scene, out);
}

bool FigureSceneCollectMorphTargets(MDocObj* scene, PtrArray& out) {
  const SceneServicesForFigures& services = Installed().scene;
  // A missing function counts as success: nothing is appended and no out-of-memory failure is
  // reported.
  return services.collectMorphTargets == nullptr || services.collectMorphTargets(scene, out);
}

}  // namespace engine
