/*
 * Implements the angle pad. A press or drag either maps the pointer to angles through
 * PadAnglesAtPoint or, under Ctrl with moving allowed, adds the pointer's steps into offset_. Each
 * change queues a notice, and Post delivers all waiting notices in one call from the event loop. A
 * release first flushes the waiting notices, then emits sigSnapped or sigReleased, then calls the
 * hint hook shared by all pads. pressed_, moving_ and moved_ carry one gesture's state from press
 * to release. Painting draws the globe sketch and the snap marks, then the icon centred at
 * PadPointOfAngles.
 */
#include "app/controls/CLAngButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app/base/AppResources.h"

namespace app {
namespace {

// A function-local static, so every pad shares one hook, made at first use.
std::function<void()>& HintHook() {
  static std::function<void()> hook;
  return hook;
}

POINT ToPoint(const QPoint& p) { return POINT{p.x(), p.y()}; }

// The icon of a pad that is off: grey, as a disabled picture button's.
QImage GreyIcon(QImage icon) {
  // The format is fixed first so each scanline holds 32-bit QRgb values; each pixel is repacked
  // into Bgra for DisabledPixel and back.
  icon = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < icon.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(icon.scanLine(y));
    for (int x = 0; x < icon.width(); ++x) {
      const platform::Bgra grey = DisabledPixel(platform::Bgra{static_cast<std::uint8_t>(qBlue(row[x])),
                                                               static_cast<std::uint8_t>(qGreen(row[x])),
                                                               static_cast<std::uint8_t>(qRed(row[x])),
                                                               static_cast<std::uint8_t>(qAlpha(row[x]))});
      row[x] = qRgba(grey.r, grey.g, grey.b, grey.a);
    }
  }
  return icon;
}

}  // namespace

CLAngButton::CLAngButton(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);  // the cursor follows Ctrl over the pad
}

std::function<void()> CLAngButton::SetReleaseHintHook(std::function<void()> hook) {
  // Moving out leaves the static valid but unspecified; the next line assigns it, and the old hook
  // is handed back so a caller can restore it.
  std::function<void()> previous = std::move(HintHook());
  HintHook() = std::move(hook);
  return previous;
}

void CLAngButton::SetAngles(int horizontal, int vertical) {
  angles_ = PadAngles{horizontal, vertical};
  update();
}

bool CLAngButton::SnapAngles() { return app::SnapAngles(angles_.horizontal, angles_.vertical); }

POINT CLAngButton::TakeMoveOffset() {
  const POINT offset = offset_;
  offset_ = POINT{};
  return offset;
}

void CLAngButton::SetSnap(bool on) {
  snap_ = on;
  update();
}

void CLAngButton::SetIconId(int id) {
  iconId_ = id;
  update();
}

// Press and drag notices wait for the event loop, as the owner's handling
// (a command and a page redraw) should not run inside the pad's own.
void CLAngButton::Post(Notice notice) {
  // deliveryQueued_ allows one queued call however many notices arrive first: a press and three
  // drags give one call that emits four signals in order.
  posted_.push_back(notice);
  if (deliveryQueued_) return;
  deliveryQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before delivery, so a notice posted by a slot during delivery queues a new call.
        deliveryQueued_ = false;
        DeliverPosted();
      },
      Qt::QueuedConnection);
}

void CLAngButton::DeliverPosted() {
  const std::vector<Notice> notices = std::move(posted_);
  // A moved-from vector's contents are unspecified, so it is cleared before new notices are added.
  posted_.clear();
  for (Notice notice : notices) {
    if (notice == Notice::kPressed)
      emit sigPressed();
    else
      emit sigDragged();
  }
}

void CLAngButton::UpdateCursor(Qt::KeyboardModifiers modifiers) {
  // moving_ keeps the move cursor for a whole Ctrl-drag, even if Ctrl is let go partway.
  const bool moveLook = moving_ || (moveAllowed_ && (modifiers & Qt::ControlModifier));
  setCursor(moveLook ? Qt::SizeAllCursor : Qt::ArrowCursor);
}

void CLAngButton::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to QWidget and leave pressed_ unchanged.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint point = event->position().toPoint();
  if (moveAllowed_ && (event->modifiers() & Qt::ControlModifier)) {
    moving_ = true;
    last_ = point;
    // Each move gesture starts from a zero offset, dropping any offset that was never taken.
    offset_ = POINT{};
  } else {
    angles_ = PadAnglesAtPoint(ToPoint(point), width(), height());
    update();
  }
  pressed_ = true;
  moved_ = false;
  UpdateCursor(event->modifiers());
  Post(Notice::kPressed);
}

void CLAngButton::mouseMoveEvent(QMouseEvent* event) {
  UpdateCursor(event->modifiers());
  // Without a press, only the cursor follows Ctrl (mouse tracking is on).
  if (!pressed_) return;
  const QPoint point = event->position().toPoint();
  if (moving_) {
    const QPoint step = point - last_;
    last_ = point;
    if (step.isNull()) return;
    offset_.x += step.x();
    offset_.y += step.y();
  } else {
    // The point is clamped into the pad so a drag past an edge keeps the edge angle: on a 100-wide
    // pad x −20 becomes 0 and x 130 becomes 99. The max keeps the upper bound at 0 or more on an
    // empty pad.
    const POINT inside{std::clamp(point.x(), 0, std::max(0, width() - 1)),
                       std::clamp(point.y(), 0, std::max(0, height() - 1))};
    const PadAngles angles = PadAnglesAtPoint(inside, width(), height());
    // Unchanged angles post nothing, so sigDragged only follows a real change.
    if (angles == angles_) return;
    angles_ = angles;
    update();
  }
  moved_ = true;
  Post(Notice::kDragged);
}

void CLAngButton::mouseReleaseEvent(QMouseEvent* event) {
  // A release without our own left press gets the base handling.
  if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  // Waiting press and drag notices are emitted now, so they come before the release's own signal;
  // the queued call later finds nothing.
  DeliverPosted();
  // Snapping is tried only for a click without movement; if no view is near, SnapAngles leaves the
  // angles and sigReleased follows instead.
  if (!moved_ && snap_ && SnapAngles())
    emit sigSnapped();
  else
    emit sigReleased();
  update();
  if (HintHook()) HintHook()();
  moved_ = false;
  moving_ = false;
  UpdateCursor(event->modifiers());
}

void CLAngButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  painter.fillRect(rect(), QColor(220, 220, 220));
  if (snap_) {
    painter.setPen(QColor(200, 200, 200));
    for (const POINT& p : PadSnapPoints(w, h)) painter.drawRect(p.x - 6, p.y - 6, 11, 11);
  }
  painter.setPen(QColor(150, 150, 150));
  painter.drawRect(0, 0, w - 1, h - 1);
  painter.drawLine(0, h / 2, w - 1, h / 2);
  // Lines at a quarter, half and three quarters of the width (50, 100 and 150 on a 200-wide pad),
  // and the ellipse spans the middle half as the globe's outline.
  for (int quarter = 1; quarter <= 3; ++quarter) painter.drawLine(w * quarter / 4, 0, w * quarter / 4, h - 1);
  painter.drawEllipse(QRect(w / 4, 0, w / 2, h - 1));

  const POINT at = PadPointOfAngles(angles_, w, h);
  const QImage icon = isEnabled() ? LoadAppIcon(iconId_) : GreyIcon(LoadAppIcon(iconId_));
  if (!icon.isNull()) {
    // The icon's centre is placed on the angles' point.
    painter.drawImage(QPoint(at.x, at.y) - icon.rect().center(), icon);
  } else {
    // Without an icon, a small circle marks the point.
    painter.setPen(isEnabled() ? Qt::black : QColor(150, 150, 150));
    painter.drawEllipse(QPoint(at.x, at.y), 3, 3);
  }
}

}  // namespace app
