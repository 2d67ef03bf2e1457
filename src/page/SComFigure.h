#pragma once
// Commands on the 3D figures of the page: pose drags, pose and animation
// files, props and persons from the library, and part colours. The figures
// are reached through the page (SDoc_Apply.cpp) and the 3D side. Each
// tells whether it changed the page by what the page file keeps of the
// objects it worked on (StoredBytesOf), before and after.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "page/FigureFacade.h"
#include "page/SCom.h"
#include "page/SDoc.h"

namespace page {

// A pose drag that already happened: Redo and Undo put the states after
// and before back. `storedBefore`, what the page file kept of the object
// before the drag, tells Do whether the drag changed it; without it the
// drag counts as a change.
class SComChangeAnim : public SCom {
 public:
  SComChangeAnim(SDoc* doc, int id, int part, std::unique_ptr<SAnimStates> before,
                 std::unique_ptr<SAnimStates> after, std::optional<std::string> storedBefore = std::nullopt)
      : SCom(doc),
        id_(id),
        part_(part),
        before_(std::move(before)),
        after_(std::move(after)),
        storedBefore_(std::move(storedBefore)) {}
  int Do() override;
  int Redo() override;
  int Undo() override;
  bool ChangesPage() const override { return changed_; }

 private:
  int id_;
  int part_;
  std::unique_ptr<SAnimStates> before_;
  std::unique_ptr<SAnimStates> after_;
  std::optional<std::string> storedBefore_;
  bool changed_ = true;
};

// A pose or animation file applied to a figure (id -1, part -1: to the
// figures of the selection).
class SComApplyAnim : public SCom {
 public:
  SComApplyAnim(SDoc* doc, std::string path, int id, int part)
      : SCom(doc), path_(std::move(path)), id_(id), part_(part) {}
  int Do() override;
  int Redo() override;
  int Undo() override;
  // The same pose again changes nothing.
  bool ChangesPage() const override { return changed_; }

 private:
  std::string path_;
  int id_;
  int part_;
  std::vector<std::unique_ptr<SAnimStates>> saved_;
  bool changed_ = true;
};

// A prop, tool or person file applied to a figure (id -1, part -1: to the
// figures of the selection). The files the figures save of what they
// replace are deleted with the command.
class SComApplyTool : public SCom {
 public:
  SComApplyTool(SDoc* doc, std::string path, int id, int part)
      : SCom(doc), path_(std::move(path)), id_(id), part_(part) {}
  ~SComApplyTool() override;
  int Do() override;
  int Redo() override;
  int Undo() override;
  bool ChangesPage() const override { return changed_; }

 private:
  void DeleteSavedFiles();
  std::string path_;
  int id_;
  int part_;
  std::vector<std::string> savedFiles_;
  bool changed_ = true;
};

// The paint bucket on a figure part. The scene is copied as stored
// before and after the paint, and Undo and Redo read the copies back: a
// colour passes as 8 bits while a material keeps its colour to the last
// bit, and the expression textures of a face are not of one colour until
// they are painted. A shape without scene copies (a stand-in) swaps the
// part's colour with the kept one instead.
class SComChangeCol : public SCom {
 public:
  SComChangeCol(SDoc* doc, int id, int objectIndex, int face, platform::COLORREF colour)
      : SCom(doc), id_(id), objectIndex_(objectIndex), face_(face), colour_(colour) {}
  ~SComChangeCol() override;
  int Do() override;
  int Redo() override;
  int Undo() override;
  // Painting a part in the colour it has changes nothing.
  bool ChangesPage() const override { return changed_; }

 private:
  int Swap();
  // Reads the copy back; nothing to do when the paint changed nothing.
  int PutBack(const std::string& copy);
  void DeleteCopies();
  int id_;
  int objectIndex_;
  int face_;
  platform::COLORREF colour_;
  bool copies_ = false;  // Undo and Redo read the copies back
  std::string before_;
  std::string after_;
  bool changed_ = true;
};

}  // namespace page
