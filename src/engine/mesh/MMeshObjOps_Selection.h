#pragma once
// MMeshObj's modelling operations of one topic, selection, element groups,
// selection walks and region growth. Member declarations: MMeshObj.h includes
// this file inside its class, and nothing else includes it. The conventions
// every modelling operation keeps open the modelling block in MMeshObj.h.

  // ---- selection: modeling/MMeshObj_Selection.cpp ---------------------------
  void SelectLists(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList);
  void DeselectLists(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList);
  void ReplaceSelection(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList);
  // ReplaceSelection with the stored face list.
  void SelectStoredFaces();
  // Deselects when more listed items are selected than not, else selects.
  void ToggleSelectLists(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList);
  // Flips every vertex and line; ends of selected lines stay selected.
  void InvertSelection();
  // The selection becomes the lines between faces of different materials.
  void SelectShaderBorders();
  // Hidden diagonals follow the four outer edges of their quads.
  void SyncDiagonalSelection();
  // Ends of selected lines become selected.
  void PropagateLineSelection();
  // Rule selections, added to the selection.
  void SelectNonManifoldLines();
  void SelectBoundaryLines();
  void SelectFacelessLines();
  void SelectCreaseItems();
  void SelectPartialWeightItems();
  void SelectByThreshold(double cosine);
  // The listed faces and every face sharing a corner with one of them, each
  // once, in depth-first order.
  void GrowFaceList(const PtrArray& faceList, PtrArray& out);
  void GrowFaceRegionFrom(MFace* face, int regionStamp, int visitedStamp, PtrArray& out);
  // Opens the step and saves each listed element.
  void SaveListsForUndo(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList);
  // Saves the listed faces and the ring neighbourhoods of every vertex the
  // lists touch.
  void ApplyToListVertices(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList);
  void SaveSelectionForUndo();
  void SaveAllForUndo();
  // The tag (a stamp) faces of the stored face list carry in their id word.
  int GetStoredFaceTag() const { return workIndex; }

  // ---- element groups: modeling/MMeshObj_Groups.cpp ------------------------
  void CollectGroupTree(MGroup* group, PtrArray* out);
  void MarkGroupTree(MGroup* group, int value);
  void SetAllGroupMarks(int value);
  // Makes every listed group a child of the target (a new group when null);
  // answers the target, null on failure.
  MGroup* ParentGroups(MGroup* target, const PtrArray& groupList);
  MGroup* NewGroupForUngrouped(const PtrArray* vertexList, const PtrArray* lineList);
  void DissolveGroup(MGroup* group);
  void ClearGroupFromElements(MGroup* group);
  void MergeRootGroups();
  void UngroupSelected(unsigned char& dissolved);
  void RemoveUnusedGroups();
  void CollectGroupMembers(MGroup* group, PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList);
  // The stamp spread over the network of lines drawn on faces.
  void StampLinesFrom(MVertex* v, int stamp);
  void StampThroughMeshVertex(MVertex* v, MLine* meshLine, int stamp);
  void StampAlongCurve(MVertex* v, MLine* line, int stamp);
  void CheckpointLinedFaces();
  void RemoveUnusedItems();
  PointRecord& GetSelectionCentre(PointRecord& out);

  // ---- region growth: modeling/MMeshObj_Region.cpp -------------------------
  // A region grows ring by ring from its seeds; whole rings of coincident
  // vertices are stamped and appended together. At a vertex with sharp
  // lines that the region reaches through a smooth line, growth sweeps round
  // from the region's side, one neighbour at a time, stopping at sharp lines
  // (and, on one side only, before 70 % of the full angle); neighbours it
  // does not take are closed to later steps. A ring count below 1 is
  // refused. lastRingStart: the index in `region` where the outermost ring
  // begins.
  void GrowRegion(int rings, PtrArray& region, int& lastRingStart, const PtrArray* seedLines,
                  const PtrArray* seedVertices);
  void AddNeighbourRings(MVertex* v, int p, int q, PtrArray& region);
  void GrowAtVertex(MVertex* v, int p, int q, PtrArray& region);
  // The angle at v between two of its lines.
  double AngleAtVertex(MVertex* v, MLine* a, MLine* b);
  // Interior vertices (off the outer ring, no line leaving the region, no
  // open sharp line), frontier vertices on no frontier line, and the lines
  // between frontier vertices.
  void ClassifyGrownRegion(const PtrArray& region, int lastRingStart, const PtrArray* seedLines,
                           const PtrArray* seedVertices, PtrArray* interior, PtrArray* isolated,
                           PtrArray* frontierLines);
  // The lines of the set whose ends both have lines leaving the set, and the
  // other such vertices; with the flag, the whole set when it has no border.
  void FindSetBorder(const PtrArray& vertexList, const PtrArray& lineList, PtrArray* vertexOut, PtrArray* lineOut,
                     bool wholeSetWhenBorderless);
  // The rings and coincident lines of one element (the others null); for a
  // face, of its quad.
  void CollectElementRings(MVertex* vertex, MLine* line, MFace* face, PtrArray* lineOut, PtrArray* vertexOut);
  // The visible lines whose two ends are listed.
  void CollectLinesWithin(const PtrArray& vertexList, PtrArray& out);
  void ClearLineFlag04();
  void ClearLineFlag100();
  // Marks sharp lines leaving v (and, depth - 1 further, beyond) as not
  // counting as sharp (0x100), except towards vertices carrying the stamp.
  void SuppressSharpChain(int depth, int stamp, MVertex* v);
  void SuppressSharpChainsFrom(int depth, PtrArray& vertexList);
  // Whether the segment a-b crosses a line drawn on the face (in the face's
  // parameter plane), lines ending at `ignored` aside.
  bool SegmentCrossesAttachedLines(MFace* face, const PointRecord& a, const PointRecord& b, const MVertex* ignored);

  // ---- selection walks, line trees, diagonals: modeling/MMeshObj_Walks.cpp --
  // Each walk selects (0x80) and finishes with the selection made
  // consistent (diagonals, line ends, rings, caches).
  void InvertSelectionAll();
  // Lines whose width lies between the integer parts of a and b.
  void SelectLinesByWidth(double a, double b);
  // Lines between a face turned towards the screen and one turned away
  // (as last projected).
  void SelectSilhouetteLines();
  // From line p entered at o: through vertices with two lines of p's kind
  // (sharp or not), else on along the straightest line of the kind; stops
  // at borders, at ends and where nothing continues within a right angle.
  void WalkEdgeLoop(int stamp, MLine* p, MVertex* o);
  // Across quads: from a side to the opposite side of each quad beside it.
  void WalkQuadRing(int stamp, MLine* line);
  // Mode 10 or more: edge loops through the selected lines; below 10 quad
  // rings.
  void ExtendLineSelection(int mode);
  bool HasCycleFrom(int stamp, MVertex* v, MLine* arrival);
  bool HasLineCycle();
  // Every line of the root's part points away from it; the root gets the
  // root mark, the other vertices lose it.
  void OrientLinesFrom(MVertex* root);
  // Each part from its marked root, else from its most central vertex.
  void OrientLineTrees();
  // The hidden line at o loses its flag when the quad is bent flat at o
  // (its neighbours there nearly in line, or of no length).
  bool UnhideBentDiagonal(MLine* p, MVertex* o);
  void UnhideBentDiagonalsAll();
  // Hidden diagonals on the mirror plane between a face on the plane and
  // one off it are turned (and stay hidden).
  void FlipMirrorPlaneDiagonals();
  bool HasOpenOrSeamLine(bool allLines);
  void CollectVisibleFacesOfShader(MShader* shader, PtrArray& out);
  void CollectRingRepresentatives(PtrArray& out);
