#pragma once
// The triangle element of a mesh. A face is bounded by three lines of the
// winged-edge structure and reaches its corners through them:
//
//            c2            With L = firstLine: when the face is L's
//           /  \           forwardFace, corner 0 = L.end0, corner 1 =
//   line 2 /    \ line 1   L.end1 and line 1 = L.prevAround1; when it is
//         /      \         L's backwardFace, corner 0 = L.end1, corner 1 =
//       c0 ------ c1       L.end0 and line 1 = L.prevAround0. The loop runs
//          line 0          counter-clockwise seen from the front.
//
// Corner order is the order of the texture coordinates, corner normals and
// corner modes, and of the face parameters of lines drawn on the face: the
// point (s, t) is c0 + s (c1 - c0) + t (c2 - c0).
#include <cstdint>
#include <new>

#include "engine/core/EngArray.h"
#include "engine/core/EngGeometry.h"
#include "engine/core/EngMath.h"
#include "engine/mesh/MItem.h"
#include "engine/mesh/MeshRecords.h"

namespace engine {

class MVertex;
class MLine;
class MShader;
class MGroup;
class MFace;
class QFile;

// Face flag bits.
enum MFaceFlags : std::uint16_t {
  kFaceHidden = 0x01,
  kFaceWorkMark = 0x02,
  kFaceUVMarks = 0x1C,        // one per corner, 0x04 << corner
  kFaceUVSecondMarks = 0xE0,  // one per corner, 0x20 << corner
};

// Corner shading modes (`cornerModes`).
enum MFaceCornerMode : unsigned char {
  kCornerFlat = 0,      // the face's own normal
  kCornerStored = 1,    // the corner normal stored in `normals`
  kCornerSmooth = 2,    // the vertex's smooth normal
};

// Texture coordinates of the three corners (pooled), in corner order.
struct MFaceUV {
  struct Pair {
    double u;
    double v;
  };
  Pair corner[3];
};

// One normal per corner (pooled); only corners in mode 1 use theirs.
struct MFaceNormals {
  PointRecord normal[3];
};

// An entry of a face's list of the lines drawn on it.
class MFltab : public MElement<MFltab> {
 public:
  MFltab() = default;
  MFltab(MLine* drawnLine, MFace* onFace) : line(drawnLine), face(onFace) {}
  void CopyTo(MFltab* target) const;
  // Null (failure recorded) when memory runs out or the state is 2.
  MFltab* Clone() { return CloneElement(); }
  void RemapRefs();

  MLine* line = nullptr;
  MFace* face = nullptr;
};
using MFltabList = MItemList<MFltab>;

// The triangle area vector (b - a) x (c - a), not normalised.
inline PointRecord MFaceTriangleNormal(const PointRecord& a, const PointRecord& b, const PointRecord& c) {
  PointRecord n;
  OsUtilCrossProduct({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z}, n);
  return n;
}
// s and t with q - p = s u + t v, by least squares; the solver's answer.
bool MFacePlaneCoords(const PointRecord& u, const PointRecord& v, const PointRecord& p, const PointRecord& q,
                      double& s, double& t);

class MFace : public MElement<MFace> {
 public:
  struct LoadIndex : EngHeapObject {
    std::int32_t firstLine, shader;
  };

  // An empty face (sentinels, clones, the record reader).
  MFace() { Init(); }
  explicit MFace(MItemList<MFace>* faceHolder) {
    Init();
    holder = faceHolder;
  }
  // A face on three lines that form a loop in this order; a gap in the loop
  // or a side that already holds a face is fatal. Out of memory for its
  // texture coordinates (reason 1) leaves the lines untouched.
  MFace(MLine* const lines[3], MShader* faceShader, MItemList<MFace>* faceHolder);
  // A face on three corners that finds or creates its three edge lines; the
  // lines it creates (no holder, in no list) are handed back packed from the
  // start of newLines. Failure state 2 with reason 8 when the corners cannot
  // take the face (a side taken, two of its lines not neighbours at their
  // corner, a corner closed on every side) and reason 1 when memory runs
  // out; either way nothing of the mesh has changed. `firstSide`, when
  // given, is the line c0-c1 as c0->FindLine(c1) would find it (a caller
  // that just made it saves the walk).
  MFace(MVertex* c0, MVertex* c1, MVertex* c2, MLine* newLines[3], MShader* faceShader,
        MItemList<MFace>* faceHolder, MLine* firstSide = nullptr);
  ~MFace() override;

  static void* operator new(std::size_t size) noexcept;
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* object) noexcept;

  void Init();

  // ---- element protocol: MFace.cpp ---------------------------------------
  // Side blocks are duplicated; the drawn-line list is cloned entry by entry
  // (it ends up in reverse order). Out of memory records the failure.
  void CopyTo(MFace* target) const;
  MFace* Clone() { return CloneElementOrNull(); }
  void SaveUndo();
  // Saves each drawn line with its ends and their mirror partners.
  void SaveFltabLines();
  void RemapRefs();
  // Removes its drawn lines, lets its three lines go (mode 0 removes lines
  // left without faces and their lonely ends, 1 keeps the ends, 2 keeps the
  // lines), then goes to the holder.
  void Remove(int mode);

  // ---- record: MFace_Record.cpp ------------------------------------------
  bool ReadFrom(QFile& file);
  bool ResolveIndices(const MeshElementTables& tables);
  // The same with the stored numbers kept by the caller (the mesh loader
  // holds those of every element in one block).
  bool ReadFrom(QFile& file, LoadIndex& stored);
  bool ResolveIndices(const MeshElementTables& tables, const LoadIndex& stored);
  void WriteTo(QFile& file) const;

  // ---- topology and geometry: MFace.cpp ----------------------------------
  void GetVertices(MVertex* corners[3]) const;
  void GetLines(MLine* lines[3]) const;
  // The corner number of v, or -1.
  int CornerIndex(const MVertex* v) const;
  PointRecord GetNormal() const;
  // The unit normal of the triangle through the corners, in that order (as
  // GetNormal works it out from GetVertices' corners).
  static PointRecord NormalThrough(MVertex* const corners[3]);
  bool GetPointParams(const PointRecord& point, double& s, double& t) const;
  int GetScreenOrientation() const;
  int CountHiddenEdges() const;
  bool AllEdgesSelected() const;
  bool AllCornersOnMirror() const;
  MGroup* GetEdgeGroup() const;
  void SetGroup(MGroup* g);

  // ---- material, texture coordinates, corner normals: MFace.cpp ----------
  // Textured faces (texturing on, material with a texture image) keep a UV
  // block; others drop theirs.
  void SetShader(MShader* s);
  bool IsTextured() const;
  // Fatal when the face is textured and has no block.
  MFaceUV* GetUVBlock() const;
  void SetUVs(double u0, double v0, double u1, double v1, double u2, double v2);
  // Both answer whether the corner's shading changed.
  bool SetCornerFlag(const MVertex* v, int mode);
  bool SetCornerNormal(const MVertex* v, int mode, const PointRecord& n);
  static MFaceUV* NewUVBlock();
  static void DeleteUVBlock(MFaceUV* block);
  static MFaceNormals* NewNormalsBlock();
  static void DeleteNormalsBlock(MFaceNormals* block);

  // ---- texture-editing marks -----------------------------------------------
  // Edge k runs from corner k to corner k + 1; k outside 0..1 means 2.
  static constexpr std::uint16_t UVEdgeBit(int k) { return static_cast<std::uint16_t>(0x04 << (k == 0 || k == 1 ? k : 2)); }
  static constexpr std::uint16_t UVCornerBit(int k) { return static_cast<std::uint16_t>(0x20 << (k == 0 || k == 1 ? k : 2)); }
  void SetUVEdgeMark(int k) { flags |= UVEdgeBit(k); }
  void ClearUVEdgeMark(int k) { flags &= static_cast<std::uint16_t>(~UVEdgeBit(k)); }
  bool HasUVEdgeMark(int k) const { return (flags & UVEdgeBit(k)) != 0; }
  void SetUVCornerMark(int k) { flags |= UVCornerBit(k); }
  void ClearUVCornerMark(int k) { flags &= static_cast<std::uint16_t>(~UVCornerBit(k)); }
  bool HasUVCornerMark(int k) const { return (flags & UVCornerBit(k)) != 0; }

  // ---- lines drawn on the face: MFace.cpp --------------------------------
  // Enters the line after `after` (at the head when null); out of memory
  // records the failure and adds nothing.
  void AddFltab(MLine* line, MFltab* after);
  MFltabList* TakeFltabList();
  int CountFltabs() const;

  // ---- consistency: MFace_Record.cpp -------------------------------------
  void CheckLinks(int mode) const;
  // A line whose id is `inCycles` (every line for kEveryLineInCycles) is
  // known to be in the cycles of lines around both its ends, with no
  // parallel line beside it: in mode > 0 the walk that finds it between its
  // corners is skipped. kEveryLineSoleInCycles says the same of every line
  // in any mode, for a line the face names between two of its corners (the
  // walk would find it first): faults are named as the walk names them.
  static constexpr int kEveryLineInCycles = -2;
  static constexpr int kEveryLineSoleInCycles = -3;
  // A corner whose id is `soleCorners` (0 or more) vouches in any mode for
  // the face's line from it to the next corner, as kEveryLineSoleInCycles
  // does for every line: every line of the mesh is known to hang in both
  // its ends' cycles, and every line round that corner is live and leads
  // to a vertex of its own.
  const char* DescribeLinkFault(int mode, int inCycles = -1, int soleCorners = -1) const;

  // First: it takes the three bytes the header leaves after its state.
  unsigned char cornerModes[3] = {0, 0, 0};
  MLine* firstLine = nullptr;
  MShader* shader = nullptr;
  MFaceUV* uv = nullptr;
  MFltabList* fltabList = nullptr;
  int workValue = -1;
  std::int16_t workMark = 0;
  std::uint16_t flags = 0;
  MFaceNormals* normals = nullptr;
  MItemList<MFace>* holder = nullptr;

 private:
  void BuildOnCorners(MVertex* const c[3], MLine* newLines[3], MLine* firstSide);
  void FreeSideBlocks();
};

// Face normals for a walk that meets each face once at each corner: the
// first request for a face works GetNormal out and keeps it, the others
// read it back (the same value). While the walk lasts, a kept face's id is
// its place among the kept ones; Release marks it with the walk's visit
// stamp. Without room to keep one, the normal is still given and running
// out of memory is recorded.
class FaceNormalCache {
 public:
  FaceNormalCache() = default;
  ~FaceNormalCache() { Release(); }
  FaceNormalCache(const FaceNormalCache&) = delete;
  FaceNormalCache& operator=(const FaceNormalCache&) = delete;

  // Releases the last walk's faces and starts one whose faces bear `stamp`,
  // a visit stamp taken for it.
  void Start(int stamp) {
    Release();
    stamp_ = stamp;
  }
  // Marks each kept face with the walk's stamp; the block stays for the
  // next walk.
  void Release();
  // Room for n faces at once (pages are written only as faces are kept),
  // so that the block is not copied as it fills; false when it cannot be had.
  bool Reserve(int n) { return kept_.Reserve(n); }
  PointRecord NormalOf(MFace* face) {
    const int place = face->id;
    if (place >= 0 && place < kept_.count && kept_[place].face == face) return kept_[place].normal;
    return Keep(face, face->GetNormal());
  }
  // The same, for a walk that has the face's corners at hand: `corners`
  // fills them in the face's own order (GetVertices') when the normal has
  // to be worked out.
  template <class Corners>
  PointRecord NormalOf(MFace* face, Corners&& corners) {
    const int place = face->id;
    if (place >= 0 && place < kept_.count && kept_[place].face == face) return kept_[place].normal;
    MVertex* c[3];
    corners(c);
    return Keep(face, MFace::NormalThrough(c));
  }

 private:
  // Keeps the face's normal and gives it back (inline: a reduction keeps
  // every face's normal in every pass).
  PointRecord Keep(MFace* face, const PointRecord& normal) {
    if (!kept_.Add({face, normal})) return Unkept(normal);
    face->id = kept_.count - 1;
    return normal;
  }
  // Records running out of memory; gives the normal back.
  static PointRecord Unkept(const PointRecord& normal);

  struct Kept {
    MFace* face;
    PointRecord normal;
  };
  EngArray<Kept> kept_;
  int stamp_ = 0;
};

}  // namespace engine
