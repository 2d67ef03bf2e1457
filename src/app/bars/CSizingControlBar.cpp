/*
 * Keeps three remembered sizes for a Qt dock widget, one for each state: floating, docked in the
 * top or bottom area, or docked anywhere else. The bar picks among them by asking its parent main
 * window where it is docked. The constructor's signal connections keep the minimum size in step
 * with the state. LoadSizes and SaveSizes move the three sizes to and from one settings section
 * per profile, and SaveSizes first captures the on-screen size so that the current state's value
 * is fresh. ApplySizes resizes through the main window, so the bar must already be docked in that
 * frame.
 */
#include "app/bars/CSizingControlBar.h"

#include <QMainWindow>
#include <algorithm>

#include "platform/files/Settings.h"

namespace app {
namespace {

// QSize::expandedTo takes the larger of each dimension separately, so (20, 50) against a minimum
// of (33, 32) gives (33, 50).
QSize AtLeast(QSize size, QSize minimum) { return size.expandedTo(minimum); }

// A stored value when it reaches the minimum, else the minimum; a missing
// value keeps the current one, raised to the minimum.
int LoadValue(const platform::Settings& settings, const std::string& section, const char* key, int current,
              int minimum) {
  // The current value is GetInt's fallback. With the key absent, current 200 and minimum 33, the
  // result is 200; with 10 stored, it is 33.
  const int value = settings.GetInt(section, key, current);
  return std::max(value, minimum);
}

}  // namespace

CSizingControlBar::CSizingControlBar(const QString& caption, int controlId, QWidget* parent, QSize defaultSize)
    : QDockWidget(caption, parent),
      controlId_(controlId),
      sizeHorz_(defaultSize),
      sizeVert_(defaultSize),
      sizeFloat_(defaultSize) {
  // The object name comes from the control id, so id 5 gives "Bar5". QMainWindow's saveState and
  // restoreState find dock widgets by object name, so the bars of one frame need distinct ids.
  setObjectName(QStringLiteral("Bar%1").arg(controlId));
  // When there is no QMainWindow parent yet, IsHorzRow answers false and the vertical minimum
  // applies until a signal below recomputes it.
  UpdateMinimumSize();
  // Changing between floating and docked, or moving between dock areas, changes which minimum
  // applies, so either signal recomputes it.
  connect(this, &QDockWidget::topLevelChanged, this, [this] { UpdateMinimumSize(); });
  connect(this, &QDockWidget::dockLocationChanged, this, [this] { UpdateMinimumSize(); });
}

std::string CSizingControlBar::SizesSection(const std::string& profile) const {
  // Profile "Main" with control id 3 gives the section "Main-SCBar-3".
  return profile + "-SCBar-" + std::to_string(controlId_);
}

void CSizingControlBar::LoadSizes(const platform::Settings& settings, const std::string& profile) {
  const std::string section = SizesSection(profile);
  // Width and height are each checked against their own minimum. A settings store that lacks all
  // six keys leaves the sizes as they were, raised to the minimums.
  sizeHorz_ = QSize(LoadValue(settings, section, "sizeHorzCX", sizeHorz_.width(), kMinHorz.width()),
                    LoadValue(settings, section, "sizeHorzCY", sizeHorz_.height(), kMinHorz.height()));
  sizeVert_ = QSize(LoadValue(settings, section, "sizeVertCX", sizeVert_.width(), kMinVert.width()),
                    LoadValue(settings, section, "sizeVertCY", sizeVert_.height(), kMinVert.height()));
  sizeFloat_ = QSize(LoadValue(settings, section, "sizeFloatCX", sizeFloat_.width(), kMinFloat.width()),
                     LoadValue(settings, section, "sizeFloatCY", sizeFloat_.height(), kMinFloat.height()));
}

void CSizingControlBar::SaveSizes(platform::Settings& settings, const std::string& profile) {
  // Capturing first makes the saved value for the current state match the screen; the other two
  // states keep their last captured or loaded values.
  CaptureSize();
  const std::string section = SizesSection(profile);
  settings.SetInt(section, "sizeHorzCX", sizeHorz_.width());
  settings.SetInt(section, "sizeHorzCY", sizeHorz_.height());
  settings.SetInt(section, "sizeVertCX", sizeVert_.width());
  settings.SetInt(section, "sizeVertCY", sizeVert_.height());
  settings.SetInt(section, "sizeFloatCX", sizeFloat_.width());
  settings.SetInt(section, "sizeFloatCY", sizeFloat_.height());
}

bool CSizingControlBar::IsHorzRow() const {
  // A parent that is not a QMainWindow, or no parent at all, counts as a vertical row.
  const auto* frame = qobject_cast<const QMainWindow*>(parentWidget());
  if (frame == nullptr) return false;
  // dockWidgetArea takes a non-const pointer, hence the cast inside this const method.
  const Qt::DockWidgetArea area = frame->dockWidgetArea(const_cast<CSizingControlBar*>(this));
  return area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
}

// Only a bar on the screen has a size of its own to keep.
void CSizingControlBar::CaptureSize() {
  if (!isVisible()) return;
  if (isFloating())
    sizeFloat_ = AtLeast(size(), kMinFloat);
  else if (IsHorzRow())
    sizeHorz_ = AtLeast(size(), kMinHorz);
  else
    sizeVert_ = AtLeast(size(), kMinVert);
}

void CSizingControlBar::ApplySizes(QMainWindow& frame) {
  if (isFloating()) {
    resize(sizeFloat_);
  } else if (IsHorzRow()) {
    // In a top or bottom row only the stored height is applied; sizeHorz_'s width is not used
    // here.
    frame.resizeDocks({this}, {sizeHorz_.height()}, Qt::Vertical);
  } else {
    // A bar in a left or right row gets both its width and its height, one resizeDocks call per
    // orientation.
    frame.resizeDocks({this}, {sizeVert_.width()}, Qt::Horizontal);
    frame.resizeDocks({this}, {sizeVert_.height()}, Qt::Vertical);
  }
}

QSize CSizingControlBar::sizeHint() const {
  if (isFloating()) return sizeFloat_;
  // Layouts that consult the hint are given the stored size for the current state.
  return IsHorzRow() ? sizeHorz_ : sizeVert_;
}

void CSizingControlBar::UpdateMinimumSize() {
  // kMinHorz and kMinVert are both 33 × 32, so the minimum differs only between floating (37 × 32)
  // and docked.
  setMinimumSize(isFloating() ? kMinFloat : IsHorzRow() ? kMinHorz : kMinVert);
}

CSizingControlBarG::CSizingControlBarG(const QString& caption, int controlId, QWidget* parent)
    : CSizingControlBar(caption, controlId, parent, QSize(208, 208)) {}

}  // namespace app
