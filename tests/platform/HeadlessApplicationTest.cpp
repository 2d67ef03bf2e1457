// Qt's application object in a process that shows no window: made on the
// main thread alone, never beside a picture read through Qt on another
// thread, and never for a worker (Qt would take the worker for its main
// thread). Each case runs in a process of its own, where none was made.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/drawing/Dc.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/HeadlessApplication.h"
#include "support/TempDir.h"

namespace {

// A worker asks first: it gets none and draws no text; the main thread
// then makes it, and the worker's next drawing measures text.
void WorkerFirstThenMainThread() {
  if (QCoreApplication::instance() != nullptr) _exit(2);
  bool madeForWorker = true;
  int widthOnWorker = -1;
  std::thread([&] {
    madeForWorker = platform::MakeHeadlessApplication();
    platform::Image image;
    if (!image.Create(64, 32, 32, true)) _exit(3);
    const platform::Dc dc(image);
    widthOnWorker = dc.GetTextExtent("abc").cx;
  }).join();
  if (madeForWorker || QCoreApplication::instance() != nullptr || widthOnWorker != 0) _exit(4);
  if (!platform::MakeHeadlessApplication() || QCoreApplication::instance() == nullptr) _exit(5);
  int widthAfter = 0;
  std::thread([&] {
    platform::Image image;
    if (!image.Create(64, 32, 32, true)) _exit(3);
    const platform::Dc dc(image);
    widthAfter = dc.GetTextExtent("abc").cx;
  }).join();
  _exit(widthAfter > 0 ? 0 : 6);
}

TEST(HeadlessApplication, IsMadeOnTheMainThreadAloneAndAWorkerBeforeItDrawsNoText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WorkerFirstThenMainThread(), ::testing::ExitedWithCode(0), "");
}

// Workers read pictures through Qt's plugins (PNG and JPEG) while the main
// thread makes the application object: made beside such a read, Qt's
// start raced it and crashed about one process in ten.
void ReadersWhileTheMainThreadMakesIt(const std::string& folder) {
  platform::Image picture;
  if (!picture.Create(40, 30, 32, false)) _exit(3);
  const std::vector<std::string> paths = {folder + "/a.png", folder + "/a.jpg"};
  for (const std::string& path : paths)
    if (!platform::SaveImageFile(picture, path)) _exit(3);
  std::atomic<bool> made{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      // Reads until well after the making.
      for (int after = 0; after < 20; after += made ? 1 : 0) {
        platform::Image read;
        if (!platform::LoadImageFile(paths[static_cast<std::size_t>(t) % paths.size()], read)) ++failures;
      }
    });
  if (!platform::MakeHeadlessApplication()) _exit(5);
  made = true;
  for (std::thread& reader : readers) reader.join();
  _exit(failures == 0 ? 0 : 6);
}

TEST(HeadlessApplication, IsMadeSafelyWhileWorkersReadPicturesThroughQt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testsupport::TempDir dir;
  for (int round = 0; round < 5; ++round)
    EXPECT_EXIT(ReadersWhileTheMainThreadMakesIt(dir.Path()), ::testing::ExitedWithCode(0), "") << "round " << round;
}

}  // namespace
