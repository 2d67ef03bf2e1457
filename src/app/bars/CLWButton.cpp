/*
 * Implements the line-width button on top of the menu button. Width items set their width
 * directly, and "その他..." goes through a replaceable dialog hook kept in a function-local static.
 * The face paints a green diagonal for automatic (0) and "N pt" otherwise.
 */
#include "app/bars/CLWButton.h"

#include <QPainter>

#include "app/dialogs/CLineWidthDialog.h"

namespace app {
namespace {

std::optional<int> AskLineWidth(int current, QWidget* parent) {
  CLineWidthDialog dialog(parent);
  dialog.width = current;
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.width;
}

LineWidthDialogHook& DialogHook() {
  // Starts as the real dialog. SetLineWidthDialogHook swaps it, and an empty hook passed there
  // puts AskLineWidth back.
  static LineWidthDialogHook hook = AskLineWidth;
  return hook;
}

}  // namespace

CLWButton::CLWButton(QWidget* parent) : CFCButton(parent) { SetMenu(LineWidthMenu()); }

LineWidthDialogHook CLWButton::SetLineWidthDialogHook(LineWidthDialogHook hook) {
  LineWidthDialogHook previous = std::move(DialogHook());
  DialogHook() = hook ? std::move(hook) : LineWidthDialogHook(AskLineWidth);
  return previous;
}

bool CLWButton::SelectCommand(int commandId) {
  if (const std::optional<int> width = LineWidthOfCommand(commandId)) {
    SetValue(*width);
    return true;
  }
  if (commandId == kLineWidthOther) {
    const std::optional<int> width = DialogHook()(Value(), this);
    // Cancel keeps the old width and reports the command as not handled.
    if (!width) return false;
    SetValue(*width);
    return true;
  }
  return CFCButton::SelectCommand(commandId);
}

void CLWButton::PaintValue(QPainter& painter) {
  if (Value() == 0) {  // automatic
    painter.setPen(QColor(0, 160, 0));
    painter.drawLine(width() - 3, height() - 3, 2, 2);
    return;
  }
  painter.setPen(isEnabled() ? Qt::black : palette().color(QPalette::Disabled, QPalette::ButtonText));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("%1 pt").arg(Value()));
}

}  // namespace app
