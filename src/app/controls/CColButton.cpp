/*
 * Implements the colour button. It paints its colour or special mode, opens its CColMenu on a left
 * press, and applies the palette's commands. The colour dialog is reached through a replaceable
 * process-wide hook that defaults to QColorDialog, so OnColorCommand can run without showing any
 * window. onPaletteCommand records the colour and mode first and reports them only for commands
 * that belong to the palette.
 */
#include "app/controls/CColButton.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

#include "app/controls/CColMenu.h"

namespace app {
namespace {

// Takes only the three channels, so the QColor is always opaque.
QColor ToQColor(COLORREF c) { return QColor(platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c)); }

std::optional<COLORREF> AskSystemColor(COLORREF initial, QWidget* parent) {
  const QColor chosen = QColorDialog::getColor(ToQColor(initial), parent);
  // QColorDialog returns an invalid colour on Cancel, which becomes "none".
  if (!chosen.isValid()) return std::nullopt;
  return platform::MakeRgb(chosen.red(), chosen.green(), chosen.blue());
}

ColorDialogHook& DialogHook() {
  static ColorDialogHook hook = AskSystemColor;
  return hook;
}

}  // namespace

CColButton::CColButton(bool shortPalette, QWidget* parent)
    : QAbstractButton(parent), menu_(new CColMenu(shortPalette, this)) {
  connect(menu_, &CColMenu::sigCommand, this, &CColButton::onPaletteCommand);
}

// Same pattern as the menu chooser: an empty hook puts the system dialog back, so DialogHook() is
// never empty.
ColorDialogHook CColButton::SetColorDialogHook(ColorDialogHook hook) {
  ColorDialogHook previous = std::move(DialogHook());
  DialogHook() = hook ? std::move(hook) : ColorDialogHook(AskSystemColor);
  return previous;
}

void CColButton::SetColor(COLORREF color) {
  color_ = color;
  mode_ = kColorModeColor;
  update();
}

void CColButton::SetMode(int mode) {
  // Any other value, such as 5, becomes kColorMode1.
  mode_ = mode == kColorModeColor || mode == kColorMode2 ? mode : kColorMode1;
  update();
}

bool CColButton::OnColorCommand(int commandId) {
  const PaletteChoice choice = ChoosePaletteCommand(commandId);
  switch (choice.action) {
    case PaletteAction::kNotPalette: return false;
    // Ids inside the palette with no action still return true and repaint, with nothing changed.
    case PaletteAction::kNone: break;
    case PaletteAction::kSetColor: SetColor(choice.color); break;
    case PaletteAction::kAskColor:
      // A cancelled dialog leaves both the colour and the mode as they were.
      if (const std::optional<COLORREF> chosen = DialogHook()(color_, this)) SetColor(*chosen);
      break;
    // The special modes change only the mode; the colour is kept for a later switch back.
    case PaletteAction::kMode1: mode_ = kColorMode1; break;
    case PaletteAction::kMode2: mode_ = kColorMode2; break;
  }
  update();
  return true;
}

void CColButton::onPaletteCommand(int commandId) {
  // Recorded before OnColorCommand changes them, so the signal carries the state from before the
  // command.
  const COLORREF previousColor = color_;
  const int previousMode = mode_;
  if (OnColorCommand(commandId)) emit sigColorCommand(commandId, previousColor, previousMode);
}

void CColButton::mousePressEvent(QMouseEvent* event) {
  // Any press other than a left press inside the button goes to the base class; a left press opens
  // the palette below the button instead and never reaches the base handler.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
    QAbstractButton::mousePressEvent(event);
    return;
  }
  event->accept();
  menu_->Popup(QRect(mapToGlobal(QPoint(0, 0)), size()));
}

void CColButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  // The special modes show white with a coloured diagonal: red from top right in mode 1, green
  // from bottom right in mode 2.
  const COLORREF fill = mode_ == kColorModeColor ? color_ : platform::MakeRgb(255, 255, 255);
  painter.fillRect(rect(), ToQColor(fill));
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, w - 1, h - 1);
  painter.setPen(Qt::white);
  painter.drawRect(1, 1, w - 3, h - 3);
  if (mode_ == kColorMode1) {
    painter.setPen(QColor(255, 0, 0));
    painter.drawLine(w - 3, 2, 2, h - 3);
  } else if (mode_ == kColorMode2) {
    painter.setPen(QColor(0, 160, 0));
    painter.drawLine(w - 3, h - 3, 2, 2);
  }
  // The drop-down mark stands out against what is drawn under it.
  const QPoint mark[] = {{w - 7, h - 5}, {w - 3, h - 5}, {w - 5, h - 3}};
  // The mark's colour follows the fill's lightness so that it stays visible on any colour.
  const QColor markColor = IsLightColor(fill) ? Qt::black : Qt::white;
  painter.setPen(markColor);
  painter.setBrush(markColor);
  painter.drawPolygon(mark, 3);
}

}  // namespace app
