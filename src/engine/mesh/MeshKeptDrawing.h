#pragma once
// A mesh's page-style drawing kept from one frame to the next while its
// view asks for it (the pose drag's view: a step moves the meshes the bone
// carries and leaves the rest where they stood). What the toned face pass
// and the outline pass hand the renderer is recorded with its data (the
// tone bands as the triangles GL gathers, the ribbons' quads and joins)
// and played back through the same calls in the same order, so a kept
// drawing issues exactly what drawing afresh would.
//
// Each recording carries its key: the words of everything it was made
// from (the mesh's change counts, which every element edit, move, undo and
// redo moves; its materials' drawing values; the view's style, camera,
// light and tone values; the engine's settings the passes read). A frame
// whose words differ in any way records afresh. Memory: one recording of
// each pass a mesh, grown with its elements, given back when the view stops
// keeping (MMeshObj::ReleaseKeptDrawing).
#include <cstddef>
#include <cstdint>

#include "engine/core/EngArray.h"
#include "engine/core/EngGeometry.h"
#include "engine/core/EngRuntime.h"

namespace engine {

class MFace;
class MMeshObj;
class MShader;
class QImp;
class QView;

// The words a recording was made from, compared whole and bit for bit
// (a value worked out again the same way gives the same bits).
class MeshDrawKey {
 public:
  void Clear() { words_.count = 0; }
  // False once a word could not be stored: such a key matches nothing.
  bool Complete() const { return complete_; }
  void Add(std::uint64_t word);
  void Add(double value);
  void Add(const PointRecord& p);
  void Add(const MatrixRecord& m);
  void Add(const void* pointer);
  // The values a pass reads of a material (null adds one word).
  void AddMaterial(const MShader* material);
  bool Matches(const MeshDrawKey& other) const;
  // Takes over the other's words; the other gets these (to be cleared
  // before it is filled again).
  void Take(MeshDrawKey& other);

 private:
  EngArray<std::uint64_t> words_;
  bool complete_ = true;
};

// The calls of one pass, in order, with their data.
class MeshDrawTape {
 public:
  enum Op : std::uint8_t {
    kSetMaterial,    // the gathered triangles drawn, then QImp::SetMaterial
    kEnableTexture,  // QImp::EnableTexture
    kCorners,        // tone bands gathered (GlGatherCorners)
    kDefer,          // a transparent face handed to the view's deferred list
    kBeginBatch,
    kEndBatch,
    kColour,
    kTriangle,
    kQuad,
    kLine,
    kLineWidth,
  };
  void Clear();
  // False once memory ran out while recording (the failure recorded too).
  bool Complete() const { return complete_; }
  void SetMaterial(MShader* material, MShader* previous, bool textured, MShader* own);
  void EnableTexture(bool on);
  // One tone band: a fan of n points (three doubles each; 3 or more, as
  // the band cutting hands them), in one colour.
  void Fan(int n, const double* points, const float* textureCoords, const float rgba[4]);
  void Defer(MFace* face);
  void BeginBatch();
  void EndBatch();
  void Colour(float r, float g, float b);
  // n points of three floats each: 3 a triangle, 4 a quad, 2 a line.
  void Points(Op op, int n, const float* const* points);
  void LineWidth(float width);
  // Issues the recorded calls through the view's renderer (the mesh's
  // deferred faces to the view).
  void Play(QView* view, MMeshObj* mesh) const;
  // The memory the tape holds.
  std::size_t Bytes() const;

 private:
  struct Step {
    Op op;
    bool flag;
    std::uint32_t count;  // corners, points or pointers
    std::size_t at;       // the first float or pointer
  };
  bool AddStep(Op op, bool flag, std::uint32_t count, std::size_t at);
  bool AddFloats(const float* values, std::size_t n);
  float* MoreFloats(std::size_t n);
  bool AddPointer(const void* pointer);

  EngArray<Step> steps_;
  EngArray<float> floats_;
  EngArray<const void*> pointers_;
  bool complete_ = true;
};

// A recording with the key it was made from; valid once a pass recorded
// it whole.
struct MeshKeptPass {
  MeshDrawKey key;
  MeshDrawTape tape;
  bool valid = false;
};

// What a mesh keeps: its toned face pass and its outline pass.
struct MeshKeptDrawing : EngHeapObject {
  MeshKeptPass faces;
  MeshKeptPass outlines;
  // What the mesh's last outline pass counted: the room the next one
  // holds before it walks the lists (0: none yet).
  std::size_t lineCount = 0, faceCount = 0, vertexCount = 0;
};

// While a scope is open the mesh drawing of this thread hands its calls to
// the tape instead of the view's renderer (MeshRendererOf); queries go on
// to the view's renderer.
class MeshTapeScope {
 public:
  MeshTapeScope(QView* view, MeshDrawTape& tape);
  ~MeshTapeScope();
  MeshTapeScope(const MeshTapeScope&) = delete;
  MeshTapeScope& operator=(const MeshTapeScope&) = delete;

 private:
  QImp* outerRenderer_;
  MeshDrawTape* outerTape_;
};

// A key of this thread to fill before a pass (its words kept from use to
// use).
MeshDrawKey& MeshScratchKey();
// The renderer the mesh drawing calls: the view's, or the open tape's.
QImp* MeshRendererOf(QView* view);
// Draws the primitives gathered so far (GlFlushBatch), unless a tape
// records: its SetMaterial step draws them when played.
void MeshFlushGathered();
// Hands a transparent face to the view's deferred list, or to the tape.
void MeshDeferFace(QView* view, MMeshObj* mesh, MFace* face);

// Passes played from what was kept and passes recorded afresh, counted on
// this thread (what the tests see of the keeping).
struct MeshKeptPassCounts {
  long played = 0;
  long recorded = 0;
};
MeshKeptPassCounts& MeshKeptPassCountsOfThread();

// Plays the pass kept under `key` when it matches; otherwise records the
// pass (`draw`, run with the tape open), plays it, and keeps it under the
// key when it was recorded whole and no failure is recorded (`key` is
// left with the old words). Answers whether the pass was drawn from what was kept.
template <class Draw>
bool MeshDrawKeptPass(QView* view, MMeshObj* mesh, MeshKeptPass& pass, MeshDrawKey& key, Draw&& draw) {
  if (pass.valid && key.Complete() && pass.key.Matches(key)) {
    ++MeshKeptPassCountsOfThread().played;
    pass.tape.Play(view, mesh);
    return true;
  }
  ++MeshKeptPassCountsOfThread().recorded;
  pass.valid = false;
  pass.tape.Clear();
  {
    const MeshTapeScope scope(view, pass.tape);
    draw();
  }
  pass.tape.Play(view, mesh);
  if (pass.tape.Complete() && key.Complete() && EngContext().failState == kEngFailNone) {
    pass.key.Take(key);
    pass.valid = true;
  }
  return false;
}

}  // namespace engine
