#pragma once
// MMeshObj's modelling operations of one topic, parts: orientation, roots of
// line nets, part copies and mirroring, mirror partners. Member declarations:
// MMeshObj.h includes this file inside its class, and nothing else includes it.
// The conventions every modelling operation keeps open the modelling block in
// MMeshObj.h.

  // ---- face orientation and parts: modeling/MMeshObj_Parts.cpp -------------
  void OrientParts(bool selectedOnly, const PointRecord& viewpoint);
  // Every connected part turned so that its faces, weighed by area, face
  // away from the part's centre.
  void OrientAll();
  void FlipSelectedParts();
  void ReverseLines(int count, MLine* const* lineArray);
  void FlipPartAt(MVertex* v);
  void GatherPartWithGroups(MVertex* v, PtrArray* vertexList, PtrArray* lineList, PtrArray* faceList,
                            PtrArray* shaderList);
  void GatherConnected(MVertex* v, PtrArray* vertexList, PtrArray* lineList, PtrArray* faceList, bool acrossRings);
  void GatherPartAt(MVertex* v, PtrArray* vertexList, PtrArray* lineList, PtrArray* faceList);
  void GatherLinkedAt(MVertex* v, PtrArray* vertexList, PtrArray* lineList, PtrArray* faceList);
  void DiscardPartAt(MVertex* v);
  void RemovePartAt(MVertex* v);
  MMeshObj* MovePartToNewMesh(MVertex* v);
  void SplitIntoParts(PtrArray& meshList);
  bool IsFaceSetInverted(const PtrArray& faceList, const PointRecord& viewpoint) const;

  // ---- roots of line nets: modeling/MMeshObj_PartRoots.cpp ------------------
  // The root of a connected part carries vertex flag 0x100 (a figure's
  // skeleton is walked away from it). SetPartRoot marks the vertex and
  // clears the mark on the rest of its part; EnsurePartRoots gives every
  // part without a root its most central vertex (the first whose
  // breadth-first walk is shallowest). Both save what they change.
  void SetPartRoot(MVertex* v);
  void EnsurePartRoots();

  // ---- part copy, mirroring, attaching: modeling/MMeshObj_Mirror.cpp, MMeshObj_MirrorFull.cpp
  // Element statistics: on the mirror plane, vertices, visible lines, faces,
  // faces without a hidden edge, groups used.
  struct ElementStats {
    int mirrorVertices = 0, vertices = 0, visibleLines = 0, faces = 0, wholeFaces = 0, groups = 0;
  };
  void ConnectCopies(PtrArray& lineOut);
  MMeshObj* CopyMarkedToNewMesh(const PtrArray* faceList, const PtrArray* lineList);
  void RemoveFacesOfShader(MShader* shader);
  void MirrorToFull(MShader* shader);
  void AttachMesh(MMeshObj* other, const MatrixRecord& m, PtrArray* ownFaces, PtrArray* otherFaces);
  void CountElementStats(ElementStats& stats, bool selectedOnly);
  void ClearCopyLinks();
  // Each listed vertex's ring tidied, then each listed line merged with its
  // coincident lines.
  void TidyListedElements(const PtrArray* lineList, const PtrArray* vertexList);

  // ---- mirror partners and symmetric drawings: modeling/MMeshObj_Symmetry.cpp,
  // modeling/SymmetryMatch.cpp ------------------------------------------------
  // The mean direction from partner to vertex over the paired vertices
  // ((1, 0, 0) when none is paired to another); level 0 with no pair, 1
  // below 8 paired vertices, 2 from 8 on.
  PointRecord MeasureAsymmetry(int* level) const;
  // Every pair becomes (X, m, Z) and (-X, m, Z): the drawing read as a
  // symmetric object seen from the side angle of the scene settings.
  void LiftSymmetricPairs(const PointRecord& direction);
  void DepthFromSymmetricDrawing();
  // The mirror image of a point on the line, on the line joining the ends'
  // partners, kept 5 % of its length away from the ends; null when the
  // partners or their line are missing.
  MLine* MirrorPointOnLine(MLine* line, const PointRecord& point, PointRecord* mirrored, double* parameter);
  // Every vertex loses its partner link (flag 1: the partner loses its link
  // too).
  void ClearMirrorPartners(int flag);
  // Lines joining partners are split at their middle, which lies on the
  // plane; the half at x >= 0 goes and the mesh turns to mirror mode.
  // Refused for a mesh with faces (only drawings are split so).
  void SplitLinesAtMirror();
  // From a pair, pairs the single unpaired neighbours of both as long as
  // their line counts agree.
  void PairAlongChains(MVertex* a, int passed, MVertex* b);
  // 1 when every vertex already has a partner; otherwise the search pairs
  // the vertices (and, through copy links, those of the mesh this one was
  // copied from) and answers 0.
  int AutoPairMirror();
  bool AllVerticesPaired() const;
  void LinkCopiesBack();
  void ClearVertexCopyLinks();
  void RemapPartnersToCopies();
  // Gives each vertex its node index in the id word.
  void BuildSymGraph(SymGraph& graph);
  void ApplySymGraphPairs(const SymGraph& graph);
