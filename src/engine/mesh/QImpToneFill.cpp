// The render interface's default tone fill is the mesh's: it lives here,
// beside the tone cutting, so that the interface itself needs nothing above
// the core.
#include "engine/core/QImp.h"
#include "engine/mesh/MeshToneFill.h"

namespace engine {

void QImp::FillToneBands(int count, const double* points, const double* normals, bool textured,
                         const float* textureCoords, const float* colour, double eyeX, double eyeY, double eyeZ,
                         MShader* material, int* indices) {
  MeshFillToneBands(count, points, normals, textured, textureCoords, colour, eyeX, eyeY, eyeZ, material, indices);
}

}  // namespace engine
