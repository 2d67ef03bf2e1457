/*
 * Chooses the tracker for a left-button press from the current tool and the tool the program
 * returns to once that tracker ends. Most tools map straight to one tracker class. For the select
 * tool, the hit test at the press decides the gesture. For library drops, the pending file's
 * extension decides. MakeTracker sets resetTool only when a library drop finds no tracker for the
 * file, and FallbackTool is used after a tracker of a given tool has ended.
 */
#include "page/tracks/STrackFactory.h"

#include <string>

#include "imaging/Utilities.h"
#include "page/model/PnGlobal.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "page/tracks/STrackInput.h"
#include "page/tracks/STrackLibDrop.h"
#include "page/tracks/STrackPose.h"
#include "page/tracks/STrackSelect.h"

namespace page {

namespace {

// The select tool: what lies under the press decides the gesture.
std::unique_ptr<STrack> MakeSelectTracker(SDoc& doc, SView& view, platform::POINT press) {
  int handle = -1;
  // With no hit the press starts a rectangle selection; with a hit, a negative handle gives a
  // click drag, 0 to 7 STrackMagnify, 8 STrackRotate and any higher value STrackSpCtrl.
  if (view.HitTest(doc, press, handle) == nullptr) return std::make_unique<STrackRectSelect>();
  if (handle < 0) return std::make_unique<STrackClickDrag>();
  if (handle <= 7) return std::make_unique<STrackMagnify>();
  if (handle == 8) return std::make_unique<STrackRotate>();
  return std::make_unique<STrackSpCtrl>();
}

// The library drops: the kind of the pending file decides the drop.
std::unique_ptr<STrack> MakeDropTracker(int tool) {
  std::string extension;  // already in lower case
  imaging::PnUtilGetExtension(PnGlobal::Get().pendingLibPath, extension);
  // Only lower-case literals are compared, so the extension must already be in lower case; a path
  // with none matches nothing.
  if (extension == "z4e") return std::make_unique<STrackLibDropPose>(tool);
  if (extension == "z4t" || extension == "txt" || extension == "z4g" || extension == "png" || extension == "bmp" ||
      extension == "gif" || extension == "jpg")
    return std::make_unique<STrackLibDropObj>(tool);
  if (extension == "z4h") return std::make_unique<STrackLibDropHuman>(tool);
  if (extension == "z4i") return std::make_unique<STrackLibDropTool>(tool);
  // This null is what makes MakeTracker set resetTool.
  return nullptr;
}

}  // namespace

std::unique_ptr<STrack> MakeTracker(int tool, SDoc& doc, SView& view, platform::POINT press,
                                    STrackScroller* scroller, bool& resetTool) {
  // Cleared first, so every path other than a failed library drop leaves it false, including the
  // null answers for a missing scroller or an unknown tool.
  resetTool = false;
  switch (tool) {
    case kToolSelectObjects: return MakeSelectTracker(doc, view, press);
    case kToolOutputFrame: return std::make_unique<STrackEDitRect>();
    case kToolLine: return std::make_unique<STrackInputLine>();
    case kToolOval: return std::make_unique<STrackInputOval>();
    case kToolRect: return std::make_unique<STrackInputRect>();
    case kToolText: return std::make_unique<STrackInputText>();
    case kToolArrowLine: return std::make_unique<STrackInputALine>();
    case kToolPolyline: return std::make_unique<STrackInputPoly>();
    case kToolPolygon: return std::make_unique<STrackInputPolygon>();
    case kToolFreeLine: return std::make_unique<STrackInputFree>();
    case kToolFreeArea: return std::make_unique<STrackInputFreegon>();
    case kToolPanelFrame: return std::make_unique<STrackInputTrim>();
    case kToolCutOutFrame: return std::make_unique<STrackInputTrimout>();
    // Each pair shares one tracker class, which is given the tool number to tell the two apart.
    case kToolPoseRotate:
    case kToolPoseMove: return std::make_unique<STrackPoseRot>(tool);
    case kToolEyedropper:
    case kToolPaintBucket: return std::make_unique<STrackSpoitBucket>(tool);
    case kToolLibDrag:
    case kToolLibOpen:
    case kToolLibApply: {
      std::unique_ptr<STrack> drop = MakeDropTracker(tool);
      resetTool = drop == nullptr;
      return drop;
    }
    case kToolHand:
      // Without a scroller the hand tool makes no tracker, and resetTool stays false.
      if (scroller == nullptr) return nullptr;
      return std::make_unique<STrackHand>(*scroller);
    default: return nullptr;
  }
}

int FallbackTool(int tool) {
  switch (tool) {
    // These tools stay current after their tracker ends, so the next press makes the same kind of
    // tracker again.
    case kToolSelectObjects:
    case kToolFreeLine:
    case kToolFreeArea:
    case kToolPoseRotate:
    case kToolPoseMove:
    case kToolHand:
      return tool;
    // The press after an eyedropper gesture makes a STrackSpoitBucket for kToolPaintBucket; every
    // other tool, the inputs and library drops included, returns to select.
    case kToolEyedropper:
      return kToolPaintBucket;
    default:
      return kToolSelectObjects;
  }
}

}  // namespace page
