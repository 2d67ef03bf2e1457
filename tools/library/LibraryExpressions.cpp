// The sample library's expressions and hand shapes: morph files of the
// standard figure with close-up thumbnails of the face or the hand.
#include "LibraryFigures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "StandardAnimations.h"
#include "StandardFigure.h"
#include "StandardScene.h"
#include "engine/core/CRGlobalM.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngMathValues.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/figure/MPose.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MShader.h"
#include "engine/scene/AnimKeys.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "platform/drawing/WinTypes.h"
#include "view/QView.h"

#include "LibraryShared.h"

namespace samplelibrary {

namespace fs = std::filesystem;
using engine::PointRecord;

namespace {

using standardfigure::StandardMorph;

// One morph file: its title and the weights it puts on the figure's
// targets (every other target of the same morphs at 0).
struct MorphFile {
  const char* title;
  std::vector<std::pair<StandardMorph, double>> weights;
};

// Where the thumbnail looks: the face, or the hand that holds items, which
// every hand shape sets (the hand-shape files and the hands an item brings).
enum class CloseUp { kFace, kHand };

// The box framed for the face or a hand of the standard figure at rest,
// from its joints: wide enough that the camera stays out of the head and
// the arm.
engine::BoundsRecord CloseUpBox(engine::MGroupObj& group, CloseUp part) {
  using namespace standardfigure;
  engine::MBoneObj& figure = *FigureOf(group);
  const auto at = [&](int joint) { return figure.GetVertexByIndex(joint)->position; };
  PointRecord low, high;
  if (part == CloseUp::kFace) {
    const PointRecord neck = at(kNeck), top = at(kHeadTop);
    low = {neck.x - 0.12, neck.y + 0.02, neck.z - 0.12};
    high = {top.x + 0.12, top.y, top.z + 0.12};
  } else {
    // Reaching further out from the body than in towards it.
    const int side = kHoldingSide;
    const PointRecord hand = at(kHoldingHand);
    const double in = 0.10, out = 0.16;
    low = {hand.x - (side > 0 ? in : out), hand.y - 0.15, hand.z - 0.13};
    high = {hand.x + (side > 0 ? out : in), hand.y + 0.09, hand.z + 0.13};
  }
  return {low.x, low.y, low.z, high.x, high.y, high.z, 0};
}

// The thumbnail of the shape's figure close up: the face from in front,
// the hand from in front and to its side, where the fingers show.
bool CloseUpThumbnail(facade::KxLibR& shape, engine::MGroupObj& group, CloseUp part, platform::Image& thumbnail) {
  view::QView& v = shape.GetView().View();
  v.MakeCurrent(true);
  if (part == CloseUp::kFace)
    v.SetAngles(0.1, -0.05, 0.0);
  else
    v.SetAngles(0.7 * standardfigure::kHoldingSide, -0.1, 0.0);
  v.FitToBox(CloseUpBox(group, part));
  v.MakeCurrent(false);
  shape.GetView().SetImageValid(false, true);
  return standardscene::MakeFigureThumbnail(shape, kThumbnailSide, thumbnail);
}

// Writes the morph file: the standard figure given the weights, its
// animation keyed at frame 0 and cut down to the tracks of the morphs
// named in `paths`.
bool WriteMorphFile(const fs::path& path, const MorphFile& file, const std::vector<std::string>& paths, CloseUp part) {
  engine::MGroupObj* shown = nullptr;
  std::unique_ptr<facade::KxLibR> shape = ShapeOf(
      standardfigure::BuildStandardFigure(), kThumbnailSide, kThumbnailSide,
      [&](engine::MDocObj& scene, engine::MGroupObj& group) {
        shown = &group;
        if (!standardfigure::AddStandardMorphTargets(scene, group)) return false;
        for (const auto& [morph, weight] : file.weights)
          if (!standardfigure::SetStandardMorphWeight(scene, morph, weight)) return false;
        scene.SelectAll(false);
        group.Select(true);
        // A new animation keys every track at frame 0 from what it shows.
        return scene.CreateObjectAnimation(&group) == 1 && !Failed();
      });
  if (!shape) return Report(path, "the weights cannot be keyed");
  engine::MDocObj& scene = *shape->GetScene();
  const int index = scene.FindAnimation(shown, false);
  if (index < 0) return Report(path, "no animation");
  engine::MAnim& animation = *scene.CurrentAnimations().At(index);
  for (int i = animation.tracks.count - 1; i >= 0; --i) {
    engine::MAnimKeys* track = animation.Track(i);
    const bool kept = track->kind == engine::kTrackMorph &&
                      std::find(paths.begin(), paths.end(), std::string(track->name)) != paths.end();
    if (kept) continue;
    animation.tracks.Remove(track);
    delete track;
  }
  if (animation.tracks.count != static_cast<int>(paths.size())) return Report(path, "a morph track is missing");
  // Drawn unselected: no selection box in the picture.
  scene.SelectAll(false);
  platform::Image thumbnail;
  if (!CloseUpThumbnail(*shape, *shown, part, thumbnail))
    return Report(path, "no thumbnail");
  scene.SelectAll(false);
  shown->Select(true);
  engine::EngContext().formatVersion = -5;
  return standardfigure::WriteAnimationFile(scene, path.string(), &thumbnail, file.title);
}

// The named target of the morph, from the figure's published list.
StandardMorph Target(const std::vector<StandardMorph>& morphs, const std::string& path, const std::string& name) {
  for (const StandardMorph& morph : morphs)
    if (morph.path == path && morph.name == name) return morph;
  return {path, name};  // not carried: the writer reports it
}

}  // namespace

bool MakeExpressions(const fs::path& root, std::vector<Material>& made) {
  const std::vector<StandardMorph> morphs = standardfigure::StandardExpressionMorphs();
  const auto face = [&](const char* name) { return Target(morphs, standardfigure::kFaceMorphPath, name); };
  const std::vector<MorphFile> files = {
      {"普通の顔", {}},
      {"笑顔", {{face("smile"), 1.0}}},
      {"大笑い", {{face("smile"), 1.0}, {face("mouth_open"), 0.7}}},
      {"怒り", {{face("anger"), 1.0}}},
      {"悲しみ", {{face("sorrow"), 1.0}}},
      {"驚き", {{face("surprise"), 1.0}, {face("mouth_open"), 0.5}}},
      {"目を閉じる", {{face("eyes_closed"), 1.0}}},
      {"口を開ける", {{face("mouth_open"), 1.0}}},
  };
  const fs::path folder = root / "Pose" / "表情";
  if (!MakeFolder(folder)) return false;
  for (const MorphFile& file : files) {
    const std::string name = std::string(file.title) + ".z4e";
    if (!WriteMorphFile(folder / name, file, {standardfigure::kFaceMorphPath}, CloseUp::kFace)) return false;
    made.push_back({folder, file.title, name});
  }
  engine::EngGlobalM().Clear();
  return true;
}

bool MakeHands(const fs::path& root, std::vector<Material>& made) {
  using standardfigure::kHoldingHandMorphPath, standardfigure::kRestingHandMorphPath;
  const std::vector<StandardMorph> morphs = standardfigure::StandardHandMorphs();
  const auto holding = [&](const char* name) { return Target(morphs, kHoldingHandMorphPath, name); };
  const auto resting = [&](const char* name) { return Target(morphs, kRestingHandMorphPath, name); };
  const std::vector<std::string> hands = {standardfigure::kHandMorphPathR, standardfigure::kHandMorphPathL};
  // A shape of both hands sets both; a gesture of one hand (pointing,
  // gripping) is made by the hand that holds items, and its file carries
  // only that hand's track, so that the other hand keeps its shape.
  const struct {
    MorphFile file;
    bool bothHands;
  } files[] = {
      {{"開いた手", {{holding("open"), 1.0}, {resting("open"), 1.0}}}, true},
      {{"力を抜いた手", {{holding("relaxed"), 1.0}, {resting("relaxed"), 1.0}}}, true},
      {{"握りこぶし", {{holding("fist"), 1.0}, {resting("fist"), 1.0}}}, true},
      {{"指さし", {{holding("point"), 1.0}}}, false},
      {{"物を握る手", {{holding("grip"), 1.0}}}, false},
  };
  const fs::path folder = root / "Pose" / "手";
  if (!MakeFolder(folder)) return false;
  for (const auto& [file, bothHands] : files) {
    const std::string name = std::string(file.title) + ".z4e";
    const std::vector<std::string> tracks = bothHands ? hands : std::vector<std::string>{kHoldingHandMorphPath};
    if (!WriteMorphFile(folder / name, file, tracks, CloseUp::kHand)) return false;
    made.push_back({folder, file.title, name});
  }
  // The hands an item brings: the holding hand grips it, the other rests.
  // The sword's hilt too is held in the grip shape, whose fingers close
  // round a handle of the grip's radius (a fist's would pass through it).
  const auto gripping = [&](const char* shape) {
    return std::vector<std::pair<StandardMorph, double>>{{holding(shape), 1.0}, {resting("relaxed"), 1.0}};
  };
  if (!WriteMorphFile(root / "DefaultHands.z4n", {"物を持つ手", gripping("grip")}, hands, CloseUp::kHand)) return false;
  const fs::path items = root / "Human" / "持ち物";
  if (!MakeFolder(items)) return false;
  if (!WriteMorphFile(items / "剣.z4n", {"剣を持つ手", gripping("grip")}, hands, CloseUp::kHand)) return false;
  engine::EngGlobalM().Clear();
  return true;
}

}  // namespace samplelibrary
