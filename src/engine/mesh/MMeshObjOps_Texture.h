#pragma once
// MMeshObj's modelling operations of one topic, texture coordinates:
// projection, the coordinate editor, coordinates at a vertex. Member
// declarations: MMeshObj.h includes this file inside its class, and nothing
// else includes it. The conventions every modelling operation keeps open the
// modelling block in MMeshObj.h.

  // ---- texture projection: modeling/MMeshObj_Projection.cpp -----------------
  // Appends the face and every face reached across lines that is not hidden,
  // has the material and not the stamp; each gets the stamp.
  void FloodFacesByShader(MFace* face, MShader* shader, int stamp, PtrArray& out);
  void CollectFacesWithShaderFrom(MFace* face, PtrArray& out);
  // Texture coordinates of the listed faces (all when null) projected
  // through `frame`: type 1 flat (u from 1 at the box's smallest x to 0 at
  // its largest, v from 0 at the smallest y to 1 at the largest), type 2
  // around a cylinder about y. Kind 1 repeats b times across and a times
  // up; kind 2 also keeps texels square (one axis compressed at most 20
  // times). The box is the projected corners' (or the given points'); an
  // axis without extent maps to the middle. With a range the coordinates
  // are mapped into it (a cylinder then needs b of 1). The material, when
  // given, goes to the faces; unused and equal materials are tidied.
  // Other types are refused.
  void ProjectUVs(const PtrArray* faceList, MShader* shader, const MatrixRecord& frame, int type, int kind, int a,
                  int b, const PointArray* points, const PointRecord* rangeStart, const PointRecord* rangeEnd);
  void ProjectUVsSimple(const PtrArray* faceList, MShader* shader, const MatrixRecord& frame, int type, int kind,
                        int a, int b);
  void MapUVsIntoRange(const PtrArray& faceList, int type, const PointRecord& start, const PointRecord& end);

  // ---- texture coordinate editing: modeling/MMeshObj_TexUV.cpp --------------
  // The editor works on the shown faces of one material that have texture
  // coordinates. Marks live in the faces' flag words (MFace::SetUVEdgeMark,
  // SetUVCornerMark); a reference to a corner or an edge is a Triple {face,
  // kind 0 corner or 1 edge, index 0..2}. Twins: the corners at one vertex
  // ring with the same coordinates, which move together.
  bool HasUVOutsideRange(MShader* shader);
  MShader* FindShaderByTexture(MShader* shader);
  void UVMarksFromSelection(MShader* shader);
  void SelectionFromUVMarks(MShader* shader);
  // The nearest corner within the radius, else the nearest edge, with its
  // twins in `out` (emptied first) and its distance; false, outputs
  // untouched, when nothing is near.
  bool PickUV(double u, double v, double radius, MShader* shader, TripleArray& out, double& distance);
  void CollectUVTwins(const Triple& item, TripleArray& out);
  void SetUVCornerMarks(const TripleArray& list, bool set);
  // Every marked corner as {face, 0, index}, appended.
  void CollectMarkedUVCorners(TripleArray& out);
  // Marked edges mark their corners and those corners' twins: what a
  // marked edge stands for becomes marked corners that move.
  void ExpandUVEdgeMarks();
  void ClearUVMarks();
  // Marks (or with counters counts: marked edges, marked corners, unmarked
  // edges, unmarked corners) what lies strictly inside the rectangle.
  void MarkUVInRect(double u0, double v0, double u1, double v1, MShader* shader, bool set, int* counters);
  void MoveUVOfList(double du, double dv, const TripleArray& list);
  void MoveUVOfShader(double du, double dv, MShader* shader);
  void RotateUV(double cu, double cv, double angle, MShader* shader);
  void ScaleUV(double cu, double cv, double su, double sv, MShader* shader);
  // Over the marked corners: type < 0 sums and counts them; 0..3 keep the
  // largest v, smallest u, smallest v, largest u (starting from the first).
  void GetMarkedUVExtent(MShader* shader, double& u, double& v, int& count, int type);
  void SplitMarkedUVCorners(MShader* shader);
  void SyncQuadUVs();
  // Every corner of the material at the ring of a marked corner takes that
  // corner's coordinates (the first marked corner of a ring wins).
  void JoinCoincidentUVCorners(MShader* shader);
  // Per material, the selected textured faces' coordinates brought into
  // 0..1 on each axis: a range wider than 1 squeezed onto it, a narrower
  // one moved by whole repeats to start inside it.
  void NormalizeSelectedTextureCoords();
  void SetSelectedUV(MShader* shader, double u, double v);
  // A non-zero axis mirrors u about cu, zero mirrors v about cv.
  void MirrorMarkedUV(int axis, MShader* shader, double cu, double cv);
  // Component 0 or 2 sets v, any other sets u.
  void SetMarkedUVComponent(int component, MShader* shader, double u, double v);

  // ---- texture coordinates at a vertex: modeling/MMeshObj_VertexUV.cpp ------
  // The faces around v's ring with the material and coordinates `face` has
  // at v (one side of a seam), saved for undo.
  void CollectSameUVFaces(MVertex* v, MFace* face, PtrArray& out);
  // How fast u and v change along x, y (and z while a path cut runs).
  void VertexUVGradient(MVertex* v, const PtrArray* faceList, PointRecord& uRates, PointRecord& vRates);
