// The page view's menu commands that edit the page: inserting files,
// selection, panel frames, groups, order, visibility, the clipboard,
// undo, placement, alignment, the grid and the zoom; and what the property
// bars call. Each command runs as one undoable action through the page's
// command stack (RunCommands).
#include <QDialog>
#include <cmath>
#include <numbers>

#include "app/base/AppCommands.h"
#include "app/base/CommandTable.h"
#include "app/base/SystemClipboard.h"
#include "app/dialogs/CGridDialog.h"
#include "app/dialogs/CObjMoveDialog.h"
#include "app/dialogs/CSelectionMag.h"
#include "app/view/CPennetView.h"
#include "app/view/PageViewMaths.h"
#include "app/window/AppLink.h"
#include "app/window/CPennetDoc.h"
#include "imaging/FileDialogs.h"
#include "imaging/clipboard/ClipboardPictures.h"
#include "page/base/ResultCodes.h"
#include "page/base/SAlignRect.h"
#include "page/commands/SCommands.h"
#include "page/model/SDoc.h"
#include "page/stored/PropVal.h"
#include "platform/process/Hooks.h"

namespace app {

// ---- the command sequence -------------------------------------------------------

page::SDoc& CPennetView::BeginCommand() {
  // The pending library request and its apply value are cleared, so a request made before the
  // command is dropped.
  page::PnGlobal& global = page::PnGlobal::Get();
  global.pendingLibRequest = page::PnGlobal::kLibNone;
  global.pendingLibApply = 0;
  platform::SetCursor(platform::kCursorWait);
  return GetDocument().GetSDoc();
}

// A negative rc is reported (naming failedFile when one is given), and the command group left open
// is rolled back.
void CPennetView::FinishCommand(int rc, bool refreshBars, int mode, const std::string& failedFile) {
  page::SDoc& doc = GetDocument().GetSDoc();
  if (rc < 0) {
    page::ReportFileErrorCode(rc, failedFile);
    doc.RollbackOpenGroup();
  }
  // The wait cursor is set again here because some callers, such as ApplyBarValues,
  // EditShapeContent and ToggleEditPoints, never call BeginCommand.
  platform::SetCursor(platform::kCursorWait);
  Redraw(mode);
  if (refreshBars) doc.RefreshBars();
  platform::SetCursor(platform::kCursorArrow);
  emit sigCommandStateChanged();
}

int CPennetView::RunCommands(std::vector<std::unique_ptr<page::SCom>> commands, bool keepGroupOpen) {
  page::SDoc& doc = BeginCommand();
  int rc = 0;
  for (std::unique_ptr<page::SCom>& command : commands) {
    // Execute takes ownership of the command. After the first negative result the remaining
    // commands are never executed and are destroyed with the vector.
    rc = doc.Execute(std::move(command));
    if (rc < 0) break;
  }
  // Selections join the next undo step, as the trackers' clicks do.
  if (rc >= 0 && !keepGroupOpen) doc.CloseCommandGroup();
  // After a failure the group is still open here, so FinishCommand can roll it back.
  FinishCommand(rc, true, page::kDrawScreen);
  return rc;
}

int CPennetView::RunCommand(std::unique_ptr<page::SCom> command, bool keepGroupOpen) {
  std::vector<std::unique_ptr<page::SCom>> commands;
  commands.push_back(std::move(command));
  // A single command is wrapped in a one-element vector so it takes the same path as a sequence.
  return RunCommands(std::move(commands), keepGroupOpen);
}

// ---- what the bars and the gestures call ------------------------------------------

// A held page takes no value from the bars (AppLink::IsPageHeld).
bool CPennetView::RefusesBars() const {
  const AppLink* app = AppLink::Get();
  // Without an application, or for a page that is not held, the bar values are accepted. A held
  // page is reported to the user and its values are refused.
  if (app == nullptr || !app->IsPageHeld(GetDocument())) return false;
  app->SayPageHeld(GetDocument());
  return true;
}

void CPennetView::ApplyBarValues(std::span<page::PropVal* const> values, int newCommand, int mode) {
  if (RefusesBars()) return;
  page::SDoc& doc = GetDocument().GetSDoc();
  // A slider drag changes its own last command instead of stacking one per
  // step.
  auto* last = dynamic_cast<page::SComSetProp*>(doc.LastGroupCommand());
  // The in-place path needs newCommand 0 and needs the document's last group command to be the
  // very command this view made on its previous bar change. So repeated calls with newCommand 0
  // keep editing that one command.
  if (newCommand == 0 && last != nullptr && last == lastBarCommand_) {
    // Replacing a value in place takes exactly one value; any other count stops the program.
    if (values.size() != 1) page::PnGlobal::FatalError("PennetView", 430);
    const int rc = last->ReplaceValue(*values[0]);
    // The command stack is told that the command changed in place. The group is not closed again,
    // and the bars are not refreshed.
    doc.Commands().NoteChangedInPlace(last);
    FinishCommand(rc, false, mode);
    return;
  }
  int rc = 0;
  page::SCom* made = nullptr;
  for (page::PropVal* value : values) {
    std::unique_ptr<page::SCom> command;
    // With a selection, each value becomes a property change on the selected objects; without one,
    // it becomes an SComSetPropBar.
    if (doc.HasSelection())
      command = std::make_unique<page::SComSetProp>(&doc, *value);
    else
      command = std::make_unique<page::SComSetPropBar>(&doc, *value);
    made = command.get();
    rc = doc.Execute(std::move(command));
    if (rc < 0) {
      made = nullptr;  // a failed command is gone
      break;
    }
  }
  if (rc >= 0) doc.CloseCommandGroup();
  // lastBarCommand_ keeps the last command executed, or null after a failure; it is the one a
  // following call with newCommand 0 may replace.
  lastBarCommand_ = made;
  FinishCommand(rc, true, mode);
}

void CPennetView::RunOnFirstSelected(page::CalcVal& calc) {
  if (RefusesBars()) return;
  const page::SDoc& doc = GetDocument().GetSDoc();
  // The calculation runs on the object whose id GetSelectedId(false) answers, and not at all when
  // no object has that id.
  if (page::SObj* object = doc.FindObjectById(doc.GetSelectedId(false))) calc.Run(*object);
}

void CPennetView::EditShapeContent(int objectId, int, int) {
  page::SDoc& doc = GetDocument().GetSDoc();
  page::SObj* object = doc.FindObjectById(objectId);
  // Objects without an edit dialog are left alone; the click position is not used.
  if (object == nullptr || !doc.HasEditDialogOf(objectId)) return;
  // The 3D shape's dialog only measures; it changes nothing to undo.
  if (object->fig->GetTypeId() == page::kFig3D) {
    dialogs_->EditShape(*object, this, [this] { Redraw(page::kDrawScreen); });
    return;
  }
  // The shape's properties are saved before and after the dialog, and the pair is executed as one
  // command whatever the dialog answered.
  std::unique_ptr<page::SFIGSpProp> before = doc.SaveSpPropOf(objectId);
  const int answer = dialogs_->EditShape(*object, this, [this] { Redraw(page::kDrawScreen); });
  std::unique_ptr<page::SFIGSpProp> after = doc.SaveSpPropOf(objectId);
  const int rc = doc.Execute(std::make_unique<page::SComChangeSpProp>(&doc, objectId, std::move(before), std::move(after)));
  if (rc >= 0) doc.CloseCommandGroup();
  // FinishCommand gets rc when the dialog was accepted or the command failed, and 0 otherwise, so
  // a cancelled dialog reports nothing.
  FinishCommand(answer == QDialog::Accepted || rc < 0 ? rc : 0, true, page::kDrawScreen);
}

void CPennetView::ToggleEditPoints(int objectId) {
  page::SDoc& doc = GetDocument().GetSDoc();
  // Objects whose points cannot be edited are ignored without starting a command.
  if (!doc.CanEditPointsOf(objectId)) return;
  const int rc = doc.Execute(std::make_unique<page::SComFlagEditPoints>(&doc, objectId));
  if (rc >= 0) doc.CloseCommandGroup();
  FinishCommand(rc, true, page::kDrawScreen);
}

void CPennetView::MoveSelectionByKey(int dx, int dy) {
  page::SDoc& doc = GetDocument().GetSDoc();
  // Without a selection a key move does nothing. Otherwise each move is its own closed undo step.
  if (!doc.HasSelection()) return;
  RunCommand(std::make_unique<page::SComMoveObj>(&doc, dx, dy, false));
}

// ---- inserting files ----------------------------------------------------------------

int CPennetView::InsertFile(const std::string& path) {
  page::SDoc& doc = BeginCommand();
  std::unique_ptr<page::SCom> command;
  // The command is built for the view centre. A failure to build it is reported through
  // FinishCommand and returned.
  const int rc = page::MakeInsertFileCommand(doc, path, GetViewCentre(), -1, command);
  if (rc < 0) {
    FinishCommand(rc, true, page::kDrawScreen);
    return rc;
  }
  const int inserted = RunCommand(std::move(command));
  // Success answers 1, not the command's own result.
  return inserted < 0 ? inserted : 1;
}

namespace {

// Filter and default-extension strings of the insert dialogs.
struct InsertDialogStrings {
  int filter;
  int extension;
};

// Each insert command has its own pair of string ids; any other id, including ID_INSERT_PAGE,
// takes the last pair.
InsertDialogStrings InsertStringsOf(int id) {
  switch (id) {
    case ID_INSERT_PICTURE: return {173, 272};
    case ID_INSERT_3D: return {178, 271};
    case ID_INSERT_TEXT: return {179, 273};
    default: return {201, 271};
  }
}

// Each insert kind maps to its own input command at the given point; any other id makes an
// SComInpPn.
std::unique_ptr<page::SCom> MakeInsertCommand(int id, page::SDoc& doc, const std::string& path, page::SPoint at) {
  switch (id) {
    case ID_INSERT_PICTURE: return std::make_unique<page::SComInpPic>(&doc, path, at, -1);
    case ID_INSERT_3D: return std::make_unique<page::SComInp3D>(&doc, path, at, -1);
    case ID_INSERT_TEXT: return std::make_unique<page::SComInpText>(&doc, path, at, -1);
    default: return std::make_unique<page::SComInpPn>(&doc, path, at, -1);
  }
}

}  // namespace

int CPennetView::InsertByDialog(int id) {
  page::SDoc& doc = BeginCommand();
  const InsertDialogStrings strings = InsertStringsOf(id);
  std::string path;
  // A cancelled file dialog still finishes with 0, so the cursor and the bars are restored.
  if (!imaging::PnUtilOpenFileDialog(strings.filter, strings.extension, path)) {
    FinishCommand(0, true, page::kDrawScreen);
    return 0;
  }
  return RunCommand(MakeInsertCommand(id, doc, path, GetViewCentre()));
}

// ---- undo, placement, alignment, grid -----------------------------------------------

// Not while a gesture runs: its tracker updates commands of the open group
// in place, which undo would take away under it.
void CPennetView::RunUndoRedo(bool redo) {
  // A running tracker refuses undo and redo before BeginCommand, so the cursor is not changed
  // either.
  if (tracker_) return;
  page::SDoc& doc = BeginCommand();
  const int rc = redo ? doc.Commands().RedoGroup() : doc.Commands().UndoGroup();
  FinishCommand(rc, true, page::kDrawScreen);
}

// One object: its placement in whole numbers. Several: a factor about the
// centre of their centres.
void CPennetView::RunSizeAndPosition() {
  page::SDoc& doc = BeginCommand();
  const int id = doc.GetSelectedId(true);
  if (id >= 0) {
    page::PropSCVal placement;
    doc.TakePropValFromObject(placement, id);
    CObjMoveDialog dialog(this);
    dialog.width = dialog.baseWidth = static_cast<int>(placement.width);
    dialog.height = dialog.baseHeight = static_cast<int>(placement.height);
    dialog.centreX = static_cast<int>(placement.x);
    dialog.centreY = static_cast<int>(placement.y);
    // The angle is kept in radians and shown in whole degrees, so 0.5 rad shows as 28.
    dialog.angle = static_cast<int>(placement.angle * 180.0 / std::numbers::pi);
    // The shown values are kept so the dialog's results can be compared with them, field by field.
    const int shown[] = {dialog.width, dialog.height, dialog.centreX, dialog.centreY, dialog.angle};
    if (dialogs_->Run(dialog) == QDialog::Accepted) {
      // The dialog shows whole numbers: a field left as shown keeps its
      // exact value, so OK alone changes nothing.
      const auto take = [](double& value, int now, int before, double typed) {
        if (now != before) value = typed;
      };
      take(placement.width, dialog.width, shown[0], dialog.width);
      take(placement.height, dialog.height, shown[1], dialog.height);
      take(placement.x, dialog.centreX, shown[2], dialog.centreX);
      take(placement.y, dialog.centreY, shown[3], dialog.centreY);
      // A changed angle is converted back to radians: 90 typed gives about 1.5708.
      take(placement.angle, dialog.angle, shown[4], dialog.angle * std::numbers::pi / 180.0);
      RunCommand(std::make_unique<page::SComSetPropObj>(&doc, placement, id));
      return;
    }
  } else {
    CSelectionMag dialog(this);
    page::SPoint c;
    // The factor scales about the selection centre. With factor 2, the command maps the point 100
    // right and 100 below the centre to 200 right and 200 below. Nothing runs when the dialog is
    // cancelled or the selection has no centre.
    if (dialogs_->Run(dialog) == QDialog::Accepted && doc.GetSelectionCentre(c)) {
      const double f = dialog.factor;
      RunCommand(std::make_unique<page::SComMagObj>(&doc, -1, c, page::SPoint{c.x + 100, c.y + 100},
                                                    page::SPoint{c.x + 100 * f, c.y + 100 * f}, 0));
      return;
    }
  }
  // Paths that ran no command still finish, so the cursor and the bars are restored.
  FinishCommand(0, true, page::kDrawScreen);
}

void CPennetView::RunAlign(int id) {
  page::SDoc& doc = BeginCommand();
  std::unique_ptr<page::SAlignRect> calc;
  switch (id) {
    case ID_ALIGN_TOP: calc = std::make_unique<page::SAlignUp>(); break;
    case ID_ALIGN_MIDDLE: calc = std::make_unique<page::SAlignUD>(); break;
    case ID_ALIGN_BOTTOM: calc = std::make_unique<page::SAlignDown>(); break;
    case ID_ALIGN_RIGHT: calc = std::make_unique<page::SAlignR>(); break;
    case ID_ALIGN_CENTRE: calc = std::make_unique<page::SAlignLR>(); break;
    case ID_ALIGN_LEFT: calc = std::make_unique<page::SAlignL>(); break;
    case ID_SPACE_CENTRES_VERTICAL: calc = std::make_unique<page::SAlignUDDist>(); break;
    case ID_SPACE_CENTRES_HORIZONTAL: calc = std::make_unique<page::SAlignLRDist>(); break;
    case ID_SPACE_GAPS_VERTICAL: calc = std::make_unique<page::SAlignUDGap>(); break;
    case ID_SPACE_GAPS_HORIZONTAL: calc = std::make_unique<page::SAlignLRGap>(); break;
    // The two size alignments use SComAlignSize. Any id not listed above makes the widths equal.
    case ID_SAME_HEIGHT: RunCommand(std::make_unique<page::SComAlignSize>(&doc, std::make_unique<page::SAlignHeight>())); return;
    default: RunCommand(std::make_unique<page::SComAlignSize>(&doc, std::make_unique<page::SAlignWidth>())); return;
  }
  RunCommand(std::make_unique<page::SComAlignPosition>(&doc, std::move(calc)));
}

void CPennetView::RunGridSettings() {
  page::SDoc& doc = BeginCommand();
  CGridDialog dialog(this);
  dialog.spacing = doc.grid.spacing;
  dialog.divisions = doc.grid.divisions;
  dialog.lineColor = doc.grid.lineColor;
  // Cancelling restores the arrow cursor directly, without FinishCommand, so nothing is redrawn.
  if (dialogs_->Run(dialog) != QDialog::Accepted) {
    platform::SetCursor(platform::kCursorArrow);
    return;
  }
  // The whole grid is copied, so the show and snap settings, which the dialog does not edit, keep
  // their values.
  page::SGridInfo grid = doc.grid;
  grid.spacing = dialog.spacing;
  grid.divisions = dialog.divisions;
  grid.lineColor = dialog.lineColor;
  RunCommand(std::make_unique<page::SComSetGrid>(&doc, grid));
}

void CPennetView::ToggleGrid(bool snap) {
  page::SDoc& doc = BeginCommand();
  // The show and snap toggles also go through SComSetGrid, so they take part in undo like any
  // other command.
  page::SGridInfo grid = doc.grid;
  if (snap)
    grid.snapToGrid = !grid.snapToGrid;
  else
    grid.showGrid = !grid.showGrid;
  RunCommand(std::make_unique<page::SComSetGrid>(&doc, grid));
}

// ---- the command table -----------------------------------------------------------------

namespace {

// Zero marks ids that are not fixed-zoom commands; callers test zoom > 0.
int ZoomOfCommand(int id) {
  switch (id) {
    case ID_ZOOM_400: return 400;
    case ID_ZOOM_300: return 300;
    case ID_ZOOM_200: return 200;
    case ID_ZOOM_150: return 150;
    case ID_ZOOM_100: return 100;
    case ID_ZOOM_75: return 75;
    case ID_ZOOM_50: return 50;
    case ID_ZOOM_25: return 25;
    default: return 0;
  }
}

// -1 marks ids that are not copy-format commands, since 0 is itself a valid format.
int CopyFormatOfCommand(int id) {
  switch (id) {
    case ID_COPY_FORMAT_AUTO: return 0;
    case ID_COPY_FORMAT_METAFILE: return 1;
    case ID_COPY_FORMAT_PNG: return 2;
    case ID_COPY_FORMAT_BITMAP: return 3;
    default: return -1;
  }
}

// The align commands form the id range from ID_ALIGN_TOP to ID_SAME_WIDTH, with one id inside it
// left out.
bool IsAlignCommand(int id) { return (id >= ID_ALIGN_TOP && id <= ID_SAME_WIDTH) && id != 32992; }

int CountSelected(const page::SDoc& doc) {
  int count = 0;
  // Only selected objects that are not groups are counted.
  for (const auto& object : doc.Objects()) count += object->IsSelected() && (object->flags & page::kObjGroup) == 0;
  return count;
}

}  // namespace

bool CPennetView::OnCommand(int id) {
  page::SDoc& doc = GetDocument().GetSDoc();
  // Every page command goes through this helper. Select all and select none pass true, so the
  // group stays open and the selection joins the next undo step.
  const auto run = [this](std::unique_ptr<page::SCom> command, bool keepOpen = false) {
    RunCommand(std::move(command), keepOpen);
  };
  // Zooms, copy formats and alignments are tested through their helpers before the switch.
  if (const int zoom = ZoomOfCommand(id); zoom > 0) {
    SetZoom(zoom);
    return true;
  }
  if (const int format = CopyFormatOfCommand(id); format >= 0) {
    if (format == kCopyFormatMetafile) return true;  // greyed out: there is none here
    // Without preferences the choice is dropped, but the command states are still refreshed.
    if (page::PnGlobal::Get().prefs) page::PnGlobal::Get().prefs->mCopyPictFlag = format;
    emit sigCommandStateChanged();
    return true;
  }
  if (IsAlignCommand(id)) {
    RunAlign(id);
    return true;
  }
  switch (id) {
    case ID_INSERT_PICTURE:
    case ID_INSERT_3D:
    case ID_INSERT_TEXT:
    case ID_INSERT_PAGE: InsertByDialog(id); break;
    case ID_SELECT_ALL: run(std::make_unique<page::SComSelectAll>(&doc, true), true); break;
    case ID_SELECT_NONE: run(std::make_unique<page::SComSelectAll>(&doc, false), true); break;
    case ID_SELECT_PICTURES: run(std::make_unique<page::SComSelectType>(&doc, 1)); break;
    case ID_SELECT_2D: run(std::make_unique<page::SComSelectType>(&doc, 3)); break;
    case ID_SELECT_3D: run(std::make_unique<page::SComSelectType>(&doc, 7)); break;
    case ID_SELECT_TEXTS: run(std::make_unique<page::SComSelectType>(&doc, 8)); break;
    case ID_SELECT_FRAME_CONTENTS: run(std::make_unique<page::SComSelectTrim>(&doc, 1)); break;
    case ID_SELECT_FRAMES_OF_SELECTION: run(std::make_unique<page::SComSelectTrim>(&doc, 0)); break;
    case ID_FRAME_SET: run(std::make_unique<page::SComSetTrim>(&doc, true)); break;
    case ID_FRAME_RELEASE: run(std::make_unique<page::SComSetTrim>(&doc, false)); break;
    case ID_FRAME_VOID: run(std::make_unique<page::SComVoidTrim>(&doc, true)); break;
    case ID_FRAME_INSERT: {
      int code = 0;
      doc.FindTargetFrame(code);
      // A negative code from FindTargetFrame is reported and rolled back through BeginCommand and
      // FinishCommand, and no insert command runs.
      if (code < 0) {
        BeginCommand();
        FinishCommand(code, true, page::kDrawScreen);
      } else {
        run(std::make_unique<page::SComInsertTrim>(&doc));
      }
      break;
    }
    case ID_FRAME_TAKE_OUT: run(std::make_unique<page::SComDelFromTrim>(&doc)); break;
    case ID_GROUP: run(std::make_unique<page::SComGroup>(&doc)); break;
    case ID_UNGROUP: run(std::make_unique<page::SComUnGroup>(&doc)); break;
    case ID_TO_FRONT: run(std::make_unique<page::SComFront>(&doc, true)); break;
    case ID_TO_BACK: run(std::make_unique<page::SComFront>(&doc, false)); break;
    case ID_HIDE: run(std::make_unique<page::SComHideObj>(&doc)); break;
    case ID_SHOW_ALL: run(std::make_unique<page::SComShowAll>(&doc)); break;
    // Copying objects empties the system clipboard, so the next paste takes
    // them and not an older picture.
    case ID_EDIT_COPY:
      EmptySystemClipboard();
      run(std::make_unique<page::SComCopy>(&doc));
      break;
    case ID_EDIT_CUT:
      EmptySystemClipboard();
      run(std::make_unique<page::SComCut>(&doc, 0));
      break;
    // Delete uses the cut command with 1 and leaves the system clipboard alone.
    case ID_EDIT_DELETE: run(std::make_unique<page::SComCut>(&doc, 1)); break;
    case ID_EDIT_PASTE:
      // An image on the system clipboard is pasted as a picture at the view centre; otherwise
      // SComPaste runs.
      if (imaging::CanPasteImage())
        run(std::make_unique<page::SComInpPaste>(&doc, GetViewCentre(), -1));
      else
        run(std::make_unique<page::SComPaste>(&doc));
      break;
    case ID_EDIT_UNDO: RunUndoRedo(false); break;
    case ID_EDIT_REDO: RunUndoRedo(true); break;
    case ID_SIZE_AND_POSITION: RunSizeAndPosition(); break;
    case ID_EDIT_CONTENT: {
      const int only = doc.GetSelectedId(true);
      if (only >= 0 && doc.HasEditDialogOf(only)) EditShapeContent(only, 0, 0);
      break;
    }
    case ID_EDIT_POINTS: ToggleEditPoints(doc.GetSelectedId(true)); break;
    case ID_GRID_SETTINGS: RunGridSettings(); break;
    case ID_GRID_SHOW: ToggleGrid(false); break;
    case ID_GRID_SNAP: ToggleGrid(true); break;
    // Zoom in and zoom out step from the current zoom through ZoomInStep and ZoomOutStep.
    case ID_ZOOM_IN: SetZoom(ZoomInStep(GetZoom())); break;
    case ID_ZOOM_OUT: SetZoom(ZoomOutStep(GetZoom())); break;
    // RunConvertToPicture takes 0 to convert, 1 to compose and 2 to mirror.
    case ID_MIRROR: RunConvertToPicture(2); break;
    case ID_CONVERT_TO_PICTURE: RunConvertToPicture(0); break;
    case ID_COMPOSE_PICTURE: RunConvertToPicture(1); break;
    case ID_COPY_PICTURE: RunCopyPicture(); break;
    case ID_SAVE_PICTURE: RunSavePicture(); break;
    case ID_OUTPUT_SIZE: RunOutputSize(); break;
    case ID_FILE_PROPERTIES: RunFileProperties(); break;
    case ID_EXPORT_SCENE: RunExportScene(); break;
    case ID_ANIMATED_GIF: RunAnimatedGif(); break;
    // Unknown ids answer false, and the view does nothing with them.
    default: return false;
  }
  return true;
}

// The states of the commands whose rows say the view answers.
bool CPennetView::GetEditCommandState(int id, CommandState& state) {
  const page::SDoc& doc = GetDocument().GetSDoc();
  const int only = doc.GetSelectedId(true);
  switch (id) {
    case ID_FRAME_SET: state.enabled = doc.QueryFrames(2); return true;
    case ID_FRAME_RELEASE:
    case ID_FRAME_VOID:
    case ID_FRAME_INSERT: state.enabled = doc.QueryFrames(1); return true;
    case ID_FRAME_TAKE_OUT: state.enabled = doc.HasSelectedWithUnselectedParent(); return true;
    case ID_GROUP: state.enabled = doc.CanGroupSelection(); return true;
    case ID_UNGROUP: state.enabled = doc.HasSelectedGroup(); return true;
    case ID_EDIT_PASTE:
      state.enabled = page::PnGlobal::Get().GetCopyBufferCount() > 0 || imaging::CanPasteImage();
      return true;
    // Undo and redo are disabled while a tracker runs, in line with RunUndoRedo's refusal.
    case ID_EDIT_UNDO: state.enabled = !tracker_ && doc.Commands().CanUndo(); return true;
    case ID_EDIT_REDO: state.enabled = !tracker_ && doc.Commands().CanRedo(); return true;
    case ID_EDIT_CONTENT: state.enabled = only >= 0 && doc.HasEditDialogOf(only); return true;
    case ID_EDIT_POINTS: state.enabled = only >= 0 && doc.CanEditPointsOf(only); return true;
    case ID_CONVERT_TO_PICTURE: state.enabled = doc.CanConvertSelectionToPicture(); return true;
    // Composing needs at least two selected objects that are not groups.
    case ID_COMPOSE_PICTURE: state.enabled = CountSelected(doc) >= 2; return true;
    case ID_EXPORT_SCENE: state.enabled = only >= 0 && doc.CanExportSceneOf(only); return true;
    default: return false;
  }
}

// What the command's row says of its state (base/CommandTable.cpp); the
// view answers the rest.
bool CPennetView::GetCommandState(int id, CommandState& state) {
  // The state starts enabled and unchecked. Ids with no row, or with a row outside the page scope,
  // answer false.
  state = CommandState{true, false};
  const CommandRow* row = FindCommand(id);
  if (row == nullptr || row->scope != CommandScope::kPage) return false;
  const page::SDoc& doc = GetDocument().GetSDoc();
  switch (row->state) {
    case StateRule::kAlways: return true;
    case StateRule::kHasObjects: state.enabled = doc.HasObjects(); return true;
    case StateRule::kHasSelection: state.enabled = doc.HasSelection(); return true;
    // Only rows marked kAsksView go on to the checks below; any other rule answers false.
    case StateRule::kAsksView: break;
    default: return false;
  }
  if (const int zoom = ZoomOfCommand(id); zoom > 0) {
    state.checked = GetZoom() == zoom;
    return true;
  }
  if (const int format = CopyFormatOfCommand(id); format >= 0) {
    const page::AppPrefs* prefs = page::PnGlobal::Get().prefs.get();
    state.enabled = format != kCopyFormatMetafile;
    // Without preferences the stored value 0 is used, and the check mark follows the format
    // CopyFormatInUse derives from it.
    state.checked = CopyFormatInUse(prefs != nullptr ? prefs->mCopyPictFlag : 0) == format;
    return true;
  }
  if (IsAlignCommand(id)) {
    state.enabled = doc.CanAlignSelection();
    return true;
  }
  switch (id) {
    case ID_GRID_SHOW: state.checked = doc.grid.showGrid; return true;
    case ID_GRID_SNAP: state.checked = doc.grid.snapToGrid; return true;
    // Zoom in is enabled below 400 and zoom out above 25.
    case ID_ZOOM_IN: state.enabled = GetZoom() < 400; return true;
    case ID_ZOOM_OUT: state.enabled = GetZoom() > 25; return true;
    // Ids not handled above fall to GetEditCommandState, whose false means the view has no state
    // for them.
    default: return GetEditCommandState(id, state);
  }
}

}  // namespace app
