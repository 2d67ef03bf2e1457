#pragma once
// The page view's tools by number: the bars and menus choose one, the
// tracker factory makes the tracker a press of it starts, and the shapes
// that react to a tool (a figure's pose drags) ask which it is.

namespace page {

// Tool numbers of the page view.
enum ToolNumber : int {
  kToolSelectObjects = 0,
  kToolOutputFrame = 1,
  kToolLine = 2,
  kToolOval = 3,
  kToolRect = 4,
  kToolText = 5,
  kToolArrowLine = 6,
  kToolPolyline = 7,
  kToolPolygon = 8,
  kToolFreeLine = 9,
  kToolFreeArea = 10,
  kToolPanelFrame = 11,
  kToolCutOutFrame = 12,
  kToolPoseRotate = 13,
  kToolPoseMove = 14,
  kToolEyedropper = 15,
  kToolPaintBucket = 16,
  kToolLibDrag = 100,
  kToolLibOpen = 101,
  kToolHand = 102,
  kToolLibApply = 103,
};

}  // namespace page
