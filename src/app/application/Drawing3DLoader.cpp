#include "app/application/Drawing3DLoader.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/application/InputHolds.h"
#include "platform/gl/GlLibrary.h"
#include "platform/process/Hooks.h"

namespace app {
namespace {

// Holds the loading thread for its owner, whose end waits for it. A process
// must not end while a library is being loaded: its exit handlers would
// destroy the library's statics under its constructors (LLVM's pass
// registry, inside OSMesa, then spins for ever) and the exit then waits on
// the loader's lock.
class BackgroundLoad : public QObject {
 public:
  BackgroundLoad(QObject* owner, QThread* thread) : QObject(owner), thread_(thread) {}
  ~BackgroundLoad() override {
    if (thread_->wait(QDeadlineTimer(kDrawing3DLoadLimitMs))) return;
    // Nothing can stop a library half loaded, and a normal exit would hang
    // on it: the program says so and ends at once.
    std::fprintf(stderr, "Pennet: the 3D drawing library was still loading after %d s; the program ends without it.\n",
                 kDrawing3DLoadLimitMs / 1000);
    std::fflush(stderr);
    std::_Exit(kExitDrawing3DStuck);
  }

 private:
  std::unique_ptr<QThread> thread_;
};

}  // namespace

void LoadDrawing3DInBackground(QObject* owner, std::function<void()> thenOnWorker) {
  QThread* loader = QThread::create([then = std::move(thenOnWorker)] {
    platform::LoadOsMesa();
    if (then) then();
  });
  // The loading answers once per process: asking again on the owner's
  // thread gives the reason without loading anything.
  QObject::connect(loader, &QThread::finished, owner, [] {
    std::string reason;
    if (!platform::LoadOsMesa(&reason)) platform::ShowMessage(reason, "Pennet", platform::kMbOk);
  });
  new BackgroundLoad(owner, loader);
  loader->start(QThread::LowPriority);
}

void LoadDrawing3DTurning() {
  if (platform::OsMesaLoaded()) return;
  QThread* loader = QThread::create([] { platform::LoadOsMesa(); });
  loader->start();
  // A turn at least every frame's worth of waiting.
  constexpr int kWaitMs = 10;
  while (!loader->wait(QDeadlineTimer(kWaitMs))) TurnEventLoopWithoutInput();
  delete loader;
}

}  // namespace app
