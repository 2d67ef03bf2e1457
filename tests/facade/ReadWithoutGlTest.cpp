// Reading a scene asks nothing of GL, in a process of its own (the drawing
// library is loaded once per process): a read-only figure opens and merges
// a scene whose texture GL would fit to other sides, and the drawing
// library is never loaded. The texture keeps the sides it was stored with
// until it is drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "StandardScene.h"
#include "engine/core/EngRuntime.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MShader.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibEngine.h"
#include "facade/KxLibR.h"
#include "meshkit/MeshFixtures.h"
#include "platform/files/TempFiles.h"
#include "platform/gl/GlLibrary.h"

namespace {

// The sides of the first texture of the scene's meshes.
std::pair<int, int> FirstTextureSides(engine::MDocObj& scene) {
  for (int i = 0; i < scene.GetChildCount(); ++i) {
    auto* mesh = dynamic_cast<engine::MMeshObj*>(scene.ChildAt(i));
    if (mesh == nullptr) continue;
    for (engine::MShader* shader : mesh->GetShaderList())
      if (shader->texture.pixels != nullptr) return {shader->texture.width, shader->texture.height};
  }
  return {0, 0};
}

TEST(ReadWithoutGl, AReadOnlyFigureReadsATextureGlWouldFitWithoutLoadingGl) {
  facade::KxLibInitEngine();
  std::string folder;
  ASSERT_TRUE(platform::MakeTempFolder("readwithoutgl", folder));
  const std::string path = folder + "/textured.Z4T";
  {
    meshkit::MeshFixture cube = meshkit::MakeCube();
    meshkit::GiveTexture(cube, 3, 5);  // no side a power of two
    auto scene = std::make_unique<engine::MDocObj>();
    ASSERT_TRUE(standardscene::AddToScene(*scene, cube.mesh.release()));
    facade::KxLibR writer(facade::ViewMode::kReadOnly);
    writer.SetScene(std::move(scene));
    ASSERT_EQ(writer.SaveWithOptions(path, facade::kSaveCompressed, nullptr, {}), facade::kFacadeOk);
  }
  ASSERT_FALSE(platform::OsMesaLoaded()) << "nothing before the read loaded it";

  facade::KxLibR reader(facade::ViewMode::kReadOnly);
  ASSERT_EQ(reader.Open(path), facade::kFacadeOk);
  EXPECT_EQ(FirstTextureSides(*reader.GetScene()), std::make_pair(3, 5)) << "as stored";
  ASSERT_EQ(reader.MergeFile(path), facade::kFacadeOk);
  EXPECT_FALSE(platform::OsMesaLoaded());
  EXPECT_EQ(engine::EngContext().failState, engine::kEngFailNone);

  std::filesystem::remove_all(folder);
  facade::KxLibExitEngine();
}

}  // namespace
