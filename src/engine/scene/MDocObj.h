#pragma once
// MDocObj (type 5), the 3D scene behind one 3D shape of the page: a group
// whose first child is always the floor grid and whose other direct
// children are the scene's objects (meshes, figures, groups of them). Around
// them it keeps 99 layers, the objects taken out during the current edit
// step, the morph targets, the animations and a few switches.
//
// The edit step: a command saves an object before changing it
// (MObject::SaveUndo, or MMeshObj::SaveEditState for mesh contents), gives
// the objects it makes edit state 1 and takes the ones it deletes out with
// RemoveObject. The caller then commits with EndEdit. UndoEdit (0) takes
// back the open step; after a commit only the meshes' own undo rings reach
// further back (UndoEdit exchanges them when CanKeepMeshUndo held at the
// commit). UndoEdit (1) goes forward again.
//
// The floor grid is never selected, never removed and never copied: every
// operation that walks the scene's objects for the user starts after it.
//
// Declaration by topic, with the file of each topic:
//   MDocObj.cpp             life cycle, edit step, accessors, layer queries
//   MDocObj_Lists.cpp       selection, object and mesh lists, world matrices, statistics
//   MDocObj_Grid.cpp        floor grid, bounds and centres, selection clearing, link check
//   MDocObj_Layers.cpp      the layer table, layer flags and moves, layer backup, name block
//   MDocObj_Record.cpp      the scene record, the morph-target block
//   MDocObj_Morph.cpp       morph paths, pasting morph targets
//   MDocObj_MorphTargets.cpp  the morph-target list, captured targets, weights, targets on the clipboard
//   MDocObj_Pick.cpp        picks limited to editable layers, freezing, merging object meshes
//   MDocObj_Clipboard.cpp   delete, copy, cut, paste, duplicate, group, ungroup, join
//   MDocObj_Pair.cpp        the mesh boolean of two objects; selected parts copied, extruded or split off
//   MDocObj_Transform.cpp   moving, turning and scaling the selection; units; step transforms
//   MDocObj_MeshCommands.cpp       inverting the editable selection, pivots, subdividing, joining border vertices
//   MDocObj_SelectionCommands.cpp  mesh commands on selected objects or elements, dropping, mirrored copies
//   MDocObj_SelectionWide.cpp      crease weights, smooth display, prepared meshes, texture shifts, mirror editing
//   MDocObj_SingleMesh.cpp         single-mesh mode: the merged mesh, lifting, copying, writing;
//                                  discarding the edit step, coil and wave line primitives
//   MDocObj_UV.cpp                 texture coordinates of one texture across meshes
//   MDocObj_MirrorLayers.cpp       mirror flags of layers, mirror-layer queries, scene-wide line commands
//   MDocObj_Copies.cpp      repeated and circular copies; align and distribute
//   MDocObj_Merge.cpp       detaching, merging and joining meshes; element snapping
//   MDocObj_Anim.cpp        animations: tracks, keys, showing frames, undo copies, camera object
//   MDocObj_AnimRecord.cpp  the animation-list record, track blocks, animation files
//   MDocObj_AnimEdit.cpp    key selection, moving and stretching keys, track order, stretching objects
//   MDocObj_Shadow.cpp      shadow settings of the selection with their undo snapshot
//   MDocObj_FaceColour.cpp  face colours by mesh and face index, expression textures, material utilities
//   MDocObj_Projection.cpp  the view's background picture projected onto the selected meshes
//   MDocObj_Pose.cpp        poses on the selected figures, from files and the clipboard
//   MDocObj_Figure.cpp      which figures a command takes; building, binding, measuring, dissolving figures
//   MDocObj_FigureEdit.cpp  skins, rest states, bone weights, part roots, pins, length ratios
//   MDocObj_Primitives.cpp  primitives
//   MDocObj_Draw.cpp        drawing passes: mirror image, floor shadows, deferred faces, overlay segments
// The groups of the animation, figure, material, morph and mesh commands
// are declared in MDocObjOps_<Topic>.h, which the class includes inside its
// body; the values the operations take (layer records, transform steps,
// selection statistics, snap elements) in MDocObjTypes.h.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/CRGlobalM.h"
#include "engine/core/EngArrays.h"
#include "engine/core/MGridObj.h"
#include "engine/core/MGroupObj.h"
#include "engine/core/ShadowScene.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/scene/AnimList.h"
#include "engine/scene/MDocObjTypes.h"
#include "engine/scene/PictureView.h"
#include "engine/scene/SceneAnimations.h"
#include "engine/scene/SceneMorphTargets.h"
#include "platform/drawing/Image.h"
#include "platform/text/Cp932.h"

namespace engine {

class MBoneObj;
class MShader;
class QFile;

class MDocObj : public MGroupObj, public MShadowScene {
 public:
  static constexpr int kLayerNameResource = 33712;
  // After figures were dissolved: whether their objects keep their own
  // layers (else all go to the figure's), and the notice when they had to
  // go to the figure's layer all the same.
  static constexpr int kKeepLayersQuestion = 20210;
  static constexpr int kLayersRestoredNotice = 20211;

  MDocObj();
  ~MDocObj() override;

  // ---- edit step: MDocObj.cpp ------------------------------------------------
  // Takes the object out of its parent onto the removed list (edit state 2),
  // keeping its parent pointer for RestoreObject. The floor grid stays.
  virtual void RemoveObject(MObject* object);
  // Back from the removed list into its recorded parent (edit state 1).
  virtual void RestoreObject(MObject* object);
  virtual void GetRemovedObjects(PtrArray& out);
  virtual void SaveUndoAll();
  // Commits the step: meshes close their steps (keeping their rings only
  // when CanKeepMeshUndo and noMeshUndo is 0), every object's snapshot takes
  // its current state, the removed objects are deleted.
  virtual void EndEdit(int noMeshUndo);
  // Exchanges the scene with the state the step saved: 0 undo, 1 redo.
  virtual void UndoEdit(int redo);
  // Undoes and commits the last step when one is stored; compacts the pools.
  virtual void RevertStep();
  // Deletes every group without children and every mesh without vertices.
  virtual void RemoveEmptyObjects();
  // Whether this step changed nothing but mesh contents outside figures.
  bool CanKeepMeshUndo();

  // ---- accessors: MDocObj.cpp -------------------------------------------------
  void SetVisibleLayersOnly(bool value) { visibleLayersOnly = value ? 1 : 0; }
  bool IsVisibleLayersOnly() const { return visibleLayersOnly != 0; }
  void SetLayerCount(int n) { layerCount = n; }
  int GetLayerCount() const { return layerCount; }
  void SetCurrentLayer(int i) { currentLayer = i; }
  int GetCurrentLayer() const { return currentLayer; }
  bool IsAllShown() const { return allShownFlag != 0; }
  void SetAllShown(bool value) { allShownFlag = value ? 1 : 0; }
  bool HasUndoStep() const { return undoStepStored != 0; }
  void SetUndoStep(bool value) { undoStepStored = value ? 1 : 0; }
  // The view registered with the scene (held as a pointer, not an int).
  void SetExtraValue(void* view) { registeredView = view; }
  void* GetExtraValue() const { return registeredView; }
  bool IsUntouched() const { return untouched != 0; }
  void SetModeBytes(unsigned char a, unsigned char b, unsigned char c);
  void GetModeBytes(unsigned char& a, unsigned char& b, unsigned char& c) const;
  bool IsSingleMeshMode() const { return singleMeshMode != 0; }
  void SetSingleMeshMode(bool value) { singleMeshMode = value ? 1 : 0; }
  void TakeDrawingParams();
  void PutDrawingParams();
  int GetEditMode() const { return editMode; }
  void SetEditMode(int value) { editMode = value; }
  bool IsRedoAvailable() const { return redoAvailable != 0; }
  void SetRedoAvailable(bool value) { redoAvailable = value ? 1 : 0; }
  int GetAnimationIndex() const { return animations.index; }
  void SetAnimationIndex(int value) { animations.index = value; }
  unsigned char GetAnimationSwitchA() const { return animations.switchA; }
  unsigned char SetAnimationSwitchA(bool value) { return animations.switchA = value ? 1 : 0; }
  unsigned char GetAnimationSwitchB() const { return animations.switchB; }
  void SetAnimationSwitchB(bool value) { animations.switchB = value ? 1 : 0; }
  int GetAnimationValue() const { return animations.value; }
  void SetAnimationValue(int value) { animations.value = value; }
  bool GetAnimationFlag() const { return (animations.flags & 1) != 0; }
  void SetAnimationFlag(bool value) { animations.flags = value ? (animations.flags | 1) : (animations.flags & ~1); }
  int GetUnitCode() const { return unitCode; }

  // ---- shadow settings with undo: MDocObj_Shadow.cpp ---------------------------------
  // The settings of the earliest selected child; `out` unchanged without one.
  void GetSelectionShadowInfo(ShadowInfo& out);
  // Commits the open step, keeps every child's settings for undo, then
  // gives every selected child the settings.
  void SetSelectionShadowInfo(const ShadowInfo& settings);
  void BeginShadowEdit();
  void TakeShadowSnapshot();
  // Exchanges the kept settings with the children's (the undo pass).
  void SwapShadowSnapshot();
  void DropShadowSnapshot();

  // ---- layer queries: MDocObj.cpp ----------------------------------------------
  bool IsCurrentLayerMirror() const;
  // The mirror flag of the object's layer (of its top-level object's with
  // toTop). A null object or a layer outside 0-98 is fatal.
  bool IsObjectOnMirrorLayer(MObject* object, bool toTop);
  bool HasMirrorLayer() const;
  bool HasGroupHeadLayer() const;
  bool AreAllLayersHeadOrMirror() const;
  bool DifferInMirrorLayer(MObject* a, MObject* b);

  // ---- the shadow pass's view of the scene: MDocObj.cpp, MDocObj_Draw.cpp ----------
  MDocObj* ShadowDocument() override { return this; }
  int ShadowImageState() const override;
  void GetGridParams(int& kind, double& size, int& divisions, PointRecord& colour, PointRecord& axisColour,
                     int& subdivisions) override;
  // The nearest hit of the ray on an object that receives shadows; the
  // point is lifted by `lift` along the unit normal towards the ray's start.
  bool RayCastObjects(const PointRecord& start, const PointRecord& direction, PointRecord& normal,
                      PointRecord& point, double lift) override;
  // The children on editable layers add the objects of that shadow mode.
  void CollectByShadowMode(int mode, PtrArray* out) override;

  // ---- drawing passes and overlay segments: MDocObj_Draw.cpp -----------------------
  // Every pass restores what it changed (renderer matrix, eye direction,
  // element colours, the mirror-pass switch) whether it succeeds or not.
  void DrawBody(QView* view, const DrawRecord& frame) override;
  // The normal pass, the floor shadows, the mirror image across x = 0 and
  // the deferred transparent faces back to front.
  virtual void DrawWithMirror(QView* view, const DrawRecord& frame, bool drawDeferred);
  // The children that belong to the current pass (the mirror-pass switch).
  virtual void DrawObjects(QView* view, const DrawRecord& frame);
  // In draw modes 3 and 6: the casting objects' projected shadows, their
  // images made again when the view's lights changed.
  virtual void PrepareFloorShadow(QView* view, const DrawRecord& frame);
  void CheckFloorShadowFrame(QView* view);
  void StoreFloorShadowFrame(QView* view);
  virtual void DrawDeferredFaces(QView* view, const DrawRecord& frame);
  void CollectOverlaySegments(LineSegArray& out, const MatrixRecord& parentMatrix, QView* view) override;
  // The overlay segments of the scene, or of one group's children.
  virtual void CollectSceneSegments(LineSegArray& out, const MatrixRecord& matrix, QView* view, MGroupObj* group);
  virtual void CollectSelectedBoxSegments(LineSegArray& out, const MatrixRecord& matrix, QView* view,
                                          bool mirroredOnly, MGroupObj* group);
  virtual void CollectObjectSegments(LineSegArray& out, const MatrixRecord& matrix, QView* view, bool mirroredOnly,
                                     MGroupObj* group);
  // The three-axis mark at the origin, or with atSelection at the centre of
  // the selected vertices.
  virtual void CollectMirrorPlaneSegments(LineSegArray& out, const MatrixRecord& matrix, QView* view,
                                          bool atSelection);

  // ---- selection and lists: MDocObj_Lists.cpp ------------------------------------
  // Select on every direct child (the grid ignores it).
  virtual void SetAllSelected(bool value);
  virtual void SelectAll(bool value);
  virtual void InvertSelection();
  virtual bool HasObjects();
  virtual bool HasSelectedObject();
  virtual void GetSelectedObjects(PtrArray& out);
  MObject* GetEarliestSelected();
  // Selects one line of the mesh.
  virtual void SelectMeshLine(MMeshObj* mesh, MLine* line);
  // Element selection of kind 0-6 on every editable mesh.
  virtual void SelectElementsByKind(bool keep, int kind, double a, double b);
  virtual void CountElementSelectedMeshesIn(MObject* root, int& count);
  virtual void CountElementSelectedMeshes(int& count);
  virtual void CountSelectedLineMeshesIn(MObject* root, int& count);
  virtual void CountSelectedLineMeshes(int& count);
  virtual void CountSelectedFaceMeshesIn(MObject* root, int& count);
  virtual void CountSelectedFaceMeshes(int& count);
  virtual void CollectElementSelectedMeshesIn(MObject* root, PtrArray& out);
  virtual void CollectElementSelectedMeshes(PtrArray& out);
  virtual bool HasTexturedMesh(int* count);
  virtual void CollectMeshes(MObject* root, PtrArray& out);
  virtual void CollectAllObjects(MObject* root, PtrArray& out);
  virtual void CollectSelectedMeshes(PtrArray& out);
  // Exactly two selected children (fatal otherwise): the earlier selected
  // one's meshes go to `first`.
  virtual void CollectMeshesOfPair(PtrArray& first, PtrArray& second);
  virtual void GetObjectWorldMatrix(MObject* object, MatrixRecord* matrix, MatrixRecord* inverse);
  virtual MObject* GetTopLevelObject(MObject* object);
  // The selection statistics; `point` (optional) gets the number of selected
  // children, how many are groups holding a figure, and the quads total.
  virtual void GetSelectionInfo(SelectionInfo& info, PointRecord* point);
  // Meshes under `root` with each one's matrix relative to `root` and its
  // inverse.
  void CollectMeshesWithMatrices(MObject* root, PtrArray& meshes, MatrixArray& matrices, MatrixArray& inverses);

  // ---- grid, bounds, queries: MDocObj_Grid.cpp ---------------------------------
  virtual void ClearOtherSelections(MMeshObj* except);
  // Every mesh's element links are checked; a disagreement is fatal.
  virtual void ApplyElementParamToAll();
  virtual void ReportStatistics();
  using MObject::GetWorldBounds;
  virtual void GetWorldBounds(MObject* object, BoundsRecord& out);
  virtual void GetSelectionCentre(PointRecord& out);
  virtual void GetPrimitiveExtent(double& x, double& y, double& z);
  virtual MGridObj* GetGridObject();
  virtual double GetGridStep();
  virtual void GetGridParams(int& kind, double& extent, int& divisions, int& subdivisions, PointRecord& colourA,
                             PointRecord& colourB);
  virtual void SetGrid(int kind, double extent, int divisions, int subdivisions, const PointRecord& colourA,
                       const PointRecord& colourB);
  virtual void GetSelectedVerticesCentre(PointRecord& out);

  // ---- layers: MDocObj_Layers.cpp -----------------------------------------------
  virtual void SetLayerFlag(int layer, int type, unsigned char value, bool cascade);
  virtual void SetAllLayerFlags(unsigned char visibleValue, unsigned char editableValue);
  virtual bool IsObjectVisible(MObject* object);
  virtual bool IsObjectEditable(MObject* object);
  // Names are stored in code page 932: a name it cannot hold is refused
  // (false, the layer keeps its name). At most 255 bytes are kept.
  virtual bool SetLayerName(int layer, const char* text);
  // Copies the name (at most 255 bytes and its terminator) into `buffer` of
  // 256 bytes.
  virtual void GetLayerName(int layer, char* buffer);
  virtual void GetLayerTable(int& count, int& current, LayerRecord* table);
  virtual void MoveSelectionToLayer(int layer);
  virtual bool SpreadObjectsOverLayers();
  virtual void DeleteLayer(int layer);
  virtual void SelectLayerObjects(int layer, int mode, unsigned char keepOthers);
  virtual void SelectEditableObjects(bool value);
  virtual void CollectMeshesOnLayer(int layer, PtrArray& out);
  virtual void CollectObjectsOnLayer(int layer, PtrArray& out);
  virtual void MoveLayer(int layer, int destination);
  void MoveLayerRecord(int source, int destination);
  virtual void EnsureUsableCurrentLayer();
  virtual int AddLayer(unsigned char groupHead);
  virtual void CopyLayerNamesTo(MDocObj* other);
  virtual void SaveLayerBackup();
  virtual void SwapLayerBackup();
  virtual void DropLayerBackup();
  // A new table (EngAlloc) of the 99 records; null with reason 1.
  virtual unsigned char* CopyLayerTable();
  virtual void WriteLayerRecords(QFile& file);
  virtual void ReadLayerRecords(QFile& file);
  // The members of layer i: the layers after it up to the next group head.
  int GetGroupMembers(int layer, int* members);
  const LayerRecord& GetLayerRecord(int i) const { return layers[i]; }

  // ---- scene record: MDocObj_Record.cpp, MDocObj_AnimRecord.cpp ----------------
  // The kind code that heads a scene stream, then the record: writing sets
  // the engine's format version to the current one (-101); reading takes it
  // from the stored code (-1 to -99 a plain scene, below -100 a package). A
  // code that is not negative is a load failure. The view list and the
  // layer-name block that follow belong to the caller.
  void WriteWithKindCode(QFile& file);
  void ReadWithKindCode(QFile& file);
  void WriteTo(QFile& file) override;
  void ReadFrom(QFile& file) override;
  // The morph-target block: its size with `size` given (nothing written),
  // else the block.
  void WriteMorphTargets(QFile& file, int* size);
  // Answers the bytes consumed (0 on failure).
  int ReadMorphTargets(QFile& file, int limit);
  // The animation-list record (MDocObj_AnimRecord.cpp).
  void WriteAnimList(QFile& file, int* size);
  int ReadAnimList(QFile& file, int limit);
  // One track block: the animation's tracks, or (without one) the track of
  // that number, with the consecutive tracks of its animation when switch A
  // is on.
  void WriteAnimTracks(QFile& file, MAnim* animation, int number);
  MMorphTgt* FindMorphTarget(const char* path, const char* name);
  // Appends every morph target of the scene in list order; false with out
  // of memory recorded (what was appended stays).
  bool CollectMorphTargets(PtrArray& out);
  // Links the target after (its path, `after`) when that exists, else at the end.
  void InsertMorphTarget(MMorphTgt* target, const char* after);

  // ---- picking and object transforms: MDocObj_Pick.cpp --------------------------
  MObject* PickElement(const PointRecord& rectMin, const PointRecord& rectMax, const PointRecord& rayStart,
                       const PointRecord& rayEnd, double* t, bool wholeObject) override;
  MObject* PickBoxHandle(const PointRecord& screenPoint, const PointRecord& rayStart, const PointRecord& rayEnd,
                         double* t, BoxHandle* handle) override;
  MObject* PickNearest(const PointRecord& screenPoint, const PointRecord& rayStart, const PointRecord& rayEnd,
                       double* t, bool linesOnly) override;
  MObject* PickFace(const PointRecord& screenPoint, const PointRecord& rayStart, const PointRecord& rayEnd,
                    double* t, MVertex** vertex, MLine** line, MFace** face) override;
  void CollectInRegion(const QViewRegion* region, MObject* only, PtrArray* out) override;
  virtual void FreezeTransforms();
  virtual MMeshObj* MergeObjectMeshes(MObject* object, int remove);
  virtual void SetKeepScaleFlag(bool value);
  // The first mesh of the scene that owns the element, or null.
  MMeshObj* FindMeshOfElement(MFace* face, MLine* line, MVertex* vertex);
  void SaveEditStatesUnder(MObject* object);
  void ClearMirrorPartnersUnder(MObject* object, int flag);

  // ---- clipboard, duplication, grouping: MDocObj_Clipboard.cpp -------------------
  virtual void DeleteSelection();
  virtual void CopySelection(bool move);
  virtual void CutSelection();
  virtual void PasteObjects(const PointRecord* placement, bool keepLayers, bool fromMove);
  virtual void GetDefaultPasteOffset(PointRecord& out);
  virtual void DuplicateSelection(const PointRecord* offset, MObject** mesh);
  virtual void MoveSelectionBy(const PointRecord& vector);
  // Null with kEngReasonNestedTooDeep recorded, nothing changed, when the
  // new group would nest objects past kDeepestObjectNesting.
  virtual MGroupObj* GroupSelection(MObject* key);
  virtual MGroupObj* GroupSelectionAround(MObject* key, int mode);
  virtual void UngroupSelection(PtrArray* children, PtrArray* layers, PtrArray* mirrors);
  virtual void UngroupSelectedElements();
  virtual void JoinSelection(int mode);
  virtual bool LayerIndicesDiffer(const PtrArray& objects, const PtrArray& layerIndices);
  virtual bool RestoreLayerIndices(const PtrArray& objects, const PtrArray& layerIndices, const PtrArray& mirrors,
                                   bool onlyIfChanged);
  // Whether some selected object or element-selected mesh lies on a mirror
  // layer; SelectionMixesMirrorLayers: objects of mirror and of plain layers.
  bool SelectionTouchesMirrorLayer();
  bool SelectionMixesMirrorLayers();
  // A clone of the object as the current step found it (its meshes' open
  // steps undone for the copy); null when memory runs out.
  MObject* CloneAsTheStepFoundIt(MObject* original);
  // Clones of the objects, as the step found them, added to the scene (the
  // undo copies of a join); on failure none stays and out of memory is
  // recorded.
  bool AddUndoCopies(const PtrArray& originals, PtrArray& copies);
  // After a failed join: the listed top-level objects still in the scene
  // are taken out and deleted, so that their copies stand in their place.
  void RemoveOriginalsKeepingCopies(const PtrArray& originals);
  // Copies of the objects wait on the removed list, so that an undo brings
  // them back in place of the originals, which the caller then changes (and
  // marks new, so that the undo takes them out). False, with nothing left
  // over, when memory runs out.
  bool StandInUndoCopies(const PtrArray& originals, PtrArray& copies);
  // The copy's morphs take the original's indices; false when memory ran out.
  bool KeepMorphIndices(MObject* original, MObject* copy);
  // Undo copies made and not wanted after all: off the removed list or out
  // of the scene, deleted.
  void DropUndoCopies(PtrArray& copies);
  // ---- undo copies of meshes and their animation: MDocObj_Morph.cpp,
  //      MDocObj_Anim.cpp ---------------------------------------------------------
  // Undo copies of the meshes' top-level objects (each once), which are
  // then marked new: the meshes' own steps keep vertices, not their morph
  // lists. False, with nothing left over, when memory runs out.
  bool StandInCopiesOfMeshes(const PtrArray& meshes);
  // The undo copies stand in for the originals when the step is undone: the
  // animation list an undo brings back names the copies (kept first when
  // the step has none kept yet).
  void RetargetSavedAnimation(const PtrArray& originals, const PtrArray& copies) {
    animations.RetargetSaved(originals, copies);
  }

  // ---- selected parts: MDocObj_Clipboard.cpp -------------------------------------
  // The selected elements of every mesh holding some: 0 deleted, 1 copied
  // to the clipboard as new meshes (on their objects' layers, with their
  // meshes' scene matrices), 2 both.
  void TransferSelectedParts(int how);
  void CutSelectedParts() { TransferSelectedParts(2); }
  void CopySelectedParts() { TransferSelectedParts(1); }
  void DeleteSelectedParts() { TransferSelectedParts(0); }

  // ---- two-object operations: MDocObj_Pair.cpp -------------------------------------
  // The mesh boolean (MBoolean's types) of the two selected objects, the
  // earlier selected one first: a new object on the current layer takes
  // their place; an undo brings the two back. A mirror half takes part
  // whole and comes out a half again.
  virtual void BooleanOfPair(int mode);
  // The selected parts of each mesh copied: kind 0 moved by the paste offset
  // (not moved when the distance is below -0.5) and put back into the mesh
  // as its new selection; kinds 1 and 2 pulled out by the distance (1 in
  // one direction, 2 along each normal) and joined back by walls, the
  // extrusion of the selected faces or else lines; kind 3 moved along its
  // normals by the distance and made an object of its own beside the mesh.
  virtual void CopySelectedPartsBy(int kind, double distance);
  // Only marks the scene changed after the selection of elements changed.
  virtual void MarkSelectionChanged();

  // ---- selection transforms: MDocObj_Transform.cpp --------------------------------
  virtual void MoveSelection(const PointRecord& vector, MObject* object);
  virtual void RotateSelectedObjects(const PointRecord& pivot, double a, double b, double c, double d, double e,
                                     double f, unsigned char absolute);
  virtual void ScaleSelection(const PointRecord& pivot, const double factors[3], int unused);
  virtual void ScaleSelectionAxes(const PointRecord& pivot, const double factors[3], unsigned char vertexMode,
                                  unsigned char updateFigures, const PointRecord* axis);
  virtual void RotateSelectedVertices(const PointRecord& pivot, double a, double b, double c,
                                      unsigned char updateFigures);
  virtual void TransformSelectedObjects(const PointRecord& move, const double factors[3], const PointRecord& pivot,
                                        double a, double b, double c, double d, double e, double f,
                                        unsigned char absolute);
  virtual void TransformSelectedVertices(const PointRecord& move, const double factors[3], const PointRecord& pivot,
                                         double a, double b, double c);
  virtual int ApplyTransformRecord(const TransformRequest& request);
  virtual bool CanScaleSelection(const double factors[3]);
  virtual void PlaceSelectionAt(const PointRecord& point);
  virtual void ScaleScene(double factor, int clipboard, unsigned char keepAnimation);
  static double GetUnitFactor(int code);
  virtual double SetLengthUnit(int code);
  virtual void GetSelectionDirection(int& kind, PointRecord& out);
  virtual void ApplyTransformStep(const TransformStep& step);
  virtual void MoveSelectedVertices(const PointRecord& delta, bool reDeform);

  // ---- copies and alignment: MDocObj_Copies.cpp ------------------------------------
  virtual void PasteCopies(int circular, int n, const TransformStep& base, int turn, const PointRecord& axis);
  static void LinearCopyStep(int i, const TransformStep& base, TransformStep& out);
  static void CircularCopyStep(int i, int n, int turn, const PointRecord& axis, MObject* copy, TransformStep& out);
  virtual void AlignSelection(int mode, const PointRecord& direction);
  virtual void AlignObjects(int mode, const PointRecord& direction);
  virtual void AlignVertices(int mode, const PointRecord& direction);

  // ---- merging, joining, snapping: MDocObj_Merge.cpp --------------------------------
  virtual void DetachObject(MObject* object);
  virtual MMeshObj* MergeObjects(PtrArray& objects);
  virtual MMeshObj* JoinVertices(MMeshObj* a, MMeshObj* b, MVertex* va, MVertex* vb);
  virtual MMeshObj* JoinElements(ElementRefArray& references);
  virtual void SnapElementToElement(const SnapElement& source, const SnapElement& destination);
  virtual void SnapObjectToElement(const SnapElement& source, const SnapElement& destination);
  virtual void SnapVerticesToElement(const SnapElement& source, const SnapElement& destination);
  void AlignElementDirections(const SnapElement& source, const SnapElement& destination, const PointRecord& pivot,
                              MatrixRecord& m);

  // ---- primitives: MDocObj_Primitives.cpp ---------------------------------------------
  static MMeshObj* MakeFlatPrimitive(int type, double size, int segments, const PointRecord* p1,
                                     const PointRecord* p2);
  static MMeshObj* MakeSolidPrimitive(int type, double size, int segments, const PointRecord* p1,
                                      const PointRecord* p2);
  virtual MObject* AddPrimitive(const PointRecord& point, int type, int plane, int segments,
                                const PointRecord* point2, bool downwards);

  // The scene's commands of five topics stand in headers of their own
  // (animation, figures, materials, morphs, mesh commands), included here
  // inside the class; each group keeps its label naming the files that
  // define it.
#include "engine/scene/MDocObjOps_Animation.h"
#include "engine/scene/MDocObjOps_Figures.h"
#include "engine/scene/MDocObjOps_Materials.h"
#include "engine/scene/MDocObjOps_MeshCommands.h"
#include "engine/scene/MDocObjOps_Morphs.h"

  // ---- members ------------------------------------------------------------------------
  PtrArray removedObjects;  // owned
  void* registeredView = nullptr;
  unsigned char allShownFlag = 1;
  unsigned char undoStepStored = 0;
  unsigned char untouched = 1;
  unsigned char preparedFlags[3] = {0, 0, 0};
  int layerCount = 1;
  int currentLayer = 0;
  LayerRecord layers[kLayerCount];
  unsigned char visibleLayersOnly = 0;
  LayerRecord* layerBackup = nullptr;  // owned (EngAlloc), 99 records
  unsigned char layerBackupValid = 0;
  int layerBackupCount = 0;  // -1 while reading: the layer-name block follows
  int layerBackupCurrent = 0;
  unsigned char layerRecordsFlag = 1;
  unsigned char singleMeshMode = 0;
  unsigned char drawingParamFlag = 1;
  double drawingParamFactor = 0.5;
  MMeshObj* singleMeshMesh = nullptr;  // owned; parent the scene, a child only while shown alone
  PtrArray savedChildren;              // the real child list while the merged mesh is shown alone
  unsigned char savedChildrenFlag = 0;
  int editMode = 0;
  unsigned char redoAvailable = 0;
  int unitCode = 0;
  SceneMorphTargets morphTargets;  // `->` reaches the live list
  SceneAnimations animations;
  PtrArray shadowSnapshots;  // ShadowInfo, owned, one per direct child
  int shadowSnapshotState = 0;
  int floorShadowState = 0;
  double floorShadowAngles[2][2] = {{0.0, 0.0}, {0.0, 0.0}};  // the view lights the images were made for
  int floorShadowLightFlag = 0;
  // The thumbnail a saved package carries for the material library: two
  // texts and a picture (none when null).
  std::string thumbnailText1;
  std::string thumbnailText2;
  platform::Image thumbnailImage;
  // Parts of the last read that were damaged and mended rather than
  // refused: figures whose rig did not fit their body, loaded unbound, and
  // animations that named no object, dropped.
  int figuresUnboundOnRead = 0;
  int animationsDroppedOnRead = 0;
  // The texts as the package stored them: written back byte for byte while
  // the texts above are unchanged.
  platform::StoredText thumbnailStored1;
  platform::StoredText thumbnailStored2;
  // The picture's bytes as the package stored them, and the fingerprint of
  // the pixels they decoded to: written back byte for byte while the
  // picture's pixels are still those.
  std::string thumbnailStoredPicture;
  std::uint64_t thumbnailStoredPixels = 0;
  // The layer names as the layer-name block stored them (the text each gave
  // in its field, and its bytes), so that a name read and not changed is
  // written back as it was, wherever its layer has moved.
  std::vector<platform::StoredText> storedLayerNames;

 private:
  // Runs the edit with the morph's figures at rest; their poses come back
  // afterwards whatever happened. Commits the step first.
  void WithFiguresAtRest(const char* path, int scope, const std::function<void()>& edit);
  // Adds the figure of the mesh's figure group to `figures` unless listed
  // already; false when the mesh is in no figure group.
  bool AddFigureOfMesh(MObject* mesh, PtrArray& figures);
  // The normals and corner shading of every mesh with morphs worked out
  // with its figure at rest, as weighting a shape does; the pose comes back.
  void UpdateMorphedNormalsAtRest();
  void AddCircleMeshOf(const PointRecord& p, const int counts[2], bool wave);
  void DeleteSingleMesh();
  // The index of a layer argument: negative means the current layer.
  int LayerOrCurrent(int layer) const { return layer < 0 ? currentLayer : layer; }
  // The scene objects after the grid.
  MObject* SceneObjectAt(int i) { return ChildAt(i); }
  void ResetLayers();
};

// The mesh object behind an object of type 4, or null.
MMeshObj* AsMesh(MObject* object);
// Whether the engine failure state is set.
bool SceneFailed();

}  // namespace engine
