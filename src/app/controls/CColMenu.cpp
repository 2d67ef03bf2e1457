/*
 * Draws the palette popup and turns mouse and key input into a command id. Item rectangles from
 * LayOutPalette start at the origin, and kBorder shifts them into widget coordinates both when
 * drawing (ToQRect) and when hit-testing (ItemAt). selected_ is the hovered command id, where 0
 * means none. A left release on an enabled item hides the popup and then emits sigCommand.
 */
#include "app/controls/CColMenu.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/base/AppResources.h"

namespace app {
namespace {

constexpr int kBorder = 2;  // around the items

QRect ToQRect(const RECT& r) { return QRect(r.left + kBorder, r.top + kBorder, r.Width(), r.Height()); }

// Returns the icon for each non-colour item; any other id gives 0, and DrawItem skips an icon that
// fails to load.
int IconOfCommand(int commandId) {
  switch (commandId) {
    case kPaletteOther: return 140;
    case kPaletteMode1: return 141;
    case kPaletteMode2: return 186;
    default: return 0;
  }
}

QColor ToQColor(COLORREF c) { return QColor(platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c)); }

}  // namespace

CColMenu::CColMenu(bool shortPalette, QWidget* parent)
    : QWidget(parent, Qt::Popup), shortPalette_(shortPalette), items_(LayOutPalette(shortPalette)) {
  // The fixed size is the items' extent plus a border on each side: items reaching 120 by 90 give
  // a 124 x 94 popup.
  int right = 0, bottom = 0;
  for (const PaletteItem& item : items_) {
    right = std::max(right, item.rect.right);
    bottom = std::max(bottom, item.rect.bottom);
  }
  setFixedSize(right + 2 * kBorder, bottom + 2 * kBorder);
  setMouseTracking(true);
}

void CColMenu::Popup(const QRect& globalAnchor) {
  // The hover is cleared on each opening, so no leftover highlight shows.
  selected_ = 0;
  // bottomLeft() is the anchor's last row, so the +1 puts the popup directly under the anchor.
  QRect place(globalAnchor.bottomLeft() + QPoint(0, 1), size());
  if (const QScreen* screen = QGuiApplication::screenAt(globalAnchor.center())) {
    const QRect room = screen->availableGeometry();
    // The popup flips above the anchor only when it overflows the bottom and fits above; then it
    // is clamped sideways. If no screen contains the anchor's centre, it stays where it was
    // placed.
    if (place.bottom() > room.bottom() && globalAnchor.top() - place.height() >= room.top())
      place.moveBottom(globalAnchor.top() - 1);
    if (place.right() > room.right()) place.moveRight(room.right());
    if (place.left() < room.left()) place.moveLeft(room.left());
  }
  // The client rectangle, not the frame's: a popup has no frame, but a
  // hidden window's frame size is only guessed.
  setGeometry(place);
  show();
}

const PaletteItem* CColMenu::ItemAt(const QPoint& point) const {
  const PaletteItem* item = PaletteItemAt(items_, POINT{point.x() - kBorder, point.y() - kBorder});
  // Disabled items count as empty space for both hover and release.
  return item && item->enabled ? item : nullptr;
}

void CColMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  for (const PaletteItem& item : items_)
    if (item.enabled) DrawItem(painter, item);
}

void CColMenu::DrawItem(QPainter& painter, const PaletteItem& item) {
  const QRect r = ToQRect(item.rect);
  const PaletteChoice choice = ChoosePaletteCommand(item.commandId);
  // Colour cells are filled 1 pixel inside their rectangle with a grey outline; other items get a
  // centred icon and a frame in the Mid colour.
  if (choice.action == PaletteAction::kSetColor) {
    painter.fillRect(r.adjusted(1, 1, -1, -1), ToQColor(choice.color));
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(r.adjusted(1, 1, -2, -2));
  } else {
    const QImage icon = LoadAppIcon(IconOfCommand(item.commandId));
    if (!icon.isNull()) painter.drawImage(r.center() - icon.rect().center(), icon);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(r.adjusted(1, 1, -2, -2));
  }
  // The hovered item gets a highlight frame 2 pixels inside.
  if (item.commandId == selected_) {
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawRect(r.adjusted(2, 2, -3, -3));
  }
}

void CColMenu::mouseMoveEvent(QMouseEvent* event) {
  const PaletteItem* item = ItemAt(event->position().toPoint());
  const int selected = item ? item->commandId : 0;
  // Repaints only when the hovered id changes.
  if (selected != selected_) {
    selected_ = selected;
    update();
  }
}

void CColMenu::mouseReleaseEvent(QMouseEvent* event) {
  const PaletteItem* item = ItemAt(event->position().toPoint());
  if (!item || event->button() != Qt::LeftButton) return;
  // The id is read before hide(), and the signal is sent after it, so the receiving slot runs with
  // the popup already closed.
  const int command = item->commandId;
  hide();
  emit sigCommand(command);
}

void CColMenu::keyPressEvent(QKeyEvent* event) {
  // Escape closes the popup without any command; other keys go to the base class.
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CColMenu::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // Leaving the popup clears the hover highlight.
  selected_ = 0;
  update();
}

}  // namespace app
