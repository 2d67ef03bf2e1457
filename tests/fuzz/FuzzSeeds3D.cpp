// Seeds of the 3D side's targets, written with the engine's and the figure
// facade's own writers on the small scenes of FuzzScenes and the standard
// figure's poses.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzScenes.h"
#include "FuzzSeeds.h"
#include "PageTestSupport.h"
#include "StandardAnimations.h"
#include "StandardFigure.h"
#include "StandardScene.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/figure/MPose.h"
#include "engine/mesh/MMorph.h"
#include "facade/KxLibEngine.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "meshkit/MeshFixtures.h"
#include "page/PageFile.h"
#include "page/SDoc.h"
#include "page/SFig3D.h"

namespace fuzzseeds {

namespace {

namespace fs = std::filesystem;

std::string Folder(const std::string& root, const char* target) {
  const std::string folder = root + "/" + target;
  fs::create_directories(folder);
  return folder;
}

bool Failed() { return engine::EngContext().failState != engine::kEngFailNone; }

// The chain scene with its animation; null when the engine failed.
std::unique_ptr<engine::MDocObj> AnimatedChainScene() {
  facade::KxLibInitEngine();
  std::unique_ptr<engine::MDocObj> scene = fuzzscenes::MakeChainScene();
  if (!scene) return nullptr;
  auto* group = static_cast<engine::MGroupObj*>(scene->ChildAt(1));
  if (!fuzzscenes::RecordChainAnimation(*scene, *group)) return nullptr;
  return scene;
}

// A scene of meshes on two named layers, one mirrored, with a textured
// tube whose morph's target the scene keeps.
std::unique_ptr<engine::MDocObj> LayeredMeshScene() {
  auto scene = std::make_unique<engine::MDocObj>();
  meshkit::MeshFixture tetra = meshkit::MakeTetra();
  meshkit::MeshFixture tube = meshkit::MakeSeamTube(4, 2);
  meshkit::GiveTexture(tube);
  std::unique_ptr<engine::MMorphTgt> target = meshkit::MakeMorph(tube, {0, 1, 2}, "目");
  engine::MObject* tubeObject = tube.mesh.release();
  if (!standardscene::AddToScene(*scene, tetra.mesh.release()) || !standardscene::AddToScene(*scene, tubeObject))
    return nullptr;
  const int layer = scene->AddLayer(0);
  if (layer < 0) return nullptr;
  scene->SetLayerName(0, "背景");
  scene->SetLayerName(layer, "人物");
  scene->SetLayerFlag(layer, engine::kLayerMirror, 1, false);
  tubeObject->SetLayer(layer);
  scene->InsertMorphTarget(target.release(), "");
  return Failed() ? nullptr : std::move(scene);
}

// The scene's record and its layer-name block, as a scene file holds them
// around the view list.
bool WriteSceneRecordSeed(const std::string& path, int versionIndex, int version, engine::MDocObj& scene) {
  engine::EngContext().formatVersion = version;
  return WriteRecordSeed(path, versionIndex, [&](engine::QFile& out) {
    scene.WriteTo(out);
    if (version < -1) scene.WriteLayerRecords(out);
  });
}

// A plain scene file of the kind (-1 to -99), written as the package's
// scene member is: kind, scene record, view list, layer-name block.
bool WritePlainSceneFile(const std::string& path, int kind, facade::KxLibR& figure) {
  engine::EngContext().formatVersion = kind;
  figure.GetScene()->SelectAll(false);
  try {
    engine::QFile out(path, platform::File::Mode::kCreateWrite);
    out.WriteInt(kind);
    figure.GetScene()->WriteTo(out);
    if (kind < -1) {
      figure.GetView().WriteViewList(out);
      figure.GetScene()->WriteLayerRecords(out);
    }
    out.FlushAndClose();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seeds: %s: %s\n", path.c_str(), e.what());
    return false;
  }
  return !Failed();
}

// A read-only figure holding the scene with a picture of 160 × 200,
// supersampled twice.
std::unique_ptr<facade::KxLibR> FigureOfScene(std::unique_ptr<engine::MDocObj> scene) {
  if (!scene) return nullptr;
  auto figure = std::make_unique<facade::KxLibR>(facade::ViewMode::kReadOnly);
  figure->SetScene(std::move(scene));
  figure->GetView().SetOutputSize(160, 200, 2, 1.0);
  figure->GetView().SetBackgroundColor(0x00C08040);
  return figure;
}

}  // namespace

bool WriteSceneSeeds(const std::string& root) {
  const std::string folder = Folder(root, "scene_record");
  std::unique_ptr<engine::MDocObj> chain = AnimatedChainScene();
  std::unique_ptr<engine::MDocObj> layered = LayeredMeshScene();
  if (!chain || !layered) return false;
  static constexpr int kVersions[] = {-1, -2, -5, -101};
  for (int i = 0; i < 4; ++i) {
    const std::string suffix = "_v" + std::to_string(i);
    if (!WriteSceneRecordSeed(folder + "/chain" + suffix, i, kVersions[i], *chain) ||
        !WriteSceneRecordSeed(folder + "/layers" + suffix, i, kVersions[i], *layered))
      return false;
  }
  return true;
}

bool WriteFigureSeeds(const std::string& root) {
  const std::string folder = Folder(root, "figure_records");
  facade::KxLibInitEngine();
  // Object records under -5 (selector 0) and -1 (selector 3).
  std::unique_ptr<engine::MGroupObj> chain = fuzzscenes::MakeChainFigure();
  if (!chain) return false;
  for (const int selector : {0, 3}) {
    engine::EngContext().formatVersion = selector == 0 ? -5 : -1;
    int counter = 0;
    chain->AssignIndex(counter);
    if (!WriteRecordSeed(folder + "/chain_" + std::to_string(selector), selector,
                         [&](engine::QFile& out) { chain->WriteTo(out); }))
      return false;
  }
  // Pose files: the standard poses, and the chain's pose with pins, a
  // length ratio per bone and an offset (selector 1); those additions alone
  // (selector 2).
  auto writePose = [&](const std::string& name, engine::MPose& pose) {
    int size = 0;
    pose.WriteTo(nullptr, &size, 0, nullptr);
    return WriteRecordSeed(folder + "/" + name, 1, [&](engine::QFile& out) { pose.WriteTo(&out, nullptr, size, nullptr); });
  };
  std::unique_ptr<engine::MGroupObj> standard = standardfigure::BuildStandardFigure();
  if (!standard) return false;
  for (const std::string& name : standardfigure::StandardPoseNames()) {
    engine::MPose pose;
    if (!standardfigure::MakeStandardPose(*standardfigure::FigureOf(*standard), name, pose) ||
        !writePose("pose_" + name, pose))
      return false;
  }
  engine::MBoneObj* figure = fuzzscenes::FigureOf(*chain);
  standardfigure::TurnBone(*figure, 1, 0, {0, 0, 1}, 30);
  engine::MPose pinned;
  figure->GetPose(pinned);
  engine::MAddPose& additions = pinned.addPose;
  additions.SetEnabled(true);
  additions.AddEntry(-1, 0, 0);
  additions.AddEntry(2, 1, 1);
  additions.SetOffset(1, 2, {0.1, 0, -0.2});
  additions.ResizeRatioList(2);
  if (Failed() || !writePose("pose_pinned", pinned)) return false;
  int size = 0;
  additions.WriteTo(nullptr, &size, 0, nullptr);
  return WriteRecordSeed(folder + "/additions", 2,
                         [&](engine::QFile& out) { additions.WriteTo(&out, nullptr, size, nullptr); });
}

bool WriteAnimationSeeds(const std::string& root) {
  const std::string folder = Folder(root, "animations");
  std::unique_ptr<engine::MDocObj> scene = AnimatedChainScene();
  if (!scene) return false;
  engine::EngContext().formatVersion = -101;
  // The animation list (selector 0) of a scene laid out as the target's.
  if (!WriteRecordSeed(folder + "/list", 0, [&](engine::QFile& out) { scene->WriteAnimList(out, nullptr); }))
    return false;
  // The figure group's track block (selector 1) and its animation file (2).
  scene->SelectAll(false);
  scene->ChildAt(1)->Select(true);
  if (!WriteRecordSeed(folder + "/member", 1, [&](engine::QFile& out) { scene->WriteSelectedAnimation(out); }))
    return false;
  const std::string file = folder + "/file.z4e";
  if (!standardfigure::WriteAnimationFile(*scene, file)) return false;
  WriteAll(folder + "/file", std::string(1, '\2') + ReadAll(file));
  fs::remove(file);
  return true;
}

bool WriteViewListSeeds(const std::string& root) {
  const std::string folder = Folder(root, "view_list");
  std::unique_ptr<facade::KxLibR> figure = FigureOfScene(fuzzscenes::MakeChainScene());
  if (!figure) return false;
  static constexpr int kVersions[] = {-2, -5, -101};
  for (int i = 0; i < 3; ++i) {
    engine::EngContext().formatVersion = kVersions[i];
    if (!WriteRecordSeed(folder + "/views_v" + std::to_string(i), i,
                         [&](engine::QFile& out) { figure->GetView().WriteViewList(out); }))
      return false;
  }
  // Views projecting in parallel (tested for a view along an axis) whose
  // angles lie far beyond a turn, within the rule for stored numbers (those
  // past it are regression inputs: the reader refuses them).
  struct FarAngles {
    const char* name;
    double yaw, pitch;
  };
  const FarAngles far[] = {
      {"views_parallel_yaw_1e11", 1e11, 0.0},
      {"views_parallel_pitch_minus_1e11", 0.0, -1e11},
  };
  figure->GetView().SetCameraSettings(0, 0, 0, 50, 0, 0, 0);
  engine::EngContext().formatVersion = kVersions[2];
  for (const FarAngles& angles : far) {
    figure->GetView().SetCameraAngles(angles.yaw, angles.pitch, 0);
    if (!WriteRecordSeed(folder + "/" + angles.name, 2,
                         [&](engine::QFile& out) { figure->GetView().WriteViewList(out); }))
      return false;
  }
  return true;
}

bool WritePageFigureSeeds(const std::string& root) {
  const std::string folder = Folder(root, "page_file");
  std::unique_ptr<facade::KxLibR> chain = FigureOfScene(AnimatedChainScene());
  std::unique_ptr<facade::KxLibR> layered = FigureOfScene(LayeredMeshScene());
  if (!chain || !layered) return false;
  page::SDoc doc;
  page::PropSCVal box;
  box.x = 120, box.y = 150, box.width = 160, box.height = 200;
  pagetest::AddShape(doc, std::make_unique<page::SFig3D>(std::move(chain)), -1, box);
  box.x = 320;
  pagetest::AddShape(doc, std::make_unique<page::SFig3D>(std::move(layered)), -1, box);
  return page::SaveSDoc(doc, folder + "/figures.Z4G") == 0;
}

bool WriteSceneOpenSeeds(const std::string& root) {
  const std::string folder = Folder(root, "scene_open");
  std::unique_ptr<facade::KxLibR> chain = FigureOfScene(AnimatedChainScene());
  std::unique_ptr<facade::KxLibR> layered = FigureOfScene(LayeredMeshScene());
  if (!chain || !layered) return false;
  // Packages as the page saves them, deflated and stored.
  if (chain->SaveWithOptions(folder + "/chain_deflated.Z4T", facade::kSaveCompressed, nullptr, "") != 0 ||
      chain->SaveWithOptions(folder + "/chain_stored.Z4T", 0, nullptr, "") != 0 ||
      layered->SaveWithOptions(folder + "/layers_stored.Z4T", 0, nullptr, "") != 0)
    return false;
  // Plain scene files: the old kind without the view list, and two newer.
  if (!WritePlainSceneFile(folder + "/chain_plain1.Z4T", -1, *chain) ||
      !WritePlainSceneFile(folder + "/chain_plain2.Z4T", -2, *chain) ||
      !WritePlainSceneFile(folder + "/layers_plain5.Z4T", -5, *layered))
    return false;
  // A view projecting in parallel whose yaw lies far beyond a turn, within
  // the rule for stored numbers.
  chain->GetView().SetCameraSettings(0, 0, 0, 50, 0, 0, 0);
  chain->GetView().SetCameraAngles(1e11, 0.5, 0);
  return WritePlainSceneFile(folder + "/chain_parallel_yaw_1e11.Z4T", -2, *chain);
}

}  // namespace fuzzseeds
