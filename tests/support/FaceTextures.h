#pragma once
// A figure's face dressed as the library's persons dress theirs: the faces
// of the face morph wear a patterned texture, and the scene holds the
// morph's expression targets "skinbase_normal", "eyebase_normal" and
// "eyebase_laugh", each with a patterned texture of its own whose alpha is
// not all opaque. The paint bucket recolours such a face through the
// targets' textures. Built on the standard figure, which has the face
// morph but no textures.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/core/EngRuntime.h"
#include "engine/core/RgbaImageRecord.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MMorph.h"
#include "engine/mesh/MShader.h"
#include "engine/mesh/MVertex.h"
#include "engine/scene/MDocObj.h"

namespace testsupport {

inline constexpr const char* kFaceTextureTargets[] = {"skinbase_normal", "eyebase_normal", "eyebase_laugh"};

// A 64 × 64 texture (a size the renderer takes as it is) in two colours
// (0x00BBGGRR) by checker of 16-pixel cells; alpha 255 in the first band
// of 16 rows, `alpha` in the next, and so on.
inline void SetCheckerTexture(engine::MShader& shader, std::uint32_t rgbA, std::uint32_t rgbB, unsigned char alpha) {
  constexpr int kSide = 64, kCell = 16;
  std::vector<unsigned char> pixels(kSide * kSide * 4);
  engine::RgbaImageRecord image{kSide, kSide, pixels.data()};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const std::uint32_t rgb = (x / kCell + y / kCell) % 2 == 0 ? rgbA : rgbB;
      unsigned char* p = image.Pixel(x, y);
      p[0] = static_cast<unsigned char>(rgb & 0xFF);
      p[1] = static_cast<unsigned char>((rgb >> 8) & 0xFF);
      p[2] = static_cast<unsigned char>((rgb >> 16) & 0xFF);
      p[3] = (y / kCell) % 2 == 0 ? 255 : alpha;
    }
  shader.SetTexture(image);
}

// Texture coordinates for every textured face of the mesh, from its
// corners' places seen along z: the two halves of a quad agree where they
// meet, as in a mesh a modeller textured (the reader lines them up
// otherwise).
inline void ProjectTextureCoordinates(engine::MMeshObj& mesh) {
  for (engine::MFace* face : mesh.GetFaceList()) {
    if (!face->IsTextured()) continue;
    engine::MVertex* corners[3];
    face->GetVertices(corners);
    const auto& a = corners[0]->position;
    const auto& b = corners[1]->position;
    const auto& c = corners[2]->position;
    face->SetUVs(a.x, a.y, b.x, b.y, c.x, c.y);
  }
}

// Gives the material of the mesh a texture (SetCheckerTexture) and its
// faces texture coordinates.
inline void TextureMaterial(engine::MMeshObj& mesh, engine::MShader& material, std::uint32_t rgbA, std::uint32_t rgbB,
                            unsigned char alpha) {
  SetCheckerTexture(material, rgbA, rgbB, alpha);
  for (engine::MFace* face : mesh.GetFaceList())
    if (face->shader == &material) face->SetShader(&material);
  ProjectTextureCoordinates(mesh);
}

// The scene's mesh carrying the face morph, and the morph; null when none.
inline engine::MMeshObj* FaceMesh(engine::MDocObj& scene, engine::MMorph** morph = nullptr) {
  for (int i = 0; engine::MMeshObj* mesh = scene.GetMeshAt(i); ++i)
    if (engine::MMorph* found = mesh->FindMorphByName("/tamarik/human/face/")) {
      if (morph != nullptr) *morph = found;
      return mesh;
    }
  return nullptr;
}

// Dresses the face of the scene's figure; false when it has no face morph
// or the engine failed.
inline bool GiveFaceExpressionTextures(engine::MDocObj& scene) {
  engine::MMorph* morph = nullptr;
  engine::MMeshObj* mesh = FaceMesh(scene, &morph);
  if (mesh == nullptr) return false;
  engine::MShader base;
  base.SetDefaults(nullptr);
  SetCheckerTexture(base, 0x80A0F0, 0x6080D0, 255);
  morph->CreateOwnShader(&base);
  mesh->ApplyShaderToMorphFaces(morph->name, &base);
  ProjectTextureCoordinates(*mesh);
  const std::uint32_t patterns[][2] = {{0x90B0FF, 0x7090E0}, {0xFFFFFF, 0x202020}, {0xF0F0F0, 0x403010}};
  // First in the scene's list, in their order, as a person's file holds
  // them: the skin, which weighs fully, dresses the faces before the rest.
  for (std::size_t k = std::size(kFaceTextureTargets); k-- > 0;) {
    const std::size_t i = k;
    auto* target = new (std::nothrow) engine::MMorphTgt();
    if (target == nullptr) return false;
    target->SetGroupName(morph->name);
    target->SetTargetName(kFaceTextureTargets[i]);
    target->SetVectorCount(morph->GetValue());
    engine::MShader texture;
    texture.SetDefaults(nullptr);
    SetCheckerTexture(texture, patterns[i][0], patterns[i][1], static_cast<unsigned char>(40 * (i + 1)));
    target->CreateOwnShader(&texture);
    // The skin shows: its target weighs fully.
    target->SetWeight(i == 0 ? 1.0 : 0.0);
    scene.morphTargets->InsertAfter(nullptr, target);
  }
  scene.RenumberMorphIndices();
  return engine::EngContext().failState == engine::kEngFailNone;
}

// A face of the face morph (its index in the mesh's face list), or -1.
inline int FaceOfFaceMorph(engine::MMeshObj& mesh) {
  int index = 0;
  for (engine::MFace* face : mesh.GetFaceList()) {
    if (mesh.FindFaceMorphForFace(face) != nullptr) return index;
    ++index;
  }
  return -1;
}

}  // namespace testsupport
