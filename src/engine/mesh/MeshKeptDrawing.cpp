// A mesh's page-style drawing kept from frame to frame: its key, its tape
// of renderer calls and the recorder that fills the tape.
#include "engine/mesh/MeshKeptDrawing.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/QImp.h"
#include "engine/core/QView.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MShader.h"
#include "engine/mesh/MeshToneFill.h"
#include "engine/render/GlLayer.h"

namespace engine {

// ---- the key -------------------------------------------------------------------

void MeshDrawKey::Add(std::uint64_t word) {
  // A word that cannot be stored marks the key incomplete, and Matches then answers false for it,
  // so a key missing words is never compared as though it were whole.
  if (!words_.Add(word)) complete_ = false;
}

void MeshDrawKey::Add(double value) {
  // The double's own bits, not a converted value, so the key compares bit for bit: 0.0 and -0.0
  // give different words, and a value worked out again the same way gives the same word.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Add(bits);
}

void MeshDrawKey::Add(const PointRecord& p) {
  Add(p.x);
  Add(p.y);
  Add(p.z);
}

// Every element of every row in order, then the flag.
void MeshDrawKey::Add(const MatrixRecord& m) {
  for (const auto& row : m.m)
    for (double value : row) Add(value);
  // Through a 32-bit unsigned value first, so a negative flag is not sign-extended: a flag of -1
  // adds 0x00000000FFFFFFFF.
  Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(m.flag)));
}

// Only the address: what the pointed-to object holds goes in separately (AddMaterial).
void MeshDrawKey::Add(const void* pointer) { Add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer))); }

void MeshDrawKey::AddMaterial(const MShader* material) {
  Add(static_cast<const void*>(material));
  // A null material adds just its pointer word, so its key has fewer words than any material's and
  // cannot match one.
  if (material == nullptr) return;
  // What the passes read of it beyond what SetMaterial reads when played:
  // the band colours, whether a face waits for the transparent pass, and
  // whether it is textured.
  Add(material->diffuseColor);
  Add(material->opacity);
  Add(static_cast<std::uint64_t>(material->sphereMap));
  Add(static_cast<std::uint64_t>(material->HasTexture() ? 1 : 0));
  Add(static_cast<std::uint64_t>(material->usesColorPair));
  Add(material->toneColorA);
  Add(material->toneColorB);
}

bool MeshDrawKey::Matches(const MeshDrawKey& other) const {
  // Both keys must be complete and of equal length. The count-zero case skips memcmp, whose
  // pointers must not be null even for zero bytes, while an empty array's items may be.
  return complete_ && other.complete_ && words_.count == other.words_.count &&
         (words_.count == 0 ||
          std::memcmp(words_.items, other.words_.items, sizeof(std::uint64_t) * words_.count) == 0);
}

void MeshDrawKey::Take(MeshDrawKey& other) {
  // A swap rather than a copy: this key takes the words without copying them, and the other keeps
  // this key's old array to reuse.
  std::swap(words_, other.words_);
  std::swap(complete_, other.complete_);
}

// ---- the tape --------------------------------------------------------------------

void MeshDrawTape::Clear() {
  // Only the counts are reset, so the arrays keep their memory for the next recording. The tape is
  // marked complete again.
  steps_.count = 0;
  floats_.count = 0;
  pointers_.count = 0;
  complete_ = true;
}

bool MeshDrawTape::AddStep(Op op, bool flag, std::uint32_t count, std::size_t at) {
  // After the first failure nothing more is recorded, and the failure is reported once. A tape
  // with a gap never becomes a kept pass, because MeshDrawKeptPass checks Complete.
  if (!complete_) return false;
  if (steps_.Add(Step{op, flag, count, at})) return true;
  complete_ = false;
  EngRecordFailure(kEngReasonOutOfMemory);
  return false;
}

float* MeshDrawTape::MoreFloats(std::size_t n) {
  if (!complete_) return nullptr;
  const std::size_t wanted = static_cast<std::size_t>(floats_.count) + n;
  // Doubling, so a pass's many small additions copy little.
  if (wanted > static_cast<std::size_t>(floats_.capacity) || floats_.items == nullptr) {
    // For example, with capacity 1024, count 1000 and n 100, wanted is 1100 and grown is max(1100,
    // 2048, 1024) = 2048. A first reserve is at least 1024 floats.
    const std::size_t grown = std::max<std::size_t>({wanted, 2 * static_cast<std::size_t>(floats_.capacity), 1024});
    // Reserve takes an int, so a size above INT32_MAX is treated as running out of memory.
    if (grown > static_cast<std::size_t>(INT32_MAX) || !floats_.Reserve(static_cast<int>(grown))) {
      complete_ = false;
      EngRecordFailure(kEngReasonOutOfMemory);
      return nullptr;
    }
  }
  float* at = floats_.items + floats_.count;
  // The count covers the new room at once; the caller fills the n floats the returned pointer
  // points at.
  floats_.count = static_cast<int>(wanted);
  return at;
}

bool MeshDrawTape::AddFloats(const float* values, std::size_t n) {
  float* at = MoreFloats(n);
  if (at == nullptr) return false;
  std::memcpy(at, values, n * sizeof(float));
  return true;
}

bool MeshDrawTape::AddPointer(const void* pointer) {
  if (!complete_) return false;
  if (pointers_.Add(pointer)) return true;
  complete_ = false;
  EngRecordFailure(kEngReasonOutOfMemory);
  return false;
}

void MeshDrawTape::SetMaterial(MShader* material, MShader* previous, bool textured, MShader* own) {
  const std::size_t at = static_cast<std::size_t>(pointers_.count);
  // The three pointers sit in consecutive slots from `at`, which is where Play reads them, in this
  // order.
  if (AddPointer(material) && AddPointer(previous) && AddPointer(own)) AddStep(kSetMaterial, textured, 3, at);
}

void MeshDrawTape::EnableTexture(bool on) { AddStep(kEnableTexture, on, 0, 0); }

void MeshDrawTape::Fan(int n, const double* points, const float* textureCoords, const float rgba[4]) {
  // Fewer than three points make no fan and are dropped.
  if (n < 3) return;
  const bool textured = textureCoords != nullptr;
  // Fans in a row of the same kind join one step: gathered one by one
  // they go to the same draw, the last one's colour left current. The
  // step's floats: its corners, then that colour and texture coordinate.
  constexpr std::size_t kLast = 6;
  const std::size_t corners = GlFanCornerCount(n);
  Step* last = steps_.count > 0 ? &steps_.items[steps_.count - 1] : nullptr;
  // A fan joins the previous step only if that step is a kCorners step with the same textured flag
  // and its floats end exactly at the end of the float array. That is its corners (count ×
  // kGlGatheredCornerFloats from `at`) followed by its 6-float tail. Any step recorded in between
  // breaks the run.
  const bool joins = last != nullptr && last->op == kCorners && last->flag == textured &&
                     last->at + (last->count * kGlGatheredCornerFloats) + kLast == static_cast<std::size_t>(floats_.count);
  // The previous tail is dropped, so the new corners follow the old ones directly; the new tail
  // written below becomes the joined step's tail.
  if (joins) floats_.count -= static_cast<int>(kLast);
  const std::size_t at = static_cast<std::size_t>(floats_.count);
  float* out = MoreFloats(corners * kGlGatheredCornerFloats + kLast);
  if (out == nullptr) return;
  GlFanCorners(n, points, textureCoords, rgba, out);
  float* tail = out + corners * kGlGatheredCornerFloats;
  std::memcpy(tail, rgba, 4 * sizeof(float));
  // The tail's texture coordinate is the last point's, or zero when untextured.
  tail[4] = textured ? textureCoords[2 * (n - 1)] : 0.0f;
  tail[5] = textured ? textureCoords[2 * (n - 1) + 1] : 0.0f;
  if (joins) {
    // The joined step now covers both fans' corners, and its `at` stays where the first fan began.
    steps_.items[steps_.count - 1].count += static_cast<std::uint32_t>(corners);
    return;
  }
  AddStep(kCorners, textured, static_cast<std::uint32_t>(corners), at);
}

void MeshDrawTape::Defer(MFace* face) {
  const std::size_t at = static_cast<std::size_t>(pointers_.count);
  // The face goes in the pointer array and its step records where to find it.
  if (AddPointer(face)) AddStep(kDefer, false, 1, at);
}

void MeshDrawTape::BeginBatch() { AddStep(kBeginBatch, false, 0, 0); }

void MeshDrawTape::EndBatch() { AddStep(kEndBatch, false, 0, 0); }

void MeshDrawTape::Colour(float r, float g, float b) {
  const float rgb[3] = {r, g, b};
  const std::size_t at = static_cast<std::size_t>(floats_.count);
  if (AddFloats(rgb, 3)) AddStep(kColour, false, 3, at);
}

void MeshDrawTape::Points(Op op, int n, const float* const* points) {
  const std::size_t at = static_cast<std::size_t>(floats_.count);
  // Three floats per point, copied from each pointer in turn, so the tape does not depend on the
  // caller's arrays after the call.
  float* out = MoreFloats(3 * static_cast<std::size_t>(n));
  if (out == nullptr) return;
  for (int i = 0; i < n; ++i) std::memcpy(out + 3 * i, points[i], 3 * sizeof(float));
  AddStep(op, false, static_cast<std::uint32_t>(n), at);
}

void MeshDrawTape::LineWidth(float width) {
  const std::size_t at = static_cast<std::size_t>(floats_.count);
  if (AddFloats(&width, 1)) AddStep(kLineWidth, false, 1, at);
}

void MeshDrawTape::Play(QView* view, MMeshObj* mesh) const {
  QImp* renderer = view->GetRenderer();
  const float* f = floats_.items;
  const void* const* p = pointers_.items;
  for (int i = 0; i < steps_.count; ++i) {
    const Step& s = steps_.items[i];
    // `at` indexes the float array; pointer steps use s.at into the pointer array instead.
    const float* at = f + s.at;
    switch (s.op) {
      case kSetMaterial:
        // Corners gathered so far are drawn before the material changes, so they keep the material
        // they were recorded under.
        GlFlushBatch();
        renderer->SetMaterial(static_cast<MShader*>(const_cast<void*>(p[s.at])),
                              static_cast<MShader*>(const_cast<void*>(p[s.at + 1])), s.flag,
                              static_cast<MShader*>(const_cast<void*>(p[s.at + 2])));
        break;
      case kEnableTexture:
        renderer->EnableTexture(s.flag);
        break;
      case kCorners: {
        // The tail stored after the step's corners: the colour at `last`, the texture coordinate
        // at `last + 4`.
        const float* last = at + static_cast<std::size_t>(s.count) * kGlGatheredCornerFloats;
        GlDrawCornersNow(at, s.count, s.flag, last, last + 4);
        break;
      }
      case kDefer:
        // The mesh is the one passed when playing, so a kept tape hands faces to the view for that
        // mesh.
        view->AddDeferredFace(mesh, static_cast<MFace*>(const_cast<void*>(p[s.at])), nullptr, 0.0);
        break;
      case kBeginBatch:
        renderer->BeginBatch();
        break;
      case kEndBatch:
        renderer->EndBatch();
        break;
      case kColour:
        renderer->SetColor(at[0], at[1], at[2]);
        break;
      case kTriangle:
        renderer->DrawTriangle(at, at + 3, at + 6);
        break;
      case kQuad:
        renderer->DrawQuad(at, at + 3, at + 6, at + 9);
        break;
      case kLine:
        renderer->DrawLine(at, at + 3);
        break;
      case kLineWidth:
        renderer->SetLineWidth(at[0]);
        break;
    }
    // Playing stops at the first failure recorded in the engine context.
    if (EngContext().failState == kEngFailFailed) break;
  }
}

std::size_t MeshDrawTape::Bytes() const {
  // Capacities, not counts: the memory held, including room cleared for reuse.
  return sizeof(Step) * static_cast<std::size_t>(steps_.capacity) +
         sizeof(float) * static_cast<std::size_t>(floats_.capacity) +
         sizeof(void*) * static_cast<std::size_t>(pointers_.capacity);
}

// ---- recording ---------------------------------------------------------------------

namespace {

// The tone bands of one polygon onto a tape, each in the colour the fill
// gives its level (MeshFillPolygon).
class BandsOnTape : public MeshToneSink {
 public:
  BandsOnTape(MeshDrawTape& tape, const float* colour, MShader* material)
      : tape_(tape), colour_(colour), material_(material) {}
  void Band(int level, int n, const double* points, const float* textureCoords) override {
    float rgba[4];
    // Each band's colour comes from its level, the fill colour and the material, as the default
    // fill would give it.
    MeshToneColour(level, colour_, material_, rgba);
    tape_.Fan(n, points, textureCoords, rgba);
  }

 private:
  MeshDrawTape& tape_;
  const float* colour_;
  MShader* material_;
};

// The renderer the mesh drawing sees while a tape records: what it would
// issue goes to the tape, questions go on to the view's renderer.
class TapeRecorder : public QImp {
 public:
  // Null while no tape records.
  QImp* real = nullptr;
  MeshDrawTape* tape = nullptr;

  int GetRendererKind() override { return real->GetRendererKind(); }
  // False whatever the view's renderer answers, so drawing under a tape takes the path without
  // index words (MeshEmitToneFill).
  bool IsIndexedOutput() override { return false; }
  void SetMaterial(MShader* material, MShader* previous, bool textured, MShader* own) override {
    tape->SetMaterial(material, previous, textured, own);
  }
  void EnableTexture(bool on) override { tape->EnableTexture(on); }
  void FillToneBands(int count, const double* points, const double* normals, bool textured,
                     const float* textureCoords, const float* colour, double eyeX, double eyeY, double eyeZ,
                     MShader* material, int*) override {
    // The bands the default fill would hand GL, in its colours.
    BandsOnTape sink(*tape, colour, material);
    // The bands are cut as the default fill would cut them, each handed to the sink, which puts it
    // on the tape as a fan.
    MeshCutToneBands(count, points, normals, textured, textureCoords, eyeX, eyeY, eyeZ, sink);
  }
  void BeginBatch() override { tape->BeginBatch(); }
  void EndBatch() override { tape->EndBatch(); }
  void SetColor(float r, float g, float b) override { tape->Colour(r, g, b); }
  void DrawTriangle(const float* p0, const float* p1, const float* p2) override {
    const float* points[3] = {p0, p1, p2};
    tape->Points(MeshDrawTape::kTriangle, 3, points);
  }
  void DrawQuad(const float* p0, const float* p1, const float* p2, const float* p3) override {
    const float* points[4] = {p0, p1, p2, p3};
    tape->Points(MeshDrawTape::kQuad, 4, points);
  }
  void DrawLine(const float* p0, const float* p1) override {
    const float* points[2] = {p0, p1};
    tape->Points(MeshDrawTape::kLine, 2, points);
  }
  void SetLineWidth(float width) override { tape->LineWidth(width); }
  bool ProjectWidthScale(const MatrixRecord* projection, const double* segment, const PointRecord* offsetDirection,
                         double* scales, PointRecord* screenDirection, QView* view) override {
    // A query, not a drawing call: it is answered by the real renderer and not recorded.
    return real->ProjectWidthScale(projection, segment, offsetDirection, scales, screenDirection, view);
  }
};

// One recorder for each thread, so a tape open on one thread does not catch another thread's
// drawing.
thread_local TapeRecorder recorder;

}  // namespace

MeshKeptPassCounts& MeshKeptPassCountsOfThread() {
  // Per thread, matching the recorder; counts only grow.
  thread_local MeshKeptPassCounts counts;
  return counts;
}

MeshDrawKey& MeshScratchKey() {
  // Its word array stays allocated from use to use; MeshDrawKeptPass's Take swaps in the kept
  // key's old array.
  thread_local MeshDrawKey key;
  return key;
}

MeshTapeScope::MeshTapeScope(QView* view, MeshDrawTape& tape)
    : outerRenderer_(recorder.real), outerTape_(recorder.tape) {
  // The view's renderer answers the recorder's queries while this tape records.
  recorder.real = view->GetRenderer();
  recorder.tape = &tape;
}

MeshTapeScope::~MeshTapeScope() {
  // Restores the state from before the scope, which is null when no outer scope was open.
  recorder.real = outerRenderer_;
  recorder.tape = outerTape_;
}

// The recorder is handed out only while a tape is open; otherwise drawing goes straight to the
// view's renderer.
QImp* MeshRendererOf(QView* view) { return recorder.tape != nullptr ? &recorder : view->GetRenderer(); }

void MeshFlushGathered() {
  // Skipped while recording, because the gathered corners belong on the tape and the kSetMaterial
  // step flushes them when played.
  if (recorder.tape == nullptr) GlFlushBatch();
}

void MeshDeferFace(QView* view, MMeshObj* mesh, MFace* face) {
  // While recording, the face is kept on the tape, and Play hands it to the view along with the
  // mesh.
  if (recorder.tape != nullptr) recorder.tape->Defer(face);
  else view->AddDeferredFace(mesh, face, nullptr, 0.0);
}

}  // namespace engine
