// The rectangle-like and line inputs: press, rubber band, the Shift
// constraints, and the release that makes the shape.
#include "page/tracks/STrackInput.h"

#include <cmath>
#include <cstdlib>

#include "imaging/Geometry2D.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SComFlagDel.h"
#include "page/commands/SComInput2D.h"

namespace page {

// ---- the gesture --------------------------------------------------------------

int STrackInputRect::OnButtonDown(unsigned /*flags*/, int x, int y) {
  platform::POINT press{x, y};
  // Snapped before it is stored, so the anchor, the first rubber band and the shape's first corner
  // all lie on the grid when the page snaps.
  SnapPoint(press);
  startX = lastX = press.x;
  startY = lastY = press.y;
  // Tested at the snapped point; frameId stays -1 with no frame there and is later handed to
  // SComInput2D.
  const SObj* frame = view->HitTestPanelFrame(*doc, press);
  frameId = frame != nullptr ? frame->id : -1;
  return 0;
}

platform::POINT STrackInputRect::ConstrainOrSnap(unsigned flags, int x, int y) {
  platform::POINT point{x, y};
  // Shift wins: a constrained point is not snapped as well.
  if (flags & kTrackShift)
    ConstrainPoint(point);
  else
    SnapPoint(point);
  return point;
}

int STrackInputRect::OnMouseMove(unsigned flags, int x, int y) {
  const platform::POINT point = ConstrainOrSnap(flags, x, y);
  // Drawn from lastX, lastY, the anchor set by the press; the previous band is kept so the view
  // can invert it away.
  ReplaceRubberBand({GetRubberBandKind(), lastX, lastY, point.x, point.y});
  return 1;
}

int STrackInputRect::Run(std::unique_ptr<SCom> command) {
  // Any non-negative result becomes 0, so callers only test for a negative code.
  const int rc = doc->Execute(std::move(command));
  return rc < 0 ? rc : 0;
}

int STrackInputRect::OnButtonUp(unsigned flags, int x, int y) {
  // Cleared first, so no band is left to invert, even when nothing is made.
  lines.clear();
  const platform::POINT end = ConstrainOrSnap(flags, x, y);
  if (IsDegenerate(end)) return 1;
  SPoint corner1, corner2;
  double angle = 0.0;
  if (!GetInputGeometry(end, corner1, corner2, angle)) return 1;

  // The values the property bars set while nothing is selected.
  Prop2DVal values;
  doc->TakePropValFromRoot(values);
  auto input = std::make_unique<SComInput2D>(doc, GetInputKind(), corner1, corner2, angle, values, frameId,
                                             JoinsPanelFrame());
  // The new object's id is read through this reference after the command has run.
  const SComInput2D& made = *input;  // the stack owns it from here on
  int rc = Run(std::move(input));
  // A failure returns before CloseCommandGroup, leaving the group open.
  if (rc < 0) return rc;
  rc = MakeAfterInputCommand(made.GetCreatedId());
  if (rc < 0) return rc;
  // Closing only here makes the input and its adjustments one undo step.
  doc->CloseCommandGroup();
  return 1;
}

// ---- rectangle family -----------------------------------------------------------

bool STrackInputRect::GetInputGeometry(platform::POINT end, SPoint& corner1, SPoint& corner2, double& angle) {
  corner1 = view->ScreenToPage({startX, startY});
  corner2 = view->ScreenToPage(end);
  angle = 0.0;
  return true;
}

int STrackInputRect::MakeAfterInputCommand(int id) {
  const SForcedProps forced = GetForcedProps();
  return Run(std::make_unique<SComAfter2DForceShape>(doc, id, forced.pathFlags, forced.lineColorMode,
                                                     forced.fillColorMode));
}

// Zero width or zero height is enough: a press at (10,10) and a release at (10,40) make no
// rectangle.
bool STrackInputRect::IsDegenerate(platform::POINT end) const { return end.x == startX || end.y == startY; }

void STrackInputRect::ConstrainPoint(platform::POINT& point) {
  const double dx = point.x - lastX, dy = point.y - lastY;
  // Anchor (0,0), point (30,-10): the distance is about 31.62, divided by the square root of 2 is
  // 22.36, so d is 22 and the point becomes (22,-22).
  const int d = static_cast<int>(std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0));
  if (d == 0) return;
  point.x = lastX + (dx > 0 ? d : -d);
  point.y = lastY + (dy > 0 ? d : -d);
}

int STrackInputTrim::MakeAfterInputCommand(int id) {
  // The shape is forced first, then made a panel frame.
  const int rc = STrackInputRect::MakeAfterInputCommand(id);
  if (rc < 0) return rc;
  return Run(std::make_unique<SComAfter2DTrim>(doc, id));
}

int STrackInputTrimout::OnButtonDown(unsigned /*flags*/, int x, int y) {
  // Neither snapped nor hit-tested for a panel frame: frameId is always -1 here.
  startX = lastX = x;
  startY = lastY = y;
  frameId = -1;
  return doc->HasSelection() ? 0 : kResultCutNeedsSelection;
}

int STrackInputTrimout::MakeAfterInputCommand(int id) {
  // Each step runs only while the previous one succeeded; the first failing code is returned.
  int rc = STrackInputRect::MakeAfterInputCommand(id);
  // The frame goes before the selected shapes; then it takes them, and the
  // frame with its contents becomes one group.
  if (rc >= 0) rc = Run(std::make_unique<SComAfter2DTrimout>(doc, id));
  if (rc >= 0) rc = Run(std::make_unique<SComInsertTrim>(doc));
  if (rc >= 0) rc = Run(std::make_unique<SComGroup>(doc));
  return rc;
}

// ---- line family ----------------------------------------------------------------

bool STrackInputLine::GetInputGeometry(platform::POINT end, SPoint& corner1, SPoint& corner2, double& angle) {
  const SPoint a = view->ScreenToPage({startX, startY});
  const SPoint b = view->ScreenToPage(end);
  const SPoint centre = (a + b) * 0.5;
  // Anchor (0,0), release (6,8): the centre is (3,4) and half is 5, giving corners (-2,1.5) and
  // (8,6.5), turned by the angle of (6,8).
  const double half = a.Distance(b) / 2.0;
  corner1 = SPoint(centre.x - half, centre.y - kHalfThickness);
  corner2 = SPoint(centre.x + half, centre.y + kHalfThickness);
  angle = SPoint(1.0, 0.0).AngleTo(b - a);
  return true;
}

bool STrackInputLine::IsDegenerate(platform::POINT end) const { return end.x == startX && end.y == startY; }

void STrackInputLine::ConstrainPoint(platform::POINT& point) {
  const double dx = point.x - lastX, dy = point.y - lastY;
  const double length = std::sqrt(dx * dx + dy * dy);
  // A point on the anchor keeps its place, since it has no direction to snap.
  if (length < 1e-6) return;
  // Steps of 15 degrees: twelve to a half turn.
  const double angle = imaging::PnUtilSnapAngle(std::atan2(dy, dx), 12);
  // The cast truncates toward zero, so the constrained point can fall up to a pixel short of the
  // exact length.
  point.x = static_cast<int>(lastX + length * std::cos(angle));
  point.y = static_cast<int>(lastY + length * std::sin(angle));
}

int STrackInputALine::MakeAfterInputCommand(int id) {
  // The arrow is added only after the line's own adjustments succeeded.
  const int rc = STrackInputLine::MakeAfterInputCommand(id);
  if (rc < 0) return rc;
  return Run(std::make_unique<SComAfter2DALine>(doc, id));
}

}  // namespace page
