#pragma once
// MMeshObj's modelling operations of one topic, faces: faces from loops,
// patches and fills, quad fills, subdivision, support loops, crease weights.
// Member declarations: MMeshObj.h includes this file inside its class, and
// nothing else includes it. The conventions every modelling operation keeps
// open the modelling block in MMeshObj.h.

  // ---- faces from loops, zipping, rings: modeling/MMeshObj_Loops.cpp, MMeshObj_LoopFaces.cpp,
  //      MMeshObj_Bridge.cpp -----------------------------------------------------
  // Faces in the closed loops of three and four of the lines. A loop gets
  // none when a face already spans it, when a face of it would have no
  // area, or when it would fold onto a face already at one of its sides.
  void MakeFacesInLoops(const PtrArray& lineList, bool borderOnly);
  void MakeFacesInLoopsAll();
  void MakeFacesInLoopsSelected();
  void FillBetweenLines(const PtrArray& setA, const PtrArray& setB, const PtrArray& setC, bool oneSided);
  void DeleteFaces(const PtrArray& faceList);
  void DeleteAllFaces();
  void DeleteSelectedFaces();
  // Whether two coincident border lines join without turning faces; the
  // soft refusal when either has faces on both sides, reason 16 when they
  // share no end ring.
  bool CanZipBorderLines(MLine* a, MLine* b, MVertex** v1, MVertex** v2);
  // Bridges the two lines and collapses the short lines left between their
  // end rings. A side whose collapse would fold the surface goes to
  // leftSides, for the caller to close once the zips around it are done;
  // without the list it is closed at once.
  void ZipBorderLines(MLine* a, MLine* b, MVertex* v1, MVertex* v2, PtrArray* leftSides = nullptr);
  // Each side a zip left that still joins two vertices at one place
  // collapses now, or, still refused, the bridge's faces on it go with the
  // lines the bridge made, and the zipped lines stay apart.
  void CloseLeftSides(const PtrArray& sides);
  void MakeHalfRing(int n, MVertex* v, PtrArray& vertexOut, PtrArray& lineOut);
  void MakeFullRing(int n, MVertex* v, PtrArray& vertexOut, PtrArray& lineOut);

  // ---- crease weights and the smooth surface: modeling/MMeshObj_Crease.cpp --
  // Weights 0..1 become 0..255 (truncated, clamped); 255 is the sharp or
  // full-crease flag. Hidden diagonals keep no weight.
  void SetLineCreaseWeightAll(double weight);
  void SetLineCreaseWeightSelected(double weight);
  void SetVertexCreaseWeightAll(double weight);
  void SetVertexCreaseWeightSelected(double weight);
  void FreeSmoothSurface();
  void BuildSmoothSurfaceOnly(int levels);
  // Clears the selection, merges coincident lines, removes free lines, then
  // builds the surface and turns it into the mesh's elements.
  void BuildSmoothSurface(int levels, int passed = 0);
  // MergeCoincidentLines on each listed (all when null) line still live.
  void MergeAllCoincidentLines(const PtrArray* lineList);
  void RemoveFreeLines();
  // With smooth display on and levels above 0: the rebuild as one edit step.
  void RefreshSmoothSurface(int levels, int passed = 0);
  // With smooth display on: the last step undone and dropped. A failed undo
  // leaves the step and the failure state set.
  void RevertSmoothSurfaceStep();

  // ---- patches and the triangle fills: modeling/MMeshObj_Patches.cpp --------
  // The inner control point of an edge curve at p0 towards p1: a third of
  // the chord along the surface at p0 (straight along the chord when asked).
  static void CurveTangentPoint(PointRecord& out, const PointRecord& p0, const PointRecord& n, const PointRecord& p1,
                                bool straight);
  void BuildTrianglePatch(MFace* face, BezierPatchRecord& patch);
  // The quad's partner, edges and corners as GetQuadCorners gives them for
  // `face` (a triangle's patch without a partner).
  void BuildQuadPatch(MFace* face, MFace* partner, MLine* const e[5], MVertex* const q[4], BezierPatchRecord& patch);
  // The triangular patch of the face with `line` as its current edge,
  // running forward when `from` starts that edge.
  void PatchAlongEdge(MFace* face, MLine* line, const MVertex* from, BezierPatchRecord& patch);
  // The patch of a face beside the line a-b with the line as its current
  // edge, for EdgePoint only (control points off the edge may be left
  // zero); false when there is none.
  bool SetupPatchForEdge(MVertex* a, MVertex* b, BezierPatchRecord& patch);
  // The fills make the faces of a region from its sides' chains, keep the
  // loop direction and hide the diagonals of strip cells (quads).
  void FillTriangleOneSide(const RefillRegion& region);
  void FillTriangleTwoSides(const RefillRegion& region);
  void FillTriangleGrid(const RefillRegion& region, const BezierPatchRecord& patch, bool hideRows);
  void FillTriangleSupport(const RefillRegion& region);
  // Support labels of the region's corners and of the side points beside a
  // corner whose ring holds a lone vertex.
  void LabelSupportCorners(const RefillRegion& region);

  // ---- quad fills: modeling/MMeshObj_QuadFills.cpp ----------------------------
  void RemoveQuadFaces(MFace* face, MFace* partner);
  void FillQuadGrid(const RefillRegion& region, const BezierPatchRecord& patch);
  void FillQuadOppositeSides(const RefillRegion& region, int k);
  void FillQuadAdjacentSides(const RefillRegion& region, int k);
  void FillQuadTwoSides(const RefillRegion& region, MFace* face, MFace* partner);
  void FillQuadOneSide(const RefillRegion& region, MFace* face, MFace* partner);
  void FillPatch(const RefillRegion& region, MFace* face, MFace* partner);
  void FillQuadAsTriangles(const RefillRegion& region, MFace* face, MFace* partner);

  // ---- subdivision: modeling/MMeshObj_Subdivide.cpp ---------------------------
  // n below 2 is refused (nothing would be divided). With
  // presumeParallelLines the whole mesh's subdivision takes no shortcut of
  // its own: its fills find every line by a walk, and it merges parallel
  // lines and checks its links as if a fill had made one (the reference
  // the shortcut is tested against).
  void SubdivideAll(int n, bool presumeParallelLines = false);
  void SubdivideSelected(int n);
  // linesMadeBefore: lines made earlier in the step may stand (they may be
  // parallel to the new ones); presumeParallelLines as for SubdivideAll.
  void SubdivideCore(int n, const PtrArray* faceList, const PtrArray* lineList, bool select, bool linesMadeBefore,
                     bool presumeParallelLines = false);
  void DivideLinesOfFaces(int n, const PtrArray* faceList, const PtrArray* lineList, PtrArray& fill, int& stampOut,
                          PtrArray* pieces);
  void DivideLine(int n, MLine* line, PtrArray* pieces);
  // A hidden diagonal both of whose faces take it as their quad's diagonal:
  // the quad is filled again from its four outer edges, so points on the
  // diagonal would only be made to be removed as loose (outside a path cut,
  // which waits for them).
  bool IsUnusedQuadDiagonal(MLine* line);
  void DivideFacedLine(int n, MLine* line);
  void DivideFreeLine(int n, MLine* line, PtrArray* pieces);
  // Each listed line without faces (coincident ones once) divided into the
  // count of pieces the function gives it for the value (below 2: kept).
  void DivideFreeLines(const PtrArray& lineList, int (*pieceCount)(const MLine*, double), double value);
  // Every line of a mesh without faces into n pieces (n below 2, or faces,
  // refused); with the mirror flag the new points on x = 0 join the plane.
  void DivideLines(int n, bool mirror);
  // Each selected line without faces into the fewest equal pieces no
  // longer than the length; lines with faces stay. A length that is not
  // positive is refused.
  void RefineSelectionToLength(double length);
  // The edge's start corner, its division points' vertices, its end corner
  // (the end it shares with `next`).
  void EdgeChain(MLine* line, MLine* next, PtrArray& chain);
  // `chains`: four arrays for the vertices along the sides (emptied first),
  // kept by the caller from face to face.
  void RefillFace(MFace* face, int stamp, PtrArray* newFaces, PtrArray* pieces, PtrArray chains[4]);
  void RefillFaces(const PtrArray& faceList, int stamp, PtrArray* newFaces, PtrArray* pieces);
  void SelectNewElements(const PtrArray& faceList, const PtrArray& lineList);
  // The corners of the faces whose faces all are listed (inner vertices).
  void GatherFaceVertices(const PtrArray& faceList, PtrArray& out);

  // ---- support loops: modeling/MMeshObj_SupportLoops.cpp ----------------------
  // Loops of quads at `distance` beside the selected lines, whose creases
  // go; one edit step. A distance that is not positive is refused.
  void AddSupportLoops(double distance);
  void PrepareSupportSelection();
  MVertex* CollapseKeepingLabel(MLine* line, MVertex* v);
  void CollapseSupportVertices();
  void RestoreSupportQuads();
  void MarkSupportFaces(int mode);
  void MarkSupportLines(int mode);
