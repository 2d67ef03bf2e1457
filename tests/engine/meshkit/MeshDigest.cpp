/*
 * Computes a 64-bit FNV-1a digest of a mesh by feeding FnvDigest a fixed sequence of 64-bit words:
 * mesh settings, then every vertex, line and face field in list order, then group parents and the
 * shader count. Doubles go in by their bit patterns. References between elements go in through
 * Positions, which turns an address into a word holding the element's list kind and position, so
 * the digest does not depend on where elements sit in memory. An all-ones word closes each
 * section, and ~1 closes each face. Hex renders the result.
 */
#include "meshkit/MeshDigest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace meshkit {

using namespace engine;

// memcpy reinterprets the bits without aliasing trouble, so 0.0 and -0.0 give different words, as
// do NaNs with different payloads.
void FnvDigest::Add(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Add(bits);
}

std::string FnvDigest::Hex() const {
  char text[17];
  // The result is always 16 zero-padded hex digits plus the terminator, which fits text[17]; a
  // hash of 0xab prints as "00000000000000ab".
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
  return text;
}

namespace {

// Each live element's class and list position, found by address.
class Positions {
 public:
  // Kinds 1 to 5 mark vertex, line, face, shader and group. Entries are sorted by address so that
  // lookups can use binary search.
  explicit Positions(const MMeshObj& mesh) {
    Add(mesh.vertices, 1);
    Add(mesh.lines, 2);
    Add(mesh.faces, 3);
    Add(mesh.shaders, 4);
    Add(mesh.groups, 5);
    std::sort(entries_.begin(), entries_.end());
  }

  // 0 for null, all ones for an element that is not live in the mesh.
  std::uint64_t operator()(const MItem* element) const {
    if (element == nullptr) return 0;
    // Every stored position word is at least 1, so {element, 0} sorts before any entry with the
    // same address, and lower_bound lands on that element's entry if one exists.
    auto found = std::lower_bound(entries_.begin(), entries_.end(), std::pair{element, std::uint64_t{0}});
    // An element from a removed list, or one from another mesh, maps to all ones.
    return found != entries_.end() && found->first == element ? found->second : ~std::uint64_t{0};
  }

 private:
  template <class T>
  void Add(const MItemList<T>& list, std::uint64_t kind) {
    // The count is pre-incremented, so positions start at 1 and 0 stays free for null. The third
    // face gets 3 << 56 | 3 = 0x0300000000000003.
    std::uint64_t n = 0;
    for (const T* element : list) entries_.emplace_back(element, kind << 56 | ++n);
  }

  std::vector<std::pair<const MItem*, std::uint64_t>> entries_;
};

void AddPoint(FnvDigest& d, const PointRecord& p) {
  d.Add(p.x);
  d.Add(p.y);
  d.Add(p.z);
}

}  // namespace

std::string DigestMesh(const MMeshObj& mesh) {
  // Positions is built once, before any element is hashed, so a forward reference (a vertex's
  // first line) already resolves.
  const Positions at(mesh);
  FnvDigest d;
  d.Add(static_cast<std::uint64_t>(mesh.mirrorMode));
  d.Add(static_cast<std::uint64_t>(mesh.smoothDisplay));
  d.Add(mesh.tolerance);
  // The three selection caches go in the order vertex, line, face.
  for (int cache : {mesh.vertexSelectionCache, mesh.lineSelectionCache, mesh.faceSelectionCache})
    d.Add(static_cast<std::uint64_t>(cache));
  for (const MVertex* v : mesh.vertices) {
    AddPoint(d, v->position);
    d.Add(static_cast<std::uint64_t>(v->flags));
    d.Add(static_cast<std::uint64_t>(v->lineCount));
    for (const MItem* ref : {static_cast<const MItem*>(v->firstLine), static_cast<const MItem*>(v->group),
                             static_cast<const MItem*>(v->ringNext), static_cast<const MItem*>(v->onLine),
                             static_cast<const MItem*>(v->nextOnLine), static_cast<const MItem*>(v->mirrorPartner)})
      d.Add(at(ref));
    d.Add(v->faceS);
    d.Add(v->faceT);
    d.Add(v->lineT);
    d.Add(static_cast<std::uint64_t>(v->workValue));
    AddPoint(d, v->normal);
  }
  // This separator ends the vertex section, so a change in list lengths cannot line up the next
  // section's words with the old ones.
  d.Add(~std::uint64_t{0});
  for (const MLine* line : mesh.lines) {
    // The null after onLineHead keeps the place of a partner-line link
    // lines no longer have (it was written, never read), so that digests
    // pinned before stay the same.
    for (const MItem* ref :
         {static_cast<const MItem*>(line->end0), static_cast<const MItem*>(line->end1),
          static_cast<const MItem*>(line->nextAround0), static_cast<const MItem*>(line->prevAround0),
          static_cast<const MItem*>(line->prevAround1), static_cast<const MItem*>(line->nextAround1),
          static_cast<const MItem*>(line->forwardFace), static_cast<const MItem*>(line->backwardFace),
          static_cast<const MItem*>(line->group), static_cast<const MItem*>(line->onLineHead),
          static_cast<const MItem*>(nullptr), static_cast<const MItem*>(line->partnerFace),
          static_cast<const MItem*>(line->fltabEntry != nullptr ? line->fltabEntry->face : nullptr)})
      d.Add(at(ref));
    d.Add(static_cast<std::uint64_t>(line->flags));
    // The colour is packed as 0xRRGGBB; R=1, G=2, B=3 gives the word 0x010203.
    d.Add(static_cast<std::uint64_t>(line->colourR) << 16 | static_cast<std::uint64_t>(line->colourG) << 8 |
          line->colourB);
    d.Add(static_cast<std::uint64_t>(line->pairValue));
    d.Add(static_cast<std::uint64_t>(line->workA));
    d.Add(static_cast<std::uint64_t>(line->workB));
  }
  d.Add(~std::uint64_t{0});
  for (const MFace* face : mesh.faces) {
    d.Add(at(face->firstLine));
    d.Add(at(face->shader));
    d.Add(static_cast<std::uint64_t>(face->flags));
    d.Add(static_cast<std::uint64_t>(face->workValue));
    d.Add(static_cast<std::uint64_t>(face->workMark));
    for (int k = 0; k < 3; ++k) d.Add(static_cast<std::uint64_t>(face->cornerModes[k]));
    // Corners and lines are read only when the face has a first line; otherwise they add no words.
    if (face->firstLine != nullptr) {
      MVertex* corners[3];
      MLine* lines[3];
      face->GetVertices(corners);
      face->GetLines(lines);
      for (int k = 0; k < 3; ++k) {
        d.Add(at(corners[k]));
        d.Add(at(lines[k]));
      }
    }
    // An absent uv, normals or fltab list adds no words; the ~1 word after each face keeps these
    // optional runs from merging with the next face's words.
    if (face->uv != nullptr)
      for (const MFaceUV::Pair& pair : face->uv->corner) {
        d.Add(pair.u);
        d.Add(pair.v);
      }
    if (face->normals != nullptr)
      for (const PointRecord& n : face->normals->normal) AddPoint(d, n);
    if (face->fltabList != nullptr)
      for (const MFltab* entry : *face->fltabList) d.Add(at(entry->line));
    d.Add(~std::uint64_t{1});
  }
  d.Add(~std::uint64_t{0});
  // Only a group's parent is hashed, and only the count of shaders, not their fields.
  for (const MGroup* group : mesh.groups) d.Add(at(group->parent));
  d.Add(static_cast<std::uint64_t>(mesh.shaders.Length()));
  return d.Hex();
}

}  // namespace meshkit
