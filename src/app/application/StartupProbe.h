#pragma once
// The start-up benchmark's measuring point. When the environment holds
// PENNET_STARTUP_PROBE, once `window` is shown and exposed the process
// writes "shown <CLOCK_MONOTONIC ns> <peak resident KB>" to its standard
// output and ends. Header-only: the benchmark's plain Qt windows use it
// too, so every side measures the same point the same way.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace app {

inline long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// True when the probe is armed (the environment asks for it).
inline bool ArmStartupProbe(QWidget& window) {
  if (std::getenv("PENNET_STARTUP_PROBE") == nullptr) return false;
  auto* poll = new QTimer(&window);
  poll->setInterval(0);
  QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
    if (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) return;
    poll->stop();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("shown %lld %ld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                PeakResidentKb());
    std::fflush(stdout);
    QApplication::exit(0);
  });
  poll->start();
  return true;
}

}  // namespace app
