#pragma once
// MMeshObj's modelling operations of one topic, lines: attributes and drawing,
// splitting faces along drawn lines, sweeps into walls, path cuts. Member
// declarations: MMeshObj.h includes this file inside its class, and nothing
// else includes it. The conventions every modelling operation keeps open the
// modelling block in MMeshObj.h.

  // ---- line attributes and drawing: modeling/MMeshObj_Lines.cpp, MMeshObj_LineDrawing.cpp
  // Colours are clamped to 0..1; widths outside 0..255 are refused.
  void SetLineColourAll(const PointRecord& rgb);
  void SetLineColourSelected(const PointRecord& rgb);
  void SetLineWidthAll(int width);
  void SetLineWidthSelected(int width);
  void ScaleLineWidth(double factor, bool all);
  void ClearLineFlag10();
  void DrawLines(ElementRefArray& points);
  void SplitLineAt(MLine* line, const PointRecord& point, MVertex** newVertex);
  void SaveUndoAroundPoints(ElementRefArray& points);
  void AddQuadToList(MFace* face, PtrArray& faceList, int stamp);
  void ClearFacesUnderPoints(ElementRefArray& points, PtrArray& vertexOut, PtrArray& lineOut);
  void RemoveQuadOfFace(MFace* face, PtrArray& vertexOut, PtrArray& lineOut);
  void SplitLinesAtPoints(ElementRefArray& points);
  MVertex* ResolvePointVertex(ElementRef& point);
  MLine* AddLineBetween(MVertex* a, MVertex* b);
  void ConnectPoints(ElementRefArray& points);
  void FinishDrawnLines(ElementRefArray& points, const PtrArray& vertexList, const PtrArray& lineList);
  void MoveLineEnd(MVertex* v, MLine* line, MVertex* w);
  void SaveLineAndEnds(MLine* line);
  void SplitVertexFans(MVertex* v, PtrArray* vertexOut);
  MVertex* MergeFreeRingMembers(MVertex* v);
  MVertex* GatherFreeLinesOfRing(MVertex* v);
  MVertex* TidyVertexRing(MVertex* v);
  // Free lines beside coincident lines with faces go; two border lines are
  // zipped, a part turned over once when needed (when that does not help,
  // as on a strip closed with a half twist, it is turned back and the lines
  // stay). Answers the surviving line.
  MLine* MergeCoincidentLines(MLine* line);
  void MergeCoincidentLinesAt(MVertex* v);
  void RemoveLinelessRingMembers(MVertex* v);
  bool SwitchQuadDiagonal(MVertex* a, MVertex* b, bool testOnly);

  // ---- splitting faces along drawn lines: modeling/MMeshObj_FaceSplit.cpp,
  //      MMeshObj_FaceFill.cpp ------------------------------------------------
  // A face with drawn lines (the crossing curves the boolean attaches, whose
  // vertices carry parameters in the face and, on its edges, their edge;
  // their partner links name the mesh vertices they stand for) becomes real
  // faces. Loops are classed by the lines' side codes (1 inside, 2 outside);
  // mode 0 keeps class 2, mode 2 class 1, modes 1 and 3 both, modes 4 and 5
  // every loop; classes spread over the faces no curve reaches (workMark).
  // Answers 0 for a face without drawn lines, 1 when split, -1 on failure
  // (reason 7: a crossing 20 nudges did not resolve or a loop of both
  // classes where the mode forbids it; 8: a face of both classes outside
  // mode 3 or a loop that cannot be cut into triangles; 1: out of memory).
  int SplitFaceByLines(MFace* face, int mode);
  void RemoveFacesWithMark(int value);
  // Faces of class 1 made or reached while the stored face list exists are
  // appended to it and carry its tag in their id.
  void PrepareLineSplit();
  void FreeStoredFaceList();
  void TidyAfterSplit();
  void ClearLineFlag08();
  void CollectFlaggedLines(PtrArray& out);
  void SetFaceCornerParams(MFace* face, bool reset);
  // The work vertex of the face for a vertex on one of its edges: the vertex
  // itself, or a copy split off when a neighbour's drawn line shares it.
  MVertex* BoundaryVertexOf(MFace* face, MVertex* x);
  void BuildFaceWorkGraph(MFace* face);
  void ConnectAttachedParts(MFace* face);
  // Crossings of drawn lines become vertices (appended to vertexOut) with
  // partners at the crossing; answers whether ends had to be nudged.
  bool IntersectAttachedLines(MFace* face, bool testOnly, PtrArray* vertexOut);
  void ClassifyFaceLoops(MLine* start, PtrArray& loopList, EngArray<int>& classList, int mode);
  void PropagateFaceClass(MFace* face, int mode, int cls);
  void CopyWorkVertexAttributes(MFace* face);
  void CopyAttachedLineAttributes(MFltabList* list);
  bool CollectRegionLoop(MLine* start, int number, PtrArray& polygon, EngArray<int>& reflex, PtrArray* loopLines);
  void FillRegion(MLine* start, int number, int cls, int mode, MShader* shader, MGroup* group,
                  const OldFaceCorners& old);
  // Ears next to reflex corners first, then a fan of the convex rest.
  void TriangulateRegion(PtrArray& polygon, EngArray<int>& reflex, int cls, int mode, MShader* shader,
                         MGroup* group, const OldFaceCorners& old);
  MFace* MakeRegionFace(MVertex* a, MVertex* b, MVertex* c, int cls, MShader* shader, MGroup* group,
                        const OldFaceCorners& old);
  static bool IsReflexCorner(int i, const PtrArray& polygon);
  // s, t of p in the basis of a's two sides to b and c (face parameters).
  static bool SolveParallelogramCoords(const MVertex* a, const MVertex* b, const MVertex* c, const MVertex* p,
                                       double& s, double& t);
  static void InterpolateFaceUVs(const OldFaceCorners& old, MFace* face);

  // ---- pulling lines out into walls: modeling/MMeshObj_LineSweep.cpp ---------
  // The selected lines (not hidden diagonals) copied in place between new
  // vertices, each end once; the copies become the selection. Appends each
  // line and its copy (end0 to end0) to the parallel lists.
  void CopySelectedLines(PtrArray& sourceLines, PtrArray& copyLines);
  // Each line joined to its copy by a quad of the new-face material, round
  // the way the faces at its ends leave room for; a line with no room on
  // either way is left, and the soft refusal says so once the rest is done.
  void JoinLinesToCopies(const PtrArray& sourceLines, const PtrArray& copyLines);
  // The selected lines copied, the copies moved by the distance (kind 1
  // along the lines' mean normal, 2 along each end's own; +z where no face
  // is), joined by walls and left selected. Other kinds are refused.
  void ExtrudeSelectedLines(int kind, double distance);

  // ---- cutting a path across quads: modeling/MMeshObj_PathCut.cpp -----------
  // Path items: an existing vertex (vertexList) or a crossed line
  // (lineList), each with a target point. Lists of other lengths are
  // refused.
  void CutPathAcrossQuads(PtrArray& vertexList, PtrArray& lineList, PointArray& points);
  // The face touching both items (each a vertex or a line); `corner` the
  // quad corner that closes a cut from a side to the opposite side.
  MFace* FindFaceBetween(MVertex* va, MLine* la, MVertex* vb, MLine* lb, MVertex** corner);
  void CollectPathCorners(const PtrArray& vertexList, const PtrArray& lineList, PtrArray& out);
  void PlacePathVertices(const PointArray& points);
  void JoinPathVertices(const PtrArray& vertexList);
  void RestorePathQuads(const PtrArray& corners);
