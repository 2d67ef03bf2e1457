#include "LibraryFigures.h"
#include "LibraryShared.h"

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

namespace samplelibrary {

namespace fs = std::filesystem;
using engine::PointRecord;

// Helpers every kind of sample material shares.

bool Failed() { return engine::EngContext().failState != engine::kEngFailNone; }

bool Report(const fs::path& path, const char* what) {
  std::fprintf(stderr, "make_library: %s: %s\n", path.c_str(), what);
  engine::EngContext().ClearFailure();
  return false;
}

std::unique_ptr<facade::KxLibR> ShapeOf(std::unique_ptr<engine::MGroupObj> group, int width, int height,
                                        const std::function<bool(engine::MDocObj&, engine::MGroupObj&)>& prepare) {
  if (!group) return nullptr;
  auto scene = std::make_unique<engine::MDocObj>();
  engine::MGroupObj* shown = group.get();
  if (!standardscene::AddToScene(*scene, group.release())) return nullptr;
  if (prepare && !prepare(*scene, *shown)) return nullptr;
  return standardscene::MakeFigureShape(std::move(scene), shown, width, height);
}

bool MakeFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  return !error || Report(folder, "cannot be made");
}

namespace {

// Renders the shape's thumbnail (unless one is given) and saves its scene
// as a library figure file.
bool SaveFigureFile(facade::KxLibR& shape, const fs::path& path, const std::string& title,
                    const platform::Image* thumbnail = nullptr) {
  engine::MDocObj& scene = *shape.GetScene();
  scene.thumbnailText1 = title;
  if (thumbnail != nullptr)
    scene.thumbnailImage = *thumbnail;
  else if (!standardscene::MakeFigureThumbnail(shape, kThumbnailSide, scene.thumbnailImage))
    return Report(path, "no thumbnail");
  const platform::COLORREF white = platform::MakeRgb(255, 255, 255);
  if (shape.SaveWithOptions(path.string(), facade::kSaveCompressed, &white, {}) != facade::kFacadeOk)
    return Report(path, "cannot be written");
  return true;
}

// ---- the person styles -----------------------------------------------------------

// Real: muted colours; illustration: the standard colours; manga: vivid
// ones. Each component moves away from or towards 0.5 and stays on its
// side, so every body face keeps the colour class that the figure's marker
// colours give it.
PointRecord StyleColour(int style, const PointRecord& c) {
  const double contrast = style == 0 ? 0.6 : style == 1 ? 1.0 : 1.4;
  const auto f = [&](double v) { return std::clamp(0.5 + (v - 0.5) * contrast, 0.02, 0.98); };
  return {f(c.x), f(c.y), f(c.z)};
}

bool Recolour(engine::MGroupObj& group, int style) {
  engine::MBoneObj* figure = standardfigure::FigureOf(group);
  if (figure == nullptr) return false;
  for (int i = 0; i < group.GetChildCount(); ++i) {
    engine::MObject* child = group.ChildAt(i);
    if (child->IsBoneObject()) continue;
    auto* mesh = static_cast<engine::MMeshObj*>(child);
    std::vector<int> classes;
    for (engine::MFace* face : mesh->GetFaceList()) classes.push_back(figure->GetFaceColourClass(face));
    for (engine::MShader* shader : mesh->GetShaderList()) shader->diffuseColor = StyleColour(style, shader->diffuseColor);
    std::size_t k = 0;
    for (engine::MFace* face : mesh->GetFaceList())
      if (figure->GetFaceColourClass(face) != classes[k++]) return false;
    mesh->Checkpoint(false);
  }
  return true;
}

// ---- props and scenery from primitives --------------------------------------------

enum class Solid { kBox, kCylinder, kCone };

// One primitive between two corners (x0 < x1, y0 < y1, z0 < z1; solids of
// revolution stand along y) in one colour.
struct Piece {
  Solid solid;
  PointRecord low, high;
  PointRecord colour;
};

struct Prop {
  const char* folder;
  const char* title;
  const char* file;
  std::vector<Piece> pieces;
  // A scene holds a standard person standing here (on the floor, set
  // coordinates) and is drawn at a panel's size, the camera framing the
  // part of the set around the person (`framed`); a prop holds none.
  std::optional<PointRecord> personAt = std::nullopt;
  engine::BoundsRecord framed{};
};

// The picture size of a scene: a panel of the two-panel sample layout, so
// that a scene dropped into one fills it.
constexpr int kScenePictureWidth = 300, kScenePictureHeight = 214;

std::vector<Piece> FourLegs(double x, double z, double side, double height, const PointRecord& colour) {
  std::vector<Piece> legs;
  for (double sx : {-1.0, 1.0})
    for (double sz : {-1.0, 1.0})
      legs.push_back({Solid::kBox,
                      {sx * x - side / 2, 0, sz * z - side / 2},
                      {sx * x + side / 2, height, sz * z + side / 2},
                      colour});
  return legs;
}

// The pieces moved across the floor (x, z) and appended to `into`.
void PlaceAt(std::vector<Piece>& into, const std::vector<Piece>& pieces, double dx, double dz) {
  for (Piece piece : pieces) {
    piece.low.x += dx, piece.high.x += dx;
    piece.low.z += dz, piece.high.z += dz;
    into.push_back(piece);
  }
}

// The pieces mirrored front to back: the scenes are laid out with their
// back at -z, and the library's camera looks from -z.
std::vector<Piece> FacingTheCamera(std::vector<Piece> pieces) {
  for (Piece& piece : pieces) {
    const double low = -piece.high.z, high = -piece.low.z;
    piece.low.z = low, piece.high.z = high;
  }
  return pieces;
}

// A room: floor, the back wall with a window and the two side walls, the
// table with two chairs. The floor and the side walls run on towards the
// camera (about 4.7 in front of the origin), so that they leave the
// picture at its edges instead of ending in sight, and stop a good way in
// front of it: an edge running past the eye fades out in the page's
// outlines.
// A figure placed in it stands on the floor at the origin.
std::vector<Piece> Room(const std::vector<Piece>& table, const std::vector<Piece>& chair) {
  const PointRecord floor{0.60, 0.52, 0.42}, wall{0.88, 0.86, 0.80}, glass{0.62, 0.80, 0.92};
  constexpr double kFront = 3.5;
  std::vector<Piece> room = {
      {Solid::kBox, {-2.0, -0.05, -2.0}, {2.0, 0, kFront}, floor},
      {Solid::kBox, {-2.0, 0, -2.1}, {2.0, 2.6, -2.0}, wall},
      {Solid::kBox, {2.0, 0, -2.0}, {2.1, 2.6, kFront}, wall},
      {Solid::kBox, {-2.1, 0, -2.0}, {-2.0, 2.6, kFront}, wall},
      {Solid::kBox, {0.3, 1.0, -1.999}, {1.5, 2.0, -1.98}, glass},
  };
  PlaceAt(room, table, 0.9, -1.2);
  const std::vector<Piece> turned = FacingTheCamera(chair);  // the second chair faces the first
  PlaceAt(room, chair, 0.9, -0.55);
  PlaceAt(room, turned, 0.9, -1.85);
  return room;
}

// A street corner: the road in front, the pavement behind it with a
// street lamp and trees, and the houses behind that. The road and the
// pavement run on far to both sides and the pavement on behind the
// houses, so that the ground leaves the picture at its edges (seen from
// the side, a pavement as wide as the houses ended in sight over the
// road).
std::vector<Piece> Street(const std::vector<Piece>& tree) {
  const PointRecord road{0.30, 0.30, 0.33}, pavement{0.66, 0.64, 0.60}, line{0.95, 0.95, 0.90};
  const PointRecord house1{0.85, 0.72, 0.55}, house2{0.70, 0.76, 0.84}, roof{0.55, 0.22, 0.18}, metal{0.25, 0.27, 0.30};
  constexpr double kSide = 60.0, kBack = -20.0;
  std::vector<Piece> street = {
      {Solid::kBox, {-kSide, -0.05, -1.5}, {kSide, 0, 2.5}, road},
      {Solid::kBox, {-2.0, 0, 0.45}, {-1.0, 0.005, 0.55}, line},
      {Solid::kBox, {1.0, 0, 0.45}, {2.0, 0.005, 0.55}, line},
      {Solid::kBox, {-kSide, -0.05, kBack}, {kSide, 0.12, -1.5}, pavement},
      {Solid::kBox, {-4.5, 0.12, -8.0}, {-1.0, 3.2, -3.6}, house1},
      {Solid::kBox, {-4.7, 3.2, -8.2}, {-0.8, 3.5, -3.4}, roof},
      {Solid::kBox, {0.5, 0.12, -8.0}, {4.5, 5.0, -3.6}, house2},
      {Solid::kBox, {0.3, 5.0, -8.2}, {4.7, 5.3, -3.4}, roof},
      {Solid::kCylinder, {1.95, 0.12, -2.05}, {2.05, 3.2, -1.95}, metal},
      {Solid::kBox, {1.95, 3.2, -2.1}, {2.05, 3.3, -1.6}, metal},
  };
  std::vector<Piece> lifted = tree;
  for (Piece& piece : lifted) piece.low.y += 0.12, piece.high.y += 0.12;
  PlaceAt(street, lifted, -3.0, -2.6);
  PlaceAt(street, lifted, 4.0, -2.6);
  return street;
}

std::vector<Prop> Props() {
  const PointRecord wood{0.62, 0.42, 0.25}, darkWood{0.50, 0.33, 0.20};
  std::vector<Piece> chair = FourLegs(0.19, 0.19, 0.04, 0.43, darkWood);
  chair.push_back({Solid::kBox, {-0.22, 0.43, -0.22}, {0.22, 0.47, 0.22}, wood});
  chair.push_back({Solid::kBox, {-0.22, 0.47, 0.18}, {0.22, 0.95, 0.22}, wood});
  std::vector<Piece> table = FourLegs(0.54, 0.34, 0.05, 0.70, darkWood);
  table.push_back({Solid::kBox, {-0.6, 0.70, -0.4}, {0.6, 0.74, 0.4}, wood});
  const std::vector<Piece> tree = {{Solid::kCylinder, {-0.1, 0, -0.1}, {0.1, 0.9, 0.1}, {0.45, 0.30, 0.18}},
                                   {Solid::kCone, {-0.6, 0.6, -0.6}, {0.6, 2.4, 0.6}, {0.20, 0.52, 0.25}}};
  return {
      // The person stands in the open half of the room, and on the
      // pavement in front of the houses (both mirrored like the sets).
      {"シーン", "部屋", "部屋.z4t", FacingTheCamera(Room(table, chair)), PointRecord{-0.8, 0, 0.4},
       engine::BoundsRecord{-2.0, 0.0, -0.6, 2.0, 2.4, 1.2, 0}},
      {"シーン", "街角", "街角.z4t", FacingTheCamera(Street(tree)), PointRecord{-0.4, 0.12, 2.3},
       engine::BoundsRecord{-3.2, 0.0, 1.4, 3.2, 3.6, 3.2, 0}},
      {"小物", "椅子", "椅子.z4t", chair},
      {"小物", "机", "机.z4t", table},
      {"小物", "箱", "箱.z4t", {{Solid::kBox, {-0.25, 0, -0.25}, {0.25, 0.5, 0.25}, {0.78, 0.62, 0.40}}}},
      {"情景", "壁", "壁.z4t", {{Solid::kBox, {-1.0, 0, -0.06}, {1.0, 2.4, 0.06}, {0.86, 0.84, 0.78}}}},
      {"情景", "床", "床.z4t", {{Solid::kBox, {-1.5, -0.05, -1.5}, {1.5, 0, 1.5}, {0.56, 0.56, 0.60}}}},
      {"情景", "木", "木.z4t", tree},
  };
}

engine::MMeshObj* MakePiece(const Piece& piece) {
  auto* mesh = new (std::nothrow) engine::MMeshObj();
  if (mesh == nullptr) return nullptr;
  // The primitives face outwards with the first corner at the larger z.
  const PointRecord a{piece.low.x, piece.low.y, piece.high.z};
  const PointRecord b{piece.high.x, piece.high.y, piece.low.z};
  switch (piece.solid) {
    case Solid::kBox: mesh->MakeBox(a, b, 0); break;
    case Solid::kCylinder: mesh->MakeCylinder(a, b, 0, 12); break;
    case Solid::kCone: mesh->MakeCone(a, b, 0, 12); break;
  }
  if (Failed() || mesh->GetShaderList().Length() == 0) {
    delete mesh;
    return nullptr;
  }
  for (engine::MShader* shader : mesh->GetShaderList()) shader->diffuseColor = piece.colour;
  mesh->Checkpoint(false);
  return mesh;
}

std::unique_ptr<engine::MGroupObj> BuildProp(const Prop& prop) {
  auto group = std::unique_ptr<engine::MGroupObj>(new (std::nothrow) engine::MGroupObj());
  if (!group) return nullptr;
  for (const Piece& piece : prop.pieces) {
    engine::MMeshObj* mesh = MakePiece(piece);
    if (mesh == nullptr) return nullptr;
    if (!group->AddChild(mesh)) {
      delete mesh;
      return nullptr;
    }
  }
  return group;
}

// A scene holding the group, in a facade with the camera showing it whole.
// The vertices of the mesh as the figure's tool group: the group an item
// dropped on a figure brings, and the next item dropped takes away.
bool MarkToolGroup(engine::MMeshObj& mesh, const char* name) {
  mesh.ClearSelection();
  for (engine::MVertex* vertex : mesh.vertices) vertex->flags |= engine::kVertexSelected;
  for (engine::MLine* line : mesh.lines) line->flags |= engine::kLineSelected;
  mesh.InvalidateSelectionCache();
  int next = 0, request = 0;
  const std::string group = std::string("/tamarik/tool/") + name;
  engine::MMorph* morph = mesh.CreateMorphFromSelection(group.c_str(), next, request, nullptr);
  mesh.ClearSelection();
  return morph != nullptr && !Failed();
}

// A held item as it stands on its own (y up), with where it is held: the
// middle of its handle, the handle's direction that lies along the grip's
// axis (towards the thumb), and the direction, across the handle, that
// lies along the grip's reach (from the wrist towards the knuckles).
// `heldAngle` (degrees) turns the handle in the palm's plane from the
// grip's axis towards the knuckles: a sword's hilt lies diagonally across
// the palm, so that its blade leaves the hand pointing down the arm's line
// rather than straight ahead, where it would point at a camera in front of
// the figure and show no length.
struct HeldShape {
  std::vector<Piece> pieces;
  PointRecord handle;
  PointRecord handleAxis;
  PointRecord handleReach;
  double heldAngle = 0;
};

// The item's own frame onto the grip of the holding hand at rest: the
// handle centred on the grip's axis, along it, turned by the held angle.
engine::MatrixRecord OntoGrip(const HeldShape& item) {
  const standardfigure::HandGrip grip = standardfigure::StandardGrip(standardfigure::kHoldingSide);
  const PointRecord a = item.handleAxis, r = item.handleReach, t = engine::Cross(a, r);
  const double turn = item.heldAngle * std::numbers::pi / 180, c = std::cos(turn), s = std::sin(turn);
  const auto mix = [](const PointRecord& u, double a, const PointRecord& v, double b) {
    return PointRecord{u.x * a + v.x * b, u.y * a + v.y * b, u.z * a + v.z * b};
  };
  const PointRecord axis = mix(grip.axis, c, grip.reach, s), reach = mix(grip.axis, -s, grip.reach, c);
  const PointRecord worldT = engine::Cross(axis, reach);
  // Row vectors: each item axis's image is the sum of the world axes it
  // projects on.
  engine::MatrixRecord m{};
  const PointRecord images[3] = {axis, reach, worldT};
  const PointRecord sources[3] = {a, r, t};
  for (int row = 0; row < 3; ++row) {
    const PointRecord unit{row == 0 ? 1.0 : 0.0, row == 1 ? 1.0 : 0.0, row == 2 ? 1.0 : 0.0};
    PointRecord image{0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const double c = unit.x * sources[k].x + unit.y * sources[k].y + unit.z * sources[k].z;
      image = {image.x + images[k].x * c, image.y + images[k].y * c, image.z + images[k].z * c};
    }
    m.m[row][0] = image.x;
    m.m[row][1] = image.y;
    m.m[row][2] = image.z;
    m.m[row][3] = 0;
  }
  PointRecord moved{0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const double c = item.handle.x * sources[k].x + item.handle.y * sources[k].y + item.handle.z * sources[k].z;
    moved = {moved.x + images[k].x * c, moved.y + images[k].y * c, moved.z + images[k].z * c};
  }
  m.m[3][0] = grip.centre.x - moved.x;
  m.m[3][1] = grip.centre.y - moved.y;
  m.m[3][2] = grip.centre.z - moved.z;
  m.m[3][3] = 1;
  return m;
}

// The item as the hand on the other side holds it: mirrored across its
// handle's third direction (axis x reach, one of the item's own axes), so
// that it keeps its side of the hand (a mug's body on the palm's side)
// rather than turning through the hand.
HeldShape Mirrored(HeldShape item) {
  const PointRecord t = engine::Cross(item.handleAxis, item.handleReach);
  const auto flip = [&](PointRecord p) {
    if (std::abs(t.x) > 0.5) p.x = -p.x;
    if (std::abs(t.y) > 0.5) p.y = -p.y;
    if (std::abs(t.z) > 0.5) p.z = -p.z;
    return p;
  };
  for (Piece& piece : item.pieces) {
    const PointRecord a = flip(piece.low), b = flip(piece.high);
    piece.low = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    piece.high = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  }
  item.handle = flip(item.handle);
  return item;
}

// A held item: the standard skeleton carrying only the item, its handle
// in the holding hand's grip as the hand hangs in the rest pose, bound by
// the rig set-up, so that the pose transfer of an item drop puts it into
// the hand of the figure it lands on.
std::unique_ptr<engine::MGroupObj> HeldItem(const HeldShape& item, const char* name) {
  std::unique_ptr<engine::MGroupObj> group = standardfigure::BuildStandardFigurePart(standardfigure::FigurePart::kHead);
  if (!group) return nullptr;
  engine::MBoneObj* figure = standardfigure::FigureOf(*group);
  for (int i = group->GetChildCount() - 1; i >= 0; --i) {
    engine::MObject* child = group->ChildAt(i);
    if (child->IsBoneObject()) continue;
    group->RemoveChild(child);
    delete child;
  }
  // Items are described as the +x hand holds them.
  const HeldShape held = standardfigure::kHoldingSide < 0 ? Mirrored(item) : item;
  const engine::MatrixRecord onto = OntoGrip(held);
  for (const Piece& piece : held.pieces) {
    engine::MMeshObj* mesh = MakePiece(piece);
    if (mesh == nullptr) return nullptr;
    if (!group->AddChild(mesh)) {
      delete mesh;
      return nullptr;
    }
    mesh->TransformVertices(onto);
    mesh->Checkpoint(false);
    if (!MarkToolGroup(*mesh, name)) return nullptr;
  }
  standardfigure::RigFigure(*figure, *group);
  if (Failed()) return nullptr;
  return group;
}

// Binds the held item (in its scene) rigidly to the hand bone alone: the
// nearest-bone binding would let the forearm and the thigh pull at the far
// end of a blade or a bag.
bool HoldInHand(engine::MDocObj&, engine::MGroupObj& group) {
  engine::MBoneObj* figure = standardfigure::FigureOf(group);
  if (figure == nullptr || figure->bones == nullptr) return false;
  figure->NumberBodyVertices();
  const engine::MVertex* wrist = figure->GetVertexByIndex(standardfigure::kHoldingWrist);
  const engine::MVertex* handEnd = figure->GetVertexByIndex(standardfigure::kHoldingHand);
  int handBone = -1;
  for (int i = 0; i < figure->bones->count; ++i) {
    const engine::MLine* line = (*figure->bones)[i].line;
    if ((line->end0 == wrist && line->end1 == handEnd) || (line->end0 == handEnd && line->end1 == wrist)) handBone = i;
  }
  if (handBone < 0) return false;
  for (int i = 0; i < group.GetChildCount(); ++i) {
    engine::MObject* child = group.ChildAt(i);
    if (child->IsBoneObject()) continue;
    for (engine::MVertex* vertex : static_cast<engine::MMeshObj*>(child)->vertices) {
      engine::SkinRecord* skin = figure->GetSkinRecordOfVertex(vertex);
      if (skin == nullptr) return false;
      skin->count = 1;
      skin->bones[0] = handBone;
      skin->weights[0] = 1.0;
      skin->params[0] = 0.5;  // the bone's own matrix, no blend zone
    }
  }
  return !Failed();
}

// The standard person of a scene: the illustration style, turned to face
// the camera as the library's persons are, standing at `at`, carrying the
// face and hand shapes that expression and hand files set. Last in the
// scene, after the set.
bool AddScenePerson(engine::MDocObj& scene, const PointRecord& at) {
  std::unique_ptr<engine::MGroupObj> person = standardfigure::BuildStandardFigure();
  if (!person || !Recolour(*person, 1)) return false;
  facade::TurnToFaceTheCamera(*person);
  engine::MatrixRecord turned, placed;
  person->GetMatrix(turned);
  engine::MUtilTranslateAfter(turned, at, placed);
  person->SetMatrix(placed);
  engine::MGroupObj& added = *person;
  if (!standardscene::AddToScene(scene, person.release())) return false;
  return standardfigure::AddStandardMorphTargets(scene, added);
}

// The scene's camera a little to the left of the middle and above,
// filling the picture with the box of the set (the rest of the set runs
// off its edges, as in a panel).
void FrameScene(facade::KxLibR& shape, const engine::BoundsRecord& box) {
  view::QView& v = shape.GetView().View();
  v.MakeCurrent(true);
  v.SetViewport(platform::RECT{0, 0, kScenePictureWidth, kScenePictureHeight}, true);
  v.SetAngles(0.25, -0.12, 0.0);
  v.FitToBox(box);
  v.MakeCurrent(false);
  shape.GetView().SetImageValid(false, true);
}

}  // namespace

bool MakeHumans(const fs::path& root, std::vector<Material>& made) {
  const fs::path folder = root / "Human" / "基本人物";
  if (!MakeFolder(folder)) return false;
  const char* const titles[] = {"標準人物（リアル）", "標準人物（イラスト）", "標準人物（マンガ）"};
  for (int style = 0; style < 3; ++style) {
    const std::string file = std::string("標準人物") + kPersonStyleLetters[style] + ".z4h";
    std::unique_ptr<engine::MGroupObj> group = standardfigure::BuildStandardFigure();
    if (!group || !Recolour(*group, style)) return Report(folder / file, "the figure cannot be made");
    facade::TurnToFaceTheCamera(*group);
    // The persons carry the face and hand shapes that expression and hand
    // files set.
    std::unique_ptr<facade::KxLibR> shape =
        ShapeOf(std::move(group), 240, 320, [](engine::MDocObj& scene, engine::MGroupObj& figure) {
          return standardfigure::AddStandardMorphTargets(scene, figure);
        });
    if (!shape) return Report(folder / file, "the figure cannot be shown");
    if (!SaveFigureFile(*shape, folder / file, titles[style])) return false;
    made.push_back({folder, fs::path(file).stem().string(), file});
  }
  return true;
}

bool MakePoses(const fs::path& root, std::vector<Material>& made) {
  struct PoseFile {
    const char* folder;
    const char* title;
    std::string name;
    bool animation;
  };
  const std::vector<PoseFile> files = {
      {"基本ポーズ", "立つ", "standing", false},  {"基本ポーズ", "座る", "sitting", false},
      {"基本ポーズ", "歩く", "walking", false},   {"基本ポーズ", "両手を上げる", "arms_raised", false},
      {"動き", "歩く動き", "walk", true},          {"動き", "手を振る", "wave", true},
  };
  for (const PoseFile& pose : files) {
    const fs::path folder = root / "Pose" / pose.folder;
    const std::string file = std::string(pose.title) + ".z4e";
    if (!MakeFolder(folder)) return false;
    engine::MGroupObj* figure = nullptr;
    std::unique_ptr<facade::KxLibR> shape =
        ShapeOf(standardfigure::BuildStandardFigure(), kThumbnailSide, kThumbnailSide,
                [&](engine::MDocObj& scene, engine::MGroupObj& group) {
                  figure = &group;
                  // Recorded on a turned figure, the object keys keep the
                  // person that takes them facing the camera.
                  facade::TurnToFaceTheCamera(group);
                  return pose.animation ? standardfigure::RecordStandardAnimation(scene, group, pose.name)
                                        : standardfigure::RecordStandardPose(scene, group, pose.name);
                });
    if (!shape) return Report(folder / file, "the pose cannot be recorded");
    platform::Image thumbnail;
    if (!standardscene::MakeFigureThumbnail(*shape, kThumbnailSide, thumbnail))
      return Report(folder / file, "no thumbnail");
    engine::MDocObj& scene = *shape->GetScene();
    scene.SelectAll(false);
    figure->Select(true);
    // Animation files carry the engine's plain-file format number.
    engine::EngContext().formatVersion = -5;
    if (!standardfigure::WriteAnimationFile(scene, (folder / file).string(), &thumbnail, pose.title)) return false;
    made.push_back({folder, pose.title, file});
  }
  return true;
}

bool MakeProps(const fs::path& root, std::vector<Material>& made) {
  for (const Prop& prop : Props()) {
    const fs::path folder = root / "Object" / prop.folder;
    if (!MakeFolder(folder)) return false;
    std::unique_ptr<facade::KxLibR> shape =
        prop.personAt ? ShapeOf(BuildProp(prop), kScenePictureWidth, kScenePictureHeight,
                                [&](engine::MDocObj& scene, engine::MGroupObj&) {
                                  return AddScenePerson(scene, *prop.personAt);
                                })
                      : ShapeOf(BuildProp(prop), 160, 160);
    if (!shape) return Report(folder / prop.file, "cannot be built");
    if (prop.personAt) FrameScene(*shape, prop.framed);
    if (!SaveFigureFile(*shape, folder / prop.file, prop.title)) return false;
    made.push_back({folder, prop.title, prop.file});
  }
  engine::EngGlobalM().Clear();
  return true;
}

bool MakeHeldItems(const fs::path& root, std::vector<Material>& made) {
  constexpr double kSwordHeldAngle = 45;
  const PointRecord steel{0.78, 0.80, 0.84}, hilt{0.35, 0.22, 0.12}, gold{0.86, 0.68, 0.20};
  const PointRecord leather{0.45, 0.25, 0.12}, red{0.80, 0.12, 0.12}, white{0.95, 0.95, 0.92};
  // Each item at its true size, standing, its handle about the origin: the
  // hand's grip closes on a handle of StandardGrip's radius (about 18 mm),
  // so every handle stays inside that.
  const struct {
    const char* title;
    const char* file;
    HeldShape shape;
  } items[] = {
      // A one-handed sword about as long as the figure's leg (0.9): a grip
      // of 14 cm, the guard, a 72 cm blade. The blade leaves the grip on the
      // thumb's side, its edges towards the knuckles and the wrist; the hilt
      // lies diagonally across the palm, so that the hanging hand holds the
      // blade down and out along the arm's line.
      {"剣", "剣.z4i",
       {{{Solid::kBox, {-0.012, -0.07, -0.012}, {0.012, 0.07, 0.012}, hilt},
         {Solid::kBox, {-0.085, 0.07, -0.02}, {0.085, 0.09, 0.02}, gold},
         {Solid::kBox, {-0.024, 0.09, -0.004}, {0.024, 0.81, 0.004}, steel}},
        {0, 0, 0},
        {0, 1, 0},
        {1, 0, 0},
        kSwordHeldAngle}},
      // A bag 36 cm wide and 28 cm high, hanging from its handle bar.
      {"鞄", "鞄.z4i",
       {{{Solid::kBox, {-0.065, -0.009, -0.009}, {0.065, 0.009, 0.009}, leather},
         {Solid::kBox, {-0.075, -0.075, -0.008}, {-0.055, 0.009, 0.008}, leather},
         {Solid::kBox, {0.055, -0.075, -0.008}, {0.075, 0.009, 0.008}, leather},
         {Solid::kBox, {-0.18, -0.355, -0.05}, {0.18, -0.075, 0.05}, leather}},
        {0, 0, 0},
        {1, 0, 0},
        {0, -1, 0}}},
      // A mug 9.5 cm high held by its handle: the fingers through it, the
      // mug upright when the forearm is raised in front.
      {"カップ", "カップ.z4i",
       {{{Solid::kCylinder, {-0.100, -0.050, -0.040}, {-0.020, 0.045, 0.040}, white},
         {Solid::kCylinder, {-0.102, 0.035, -0.042}, {-0.018, 0.047, 0.042}, red},
         {Solid::kBox, {-0.009, -0.030, -0.008}, {0.009, 0.030, 0.008}, white},
         {Solid::kBox, {-0.025, 0.024, -0.006}, {0.0, 0.036, 0.006}, white},
         {Solid::kBox, {-0.025, -0.036, -0.006}, {0.0, -0.024, 0.006}, white}},
        {0, 0, 0},
        {0, 1, 0},
        {0, 0, 1}}},
  };
  const fs::path folder = root / "Human" / "持ち物";
  if (!MakeFolder(folder)) return false;
  for (const auto& item : items) {
    std::unique_ptr<facade::KxLibR> shape = ShapeOf(HeldItem(item.shape, item.title), 160, 160, HoldInHand);
    // The picture shows the item alone, framed as a prop, not the skeleton
    // that carries it.
    // Drawn as a prop is: standing on the floor at the middle, turned so
    // that its longest side stands up and its next longest faces the camera
    // (the framing goes by what the camera sees across and up), and
    // enlarged to a person's height, since the camera that frames a prop
    // comes too near for a cup.
    constexpr double kDrawnSize = 1.7;
    const std::vector<Piece>& pieces = item.shape.pieces;
    PointRecord low = pieces.front().low, high = pieces.front().high;
    for (const Piece& piece : pieces) {
      low = {std::min(low.x, piece.low.x), std::min(low.y, piece.low.y), std::min(low.z, piece.low.z)};
      high = {std::max(high.x, piece.high.x), std::max(high.y, piece.high.y), std::max(high.z, piece.high.z)};
    }
    const auto axis = [](const PointRecord& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; };
    std::array<int, 3> order = {0, 1, 2};  // longest first
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      return axis(high, a) - axis(low, a) > axis(high, b) - axis(low, b);
    });
    const double scale = kDrawnSize / (axis(high, order[0]) - axis(low, order[0]));
    // Up from the floor along the longest side, centred across the others.
    const auto place = [&](const PointRecord& p) {
      const auto centred = [&](int k) { return (axis(p, k) - (axis(low, k) + axis(high, k)) / 2) * scale; };
      return PointRecord{centred(order[1]), (axis(p, order[0]) - axis(low, order[0])) * scale, centred(order[2])};
    };
    std::vector<Piece> enlarged = pieces;
    for (Piece& piece : enlarged) {
      const PointRecord a = place(piece.low), b = place(piece.high);
      piece.low = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
      piece.high = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    }
    std::unique_ptr<facade::KxLibR> look = ShapeOf(BuildProp(Prop{"", "", "", enlarged}), 160, 160);
    platform::Image picture;
    if (!shape || !look) return Report(folder / item.file, "cannot be built");
    if (!standardscene::MakeFigureThumbnail(*look, kThumbnailSide, picture)) return Report(folder / item.file, "no thumbnail");
    if (!SaveFigureFile(*shape, folder / item.file, item.title, &picture)) return false;
    made.push_back({folder, item.title, item.file});
  }
  engine::EngGlobalM().Clear();
  return true;
}

// ---- the person composer's parts ----------------------------------------------------

namespace {

// One part file: its title, the file name in its folder, what it holds.
struct MixPart {
  const char* folder;  // under BodyMix; empty for the defaults
  const char* file;
  const char* title;
  std::function<std::unique_ptr<engine::MGroupObj>()> build;
};

// A group of one closed tube through the centres (radii across x and z).
std::unique_ptr<engine::MGroupObj> TubeGroup(const std::vector<PointRecord>& centres, const std::vector<double>& radiusX,
                                             double depth, const PointRecord& colour) {
  auto group = std::unique_ptr<engine::MGroupObj>(new (std::nothrow) engine::MGroupObj());
  if (!group) return nullptr;
  std::vector<double> radiusZ;
  for (double r : radiusX) radiusZ.push_back(r * depth);
  engine::MMeshObj* mesh = standardfigure::MakeTubeMesh(centres, radiusX, radiusZ, 14, colour);
  if (mesh == nullptr || Failed() || !group->AddChild(mesh)) {
    delete mesh;
    return nullptr;
  }
  mesh->Checkpoint(false);
  return group;
}

// Hair: a cap over the top of the standard head, leaving the face free;
// the long style adds a tail down the back.
// `lift` moves it up or down with the head.
std::unique_ptr<engine::MGroupObj> Hair(bool longHair, const PointRecord& colour, double lift) {
  std::unique_ptr<engine::MGroupObj> group = TubeGroup(
      {{0, 1.62 + lift, -0.005}, {0, 1.655 + lift, -0.005}, {0, 1.69 + lift, -0.005}, {0, 1.725 + lift, 0},
       {0, 1.745 + lift, 0}},
      {0.102, 0.104, 0.095, 0.070, 0.030}, 1.12, colour);
  if (!group || !longHair) return group;
  engine::MMeshObj* tail = standardfigure::MakeTubeMesh(
      {{0, 1.66 + lift, -0.07}, {0, 1.55 + lift, -0.10}, {0, 1.42 + lift, -0.10}}, {0.08, 0.09, 0.05},
      {0.05, 0.05, 0.03}, 10, colour);
  if (tail == nullptr || Failed() || !group->AddChild(tail)) {
    delete tail;
    return nullptr;
  }
  tail->Checkpoint(false);
  return group;
}

// The bare skeleton: the standard figure's lines as a plain mesh.
std::unique_ptr<engine::MGroupObj> Skeleton() {
  std::unique_ptr<engine::MGroupObj> figure = standardfigure::BuildStandardFigure();
  if (!figure) return nullptr;
  auto group = std::unique_ptr<engine::MGroupObj>(new (std::nothrow) engine::MGroupObj());
  auto* skeleton = new (std::nothrow) engine::MMeshObj();
  if (!group || skeleton == nullptr) {
    delete skeleton;
    return nullptr;
  }
  standardfigure::FigureOf(*figure)->engine::MMeshObj::CopyTo(skeleton);
  if (Failed() || !group->AddChild(skeleton)) {
    delete skeleton;
    return nullptr;
  }
  skeleton->Checkpoint(false);
  return group;
}

std::unique_ptr<engine::MGroupObj> PropGroup(std::vector<Piece> pieces, double lift) {
  for (Piece& piece : pieces) {
    piece.low.y += lift;
    piece.high.y += lift;
  }
  return BuildProp(Prop{"", "", "", std::move(pieces)});
}

// The proportion presets: the rest pose with every bone but the head's
// lengthened or shortened so that the figure is about that many heads tall
// (the head stays the size of the standard head, 0.27 high, over a body
// whose neck stands 1.5 high).
bool MakeProportionPose(int headsTall, engine::MPose& pose) {
  constexpr double kHead = 0.27, kBody = 1.5;
  constexpr int kHeadBone = 1;
  std::unique_ptr<engine::MGroupObj> group = standardfigure::BuildStandardFigurePart(standardfigure::FigurePart::kBody);
  if (!group) return false;
  standardfigure::FigureOf(*group)->GetPose(pose);
  engine::MAddPose& lengths = pose.GetAddPose();
  lengths.ResizeRatioList(pose.BoneCount());
  const double ratio = (headsTall - 1) * kHead / kBody;
  for (int i = 0; i < lengths.ratios.count; ++i) lengths.ratios[i] = i == kHeadBone ? 1.0 : ratio;
  lengths.SetEnabled(true);
  return !Failed();
}

bool WritePose(const fs::path& path, engine::MPose& pose) {
  int size = 0;
  pose.WriteTo(nullptr, &size, 0, nullptr);
  try {
    engine::QFile file(path.string(), platform::File::Mode::kCreateWrite);
    pose.WriteTo(&file, nullptr, size, nullptr);
    file.FlushAndClose();
  } catch (const std::exception&) {
    return Report(path, "cannot be written");
  }
  return true;
}

// The composer's bodies and heads stand in the middle preset, which is
// where its body-ratio slider starts.
std::unique_ptr<engine::MGroupObj> ProportionedFigure(standardfigure::FigurePart part) {
  engine::MPose middle;
  std::unique_ptr<engine::MGroupObj> group = standardfigure::BuildStandardFigurePart(part);
  if (!group || !MakeProportionPose(5, middle)) return nullptr;
  standardfigure::FigureOf(*group)->SetPose(middle);
  if (Failed()) return nullptr;
  for (int i = 0; i < group->GetChildCount(); ++i)
    if (!group->ChildAt(i)->IsBoneObject()) static_cast<engine::MMeshObj*>(group->ChildAt(i))->Checkpoint(false);
  return group;
}

// How far the head stands lower in the middle preset than on the standard
// figure: the hair and the items are made to sit on it.
double HeadLift() {
  std::unique_ptr<engine::MGroupObj> head = ProportionedFigure(standardfigure::FigurePart::kHead);
  if (!head) return 0;
  engine::MBoneObj* figure = standardfigure::FigureOf(*head);
  return figure->GetVertexByIndex(standardfigure::kNeck)->position.y - 1.50;
}

}  // namespace

bool MakeBodyMix(const fs::path& root) {
  using standardfigure::FigurePart;
  const fs::path bodyMix = root / "BodyMix";
  const PointRecord darkBrown{0.22, 0.13, 0.07}, black{0.08, 0.08, 0.10}, straw{0.85, 0.75, 0.45}, band{0.60, 0.15, 0.15};
  const double lift = HeadLift();
  // A head figure that carries its hair as a second top-level object.
  const auto addHairBeside = [lift](engine::MDocObj& scene, engine::MGroupObj&) {
    std::unique_ptr<engine::MGroupObj> hair = Hair(false, {0.55, 0.35, 0.12}, lift);
    return hair && standardscene::AddToScene(scene, hair.release());
  };
  const std::vector<MixPart> parts = {
      {"", "DefaultBody.Z4T", "標準の体", [] { return ProportionedFigure(FigurePart::kBody); }},
      {"", "DefaultHead.Z4T", "標準の頭", [] { return ProportionedFigure(FigurePart::kHead); }},
      {"", "DefaultHair.Z4T", "短い髪", [&] { return Hair(false, darkBrown, lift); }},
      {"", "DefaultBone.Z4T", "骨格", [] { return Skeleton(); }},
      {"Body", "標準の体.z4t", "標準の体", [] { return ProportionedFigure(FigurePart::kBody); }},
      {"Head", "標準の頭.z4t", "標準の頭", [] { return ProportionedFigure(FigurePart::kHead); }},
      {"Head", "茶髪の頭.z4t", "茶髪の頭", [] { return ProportionedFigure(FigurePart::kHead); }},
      {"Hair", "短い髪.z4t", "短い髪", [&] { return Hair(false, darkBrown, lift); }},
      {"Hair", "長い髪.z4t", "長い髪", [&] { return Hair(true, black, lift); }},
      {"Item", "眼鏡.z4t", "眼鏡",
       [&] {
         return PropGroup({{Solid::kBox, {-0.085, 1.595, 0.122}, {-0.015, 1.625, 0.13}, black},
                           {Solid::kBox, {0.015, 1.595, 0.122}, {0.085, 1.625, 0.13}, black},
                           {Solid::kBox, {-0.015, 1.61, 0.122}, {0.015, 1.618, 0.13}, black},
                           {Solid::kBox, {-0.095, 1.605, -0.02}, {-0.085, 1.615, 0.13}, black},
                           {Solid::kBox, {0.085, 1.605, -0.02}, {0.095, 1.615, 0.13}, black}},
                          lift);
       }},
      {"Item", "麦わら帽子.z4t", "麦わら帽子",
       [&] {
         return PropGroup({{Solid::kCylinder, {-0.17, 1.71, -0.17}, {0.17, 1.722, 0.17}, straw},
                           {Solid::kCylinder, {-0.108, 1.722, -0.108}, {0.108, 1.745, 0.108}, band},
                           {Solid::kCylinder, {-0.10, 1.745, -0.10}, {0.10, 1.82, 0.10}, straw}},
                          lift);
       }},
  };
  for (const MixPart& part : parts) {
    const fs::path folder = *part.folder != 0 ? bodyMix / part.folder : bodyMix;
    if (!MakeFolder(folder)) return false;
    const bool withHair = std::string(part.file) == "茶髪の頭.z4t";
    std::unique_ptr<facade::KxLibR> shape =
        ShapeOf(part.build(), 160, 160, withHair ? addHairBeside : std::function<bool(engine::MDocObj&, engine::MGroupObj&)>{});
    if (!shape) return Report(folder / part.file, "cannot be built");
    if (!SaveFigureFile(*shape, folder / part.file, part.title)) return false;
  }
  for (int heads : {2, 5, 8}) {
    const fs::path path = bodyMix / (std::to_string(heads) + "toshin.Z4W");
    engine::MPose pose;
    if (!MakeProportionPose(heads, pose)) return Report(path, "the pose cannot be made");
    if (!WritePose(path, pose)) return false;
  }
  engine::EngGlobalM().Clear();
  return true;
}

}  // namespace samplelibrary
