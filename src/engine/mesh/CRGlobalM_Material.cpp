// The store's current material is a mesh material: making it and applying
// it need the material's class, which belongs to the mesh.
#include <new>

#include "engine/core/CRGlobalM.h"
#include "engine/mesh/MShader.h"

namespace engine {

void CRGlobalM::ResetCurrentMaterial() {
  // Without memory for it there is no current material to apply; the rest
  // of the store still works.
  currentMaterial.Reset(new (std::nothrow) MShader(), [](MShader* material) { delete material; });
}

void CRGlobalM::SetCurrentShader(MMeshObj* mesh, MShader* shader) {
  if (currentMaterial) currentMaterial.Get()->AssignTo(shader);
  lastMesh = mesh;
  lastShader = shader;
}

}  // namespace engine
