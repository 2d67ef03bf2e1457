#include "app/application/InputHolds.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScrollBar>
#include <QWidget>
#include <utility>

#include "app/application/CPennetApp.h"
#include "app/window/CPageViewBase.h"
#include "app/window/CPennetDoc.h"

namespace app {

void TurnEventLoop() { QCoreApplication::processEvents(); }

void TurnEventLoopWithoutInput() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

namespace {

// The events the user makes, as UserInputHold drops them.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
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

// The page view a widget is part of (within its window), or null; a scroll
// bar on the way up is the view's scrolling, which the user keeps.
const CPageViewBase* HeldViewOf(QObject* watched, bool& scrolling) {
  scrolling = false;
  auto* widget = qobject_cast<QWidget*>(watched);
  for (QWidget* at = widget; at != nullptr; at = at->isWindow() ? nullptr : at->parentWidget()) {
    if (qobject_cast<QScrollBar*>(at) != nullptr) scrolling = true;
    if (const auto* view = qobject_cast<const CPageViewBase*>(at)) return view;
  }
  return nullptr;
}

}  // namespace

HeldPageInput::HeldPageInput() {
  if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

HeldPageInput::~HeldPageInput() {
  if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool HeldPageInput::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (!IsUserInput(type)) return false;
  const CPennetApp* app = CPennetApp::Get();
  bool scrolling = false;
  const CPageViewBase* view = app != nullptr ? HeldViewOf(watched, scrolling) : nullptr;
  if (view == nullptr || !app->IsPageHeld(view->GetDocument())) return false;
  if (type == QEvent::Wheel || scrolling) return false;
  // A shortcut the view does not claim goes to its command, which asks
  // MayRunCommandOn.
  if (type == QEvent::ShortcutOverride) return false;
  if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::Drop) app->SayPageHeld(view->GetDocument());
  return true;
}

UserInputHold::UserInputHold(std::function<void()> refused) : refused_(std::move(refused)) {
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
  const QEvent::Type type = event->type();
  if (!IsUserInput(type)) return false;
  if (refused_ && (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::Shortcut ||
                   type == QEvent::Drop))
    refused_();
  return true;
}

}  // namespace app
