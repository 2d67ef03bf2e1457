/*
 * Runs the page view's life, drawing, scrolling, zoom, input translation and context menu. Redraw
 * and DrawPage draw the page through the renderer into its back buffer, then copy all of it, or
 * only the rows drawn afresh, into screen_, which paintEvent copies to the widget; ShowLines
 * inverts tracker and hover lines directly onto screen_. The scroll bars' values are the scroll
 * position the renderer draws from, so LayOutScrollBars and UpdateScrollSizes must run before a
 * drawing after a zoom or page-size change. Nothing is drawn until OnInitialUpdate sets
 * initialised_, and while the application writes a page, DrawPage queues a single redraw instead
 * of drawing. Qt mouse and key events become plain events with track flags for the gesture
 * handlers.
 */
#include "app/view/CPennetView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <cstring>
#include <new>
#include <utility>

#include "app/base/AppCommands.h"
#include "app/base/ImageView.h"
#include "app/dialogs/CAnimShowDialog.h"
#include "app/dialogs/CConvToPicDialog.h"
#include "app/dialogs/CGridDialog.h"
#include "app/dialogs/CHintDialog.h"
#include "app/dialogs/CImageSizeDialog.h"
#include "app/dialogs/CObjMoveDialog.h"
#include "app/dialogs/CSelectionMag.h"
#include "app/dialogs/CThumbDialog.h"
#include "app/dialogs/SFig3DDialog.h"
#include "app/dialogs/SFigTextDlg.h"
#include "app/view/PageViewMaths.h"
#include "app/window/AppLink.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSMainFrame.h"
#include "page/base/ResultCodes.h"
#include "page/model/SDoc.h"
#include "page/model/SFigText.h"
#include "platform/drawing/Dc.h"
#include "platform/process/Hooks.h"

namespace app {

// ---- the dialogs' default runs ----------------------------------------------

int ViewDialogs::Run(CConvToPicDialog& dialog) { return dialog.DoModal(); }
int ViewDialogs::Run(CGridDialog& dialog) { return dialog.DoModal(); }
int ViewDialogs::Run(CImageSizeDialog& dialog) { return dialog.DoModal(); }
int ViewDialogs::Run(CObjMoveDialog& dialog) { return dialog.DoModal(); }
int ViewDialogs::Run(CSelectionMag& dialog) { return dialog.DoModal(); }
int ViewDialogs::Run(CHintDialog& dialog) { return dialog.DoModal(); }
int ViewDialogs::Run(CAnimShowDialog& dialog) { return dialog.DoModal(); }

bool ViewDialogs::EditPageProperties(page::SView& view, page::SDoc& doc, QWidget* parent) {
  return CThumbDialog::EditPageProperties(view, doc, parent);
}

// A 3D figure gets its own dialog, shown through exec. Any other figure is edited only when it is
// a text figure; otherwise the call answers Rejected without showing anything. An object with no
// figure gives a null dynamic_cast and so also answers Rejected.
int ViewDialogs::EditShape(page::SObj& object, QWidget* parent, const std::function<void()>& redraw) {
  if (object.fig && object.fig->GetTypeId() == page::kFig3D) return SFig3DDialog(*object.fig, parent).exec();
  auto* text = dynamic_cast<page::SFigText*>(object.fig.get());
  return text != nullptr ? SFigTextDlg::EditShape(*text, parent, redraw) : QDialog::Rejected;
}

// ---- life -------------------------------------------------------------------

CPennetView::CPennetView(CPennetDoc& doc, QWidget* parent)
    : CPageViewBase(doc, parent),
      hBar_(new QScrollBar(Qt::Horizontal, this)),
      vBar_(new QScrollBar(Qt::Vertical, this)),
      timer_(new QTimer(this)),
      trackerFactory_(page::MakeTracker),
      dialogs_(std::make_unique<ViewDialogs>()) {
  // The widget paints every pixel itself, from screen_ or the window colour, so Qt need not clear
  // the background before each paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Move events come without a pressed button, so the tool cursor and the hover outline can follow
  // the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  // Both bars start hidden; LayOutScrollBars shows a bar once the scroll total exceeds the window
  // in that direction.
  hBar_->hide();
  vBar_->hide();
  // The scroll position is the page transform's: a scroll redraws.
  connect(hBar_, &QScrollBar::valueChanged, this, [this] { Redraw(page::kDrawScreen); });
  connect(vBar_, &QScrollBar::valueChanged, this, [this] { Redraw(page::kDrawScreen); });
  // OnTimer is polled every kTimerMs, but only after OnInitialUpdate starts the timer.
  connect(timer_, &QTimer::timeout, this, &CPennetView::OnTimer);
  // An exported page is drawn and written on a worker as a save writes its
  // page: a long one shows the progress dialog, and this thread turns its
  // event loop meanwhile without reaching a page (DrawPage).
  renderer_.runExport = [](const std::function<int()>& work) {
    AppLink* app = AppLink::Get();
    // Without an application the work runs directly on this thread, and its result is returned
    // unchanged.
    return app != nullptr ? app->RunAsPageWriting(work, PageHold::kExporting) : work();
  };
}

// The global pointer is cleared only while it still points here, so another view that has since
// become active stays set.
CPennetView::~CPennetView() {
  page::PnGlobal& global = page::PnGlobal::Get();
  if (global.activeView == this) global.activeView = nullptr;
}

// The preferred size is the whole scrollable page at the current zoom, as ScrollTotalFor computes
// it for the page's width and height.
QSize CPennetView::sizeHint() const {
  const platform::SIZE total = ScrollTotalFor(renderer_.zoom, GetDocument().GetSDoc().GetPageWidth(),
                                              GetDocument().GetSDoc().GetPageHeight());
  return QSize(total.cx, total.cy);
}

// A null runner is ignored, so dialogs_ keeps the one made in the constructor and Dialogs() can
// always dereference it.
void CPennetView::SetDialogs(std::unique_ptr<ViewDialogs> dialogs) {
  if (dialogs) dialogs_ = std::move(dialogs);
}

// Scroll sizes are set while initialised_ is still false, so this first UpdateScrollSizes does not
// scroll to keep a centre. Only after that may Redraw draw, and the library poll starts.
void CPennetView::OnInitialUpdate() {
  CPageViewBase::OnInitialUpdate();
  UpdateScrollSizes();
  initialised_ = true;
  timer_->start(kTimerMs);
  Redraw(page::kDrawScreen);
}

// The hint is ignored: any document change resizes the scroll range, redraws the whole window and
// tells the frame to recheck its command states.
void CPennetView::OnUpdate(int) {
  UpdateScrollSizes();
  Redraw(page::kDrawScreen);
  emit sigCommandStateChanged();
}

// Activation makes this view the global active view and refreshes the property bars from its page.
// Deactivation clears the pointer only if this view still holds it.
void CPennetView::OnActivateView(bool active) {
  page::PnGlobal& global = page::PnGlobal::Get();
  if (active) {
    global.activeView = this;
    GetDocument().GetSDoc().RefreshBars();
  } else if (global.activeView == this) {
    global.activeView = nullptr;
  }
}

// ---- drawing ----------------------------------------------------------------

platform::RECT CPennetView::ClientRect() const {
  // Each visible bar takes its thickness off the page area; the max with 0 keeps a tiny window
  // from giving a negative size.
  const int w = vBar_->isHidden() ? width() : width() - vBar_->width();
  const int h = hBar_->isHidden() ? height() : height() - hBar_->height();
  return {0, 0, std::max(0, w), std::max(0, h)};
}

platform::POINT CPennetView::GetScrollPosition() const { return {hBar_->value(), vBar_->value()}; }

void CPennetView::ScrollTo(platform::POINT position) {
  // Both bars' signals are blocked, so the valueChanged connections do not redraw once per bar;
  // this method redraws once after setting both values.
  const QSignalBlocker blockH(hBar_), blockV(vBar_);
  hBar_->setValue(position.x);
  vBar_->setValue(position.y);
  Redraw(page::kDrawScreen);
}

platform::RECT CPennetView::DrawPage(int mode, const platform::RECT* part) {
  AppLink* app = AppLink::Get();
  if (app != nullptr && app->IsWritingPage()) {
    // std::exchange lets only the first refused drawing queue a redraw. Later refusals during the
    // same writing find the flag already set.
    if (!std::exchange(drawAfterWriting_, true)) {
      // The QPointer makes the queued redraw do nothing if the view is destroyed before the
      // writing ends.
      app->AfterPageFileWork([view = QPointer<CPennetView>(this)] {
        if (!view) return;
        view->drawAfterWriting_ = false;
        view->Redraw(page::kDrawScreen);
      });
    }
    return {};
  }
  page::SDoc& doc = GetDocument().GetSDoc();
  const platform::RECT client = ClientRect();
  // A window with no page area draws nothing and answers an empty rectangle.
  if (client.Width() <= 0 || client.Height() <= 0) return {};
  const platform::POINT scroll = GetScrollPosition();
  // The target is the scrolled window shifted by the border. At scroll (0,0) with a 600×400 page
  // area it is (-8,-8)-(592,392), so the page's corner appears 8 pixels in.
  const platform::RECT target{scroll.x - kBorder, scroll.y - kBorder, scroll.x - kBorder + client.Width(),
                              scroll.y - kBorder + client.Height()};
  // The renderer's tool setting is taken from the global tool number on every drawing.
  renderer_.settings.tool = page::PnGlobal::Get().toolNumber;
  // The window keeps what it shows outside a part: the hover outline is
  // taken off it first.
  if (part != nullptr) EraseHoverLines();
  hoverLines_.clear();
  // A failed drawing leaves what was drawn so far on the window.
  // While the page is read it only grows: each drawing adds what came.
  const bool growing = app != nullptr && app->IsReadingInto(GetDocument()) && mode == page::kDrawScreen;
  // Three cases: a part redraws only that client rectangle; a page still being read draws only
  // what was added; otherwise the whole page is drawn in the requested mode.
  const int rc = part != nullptr ? renderer_.DrawPart(nullptr, doc, target, *part)
                 : growing       ? renderer_.DrawAdded(nullptr, doc, target)
                                 : renderer_.Draw(nullptr, doc, target, mode);
  // Any negative result beeps, but only the no-memory code sets the flag that makes paintEvent
  // show the refusal band.
  if (rc < 0) platform::Beep();
  drawRefusedForMemory_ = rc == page::kResultNoMemory;
  const platform::Image& drawn = renderer_.image;
  if (drawn.IsNull()) return {};
  const platform::RECT whole{0, 0, drawn.Width(), drawn.Height()};
  const platform::RECT fresh = renderer_.LastDrawnPart();
  // Copying only the fresh rows needs screen_ to exist and to match the renderer's image in size.
  const bool sameWindow = !screen_.IsNull() && screen_.Width() == drawn.Width() && screen_.Height() == drawn.Height();
  // A failure, a buffer of another size, or a drawing that covered everything replaces screen_
  // with the whole image, and the whole rectangle is answered.
  if (rc < 0 || !sameWindow || fresh == whole) {
    // Without room for the window's copy it shows nothing new.
    try {
      screen_ = drawn;
    } catch (const std::bad_alloc&) {
      // When the copy has no memory, screen_ is left null and nothing is reported as changed; the
      // next paint event then tries to draw again because the buffer is missing.
      screen_.Destroy();
      return {};
    }
    return whole;
  }
  // Only the rows of the part drawn afresh go to the window.
  if (fresh.IsEmpty()) return {};
  // Pixels are 4 bytes each, so a fresh part starting at x=10 and 20 pixels wide copies bytes 40
  // to 119 of each of its rows.
  const std::size_t left = static_cast<std::size_t>(fresh.left) * 4;
  const std::size_t bytes = static_cast<std::size_t>(fresh.Width()) * 4;
  for (int y = fresh.top; y < fresh.bottom; ++y) std::memcpy(screen_.Row(y) + left, drawn.Row(y) + left, bytes);
  return fresh;
}

void CPennetView::Redraw(int mode) {
  // Before OnInitialUpdate there is no drawing and no repaint request.
  if (!initialised_) return;
  DrawPage(mode);
  update();
}

void CPennetView::RedrawForTracker(int level) {
  // While a tracker has rubber-band lines, they are only inverted onto screen_; the page itself is
  // not drawn again.
  if (tracker_ && tracker_->GetLineCount() > 0) {
    ShowLines(tracker_->GetLines());
    return;
  }
  platform::RECT part;
  // At level 1, a tracker that reports a changed part gets only that part drawn, and only the
  // window rectangle DrawPage answers is repainted.
  if (level == 1 && initialised_ && tracker_ && tracker_->ChangedPart(part)) {
    const platform::RECT shown = DrawPage(page::kDrawScreen, &part);
    if (!shown.IsEmpty()) update(QRect(shown.left, shown.top, shown.Width(), shown.Height()));
    return;
  }
  switch (level) {
    case 0:
    case 1: Redraw(page::kDrawScreen); break;
    case 2: Redraw(page::kDrawScreenResizing); break;
    case 3: Redraw(page::kDrawScreenRotating); break;
    // Any other level stops the program through FatalError.
    default: page::PnGlobal::FatalError("PennetViewCl", 49);
  }
}

// Inverting the same lines again gives the pixels back.
void CPennetView::ShowLines(std::span<const page::STLine> lines) {
  // With no back buffer or no lines there is nothing to invert.
  if (screen_.IsNull() || lines.empty()) return;
  // The lines go onto screen_ through a device context on the image, not onto the widget; update()
  // then shows them at the next paint.
  platform::Dc dc(screen_);
  page::SView::DrawTrackLines(dc, lines);
  update();
}

// Inverting the remembered hover lines once more restores the pixels under them. The list is then
// cleared, so a later erase does not invert them a third time.
void CPennetView::EraseHoverLines() {
  ShowLines(hoverLines_);
  hoverLines_.clear();
}

void CPennetView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const platform::RECT client = ClientRect();
  // A missing buffer, or one whose size no longer matches the page area (for example after a
  // resize), is drawn again here before it is copied.
  if (initialised_ && (screen_.IsNull() || screen_.Width() != client.Width() || screen_.Height() != client.Height()))
    DrawPage(page::kDrawScreen);
  // Only the part asked for is copied: a drag step asks for what it drew.
  if (initialised_ && !screen_.IsNull()) {
    // The asked rectangle is clipped to the buffer, so a repaint of the bar area copies only
    // pixels that exist.
    const QRect asked = event->rect() & QRect(0, 0, screen_.Width(), screen_.Height());
    painter.drawImage(asked.topLeft(), ViewPremultiplied(screen_, screen_.Width(), screen_.Height()), asked);
  } else
    painter.fillRect(rect(), palette().window());
  // The refusal band is painted over the page after the copy, on every paint until a drawing
  // succeeds and clears the flag.
  if (initialised_ && drawRefusedForMemory_) SayDrawingRefused(painter);
  // The corner between the two scroll bars.
  if (!hBar_->isHidden() && !vBar_->isHidden())
    painter.fillRect(QRect(client.Width(), client.Height(), vBar_->width(), hBar_->height()), palette().window());
}

// A window whose drawing the memory refused never stands blank or stale
// without saying why: the words on a band across its top.
void CPennetView::SayDrawingRefused(QPainter& painter) {
  const QString words = QString::fromStdString(page::ErrorMessageOfCode(page::kResultNoMemory));
  const QFontMetrics metrics(painter.font());
  // The band spans the page area's width and is two text lines tall, with the message centred in
  // tooltip colours.
  const QRect band(0, 0, ClientRect().Width(), metrics.height() * 2);
  painter.fillRect(band, palette().toolTipBase());
  painter.setPen(palette().toolTipText().color());
  painter.drawText(band, Qt::AlignCenter, words);
}

// ---- scrolling and zoom -----------------------------------------------------------

void CPennetView::LayOutScrollBars() {
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int w = width(), h = height();
  bool needH = scrollTotal_.cx > w, needV = scrollTotal_.cy > h;
  // One bar takes extent pixels from the other direction, so each check is repeated with that
  // loss. Example: window 500×400, total 490×600, extent 15: the vertical bar is needed, which
  // leaves 485 pixels of width, so the horizontal bar is needed too.
  if (needH && !needV) needV = scrollTotal_.cy > h - extent;
  if (needV && !needH) needH = scrollTotal_.cx > w - extent;
  const int cw = std::max(0, w - (needV ? extent : 0)), ch = std::max(0, h - (needH ? extent : 0));
  // The signals are blocked because setRange can clamp a bar's value, which would otherwise redraw
  // through valueChanged in the middle of the layout.
  const QSignalBlocker blockH(hBar_), blockV(vBar_);
  hBar_->setVisible(needH);
  vBar_->setVisible(needV);
  hBar_->setGeometry(0, h - extent, cw, extent);
  vBar_->setGeometry(w - extent, 0, extent, ch);
  // The range is the total less the visible page area. A hidden bar gets the range 0..0, which
  // puts its value, and so the scroll position in that direction, at 0.
  hBar_->setRange(0, needH ? scrollTotal_.cx - cw : 0);
  vBar_->setRange(0, needV ? scrollTotal_.cy - ch : 0);
  // A page step is one screenful and a single step a tenth of it, each at least 1, so a zero-size
  // window still gets valid steps.
  hBar_->setPageStep(std::max(1, cw));
  vBar_->setPageStep(std::max(1, ch));
  hBar_->setSingleStep(std::max(1, cw / 10));
  vBar_->setSingleStep(std::max(1, ch / 10));
}

void CPennetView::UpdateScrollSizes() {
  const page::SDoc& doc = GetDocument().GetSDoc();
  const platform::SIZE total = ScrollTotalFor(renderer_.zoom, doc.GetPageWidth(), doc.GetPageHeight());
  // An unchanged total leaves the bars, the position and lastZoom_ as they are.
  if (total.cx == scrollTotal_.cx && total.cy == scrollTotal_.cy) return;
  // The old total and position are read before LayOutScrollBars, which may clamp the bar values to
  // the new range.
  const platform::SIZE oldTotal = scrollTotal_;
  const platform::POINT oldPosition = GetScrollPosition();
  scrollTotal_ = total;
  LayOutScrollBars();
  const platform::RECT client = ClientRect();
  // A page being read takes its size from its file: the window stays where
  // it opened, as for a page read before its window showed.
  if (initialised_ && !GetDocument().IsOpening() && (client.Width() < total.cx || client.Height() < total.cy)) {
    ScrollTo(ScrollKeepingCentre(oldPosition, {client.Width(), client.Height()}, oldTotal, total));
  }
  lastZoom_ = renderer_.zoom;
}

void CPennetView::SetZoom(int zoom) {
  // The zoom is stored first because both UpdateScrollSizes and Redraw read renderer_.zoom.
  renderer_.zoom = zoom;
  UpdateScrollSizes();
  Redraw(page::kDrawScreen);
  emit sigCommandStateChanged();
}

page::SPoint CPennetView::GetViewCentre() const {
  const platform::RECT client = ClientRect();
  // The centre of the page area goes through the renderer's transform, which includes scroll and
  // zoom; inserted and pasted objects are placed at this point.
  return renderer_.ScreenToPage({client.Width() / 2, client.Height() / 2});
}

void CPennetView::resizeEvent(QResizeEvent*) {
  // The bars are laid out for the new size before drawing, because ClientRect depends on which
  // bars are visible.
  LayOutScrollBars();
  Redraw(page::kDrawScreen);
}

void CPennetView::wheelEvent(QWheelEvent* event) {
  const QPoint angle = event->angleDelta();
  const QPoint pixels = event->pixelDelta();
  const WheelTurn turn{{angle.x(), angle.y()}, {pixels.x(), pixels.y()}, (event->modifiers() & Qt::ShiftModifier) != 0};
  const WheelBars bars{!hBar_->isHidden(), !vBar_->isHidden(), {hBar_->singleStep(), vBar_->singleStep()}};
  // WheelScroller turns the angle and pixel deltas, with Shift, into a pixel offset per bar. Each
  // offset is added to its bar's value, and valueChanged then redraws.
  const platform::POINT by = wheel_.Scroll(turn, bars);
  if (by.x != 0) hBar_->setValue(hBar_->value() + by.x);
  if (by.y != 0) vBar_->setValue(vBar_->value() + by.y);
  event->accept();
}

// ---- Qt events as plain events ------------------------------------------------------

namespace {

// Only Shift and Ctrl become track flags; Alt and the other modifiers are dropped.
unsigned TrackFlagsOf(Qt::KeyboardModifiers modifiers) {
  unsigned flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= page::kTrackShift;
  if (modifiers & Qt::ControlModifier) flags |= page::kTrackCtrl;
  return flags;
}

}  // namespace

void CPennetView::mousePressEvent(QMouseEvent* event) {
  // Buttons other than the left one go to QWidget's default handling, so the gesture code sees
  // only the left button.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Positions are widget pixels, rounded to whole numbers.
  const QPoint at = event->position().toPoint();
  OnLButtonDown(TrackFlagsOf(event->modifiers()), at.x(), at.y());
}

void CPennetView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  OnMouseMove(TrackFlagsOf(event->modifiers()), at.x(), at.y());
}

void CPennetView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const QPoint at = event->position().toPoint();
  OnLButtonUp(TrackFlagsOf(event->modifiers()), at.x(), at.y());
}

void CPennetView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  const QPoint at = event->position().toPoint();
  OnLButtonDblClk(TrackFlagsOf(event->modifiers()), at.x(), at.y());
}

void CPennetView::keyPressEvent(QKeyEvent* event) {
  // A key the view leaves alone goes to QWidget, which can pass it to the parent.
  if (!OnKeyDown(event->key(), TrackFlagsOf(event->modifiers()))) QWidget::keyPressEvent(event);
}

void CPennetView::keyReleaseEvent(QKeyEvent* event) { QWidget::keyReleaseEvent(event); }

// Space over the view shows the hand at once, before any press; the key
// goes no further (it would press a focused button).
bool CPennetView::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space) {
      // Auto-repeated presses and releases are swallowed without changing the hand state, so
      // holding Space does not switch it on and off.
      if (!key->isAutoRepeat()) SetSpaceHeld(event->type() == QEvent::KeyPress);
      return true;
    }
  }
  return CPageViewBase::event(event);
}

void CPennetView::SetSpaceHeld(bool held) {
  spaceHeld_ = held;
  // During a gesture only the flag changes. Otherwise the tool cursor is refreshed at once, but
  // only when the pointer is inside the page area.
  if (tracker_) return;
  const QPoint at = mapFromGlobal(QCursor::pos());
  const platform::RECT client = ClientRect();
  if (at.x() >= 0 && at.y() >= 0 && at.x() < client.Width() && at.y() < client.Height())
    UpdateToolCursor(0, at.x(), at.y());
}

// ---- the context menu ------------------------------------------------------------

void FillPageContextMenu(QMenu& menu, const std::function<QAction*(int id)>& action) {
  // Each group adds the frame's actions for its ids, skipping ids with no action, and ends with a
  // separator.
  const auto add = [&](std::initializer_list<int> ids) {
    for (const int id : ids) {
      if (QAction* item = action(id)) menu.addAction(item);
    }
    menu.addSeparator();
  };
  add({ID_EDIT_UNDO, ID_EDIT_REDO});
  add({ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_DELETE});
  add({ID_SELECT_ALL, ID_SELECT_NONE});
  add({ID_GROUP, ID_UNGROUP, ID_TO_FRONT, ID_TO_BACK, ID_HIDE, ID_SHOW_ALL});
  add({ID_FRAME_SET, ID_FRAME_RELEASE, ID_FRAME_INSERT, ID_FRAME_TAKE_OUT});
  add({ID_SIZE_AND_POSITION, ID_EDIT_CONTENT, ID_EDIT_POINTS, ID_CONVERT_TO_PICTURE});
}

void CPennetView::contextMenuEvent(QContextMenuEvent* event) {
  AppLink* app = AppLink::Get();
  CSMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  // Without an application or a main frame, no menu opens.
  if (frame == nullptr) return;
  // Command states are refreshed first, so the actions show their current enabled and checked
  // states when the menu appears.
  frame->UpdateCommandUI();
  QMenu menu(this);
  FillPageContextMenu(menu, [frame](int id) { return frame->CommandAction(id); });
  menu.exec(event->globalPos());
}

}  // namespace app
