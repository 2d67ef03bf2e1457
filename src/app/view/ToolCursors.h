#pragma once
// The cursor each tool of the page view shows when no gesture runs, by what
// lies under the pointer; the resource cursors of the view.

namespace app {

// What lies under the pointer, for the cursor of a tool.
struct CursorSituation {
  int tool = 0;
  bool spaceHeld = false;
  bool objectHit = false;  // tools 0, 13, 14
  int handle = -1;         // tool 0: the handle hit, -1 the body
  int poseCode = 0;        // tools 13, 14: the pose handle under the point
};

// The cursor id (platform cursor code or resource cursor) of a tool when no
// gesture runs.
int ToolCursorId(const CursorSituation& at);

// Resource cursors of the view.
enum ViewCursor : int {
  kCursorHand = 374,
  kCursorSizeCorner = 287,
  kCursorSizeSide = 291,
  kCursorRotate = 286,
  kCursorSpecial = 250,
  kCursorOutputFrame = 2020,
  kCursorFreeHand = 165,
  kCursorDraw = 164,
  kCursorEyedropper = 167,
  kCursorBucket = 1081,
};

}  // namespace app
