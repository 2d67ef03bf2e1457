#pragma once
// What the GL layer remembers about the binding in use; private to the
// layer's .cpp files.
#include <cstdint>

#include "engine/core/EngGeometry.h"
#include "engine/render/GlLayer.h"

namespace engine {

struct GlLayerState {
  std::uint64_t binding = 0;  // platform::GlContext::CurrentBinding() it describes
  int renderState = -1;       // none yet
  bool xorDrawing = true;     // the first request for off is carried out
  unsigned matrixMode = 0;    // none yet
  int windowWidth = 0;
  int windowHeight = 0;  // flips y for window points
  bool windowCoords = false;
  bool wideViewport = false;
  int maxViewportWidth = 0;
  int maxViewportHeight = 0;
  float lineWidth = 1.0f;    // the width lines are asked to have, in pixels
  float glWidestLine = 0.0f;  // the widest GL draws itself; 0 until read
  float widestLine = 1.0f;    // the widest taken as GL's own (GlSetWidestLine)
};

// The remembered state of the current binding; starts afresh when the
// binding changed since the last call.
GlLayerState& CurrentLayerState();

// Draws the lines GL draws itself that an open batch gathered before GL's
// line width changes from the one they were given under: GlLayerDraw.cpp.
void GlNoteLineWidth(float glWidth);

// ---- lines drawn as polygons: GlWideLines.cpp ------------------------------
// Whether lines are asked wider than GL draws them, or of a width GL would
// round: then the line functions draw them as polygons.
bool GlLinesAreWide();
// What turns a line into the quadrilateral GL would fill for it: the
// matrices and viewport current when it was made, the width asked then.
struct GlWidePen {
  MatrixRecord toClip{}, fromClip{};
  double halfX = 0.0, halfY = 0.0;  // half the width in clip units a unit of w
  float width = 0.0f;
  bool usable = false;
};
bool GlMakeWidePen(GlWidePen& pen);
// The quadrilateral (in the line's own coordinates) of the part of the
// line in front of the near plane, that part's ends as fractions of the
// line; false where nothing of it shows.
bool GlWideLineCorners(const GlWidePen& pen, const GlVec3& from, const GlVec3& to, GlVec3 corners[4],
                       double& cutFrom, double& cutTo);
// Around drawing such quadrilaterals: filled, both sides, without the
// faces' offset, whatever the line state draws polygons as.
void GlBeginWideLineQuads();
void GlEndWideLineQuads();
// Lines of the width asked drawn at once as quadrilaterals: `count` points
// taken in pairs, or as one strip; a colour per point when `colours` is
// given, else the current colour.
void GlDrawWideLines(const GlVec3* points, const GlVec3* colours, int count, bool strip);

}  // namespace engine
