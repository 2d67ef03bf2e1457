#include "WindowSystemInput.h"

#include <dlfcn.h>

#include <QEvent>
#include <QString>

namespace shelltest {
namespace {

// Qt's entry through which a platform plugin queues a key event for later
// delivery (QWindowSystemInterface::handleKeyEvent<AsynchronousDelivery>).
// It is exported for the plugins but is in no public header.
using QueueKey = bool (*)(QWindow*, QEvent::Type, int, Qt::KeyboardModifiers, const QString&, bool, unsigned short);

QueueKey QueueKeyEntry() {
  static const auto entry = reinterpret_cast<QueueKey>(dlsym(
      RTLD_DEFAULT,
      "_ZN22QWindowSystemInterface14handleKeyEventINS_20AsynchronousDeliveryEEEbP7QWindowN6QEvent4TypeEi6QFlags"
      "IN2Qt16KeyboardModifierEERK7QStringbt"));
  return entry;
}

}  // namespace

bool QueueKeyAsTheWindowSystemDoes(QWindow* window, int key, Qt::KeyboardModifiers modifiers) {
  const QueueKey queue = QueueKeyEntry();
  if (queue == nullptr || window == nullptr) return false;
  queue(window, QEvent::KeyPress, key, modifiers, QString(), false, 1);
  queue(window, QEvent::KeyRelease, key, modifiers, QString(), false, 1);
  return true;
}

}  // namespace shelltest
