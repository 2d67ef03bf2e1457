// A mesh's page outlines: silhouettes, sharp lines and borders drawn as
// screen-facing ribbons of constant pixel width (MeshPageOutlines.cpp),
// joined where two drawn ribbons meet. The pass has two halves: the
// numbering, which reads the mesh and the view and works out every drawn
// line's ribbon, and the drawing, which joins the ribbons and hands them
// to the renderer.
#include <algorithm>
#include <cmath>

#include "engine/core/EngAlloc.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MGroupObj.h"
#include "engine/core/QImp.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MeshDrawing.h"
#include "engine/mesh/MeshKeptDrawing.h"
#include "engine/mesh/MeshWalk.h"
#include "engine/render/GlLayer.h"

namespace engine {

// The pass's work: a ribbon and the line by number, each face's normal by
// place and the id word the place stands in for, the drawn lines in list
// order and the vertices' id words while they count drawn lines; the room
// held in each, and what the numbering made.
struct MeshOutlineWork {
  EngKeptArray<LineRibbon> ribbons;
  EngKeptArray<MLine*> lines;
  EngKeptArray<PointRecord> normals;
  EngKeptArray<int> faceWords;
  EngKeptArray<int> vertexWords;
  std::size_t lineRoom = 0, faceRoom = 0, vertexRoom = 0;
  // What the numbering and the drawing counted: the drawn lines (numbered
  // 1 to drawnCount), all lines, faces and vertices.
  std::size_t drawnCount = 0, lineTotal = 0, faceTotal = 0, vertexTotal = 0;

  // Room for that many lines, faces (their normals too unless the face pass
  // made them) and vertices; false when memory runs out.
  bool Hold(std::size_t lineCount, std::size_t faceCount, std::size_t vertexCount, bool ownNormals) {
    const bool held = ribbons.Hold(lineCount + 1) != nullptr && lines.Hold(lineCount + 1) != nullptr &&
                      faceWords.Hold(faceCount + 1) != nullptr &&
                      (!ownNormals || normals.Hold(faceCount + 1) != nullptr) &&
                      vertexWords.Hold(vertexCount + 1) != nullptr;
    lineRoom = held ? lineCount + 1 : 0;
    faceRoom = held ? faceCount + 1 : 0;
    vertexRoom = held ? vertexCount + 1 : 0;
    return held;
  }
};

namespace {

thread_local MeshOutlineWork outlineWork;

// The lines of a figure's body carry marker colours (the body parts for
// binding and fitting), not paint: a line with a component above one half
// would put a colour no material of the scene has into the outline, so
// such a line draws black, as the body's plain lines do. The view's line
// colour, when it is on, holds for every line.
void PageOutlineColour(QView* view, bool figureBody, const MLine* line, float out[3]) {
  MeshOutlineColour(view, line, out);
  if (!figureBody || view->IsLineColorOverride()) return;
  if (out[0] > 0.5f || out[1] > 0.5f || out[2] > 0.5f) out[0] = out[1] = out[2] = 0.0f;
}

}  // namespace

void MeshReleaseDrawingWork() {
  GlReleaseDrawBatch();
  MeshOutlineWork& work = outlineWork;
  work.ribbons.Release();
  work.lines.Release();
  work.normals.Release();
  work.faceWords.Release();
  work.vertexWords.Release();
  work.lineRoom = work.faceRoom = work.vertexRoom = 0;
}

MatrixRecord MMeshObj::PageOutlineMatrix(QView* view) {
  MatrixRecord world = MeshWorldMatrix(this);
  if (MeshMirrorPass()) {
    MatrixRecord identity, mirror, mirrored;
    MUtilIdentity(identity);
    MUtilScale(identity, -1.0, 1.0, 1.0, mirror);
    MUtilMultiply(mirror, world, mirrored);
    world = mirrored;
  }
  MatrixRecord out;
  MUtilMultiply(view->GetProjectionMatrix(), world, out);
  return out;
}

bool MMeshObj::DrawsOwnPageOutlines(QView* view) const {
  const int lineStyle = view->GetPageLineStyle();
  return lineStyle != 0 && pageLineStyle != 6 && lineStyle != 6 && !IsShownSmooth(view);
}

bool MMeshObj::IsFigureBody() {
  MGroupObj* parent = GetParent();
  return !IsBoneObject() && parent != nullptr && parent->HasBoneChild(true);
}

void MMeshObj::DrawPageOutlines(QView* view, const DrawRecord& record) {
  QImp* renderer = view->GetRenderer();
  renderer->SetDrawingMode(kDrawFilledLit);
  renderer->LightingOff();
  renderer->SetPolygonOffset(false);
  const MatrixRecord projection = PageOutlineMatrix(view);
  if (MeshKeptDrawing* kept = KeptDrawingFor(view)) {
    MeshDrawKey& key = MeshScratchKey();
    MakeOutlineKey(view, record, projection, key);
    MeshDrawKeptPass(view, this, kept->outlines, key, [&] { DrawOutlineRibbons(view, record, projection); });
  } else {
    DrawOutlineRibbons(view, record, projection);
  }
  renderer->SetLineWidth(1.0f);
  renderer->SetPolygonOffset(true);
  renderer->LightingOn();
}

void MMeshObj::MakeOutlineKey(QView* view, const DrawRecord& record, const MatrixRecord& projection,
                              MeshDrawKey& key) {
  key.Clear();
  key.Add(std::uint64_t{'O'});
  key.Add(DrawingSerial());
  key.Add(projection);
  key.Add(record.eye);
  key.Add(record.target);
  const auto word = [&](long long value) { key.Add(static_cast<std::uint64_t>(value)); };
  word(pageLineStyle);
  word(view->GetPageLineStyle());
  word(view->GetProjectionKind());
  word(view->GetTileCount());
  word(view->IsLineWidthOverride() ? 1 : 0);
  word(view->GetLineWidth());
  word(view->IsLineColorOverride() ? 1 : 0);
  word(view->GetLineColor());
  word(IsFigureBody() ? 1 : 0);
  key.Add(EngContext().renderScale);
  key.Add(EngContext().outputScale);
}

void MMeshObj::DrawOutlineRibbons(QView* view, const DrawRecord& record, const MatrixRecord& projection) {
  if (lines.IsEmpty()) return;
  MeshOutlineWork& work = outlineWork;
  // Each face's normal once (every line beside the face asks): the face
  // pass's when it made them, found by the face's place in the list.
  std::size_t faceTotal = 0;
  const PointRecord* madeNormals = MeshFrameNormalsMade(this, &faceTotal);
  // A kept drawing's last pass counted the lists: the room is held by its
  // counts without walking them first, and held again should they have
  // grown.
  MeshKeptDrawing* kept = KeptDrawingFor(view);
  for (bool counted = kept != nullptr && kept->lineCount > 0;; counted = false) {
    const std::size_t lineCount = counted ? kept->lineCount : static_cast<std::size_t>(lines.Length());
    const std::size_t faceCount =
        madeNormals != nullptr ? faceTotal : counted ? kept->faceCount : static_cast<std::size_t>(faces.Length());
    const std::size_t vertexCount = counted ? kept->vertexCount : static_cast<std::size_t>(vertices.Length());
    if (!work.Hold(lineCount, faceCount, vertexCount, madeNormals == nullptr)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
    if (NumberOutlineRibbons(view, record, projection, madeNormals, work)) break;
    if (!counted) return;  // walked and still short: not reached
  }
  if (kept != nullptr) {
    kept->lineCount = work.lineTotal;
    kept->faceCount = work.faceTotal;
  }
  DrawNumberedRibbons(view, record, work);
  if (kept != nullptr) kept->vertexCount = work.vertexTotal;
}

bool MMeshObj::NumberOutlineRibbons(QView* view, const DrawRecord& record, const MatrixRecord& projection,
                                    const PointRecord* faceNormals, MeshOutlineWork& work) {
  work.drawnCount = 0;
  // The room is held: these take no memory.
  int* faceWords = work.faceWords.Hold(work.faceRoom);
  PointRecord* ownNormals = faceNormals == nullptr ? work.normals.Hold(work.faceRoom) : nullptr;
  LineRibbon* ribbons = work.ribbons.Hold(work.lineRoom);
  MLine** byNumber = work.lines.Hold(work.lineRoom);
  // The place stands in the face's id word while the lines look; the
  // words are put back after, as a stored face list tags its faces there.
  std::size_t place = 0;
  const auto putBack = [&] {
    const std::size_t saved = place;
    place = 0;
    for (MFace* face : faces) {
      if (place == saved) break;
      face->id = faceWords[place++];
    }
  };
  for (MFace* face : faces) {
    if (place + 1 >= work.faceRoom) {
      putBack();  // more faces than the room held
      return false;
    }
    faceWords[place] = face->id;
    if (ownNormals != nullptr) ownNormals[place] = face->GetNormal();
    face->id = static_cast<int>(place++);
  }
  work.faceTotal = place;
  const PointRecord* normals = faceNormals != nullptr ? faceNormals : ownNormals;
  const int penMode = pageLineStyle != 0 ? pageLineStyle : view->GetPageLineStyle();
  const bool parallel = view->GetProjectionKind() == 1603;
  const PointRecord along = MeshUnitDirection(record.eye, record.target, {0.0, 0.0, 1.0});
  // The drawn lines are numbered 1, 2, ... in list order in their id
  // words (the others 0), their ribbons kept by number.
  std::size_t drawnCount = 0, lineTotal = 0;
  for (MLine* line : lines) {
    ++lineTotal;
    bool half = false;
    bool drawn = true;
    if ((line->flags & kLineHidden) != 0 || line->GetWidth() == 0) drawn = false;
    const PointRecord direction =
        parallel ? along : MeshUnitDirection(line->end0->position, record.eye, {0.0, 0.0, 1.0});
    MFace* one = line->forwardFace != nullptr ? line->forwardFace : line->backwardFace;
    if (!drawn) {
    } else if (line->forwardFace != nullptr && line->backwardFace != nullptr) {
      const double d1 = VDot(normals[line->forwardFace->id], direction);
      const double d2 = VDot(normals[line->backwardFace->id], direction);
      if (!(d1 * d2 <= 0.0)) {
        drawn = line->IsSharp();
        half = std::fabs(d1) > 0.01 && std::fabs(d2) > 0.01;
      }
    } else if (one != nullptr) {
      if (line->IsOnMirrorPlane()) {
        if (!line->IsSharp()) {
          const PointRecord n = normals[one->id];
          const PointRecord mirrored{-n.x, n.y, n.z};
          drawn = VDot(n, direction) * VDot(mirrored, direction) <= 0.0;
        }
      } else {
        half = true;
      }
    } else {
      half = true;
    }
    if (drawn && drawnCount + 1 >= work.lineRoom) {
      putBack();  // more lines than the room held
      return false;
    }
    if (drawn) {
      const double width = view->IsLineWidthOverride() ? view->GetLineWidth() : line->GetWidth();
      const double segment[6] = {line->end0->position.x, line->end0->position.y, line->end0->position.z,
                                 line->end1->position.x, line->end1->position.y, line->end1->position.z};
      drawn = MeshMakeLineRibbon(view, record.eye, segment, width, projection, half, ribbons[drawnCount + 1],
                                 penMode);
    }
    line->id = drawn ? static_cast<int>(++drawnCount) : 0;
    if (drawn) byNumber[drawnCount] = line;
  }
  putBack();
  // The numbers live in the lines' stamp words: later walks take stamps
  // above them (above the count of lines, as when every line had one).
  if (static_cast<std::size_t>(visitStamp) <= lineTotal) visitStamp = static_cast<int>(lineTotal) + 1;
  work.drawnCount = drawnCount;
  work.lineTotal = lineTotal;
  return true;
}

void MMeshObj::DrawNumberedRibbons(QView* view, const DrawRecord& record, MeshOutlineWork& work) {
  QImp* renderer = MeshRendererOf(view);
  // Two drawn ribbons meet only at a vertex that ends two drawn lines:
  // the vertex's id word counts them while the joins are looked for, and
  // the others' lines need not be looked at.
  int* vertexWords = work.vertexWords.Hold(work.vertexRoom);
  std::size_t place = 0;
  for (MVertex* v : vertices) {
    if (place + 1 >= work.vertexRoom) {
      // More vertices than the room held ahead (the mesh grew): the words
      // go back and the room is held for them all.
      const std::size_t saved = place;
      place = 0;
      for (MVertex* back : vertices) {
        if (place == saved) break;
        back->id = vertexWords[place++];
      }
      const std::size_t count = static_cast<std::size_t>(vertices.Length());
      if (work.vertexWords.Hold(count + 1) == nullptr) {
        EngRecordFailure(kEngReasonOutOfMemory);
        return;
      }
      work.vertexRoom = count + 1;
      DrawNumberedRibbons(view, record, work);
      return;
    }
    vertexWords[place++] = v->id;
    v->id = 0;
  }
  work.vertexTotal = place;
  LineRibbon* ribbons = work.ribbons.Hold(work.lineRoom);
  MLine* const* byNumber = work.lines.Items();
  MLine* const* drawnLines = byNumber + 1;  // in list order
  const std::size_t drawnCount = work.drawnCount;
  for (std::size_t k = 0; k < drawnCount; ++k) {
    ++drawnLines[k]->end0->id;
    ++drawnLines[k]->end1->id;
  }
  const PointRecord along = MeshUnitDirection(record.eye, record.target, {0.0, 0.0, 1.0});
  const bool figureBody = IsFigureBody();
  // The joins and the ribbons go to the renderer together.
  renderer->BeginBatch();
  // Joins where two drawn ribbons meet, in the order of the vertex list;
  // every vertex gets its word back.
  place = 0;
  for (MVertex* v : vertices) {
    const bool twoDrawn = v->id >= 2;
    v->id = vertexWords[place++];
    if (!twoDrawn || (v->flags & kVertexHidden) != 0 || v->firstLine == nullptr ||
        EngContext().failState != kEngFailNone)
      continue;
    RibbonJoinSlots slots;
    ForEachLineAround(v, [&](MLine* line) {
      if (line->id == 0) return;
      LineRibbon& ribbon = ribbons[line->id];
      slots.Offer(line->end0 == v ? ribbon.StartEnd() : ribbon.FinishEnd(), line->id);
    });
    if (slots.found < 2 || slots.blocked) continue;
    float colour[3];
    PageOutlineColour(view, figureBody, byNumber[slots.owner[0]], colour);
    MeshJoinRibbons(view, colour, 2, slots.end, view->GetPageLineStyle());
  }
  for (std::size_t k = 0; k < drawnCount; ++k) {
    if (EngContext().failState != kEngFailNone) break;
    MLine* line = drawnLines[k];
    const LineRibbon& r = ribbons[k + 1];
    float colour[3];
    PageOutlineColour(view, figureBody, line, colour);
    const bool ridge = line->IsSharp() || line->forwardFace == nullptr || line->backwardFace == nullptr;
    MeshDrawRibbon(view, colour, ridge, r.t[0], r.t[1], r.t[4], r.t[5], along);
  }
  // The thin ribbons' lines after all the ribbons: GL gathers a run of
  // lines into one draw, and would draw each alone between quads.
  for (std::size_t k = 0; k < drawnCount && EngContext().failState == kEngFailNone; ++k) {
    MLine* line = drawnLines[k];
    float colour[3];
    PageOutlineColour(view, figureBody, line, colour);
    MeshDrawThinLine(view, colour, ribbons[k + 1]);
  }
  renderer->EndBatch();
}

}  // namespace engine
