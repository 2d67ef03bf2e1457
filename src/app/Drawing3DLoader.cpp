#include "app/Drawing3DLoader.h"

#include <QThread>
#include <string>

#include "app/PageOpening.h"
#include "platform/GlLibrary.h"
#include "platform/Hooks.h"

namespace app {

void LoadDrawing3DInBackground(QObject* owner) {
  QThread* loader = QThread::create([] { platform::LoadOsMesa(); });
  // The loading answers once per process: asking again on the owner's
  // thread gives the reason without loading anything.
  QObject::connect(loader, &QThread::finished, owner, [] {
    std::string reason;
    if (!platform::LoadOsMesa(&reason)) platform::ShowMessage(reason, "Pennet", platform::kMbOk);
  });
  QObject::connect(loader, &QThread::finished, loader, &QObject::deleteLater);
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
