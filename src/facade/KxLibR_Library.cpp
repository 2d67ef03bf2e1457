// KxLibR: library files on the figures. A human file takes a figure's
// place, turn, pose and animation; an item file is attached to the figure
// (the parts of an earlier item removed) and gets its hands; a saved copy
// of figures puts them back in place of what is there now.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "engine/core/CRGlobalM.h"
#include "engine/core/EngArrays.h"
#include "engine/core/MGroupObj.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/scene/AnimKeys.h"
#include "engine/scene/AnimList.h"
#include "engine/scene/MDocObj.h"
#include "facade/FacadeFiles.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "platform/files/TempFiles.h"
#include "platform/process/Clock.h"

namespace facade {

namespace {

// A human made by the person composer: not recorded as a library path.
constexpr const char* kTempHumanMarker = "tamarik_tmp_human";

bool IsItemFile(const std::string& path) {
  if (path.size() < 3) return false;
  const std::string tail = path.substr(path.size() - 3);
  return tail == "z4i" || tail == "Z4I";
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// The hands an item brings: its own ".z4n" beside it, else the library's
// default hands; empty when there are none.
std::string HandsFileOf(const std::string& itemPath, const std::string& libraryFolder) {
  const std::filesystem::path own = std::filesystem::path(itemPath).replace_extension(".z4n");
  if (FileExists(own.string())) return own.string();
  if (libraryFolder.empty()) return {};
  const std::string fallback = (std::filesystem::path(libraryFolder) / "DefaultHands.z4n").string();
  return FileExists(fallback) ? fallback : std::string();
}

// The pose transfer tells giver from receiver by selection time: the object
// selected next must get a later tick than the one selected before.
void WaitForNextTick() {
  const std::uint32_t start = platform::GetTickCount();
  while (platform::GetTickCount() == start) {
  }
}

// Selects the vertices of the tool group (every morph whose path holds it)
// in the meshes of the selected objects, which are deselected first.
void SelectToolGroupVertices(engine::MDocObj& scene) {
  engine::PtrArray meshes;
  scene.CollectSelectedMeshes(meshes);
  scene.SelectAll(false);
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<engine::MMeshObj*>(meshes[i]);
    for (engine::MMorph* morph : mesh->morphs)
      if (std::strstr(morph->name, detail::kItemVertexGroup) != nullptr) mesh->SelectMorphVertices(morph->name);
  }
}

// Narrows the selection to the figures on one of the two standard human
// skeletons. The engine's own narrowing knows only the first; the persons
// of this program's library are built on the second, and both take human
// files, poses and animations alike.
bool SelectHumanFigures(engine::MDocObj& scene) {
  engine::PtrArray meshes;
  scene.CollectSelectedMeshes(meshes);
  scene.SelectAll(false);
  bool any = false;
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<engine::MObject*>(meshes[i]);
    if (!mesh->IsBoneObject()) continue;
    auto* bones = static_cast<engine::MBoneObj*>(mesh);
    if (!bones->IsPoseCompatible(false) && !bones->IsPoseCompatible(true)) continue;
    if (engine::MObject* top = scene.GetTopLevelObject(mesh)) {
      top->Select(true);
      any = true;
    }
  }
  return any;
}

// Whether the scene's last top-level object is a figure's group.
bool EndsWithFigure(engine::MDocObj& scene) {
  const int count = scene.GetChildCount();
  if (count < 2) return false;
  engine::MObject* last = scene.ChildAt(count - 1);
  return last->GetType() == engine::kObjectGroup && static_cast<engine::MGroupObj*>(last)->HasBoneChild(true);
}

}  // namespace

int KxLibR::CollectFigureObjects(int objectIndex, engine::PtrArray& figures) {
  figures.count = 0;
  if (!scene_) return kFacadeFailed;
  if (objectIndex < 0)
    scene_->SelectAll(true);
  else
    scene_->SelectOnlyChild(objectIndex);
  if (!SelectHumanFigures(*scene_)) {
    scene_->SelectAll(false);
    return kFacadeFailed;
  }
  scene_->GetSelectedObjects(figures);
  if (TakeEngineFailure()) return kFacadeFailed;
  return 1;
}

int KxLibR::ApplyLibraryFile(const std::string& path, int objectIndex, std::string& savedCopy, bool saveCopy) {
  view_->SetImageValid(false, true);
  savedCopy.clear();
  engine::PtrArray figures;
  if (CollectFigureObjects(objectIndex, figures) < 0) return kFacadeFailed;
  // A file that cannot be read is refused before anything changes; the
  // file is read here once for every figure.
  MergeSource source;
  if (const int read = ReadMergeSource(path, source); read < 0) {
    scene_->SelectAll(false);
    return read;
  }
  source.uses = figures.count;
  const bool item = IsItemFile(path);
  // A person takes a figure's place with the last object of its file: a
  // sound file whose last object is no figure does not fit, and is refused
  // before anything changes.
  if (!item && !EndsWithFigure(*source.scene)) {
    scene_->SelectAll(false);
    return kFacadeFailed;
  }
  if (saveCopy) {
    if (!platform::MakeTempFile("CRV", savedCopy)) {
      savedCopy.clear();
      scene_->SelectAll(false);
      return kFacadeCannotWrite;
    }
    const int saved = SaveSelectionToFile(savedCopy, 0);
    if (saved < 0) return saved;
  }
  if (saveCopy && item && !HandsFileOf(path, libraryFolder_).empty()) {
    // Copies whose command is gone (their file deleted) are not undone.
    std::erase_if(handsUndo_, [](const auto& entry) { return !FileExists(entry.first); });
    KxLibAnimArray animations;
    if (CollectFigureObjects(objectIndex, figures) < 0 || CollectSelectionAnims(animations) != kFacadeOk) {
      scene_->SelectAll(false);
      return kFacadeFailed;
    }
    try {
      handsUndo_[savedCopy] = std::move(animations);
    } catch (const std::bad_alloc&) {
      scene_->SelectAll(false);
      return kFacadeFailed;
    }
  }
  for (int i = 0; i < figures.count; ++i) {
    auto* figure = static_cast<engine::MObject*>(figures[i]);
    scene_->SelectAll(false);
    figure->Select(true);
    const int result = item ? ApplyItemFile(path, figure, source) : ApplyHumanFile(path, figure, source);
    if (result < 0) {
      scene_->SelectAll(false);
      return result;
    }
  }
  scene_->SelectAll(false);
  if (!item) SetFrame(0);
  return kFacadeOk;
}

int KxLibR::ApplyLibraryFiles(const std::vector<std::string>& paths) {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].empty()) continue;
    std::string scratch;
    if (ApplyLibraryFile(paths[i], static_cast<int>(i), scratch, false) < 0) return kFacadeLibraryFileFailed;
  }
  return kFacadeOk;
}

int KxLibR::ApplyItemFile(const std::string& path, engine::MObject* target, MergeSource& source) {
  // An item attached before goes first.
  SelectToolGroupVertices(*scene_);
  scene_->EditFiguresInRestPose(0);
  if (TakeEngineFailure()) return kFacadeFailed;
  if (MergeRead(source) < 0) return kFacadeFailed;
  scene_->SelectAll(false);
  target->Select(true);
  WaitForNextTick();
  scene_->SelectLastChild();
  scene_->TransferPoseToSelection();
  if (TakeEngineFailure()) return kFacadeFailed;
  const std::string hands = HandsFileOf(path, libraryFolder_);
  if (hands.empty()) return kFacadeOk;
  // Hands that do not fit leave the item attached all the same.
  KxLibAnimArray none;
  ApplyAnimFile(hands, scene_->GetTopObjectIndex(target), none, true);
  return kFacadeOk;
}

int KxLibR::ApplyHumanFile(const std::string& path, engine::MObject* target, MergeSource& source) {
  engine::PtrArray animations;
  engine::EngArray<std::int32_t> indexes;
  scene_->CollectSelectionTracks(animations, indexes, nullptr);
  if (TakeEngineFailure()) return kFacadeFailed;
  // One figure is selected, so it has one animation: anything else is a
  // scene this operation cannot take apart, and is refused untouched.
  if (animations.count != 1 || indexes.count != 1) return kFacadeFailed;
  KxLibAnimArray kept;
  if (CollectSelectionAnims(kept) != kFacadeOk || kept.empty()) return kFacadeFailed;
  if (scene_->DeleteSelectionTracks() == 0) return kFacadeFailed;
  // From here a failure gives the animation back to whatever stands at the
  // figure's index, so that putting the saved copy there loses nothing.
  const auto fail = [&](int code) {
    scene_->SelectAll(false);
    RestoreAnims(kept);
    TakeEngineFailure();
    return code;
  };

  // A figure that carries items keeps only them; the new human takes them
  // over by the pose transfer below.
  SelectToolGroupVertices(*scene_);
  int meshesWithItems = 0;
  scene_->CountElementSelectedMeshes(meshesWithItems);
  const bool deleteOld = meshesWithItems == 0;
  if (!deleteOld) {
    scene_->InvertEditableSelection(target);
    scene_->EditFiguresInRestPose(0);
    if (TakeEngineFailure()) return fail(kFacadeFailed);
  }

  if (const int merged = MergeRead(source); merged < 0) return fail(merged);
  scene_->SelectAll(false);
  scene_->SelectLastChild();
  engine::MObject* human = scene_->ChildAt(scene_->GetChildCount() - 1);
  scene_->ReplaceObject(target, human, deleteOld);
  if (TakeEngineFailure()) return fail(kFacadeFailed);
  if (!deleteOld) {
    scene_->SelectAll(false);
    human->Select(true);
    WaitForNextTick();
    target->Select(true);
    scene_->TransferPoseToSelection();
    if (TakeEngineFailure()) return fail(kFacadeFailed);
  }

  scene_->SelectAll(false);
  human->Select(true);
  animations.count = 0;
  indexes.count = 0;
  scene_->CollectSelectionTracks(animations, indexes, nullptr);
  if (TakeEngineFailure() || animations.count != 1 || indexes.count != 1) return fail(kFacadeFailed);
  const int applied = scene_->ApplyAnimationToSelection(kept.front().GetAnimation(), false);
  if (TakeEngineFailure() || applied < 0) return fail(kFacadeFailed);
  scene_->SelectAll(false);

  if (path.find(kTempHumanMarker) != std::string::npos) {
    tempHumanApplied_ = true;
    return kFacadeOk;
  }
  const int index = scene_->GetTopObjectIndex(human);
  if (index >= 0) {
    try {
      if (mergedLibraryPaths_.size() <= static_cast<std::size_t>(index)) mergedLibraryPaths_.resize(index + 1);
      mergedLibraryPaths_[index] = path;
    } catch (const std::bad_alloc&) {
      return kFacadeFailed;
    }
  }
  return kFacadeOk;
}

namespace {

// The morph paths the scene's meshes hold, each once.
std::vector<std::string> HeldMorphPaths(engine::MDocObj& scene) {
  engine::PtrArray names;
  scene.CollectMorphPaths(names);
  std::vector<std::string> paths;
  for (int i = 0; i < names.count; ++i) {
    std::string path(static_cast<const char*>(names[i]));
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
  }
  return paths;
}

// The merge renamed the copy's morph paths that the replaced figures held
// (a number appended) and numbered the copy's morphs after the scene's;
// with those figures gone, the paths are free again and the copy takes
// them back with its own numbers, so that the scene is as it was saved.
void TakeBackMorphPaths(engine::MDocObj& scene, const std::vector<std::string>& heldBefore,
                        const std::vector<MorphPlace>& merged) {
  scene.RemoveUnusedTargets();
  for (const MorphPlace& morph : merged) {
    std::string now = morph.path;
    for (const std::string& old : heldBefore) {
      if (now.size() <= old.size() || now.compare(0, old.size(), old) != 0) continue;
      const bool numbered = std::all_of(now.begin() + static_cast<std::ptrdiff_t>(old.size()), now.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
      if (numbered && scene.GetMorphIndex(old.c_str()) == -2) {
        scene.RenameMorph(now.c_str(), old.c_str());
        now = old;
        break;
      }
    }
    if (scene.GetMorphIndex(now.c_str()) != -2) scene.SetMorphIndex(now.c_str(), morph.index);
  }
}

// Morph tracks whose morph no mesh holds any more go: a person that gave
// its place back to a figure without its face leaves them in the
// animation the figure takes over.
void DropDeadMorphTracks(engine::MDocObj& scene) {
  engine::AnimList& list = scene.CurrentAnimations();
  for (int a = 0; a < list.Count(); ++a) {
    engine::MAnim& animation = *list.At(a);
    for (int i = animation.tracks.count - 1; i >= 0; --i) {
      engine::MAnimKeys* track = animation.Track(i);
      if (track->kind != engine::kTrackMorph || scene.GetMorphIndex(track->name) != -2) continue;
      animation.tracks.Remove(track);
      delete track;
    }
  }
}

}  // namespace

int KxLibR::ReplaceWithFile(const std::string& path, int objectIndex) {
  view_->SetImageValid(false, true);
  engine::PtrArray figures;
  if (CollectFigureObjects(objectIndex, figures) < 0) return kFacadeFailed;
  engine::PtrArray listed;
  for (int i = 0; i < figures.count; ++i)
    if (!listed.Add(figures[i])) {
      scene_->SelectAll(false);
      return kFacadeFailed;
    }
  // The figures' animation tracks are not deleted here: each goes over to
  // the object that takes the figure's place. The file is the copy saved
  // before a library file was applied (SaveSelectionToFile), and a saved
  // selection holds objects without their tracks; the figure's animation
  // lives on in the human that took it over. Deleting the tracks first
  // would make undoing a library drop lose the figure's animation.
  const int firstMerged = scene_->GetChildCount();
  std::vector<std::string> heldBefore;
  try {
    heldBefore = HeldMorphPaths(*scene_);
  } catch (const std::bad_alloc&) {
    scene_->SelectAll(false);
    return kFacadeFailed;
  }
  if (const int merged = MergeFile(path); merged < 0) {
    scene_->SelectAll(false);
    return merged;
  }
  // One merged object for each figure it replaces; any other count would
  // pair them wrongly, so the merged objects go again.
  engine::PtrArray mergedObjects;
  scene_->GetSelectedObjects(mergedObjects);
  if (TakeEngineFailure() || mergedObjects.count != listed.count) {
    detail::RemovePastedObjects(*scene_, firstMerged);
    scene_->SelectAll(false);
    return kFacadeFailed;
  }
  scene_->ReplaceSelectedObjects(listed);
  try {
    if (!EngineFailed()) TakeBackMorphPaths(*scene_, heldBefore, lastMergedMorphs_);
    if (!EngineFailed()) DropDeadMorphTracks(*scene_);
  } catch (const std::bad_alloc&) {
    engine::EngRecordFailure(engine::kEngReasonOutOfMemory);
  }
  scene_->SelectAll(false);
  scene_->SetModeBytes(0, 0, 0);
  if (TakeEngineFailure()) return kFacadeFailed;
  // The hands an item brought go with it.
  if (const auto hands = handsUndo_.find(path); hands != handsUndo_.end()) {
    const KxLibAnimArray animations = std::move(hands->second);
    handsUndo_.erase(hands);
    if (RestoreAnims(animations) < 0) return kFacadeFailed;
  }
  return 1;
}

}  // namespace facade
