#pragma once
// What the GL layer remembers about the binding in use; private to the
// layer's .cpp files.
#include <cstdint>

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
  float widestLine = 0.0f;   // the widest GL draws itself; 0 until read
};

// The remembered state of the current binding; starts afresh when the
// binding changed since the last call.
GlLayerState& CurrentLayerState();

// Whether lines are asked wider than GL draws them, or of a width GL would
// round: then the line functions draw them as polygons (GlWideLines.cpp).
bool GlLinesAreWide();
// Lines of the width asked, as GL draws wide lines (as wide as asked across
// their run's minor axis), drawn as quadrilaterals: `count` points taken in
// pairs, or as one strip; a colour per point when `colours` is given, else
// the current colour.
void GlDrawWideLines(const GlVec3* points, const GlVec3* colours, int count, bool strip);

}  // namespace engine
