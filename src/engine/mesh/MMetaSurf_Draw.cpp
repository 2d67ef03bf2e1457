// MMetaSurf: drawing the built surface: the face pass, section lines, the
// page style's ribbon outlines and single deferred patches.
#include <cmath>

#include "engine/core/CrPrefs.h"
#include "engine/core/EngAlloc.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/QImp.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MMetaSurf.h"
#include "engine/mesh/MeshDrawing.h"
#include "engine/render/GlLayer.h"

namespace engine {
namespace {

using failure::AnyFailure;


// Face flag bits of the outline pass.
constexpr int kFirstFacing = 0x2;
constexpr int kSecondFacing = 0x4;
constexpr int kFirstEdgeOn = 0x8;

}  // namespace

// Draws every patch in one pass, or returns at once for draw mode 0 or no patches. The style code
// chosen below has a base of 0 for modes 2, 3 and 6, 2 for modes 4 and 5, and 4 for any other
// mode, plus 1 for a flip; toned drawing uses 10 or 11 instead. Example: mode 4, mirror pass, view
// not flipped gives flip 1 and style 3.
void MMetaSurf::DrawFaces(QView* view, const DrawRecord& record, bool toned) {
  const int drawMode = view->GetDrawMode();
  if (drawMode == 0 || faces.Count() == 0) return;
  QImp* renderer = view->GetRenderer();
  const bool mirrored = MeshMirrorPass();
  const bool flipped = view->IsFaceOrderFlipped();
  // Smooth shading is used only when untoned, and only in modes 2 and 3 or in mode 6 with a page
  // face style other than 5.
  const bool smooth =
      !toned && (drawMode == 2 || drawMode == 3 || (drawMode == 6 && view->GetPageFaceStyle() != 5));
  renderer->SetShadeModel(smooth ? kShadeSmooth : kShadeFlat);
  renderer->SetDrawingMode(kDrawFilledLit);
  MShader* current = nullptr;
  view->ApplyCullMode(mirrored);
  // The mirror pass inverts the view's face-order flip, so flip is 1 when exactly one of the two
  // holds.
  const int flip = (mirrored ? !flipped : flipped) ? 1 : 0;
  int style;
  if (toned) {
    renderer->LightingOff();
    style = mirrored ? 11 : 10;
  } else {
    style = (drawMode == 2 || drawMode == 3 || drawMode == 6) ? 0 : (drawMode == 4 || drawMode == 5) ? 2 : 4;
    style += flip;
  }
  // Indexed output is prepared once, before any patch is emitted.
  if (renderer->IsIndexedOutput()) PrepareIndexedOutput(view);
  // Patches are emitted grouped by the mesh's shader list: each shader takes its own patches. An
  // override material changes only what is drawn with, and the patch's own shader is still passed
  // last.
  for (MShader* shader : mesh->shaders) {
    MShader* override = view->GetOverrideMaterial();
    MShader* used = override != nullptr ? override : shader;
    for (SurfFace& patch : faces) {
      if (patch.shader != shader) continue;
      // Translucency is judged on the material actually used, so an opaque override keeps
      // translucent patches in this pass; translucent ones go to the view's deferred list instead.
      if (used->opacity < 1.0) DeferPatch(view, &patch, record);
      else MetaSurfEmitPatch(view, &patch, used, current, style, record.eye, shader);
      // A failure stops both loops, but the renderer state below is still restored.
      if (AnyFailure()) break;
    }
    if (AnyFailure()) break;
  }
  renderer->EnableTexture(false);
  // Lighting is turned back on only when the toned pass turned it off.
  if (toned) renderer->LightingOn();
  renderer->SetCullMode(kCullNone);
}

// Section lines are drawn only when the face pass recorded no failure.
void MMetaSurf::DrawSmooth(QView* view, const DrawRecord& record) {
  DrawFaces(view, record, false);
  if (!AnyFailure() && view->IsOutlineShown()) DrawSectionLines(view, record);
}

// Each patch's sections are cut as triangles c0 c1 c2 and, for a quad, c2 c3 c0. The two halves
// share the c0-c2 diagonal, and all lines go in one batch in the grid colour.
void MMetaSurf::DrawSectionLines(QView* view, const DrawRecord& record) {
  QImp* renderer = view->GetRenderer();
  renderer->SetDrawingMode(kDrawLinesCulled);
  double factor;
  // factor is an out parameter filled by MeshZeroOffset together with the offset.
  const PointRecord offset = MeshZeroOffset(factor);
  float colour[3];
  VToFloats(view->GetGridColor(), colour);
  renderer->SetColorVec(colour);
  // Line width follows the render scale for the batch and is reset to 1 afterwards.
  renderer->SetLineWidth(static_cast<float>(EngContext().renderScale));
  renderer->BeginBatch();
  for (SurfFace& patch : faces) {
    SurfVertex* c[4];
    SurfEdge* e[4];
    const int n = SurfFace::GetCorners(&patch, c, e);
    const PointRecord first[3] = {c[0]->position, c[1]->position, c[2]->position};
    MeshDrawFaceSections(view, record, first, offset, factor);
    if (n == 4) {
      const PointRecord second[3] = {c[2]->position, c[3]->position, c[0]->position};
      MeshDrawFaceSections(view, record, second, offset, factor);
    }
    if (AnyFailure()) break;
  }
  renderer->EndBatch();
  renderer->SetLineWidth(1.0f);
}

// Queues the patch on the view as a deferred face, with no second element and a value of 0.0; the
// draw record is not used.
void MMetaSurf::DeferPatch(QView* view, SurfFace* patch, const DrawRecord&) {
  view->AddDeferredFace(mesh, nullptr, patch, 0.0);
}

// Draws one patch outside the face pass. Mode 6 goes to the toned path unless the page face style
// is 1. Otherwise the style code is the same as the untoned face pass. current is passed by
// reference on to MetaSurfEmitPatch.
void MetaSurfDrawPatch(QView* view, SurfFace* patch, MShader*& current, bool mirrored, const DrawRecord& record) {
  const int drawMode = view->GetDrawMode();
  if (drawMode == 6 && view->GetPageFaceStyle() != 1) {
    MetaSurfDrawPatchToned(view, patch, current, mirrored, record);
    return;
  }
  view->ApplyCullMode(mirrored);
  // A view face-colour override replaces the patch's own shader.
  MShader* material = view->IsFaceColorOverride() ? view->GetOverrideShader() : patch->shader;
  const bool flipped = view->IsFaceOrderFlipped();
  const int flip = (mirrored ? !flipped : flipped) ? 1 : 0;
  const int style = ((drawMode == 2 || drawMode == 3 || drawMode == 6) ? 0 : (drawMode == 4 || drawMode == 5) ? 2 : 4) + flip;
  MetaSurfEmitPatch(view, patch, material, current, style, record.eye, nullptr);
}

void MetaSurfDrawPatchToned(QView* view, SurfFace* patch, MShader*& current, bool mirrored,
                            const DrawRecord& record) {
  view->ApplyCullMode(mirrored);
  MShader* material = view->IsFaceColorOverride() ? view->GetOverrideShader() : patch->shader;
  const bool flipped = view->IsFaceOrderFlipped();
  // Toned style is 11 when flipped after the mirror inversion, else 10.
  const int style = (mirrored ? !flipped : flipped) ? 11 : 10;
  // The lighting-only state is turned off only around this one emit and turned back on afterwards.
  GlSetLightingOnly(false);
  MetaSurfEmitPatch(view, patch, material, current, style, record.eye, nullptr);
  GlSetLightingOnly(true);
}

// ---- page outlines ---------------------------------------------------------------------

void MMetaSurf::DrawPageOutlines(QView* view, const DrawRecord& record) {
  QImp* renderer = view->GetRenderer();
  renderer->SetDrawingMode(kDrawFilledLit);
  renderer->LightingOff();
  renderer->SetPolygonOffset(false);
  // Without edges or faces nothing is drawn, but the state set above is still restored at the end.
  const int edgeTotal = edges.Count();
  if (edgeTotal > 0 && faces.Count() > 0) {
    const MatrixRecord projection = mesh->PageOutlineMatrix(view);
    // Both arrays are indexed by GetEdgeIndex: drawn marks edges whose ribbon was built, and
    // ribbons holds the geometry for the join and draw passes.
    unsigned char* drawn = EngAllocArray<unsigned char>(static_cast<std::size_t>(edgeTotal));
    LineRibbon* ribbons = EngAllocArray<LineRibbon>(static_cast<std::size_t>(edgeTotal));
    if (drawn == nullptr || ribbons == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
    } else {
      std::fill(drawn, drawn + edgeTotal, 0);
      // With projection kind 1603, one direction built from eye and target serves every vertex;
      // otherwise each vertex gets its own direction toward the eye, with (0,0,1) given as the
      // fallback.
      const bool parallel = view->GetProjectionKind() == 1603;
      const PointRecord along = MeshUnitDirection(record.eye, record.target, {0.0, 0.0, 1.0});
      auto direction = [&](const SurfVertex* at) {
        return parallel ? along : MeshUnitDirection(at->position, record.eye, {0.0, 0.0, 1.0});
      };
      const int penMode = mesh->GetPageLineStyle() != 0 ? mesh->GetPageLineStyle() : view->GetPageLineStyle();
      auto dot = [](const float n[3], const PointRecord& d) { return n[0] * d.x + n[1] * d.y + n[2] * d.z; };
      // Facing bits are cleared before being set, so bits from an earlier draw cannot remain. Each
      // face is tested with the direction taken at its first edge's vertexA.
      for (SurfFace& face : faces) {
        const PointRecord d = direction(face.firstEdge->vertexA);
        // kFirstEdgeOn is set when normal1 is within 0.01 of perpendicular to the view direction.
        face.flags &= ~(kFirstFacing | kSecondFacing | kFirstEdgeOn);
        if (dot(face.normal1, d) >= 0.0) face.flags |= kFirstFacing;
        if (dot(face.normal2, d) >= 0.0) face.flags |= kSecondFacing;
        if (std::fabs(dot(face.normal1, d)) < 0.01) face.flags |= kFirstEdgeOn;
      }
      for (SurfVertex& v : vertices) v.flags &= static_cast<std::uint16_t>(~kSurfVertexRibbons);
      // A face is folded when its two normals disagree about facing the view.
      auto folded = [](const SurfFace* f) {
        return ((f->flags & kFirstFacing) != 0) != ((f->flags & kSecondFacing) != 0);
      };
      // Edges of kind 2 or width 0 are skipped. With two faces, differing first-normal facing or a
      // folded face makes a silhouette. Otherwise the edge is drawn only for a nonzero kind, and
      // clean requires that neither face be edge-on. A lone face on a mirror kind 2 or 3 edge
      // compares its reflected normal with its own facing bit. Any other lone-face edge is a
      // silhouette, and an edge with no face is skipped.
      for (int i = 0; i < edgeTotal; ++i) {
        SurfEdge& e = edges[i];
        if (e.lineKind == 2 || e.lineWidth == 0) continue;
        const SurfFace* a = e.faceAlong;
        const SurfFace* b = e.faceAgainst;
        bool silhouette = false, draw = false, clean = true;
        if (a != nullptr && b != nullptr) {
          if (((a->flags & kFirstFacing) != 0) != ((b->flags & kFirstFacing) != 0)) {
            silhouette = draw = true;
          } else {
            clean = (a->flags & kFirstEdgeOn) == 0 && (b->flags & kFirstEdgeOn) == 0;
            if (folded(a) || folded(b)) silhouette = draw = true;
            else draw = e.lineKind != 0;
          }
        } else {
          const SurfFace* one = a != nullptr ? a : b;
          if (one == nullptr) continue;
          if (e.mirrorKind == 2 || e.mirrorKind == 3) {
            if (folded(one)) {
              silhouette = draw = true;
            } else {
              const float* n = e.mirrorKind == 2 ? one->normal2 : one->normal1;
              // The normal is reflected across the x = 0 plane: (0.5, 0, 0.8) becomes (-0.5, 0,
              // 0.8).
              const float mirrored[3] = {-n[0], n[1], n[2]};
              const bool sign = dot(mirrored, direction(e.vertexA)) >= 0.0;
              const bool own = (one->flags & (e.mirrorKind == 2 ? kSecondFacing : kFirstFacing)) != 0;
              if (sign != own) silhouette = draw = true;
              else draw = e.lineKind != 0;
            }
          } else {
            silhouette = draw = true;
          }
        }
        if (!draw) continue;
        // Example: a non-silhouette kind 1 edge, or any kind 3 edge, gets a half ribbon when
        // clean; a kind 1 silhouette never does.
        const bool half = ((!silhouette && e.lineKind == 1) || e.lineKind == 3) && clean;
        const double width = view->IsLineWidthOverride() ? view->GetLineWidth() : e.lineWidth;
        const double segment[6] = {e.vertexA->position.x, e.vertexA->position.y, e.vertexA->position.z,
                                   e.vertexB->position.x, e.vertexB->position.y, e.vertexB->position.z};
        const int index = GetEdgeIndex(&e);
        // When a ribbon cannot be built, the edge stays undrawn and its end vertices stay
        // unmarked.
        if (!MeshMakeLineRibbon(view, record.eye, segment, width, projection, half, ribbons[index], penMode)) continue;
        drawn[index] = 1;
        e.vertexA->flags |= kSurfVertexRibbons;
        e.vertexB->flags |= kSurfVertexRibbons;
      }
      // Edge colours are bytes scaled to 0..1, so 255 gives 1.0 and 128 about 0.502.
      auto colourOf = [&](const SurfEdge& e, float out[3]) {
        if (view->IsLineColorOverride()) {
          MeshColourOfRef(view->GetLineColor(), out);
        } else {
          for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(e.colour[i] / 255.0);
        }
      };
      // At each vertex with a ribbon, the edges around it are walked through PrevEdgeAround,
      // offering each drawn ribbon's end at this vertex: the start end when the vertex is vertexA,
      // else the finish end. The guard ends a walk that never returns to firstEdge. A join is made
      // only for at least two ends and no block, coloured from the first owner's edge.
      for (SurfVertex& v : vertices) {
        if ((v.flags & kSurfVertexRibbons) == 0 || v.firstEdge == nullptr) continue;
        RibbonJoinSlots slots;
        const SurfEdge* e = v.firstEdge;
        int guard = 0;
        do {
          const int index = GetEdgeIndex(e);
          if (drawn[index] != 0)
            slots.Offer(e->vertexA == &v ? ribbons[index].StartEnd() : ribbons[index].FinishEnd(), index);
          e = v.PrevEdgeAround(e);
        } while (e != v.firstEdge && ++guard < 100000);
        if (slots.found < 2 || slots.blocked) continue;
        float colour[3];
        colourOf(edges[slots.owner[0]], colour);
        MeshJoinRibbons(view, colour, 2, slots.end, view->GetPageLineStyle());
        if (AnyFailure()) break;
      }
      // Ribbons are drawn after all joins; kinds 1 and 3 are drawn as ridges.
      for (int i = 0; i < edgeTotal && !AnyFailure(); ++i) {
        if (drawn[i] == 0) continue;
        float colour[3];
        colourOf(edges[i], colour);
        const LineRibbon& r = ribbons[i];
        const bool ridge = edges[i].lineKind == 1 || edges[i].lineKind == 3;
        MeshDrawRibbon(view, colour, ridge, r.t[0], r.t[1], r.t[4], r.t[5], along);
      }
      // The thin ribbons' lines after all the ribbons, in one run of lines.
      for (int i = 0; i < edgeTotal && !AnyFailure(); ++i) {
        if (drawn[i] == 0) continue;
        float colour[3];
        colourOf(edges[i], colour);
        MeshDrawThinLine(view, colour, ribbons[i]);
      }
    }
    EngFree(drawn);
    EngFree(ribbons);
  }
  // Restores line width, polygon offset and lighting even when nothing was drawn.
  renderer->SetLineWidth(1.0f);
  renderer->SetPolygonOffset(true);
  renderer->LightingOn();
}

}  // namespace engine
