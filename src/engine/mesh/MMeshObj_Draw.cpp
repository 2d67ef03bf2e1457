// MMeshObj: which drawing passes run for each view setting, the face pass
// and the face emitters, bounds.
#include <algorithm>
#include <optional>

#include "engine/core/CrPrefs.h"
#include "engine/core/EngAlloc.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MGroupObj.h"
#include "engine/core/QImp.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MMetaSurf.h"
#include "engine/mesh/MeshDrawing.h"
#include "engine/mesh/MeshKeptDrawing.h"
#include "engine/mesh/MeshToneFill.h"
#include "engine/render/GlLayer.h"

namespace engine {
namespace {

using failure::AnyFailure;

// Texturing needs both the context's texture mode to be nonzero and the material to report a
// texture; either one alone gives untextured output.
bool IsTextured(const MShader* material) { return EngContext().textureMode != 0 && material->HasTexture(); }

// Texture coordinates of corner i as the renderer takes them: v + 1.
void CornerTex(const MFace* face, int i, float out[2]) {
  // With no UV block on the face, every corner gets (0, 1), the same as a stored (0, 0) after the
  // v shift; a stored v of -0.25 comes out as 0.75.
  const MFaceUV* uv = face->GetUVBlock();
  out[0] = uv != nullptr ? static_cast<float>(uv->corner[i].u) : 0.0f;
  out[1] = uv != nullptr ? static_cast<float>(uv->corner[i].v + 1.0) : 1.0f;
}

PointRecord CornerNormal(const MFace* face, const MVertex* corner, int i, const PointRecord& faceNormal) {
  // Stored mode falls back to the flat face normal when the face has no normals block; smooth
  // takes the corner vertex's normal; any other mode is flat.
  switch (face->cornerModes[i]) {
    case kCornerStored:
      if (face->normals != nullptr) return face->normals->normal[i];
      return faceNormal;
    case kCornerSmooth:
      return corner->normal;
    default:
      return faceNormal;
  }
}

}  // namespace

// ---- helpers shared with the other drawing files ---------------------------

PointRecord MeshUnitDirection(const PointRecord& from, const PointRecord& to, const PointRecord& fallback) {
  const PointRecord d = VSub(to, from);
  const double squared = VDot(d, d);
  // A squared length at or below 1e-16 means a length of at most 1e-8; such near-coincident points
  // return the fallback, so the division never sees zero.
  if (squared <= 1e-16) return fallback;
  return VScale(d, 1.0 / std::sqrt(squared));
}

void MeshLineColour(const MLine* line, float out[3]) {
  // Channels are scaled by 0.0039, so a stored 255 becomes 0.9945 and 128 becomes 0.4992.
  out[0] = static_cast<float>(line->colourR * 0.0039);
  out[1] = static_cast<float>(line->colourG * 0.0039);
  out[2] = static_cast<float>(line->colourB * 0.0039);
}

void MeshPrefColour(int entry, float out[3]) {
  const CrPrefs* prefs = EngContext().prefs;
  PrefColour c{0, 0, 0};
  // Without prefs, or with an entry outside 0..kPrefColourCount-1, the colour stays black.
  if (prefs != nullptr && entry >= 0 && entry < kPrefColourCount) c = prefs->colours[entry];
  out[0] = static_cast<float>(c.r / 255.0);
  out[1] = static_cast<float>(c.g / 255.0);
  out[2] = static_cast<float>(c.b / 255.0);
}

void MeshColourOfRef(std::uint32_t colour, float out[3]) {
  // The low byte is red, the next green, the third blue; the top byte is ignored. 0x00FF8000 gives
  // red 0, green 128/255 ≈ 0.502, blue 1.
  out[0] = static_cast<float>((colour & 0xFF) / 255.0);
  out[1] = static_cast<float>(((colour >> 8) & 0xFF) / 255.0);
  out[2] = static_cast<float>(((colour >> 16) & 0xFF) / 255.0);
}

void MeshOutlineColour(QView* view, const MLine* line, float out[3]) {
  if (view->IsLineColorOverride()) MeshColourOfRef(view->GetLineColor(), out);
  else MeshLineColour(line, out);
}

bool MeshMirrorPass() {
  const CrPrefs* prefs = EngContext().prefs;
  return prefs != nullptr && prefs->mirrorPass != 0;
}

// Each parent's matrix is multiplied on the left, so the result is root × … × parent × object: the
// object's own matrix is applied to a point first.
MatrixRecord MeshWorldMatrix(MObject* object) {
  MatrixRecord world;
  object->GetMatrix(world);
  for (MObject* p = object->GetParent(); p != nullptr; p = p->GetParent()) {
    MatrixRecord m, product;
    p->GetMatrix(m);
    MUtilMultiply(m, world, product);
    world = product;
  }
  return world;
}

// ---- bounds ------------------------------------------------------------------

void MMeshObj::ExtendBounds(const PointRecord& point, BoundsRecord& box) {
  // An empty box takes the first point as both its min and max corner; only later points widen it.
  if (box.empty != 0) {
    box.minX = box.maxX = point.x;
    box.minY = box.maxY = point.y;
    box.minZ = box.maxZ = point.z;
    box.empty = 0;
    return;
  }
  box.minX = std::min(box.minX, point.x);
  box.maxX = std::max(box.maxX, point.x);
  box.minY = std::min(box.minY, point.y);
  box.maxY = std::max(box.maxY, point.y);
  box.minZ = std::min(box.minZ, point.z);
  box.maxZ = std::max(box.maxZ, point.z);
}

void MMeshObj::ExtendBoundsByElements(const PtrArray* faceList, const PtrArray* lineList,
                                      const PtrArray* vertexList, BoundsRecord& out) {
  // The box is reset first, so earlier contents never carry over; with all three lists null or
  // empty it is returned still marked empty.
  out = BoundsRecord{};
  out.empty = 1;
  if (faceList != nullptr)
    for (int i = 0; i < faceList->count; ++i) {
      MVertex* c[3];
      static_cast<MFace*>((*faceList)[i])->GetVertices(c);
      // Each face contributes its three corner positions; a line contributes its two ends.
      for (MVertex* v : c) ExtendBounds(v->position, out);
    }
  if (lineList != nullptr)
    for (int i = 0; i < lineList->count; ++i) {
      const MLine* line = static_cast<MLine*>((*lineList)[i]);
      ExtendBounds(line->end0->position, out);
      ExtendBounds(line->end1->position, out);
    }
  if (vertexList != nullptr)
    for (int i = 0; i < vertexList->count; ++i) ExtendBounds(static_cast<MVertex*>((*vertexList)[i])->position, out);
}

void MMeshObj::UpdateVertexNormals() {
  for (MVertex* v : vertices) v->UpdateNormals();
}

// Face ids are borrowed as list positions so each vertex can look its faces' normals up in the
// table, then put back. A room of at least 1 keeps the allocations nonzero for a mesh without
// faces. On allocation failure, out of memory is recorded and false returned before any id is
// touched.
bool MMeshObj::UpdateVertexNormalsByFaceTable() {
  const int count = faces.Length();
  const std::size_t room = static_cast<std::size_t>(std::max(count, 1));
  PointRecord* normals = EngAllocArray<PointRecord>(room);
  int* ids = EngAllocArray<int>(room);
  if (normals == nullptr || ids == nullptr) {
    EngFree(normals);
    EngFree(ids);
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  int i = 0;
  for (MFace* face : faces) {
    ids[i] = face->id;
    normals[i] = face->GetNormal();
    // From here until the restore loop, face ids hold 0..count-1 rather than their own values.
    face->id = i++;
  }
  for (MVertex* v : vertices) v->UpdateNormals(normals, count);
  i = 0;
  // The saved ids are restored by walking the list in the same order, so the face list must not
  // change between the two loops.
  for (MFace* face : faces) face->id = ids[i++];
  EngFree(normals);
  EngFree(ids);
  return true;
}

// ---- face normals ------------------------------------------------------------------

namespace {

// A face's corners are found through its first line and the line before
// it round the face, each read waiting on the one before from anywhere in
// the pools: a posed figure's normals walk waited on them face by face.
// Asked for some faces ahead, a line first and its ends and the second
// line when it has come, those reads overlap with the faces in between.
// Always inlined: GCC takes a function that only asks for memory for one
// without effect and drops its calls.
class FaceCornerPrefetch {
 public:
  // The far cursor starts eight faces ahead and the near one four; either stops early at the
  // list's end (a null next) and then does nothing more.
  explicit FaceCornerPrefetch(MFace* first) : far_(first), near_(first) {
    for (int i = 0; i < kFar && far_ != nullptr; ++i) Advance(far_);
    for (int i = 0; i < kNear && near_ != nullptr; ++i) Advance(near_);
  }
  // Called once a face of the walk, in list order from the first.
  [[gnu::always_inline]] void Step() {
    if (far_ != nullptr) {
      // Eight faces ahead only the first line is asked for, since its ends and wings cannot be
      // read until it arrives.
      __builtin_prefetch(far_->firstLine);
      Advance(far_);
    }
    if (near_ != nullptr) {
      if (const MLine* line = near_->firstLine) {
        // Which wing leads to the line before this one round the face depends on whether the face
        // is on the line's forward or backward side.
        const bool forward = line->forwardFace == near_;
        __builtin_prefetch(line->end0);
        __builtin_prefetch(line->end1);
        __builtin_prefetch(forward ? line->prevAround1 : line->prevAround0);
      }
      Advance(near_);
    }
  }

 private:
  static constexpr int kFar = 8, kNear = 4;
  static void Advance(MFace*& face) { face = static_cast<MFace*>(face->next); }
  MFace* far_;
  MFace* near_;
};

}  // namespace

// ---- which passes run ------------------------------------------------------------

void MMeshObj::DrawBody(QView* view, const DrawRecord& record) {
  // Only the OpenGL renderer goes through the quick-draw levels and kept drawings; any other
  // renderer takes the bracketed face pass.
  if (view->GetRenderer()->GetRendererKind() == kRendererOpenGL) DrawInView(view, record);
  else DrawForRenderer(view, record);
}

bool MMeshObj::IsShownSmooth(QView* view) const {
  // Smooth display needs all three: the view showing smooth, the mesh's flag, and a built smooth
  // surface.
  return view->IsSmoothShown() && smoothDisplay != 0 && smoothSurface != nullptr;
}

void MMeshObj::DrawFacesInStyle(QView* view, const DrawRecord& record, bool toned) {
  if (IsShownSmooth(view)) smoothSurface->DrawFaces(view, record, toned);
  else DrawFacesByMaterial(view, record, toned);
}

void MMeshObj::DrawPageFaces(QView* view, const DrawRecord& record) {
  const int faceStyle = view->GetPageFaceStyle();
  // Page face style 0 or less draws no faces; styles 1 and 5 are untoned, and every other style
  // sets up the tone levels first.
  if (faceStyle <= 0) return;
  if (faceStyle == 1 || faceStyle == 5) {
    DrawFacesInStyle(view, record, false);
    return;
  }
  SetupToneLevels(view);
  DrawFacesInStyle(view, record, true);
}

void MMeshObj::DrawPageLines(QView* view, const DrawRecord& record) {
  const int lineStyle = view->GetPageLineStyle();
  // The view's style is compared for 0 and 6, while the mesh's own pageLineStyle is compared for
  // 6; either one ending the pass draws no page lines.
  if (lineStyle == 0 || pageLineStyle == 6) return;
  if (lineStyle == 6) {
    DrawLinesPlain(view, record);
    return;
  }
  if (IsShownSmooth(view)) {
    smoothSurface->DrawPageOutlines(view, record);
    if (!AnyFailure() && view->IsOutlineShown()) smoothSurface->DrawSectionLines(view, record);
    return;
  }
  DrawPageOutlines(view, record);
  if (!AnyFailure() && view->IsOutlineShown()) DrawSectionLines(view, record);
}

void MMeshObj::DrawLinePass(QView* view, const DrawRecord& record, bool altAllowed) {
  const CrPrefs* prefs = EngContext().prefs;
  // With no prefs the line mode is 1, the chained drawing.
  const int mode = prefs != nullptr ? prefs->lineDisplayMode : 1;
  // The view's alternate drawing is honoured only when the caller allows it; the smooth path
  // passes false.
  if (altAllowed && view->IsAltMeshDraw()) DrawLinesPlain(view, record);
  else if (mode == 0) DrawLinesPlain(view, record);
  else if (mode == 2) {
    // Crease mode draws no lines at all for a mesh under a group that has a bone child.
    if (!IsInBoneGroup()) DrawLinesByCrease(view, record);
  } else {
    DrawLinesChained(view, record);
  }
}

void MMeshObj::DrawAfterFaces(QView* view, const DrawRecord& record) {
  // Draw mode 6 replaces the whole after-faces sequence with the page lines.
  if (view->GetDrawMode() == 6) {
    DrawPageLines(view, record);
    return;
  }
  if (IsShownSmooth(view)) {
    DrawLinePass(view, record, false);
    if (AnyFailure()) return;
    DrawVertexPoints(view, record);
    if (AnyFailure()) return;
    DrawCurveLines(view, record);
    return;
  }
  // Section lines come before the line pass here; each later pass is skipped once any failure is
  // recorded.
  if (view->IsOutlineShown()) DrawSectionLines(view, record);
  if (AnyFailure()) return;
  DrawLinePass(view, record, true);
  if (AnyFailure()) return;
  DrawVertexPoints(view, record);
}

const PointRecord* MMeshObj::KeptFaceNormals(std::size_t* count, MeshFaceWalk* walk) {
  const std::uint64_t serial = GeometrySerial();
  // The normals are rebuilt only when none are kept or the geometry serial changed since they were
  // made.
  if (!keptFaceNormalsMade || keptFaceNormalSerial != serial) {
    keptFaceNormalsMade = false;
    // One walk of the list when the block is large enough; a mesh that grew
    // walks it again into a larger block (the walker has seen every face).
    for (;;) {
      // The block's size starts at the last room, or 1 for the first call. A first walk that finds
      // 5 faces with room 1 fills one slot, grows the block to 5, and walks again to fill all
      // five.
      PointRecord* normals = keptFaceNormals.Hold(std::max<std::size_t>(keptFaceNormalRoom, 1));
      // On a failed hold the kept flag stays false and *count is left untouched.
      if (normals == nullptr) return nullptr;
      keptFaceNormalRoom = std::max<std::size_t>(keptFaceNormalRoom, 1);
      std::size_t place = 0;
      FaceCornerPrefetch ahead(faces.First());
      for (MFace* face : faces) {
        ahead.Step();
        if (walk != nullptr) {
          MVertex* corners[3];
          face->GetVertices(corners);
          const PointRecord normal = MFace::NormalThrough(corners);
          walk->Face(face, corners, normal);
          // The walker's corners give the normal here, so the faces' corners are looked up only
          // once on this walk.
          if (place < keptFaceNormalRoom) normals[place] = normal;
        } else if (place < keptFaceNormalRoom) {
          normals[place] = face->GetNormal();
        }
        ++place;
      }
      // The walker is cleared so that a second walk, after growing, does not hand any face to it
      // twice.
      walk = nullptr;
      if (place <= keptFaceNormalRoom) {
        keptFaceNormalCount = place;
        break;
      }
      if (keptFaceNormals.Hold(place) == nullptr) return nullptr;
      keptFaceNormalRoom = place;
    }
    // The serial is stored only after a complete fill, so a failure above leaves the next call
    // rebuilding.
    keptFaceNormalSerial = serial;
    keptFaceNormalsMade = true;
  }
  *count = keptFaceNormalCount;
  return keptFaceNormals.Items();
}

MeshKeptDrawing* MMeshObj::KeptDrawingFor(QView* view) {
  if (!view->KeepsMeshDrawings() || view->GetRenderer()->GetRendererKind() != kRendererOpenGL) return nullptr;
  // A failed nothrow allocation leaves the pointer null, so that call draws without a kept drawing
  // and the next call tries again.
  if (keptDrawing == nullptr) keptDrawing = new (std::nothrow) MeshKeptDrawing();
  return keptDrawing;
}

void MMeshObj::ReleaseKeptDrawing() {
  delete keptDrawing;
  keptDrawing = nullptr;
}

void MMeshObj::ReleaseKeptFaceNormals() {
  // Resetting room and flag makes the next KeptFaceNormals call rebuild from a block of size 1.
  keptFaceNormals.Release();
  keptFaceNormalRoom = 0;
  keptFaceNormalCount = 0;
  keptFaceNormalsMade = false;
}

namespace {

// The mesh whose drawing is open on this thread and the normals its face
// pass made (the mesh's kept ones).
struct FrameNormals {
  const MMeshObj* open = nullptr;
  const PointRecord* made = nullptr;
  std::size_t count = 0;
};
// Each thread has its own record, so one thread's open mesh never answers another's query.
thread_local FrameNormals frameNormals;

}  // namespace

MeshFrameNormalsScope::MeshFrameNormalsScope(const MMeshObj* mesh) {
  // Opening clears any normals made earlier; only a face pass run inside this scope can fill them.
  frameNormals.open = mesh;
  frameNormals.made = nullptr;
}

MeshFrameNormalsScope::~MeshFrameNormalsScope() {
  frameNormals.open = nullptr;
  frameNormals.made = nullptr;
}

const PointRecord* MeshMakeFrameNormals(MMeshObj* mesh, MeshFaceWalk* walk) {
  FrameNormals& frame = frameNormals;
  std::size_t count = 0;
  const PointRecord* normals = mesh->KeptFaceNormals(&count, walk);
  // The normals are recorded for the frame only when this mesh is the one whose scope is open; the
  // count is stored either way.
  frame.made = frame.open == mesh ? normals : nullptr;
  frame.count = count;
  return normals;
}

const PointRecord* MeshFrameNormalsMade(const MMeshObj* mesh, std::size_t* count) {
  const FrameNormals& frame = frameNormals;
  // Callers get the normals only when they were made for this same mesh during the open scope;
  // otherwise they must make their own.
  if (frame.made == nullptr || frame.open != mesh) return nullptr;
  *count = frame.count;
  return frame.made;
}

void MMeshObj::DrawInView(QView* view, const DrawRecord& record) {
  const int quick = view->GetQuickDrawLevel();
  // Quick levels 1 to 3 draw nothing, 4, 5 and 7 draw lines by class only, and a slow renderer at
  // level 0 draws chained lines only; every other level draws faces and then lines.
  if (quick >= 1 && quick <= 3) return;
  if (quick == 4 || quick == 5 || quick == 7) {
    DrawLinesByClass(view, record);
    return;
  }
  if (view->IsRenderSlow() && quick == 0) {
    DrawLinesChained(view, record);
    return;
  }
  const int mode = view->GetDrawMode();
  // A shadow-only mesh is skipped in draw modes 3 and 6.
  if ((mode == 3 || mode == 6) && IsShadowOnly()) return;
  // The scope spans both the faces and the passes after them, so later passes can reuse the
  // normals the face pass made.
  const MeshFrameNormalsScope normals(this);
  if (mode == 6) DrawPageFaces(view, record);
  else DrawFacesInStyle(view, record, false);
  if (AnyFailure()) return;
  DrawAfterFaces(view, record);
}

void MMeshObj::DrawForRenderer(QView* view, const DrawRecord& record) {
  const int mode = view->GetDrawMode();
  if ((mode == 3 || mode == 6) && IsShadowOnly()) return;
  QImp* renderer = view->GetRenderer();
  renderer->BeginMesh(view);
  const MeshFrameNormalsScope normals(this);
  // The face-pass flag is cleared before the failure check, so the renderer never stays in the
  // face pass.
  if (!renderer->SkipsFaces()) {
    renderer->SetFacePass(true);
    if (mode == 6) DrawPageFaces(view, record);
    else DrawFacesInStyle(view, record, false);
    renderer->SetFacePass(false);
    if (AnyFailure()) return;
  }
  DrawAfterFaces(view, record);
}

// ---- the face pass -----------------------------------------------------------------

void MMeshObj::SetupToneLevels(QView* view) { MeshSetupToneLevels(view); }

void MMeshObj::DeferTransparentFace(QView* view, MFace* face) { MeshDeferFace(view, this, face); }

void MMeshObj::DrawFacesByMaterial(QView* view, const DrawRecord& record, bool tone) {
  const int drawMode = view->GetDrawMode();
  // Draw mode 0 draws no faces.
  if (drawMode == 0) return;
  QImp* renderer = view->GetRenderer();
  const bool mirrored = MeshMirrorPass();
  // Smooth shading applies to untoned modes 2 and 3, and to mode 6 unless the page face style is
  // 5.
  const bool smooth =
      !tone && (drawMode == 2 || drawMode == 3 || (drawMode == 6 && view->GetPageFaceStyle() != 5));
  renderer->SetShadeModel(smooth ? kShadeSmooth : kShadeFlat);
  renderer->SetDrawingMode(kDrawFilledLit);
  view->ApplyCullMode(mirrored);
  int mode;
  // Toned modes are 10, or 11 when mirrored. Otherwise mode 1 means the face order and the mirror
  // pass disagree: flipped with mirrored gives 0, flipped without mirroring gives 1.
  if (tone) {
    renderer->LightingOff();
    mode = 10 + (mirrored ? 1 : 0);
  } else {
    mode = (view->IsFaceOrderFlipped() != mirrored) ? 1 : 0;
  }
  const bool indexed = renderer->IsIndexedOutput();
  if (indexed) PrepareIndexedOutput(view);
  // Faces stamped with this value during the pass, such as quad partners already drawn, are
  // skipped when their turn comes.
  const int stamp = TakeVisitStamp();
  // The tone fill's fans go to GL together, drawn before the pass ends.
  std::optional<GlDrawBatch> fans;
  if (tone) fans.emplace();
  // Kept drawings are used only for toned, non-indexed output.
  MeshKeptDrawing* kept = tone && !indexed ? KeptDrawingFor(view) : nullptr;
  if (kept != nullptr) {
    MeshDrawKey& key = MeshScratchKey();
    MakeFaceKey(view, record, mode, key);
    // Emission is handed over as a callback, together with a key built from every input it reads.
    MeshDrawKeptPass(view, this, kept->faces, key, [&] { EmitFaces(view, record, tone, smooth, mode, stamp); });
  } else {
    EmitFaces(view, record, tone, smooth, mode, stamp);
  }
  fans.reset();
  if (indexed) ClearVertexIndices();
  renderer->EnableTexture(false);
  // The pass restores the lighting it switched off and leaves culling off, whatever the view's
  // mode.
  if (tone) renderer->LightingOn();
  renderer->SetCullMode(kCullNone);
}

void MMeshObj::EmitFaces(QView* view, const DrawRecord& record, bool tone, bool smooth, int mode, int stamp) {
  MShader* current = nullptr;
  // The faces of the first material, drawn in the walk that works out
  // the normals when they are not kept (the corners are at hand there).
  struct FirstMaterial : MeshFaceWalk {
    MMeshObj* mesh;
    QView* view;
    const DrawRecord& record;
    MShader*& current;
    int mode;
    int stamp;
    MShader* shader;
    bool drawn = false;
    FirstMaterial(MMeshObj* m, QView* v, const DrawRecord& r, MShader*& c, int md, int st)
        : mesh(m), view(v), record(r), current(c), mode(md), stamp(st), shader(m->shaders.First()) {}
    void Face(MFace* face, MVertex* const corners[3], const PointRecord& normal) override {
      // drawn is set even when the face is skipped, so the main loop never draws the first
      // material a second time.
      drawn = true;
      if (shader == nullptr || AnyFailure()) return;
      if (face->shader != shader || (face->flags & kFaceHidden) != 0 || face->id == stamp) return;
      MShader* override = view->GetOverrideMaterial();
      MShader* used = override != nullptr ? override : shader;
      if (used->opacity < 1.0) mesh->DeferTransparentFace(view, face);
      else MeshEmitTriangle(view, face, used, current, mode, record.eye, shader, &normal, corners);
    }
  } first(this, view, record, current, mode, stamp);
  // Each face's normal, by its place in the list (the outlines read them
  // too).
  const PointRecord* normals = tone || smooth ? MeshMakeFrameNormals(this, &first) : nullptr;
  // Toned and smooth output needs the normals; a missing table records out of memory and the loop
  // below stops at once.
  if ((tone || smooth) && normals == nullptr) EngRecordFailure(kEngReasonOutOfMemory);
  for (MShader* shader : shaders) {
    if (AnyFailure()) break;
    if (first.drawn && shader == first.shader) continue;
    MShader* override = view->GetOverrideMaterial();
    MShader* used = override != nullptr ? override : shader;
    std::size_t place = 0;
    for (MFace* face : faces) {
      // place advances for every face, including skipped ones, so normals[place] stays the normal
      // of the face at that list position.
      const PointRecord* normal = normals != nullptr ? &normals[place++] : nullptr;
      if (face->shader != shader || (face->flags & kFaceHidden) != 0 || face->id == stamp) continue;
      if (tone || smooth) {
        if (used->opacity < 1.0) DeferTransparentFace(view, face);
        else MeshEmitTriangle(view, face, used, current, mode, record.eye, shader, normal);
      } else if (used->opacity < 1.0) {
        DeferTransparentFace(view, face);
        MFace* partner = nullptr;
        MLine* lines[5];
        MVertex* corners[4];
        // When the transparent face pairs into a quad, its partner is stamped so that it is not
        // deferred or drawn again as a face of its own.
        if (GetQuadCorners(face, &partner, lines, corners, nullptr, nullptr, nullptr) == 4) partner->id = stamp;
      } else {
        MeshEmitFace(view, face, used, current, mode, stamp, shader);
      }
      if (AnyFailure()) break;
    }
    if (AnyFailure()) break;
  }
}

void MMeshObj::MakeFaceKey(QView* view, const DrawRecord& record, int mode, MeshDrawKey& key) {
  // The key covers everything the emitted faces depend on: a tag, the drawing serial, mode,
  // texture mode, tone settings, eye direction and position, override and materials. An input left
  // out could let an outdated kept drawing be reused.
  key.Clear();
  key.Add(std::uint64_t{'F'});
  key.Add(DrawingSerial());
  key.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(mode)));
  key.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(EngContext().textureMode)));
  const MeshToneState& tone = MeshToneStateOf();
  key.Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(tone.style)));
  for (float t : tone.thresholds) key.Add(static_cast<double>(t));
  for (float f : tone.factors) key.Add(static_cast<double>(f));
  key.Add(view->GetEyeDirection());
  key.Add(record.eye);
  key.AddMaterial(view->GetOverrideMaterial());
  for (MShader* shader : shaders) key.AddMaterial(shader);
}

void MeshEmitTriangle(QView* view, MFace* face, MShader* material, MShader*& current, int mode,
                      const PointRecord& eye, MShader* ownMaterial, const PointRecord* knownNormal,
                      MVertex* const* knownCorners) {
  QImp* renderer = MeshRendererOf(view);
  // A sphere-mapped material is drawn untextured in toned and page modes (2 and above).
  const bool textured = IsTextured(material) && !(material->sphereMap != 0 && mode >= 2);
  if (material != current) {
    // Gathered geometry is flushed before a material switch, so it is drawn with the material it
    // was gathered under.
    MeshFlushGathered();
    renderer->SetMaterial(material, current, textured, ownMaterial);
    current = material;
  }
  float tex[3][2] = {};
  if (textured) {
    renderer->EnableTexture(true);
    for (int i = 0; i < 3; ++i) CornerTex(face, i, tex[i]);
  }
  MVertex* corners[3];
  if (knownCorners != nullptr) std::copy(knownCorners, knownCorners + 3, corners);
  else face->GetVertices(corners);
  const PointRecord faceNormal = knownNormal != nullptr ? *knownNormal : MFace::NormalThrough(corners);
  PointRecord normals[3];
  for (int i = 0; i < 3; ++i) normals[i] = CornerNormal(face, corners[i], i, faceNormal);
  // Modes 0 and 1 draw a lit triangle directly, and mode 1 reverses its normals; modes 2 and above
  // go through the tone fill.
  if (mode < 2) {
    MeshFlushGathered();
    float p[3][3], n[3][3];
    for (int i = 0; i < 3; ++i) {
      if (mode == 1) normals[i] = VScale(normals[i], -1.0);
      VToFloats(corners[i]->position, p[i]);
      VToFloats(normals[i], n[i]);
    }
    if (textured) renderer->DrawTriangleTextured(p[0], n[0], tex[0], p[1], n[1], tex[1], p[2], n[2], tex[2]);
    else renderer->DrawTriangleNormals(p[0], n[0], p[1], n[1], p[2], n[2]);
    return;
  }
  const PointRecord points[3] = {corners[0]->position, corners[1]->position, corners[2]->position};
  // The corners' id words are passed so the tone fill can give and record their output indices.
  int* words[3] = {&corners[0]->id, &corners[1]->id, &corners[2]->id};
  MeshEmitToneFill(view, 3, points, normals, words, textured, &tex[0][0], material, eye, faceNormal);
}

void MeshEmitToneFill(QView* view, int count, const PointRecord* points, PointRecord* normals, int* const* indexWords,
                      bool textured, const float* textureCoords, MShader* material, const PointRecord& eye,
                      const PointRecord& faceNormal) {
  QImp* renderer = MeshRendererOf(view);
  int indices[4];
  int* indexArgument = nullptr;
  // For indexed output, id -1 takes a new index once and keeps it for later faces; -2 takes a
  // fresh index at every corner and stores none; any other value is reused. At most four points
  // fit the local arrays.
  if (renderer->IsIndexedOutput()) {
    for (int k = 0; k < count; ++k) {
      int& word = *indexWords[k];
      if (word == -1) indices[k] = word = renderer->NextVertexIndex();
      else if (word == -2) indices[k] = renderer->NextVertexIndex();
      else indices[k] = word;
    }
    indexArgument = indices;
  } else if (VDot(VSub(eye, points[0]), faceNormal) < 0.0) {
    for (int k = 0; k < count; ++k) normals[k] = VScale(normals[k], -1.0);
  }
  double pointValues[12], normalValues[12];
  for (int k = 0; k < count; ++k) {
    pointValues[3 * k] = points[k].x;
    pointValues[3 * k + 1] = points[k].y;
    pointValues[3 * k + 2] = points[k].z;
    normalValues[3 * k] = normals[k].x;
    normalValues[3 * k + 1] = normals[k].y;
    normalValues[3 * k + 2] = normals[k].z;
  }
  float colour[4];
  // Textured faces are filled white so the texture's own colour shows; alpha is always the
  // material's opacity.
  if (textured) colour[0] = colour[1] = colour[2] = 1.0f;
  else VToFloats(material->diffuseColor, colour);
  colour[3] = static_cast<float>(material->opacity);
  const PointRecord eyeDirection = view->GetEyeDirection();
  renderer->FillToneBands(count, pointValues, normalValues, textured, textureCoords, colour, eyeDirection.x,
                          eyeDirection.y, eyeDirection.z, material, indexArgument);
}

void MeshEmitFace(QView* view, MFace* face, MShader* material, MShader*& current, int mode, int stamp,
                  MShader* ownMaterial) {
  QImp* renderer = view->GetRenderer();
  const bool textured = IsTextured(material);
  MFace* partner = nullptr;
  MLine* lines[5];
  MVertex* corners[4];
  MFaceUV::Pair uvs[4] = {};
  // The count is 3 for a lone triangle, or 4 when the face pairs with a partner into a quad; both
  // faces are stamped so the partner is not drawn again.
  const int count = GetQuadCorners(face, &partner, lines, corners, uvs, nullptr, nullptr);
  if (count == 4) partner->id = stamp;
  face->id = stamp;
  if (material != current) {
    renderer->SetMaterial(material, current, textured, ownMaterial);
    current = material;
  }
  if (textured) renderer->EnableTexture(true);
  // One face normal serves every corner, so this path is always flat-shaded.
  PointRecord normal = face->GetNormal();
  if (mode == 1) normal = VScale(normal, -1.0);
  float n[3], p[4][3], t[4][2];
  VToFloats(normal, n);
  for (int k = 0; k < count; ++k) {
    VToFloats(corners[k]->position, p[k]);
    t[k][0] = static_cast<float>(uvs[k].u);
    t[k][1] = static_cast<float>(uvs[k].v + 1.0);
  }
  if (count == 3) {
    if (textured) renderer->DrawTriangleTextured(p[0], n, t[0], p[1], n, t[1], p[2], n, t[2]);
    else renderer->DrawTriangleNormals(p[0], n, p[1], n, p[2], n);
  } else if (textured) {
    renderer->DrawQuadTextured(p[0], n, t[0], p[1], n, t[1], p[2], n, t[2], p[3], n, t[3]);
  } else {
    renderer->DrawQuadNormals(p[0], n, p[1], n, p[2], n, p[3], n);
  }
}

void MeshDrawFace(QView* view, MFace* face, MShader*& current, bool flip, int stamp, const PointRecord& eye) {
  const int drawMode = view->GetDrawMode();
  // Draw mode 6 in any page face style other than 1 goes to the page-style path.
  if (drawMode == 6 && view->GetPageFaceStyle() != 1) {
    MeshDrawFacePageStyle(view, face, current, flip, eye);
    return;
  }
  view->ApplyCullMode(flip);
  // The override material is used only when face colour override is on and an override exists.
  MShader* material = view->IsFaceColorOverride() ? view->GetOverrideMaterial() : face->shader;
  if (material == nullptr) material = face->shader;
  const bool hidden = (face->flags & kFaceHidden) != 0;
  if (drawMode == 2 || drawMode == 3 || drawMode == 6) {
    // In the flipped pass, a face whose corners all lie on the mirror plane is skipped.
    if (hidden || (flip && face->AllCornersOnMirror())) return;
    const int mode = (view->IsFaceOrderFlipped() != flip) ? 1 : 0;
    MeshEmitTriangle(view, face, material, current, mode, eye, face->shader);
  } else if (!hidden) {
    MeshEmitFace(view, face, material, current, 0, stamp, face->shader);
  }
}

void MeshDrawFacePageStyle(QView* view, MFace* face, MShader*& current, bool flip, const PointRecord& eye) {
  QImp* renderer = view->GetRenderer();
  renderer->LightingOff();
  view->ApplyCullMode(flip);
  if ((face->flags & kFaceHidden) == 0 && !(flip && face->AllCornersOnMirror())) {
    MShader* material = view->IsFaceColorOverride() ? view->GetOverrideMaterial() : face->shader;
    if (material == nullptr) material = face->shader;
    // Page style uses mode 3 when flipped and 2 otherwise, with lighting off around it.
    MeshEmitTriangle(view, face, material, current, flip ? 3 : 2, eye, face->shader);
  }
  renderer->LightingOn();
}

// ---- indexed output ----------------------------------------------------------------

void MMeshObj::PrepareIndexedOutput(QView* view) {
  // Every vertex starts at -1, a shared index. When any material is textured, a vertex whose
  // corners lack one shared UV becomes -2 and is output once per corner.
  for (MVertex* v : vertices) v->id = -1;
  if (CountTexturedShaders(nullptr))
    for (MVertex* v : vertices)
      if (!v->GetSharedUV(true, nullptr, nullptr)) v->id = -2;
  int split = 0, splitCorners = 0, visible = 0, vertexTotal = 0;
  for (MVertex* v : vertices) {
    ++vertexTotal;
    if (v->id == -2) ++split;
  }
  for (MFace* face : faces) {
    if ((face->flags & kFaceHidden) != 0) continue;
    ++visible;
    MVertex* c[3];
    face->GetVertices(c);
    for (MVertex* v : c) splitCorners += v->id == -2 ? 1 : 0;
  }
  QImp* renderer = view->GetRenderer();
  // Each split vertex is counted once per visible-face corner instead of once: 10 vertices, 2 of
  // them split and found at 7 visible corners, give 10 + 7 - 2 = 15.
  renderer->SetVertexCount(vertexTotal + splitCorners - split);
  renderer->SetFaceCount(visible);
}

void MMeshObj::ClearVertexIndices() {
  // Ids go back to 0 once the pass no longer needs the index words.
  for (MVertex* v : vertices) v->id = 0;
}

// ---- moved vertices -----------------------------------------------------------------

void MMeshObj::TransformVertices(const MatrixRecord& m) {
  for (MVertex* v : vertices) {
    PointRecord moved;
    MUtilTransformPoint(m, v->position, moved);
    // A vertex flagged as on the mirror is forced back to x = 0 after the move, so it stays on the
    // mirror plane.
    if ((v->flags & kVertexOnMirror) != 0) moved.x = 0.0;
    v->position = moved;
  }
  // Geometry and change notes follow the move, before the morphs are moved by the same matrix.
  NoteGeometryChanged();
  MarkChanged();
  TransformMorphs(m);
}

// ---- figures' groups -------------------------------------------------------------------

bool MMeshObj::IsInBoneGroup() {
  // The walk checks the mesh itself and every parent; any group with a bone child makes the result
  // true.
  for (MObject* o = this; o != nullptr; o = o->GetParent())
    if (o->GetType() == kObjectGroup && static_cast<MGroupObj*>(o)->HasBoneChild(true)) return true;
  return false;
}

}  // namespace engine
