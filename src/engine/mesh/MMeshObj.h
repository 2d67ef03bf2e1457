#pragma once
// The polygon mesh object of a scene (type 4): an MObject that owns a
// winged-edge triangle mesh made of elements (vertices, lines, faces,
// element groups and materials), the smooth surface derived from it, its
// shape morphs and the undo ring of its edit steps. A figure is a mesh with a
// skeleton and inherits everything here.
//
// Ownership: the five live lists and the five removed holders of the
// current edit step are members; every element made by a factory points to
// this mesh's removed holder of its class, where Remove and SaveUndo put it.
// Elements come from the process-wide pools (vertices, lines, faces) or the
// engine allocator; the mesh deletes every element it holds, live, removed
// or stored in the ring.
//
// Declaration by topic, with the file of each topic:
//   MMeshObj.cpp             life cycle, copy, numbering, small accessors
//   MMeshObj_Build.cpp       element factories
//   MMeshObj_Transform.cpp   scale, pivot and matrix moved into the vertices; turning over
//   MMeshObj_Vertices.cpp    vertex and material operations, selection cache
//   MMeshObj_Undo.cpp        edit steps and the undo ring
//   MMeshObj_Exchange.cpp    undoing and redoing a step
//   MMeshObj_Record.cpp      the mesh record and its morph block
//   MMeshObj_Repair.cpp      the passes that make a loaded mesh sound
//   MMeshObj_Quad.cpp        quads: two triangles across a hidden diagonal
//   MMeshObj_Turn.cpp        turning a line inside its two triangles
//   MMeshObj_Select.cpp      selection, gathering
//   MMeshObj_Shaders.cpp     materials of faces, texture coordinates at vertices
//   MMeshObj_Morph.cpp       the morph list, frames, making and recording morphs
//   MMeshObj_MorphApply.cpp  applying targets, base shape, texture offsets
//   MMeshObj_MorphTexture.cpp  the materials and textures of morphs and faces
//   MMeshObj_Check.cpp       the link check of a whole mesh
//   ../modeling/             the modelling operations, declared by topic in
//                            MMeshObjOps_<Topic>.h (selection, topology,
//                            parts, lines, faces, shapes, texture), which
//                            the modelling block includes inside the class
#include <cstdint>
#include <string>

#include "engine/core/EngArrays.h"
#include "engine/core/MObject.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MGroup.h"
#include "engine/mesh/MLine.h"
#include "engine/mesh/MMorph.h"
#include "engine/mesh/MShader.h"
#include "engine/mesh/MVertex.h"

namespace engine {

class MMetaSurf;
class MeshDrawKey;
struct MeshKeptDrawing;
struct MeshOutlineWork;
struct BezierPatchRecord;
struct SymGraph;

// What sees the faces of a walk over a mesh's face list, each with its
// corners and normal (MMeshObj::KeptFaceNormals).
struct MeshFaceWalk {
  virtual void Face(MFace* face, MVertex* const corners[3], const PointRecord& normal) = 0;

 protected:
  ~MeshFaceWalk() = default;
};

// What a region pick takes from one mesh; the caller owns it.
struct ElementSelection : EngHeapObject {
  ElementSelection();
  MObject* object = nullptr;
  PtrArray faces;
  PtrArray lines;
  PtrArray vertices;
};

// One element's state as a stored edit step remembers it.
struct ElementStateRecord {
  int state;
  MItem* copy;
  MItem* element;
};

// What a split face leaves for the faces that replace it: its corners'
// positions and, when it had them, its texture coordinates.
struct OldFaceCorners {
  PointRecord position[3];
  bool textured = false;
  MFaceUV uv{};
};

// A region a subdivision fills again: three or four sides in loop order,
// each a chain of vertices from its start corner to its end corner (the
// next side's first vertex), the corners' texture coordinates (when the
// replaced face had them), what the new faces and lines take, and the list
// the new faces go to (or none).
struct RefillRegion {
  int count = 3;
  PtrArray* sides[4] = {};
  bool textured = false;
  MFaceUV::Pair cornerUV[4] = {};
  MShader* shader = nullptr;
  MGroup* group = nullptr;
  PtrArray* newFaces = nullptr;
};

// One entry of the undo ring: a finished edit step.
struct MeshUndoEntry {
  int vertexStateCount = 0;
  int lineStateCount = 0;
  int faceStateCount = 0;
  int shaderStateCount = 0;
  int groupStateCount = 0;
  ElementStateRecord* vertexStates = nullptr;  // owned, EngAlloc
  ElementStateRecord* lineStates = nullptr;
  ElementStateRecord* faceStates = nullptr;
  ElementStateRecord* shaderStates = nullptr;
  ElementStateRecord* groupStates = nullptr;
  MItemList<MVertex>* vertexHolder = nullptr;  // owned, with their elements
  MItemList<MLine>* lineHolder = nullptr;
  MItemList<MFace>* faceHolder = nullptr;
  MItemList<MShader>* shaderHolder = nullptr;
  MItemList<MGroup>* groupHolder = nullptr;
  unsigned char storedMirrorMode = 0;
  int storedVertexSelectionCache = -1;
  int storedLineSelectionCache = -1;
  int storedFaceSelectionCache = -1;
  int storedVisitStamp = 1;
  unsigned char storedSmoothDisplay = 0;
  int storedPageLineStyle = 0;

  // Frees the state tables and deletes the holders with their elements.
  void Free();
};

class MMeshObj : public MObject {
 public:
  static constexpr int kUndoRingSize = 11;

  // An empty mesh. When an allocation fails the failure state says so
  // (reason 1) and the mesh must be deleted by its creator.
  MMeshObj();
  ~MMeshObj() override;

  // ---- copying and numbering: MMeshObj.cpp -----------------------------------
  // Copies this mesh INTO the target (a new mesh): every element is cloned,
  // the clones' references remapped to the target's elements and their
  // holders to the target's; the lists keep their order (the morphs come out
  // reversed). A failure stops the copy; the target keeps what it has.
  void CopyTo(MObject* target) override;
  MObject* Clone() override;
  bool IsSymmetric() override { return IsMirrorMode() != 0; }
  // The record numbering: index = counter (+1), each element's id = its
  // position in its list, the counts stored, and the visit stamp set above
  // every element number.
  void AssignIndex(int& counter) override;
  // index = value, every element's id 0, visit stamp 1.
  void SetIndex(int value) override;

  // ---- accessors: MMeshObj.cpp --------------------------------------------
  void SetTolerance(double value) { tolerance = value; }
  double GetTolerance() const { return tolerance; }
  // Appends every live face in list order; out of memory stops it.
  void CollectFaces(PtrArray& out) const;
  // Live vertices, lines and faces, and the lines drawn on faces.
  void CountElements(int& vertexTotal, int& lineTotal, int& faceTotal, int& drawnLineTotal) const;
  void SetVisitStamp(int value) { visitStamp = value; }
  // A fresh stamp for a walk: marks of earlier walks never equal it.
  void NextVisitStamp() { ++visitStamp; }
  int GetVisitStamp() const { return visitStamp; }
  void SetWorkIndex(int value) { workIndex = value; }
  int GetWorkIndex() const { return workIndex; }
  int IsFaceDegenerate(const MFace* face) const;
  void SetMirrorMode(unsigned char value) { mirrorMode = value; }
  unsigned char IsMirrorMode() const { return mirrorMode; }
  unsigned char IsSmoothDisplay() const { return smoothDisplay; }
  void SetSmoothDisplay(unsigned char value) { smoothDisplay = value; }
  bool HasFaces() const { return !faces.IsEmpty(); }
  MItemList<MVertex>& GetVertexList() { return vertices; }
  MItemList<MFace>& GetFaceList() { return faces; }
  MItemList<MShader>& GetShaderList() { return shaders; }
  void SetPageLineStyle(int value) { pageLineStyle = value; }

  // ---- geometry serial and the normals kept by it: MMeshObj_Draw.cpp --------
  // Changes whenever the faces' corners may have moved or the elements
  // changed: a vertex moved through SetPosition, an element saved before a
  // change, made, removed or brought back by undo or redo, a list reordered
  // or emptied (the holders count each), or NoteGeometryChanged. Equal
  // serials mean the same faces in the same order on the same corner
  // positions.
  std::uint64_t GeometrySerial() const {
    return geometryChanges + vertices.changes + lines.changes + faces.changes + removedVertices.changes +
           removedLines.changes + removedFaces.changes;
  }
  // For writes of vertex positions outside the elements' own functions and
  // the edits' saving (morph frames, transforms, restored snapshots).
  void NoteGeometryChanged() { ++geometryChanges; }
  // Each live face's normal in list order, worked out again only when the
  // geometry serial moved since they were last made; `count` takes their
  // number. Null (nothing recorded) when memory runs out. `walk`, when
  // given, sees each face of the walk that works them out, in list order,
  // with its corners and normal (the face pass draws in that walk); it
  // sees none when they are kept. So a posed figure's meshes the pose left
  // where they were, props and scenery draw without working a normal out.
  const PointRecord* KeptFaceNormals(std::size_t* count, MeshFaceWalk* walk = nullptr);
  // Gives back the block of kept normals.
  void ReleaseKeptFaceNormals();
  // The geometry serial with the materials' own counts (made, removed,
  // saved before a change, brought back): equal serials mean that nothing
  // the drawing reads of the mesh's elements changed through them.
  std::uint64_t DrawingSerial() const { return GeometrySerial() + shaders.changes + removedShaders.changes; }
  // The page-style drawing kept for a view that keeps mesh drawings (made
  // on first use; MeshKeptDrawing.h), null for other views or when memory
  // runs out (the mesh then draws afresh).
  MeshKeptDrawing* KeptDrawingFor(QView* view);
  // Gives back what the mesh keeps of its drawing.
  void ReleaseKeptDrawing();
  int GetPageLineStyle() const { return pageLineStyle; }

  // ---- element factories: MMeshObj_Build.cpp --------------------------------
  // Each factory makes an element with this mesh's removed holder of its
  // class, links it at the head of the live list (so a list built by
  // successive calls runs in reverse order of creation) and answers it, in
  // state 1. Null when memory runs out (failure state 2, reason 1, nothing
  // linked) and, without doing anything, when a failure is already recorded.
  MVertex* NewVertex();
  MVertex* AddVertex(const PointRecord& position);
  // At the source's position, with its flags, group and face parameters,
  // joined to its ring of coincident vertices.
  MVertex* AddVertexCopy(MVertex* source);
  MLine* NewLine();
  // A line linked into the cycles at both ends between the given wings.
  MLine* AddLine(MVertex* from, MVertex* to, MLine* next0, MLine* prev0, MLine* prev1, MLine* next1);
  // AddLine, then entered at the head of the face's drawn lines.
  MLine* AddLineOnFace(MVertex* from, MVertex* to, MLine* next0, MLine* prev0, MLine* prev1, MLine* next1,
                       MFace* face);
  // Splits p at q: a new line from q to p's second end; p now ends at q.
  // Null with reason 8 when the split would cross itself (p unchanged).
  MLine* SplitLineAtVertex(MVertex* q, MLine* p);
  MFace* NewFace();
  // A triangle on three corners, counter-clockwise seen from its front; its
  // edge lines are found or created (and linked). Null with reason 8 when
  // the corners cannot take it; the mesh is then unchanged. `firstSide`:
  // the line c0-c1 when the caller knows it as c0->FindLine(c1) finds it.
  MFace* AddFace(MVertex* c0, MVertex* c1, MVertex* c2, MShader* shader, MLine* firstSide = nullptr);
  MFace* AddFaceFromLines(MLine* const lines[3], MShader* shader);
  // These two link only when no failure at all is recorded.
  MGroup* AddGroup();
  MShader* AddShader();

  // ---- transforms into the vertices, turning over: MMeshObj_Transform.cpp ----
  // Each keeps the mesh's shape in the world: the matrix changes and the
  // vertices (and morph frames) take the difference; vertices on the mirror
  // plane keep x = 0 exactly.
  // The box of the live vertices in the mesh's own coordinates; empty
  // without vertices.
  void GetLocalBounds(BoundsRecord& out) override;
  // The scale of the matrix moves into the vertices.
  void ApplyScale() override;
  // The origin moves to `point` (the matrix's new translation).
  void SetPivot(const PointRecord& point) override;
  // No rotation and the translation's x at 0, the scale kept.
  void ResetPivot() override;
  // The whole matrix moves into the vertices; the matrix becomes the identity.
  void ApplyMatrixToVertices();
  // Turns every face over: each line (saved first) exchanges its two faces
  // and its wings at both ends, and textured faces (saved) take their
  // corners' texture coordinates in the order second, first, third.
  void ReverseAllFaces() override;

  // ---- vertices, materials, selection: MMeshObj_Vertices.cpp ----------------
  bool HasTransparentShader() const;
  // Pure green (the transparent key of rendered figures) becomes 254/255 green.
  void AvoidKeyGreenShaders();
  // Every selected vertex is saved and gets (or loses) the remembered mark.
  void MarkSelectedVertices(bool set);
  void SelectMarkedVertices();
  int GetFaceIndex(const MFace* face) const;
  MFace* GetFaceAt(int n) const;
  // The scene calls these around a drag of vertices; nothing to do here.
  void BeginMirrorMove() {}
  void EndMirrorMove() {}
  void MoveMirrorVertex(MVertex*, const PointRecord&) {}
  // The three selection caches from the selection bits: a vertex or a line
  // selected; a line selected; a face (or the quad it is half of) with all
  // its outer edges selected.
  void UpdateSelectionCache();
  // Whether the triangle p, q, r is degenerate. With the ratio flag: twice
  // its area over the square of its two edges from p is below `threshold`;
  // otherwise against the mesh's tolerance.
  int IsDegenerate(const MVertex* p, const MVertex* q, const MVertex* r, int ratioFlag, double threshold) const;

  // ---- edit steps and the undo ring: MMeshObj_Undo.cpp -------------------
  // A mesh is edited in steps. Within a step every element keeps what undo
  // needs: its state code and copy link tell whether it was created (1),
  // removed (2, or 6 when created too) or changed (5: a saved copy in state
  // 5 sits in the removed holder, its copy link on the live element), and
  // the five removed holders keep removed elements and saved copies. The
  // scene opens nothing itself: every modelling operation calls
  // SaveEditState before it changes the mesh and saves each element before
  // changing it; the scene closes the step on every mesh (Checkpoint) and
  // undoes or redoes it (ExchangeUndoStep on a mesh whose edit state is 4).
  //
  // The ring keeps finished steps: D = undoDepth entries (the engine's depth,
  // 1 to 11); ringPos P; forwardCount F older steps in the entries P, P + 1,
  // ...; backCount B redo steps in P - 1, P - 2, ... (all modulo D). With the
  // depth of 1 the engine uses, F and B stay 0 and a step can be undone and
  // redone alternately, once each time.

  // Opens the step before a change: nothing when it is open (edit state 4)
  // or the mesh was created in this step (1); otherwise the object snapshot
  // (unless already taken), the morph frames and the seven step values are
  // saved and the edit state becomes 4.
  void SaveEditState();
  int GetUndoDepth() const { return undoDepth; }
  // Empties the ring and sets it up for the engine's undo depth.
  void AllocateUndoRing();
  // Deletes every element of the five removed holders (their vertices leave
  // the morphs first).
  void DropStepHolders();
  // The entry's state tables from the live lists; false (reason 1) when a
  // table cannot be had.
  bool StoreElementStates(int entry);
  // The removed holders' elements go to the end of the entry's holders.
  void MoveHoldersToEntry(int entry);
  // The entry takes the step values' snapshots; the snapshots take the
  // current values.
  void StoreStepValues(int entry);
  // Stores the current step in the entry before P; false (reason 1) when
  // memory ran out.
  bool StoreStep();
  // Frees the entry's tables and deletes its holders' elements.
  void FreeEntry(int entry);
  // Mode 0 or 1: the redo steps are freed (B = 0); mode 0 frees the older
  // steps too (F = 0).
  void DropSteps(int mode);
  // 0: whether an undo can run; 1: a redo; anything else false.
  bool CanStep(int direction) const;
  void RestoreElementStates(int entry);
  void RestoreHolders(int entry);
  void RestoreStepValues(int entry);
  void LoadStep(int entry);
  // Moves the ring one step towards undo (0) or redo (1): the current step
  // is stored and the neighbouring one loaded. Travelling with no stored
  // step that way is fatal; running out of memory beeps, stops and answers
  // false.
  bool TravelStep(int direction);
  unsigned char GetUndoDirection() const { return undoDirection; }
  void SetUndoDirection(unsigned char value) { undoDirection = value; }
  // Closes the step. With keep, an edited (or redone) step is stored in the
  // ring and an undone one dropped; without, every step goes. Afterwards
  // every live element is in state 0 and the mesh's edit state is 0. Out of
  // memory while storing beeps and leaves the states as they are.
  virtual void Checkpoint(bool keep);
  // An operation refused part way gives its step back: the step opened
  // (edit state 4) is undone and dropped, so that the mesh is as it was
  // before it and the steps before stay. The failure state is left as it
  // is; without an open step nothing happens.
  void GiveBackStep();

  // ---- undoing and redoing a step: MMeshObj_Exchange.cpp ------------------
  // Exchanges the step between the live lists and the removed holders: 0
  // undoes it, 1 redoes it (after a travel when the step is not the current
  // one). The live elements are the same objects before the step and after
  // the undo, and after the step and after the redo, so pointers held
  // elsewhere (morph entries) stay good; elements that come back from the
  // removed holder are linked at the head of their lists.
  virtual void ExchangeUndoStep(int redo);
  // The exchange of one class.
  void ExchangeGroups(MItemList<MGroup>& live, MItemList<MGroup>& removed);
  void ExchangeShaders(MItemList<MShader>& live, MItemList<MShader>& removed);
  void ExchangeVertices(MItemList<MVertex>& live, MItemList<MVertex>& removed);
  void ExchangeLines(MItemList<MLine>& live, MItemList<MLine>& removed);
  void ExchangeFaces(MItemList<MFace>& live, MItemList<MFace>& removed);
  // Every live face's drawn-line entries become their lines' back links.
  void RelinkFaceLineLists();
  // An element saved in this step and removed since takes its contents as of
  // the checkpoint back at once, and its saved copy goes, as the exchange
  // would do later: the copy's slot serves the step's next new element
  // instead of fresh memory. Anything else is left alone. Only for elements
  // known to have been saved in this step (the copy link of one removed
  // unsaved may be left over from an old copy of the mesh).
  static void SettleSavedRemoval(MFace* face);
  static void SettleSavedRemoval(MLine* line);

  // ---- the mesh record: MMeshObj_Record.cpp --------------------------------
  // Writes the record (object header, settings, the five element lists, the
  // trailing values and, in the newer formats, the morph block and the page
  // line style). AssignIndex must have run since the last change.
  void WriteTo(QFile& file) override;
  // Reads the record from the header's packed word on into a new mesh.
  // Every count, size and stored number is checked against the file and the
  // tables; a damaged record is a load failure (the object factory deletes
  // the half-read mesh). Afterwards the repair passes make the mesh sound.
  void ReadFrom(QFile& file) override;
  // The morph block: its size P with `size` given, else fields P (the given
  // block size), the morph count and the morph records.
  void WriteMorphBlock(QFile& file, int* size, int blockSize) const;
  // Reads the block into the morph list (each morph read goes to the front)
  // and answers its size P; 0 on failure. The morphs must fill exactly the
  // size the block gives.
  int ReadMorphBlock(QFile& file);

  // ---- repair after loading: MMeshObj_Repair.cpp ---------------------------
  // A ring of coincident vertices partly on the mirror plane gets the
  // mirror-plane flag on every member.
  void SpreadMirrorFlagsInRings();
  // Mirror mode on when some vertex lies on the mirror plane, else off.
  void UpdateMirrorMode();
  // Moves the texture coordinates of the face's quad partner onto the
  // face's at a shared corner of the diagonal. A quad that does not hold
  // together (diagonal missing from the partner, outer lines that do not
  // chain, a face without its coordinates) is left as it is.
  void AlignQuadHalfUVs(MFace* face);
  // Vertices joined by a line cannot be coincident: such a ring member
  // leaves the ring (taking the members nearer to it), one split per vertex.
  // Hidden diagonals without two faces, or whose two faces do not make one
  // quad, lose the flag.
  void CheckVertexRings();
  // After reading: the quad halves' texture coordinates aligned (texturing
  // on), then CheckVertexRings.
  void RepairAfterLoad();

  // ---- quads: MMeshObj_Quad.cpp --------------------------------------------
  // A quad is two triangles sharing a line with the hidden-diagonal flag
  // 0x20: the line is not drawn, picked or counted as a crease, and the two
  // triangles are drawn, textured and subdivided as one four-sided face.
  // Neither triangle has a second hidden edge.
  //
  // A visible line from a to b (a != b, fatal otherwise): a hidden diagonal
  // a-b loses the flag (saved first); two triangles whose far corners are a
  // and b have their shared line turned; null when a-b is already visible,
  // when no such pair of triangles exists or when the turn failed.
  MLine* ExposeDiagonal(MVertex* a, MVertex* b);
  // The line has two faces and none of their six lines is hidden.
  bool CanJoinToQuad(const MLine* line) const;
  // Makes the line the hidden diagonal of a quad (saved first): no sharp
  // flag, no crease bits 24-27, the second face on the first face's
  // material. False, nothing changed, when CanJoinToQuad says no.
  bool JoinToQuad(MLine* line);
  // The face across the first hidden edge of the face, or null.
  MFace* GetQuadPartner(const MFace* face) const;
  // Whether the line could become a quad's diagonal: two faces without
  // hidden edges, no coincident lines and not hidden itself.
  bool IsQuadCandidate(MLine* line) const;

  // ---- turning a line: MMeshObj_Turn.cpp ------------------------------------
  // Saves for undo the vertex, its lines, their far ends, the faces around it
  // and the lines around each far end: everything a turn at the vertex
  // touches.
  void SaveVertexStar(MVertex* v);
  // SaveVertexStar on both ends of the line.
  void SaveLineEndsStar(MLine* line);
  //   a           a        Turns the line shared by two triangles to join
  //  /|\         / \       their far corners. Refused (state 1, reason 6)
  // c | d  ->  c---d      when those corners are already joined, and for
  //  \|/         \ /       a border line (its one face stays); reason 5
  //   b           b        for a line without faces. The lines around
  // keep their attributes; the new faces take the material of the face
  // first met and their texture coordinates. Answers the new line, or null.
  MLine* FlipLine(MLine* line);

  // ---- selection: MMeshObj_Select.cpp --------------------------------------
  // The selection is the flag 0x80 of vertices and lines; a face is selected
  // when its three edges are. The three caches say whether something is
  // selected (-1 unknown).
  int InvalidateSelectionCache();
  bool HasSelectedVertex();
  bool HasSelectedFace();
  bool HasSelectedLine();
  int CountSelectedLines() const;
  void ClearSelection();
  // Rings of selected vertices become selected, and every line between the
  // rings of a selected line's ends (a hidden diagonal among them becomes a
  // visible line).
  void PropagateRingSelection();
  // Appends the selected faces, lines and vertices in list order to the
  // lists given (mode 1: the selection grown by one ring of neighbours);
  // nothing when the cache says nothing is selected. Out of memory stops it
  // (reason 1).
  void GatherSelected(int mode, PtrArray* faces, PtrArray* lines, PtrArray* vertices);
  // One selected vertex per ring of coincident vertices.
  void GatherSelectedVertices(PtrArray& out);
  void GatherAll(PtrArray* faces, PtrArray* lines, PtrArray* vertices);
  // Every face whose three edges are in the list.
  void CollectFacesOfLines(const PtrArray& lineList, PtrArray& out);
  void CollectAroundRing(int stamp, MVertex* v, PtrArray* lineOut, PtrArray* vertexOut);
  void ExpandLists(const PtrArray& lineList, const PtrArray& vertexList, PtrArray& lineOut, PtrArray& vertexOut);
  // A fresh visit stamp: marks of earlier walks are all below it.
  int TakeVisitStamp();

  // ---- materials and texture coordinates: MMeshObj_Shaders.cpp ------------
  // Opens the step, then each face is saved and takes the material.
  void AssignShader(const PtrArray& faceList, MShader* shader);
  // Removes (saved first) every material no face uses; with mergeEqual the
  // faces of a material equal to an earlier one move to the earlier one and
  // the later one goes.
  void CleanUpShaders(bool mergeEqual);
  // With texturing on, the number of materials with texture pixels; true
  // when there is one.
  bool CountTexturedShaders(int* count) const;
  // In every textured face around v's ring (or the listed faces), v's corner
  // coordinates become (u - du, v - dv); each face is saved first.
  void MoveVertexUV(MVertex* v, const PtrArray* faceList, double du, double dv);
  // Opens the step and moves the coordinates of one selected vertex per
  // ring.
  void MoveSelectedVertexUVs(double du, double dv);

  // ---- morphs: MMeshObj_Morph.cpp -------------------------------------------
  // Links the morph at the front of the list.
  void AddMorph(MMorph* morph);
  bool HasMorphs() const { return !morphs.IsEmpty(); }
  // A new empty morph at the front; null (reason 1) when memory runs out.
  MMorph* CreateMorph();
  MMorph* FindMorph(const char* name) const;
  // The first morph whose name matches the path (AnimMatchObjectPath).
  MMorph* FindMorphByName(const char* path) const;
  void DeleteMorph(const char* name);
  void RenameMorph(const char* name, const char* newName);
  // -2 when there is no such morph; else its index, and the sign flag.
  int GetMorphIndex(const char* name, unsigned char* signFlag) const;
  void SetMorphIndex(const char* name, int index);
  // Deletes from `other` every morph that has a name of this mesh's morphs.
  void DeleteSharedMorphsFrom(MMeshObj* other);
  // Appends a pointer to each morph's name; out of memory stops it.
  void CollectMorphNames(PtrArray& out) const;
  // Every morph entry whose vertex is in the holder loses its vertex: the
  // holder's vertices are about to be freed.
  void DetachMorphVertices(const MItemList<MVertex>& holder);
  // Every morph's frame follows the vertices moved by m.
  void TransformMorphs(const MatrixRecord& m);
  void SaveMorphTransforms();
  void SwapMorphTransforms();
  // Hands each morph's own material (or null) with the list to the scene's
  // numbering of texture materials, which it runs before writing texture
  // files: scene.NumberTextureShader(material, list).
  template <class Scene>
  void NumberMorphShaders(Scene& scene, PtrArray& list) {
    for (MMorph* morph : morphs) scene.NumberTextureShader(morph->GetShader(), list);
  }
  // Makes a morph of the selected vertices named `name`, their target
  // indices running on from nextTargetIndex. With shaderRequest non-zero the
  // morph keeps a copy of the main material of the selected faces, which
  // `found` receives; shaderRequest becomes minus the number of materials
  // when they are several.
  MMorph* CreateMorphFromSelection(const char* name, int& nextTargetIndex, int& shaderRequest, MShader** found);
  // Selects the morph's vertices, their rings and the lines between them.
  void SelectMorphVertices(const char* name);
  // The material most of the selected faces use (the first in list order on
  // a tie), or null; count = number of different materials among them.
  MShader* FindMainSelectedShader(int& count);
  // The selected faces of a material, each with its quad partner right
  // after it (a quad counts only when both halves are selected).
  void CollectSelectedFacesOfShader(const MShader* shader, PtrArray& out);
  // The target takes the present shape of the morph's vertices (and, for
  // the first mesh, the faces' material); 1 when the textures of the morph's
  // material and the captured one differ in size, else 0. A target named
  // after no morph of this mesh is refused (reason kEngReasonMissingMorph).
  int RecordTarget(MMorphTgt* target, int meshOrdinal);
  // The bounding box of all vertices (or the selected ones) through m.
  void GetTransformedBounds(const MatrixRecord& m, bool selectedOnly, BoundsRecord& out);
  // The face morph ("/tamarik/human/face/") when the face's three edges
  // belong to it, else null; the selection is cleared.
  MMorph* FindFaceMorphForFace(MFace* face);

  // ---- applying morphs: MMeshObj_MorphApply.cpp ------------------------------
  // Moves the morph's vertices to base + weight × vector (additive: added to
  // the present shape), inside an edit step; the material follows when the
  // morph and the target have their own. Entries whose vertex is gone or
  // whose index the target lacks are skipped.
  void ApplyTarget(MMorphTgt* target, double weight, int additive);
  // The morph's vertices back on their base positions, its material and
  // offset reset.
  void RestoreBase(const char* name);
  // Shifts the morph's texture (own material) or its faces' texture
  // coordinates (no own material) by (du, dv); absolute mode first takes
  // back what was applied before.
  void ApplyTextureOffset(const char* name, double du, double dv, int additive);

  // ---- materials and textures of morphs and faces: MMeshObj_MorphTexture.cpp
  // The morph's faces take a copy of the material (when theirs differs);
  // unused materials go.
  void ApplyShaderToMorphFaces(const char* name, const MShader* shader);
  // With texturing on, each textured material whose faces are wholly
  // selected gets a copy cropped to the part of its texture those faces
  // use; the faces take the copy with their coordinates mapped onto it.
  void CropTexturesToSelection();
  // The face's material colour (0x00BBGGRR) becomes `colour`: every texel of
  // a uniform texture, else the diffuse colour. False when the colour cannot
  // be read (a texture of several colours).
  bool SetFaceShaderColour(MFace* face, std::uint32_t colour);

  // ==== modelling operations: src/engine/modeling/ ====================
  // The editing operations the scene's commands, the figure code and the
  // view's trackers call. Conventions they all keep:
  //   - Lists come as (faces, lines, vertices), each a PtrArray or null (a
  //     null list is skipped); outputs are appended to, never cleared.
  //   - An operation that changes the mesh opens the edit step
  //     (SaveEditState) and saves each element before changing it, itself
  //     or through the list-saving operations below, so one undo gives the
  //     mesh back, also after a failure part way.
  //   - Failures go to the engine failure state: out of memory is state 2,
  //     reason 1; an argument or a situation the operation cannot take is
  //     refused with state 1, reason 6, before anything changes; the
  //     operation returns at once after a failure.
  //   - The selection operations change selection bits only (and quad
  //     diagonals' hidden flag when a coincident line is selected); their
  //     callers save what they select first (SaveSelectionForUndo).
  //   - Walks over a whole mesh keep their own stack (never the call stack)
  //     and visit in the order a depth-first recursion would.
  //   - Visit stamps: TakeVisitStamp (or NextVisitStamp) gives a stamp above
  //     every id word; operations write it into the elements they visit.
  // Fields: the selection caches are vertexSelectionCache (a vertex or a
  // line selected), lineSelectionCache and faceSelectionCache (a face, or a
  // quad, with all its outer edges selected: the cache looks at quads; a
  // face gathered as selected has its three edges selected); workList is
  // the stored face list and workIndex its tag; modelFlagsA and modelFlagsB
  // the loop-fill mode (active, one-sided); supportDistance, pathLineList
  // and pathVertexList the support-loop and path-cut state.
  // The declarations stand in one header a topic, included here inside the
  // class; each group keeps its label naming the files that define it.
#include "engine/mesh/MMeshObjOps_Selection.h"
#include "engine/mesh/MMeshObjOps_Topology.h"
#include "engine/mesh/MMeshObjOps_Parts.h"
#include "engine/mesh/MMeshObjOps_Lines.h"
#include "engine/mesh/MMeshObjOps_Faces.h"
#include "engine/mesh/MMeshObjOps_Shapes.h"
#include "engine/mesh/MMeshObjOps_Texture.h"
  // ==== end of the modelling operations ======================================

  // ---- drawing: MMeshObj_Draw.cpp, MMeshObj_DrawLines.cpp, MeshOutlinePass.cpp
  // Which passes run depends on the view: its quick-draw level, the last
  // frame's speed, the draw mode (6 the page style with its face and line
  // styles), smooth display, section lines and the renderer's kind (0 the
  // interactive OpenGL path, others the export path). Every pass puts the
  // renderer's state back as it found it and stops when a failure is
  // recorded.
  void DrawBody(QView* view, const DrawRecord& record) override;
  void CollectOverlaySegments(LineSegArray& out, const MatrixRecord& parentMatrix, QView* view) override;
  void UpdateVertexNormals();
  // The same normals and corner modes, each face's normal worked out once
  // into a table (the faces numbered by their id words for the walk, the
  // ids given back after) instead of once at each of its corners. False,
  // with nothing changed and out of memory recorded, when the table cannot
  // be had.
  bool UpdateVertexNormalsByFaceTable();
  void DrawForRenderer(QView* view, const DrawRecord& record);
  void DrawInView(QView* view, const DrawRecord& record);
  // The faces by material: smooth shading as triangles, flat shading with
  // quads as one quadrilateral, toned through the renderer's tone fill;
  // transparent faces go to the view's deferred list.
  void DrawFacesByMaterial(QView* view, const DrawRecord& record, bool tone);
  void DrawLinesChained(QView* view, const DrawRecord& record);
  void DrawLinesPlain(QView* view, const DrawRecord& record);
  void DrawLinesByCrease(QView* view, const DrawRecord& record);
  void DrawLinesByClass(QView* view, const DrawRecord& record);
  bool IsInBoneGroup();
  // A uniform cubic B-spline through the four control points, in 8 lines.
  void DrawCurveLine(QView* view, MLine* line, const PointRecord control[4]);
  void DrawCurveLines(QView* view, const DrawRecord& record);
  void DrawSectionLines(QView* view, const DrawRecord& record);
  void DrawVertexPoints(QView* view, const DrawRecord& record);
  void CollectSilhouetteSegments(LineSegArray& out, const MatrixRecord& parentMatrix, QView* view);
  // A point segment (code 2) for each selected vertex.
  void CollectSelectedVertexSegments(LineSegArray& out, const MatrixRecord& parentMatrix);
  // Every drawn line; beyond 1000 segments only every 13th smooth inner line.
  void CollectLineSegments(LineSegArray& out, const MatrixRecord& parentMatrix, QView* view);
  static void ExtendBounds(const PointRecord& point, BoundsRecord& box);
  void ExtendBoundsByElements(const PtrArray* faceList, const PtrArray* lineList, const PtrArray* vertexList,
                              BoundsRecord& out);
  void DeferTransparentFace(QView* view, MFace* face);
  // The tone state for the view's tone values (MeshToneFill.h).
  void SetupToneLevels(QView* view);
  // The faces turned to `direction`; mode 1 stops there, other modes add the
  // untextured faces, or the faces of the material facing it most.
  void CollectFacingFaces(int mode, PtrArray* out, const PointRecord& direction);
  // Vertex output indices in the vertices' stamp words (-1 shared, -2 one
  // per corner) and the counts for a renderer with indexed output.
  void PrepareIndexedOutput(QView* view);
  void ClearVertexIndices();
  // Every vertex through the matrix (x = 0 on the mirror plane); the morphs
  // follow.
  void TransformVertices(const MatrixRecord& m);
  // The page style's ribbons of silhouettes, sharp lines and borders.
  virtual void DrawPageOutlines(QView* view, const DrawRecord& record);
  // World matrix (mirrored in the mirrored-copy pass) then the view's
  // projection.
  MatrixRecord PageOutlineMatrix(QView* view);

  // ---- picking: MMeshObj_Pick.cpp -------------------------------------------
  // The view projects the vertices once (screen x, y and depth in each
  // vertex; depth -1 behind the eye), then asks for hits. Screen points are
  // pixels; rays run from p0 to p1, in the parent's coordinates for the
  // operations of MObject and in the mesh's own for the others; a hit's
  // depth is its parameter along the ray (smaller is nearer). Tolerances:
  // lines 3 and vertices 6 pixels (|dx| + |dy|), times the engine's pick
  // and page-hit scales. Counted vertices are those not hidden whose first
  // line is not drawn on a face.
  void ProjectToScreen(const MatrixRecord& projection, int mode) override;
  MObject* PickElement(const PointRecord& rectMin, const PointRecord& rectMax, const PointRecord& rayStart,
                       const PointRecord& rayEnd, double* t, bool wholeObject) override;
  MObject* PickNearest(const PointRecord& screenPoint, const PointRecord& rayStart, const PointRecord& rayEnd,
                       double* t, bool linesOnly) override;
  MObject* PickFace(const PointRecord& screenPoint, const PointRecord& rayStart, const PointRecord& rayEnd,
                    double* t, MVertex** vertex, MLine** line, MFace** face) override;
  // Appends one ElementSelection (owned by the caller) of the counted
  // vertices in the region and the lines between them whose middle is in
  // it; nothing when none is.
  void CollectInRegion(const QViewRegion* region, MObject* only, PtrArray* out) override;
  // Fits the shadow frame to the mesh's box seen along the light.
  void PrepareShadowImage(MDocObj* scene) override;
  void PaintShadowSilhouette(MDocObj* scene, platform::Image* image, int colour) override;
  void CollectByShadowMode(int mode, PtrArray* out) override;
  bool IsHitSelected(const MVertex* vertex, const MLine* line, const MFace* face);
  // The vertex, line or face under the point, by the winner rules: a
  // preferred vertex (a corner of the face or end of the line found), a
  // line of the face found, then the kinds asked for, then the nearest.
  MObject* PickAtPoint(const PointRecord& point, const PointRecord& p0, const PointRecord& p1, double* depth,
                       MVertex** vertex, MLine** line, MFace** face);
  bool IsInsideRect(const PointRecord& rectMin, const PointRecord& rectMax);
  bool MayTouchRect(const PointRecord& rectMin, const PointRecord& rectMax);
  // Whether the point lies within 5 pixels of the projected vertices' box
  // on every side; a figure answers true (its rotation rings reach past it).
  virtual bool IsNearPoint(const PointRecord& point);
  // 0 inside, 2 behind the eye or beyond one side, else 1.
  static int ClassifyTriangleInRect(const PointRecord& rectMin, const PointRecord& rectMax,
                                    const PointRecord corners[3]);
  bool EdgeHitInRect(const PointRecord& rectMin, const PointRecord& rectMax, MFace* face,
                     const PointRecord corners[3], const PointRecord& p0, const PointRecord& p1, double* depth);
  // A ray along the face's plane is no hit.
  bool CentreHitInTriangle(const PointRecord& rectMin, const PointRecord& rectMax, MFace* face,
                           const PointRecord corners[3], const PointRecord& p0, const PointRecord& p1,
                           double* depth);
  void NearestCornerAlongRay(MFace* face, const PointRecord& p0, const PointRecord& p1, double* depth);
  MFace* PickFaceInRect(const PointRecord& rectMin, const PointRecord& rectMax, const PointRecord& p0,
                        const PointRecord& p1, double* depth, const PtrArray* faceList);
  MVertex* PickVertexInRect(const PointRecord& rectMin, const PointRecord& rectMax, const PointRecord& p0,
                            const PointRecord& p1, double* depth);
  MFace* PickFaceAtPoint(const PointRecord& point, const PointRecord& p0, const PointRecord& p1, double* depth,
                         const PtrArray* faceList);
  // A figure adds the rotation rings of its selected bone.
  virtual MLine* PickLine(const PointRecord& point, const PointRecord& p0, const PointRecord& p1, MFace* face,
                          double* depth, bool* ofFace, const PtrArray* lineList, bool anyLine);
  MVertex* PickVertex(const PointRecord& point, const PointRecord& p0, const PointRecord& p1, MFace* face,
                      MLine* line, double* depth, bool* preferred, const PtrArray* vertexList);
  void CollectLinesInRegion(const QViewRegion* region, const PtrArray* vertexList, PtrArray* out);
  void CollectVerticesInRegion(const QViewRegion* region, PtrArray* out);
  // Floods from the vertex through lines whose stamp word is `key`,
  // giving each vertex and line met the stamp `stamp`.
  void CollectConnected(MVertex* vertex, int key, int stamp, ElementSelection* selection);
  // Cuts the selection down to the part connected to the picked element.
  void KeepConnectedSelection(const PointRecord& point, ElementSelection* selection, MVertex* vertex, MLine* line,
                              MFace* face);
  // The ray (world coordinates) against the visible faces: the nearest hit
  // ahead of the origin, its point and unit normal back in world
  // coordinates.
  bool IntersectRay(const MatrixRecord& toWorld, const MatrixRecord& toObject, const PointRecord& origin,
                    const PointRecord& direction, PointRecord* normal, PointRecord* point);

  // ---- link check: MMeshObj_Check.cpp ---------------------------------------
  // The first broken link of any live element, described with the element's
  // class and position in its list; empty when every link holds. Mode as for
  // the elements' CheckLinks, and -1 for the structure alone: every line
  // (drawn ones too), no stricter modelling invariants. Safe on damaged
  // links.
  std::string DescribeLinkFault(int mode) const;
  // For a loaded mesh: a broken link is a load failure with that text; a
  // mirror partner that does not name its vertex back is dropped.
  bool CheckLoadedLinks();
  // The same check for the edit step open now, limited to what the step can
  // have broken: the elements it made or saved, the ones they link to, the
  // ones their saved copies and its removed elements linked to, and the
  // lines around those vertices; every group a vertex or line names. A
  // change made without saving the element first is the undo's fault, not
  // looked for here. Element ids serve as marks. Mode 0 or 1 as for the
  // elements; empty when every link holds.
  std::string DescribeStepLinkFault(int mode);
  // Fatal when DescribeStepLinkFault finds a fault: for the end of an edit
  // whose steps must leave the links whole.
  void CheckStepLinks(int mode);
  // The check of every live element (as DescribeLinkFault, a line out of
  // the cycle round one of its ends included) and of every group a vertex
  // or line names, in one pass over each list: each line's checks in the
  // walks round its ends once the walks show every line in both its ends'
  // cycles (in mode 0 only when no line drawn on a face was met), and a
  // face's lines taken as the lines between its corners without a walk when
  // the walks showed that to be so. Group ids serve as marks. The modelling
  // operations' ResetElementStamps runs it.
  std::string DescribeWholeLinkFault(int mode);

  // ==== modelling operations still to come: MMeshObj_Pending.cpp ==============
  // The scene commands call these modelling operations of the mesh. Until
  // the modelling part of the engine brings them, each one changes nothing
  // and records failure reason 41 ("not available"); answers are null, false
  // or 0.
  // The line operation of that value on the selected lines.
  void ApplyToSelectedLines(int value);
  // ==== end of the modelling operations still to come ===========================

  // ---- members ------------------------------------------------------------
  MMetaSurf* smoothSurface = nullptr;  // owned
  unsigned char smoothDisplay = 0;
  unsigned char savedSmoothDisplay = 0;
  unsigned char mirrorMode = 0;
  MItemList<MVertex> vertices;
  MItemList<MLine> lines;
  MItemList<MFace> faces;
  MItemList<MShader> shaders;
  MItemList<MGroup> groups;
  int vertexSelectionCache = -1;  // -1 unknown, 0 no, 1 yes
  int lineSelectionCache = -1;
  int faceSelectionCache = -1;
  int visitStamp = 1;
  unsigned char modelFlagsA = 0;
  unsigned char modelFlagsB = 0;
  MItemList<MVertex> removedVertices;
  MItemList<MLine> removedLines;
  MItemList<MFace> removedFaces;
  MItemList<MShader> removedShaders;
  MItemList<MGroup> removedGroups;
  unsigned char savedMirrorMode = 0;
  int savedVertexSelectionCache = -1;
  int savedLineSelectionCache = -1;
  int savedFaceSelectionCache = -1;
  int savedVisitStamp = 1;
  double tolerance = 1e-8;
  PtrArray* workList = nullptr;  // owned: the modelling operations' stored face list
  int workIndex = -1;            // its tag
  // Set while an operation runs that found every live element saved for
  // undo (or created) in this step: the neighbourhood saves of a line, a
  // vertex or a face have nothing left to save and return at once.
  bool neighbourhoodsSaved = false;
  // Set while a whole-mesh reduction runs with the faces it does not change
  // left unsaved: an edit that would change faces without saving them
  // itself (a zip or turn of coincident border lines) saves them all first
  // (SaveDeferredFaces).
  bool faceSavesDeferred = false;
  // Set while a whole-mesh reduction runs on a mesh without a textured
  // face (none appears in it): collapses carry no corner coordinates over.
  bool facesUntextured = false;
  // Set while a whole-mesh reduction runs on a mesh whose vertices were each
  // alone in a ring at its start, with the ring joins counted then
  // (MVertexRingJoins): while no ring is joined, no line has a coincident
  // line to merge.
  bool ringsAbsent = false;
  std::uint64_t ringJoinsWhenAbsent = 0;
  int workValue = 0;
  int vertexCount = 0;  // counts of the last numbering
  int lineCount = 0;
  int faceCount = 0;
  int shaderCount = 0;
  int groupCount = 0;
  int ringPos = 0;
  int backCount = 0;
  int forwardCount = 0;
  int undoDepth = 1;
  MeshUndoEntry undoRing[kUndoRingSize];
  unsigned char undoDirection = 0;
  // Working state of the modelling operations: the crease-line and
  // lone-vertex lists of the support loop, its distance (-1 when idle), the
  // line and vertex lists of a path cut (owned, null when idle) and two flag
  // bytes.
  PtrArray* creaseLineList = nullptr;
  PtrArray* loneVertexList = nullptr;
  double supportDistance = -1.0;
  PtrArray* pathLineList = nullptr;
  PtrArray* pathVertexList = nullptr;
  // While a subdivision divides lines with faces: the lines it divided, and
  // for each the vertices of its division points from its first end, a run
  // of divisionRun a line (owned, null when idle). A divided line's workA is
  // its number in the first list.
  PtrArray* dividedLines = nullptr;
  PtrArray* divisionVertices = nullptr;
  int divisionRun = 0;
  // Set while a subdivision runs when one of its fills made a line beside
  // one that already joined the same two vertices: the parallel lines have
  // to be merged.
  bool parallelLineMade = false;
  unsigned char workFlagA = 0;
  unsigned char workFlagB = 0;
  int pageLineStyle = 0;
  std::uint64_t geometryChanges = 0;
  // The face normals and the serial they were made at (KeptFaceNormals).
  EngKeptArray<PointRecord> keptFaceNormals;
  std::size_t keptFaceNormalRoom = 0;
  std::size_t keptFaceNormalCount = 0;
  std::uint64_t keptFaceNormalSerial = 0;
  bool keptFaceNormalsMade = false;
  MeshKeptDrawing* keptDrawing = nullptr;  // owned
  int savedPageLineStyle = 0;
  MItemList<MMorph> morphs;
  int morphCount = 0;
  // Noted by the numbering of a mesh of kBigMesh vertices, lines and faces
  // or more: the first vertex, line and face of every kRecordChunk elements
  // in list order, so that the record writer can encode the chunks side by
  // side.
  static constexpr std::int64_t kBigMesh = 10000;
  static constexpr int kRecordChunk = 4096;
  EngArray<MItem*> recordChunkStarts;

 private:
  bool WriteElementChunks(QFile& file) const;
  bool IsShownSmooth(QView* view) const;
  void DrawFacesInStyle(QView* view, const DrawRecord& record, bool toned);
  void DrawPageFaces(QView* view, const DrawRecord& record);
  void DrawPageLines(QView* view, const DrawRecord& record);
  void DrawLinePass(QView* view, const DrawRecord& record, bool altAllowed);
  void DrawAfterFaces(QView* view, const DrawRecord& record);
  // The face pass's faces after its set-up, and the key of a toned pass.
  void EmitFaces(QView* view, const DrawRecord& record, bool tone, bool smooth, int mode, int stamp);
  void MakeFaceKey(QView* view, const DrawRecord& record, int mode, MeshDrawKey& key);
  // The page outlines after the pass's set-up (MeshOutlinePass.cpp): both
  // halves, the numbering (each drawn line's ribbon, in the work's room;
  // false when the lists hold more than it) and the drawing (joins and
  // ribbons to the renderer); the pass's key; whether the mesh draws its
  // own page outlines in the view; whether it is a figure's body.
  void DrawOutlineRibbons(QView* view, const DrawRecord& record, const MatrixRecord& projection);
  bool NumberOutlineRibbons(QView* view, const DrawRecord& record, const MatrixRecord& projection,
                            const PointRecord* faceNormals, MeshOutlineWork& work);
  void DrawNumberedRibbons(QView* view, const DrawRecord& record, MeshOutlineWork& work);
  void MakeOutlineKey(QView* view, const DrawRecord& record, const MatrixRecord& projection, MeshDrawKey& key);
  bool DrawsOwnPageOutlines(QView* view) const;
  bool IsFigureBody();
  // The seven step values' snapshots take the current values.
  void SnapshotStepValues();
  // The material step of ApplyTarget: with both the morph and the target
  // owning a material, and the mode absolute or the weight at least 0.5,
  // the faces take the target's (weight >= 0.5) or the morph's material, or
  // in additive mode get the target's texture blended over theirs.
  void ApplyMorphMaterial(MMorph* morph, MMorphTgt* target, double weight, int additive);
  // Shifts in place the texture of the morph's faces' main material by
  // (du × width, dv × height) texels.
  void ShiftMorphFacesTexture(MMorph* morph, double du, double dv);
  // The faces of a material equal to an earlier one move to the earlier one,
  // which the later one leaves for (saved first).
  void MergeEqualShaders();
  // Saves every vertex, then moves each by q (row vector), x = 0 on the
  // mirror plane; the morph frames follow. False, nothing moved, when
  // saving ran out of memory.
  bool SaveAndTransformVertices(const MatrixRecord& q);
  // SaveEditState, the new matrix, and the vertices moved by the difference;
  // false as SaveAndTransformVertices (the step's undo restores the matrix).
  bool ReplaceMatrixKeepingShape(const MatrixRecord& newMatrix);
};

// A face as drawing, texturing and subdivision see it: a lone triangle (3)
// or the quad it is half of (4), with the partner across the diagonal.
// lines: a quad's four outer lines in loop order (two of the face, then two
// of the partner) and the diagonal fifth, or the triangle's three lines and
// two nulls. corners: corner k of a quad is the end of outer line k not
// shared with outer line k + 1; a triangle's three corners. For each corner
// (each output may be null): its texture coordinates (zeros unless
// texturing is on and the materials have textures), its corner mode and its
// corner normal ((0, 1, 0) for a face without stored normals). A quad whose
// pieces do not fit is fatal: it can only come from a damaged mesh.
int GetQuadCorners(MFace* face, MFace** partner, MLine* lines[5], MVertex* corners[4], MFaceUV::Pair* uvs,
                   unsigned char* cornerModes, PointRecord* normals);

// The colour of the face's material, 0x00BBGGRR: the first texel of a
// uniform texture (with texturing on), else the diffuse colour's bytes.
// False for a texture of several colours.
bool MeshGetFaceShaderColour(const MFace* face, std::uint32_t& colour);

// Whether two object paths name the same object: 1 when equal; 2 when both
// contain "/tamarik/human/" and are equal once a trailing four-digit copy
// number is cut from each; else 0.
int AnimMatchObjectPath(const char* a, const char* b);

// Registers the mesh with the object factory (type 4) and lets the
// factory's clients compact the element pools; the engine start-up calls it
// once.
void InstallMeshObjectServices();

}  // namespace engine
