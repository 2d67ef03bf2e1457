// Library items dragged from the library bar onto the page: the drag feeds
// the library-drop gesture as a press where it enters, moves while it
// moves and the release where it drops, so the drop does what a library
// drag does (outlines of the panel frame under it, the material placed at
// the point). Only the bar's own drag is one (LibraryDragData): another
// program's drag, whatever format it names, is no request to place or
// download anything. Other drags (files) go on to the main frame, which
// takes the local files they name as any dropped file.
#include <QDragEnterEvent>

#include "app/library/LibraryDrag.h"
#include "app/view/CPennetView.h"
#include "app/window/AppLink.h"
#include "page/model/PnGlobal.h"

namespace app {

void CPennetView::dragEnterEvent(QDragEnterEvent* event) {
  const LibraryDragData* item = OwnLibraryDrag(event->mimeData());
  if (item == nullptr) return event->ignore();
  page::PnGlobal& global = page::PnGlobal::Get();
  global.pendingLibPath = item->Path();
  global.pendingLibTitle = item->Title();
  FinishTracker();
  DropTracker();
  SetTool(page::kToolLibDrag);
  const QPoint at = event->position().toPoint();
  OnLButtonDown(0, at.x(), at.y());
  event->acceptProposedAction();
}

void CPennetView::dragMoveEvent(QDragMoveEvent* event) {
  if (OwnLibraryDrag(event->mimeData()) == nullptr) return event->ignore();
  const QPoint at = event->position().toPoint();
  OnMouseMove(0, at.x(), at.y());
  event->acceptProposedAction();
}

// Leaving the page ends the gesture without a drop: the page stays as it
// was (and unmodified), the outline goes with a redraw.
void CPennetView::dragLeaveEvent(QDragLeaveEvent* event) {
  if (tracker_) {
    DropTracker();
    SetFallbackTool();
    Redraw(page::kDrawScreen);
  }
  event->accept();
}

void CPennetView::dropEvent(QDropEvent* event) {
  // While a page is being read or written no page takes a drop (nor any
  // input).
  const AppLink* app = AppLink::Get();
  if (OwnLibraryDrag(event->mimeData()) == nullptr || (app != nullptr && app->IsPageFileBusy()))
    return event->ignore();
  const QPoint at = event->position().toPoint();
  OnLButtonUp(0, at.x(), at.y());
  event->acceptProposedAction();
  activateWindow();
}

}  // namespace app
