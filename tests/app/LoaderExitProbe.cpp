// Starts loading the 3D drawing library (the environment names it) in the
// background and ends, the loading's owner first, as soon as the loading
// began. Ends with 0, or 2 when the loading never began.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <cstdlib>
#include <filesystem>

#include "app/application/Drawing3DLoader.h"
#include "support/HangBound.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const char* began = std::getenv("PENNET_TEST_LOADING_BEGAN");
  if (began == nullptr) return 2;
  QObject owner;
  app::LoadDrawing3DInBackground(&owner);
  const QDeadlineTimer limit(testsupport::kHangBoundMs);
  while (!std::filesystem::exists(began)) {
    if (limit.hasExpired()) return 2;
    QThread::msleep(5);
  }
  return 0;
}
