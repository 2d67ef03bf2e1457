#pragma once
// Stands for a slow disk under a platform::Settings: its writer stops before
// each write until the test opens the gate, and the writes are counted. A
// gate left shut opens by itself after the far bound (kHangBound), and says
// so, so that code which waits for the write on the caller's thread fails
// its test instead of hanging it, however slow the machine.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/files/Settings.h"
#include "support/HangBound.h"

namespace testsupport {

class HeldSettingsWriter {
 public:
  explicit HeldSettingsWriter(platform::Settings& settings) : settings_(settings) {
    settings.SetBeforeWrite([this] {
      std::unique_lock lock(mutex_);
      ++writes_;
      changed_.notify_all();
      if (!changed_.wait_for(lock, kHangBound, [this] { return open_; })) openedByItself_ = true;
    });
  }
  ~HeldSettingsWriter() {
    Open();
    settings_.WaitForWrites();
    settings_.SetBeforeWrite({});
  }
  HeldSettingsWriter(const HeldSettingsWriter&) = delete;
  HeldSettingsWriter& operator=(const HeldSettingsWriter&) = delete;

  // Waits until the writer has come to its n-th write.
  void WaitForWrite(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return writes_ >= n; });
  }
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int Writes() {
    const std::lock_guard lock(mutex_);
    return writes_;
  }
  // True when a write went on without the test opening the gate: someone
  // waited for it.
  bool OpenedByItself() {
    const std::lock_guard lock(mutex_);
    return openedByItself_;
  }

 private:
  platform::Settings& settings_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int writes_ = 0;
  bool open_ = false;
  bool openedByItself_ = false;
};

}  // namespace testsupport
