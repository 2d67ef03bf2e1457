#pragma once
// The values MDocObj's operations take and hand out: its failure reasons,
// the layer record and flag types, transform steps and requests, selection
// statistics and snap elements; and two matrix helpers of scene objects.
#include <cstddef>
#include <cstdint>

#include "engine/core/CRGlobalM.h"
#include "engine/core/EngGeometry.h"

namespace engine {

class MFace;
class MLine;
class MMeshObj;
class MObject;
class MVertex;

// Failure reasons of the scene.
enum SceneFailReason : int {
  kEngReasonNotAPair = 12,            // a boolean needs exactly two selected objects holding meshes
  kEngReasonNotFaceless = 15,         // lines can be divided only in face-less direct children
  kEngReasonNotSweepPair = 17,        // a sweep needs two selected objects of one mesh each
  kEngReasonNotSweepChains = 18,      // a sweep needs a profile without faces and one open path
  kEngReasonNoSelection = 21,         // a morph needs selected vertices (or a mesh holding it)
  kEngReasonNameInUse = 22,          // a morph path or target name is taken
  kEngReasonFigureNotAllowed = 23,    // a figure cannot take a morph
  kEngReasonLayerTableFull = 26,      // a paste needs a new layer and all 99 are in use
  kEngReasonMixedMirrorLayers = 27,   // objects of mirror and plain layers cannot be combined
  kEngReasonNameTooLong = 42,         // a renamed copy's name would not fit its 256-byte field
};

// One layer: five flag bytes and a name. objectCount and index are filled
// only in the copies GetLayerTable hands out. The layout is the one the
// engine clipboard keeps copies of (its mirror flag byte at offset 4).
struct LayerRecord {
  unsigned char visible = 1;
  unsigned char editable = 1;
  unsigned char groupHead = 0;
  unsigned char spareFlag = 0;
  unsigned char mirror = 0;
  char name[256] = {};
  std::int32_t objectCount = 0;
  std::int32_t index = 0;
};
static_assert(sizeof(LayerRecord) == CRGlobalM::kLayerRecordSize);
static_assert(offsetof(LayerRecord, mirror) == CRGlobalM::kLayerFlagOffset);

// Layer flag types of SetLayerFlag.
enum LayerFlagType : int {
  kLayerVisible = 0,
  kLayerEditable = 1,
  kLayerVisibleEditable = 2,
  kLayerGroupHead = 3,
  kLayerSpare = 4,
  kLayerMirror = 5,
};

// One step of duplication and alignment: move (scene units), turns about Y,
// X and Z (degrees, added to the object's angles), scale (percent of the
// current scale, 100 unchanged).
struct TransformStep {
  PointRecord move{0, 0, 0};
  double turnY = 0;
  double turnX = 0;
  double turnZ = 0;
  PointRecord scale{100, 100, 100};
};

// What the numeric transform panel shows: position, turns in degrees and
// the selection's size (in the scale slot), the selection's box, and the
// scene's clipboard value.
struct TransformPanelValues {
  TransformStep step{{0, 0, 0}, 0, 0, 0, {0, 0, 0}};
  PointRecord boxMin{0, 0, 0};
  PointRecord boxMax{0, 0, 0};
  double clipboardValue = 0;
};

// The numeric transform of ApplyTransformRecord: move, turns (Y, X, Z,
// radians), scale factors, pivot, reference turns, and the mode (0 or more
// absolute turns, negative relative ones).
struct TransformRequest {
  PointRecord move{0, 0, 0};
  PointRecord rotation{0, 0, 0};
  PointRecord scale{1, 1, 1};
  PointRecord pivot{0, 0, 0};
  PointRecord reference{0, 0, 0};
  double mode = 0;
};

// The selection record of GetSelectionInfo.
struct SelectionInfo {
  int kind = 0;             // 4 none selected (elements), 1 several, 2 one mesh, 3 one other object
  int countKind = 0;        // 6 one object selected, 8 otherwise; + 1 when there is no vertex
  int flaggedVertices = 0;  // vertices with flag bit 2
  int lines = 0;            // lines not hidden
  int polygons = 0;         // triangles + quads
  int triangles = 0;
  int quads = 0;
  int meshes = 0;
  int elementGroups = 0;
  int layer = -2;           // shared layer, -1 when they differ, -2 without meshes
};

// One picked element of a snap: its mesh, exactly one of vertex, line and
// face, and the picked point in scene coordinates.
struct SnapElement {
  MMeshObj* mesh = nullptr;
  MVertex* vertex = nullptr;
  MLine* line = nullptr;
  MFace* face = nullptr;
  PointRecord point{0, 0, 0};
};

// The world matrix of `object` relative to `ancestor` (or to the top of its
// chain) and its inverse; either output may be null.
void DocGetWorldMatrix(MObject* object, MObject* ancestor, MatrixRecord* matrix, MatrixRecord* inverse);

// Clears every rotation but the one about X and the x translation of a
// symmetric object's matrix, by kind (0 both, 1 rotation, 2 position); true
// when it changed something.
bool ConstrainSymmetricMatrix(MatrixRecord& m, int kind);

}  // namespace engine
