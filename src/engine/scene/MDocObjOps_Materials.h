#pragma once
// MDocObj's material commands: face colours by mesh and face index,
// expression textures, texture indices and the current material, and the
// view's picture projected onto meshes as a texture.
// Member declarations: MDocObj.h includes this file inside its class, and
// nothing else includes it.

  // ---- face colours: MDocObj_FaceColour.cpp -----------------------------------------
  // Position among all meshes of the scene; -1 when absent.
  int GetMeshIndex(MObject* mesh);
  // The mesh at that position; null outside the list.
  MMeshObj* GetMeshAt(int index);
  // Recolours the face's material, or a figure face's expression textures;
  // false (nothing changed) for indexes that name no face or a colour that
  // cannot be read.
  bool SetFaceColour(int meshIndex, int faceIndex, std::uint32_t colour, std::uint32_t& old);
  bool GetFaceColour(MMeshObj* mesh, MFace* face, std::uint32_t& colour);
  // Reads (or with `set` writes) the single colour of the face morph's
  // expression textures; false when the face has none.
  bool AccessFaceTextureColour(MMeshObj* mesh, MFace* face, std::uint32_t& colour, bool set);
  bool HasTransparentShader();
  void AvoidKeyGreenShaders();
  // The line style of every mesh of the selected objects, kept for undo.
  void SetSelectedMeshLineStyle(int value);
  // Whether a textured material is on the selected faces (of the meshes
  // holding selected vertices) or on any face of the selected objects.
  bool HasTexturedSelection();
  // The engine's texture file table emptied.
  void ClearTextureSlots();
  // A textured material takes the texture index of an equal one in the
  // list (which is answered), or is appended with the next index (null).
  MShader* RegisterTexturedShader(MShader* shader, PtrArray& list);
  // While texture files are being written: every distinct textured material
  // of the meshes, their morphs and the morph targets gets an index, and the
  // table one unwritten entry per index.
  void AssignTextureIndices();
  // The engine's current material as a material record; -1 (with a beep)
  // without one.
  int WriteCurrentMaterial(QFile& file);
  // The current material replaced by a record read from the file; -1 (with
  // a beep) without a current material, or when the record is damaged
  // (the current material is then left as it was).
  int ReadCurrentMaterial(QFile& file);

  // ---- the view's picture as a texture: MDocObj_Projection.cpp ---------------------------
  // The meshes holding selected vertices (their selected faces), else the
  // selected objects' meshes (all faces), or with `facing` the faces turned
  // to the view, get a new material with the picture and texture
  // coordinates from where their corners fall on it. The picture stands on
  // the floor grid as wide or as tall as the grid; only a view along Z
  // projects. Figures among the meshes take their rest state first.
  void ProjectViewPicture(PictureView& view, int facing);
