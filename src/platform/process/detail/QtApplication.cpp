#include "platform/process/detail/QtApplication.h"

#include <QGuiApplication>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/process/HeadlessApplication.h"

namespace platform::detail {
namespace {

// Pictures read or written through Qt while there is no application
// object count themselves in; its making waits until none is, and new ones
// wait for the making (so a steady stream of reads cannot keep it waiting).
struct ApplicationGate {
  std::mutex mutex;
  std::condition_variable changed;
  int pictureWork = 0;
  bool making = false;
};

ApplicationGate& Gate() {
  static ApplicationGate gate;
  return gate;
}

std::atomic<bool>& ApplicationMade() {
  static std::atomic<bool> made{false};
  return made;
}

bool OnMainThread() { return ::gettid() == ::getpid(); }

}  // namespace

QtImageWork::QtImageWork() {
  if (ApplicationMade().load(std::memory_order_acquire) || QCoreApplication::instance() != nullptr) return;
  ApplicationGate& gate = Gate();
  std::unique_lock lock(gate.mutex);
  gate.changed.wait(lock, [&gate] { return !gate.making; });
  ++gate.pictureWork;
  holds_ = true;
}

QtImageWork::~QtImageWork() {
  if (!holds_) return;
  ApplicationGate& gate = Gate();
  {
    const std::lock_guard lock(gate.mutex);
    --gate.pictureWork;
  }
  gate.changed.notify_all();
}

bool EnsureGuiApplication() {
  if (ApplicationMade().load(std::memory_order_acquire)) return true;
  if (QCoreApplication::instance() != nullptr) {
    ApplicationMade().store(true, std::memory_order_release);
    return true;
  }
  if (!OnMainThread()) {
    static std::once_flag told;
    std::call_once(told, [] {
      std::fprintf(stderr, "Qt's application object is made on the main thread before workers draw text.\n");
    });
    return false;
  }
  ApplicationGate& gate = Gate();
  std::unique_lock lock(gate.mutex);
  gate.making = true;
  gate.changed.wait(lock, [&gate] { return gate.pictureWork == 0; });
  if (QCoreApplication::instance() == nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char arg0[] = "pennet";
    static char* argv[] = {arg0, nullptr};
    // Never destroyed: Qt objects made later may outlive any scope we could
    // give it, and it ends with the process.
    new QGuiApplication(argc, argv);
  }
  ApplicationMade().store(true, std::memory_order_release);
  gate.making = false;
  lock.unlock();
  gate.changed.notify_all();
  return true;
}

}  // namespace platform::detail

bool platform::MakeHeadlessApplication() { return detail::EnsureGuiApplication(); }
