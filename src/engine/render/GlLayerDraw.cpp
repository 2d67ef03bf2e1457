#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/core/EngAlloc.h"
#include "engine/core/EngRuntime.h"
#include "engine/render/GlLayer.h"
#include "engine/render/GlLayerState.h"
#include "platform/gl/GlContext.h"

namespace engine {
namespace {

constexpr GLenum kFormats[] = {GL_COLOR_INDEX, GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_RGB,
                               GL_RGBA, GL_BGR,  GL_BGRA,  GL_LUMINANCE, GL_LUMINANCE_ALPHA};
constexpr GLenum kTypes[] = {GL_UNSIGNED_BYTE, GL_BYTE, GL_BITMAP, GL_UNSIGNED_SHORT,
                             GL_SHORT,         GL_UNSIGNED_INT, GL_INT, GL_FLOAT};

// A 1 × 1 context of our own for GL questions asked while no context is
// current (texture fitting while a file loads). Made once, kept for the
// process.
platform::GlContext* ScratchContext() {
  static platform::GlContext* scratch = [] {
    auto* context = new platform::GlContext;
    if (!context->Create(1, 1)) {
      delete context;
      return static_cast<platform::GlContext*>(nullptr);
    }
    platform::GlContext::ReleaseCurrent();
    return context;
  }();
  return scratch;
}

// Makes the scratch context current for one call when the thread has none,
// and leaves the thread without one again afterwards.
class AnyContextScope {
 public:
  AnyContextScope() {
    if (platform::GlContext::AnyCurrent()) return;
    platform::GlContext* scratch = ScratchContext();
    borrowed_ = scratch && scratch->MakeCurrent();
  }
  ~AnyContextScope() {
    if (borrowed_) platform::GlContext::ReleaseCurrent();
  }
  AnyContextScope(const AnyContextScope&) = delete;
  AnyContextScope& operator=(const AnyContextScope&) = delete;
  bool HasContext() const { return borrowed_ || platform::GlContext::AnyCurrent(); }

 private:
  bool borrowed_ = false;
};

void Vertex(const GlVec3& p) { glVertex3f(p.x, p.y, p.z); }
void Normal(const GlVec3& n) { glNormal3f(n.x, n.y, n.z); }

// Bytes reach the texture as they are: GL already turns them into 0..1,
// and any scaling or colour maps left on would change every texel.
void ResetPixelTransfer() {
  glPixelTransferf(GL_RED_SCALE, 1.0f);
  glPixelTransferf(GL_GREEN_SCALE, 1.0f);
  glPixelTransferf(GL_BLUE_SCALE, 1.0f);
  glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
}

void SetTextureParameters(int wrapS, int wrapT, int magFilter, int minFilter, int envMode) {
  auto wrap = [](GLenum which, int code) {
    if (code == 0) glTexParameteri(GL_TEXTURE_2D, which, GL_CLAMP);
    if (code == 1) glTexParameteri(GL_TEXTURE_2D, which, GL_REPEAT);
  };
  wrap(GL_TEXTURE_WRAP_S, wrapS);
  wrap(GL_TEXTURE_WRAP_T, wrapT);
  if (magFilter == 0 || magFilter == 1)
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter == 0 ? GL_NEAREST : GL_LINEAR);
  constexpr GLint kMinFilters[] = {GL_NEAREST,
                                   GL_LINEAR,
                                   GL_NEAREST_MIPMAP_NEAREST,
                                   GL_NEAREST_MIPMAP_LINEAR,
                                   GL_LINEAR_MIPMAP_NEAREST,
                                   GL_LINEAR_MIPMAP_LINEAR};
  if (minFilter >= 0 && minFilter <= 5) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMinFilters[minFilter]);
  constexpr GLint kEnvModes[] = {GL_MODULATE, GL_DECAL, GL_BLEND};
  if (envMode >= 0 && envMode <= 2) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kEnvModes[envMode]);
}

}  // namespace

unsigned GlFormatOf(int code) {
  return code >= 0 && code <= 10 ? kFormats[code] : static_cast<unsigned>(code);
}

unsigned GlTypeOf(int code) { return code >= 0 && code <= 7 ? kTypes[code] : static_cast<unsigned>(code); }

int GlMaxTextureSize() {
  static int cached = 0;
  if (cached == 0) {
    AnyContextScope scope;
    GLint size = 0;
    if (scope.HasContext()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    cached = size < 64 ? 512 : size;
  }
  return cached;
}

// ---- geometry --------------------------------------------------------------

void GlColor(float r, float g, float b) { glColor3f(r, g, b); }

void GlColorVec(const float rgb[3]) { glColor3fv(rgb); }

void GlPoint(float x, float y, float z) {
  glBegin(GL_POINTS);
  glVertex3f(x, y, z);
  glEnd();
}

void GlWindowPoint(int x, int y) {
  const int height = CurrentLayerState().windowHeight;
  glBegin(GL_POINTS);
  glVertex2s(static_cast<GLshort>(x), static_cast<GLshort>(height - y));
  glEnd();
}

void GlLine(const GlVec3& p, const GlVec3& q) {
  if (GlLinesAreWide()) {
    const GlVec3 ends[2] = {p, q};
    GlDrawWideLines(ends, nullptr, 2, false);
    return;
  }
  glBegin(GL_LINES);
  Vertex(p);
  Vertex(q);
  glEnd();
}

void GlColoredLine(const GlVec3& p, const GlVec3& q, const GlVec3& colourP, const GlVec3& colourQ) {
  if (GlLinesAreWide()) {
    const GlVec3 ends[2] = {p, q}, colours[2] = {colourP, colourQ};
    GlDrawWideLines(ends, colours, 2, false);
    return;
  }
  glBegin(GL_LINES);
  glColor3f(colourP.x, colourP.y, colourP.z);
  Vertex(p);
  glColor3f(colourQ.x, colourQ.y, colourQ.z);
  Vertex(q);
  glEnd();
}

void GlPolyline(int n, const GlVec3* points) {
  if (GlLinesAreWide()) {
    GlDrawWideLines(points, nullptr, n, true);
    return;
  }
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < n; ++i) Vertex(points[i]);
  glEnd();
}

void GlWindowQuadOutline(GlShortPoint points[4]) {
  const int height = CurrentLayerState().windowHeight;
  for (int i = 0; i < 4; ++i) points[i].y = static_cast<std::int16_t>(height - points[i].y);
  glBegin(GL_LINES);
  for (int i = 0; i < 4; ++i) {
    const GlShortPoint& a = points[i];
    const GlShortPoint& b = points[(i + 1) % 4];
    glVertex2s(a.x, a.y);
    glVertex2s(b.x, b.y);
  }
  glEnd();
}

void GlTriangleNormals(const GlCorner corners[3]) {
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) {
    Normal(corners[i].normal);
    Vertex(corners[i].point);
  }
  glEnd();
}

void GlTriangleTextured(const GlCorner corners[3]) {
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) {
    Normal(corners[i].normal);
    glTexCoord2f(corners[i].tex.u, corners[i].tex.v);
    Vertex(corners[i].point);
  }
  glEnd();
}

void GlBeginQuads() { glBegin(GL_QUADS); }

void GlEnd() { glEnd(); }

void GlQuadTexturedCorners(const GlCorner corners[4]) {
  for (int i = 0; i < 4; ++i) {
    Normal(corners[i].normal);
    glTexCoord2f(corners[i].tex.u, corners[i].tex.v);
    Vertex(corners[i].point);
  }
}

// ---- images and textures ---------------------------------------------------

int GlPowerOfTwoSize(int size, int& out) {
  if (size < 64) {
    out = 64;
    return 1;
  }
  const int limit = GlMaxTextureSize();
  if (size > limit) size = limit;
  long long p = 2;
  while (p < size) p *= 2;
  out = static_cast<int>(p);
  return p == size ? 1 : 0;
}

int GlScaleImage(int formatCode, int widthIn, int heightIn, int typeCode, const void* in, int widthOut,
                 int heightOut, void* out) {
  AnyContextScope scope;  // GLU reads the pixel-store state of a context
  if (!scope.HasContext()) return GLU_INVALID_OPERATION;
  const GLenum type = GlTypeOf(typeCode);
  return gluScaleImage(GlFormatOf(formatCode), widthIn, heightIn, type, in, widthOut, heightOut, type, out);
}

void GlTexImage(int width, int height, int components, int formatCode, int typeCode, const void* pixels, int wrapS,
                int wrapT, int magFilter, int minFilter, int envMode, bool raw) {
  const GLenum format = GlFormatOf(formatCode);
  if (!raw && (format == GL_RGB || format == GL_RGBA)) ResetPixelTransfer();
  glTexImage2D(GL_TEXTURE_2D, 0, components, width, height, 0, format, GlTypeOf(typeCode), pixels);
  SetTextureParameters(wrapS, wrapT, magFilter, minFilter, envMode);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glEnable(GL_TEXTURE_2D);
}

void GlDrawPixels(int kind, int x, int y, int width, int height, const void* pixels) {
  glDisable(GL_DEPTH_TEST);
  const bool wide = (x & 0x8000) != 0 || (y & 0x8000) != 0;
  if (wide) GlPushWideViewport();
  glRasterPos2i(x, y);
  ResetPixelTransfer();
  glDisable(GL_TEXTURE_2D);
  const GLenum format = kind == 5 ? GL_RGB : kind == 6 ? GL_RGBA : GL_COLOR_INDEX;
  glDrawPixels(width, height, format, GL_UNSIGNED_BYTE, pixels);
  if (wide) GlPopWideViewport();
  glEnable(GL_DEPTH_TEST);
}

}  // namespace engine

namespace engine {

namespace {

// Primitives gathered while a batch is open, cut into GL_TRIANGLES, nine
// floats a corner (position, colour, texture coordinate).
// The block stays for the next frame.
constexpr int kCornerFloats = kGlGatheredCornerFloats;

struct DrawBatch {
  int open = 0;
  float* corners = nullptr;  // EngAlloc
  std::size_t capacity = 0, count = 0;  // in corners
  GLenum mode = GL_TRIANGLES;
  bool textured = false;
  bool wide = false;  // quadrilaterals of wide lines, drawn filled whatever the state
  GlWidePen pen;      // for the wide lines gathered until the next draw
  bool penMade = false;
  int textureOn = -1;  // as last set through GlEnableTexture2D; -1 not known
  float glLineWidth = 1.0f;  // GL's, as last set through GlLineWidth
  float colour[4] = {};
  float texture[2] = {};
  bool colourPending = false;  // the last primitive's colour is not current yet
  DrawBatch() = default;
  DrawBatch(const DrawBatch&) = delete;
  DrawBatch& operator=(const DrawBatch&) = delete;
  ~DrawBatch() { EngFree(corners); }
};
thread_local DrawBatch drawBatch;

void DrawFanAtOnce(int n, const double* points, const float* textureCoords, const float rgba[4]) {
  glColor4fv(rgba);
  glBegin(GL_TRIANGLE_FAN);
  for (int i = 0; i < n; ++i) {
    if (textureCoords != nullptr) glTexCoord2fv(textureCoords + 2 * i);
    glVertex3f(static_cast<float>(points[3 * i]), static_cast<float>(points[3 * i + 1]),
               static_cast<float>(points[3 * i + 2]));
  }
  glEnd();
}

bool MakeRoomForCorners(DrawBatch& batch, std::size_t more) {
  if (batch.count + more <= batch.capacity) return true;
  const std::size_t wanted = std::max({batch.capacity * 2, batch.count + more, std::size_t{4096}});
  float* grown = EngAllocArray<float>(wanted * kCornerFloats);
  if (grown == nullptr) return false;
  if (batch.count > 0) std::memcpy(grown, batch.corners, batch.count * kCornerFloats * sizeof(float));
  EngFree(batch.corners);
  batch.corners = grown;
  batch.capacity = wanted;
  return true;
}

// Room for `corners` more corners of the primitive kind: a batch of another
// kind is drawn first. False, with the failure recorded, when memory runs
// out (the primitive is left out).
bool StartCornersOfKind(DrawBatch& batch, GLenum mode, bool textured, std::size_t corners, bool wide = false) {
  if (batch.count > 0 && (textured != batch.textured || mode != batch.mode || wide != batch.wide)) GlFlushBatch();
  if (!MakeRoomForCorners(batch, corners)) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  batch.mode = mode;
  batch.textured = textured;
  batch.wide = wide;
  return true;
}

// The same, with the common case (one more primitive of the kind gathered,
// room for it) decided inline: the tone fill asks once a band.
inline bool StartCorners(DrawBatch& batch, GLenum mode, bool textured, std::size_t corners) {
  if (batch.count > 0 && textured == batch.textured && mode == batch.mode && !batch.wide &&
      batch.count + corners <= batch.capacity)
    return true;
  return StartCornersOfKind(batch, mode, textured, corners);
}

void PutCorner(float* c, int i, const double* points, const float* textureCoords, const float rgba[4]) {
  for (int k = 0; k < 3; ++k) c[k] = static_cast<float>(points[3 * i + k]);
  std::memcpy(c + 3, rgba, 4 * sizeof(float));
  c[7] = textureCoords != nullptr ? textureCoords[2 * i] : 0.0f;
  c[8] = textureCoords != nullptr ? textureCoords[2 * i + 1] : 0.0f;
}

void PutPlainCorner(DrawBatch& batch, const GlVec3& p, const float rgba[4]) {
  float* c = batch.corners + batch.count++ * kCornerFloats;
  c[0] = p.x;
  c[1] = p.y;
  c[2] = p.z;
  std::memcpy(c + 3, rgba, 4 * sizeof(float));
  c[7] = c[8] = 0.0f;
}

// A line wider than GL draws: outside a batch drawn at once, inside
// gathered as its quadrilateral with the other wide lines.
void WideLine(DrawBatch& batch, const GlVec3 ends[2], const float rgba[4]) {
  if (batch.open == 0) {
    glColor4fv(rgba);
    GlDrawWideLines(ends, nullptr, 2, false);
    return;
  }
  if (!batch.penMade || batch.pen.width != CurrentLayerState().lineWidth) {
    GlMakeWidePen(batch.pen);
    batch.penMade = true;
  }
  GlVec3 quad[4];
  double cutFrom = 0.0, cutTo = 1.0;
  if (!GlWideLineCorners(batch.pen, ends[0], ends[1], quad, cutFrom, cutTo)) return;
  if (!StartCornersOfKind(batch, GL_QUADS, false, 4, true)) return;
  for (const GlVec3& corner : quad) PutPlainCorner(batch, corner, rgba);
  std::memcpy(batch.colour, rgba, sizeof batch.colour);
  batch.colourPending = true;
}

// One primitive of n corners in one colour: outside a batch drawn at once
// (`corners` between glBegin(mode) and glEnd), inside gathered as a
// primitive of `gatheredMode` through `gathered`.
void ColouredPrimitive(GLenum mode, const GlVec3* corners, GLenum gatheredMode, const GlVec3* gathered, int n,
                       const float rgba[4]) {
  DrawBatch& batch = drawBatch;
  if (mode == GL_LINES && GlLinesAreWide()) {
    WideLine(batch, corners, rgba);
    return;
  }
  if (batch.open == 0) {
    glColor4fv(rgba);
    glBegin(mode);
    for (int i = 0; i < n; ++i) Vertex(corners[i]);
    glEnd();
    return;
  }
  if (!StartCorners(batch, gatheredMode, false, static_cast<std::size_t>(n))) return;
  for (int i = 0; i < n; ++i) PutPlainCorner(batch, gathered[i], rgba);
  std::memcpy(batch.colour, rgba, sizeof batch.colour);
  batch.colourPending = true;
}

// Draws `count` gathered corners (kCornerFloats each) as primitives of
// `mode` in one call.
void DrawCornerArray(GLenum mode, const float* corners, std::size_t count, bool textured) {
  constexpr GLsizei stride = kCornerFloats * sizeof(float);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, corners);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_FLOAT, stride, corners + 3);
  if (textured) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, corners + 7);
  }
  glDrawArrays(mode, 0, static_cast<GLsizei>(count));
  if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

GlDrawBatch::GlDrawBatch() {
  if (drawBatch.open++ == 0) {
    drawBatch.textureOn = -1;
    drawBatch.penMade = false;
  }
}

GlDrawBatch::~GlDrawBatch() {
  if (--drawBatch.open == 0) GlFlushBatch();
}

void GlFlushBatch() {
  DrawBatch& batch = drawBatch;
  // The matrices may change once gathered primitives are drawn.
  batch.penMade = false;
  if (batch.count == 0) {
    // Primitives without a triangle leave their colour all the same.
    if (batch.colourPending) {
      glColor4fv(batch.colour);
      if (batch.textured) glTexCoord2fv(batch.texture);
    }
    batch.colourPending = false;
    return;
  }
  if (batch.wide) GlBeginWideLineQuads();
  DrawCornerArray(batch.mode, batch.corners, batch.count, batch.textured);
  if (batch.wide) GlEndWideLineQuads();
  // The colour and texture coordinate current afterwards are the last
  // primitive's, as drawing each at once leaves them.
  glColor4fv(batch.colour);
  if (batch.textured) glTexCoord2fv(batch.texture);
  batch.count = 0;
  batch.colourPending = false;
}

void GlTriangleFan(int n, const double* points, const float* textureCoords, const float rgba[4]) {
  DrawBatch& batch = drawBatch;
  if (batch.open == 0) {
    DrawFanAtOnce(n, points, textureCoords, rgba);
    return;
  }
  const bool textured = textureCoords != nullptr;
  const std::size_t corners = GlFanCornerCount(n);
  if (!StartCorners(batch, GL_TRIANGLES, textured, corners)) return;
  if (n <= 0) return;
  GlFanCorners(n, points, textureCoords, rgba, batch.corners + batch.count * kCornerFloats);
  batch.count += corners;
  std::memcpy(batch.colour, rgba, sizeof batch.colour);
  batch.colourPending = true;
  if (textured) std::memcpy(batch.texture, textureCoords + 2 * (n - 1), sizeof batch.texture);
}

std::size_t GlFanCornerCount(int n) { return n >= 3 ? 3 * static_cast<std::size_t>(n - 2) : 0; }

void GlFanCorners(int n, const double* points, const float* textureCoords, const float rgba[4], float* out) {
  for (int i = 1; i + 1 < n; ++i) {
    PutCorner(out, 0, points, textureCoords, rgba);
    PutCorner(out + kCornerFloats, i, points, textureCoords, rgba);
    PutCorner(out + 2 * kCornerFloats, i + 1, points, textureCoords, rgba);
    out += 3 * kCornerFloats;
  }
}

void GlGatherCorners(const float* corners, std::size_t count, bool textured, const float lastColour[4],
                     const float lastTex[2]) {
  DrawBatch& batch = drawBatch;
  // Fans gathered outside a batch would have been drawn one by one: a
  // batch of their own draws the same triangles.
  std::optional<GlDrawBatch> own;
  if (batch.open == 0) own.emplace();
  if (!StartCorners(batch, GL_TRIANGLES, textured, count)) return;
  if (count > 0) std::memcpy(batch.corners + batch.count * kCornerFloats, corners, count * kCornerFloats * sizeof(float));
  batch.count += count;
  std::memcpy(batch.colour, lastColour, sizeof batch.colour);
  batch.colourPending = true;
  if (textured) std::memcpy(batch.texture, lastTex, sizeof batch.texture);
}

void GlDrawCornersNow(const float* corners, std::size_t count, bool textured, const float lastColour[4],
                      const float lastTex[2]) {
  DrawBatch& batch = drawBatch;
  if (count == 0) {
    GlGatherCorners(corners, count, textured, lastColour, lastTex);
    return;
  }
  // What was gathered before goes first; these triangles follow in a draw
  // of their own, as a flush right after gathering them would draw them.
  GlFlushBatch();
  DrawCornerArray(GL_TRIANGLES, corners, count, textured);
  std::memcpy(batch.colour, lastColour, sizeof batch.colour);
  glColor4fv(batch.colour);
  if (textured) {
    std::memcpy(batch.texture, lastTex, sizeof batch.texture);
    glTexCoord2fv(batch.texture);
  }
}

void GlColouredTriangle(const GlVec3 corners[3], const float rgba[4]) {
  // Gathered, the polygon is the triangle of its corners given from the
  // second corner on, as GL cuts polygons.
  const GlVec3 cut[3] = {corners[1], corners[2], corners[0]};
  ColouredPrimitive(GL_POLYGON, corners, GL_TRIANGLES, cut, 3, rgba);
}

void GlColouredQuad(const GlVec3 corners[4], const float rgba[4]) {
  // Gathered as quads, not cut into triangles: GL cuts an array's quads
  // as it cuts those given one by one.
  ColouredPrimitive(GL_QUADS, corners, GL_QUADS, corners, 4, rgba);
}

void GlColouredLine(const GlVec3& p, const GlVec3& q, const float rgba[4]) {
  const GlVec3 ends[2] = {p, q};
  ColouredPrimitive(GL_LINES, ends, GL_LINES, ends, 2, rgba);
}

void GlReleaseDrawBatch() {
  DrawBatch& batch = drawBatch;
  if (batch.open != 0 || batch.count != 0) return;
  EngFree(batch.corners);
  batch.corners = nullptr;
  batch.capacity = 0;
}

void GlNoteTextureSwitch(bool on) {
  DrawBatch& batch = drawBatch;
  if (batch.count > 0 && batch.textureOn != (on ? 1 : 0)) GlFlushBatch();
  batch.textureOn = on ? 1 : 0;
}

void GlNoteLineWidth(float glWidth) {
  DrawBatch& batch = drawBatch;
  // GL draws gathered lines at the width current when they are flushed.
  if (batch.count > 0 && batch.mode == GL_LINES && !batch.wide && batch.glLineWidth != glWidth) GlFlushBatch();
  batch.glLineWidth = glWidth;
}

}  // namespace engine
