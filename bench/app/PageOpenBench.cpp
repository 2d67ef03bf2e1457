// Opening the 20-figure page (page_figure_bench's page) into the program's
// window, offscreen, through the document manager as File > Open does:
// how long the window goes without a turn of the event loop, against the
// frame budget of 100 ms, and what showing the page as it is read costs
// against reading it whole and then drawing it (the way pages opened
// before), both in the same process on the same threads, their order
// alternating each iteration.
//
//   still_ms        the longest stretch without an event-loop turn from the
//                   opening call to the page drawn whole (the call's start
//                   and the last drawing count as turns), mean of the
//                   iterations; still_min_ms the smallest (steadier on a
//                   loaded machine)
//   still_vs_budget still_ms / 100
//   after_ms        from the page drawn whole to the call's return: the
//                   recent-file list updated and handed to the settings'
//                   writer (the disk's write runs on its thread);
//                   after_max_ms the largest (a busy disk shows there)
//   open_ms         from the call to the page drawn whole
//   whole_ms        a page window made, the page read whole into its
//                   document and then drawn: one stretch without a turn
//   open_vs_whole   open_ms / whole_ms
//   turns, paints   event-loop turns and paints of the page's view until
//                   the page is drawn whole
//
// For CI's size: LP_NUM_THREADS=2 taskset -c X,Y build/bench/app_page_open_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/application/CPennetApp.h"
#include "app/view/CPennetView.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSMainFrame.h"
#include "page/FigurePages.h"
#include "page/model/PnGlobal.h"
#include "platform/files/Settings.h"
#include "platform/process/Parallel.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

constexpr double kFrameBudgetMs = 100;
constexpr int kWindowWidth = 1000, kWindowHeight = 800;

// One offscreen application for the whole run.
void StartApplicationOnce() {
  static const bool started = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "app_page_open_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives for the run
    return true;
  }();
  (void)started;
}

// The times the event loop turned: a timer of no interval fires at every
// turn.
class Turns : public QObject {
 public:
  Turns() {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { at.push_back(Clock::now()); });
    timer_.start();
  }
  // The longest stretch between `start`, the turns and `end`.
  Clock::duration LongestStill(Clock::time_point start, Clock::time_point end) const {
    Clock::duration longest{};
    Clock::time_point last = start;
    for (const Clock::time_point turn : at) {
      if (turn < start || turn > end) continue;
      longest = std::max(longest, turn - last);
      last = turn;
    }
    return std::max(longest, end - last);
  }
  std::vector<Clock::time_point> at;

 private:
  QTimer timer_;
};

// Counts a widget's paints.
class Paints : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && dynamic_cast<app::CPennetView*>(watched) != nullptr) ++count;
    return false;
  }
  int count = 0;
};

// Each side's page goes before the other side opens its own: the same
// memory state for both.
void CloseAndDelete(app::CPennetApp& pennet, app::CPennetDoc& doc) {
  pennet.CloseDocument(doc);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_OpenFigurePageInWindow(benchmark::State& state) {
  StartApplicationOnce();
  // The document manager opens page files by their extension.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("pennet-page-open-bench-" + std::to_string(state.range(0)) + ".z4g");
  std::filesystem::copy_file(pagebench::FigurePageFile(static_cast<int>(state.range(0))), path,
                             std::filesystem::copy_options::overwrite_existing);
  const int keptThreads = platform::WorkerThreads();
  platform::SetWorkerThreads(static_cast<int>(state.range(1)));
  const std::filesystem::path settingsFile = std::filesystem::temp_directory_path() / "pennet-page-open-bench.ini";
  platform::Settings settings(settingsFile.string());
  double still = 0, stillMin = 1e300, after = 0, afterMax = 0, open = 0, whole = 0, turns = 0, paints = 0;
  bool wholeFirst = false;
  for (auto _ : state) {
    app::CPennetApp pennet(settings);
    app::CSMainFrame* frame = pennet.CreateMainFrame();
    frame->resize(kWindowWidth, kWindowHeight);
    frame->show();
    QApplication::processEvents();

    const auto openInWindow = [&] {
      Paints painted;
      qApp->installEventFilter(&painted);
      Turns turned;
      // The last drawing of the new page's views marks it whole.
      Clock::time_point drawn{};
      int paintsDrawn = 0;
      const QMetaObject::Connection added = QObject::connect(&pennet, &app::CPennetApp::sigDocumentCountChanged, [&] {
        if (pennet.GetDocuments().empty()) return;
        QObject::connect(pennet.GetDocuments().back(), &app::CPennetDoc::sigPageChanged, [&] {
          drawn = Clock::now();
          paintsDrawn = painted.count;
        });
      });
      const Clock::time_point start = Clock::now();
      app::CPennetDoc* doc = pennet.OpenDocumentFile(path.string());
      const Clock::time_point end = Clock::now();
      QObject::disconnect(added);
      qApp->removeEventFilter(&painted);
      if (doc == nullptr || drawn < start) return false;
      const double longest = Milliseconds(turned.LongestStill(start, drawn));
      still += longest;
      stillMin = std::min(stillMin, longest);
      after += Milliseconds(end - drawn);
      afterMax = std::max(afterMax, Milliseconds(end - drawn));
      open += Milliseconds(drawn - start);
      turns += static_cast<double>(std::count_if(turned.at.begin(), turned.at.end(),
                                                 [&](Clock::time_point t) { return t >= start && t <= drawn; }));
      paints += paintsDrawn;
      CloseAndDelete(pennet, *doc);
      return true;
    };
    // As pages opened before: a page window, the page read whole into its
    // document, then drawn.
    const auto openWhole = [&] {
      const Clock::time_point start = Clock::now();
      app::CPennetDoc* doc = pennet.OnFileNew();
      if (doc == nullptr || doc->OnOpenDocument(path.string()) < 0) return false;
      whole += Milliseconds(Clock::now() - start);
      CloseAndDelete(pennet, *doc);
      return true;
    };
    if (wholeFirst ? !openWhole() || !openInWindow() : !openInWindow() || !openWhole()) {
      state.SkipWithError("the page does not open");
      break;
    }
    wholeFirst = !wholeFirst;
  }
  platform::SetWorkerThreads(keptThreads);
  page::PnGlobal::Get().ClearCopyBuffer();
  std::filesystem::remove(settingsFile);
  std::filesystem::remove(path);
  const double n = static_cast<double>(state.iterations());
  state.counters["still_ms"] = still / n;
  state.counters["still_min_ms"] = stillMin;
  state.counters["still_vs_budget"] = still / n / kFrameBudgetMs;
  state.counters["after_ms"] = after / n;
  state.counters["after_max_ms"] = afterMax;
  state.counters["open_ms"] = open / n;
  state.counters["whole_ms"] = whole / n;
  state.counters["open_vs_whole"] = open / whole;
  state.counters["turns"] = turns / n;
  state.counters["paints"] = paints / n;
}
BENCHMARK(BM_OpenFigurePageInWindow)
    ->Args({20, 2})
    ->Args({1, 2})
    ->ArgNames({"figures", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

}  // namespace
