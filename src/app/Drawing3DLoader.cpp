#include "app/Drawing3DLoader.h"

#include <QThread>
#include <string>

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

}  // namespace app
