/*
 * Implements the base shared by the property bars: it shows or hides the nearest enclosing dock,
 * passes property values to the page model through PnGlobal, and builds the labels, sliders and
 * tooltips that the bars lay out. showing_ is one static count shared by every bar, so a single
 * ShowingValues guard silences all of them while it lives.
 */
#include "app/bars/CHideDlgBar.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>

#include "app/base/AppStrings.h"
#include "app/controls/CMySliderCtrl.h"
#include "page/model/PnGlobal.h"

namespace app {

CHideDlgBar::CHideDlgBar(QWidget* parent) : QWidget(parent) {}

void CHideDlgBar::ShowBar(bool show) {
  // The walk stops at the first dock above. Toggling that dock hides its title and frame along
  // with the contents.
  for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* dock = qobject_cast<QDockWidget*>(up)) {
      dock->setVisible(show);
      return;
    }
  }
  // Not docked, so only this widget is shown or hidden.
  setVisible(show);
}

void CHideDlgBar::ApplyValue(page::PropVal& value, int newCommand, int mode) {
  // A nonzero count means some ShowingValues is alive. The value is dropped, so loading a control
  // cannot become an edit of the page.
  if (showing_ > 0) return;
  page::PnGlobal::Get().ApplyPropValue(value, newCommand, mode);
}

void CHideDlgBar::ApplyValues(std::span<page::PropVal* const> values, int newCommand, int mode) {
  if (showing_ > 0) return;
  page::PnGlobal::Get().ApplyPropValues(values, newCommand, mode);
}

QLabel* CHideDlgBar::MakeLabel(const QString& text) {
  auto* label = new QLabel(text, this);
  SetLabelColor(label);
  return label;
}

void CHideDlgBar::SetLabelColor(QWidget* label) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(110, 110, 130));
  label->setPalette(palette);
}

CMySliderCtrl* CHideDlgBar::MakeSlider(int minimum, int maximum, std::vector<int> ticks) {
  auto* slider = new CMySliderCtrl(this);
  slider->setRange(minimum, maximum);
  slider->SetTicks(std::move(ticks));
  slider->setFixedHeight(24);
  return slider;
}

void CHideDlgBar::SetTip(QWidget* control, int stringId) {
  control->setToolTip(QString::fromStdString(LoadAppString(stringId)));
}

bool CHideDlgBar::LeftButtonDown() { return (QApplication::mouseButtons() & Qt::LeftButton) != 0; }

}  // namespace app
