#pragma once
// MDocObj's mesh commands over the selection: the "all" forms on the
// selected objects and the "selected" forms on the meshes holding selected
// elements, texture coordinates of one texture across meshes, single-mesh
// mode, and mirror layers with the scene-wide line commands.
// Member declarations: MDocObj.h includes this file inside its class, and
// nothing else includes it.

  // ---- mesh commands over the selection: MDocObj_MeshCommands.cpp -------------------
  // With selected vertices somewhere, every editable mesh under the scope
  // (the scene when null) inverts its element selection; otherwise every
  // editable object inverts its selection (a scope is then fatal).
  void InvertEditableSelection(MObject* scope);
  // The selected objects (or the top-level objects of the meshes holding
  // selected elements) get their pivots at the centre of the selection.
  void CentrePivotsOnSelection();
  void SubdivideSelection(int level);
  // Each selected border vertex is joined with the nearest one after it
  // (within a fifth of the selection's diagonal when there are four or
  // more), unless a line joins them already.
  void JoinNearestBorderVertices();

  // ---- selection mesh commands: MDocObj_SelectionCommands.cpp ------------------------
  // Objects mode (whole objects selected) runs a mesh operation's "all" form
  // on their meshes, elements mode its "selected" form on the meshes holding
  // selected elements; each stops at the first failure and marks the scene
  // changed. The colour is a colour word (red in the low byte).
  void SetLineColour(int colour);
  void FillSelectedHoles();
  // Every editable mesh not inside a figure group, whatever is selected.
  void MakeFacesInAllLoops();
  void MakeFacesInLoops();
  // Lines of selected objects and selected lines; with neither, the
  // selected vertices become full creases (SetCrease) or lose their crease
  // and its weight (ClearCrease).
  void SetCrease();
  void ClearCrease();
  // The lines of the selected objects, each a face-less direct child of the
  // scene (else reason 15, nothing changed), into `count` pieces, the
  // objects' matrices moved into their vertices first.
  void DivideSelectedLines(int count);
  // With an eye and a target (scene coordinates; only the eye counts) each
  // part is turned to face the eye; without, objects mode turns every face
  // over and elements mode turns each part to face outwards.
  void OrientFaces(const PointRecord* eyeAndTarget);
  // Moves each selected object along the axis (1 +X, 2 -Y, 3 +Z) until it
  // meets an unselected mesh, the floor (Y) or half the grid's extent.
  void DropSelectedObjects(int axis);
  // Mirrored copies (in x about the YZ plane) of the selected objects join
  // the scene; the selected symmetric halves are made whole. With newStep
  // the selected objects count as made in this step.
  void MakeMirroredCopies(bool newStep);
  // Pastes, mirrors and moves the pasted objects half a grid cell to the
  // left of the mirror plane.
  void PasteMirroredLeft();
  void SmoothSelection(int strength);
  void ReduceSelection(double amount);
  // Kinds 1, 2, 3: flat across the scene's X, Y, Z; 11 and 12: the mesh
  // operation's own plane. Other kinds are fatal.
  void FlattenSelection(int kind);
  // Scale before each selected object's matrix, baked into its contents
  // unless animations drive the objects.
  void ScaleSelectedObjects(double sx, double sy, double sz);
  // Objects mode: how 2 hides everything but the selection; elements mode:
  // the mesh operation's modes. Leaves nothing selected.
  void HideSelection(int how);
  void ClearAllShown();
  void ShowAll();
  // The panel's values for the selection; partsFlag tells elements mode.
  void GetTransformPanelValues(TransformPanelValues& out, bool& partsFlag);

  // ---- selection-wide mesh commands: MDocObj_SelectionWide.cpp ----------------------
  // Selected meshes get the "all" form, meshes with selected lines the
  // "selected" one; with neither the vertex weights are set instead.
  void SetLineCreaseWeight(double weight);
  void SetVertexCreaseWeight(double weight);
  // The selected meshes shown smooth take their smooth surface as their
  // own elements and are shown plain.
  void ApplySmoothSurface(int level);
  void SetSmoothSurfaceOn(bool on);
  bool HasSmoothSurfaceOn();
  // Over the meshes of selected objects: 0 none, 1 only plain, 2 only
  // smooth, 3 both.
  int GetSelectionSmoothState();
  bool SelectionHasSmoothSurfaceOn();
  // Brings the requested derived data up to date where its prepared byte is
  // 0: 1 the normals of plain meshes, 2 of meshes shown smooth, 3 the smooth
  // surfaces.
  void PrepareMeshes(unsigned char r1, unsigned char r2, unsigned char r3);
  bool SelectionHasFaces();
  void SaveSelectionForUndo();
  // The mean texture gradients (along u, along v) over the selection's
  // vertices; zero without any.
  void GetAverageTextureVectors(PointRecord& a, PointRecord& b);
  void ShiftTextureCoords(double du, double dv);
  // Mirror editing of the selected meshes on mirror layers; true when a
  // mesh off mirror layers was left out.
  bool SetMirrorEditing(bool on);
  // 1 when a mesh of the selection is textured, else 2 when one has an open
  // line, else 0.
  int ClassifySelectionMeshes();
  // A mesh, or some mesh of a group; other objects are fatal.
  bool HasClosedLineLoop(MObject* object);
  // The selected lines of each mesh (in objects mode all of them) divided
  // into pieces no longer than the scene length.
  void ApplyLengthToSelection(double length);
  // The selected faces' texture coordinates brought into 0..1.
  void NormalizeSelectedTextureCoords();
  // Flat (or, with the flag, cylindrical) texture coordinates through the
  // view for the largest candidate mesh's faces (all of them in objects
  // mode, else the selected ones), which go to `faces`; true when other
  // candidates were passed over. Without any candidate it is fatal.
  bool ProjectUVsFromView(ProjectionView& view, bool cylinder, PtrArray& faces);
  // The profile (the earlier selected of two objects, lines without faces)
  // copied to each point of the path (one open chain of lines), turned
  // with the flag, each copy joined to the one before by walls; the path
  // goes. Not two objects of one mesh each: reason 17; not such chains:
  // reason 18; nothing changes then.
  void SweepAlongPath(bool turn);

  // ---- texture coordinates of one texture across meshes: MDocObj_UV.cpp -------------
  // The meshes on visible layers that use the texture, with the material
  // of each for it (parallel lists). The commands below change only listed
  // meshes on editable layers; the centre and extreme points are taken
  // from the marked corners before anything moves.
  void CollectTextureMeshes(MShader* key, PtrArray& meshes, PtrArray& materials);
  bool HasUVOutsideRange(MShader* key);
  void MarkUVFromSelection(const PtrArray& meshes, const PtrArray& materials);
  void SelectFromUVMarks(const PtrArray& meshes, const PtrArray& materials);
  // The corners (with their twins) nearest the point (u, v) within the
  // radius, over all meshes; the outputs stay as they were without any.
  void PickUV(const PointRecord& point, double radius, const PtrArray& meshes, const PtrArray& materials,
              MMeshObj*& outMesh, TripleArray& outTriples);
  // Marks what lies inside the rectangle; with toggle 1 a rectangle over
  // mostly marked corners and edges (an edge counting five) unmarks.
  void SelectUVRect(const PointRecord& corner1, const PointRecord& corner2, int toggle, const PtrArray& meshes,
                    const PtrArray& materials);
  // By the offset: the listed corners of the mesh, or without a mesh the
  // marked corners of every listed mesh.
  void MoveUV(const PointRecord& offset, MMeshObj* mesh, const TripleArray& list, const PtrArray& meshes,
              const PtrArray& materials);
  void RotateUV(double angle, const PtrArray& meshes, const PtrArray& materials);
  void ScaleUV(double factorU, double factorV, const PtrArray& meshes, const PtrArray& materials);
  // Kind below 0 the mean of the marked corners, 0..3 the extreme (largest
  // v, smallest u, smallest v, largest u); (0, 0, 0) without any. Meshes
  // without marked corners take no part in an extreme.
  void GetUVSelectionPoint(PointRecord& out, const PtrArray& meshes, const PtrArray& materials, int kind);
  void WeldSelectedUV(const PtrArray& meshes, const PtrArray& materials);
  // The corners at each marked corner's ring take its coordinates; then
  // the two halves of each quad agree.
  void JoinUVCorners(const PtrArray& meshes, const PtrArray& materials);
  // Marks (or unmarks) the listed corners and edges of the mesh; `marked`
  // receives every marked corner after.
  void SetUVMarksOf(MMeshObj* mesh, const TripleArray& list, bool set, TripleArray& marked);
  // Marked edges become marked corners (with their twins) on each mesh.
  void CommitUVMarks(const PtrArray& meshes);
  // A non-zero axis mirrors u about the mean, zero mirrors v.
  void FlipSelectedUV(int axis, const PtrArray& meshes, const PtrArray& materials);
  // Kinds 1 and 3 line the marked corners up on the extreme u, 0 and 2 on v.
  void AlignUVToExtreme(int kind, const PtrArray& meshes, const PtrArray& materials);

  // ---- single-mesh mode and symmetric drawing: MDocObj_SingleMesh.cpp ---------------
  // The merged mesh: every mesh of the scene (visible ones only with
  // visibleLayersOnly) copied in scene space, partners kept; its vertices
  // link back to the ones they were copied from. Create drops it again
  // after a hard failure.
  void BuildSingleMesh();
  void CreateSingleMesh();
  // Pairs the merged mesh's vertices (handing the pairs to the source
  // meshes) and lifts the drawing into depth; a hard failure drops it.
  void LiftSingleMesh();
  void CreateLiftedSingleMesh();
  bool IsSingleMeshUnpaired() const;
  MMeshObj* GetSingleMesh() const { return singleMeshMesh; }
  // The copy of single-mesh mode: puts the lifted merged mesh without
  // partners and the merged mesh split at the mirror plane on the engine
  // clipboard; the scene ends as it was (the clipboard empty on failure).
  // Answers whether the two are on the clipboard: not when the scene is
  // not in single-mesh mode, failed, or its drawing cannot be lifted.
  bool CopyLiftedSingleMesh();
  // Shows the grid and the merged mesh alone until DropSingleMesh.
  void ShowSingleMeshOnly();
  void DropSingleMesh();
  // The scene's group part as the grid and one merged mesh.
  void WriteAsSingleMesh(QFile& file);
  // Pairs along the chains from the vertex and its partner (in whichever
  // mesh holds it).
  void PairMirrorChainsFrom(MMeshObj* mesh, MVertex* vertex);
  // Reverts and closes the open edit step.
  void DiscardEdit();
  // A coil (AddCircleMesh: p and the counts as the mesh's helix takes them)
  // or a flat wave line (AddCircleMeshAlt: height p.x, width p.y) as a new
  // mesh; on a mirror layer it stands left of the plane by twice (the wave
  // once) p.y.
  void AddCircleMesh(const PointRecord& p, const int counts[2]);
  void AddCircleMeshAlt(const PointRecord& p, const int counts[2]);

  // ---- mirror layers and line commands: MDocObj_MirrorLayers.cpp -------------------
  // Sets the mirror flag of the layer (a group head with its members; a
  // negative index every layer). Objects of layers turned on move to the
  // modelled side (x below 0), those of layers turned off are made whole.
  // The step is committed first and the layer table kept for undo.
  void SetLayerMirror(bool value, int layer);
  // Moves the selected children (all with `all`) left of the mirror plane
  // by 1.1 times their largest x and half a grid cell.
  void MoveSelectionToMirrorSide(bool all);
  // Something is selected and all of it lies on mirror layers.
  bool SelectionAllOnMirrorLayers();
  // False when nothing at all is selected.
  bool SetSelectionLineWidth(int width);
  void ScaleSelectionLineWidth(double factor);
  void ClearLineFlag10All();
