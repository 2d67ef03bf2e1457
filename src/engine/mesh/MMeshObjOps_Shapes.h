#pragma once
// MMeshObj's modelling operations of one topic, shapes: primitives,
// construction, surfaces of revolution, extrusion, smoothing and reduction.
// Member declarations: MMeshObj.h includes this file inside its class, and
// nothing else includes it. The conventions every modelling operation keeps
// open the modelling block in MMeshObj.h.

  // ---- primitives: modeling/MMeshObj_Primitives.cpp ------------------------
  // Fill an empty mesh; `half` non-zero makes only the half at x <= b.x and
  // turns mirror mode on. Segment counts below 3 are refused (state 1,
  // reason 6) before anything is made.
  void MakeQuad(const PointRecord& a, const PointRecord& b, unsigned char half);
  void MakeFan(const PointRecord& a, const PointRecord& b, unsigned char half, int n);
  void MakeBox(const PointRecord& a, const PointRecord& b, unsigned char half);
  void MakeCone(const PointRecord& a, const PointRecord& b, unsigned char half, int n);
  void MakeCylinder(const PointRecord& a, const PointRecord& b, unsigned char half, int n);
  void MakeSphere(const PointRecord& a, const PointRecord& b, unsigned char half, int n);
  // The material for new faces: the current material when it was last put
  // into this mesh and is still one of its materials, else a new one made
  // current. Null when memory runs out.
  MShader* GetNewFaceShader();

  // ---- construction operations: modeling/MMeshObj_Construction.cpp ----------
  // A helix (p: height, end radius, start radius) of `turns` turns of
  // `segments` segments, or a wave in z = 0, as vertices joined by lines;
  // counts below 1 are refused.
  void MakeCircleVertices(const PointRecord& p, int turns, int segments);
  void MakeCircleVerticesAlt(double height, double width, int periods, int segments);
  void MakeVertexChain(int periods, int segments, PointRecord (*place)(const void*, int, int, int, int, int),
                       const void* parameters);
  // No faces (strictly: one open chain of lines).
  bool IsOpenPolyline(bool strict) const;
  // The chain's points through m, from the end nearer the reference point;
  // anything but one open chain is refused.
  void CollectPolylinePoints(const MatrixRecord& m, const PointRecord& reference, PointArray& out);
  // The selection moves from path point a - 1 to a, turned (with the flag)
  // by half the path's turns at a and a - 1 about its centre.
  void SweepSelectionStep(bool turn, int a, const PointArray& path);
  // The normal of the least-squares plane through the points, its
  // dependent component 1 (not of unit length); (0, 1, 0) for two points or
  // fewer, or when the points lie on a line.
  void FitPlaneNormal(const PointArray& points, PointRecord& normal);
  void SetMirrorPlaneFlags(bool on);
  void SetMirrorPlaneFlagsSelected(bool on);
  // Markers of the vertices drawn in window coordinates by the projection.
  void DrawVertexMarkers(const MatrixRecord& projection);
  // A point on the bisector of the corner at c between the directions to b
  // and a, no further from c than |d - c| / 1.2.
  static void CornerBisectorPoint(PointRecord& out, const PointRecord& a, const PointRecord& b, const PointRecord& c,
                                  const PointRecord& d);

  // ---- surface of revolution: modeling/MMeshObj_Lathe.cpp ------------------
  // Turns a profile of lines about the z axis in n steps (half: from the
  // mirror plane over to it again); a vertex on the axis stays single and
  // becomes the apex of a fan. n below 3 (2 for a half) is refused.
  void LatheAll(int n, bool half);
  void LatheSelected(int n, bool half);
  void Lathe(int n, bool half, const PtrArray& lineList, const PtrArray& vertexList);
  // Joins the j-th vertices of the rings at both ends of each profile line;
  // the profile lines and the new lines go to `out`.
  void JoinRings(int n, int stamp, const PtrArray& lineList, const PtrArray* rings, PtrArray& out);

  // ---- extrusion, moving, flattening: modeling/MMeshObj_Extrude.cpp ---------
  // Kinds: 0 by the set's offset vector, 1 that direction times the
  // distance, 2 each corner along its normal; others are refused.
  void ExtrudeFaces(const PtrArray& faceList, int kind, double distance);
  void ExtrudeLines(const PtrArray& lineList, int kind, double distance);
  void ExtrudeStoredOrFlagged(int kind, double distance);
  // Splits each vertex along its run of faces stamped `stamp` (or
  // `wallStamp`); the faces beside each new line take `wallStamp`. A split
  // makes faces again, so callers find the faces by their stamps afterwards.
  void SplitRunsAt(const PtrArray& borderVertices, int stamp, int wallStamp, bool runEndFirst, PtrArray* newLines,
                   PtrArray* newVertices);
  // The live faces carrying the stamp.
  void CollectFacesStamped(int stamp, PtrArray& out);
  void MoveVertices(int kind, double distance, const PointRecord& vector);
  // Onto the plane of unit normal n through the vertices' mean; creases of
  // lines made flat go, lines folded back become sharp.
  void Flatten(const PtrArray* vertexList, const PointRecord& n);
  void FlattenAll(bool computeNormal, const PointRecord& normal);
  void FlattenSelected(bool computeNormal, const PointRecord& normal);
  void FlattenNormal(const PtrArray& faceList, const PtrArray& vertexList, PointRecord& normal);

  // ---- smoothing and reduction: modeling/MMeshObj_Smooth.cpp ----------------
  // Types 0 to 6 (others refused) set how much a vertex keeps of itself.
  void SmoothVertices(const PtrArray& vertexList, int type);
  void SmoothFaces(const PtrArray& faceList, int type);
  void SmoothAll(int type);
  void SmoothSelected(int type);
  int CountLineEnds(const PtrArray& lineList);
  void UpdateFlatness(MVertex* v, FaceNormalCache& normals);
  // The lines not removed go into `live` when given (room for all; it may
  // be the list itself), in order, and the entries refer to their places
  // there; otherwise to their places in the list. `notePlaces`: each line's
  // place goes into its workA too.
  void CollectCollapseCosts(const PtrArray& lineList, PtrArray* live, SortEntryArray& entries,
                            FaceNormalCache& normals, bool notePlaces = false);
  // `marks`: a byte for each line of the list, or null (each entry's line
  // is then read).
  bool CollapseCheapest(const PtrArray& lineList, const SortEntryArray& entries, int pass, int& remaining,
                        unsigned char* marks = nullptr);
  // The ratio is the share of vertices kept; outside 0..1 it is refused.
  // `saved`: the caller saved every live line and vertex, and every face
  // that a collapse does not save itself. `lineEnds`: the number of
  // vertices the lines end at, when the caller knows it (CountLineEnds).
  // `workWordsFree`: every line's workA is -1 (unused).
  void ReduceLines(const PtrArray& lineList, double ratio, PtrArray* items, bool saved = false, int lineEnds = -1,
                   bool workWordsFree = false);
  void ReduceAll(double ratio);
  void ReduceSelected(double ratio);
  void FixThinFacesOfLines(const PtrArray& lineList, double threshold, PtrArray* items);
  // Whether every live vertex, line and face is saved for undo or created in
  // this step.
  bool EveryElementSaved() const;
  void ReduceFacesAll(double ratio);
  void ReduceFacesSelected(double ratio);
