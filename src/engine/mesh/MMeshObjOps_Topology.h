#pragma once
// MMeshObj's modelling operations of one topic, topology edits: neighbourhood
// saves, bridging, splits, collapses, deleting, degenerate geometry, clean-up.
// Member declarations: MMeshObj.h includes this file inside its class, and
// nothing else includes it. The conventions every modelling operation keeps
// open the modelling block in MMeshObj.h.

  // ---- neighbourhood saves, line splits, loop fills: modeling/MMeshObj_Topology.cpp
  void SaveVertexNeighbourhood(MVertex* v);
  void SaveRingNeighbourhood(MVertex* v);
  void SaveLineNeighbourhood(MLine* line);
  void SaveLineFaces(MLine* line);
  void SaveFaceNeighbourhood(MFace* face);
  // Saves every live face when their saves were deferred (faceSavesDeferred),
  // and ends the deferral.
  void SaveDeferredFaces();
  // Splits the line at the point's projection; refused (state 1, reason 6)
  // within the tolerance of an end or off the line.
  void SplitLineAtPoint(MLine* line, const PointRecord& point, MVertex** newVertex, MLine** newLine);
  void SplitCoincidentLinesAtPoint(MLine* line, const PointRecord& point, MVertex** newVertex, MLine** newLine);
  bool IsFillableLoop(int count, MVertex* const* loop);
  // Fills the loop with triangles, ears first; a loop that IsFillableLoop
  // refuses is refused (state 1, reason 6) before anything is made.
  void FillLoopWithUVs(int count, MVertex* const* loop, const double* u, const double* v, MShader* shader);
  void FillLoop(int count, MVertex* const* loop, MShader* shader, bool withUVs);

  // ---- bridging and welding: modeling/MMeshObj_Bridge.cpp -------------------
  void BridgeLinesAndCollapse(MLine* p, MLine* q, int mode);
  void BridgeLines(MLine* p, MLine* q, MLine** side0, MLine** side1, MLine** diagonal);
  void WeldLines(MLine* p, MLine* q);

  // ---- splitting a vertex: modeling/MMeshObj_VertexSplit.cpp ----------------
  // The inverse of a collapse: the fan of o's lines from q round to p goes
  // to a new vertex n at o's place, and triangles (o, far q, n) and
  // (o, n, far p) fill the gap; the one beside an open border line goes
  // again. Outputs n and the line n-o.
  void SplitVertexAlongLines(MVertex* o, MLine* p, MLine* q, MVertex** newVertex, MLine** newLine);

  // ---- collapses: modeling/MMeshObj_Collapse.cpp, MMeshObj_Lines.cpp --------
  // Collapses the line (and its coincident lines) into one vertex; `givenUp`
  // is the end whose position goes (null: the midpoint). False when it would
  // fold the surface; the mesh is then unchanged.
  bool CollapseLine(MLine* line, MVertex* givenUp, MVertex** survivor, MLine** wing0, MLine** wing1);
  bool CanCollapseRings(MLine* line);
  // For a free line, `givenUp` names the end whose lines move (null: the
  // second end), as in CollapseFreeLine.
  bool CanCollapseSingleLine(MLine* line, MVertex* givenUp = nullptr);
  // Whether the free line's collapse keeps every face: no line with a face
  // at the dropped end would join the kept end to itself or run beside
  // another line (and go, with its face).
  bool FreeLineCollapseKeepsFaces(MLine* line, MVertex* givenUp);
  bool CollapseOneLine(MLine* line, MVertex* givenUp, MVertex** survivor, MLine** wing0, MLine** wing1);
  bool CollapseFreeLine(MLine* line, MVertex* givenUp, MVertex** survivor);
  bool CollapseFacedLine(MLine* line, MVertex* givenUp, MVertex** survivor, MLine** wing0, MLine** wing1);
  bool CollectCornerUVs(MVertex* kept, MVertex* other, PtrArray& shaderList, DoubleArray& uList, DoubleArray& vList);
  void ApplyCornerUVs(MVertex* v, const PtrArray& shaderList, const DoubleArray& uList, const DoubleArray& vList);
  void CollapseShortestLine(MVertex* v);
  void RemoveFaceAndTidy(MFace* face);
  void MergeVertexInto(MVertex* a, MVertex* b);

  // ---- deleting, creases, hiding: modeling/MMeshObj_Delete.cpp --------------
  // The selected faces, and the lines between two of them that have no
  // coincident line, go; the other lines and the vertices stay.
  void RemoveSelectedFaces();
  // Listed faces (with their edges tidied afterwards), else listed lines
  // (with the faces or quads beside them), else listed vertices on two free
  // lines (dissolved into one line). Unused materials go, the mirror mode
  // follows.
  void DeleteLists(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList);
  // Sharp flags (kept where 0x100 exempts them) and crease weights of every
  // (selected) line and its ends cleared.
  void ClearUnpairedCreaseBits();
  void ClearUnpairedCreaseBitsSelected();
  // Every (selected) line that is neither sharp nor a hidden diagonal
  // becomes sharp.
  void SetCreaseBitAll();
  void SetCreaseBitSelected();
  void ClearHideFlagAll();
  void SetHideFlagAll(bool linesAndVerticesOnly);
  // 0 hides the selection, 1 its lines and vertices only, 2 everything
  // else; vertices that visible lines use stay visible (modes 0 and 1).
  void SetHideFlagSelected(int mode);

  // ---- filling holes: modeling/MMeshObj_HoleFill.cpp -----------------------
  // Each closed chain of selected border lines is filled with faces of the
  // new-face material, unless it touches the mirror plane; a chain that
  // does not close is left as it is. A chain through two members of one
  // ring (holes meeting at a vertex) is cut there into one loop per hole,
  // the members' fans joined into one vertex. The fill is refused (soft
  // refusal, every loop left open and the step given back) when a loop
  // - passes one vertex twice, or two ring members that cannot be one
  //   vertex (CanJoinTwinFans);
  // - has fewer than three corners;
  // - has all its corners in one line (no face of it would have an area);
  // - has a corner closed by faces on every side, or a line already faced
  //   on the side the fill would take;
  // - has a line joining two corners that are not neighbours in it, across
  //   the loop;
  // - has a corner where its two lines do not follow each other round the
  //   corner either way (another line between them).
  void FillSelectedLoops();
  // Whether the two coincident members, each one fan with one gap, can be
  // one vertex: no line between them, no neighbour ring they share, the
  // other without a live mirror partner or a line it lies on.
  bool CanJoinTwinFans(MVertex* kept, MVertex* other);
  // The other's fan moves into the kept one's gap (the kept vertex then
  // has two gaps) and the other goes; false, nothing changed, when refused.
  bool JoinTwinFans(MVertex* kept, MVertex* other);
  // Fills the closed chain with faces of the new-face material, cut at the
  // twins it passes into loops filled one by one; twins joined are appended
  // to `joined`. A loop it cannot fill refuses, the loops after it left.
  void FillLoopAtTwins(const PtrArray& chain, PtrArray& joined);

  // ---- degenerate geometry: modeling/MMeshObj_Degenerate.cpp ----------------
  // A stamp of -1 means every element; otherwise elements whose id is at
  // least the stamp take part. Refused single repairs are counted in the
  // false result, never recorded as failures.
  // The lines leave v in opposite directions and each side between them is
  // one flat piece of one material.
  bool IsStraightFlatVertex(MVertex* v, MLine* first, MLine* second);
  // The first line of the first pair of lines around v (both carrying the
  // stamp when it is not negative) that IsStraightFlatVertex accepts.
  MLine* FindStraightLinePair(MVertex* v, int stamp);
  // CollapseLine with v giving up its position (its neighbourhood saved).
  bool CollapseVertexAlongLine(MVertex* v, MLine* line);
  // A vertex made in this step on cut lines across a flat quad: the line
  // along which it can go, or null.
  MLine* FindRemovableSeamVertexLine(MVertex* v);
  bool RemoveStraightVertices(int& count, int stamp, bool seamMode);
  void RepairMarkedVertices(const PtrArray& vertexList);
  // The first other line at v in line with `line` (|cos| above 0.99999).
  MLine* FindCollinearLine(MVertex* v, MLine* line);
  // Flat lines between two cut lines that nothing continues become hidden
  // diagonals again (where neither face has one yet).
  void HideFlatDiagonalLines();
  // Shorter than 3000 t.
  bool IsShortLine(const MLine* line) const;
  // FlipLine; a refusal is cleared and answered null.
  MLine* FlipLineIfPossible(MLine* line);
  // Splits the face's longest edge at the foot of the opposite corner and
  // collapses the line between them (the end with sharp or border lines
  // keeps its place); the faces around the split go to `out` (up to four).
  // False when the split or the collapse was refused.
  bool FixThinFace(MFace* face, MFace* out[4]);
  bool RepairDegeneratePass(int& count, int stamp);
  // The pass over everything, again while it finds work, at most 7 times.
  void RepairDegenerateFaces();
  // Repairs around the stored faces and along their border.
  void RepairStoredFaceRegion();
  // Answers how many vertices without lines went.
  int RemoveLooseVertices();

  // ---- clean-up passes and queries: modeling/MMeshObj_CleanUp.cpp ----------
  // No line outside the drawn lines lacks a face on a side.
  bool IsClosed() const;
  // Whether the loop from `start` entered at `from` keeps to one side code.
  bool CheckLoopClasses(MLine* start, MVertex* from);
  // Link checks at the level (fatal when broken) and every group an element
  // names one of the mesh's (fatal otherwise).
  void ResetElementStamps(int level);
  // The one line at v missing its following face is linked to the one other
  // open line, closing the gap between them.
  void RelinkOpenLinesAtVertex(const PtrArray& lineList, MVertex* v);
  // Pairs of lines between the same two vertices merged (all lines, or
  // those made in this step); a refused merge is reason 9.
  void MergeParallelLinesOf(bool onlyNew);
  void MergeNewParallelLines();
  void MergeParallelLines();
  void MarkSharpLinesByAngle(double angle);
  // The set's outward direction, a quarter of its box's diagonal long.
  void FaceSetOffsetVector(const PtrArray& faceList, PointRecord& out);
  void LineSetOffsetVector(const PtrArray& lineList, PointRecord& out);
  // These use the current visit stamp without advancing it.
  void CollectFaceCorners(const PtrArray& faceList, PtrArray& out);
  void CollectFaceSetBoundaryVertices(const PtrArray& faceList, PtrArray& out);
  void CollectLineEndVertices(const PtrArray& lineList, PtrArray& out);
  // Around v: `first` the line where the faces carrying the stamp stop,
  // `last` where they start; false (both null) when there is no such run.
  // A face carrying `alsoStamp` (when not 0) counts as carrying the stamp.
  bool FindStampedFaceRun(int stamp, MVertex* v, MLine** first, MLine** last, int alsoStamp = 0);
  void SetStoredFaceTag(int tag);
  // Whether the face, line or vertex given (the first that is not null) is
  // a live element of this mesh.
  bool OwnsElement(MFace* face, MLine* line, MVertex* vertex);
