/*
 * Picks the cursor for the current tool from a CursorSituation. Holding space overrides every tool
 * with the hand. Tool 0 chooses by the handle hit, and tools 13 and 14 defer to the pose code once
 * an object is hit.
 */
#include "app/view/ToolCursors.h"

#include "page/tracks/STrackPose.h"
#include "platform/process/Hooks.h"

namespace app {

int ToolCursorId(const CursorSituation& at) {
  if (at.spaceHeld) return kCursorHand;
  switch (at.tool) {
    case 0:
      if (!at.objectHit) return platform::kCursorArrow;
      if (at.handle < 0) return platform::kCursorSizeAll;
      if (at.handle <= 3) return kCursorSizeCorner;
      if (at.handle <= 7) return kCursorSizeSide;
      // Handles 0 to 3 are corners, 4 to 7 are sides, 8 rotates, and any higher handle shows the
      // special cursor.
      return at.handle == 8 ? kCursorRotate : kCursorSpecial;
    case 1:
    case 12: return kCursorOutputFrame;
    case 9:
    case 10: return kCursorFreeHand;
    case 13:
    case 14:
      if (!at.objectHit) return at.tool == 13 ? kCursorRotate : kCursorSpecial;
      return page::PoseCursorId(at.tool, at.poseCode);
    case 15: return kCursorEyedropper;
    case 16: return kCursorBucket;
    default: return at.tool >= 2 && at.tool <= 11 ? static_cast<int>(kCursorDraw) : platform::kCursorArrow;
  }
}

}  // namespace app
