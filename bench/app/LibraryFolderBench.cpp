// Showing a library folder of many materials in the library bar, offscreen,
// through the bar's own code: the folder opened in its page's tree, its list
// filled, the window drawn and the thumbnails of the items in sight made
// (each material a page file with its own stored thumbnail, as the sample
// library's are). A folder of 50,000 files against one of 500 in the same
// bar and window, shown one after the other each iteration, their order
// alternating, after an untimed showing of each (the folders' names in the
// system's cache, as a folder opened before is).
//
//   show_ms      from the folder opened to the window drawn with every item
//                in sight thumbnailed (median; show_min_ms, show_max_ms)
//   still_ms     the longest stretch without an event-loop turn meanwhile
//   made         thumbnails made for it
//   peak_MB      the peak of resident memory during it above the memory
//                before it (the kernel's peak counter reset first)
//   vs_500       show_ms over the 500-file folder's
//
// For CI's size: taskset -c X,Y build/bench/app_library_folder_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/library/CLibBar.h"
#include "page/library/WebMaterialStore.h"
#include "page/model/PnGlobal.h"
#include "page/ProcessMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

void StartApplicationOnce() {
  static const bool started = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "app_library_folder_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives for the run
    return true;
  }();
  (void)started;
}

// A library of its own: Object/<count> holds `count` materials, each a link
// to one copy of a sample balloon page (Object/1, a folder to leave to).
class BigLibrary {
 public:
  BigLibrary() {
    root_ = (std::filesystem::temp_directory_path() / "pennet-library-bench").string();
    std::filesystem::remove_all(root_);
    const std::string sample = std::string(PENNET_SAMPLE_LIBRARY) + "/Object/吹き出し/丸い吹き出し.z4g";
    for (const int count : {1, 500, 50000}) {
      const std::string folder = Folder(count);
      std::filesystem::create_directories(folder);
      const std::string first = folder + "/00000.z4g";
      std::filesystem::copy_file(sample, first);
      for (int i = 1; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/%05d.z4g", i);
        std::filesystem::create_hard_link(first, folder + name);
      }
    }
    page::PnGlobal::Get().SetInstallRecord(root_, "bench");
  }
  ~BigLibrary() { std::filesystem::remove_all(root_); }
  std::string Folder(int count) const { return root_ + "/Kordex_Lib/Object/" + std::to_string(count); }

 private:
  std::string root_;
};

struct Showing {
  double showMs = 0, stillMs = 0, peakMb = 0;
  std::size_t made = 0;
};

// Opens the folder in the bar and turns the event loop until every item in
// sight has its thumbnail.
Showing Show(app::CLibBar& bar, const std::string& folder) {
  app::CLibList& list = *bar.List(0);
  bar.OpenPath(bar.Context().dataFolder + "/Object/1", false);  // elsewhere, as a user comes to it
  QApplication::processEvents();
  const double before = pagebench::ResidentMegabytes();
  pagebench::ResetPeakMemory();
  Showing shown;
  const Clock::time_point start = Clock::now();
  Clock::time_point turn = start;
  const auto still = [&] {
    const Clock::time_point now = Clock::now();
    shown.stillMs = std::max(shown.stillMs, Milliseconds(now - turn));
    turn = now;
  };
  bar.OpenPath(folder, false);
  still();
  for (bool waiting = true; waiting;) {
    list.viewport()->repaint();
    QApplication::processEvents();
    still();
    waiting = false;
    for (int row = 0; row < list.count() && !waiting; ++row) {
      const QRect at = list.visualRect(list.Row(row));
      if (at.top() > list.viewport()->height()) break;  // rows run top to bottom
      waiting = at.intersects(list.viewport()->rect()) && !list.Items().IsKept(static_cast<std::size_t>(row));
    }
  }
  shown.showMs = Milliseconds(Clock::now() - start);
  shown.peakMb = pagebench::PeakMegabytes() - before;
  shown.made = list.Items().MadeCount();
  return shown;
}

void BM_ShowLibraryFolder(benchmark::State& state) {
  StartApplicationOnce();
  static BigLibrary library;
  page::WebMaterialStore store;
  app::CLibBar bar(store);
  bar.resize(320, 720);  // the library dock's usual size
  bar.show();
  const int count = static_cast<int>(state.range(0));
  Show(bar, library.Folder(500));
  Show(bar, library.Folder(count));
  std::vector<double> show, still, peak, ratio;
  std::size_t made = 0;
  bool smallFirst = false;
  for (auto _ : state) {
    Showing small, big;
    if (smallFirst) small = Show(bar, library.Folder(500));
    big = Show(bar, library.Folder(count));
    if (!smallFirst) small = Show(bar, library.Folder(500));
    smallFirst = !smallFirst;
    show.push_back(big.showMs);
    still.push_back(big.stillMs);
    peak.push_back(big.peakMb);
    ratio.push_back(big.showMs / small.showMs);
    made = big.made;
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  };
  state.counters["show_ms"] = median(show);
  state.counters["show_min_ms"] = *std::min_element(show.begin(), show.end());
  state.counters["show_max_ms"] = *std::max_element(show.begin(), show.end());
  state.counters["still_ms"] = median(still);
  state.counters["peak_MB"] = median(peak);
  state.counters["vs_500"] = median(ratio);
  state.counters["made"] = static_cast<double>(made);
}
BENCHMARK(BM_ShowLibraryFolder)->Arg(500)->Arg(50000)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
