#include "app/application/PageOpening.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>

namespace app {

void TurnEventLoopWithoutInput() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

UserInputHold::UserInputHold() {
  if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

UserInputHold::~UserInputHold() {
  if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool UserInputHold::eventFilter(QObject*, QEvent* event) {
  // A message box or dialog that came up meanwhile (a failure a timer
  // reports) takes its input as ever: the window system keeps it from the
  // other windows, and the open waits for it.
  if (QGuiApplication::modalWindow() != nullptr) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return true;
    default: return false;
  }
}

}  // namespace app
