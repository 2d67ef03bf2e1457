#include "engine/figure/FigureScene.h"

namespace engine {
namespace {

FigureSceneServices& Services() {
  static FigureSceneServices services;
  return services;
}

}  // namespace

void SetFigureSceneServices(const FigureSceneServices& services) { Services() = services; }

const FigureSceneServices& InstalledFigureSceneServices() { return Services(); }

}  // namespace engine
