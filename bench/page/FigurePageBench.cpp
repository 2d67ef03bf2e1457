// Pages of many 3D figures (the standard figure, 240 × 320 each, on an A4
// page at 72 dpi): a page opened from its file and drawn the first time,
// the same page drawn again, scrolling a window over it at 100 % and 200 %,
// one step of a pose drag with the page redrawn, and the page exported at
// 600 dpi with the memory it takes at its peak and keeps after.
//
// Each benchmark takes (figures, threads): the page's worker threads, 2 as
// on CI, 0 all the machine's. The GL driver keeps its own threads: for a
// run the size of CI's, run under `taskset -c 0,1` with LP_NUM_THREADS=2. Ratios are measured inside one benchmark, both sides on the
// same page, the same threads and the same memory state:
//   open_vs_again   open + first draw against the same page drawn again,
//                   every figure rendered again, after one open of the
//                   page untimed (first_open_ms: the process's first open
//                   of a page that size). The open draws the page as the
//                   program's window does, as far as it is read after each
//                   figure (drawn_while_read_ms), the next scenes unpacked
//                   on the workers meanwhile, then whole; of_it_file_ms is
//                   the reading's own part on the calling thread, and
//                   whole_then_drawn_ms the page read whole and only then
//                   drawn, as pages opened before (untimed, for comparison)
//   open_vs_one     open + first draw against that of a page of 1 figure
//   open_vs_least   open + first draw against the least work of it: the
//                   page read again (read_again_ms, in memory the first
//                   open wrote) and drawn again
//   zoom200_vs_100  a scroll step at 200 % against one at 100 %
//   step_vs_scroll  a pose-drag step against a scroll step
//   first_vs_second the first export (into a new picture) against the next
//                   one (into the picture the first made)
// BM_ReadPage times the page file's reading alone (read_min_ms its fastest).
//
//   build/bench/page_figure_bench --benchmark_filter=Export
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <vector>
#include <memory>
#include <string>

#include "FreshProcess.h"
#include "ProcessMemory.h"
#include "Spread.h"
#include "engine/mesh/ElementPool.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "page/FigurePages.h"
#include "page/FreshScrolls.h"
#include "page/PageBenchSupport.h"
#include "page/WindowSides.h"
#include "page/model/FigureService.h"
#include "page/model/PageFile.h"
#include "page/model/PnGlobal.h"
#include "page/model/SDoc.h"
#include "page/model/SFig3D.h"
#include "page/model/SObj.h"
#include "page/tracks/STrackFactory.h"
#include "page/view/SView.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/GlLibrary.h"
#include "platform/process/Memory.h"
#include "platform/process/Parallel.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPageWidth = pagebench::kFigurePageWidth;
constexpr int kPageHeight = pagebench::kFigurePageHeight;
// The window scrolled over the page.
constexpr int kWindowWidth = 800, kWindowHeight = 600;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Milliseconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return Seconds(start) * 1e3;
}

using pagebench::PeakMegabytes;
using pagebench::ResetPeakMemory;
using pagebench::ResidentMegabytes;

// The page of `figures` figures, written once per count.
std::string PageFileOf(int figures) { return pagebench::FigurePageFile(figures); }

facade::KxLibV& FigureView(page::SObj& object) {
  return dynamic_cast<page::SFig3D&>(*object.fig).GetScene()->GetView();
}

// Every figure's picture made stale, as a change of style does.
void InvalidateFigures(page::SDoc& doc) {
  for (const auto& object : doc.Objects())
    if (dynamic_cast<page::SFig3D*>(object->fig.get()) != nullptr) FigureView(*object).SetImageValid(false, false);
}

std::unique_ptr<page::SDoc> OpenPage(const std::string& path, const page::PageShown& shown = {}) {
  auto doc = std::make_unique<page::SDoc>();
  if (page::LoadSDoc(*doc, path, nullptr, shown) != 0) return nullptr;
  return doc;
}

// The window at the top-left of the page at the zoom, `step` steps of 40
// pixels down and across (wrapping inside the page).
platform::RECT ScrolledWindow(const page::SView& view, const page::SDoc& doc, int step) {
  const platform::SIZE size = view.PagePixelSize(&doc);
  const int rangeX = std::max(1, static_cast<int>(size.cx) - kWindowWidth);
  const int rangeY = std::max(1, static_cast<int>(size.cy) - kWindowHeight);
  const int left = (step * 40) % rangeX, top = (step * 40) % rangeY;
  return {left, top, left + kWindowWidth, top + kWindowHeight};
}

// The worker threads of a run: 2 (CI's machine) or 0 (all cores).
class ThreadsOfRun {
 public:
  explicit ThreadsOfRun(int threads) : kept_(platform::WorkerThreads()) { platform::SetWorkerThreads(threads); }
  ~ThreadsOfRun() { platform::SetWorkerThreads(kept_); }

 private:
  int kept_;
};

// Opens the page and draws it whole once, as the program's window does: the
// reader shows the page as far as it is read after each figure, each figure
// drawn there while the worker threads unpack the scenes after it, then the
// page is drawn whole. `loadMs` gets the part of the time the file's reading
// took on the calling thread, `shownMs` the drawings made while it read.
double OpenAndDraw(const std::string& path, std::unique_ptr<page::SDoc>& doc, page::SView& view,
                   double* loadMs = nullptr, double* shownMs = nullptr) {
  const auto start = Clock::now();
  double shown = 0;
  doc = OpenPage(path, [&](page::SDoc& soFar) {
    shown += Milliseconds([&] { view.Draw(nullptr, soFar, {0, 0, kPageWidth, kPageHeight}, page::kDrawScreen); });
  });
  if (loadMs != nullptr) *loadMs += Seconds(start) * 1e3 - shown;
  if (shownMs != nullptr) *shownMs += shown;
  if (doc) view.Draw(nullptr, *doc, {0, 0, kPageWidth, kPageHeight}, page::kDrawScreen);
  return Seconds(start) * 1e3;
}

// The page read whole and only then drawn (no drawing while it is read).
double ReadWholeThenDraw(const std::string& path) {
  const auto start = Clock::now();
  std::unique_ptr<page::SDoc> doc = OpenPage(path);
  page::SView view;
  if (doc) view.Draw(nullptr, *doc, {0, 0, kPageWidth, kPageHeight}, page::kDrawScreen);
  return Seconds(start) * 1e3;
}

// What the element pools keep of freed blocks, for a benchmark; keeping
// none keeps no freed chunk either (every page given back at once).
class PoolsKeeping {
 public:
  explicit PoolsKeeping(std::size_t bytes) : chunks_(platform::FreedLargeBlocksBound()) {
    engine::EngKeepFreedPoolBlocks(bytes);
    if (bytes == 0) platform::KeepFreedLargeBlocks(0);
  }
  ~PoolsKeeping() {
    engine::EngKeepFreedPoolBlocks(std::size_t{64} << 20);
    platform::KeepFreedLargeBlocks(chunks_);
  }

 private:
  std::size_t chunks_;
};

using pagebench::MinorFaults;
// The process's processor time in the kernel (mapping and zeroing pages,
// mostly) in ms, every thread.
double KernelMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 + static_cast<double>(usage.ru_stime.tv_usec) * 1e-3;
}
// The process's processor time so far in ms, every thread, user and kernel.
double ProcessorMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
}

void BM_OpenAndFirstDraw(benchmark::State& state) {
  const int figures = static_cast<int>(state.range(0));
  ThreadsOfRun threads(static_cast<int>(state.range(1)));
  const std::string path = PageFileOf(figures), onePath = PageFileOf(1);
  PoolsKeeping keeping(static_cast<std::size_t>(state.range(2)) << 20);
  // The process's first open of a page this size grows its memory to it
  // (the heap, the pools, the drawing buffers) and readies the drawing
  // library: paid once, untimed, so that every timed open meets the memory
  // state its draw again meets, that of a process which had such a page
  // open before. first_open_ms tells what it cost.
  double firstOpen = 0;
  {
    std::unique_ptr<page::SDoc> doc;
    page::SView view;
    firstOpen = OpenAndDraw(path, doc, view);
    if (!doc) {
      state.SkipWithError("the page does not open");
      return;
    }
  }
  double open = 0, load = 0, shown = 0, again = 0, one = 0, readAgain = 0, whole = 0, poolMB = 0, openFaults = 0,
         openKernel = 0;
  double closedMB = 0, closedChunksMB = 0;
  for (auto _ : state) {
    std::unique_ptr<page::SDoc> doc;
    page::SView view;
    const long faultsBefore = MinorFaults();
    const double kernelBefore = KernelMilliseconds();
    open += OpenAndDraw(path, doc, view, &load, &shown);
    openFaults += static_cast<double>(MinorFaults() - faultsBefore);
    openKernel += KernelMilliseconds() - kernelBefore;
    if (!doc) {
      state.SkipWithError("the page does not open");
      return;
    }
    state.PauseTiming();
    poolMB = static_cast<double>(engine::VertexPool().BytesHeld() + engine::LinePool().BytesHeld() +
                                 engine::FacePool().BytesHeld() + engine::FaceUVPool().BytesHeld() +
                                 engine::FaceNormalsPool().BytesHeld()) /
             1e6;
    InvalidateFigures(*doc);
    again += Milliseconds([&] { view.Draw(nullptr, *doc, {0, 0, kPageWidth, kPageHeight}, page::kDrawScreen); });
    doc.reset();
    // The least an open does: read the page, now into memory the first
    // open wrote and closing gave back to the process (not drawn).
    readAgain += Milliseconds([&] { doc = OpenPage(path); });
    doc.reset();
    std::unique_ptr<page::SDoc> oneDoc;
    page::SView oneView;
    one += OpenAndDraw(onePath, oneDoc, oneView);
    oneDoc.reset();
    closedMB = ResidentMegabytes();
    closedChunksMB = static_cast<double>(platform::KeptLargeBlockBytes()) / 1e6;
    whole += ReadWholeThenDraw(path);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["open_ms"] = open / n;
  state.counters["first_open_ms"] = firstOpen;
  state.counters["of_it_file_ms"] = load / n;
  state.counters["drawn_while_read_ms"] = shown / n;
  state.counters["whole_then_drawn_ms"] = whole / n;
  state.counters["again_ms"] = again / n;
  state.counters["open_vs_again"] = open / again;
  state.counters["open_vs_one"] = open / one;
  state.counters["read_again_ms"] = readAgain / n;
  // The element pools' blocks while the page is open (of which closing it
  // keeps up to 64 MiB written for the next page).
  state.counters["pools_MB"] = poolMB;
  // Pages the kernel had to map (and zero) for the open and first draw:
  // steadier than the time on a loaded machine.
  state.counters["open_faults"] = openFaults / n;
  state.counters["open_kernel_ms"] = openKernel / n;
  state.counters["open_vs_least"] = open / (readAgain + again);
  // The process's resident memory with every page closed: what the pools
  // and the heap keep for the next page. Of it, the pools' freed chunks
  // (closed_chunks_MB) are the system's to take back whenever it needs
  // memory.
  state.counters["closed_RSS_MB"] = closedMB;
  state.counters["closed_chunks_MB"] = closedChunksMB;
}
// The third argument is what the element pools keep written of the blocks
// a closed page freed, in MiB: the program's 64, and none (every block's
// pages given back, no freed chunk kept) for the 20 figures on 2 threads,
// to compare.
BENCHMARK(BM_OpenAndFirstDraw)
    ->ArgsProduct({{1, 5, 20}, {2, 0}, {64}})
    ->Args({20, 2, 0})
    ->ArgNames({"figures", "threads", "pool_keep_MiB"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// ---- the first open of a fresh process ------------------------------------
// A process that opens a page for the first time pays what no later open
// pays. Each round runs this program again as a new process (the child,
// BM_FirstOpenChild, registered only there) that starts the 3D side as the
// program's start-up does, readies what the program readies while the user
// picks a file when asked to, opens the page and draws it whole once
// (first_ms), then draws it again three times (again_ms, their median) in
// that same process. The parent gives min / median / max over the rounds.
constexpr const char* kFirstOpenPage = "PENNET_FIRST_OPEN_PAGE";
constexpr const char* kFirstOpenReadied = "PENNET_FIRST_OPEN_READIED";

struct FirstOpen {
  double firstMs = -1, againMs = -1, readMs = -1, shownMs = -1, faults = -1, kernelMs = -1, readyMs = -1;
};

void BM_FirstOpenChild(benchmark::State& state) {
  const char* path = std::getenv(kFirstOpenPage);
  const bool readied = std::getenv(kFirstOpenReadied) != nullptr && std::string(std::getenv(kFirstOpenReadied)) == "1";
  ThreadsOfRun threads(2);
  // What the program has before any page: Qt's application object (made
  // in main, HeadlessMain.cpp) and the 3D side started.
  pagebench::StartFiguresOnce();
  FirstOpen out;
  // What the program's loader thread does once its window is up.
  out.readyMs = readied ? Milliseconds([] {
    platform::LoadOsMesa();
    page::ReadyForFirstFigurePage();
  })
                        : 0;
  for (auto _ : state) {
    std::unique_ptr<page::SDoc> doc;
    page::SView view;
    double read = 0, shown = 0;
    const long faultsBefore = MinorFaults();
    const double kernelBefore = KernelMilliseconds();
    out.firstMs = OpenAndDraw(path, doc, view, &read, &shown);
    out.faults = static_cast<double>(MinorFaults() - faultsBefore);
    out.kernelMs = KernelMilliseconds() - kernelBefore;
    out.readMs = read, out.shownMs = shown;
    if (!doc) {
      state.SkipWithError("the page does not open");
      return;
    }
    std::vector<double> again;
    for (int k = 0; k < 3; ++k) {
      InvalidateFigures(*doc);
      again.push_back(Milliseconds([&] { view.Draw(nullptr, *doc, {0, 0, kPageWidth, kPageHeight}, page::kDrawScreen); }));
    }
    std::sort(again.begin(), again.end());
    out.againMs = again[1];
  }
  std::printf("first_open %.3f %.3f %.3f %.3f %.0f %.3f %.3f\n", out.firstMs, out.againMs, out.readMs, out.shownMs,
              out.faults, out.kernelMs, out.readyMs);
  std::fflush(stdout);
}
[[maybe_unused]] const bool firstOpenChildRegistered =
    std::getenv(kFirstOpenPage) != nullptr &&
    benchmark::RegisterBenchmark("BM_FirstOpenChild", BM_FirstOpenChild)->Iterations(1) != nullptr;

FirstOpen RunFirstOpenChild(const std::string& path, bool readied) {
  std::vector<std::string> env = bench::EnvironmentWithout({kFirstOpenPage, kFirstOpenReadied});
  env.push_back(std::string(kFirstOpenPage) + "=" + path);
  env.push_back(std::string(kFirstOpenReadied) + "=" + (readied ? "1" : "0"));
  const std::optional<std::string> text =
      bench::RunAndRead({"/proc/self/exe", "--benchmark_filter=^BM_FirstOpenChild/"}, env);
  FirstOpen out;
  const std::size_t at = text ? text->find("first_open ") : std::string::npos;
  if (at == std::string::npos ||
      std::sscanf(text->c_str() + at, "first_open %lf %lf %lf %lf %lf %lf %lf", &out.firstMs, &out.againMs,
                  &out.readMs, &out.shownMs, &out.faults, &out.kernelMs, &out.readyMs) != 7)
    return {};
  return out;
}

using bench::Spread;
using bench::SpreadOf;

// (figures, readied): readied 1 is the case of File > Open, the process
// having readied what the program readies once its window is up (ready_ms);
// 0 a process that opens the page with nothing readied, as a page named on
// the command line meets it.
void BM_FirstOpenInFreshProcess(benchmark::State& state) {
  const std::string path = PageFileOf(static_cast<int>(state.range(0)));
  const bool readied = state.range(1) != 0;
  std::vector<double> ratio, first, again, read, shown, faults, kernel, ready;
  for (auto _ : state) {
    const FirstOpen run = RunFirstOpenChild(path, readied);
    if (run.firstMs < 0 || run.againMs <= 0) {
      state.SkipWithError("the child process did not open the page");
      return;
    }
    ratio.push_back(run.firstMs / run.againMs);
    first.push_back(run.firstMs), again.push_back(run.againMs), read.push_back(run.readMs);
    shown.push_back(run.shownMs), faults.push_back(run.faults), kernel.push_back(run.kernelMs);
    ready.push_back(run.readyMs);
  }
  const Spread r = SpreadOf(ratio);
  state.counters["first_vs_again"] = r.median;
  state.counters["first_vs_again_min"] = r.min;
  state.counters["first_vs_again_max"] = r.max;
  state.counters["first_ms"] = SpreadOf(first).median;
  state.counters["again_ms"] = SpreadOf(again).median;
  state.counters["of_it_file_ms"] = SpreadOf(read).median;
  state.counters["drawn_while_read_ms"] = SpreadOf(shown).median;
  state.counters["first_faults"] = SpreadOf(faults).median;
  state.counters["first_kernel_ms"] = SpreadOf(kernel).median;
  state.counters["ready_ms"] = SpreadOf(ready).median;
}
BENCHMARK(BM_FirstOpenInFreshProcess)
    ->ArgsProduct({{20}, {1, 0}})
    ->ArgNames({"figures", "readied"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Only the page file read (no drawing), closed outside the timing, for
// finding where an open's time goes. read_min_ms is the fastest read,
// steadier than the mean on a loaded machine; read_cpu_ms the processor
// time of every thread during a read (the scenes' unpacking on the workers
// and the engine's reading on the calling thread: about read_ms times the
// threads while they keep each other busy), which the machine's load
// changes less than the time.
void BM_ReadPage(benchmark::State& state) {
  const int figures = static_cast<int>(state.range(0));
  ThreadsOfRun threads(static_cast<int>(state.range(1)));
  const std::string path = PageFileOf(figures);
  double total = 0, fastest = 1e300, processor = 0;
  for (auto _ : state) {
    std::unique_ptr<page::SDoc> doc;
    const double processorBefore = ProcessorMilliseconds();
    const double ms = Milliseconds([&] { doc = OpenPage(path); });
    processor += ProcessorMilliseconds() - processorBefore;
    if (!doc) {
      state.SkipWithError("the page does not open");
      return;
    }
    total += ms;
    fastest = std::min(fastest, ms);
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["read_ms"] = total / static_cast<double>(state.iterations());
  state.counters["read_min_ms"] = fastest;
  state.counters["read_cpu_ms"] = processor / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadPage)
    ->ArgsProduct({{1, 20}, {1, 2}})
    ->ArgNames({"figures", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Saving a page of figures opened from its file, as the program saves it
// (every scene written into its member, the package made and put in place
// of the file), beside the open of the same page in the same round:
// save_ms and open_ms are the medians of the rounds, save_min_ms the
// fastest save, save_vs_open the median of the rounds' ratios.
void BM_SavePage(benchmark::State& state) {
  const int figures = static_cast<int>(state.range(0));
  ThreadsOfRun threads(static_cast<int>(state.range(1)));
  const std::string path = PageFileOf(figures);
  const std::filesystem::path saved =
      std::filesystem::temp_directory_path() / ("pennet-figure-bench-saved-" + std::to_string(figures) + ".z4g");
  std::unique_ptr<page::SDoc> doc = OpenPage(path);
  if (!doc) return state.SkipWithError("the page does not open");
  std::vector<double> saves, opens, ratios;
  for (auto _ : state) {
    int rc = 0;
    const double save = Milliseconds([&] { rc = page::SaveSDoc(*doc, saved.string()); });
    if (rc != 0) return state.SkipWithError("the page is not saved");
    state.PauseTiming();
    std::unique_ptr<page::SDoc> opened;
    const double open = Milliseconds([&] { opened = OpenPage(path); });
    if (!opened) return state.SkipWithError("the page does not open");
    opened.reset();
    saves.push_back(save);
    opens.push_back(open);
    ratios.push_back(save / open);
    state.ResumeTiming();
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  state.counters["save_ms"] = median(saves);
  state.counters["save_min_ms"] = *std::min_element(saves.begin(), saves.end());
  state.counters["open_ms"] = median(opens);
  state.counters["save_vs_open"] = median(ratios);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(saved)) / 1e6;
  std::filesystem::remove(saved);
}
BENCHMARK(BM_SavePage)
    ->ArgsProduct({{20, 40}, {2}})
    ->ArgNames({"figures", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_DrawAgain(benchmark::State& state) {
  ThreadsOfRun threads(static_cast<int>(state.range(1)));
  std::unique_ptr<page::SDoc> doc;
  page::SView view;
  OpenAndDraw(PageFileOf(static_cast<int>(state.range(0))), doc, view);
  if (!doc) {
    state.SkipWithError("the page does not open");
    return;
  }
  for (auto _ : state) {
    InvalidateFigures(*doc);
    view.Draw(nullptr, *doc, {0, 0, kPageWidth, kPageHeight}, page::kDrawScreen);
  }
}
BENCHMARK(BM_DrawAgain)
    ->ArgsProduct({{1, 5, 20}, {2, 0}})
    ->ArgNames({"figures", "threads"})
    ->Unit(benchmark::kMillisecond);

// Mean milliseconds of `steps` scroll redraws at the zoom (after one at the
// zoom, which makes what is kept for it).
double ScrollMilliseconds(page::SDoc& doc, int zoom, int steps) {
  page::SView view;
  view.zoom = zoom;
  view.Draw(nullptr, doc, ScrolledWindow(view, doc, 0), page::kDrawScreen);
  return Milliseconds([&] {
           for (int k = 1; k <= steps; ++k) view.Draw(nullptr, doc, ScrolledWindow(view, doc, k), page::kDrawScreen);
         }) /
         steps;
}

void BM_Scroll(benchmark::State& state) {
  ThreadsOfRun threads(static_cast<int>(state.range(1)));
  auto doc = OpenPage(PageFileOf(static_cast<int>(state.range(0))));
  if (!doc) {
    state.SkipWithError("the page does not open");
    return;
  }
  double at100 = 0, at200 = 0;
  for (auto _ : state) {
    at100 += ScrollMilliseconds(*doc, 100, 10);
    at200 += ScrollMilliseconds(*doc, 200, 10);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["at100_ms"] = at100 / n;
  state.counters["at200_ms"] = at200 / n;
  state.counters["zoom200_vs_100"] = at200 / at100;
}
BENCHMARK(BM_Scroll)->ArgsProduct({{5}, {2, 0}})->ArgNames({"figures", "threads"})->Unit(benchmark::kMillisecond);

// One step of a pose drag on the last figure (the rotation tool on a bone
// near its middle), the window at 100 % drawn again where it changed.
void BM_PoseDragStep(benchmark::State& state) {
  ThreadsOfRun threads(static_cast<int>(state.range(1)));
  auto doc = OpenPage(PageFileOf(static_cast<int>(state.range(0))));
  if (!doc) {
    state.SkipWithError("the page does not open");
    return;
  }
  page::SObj& object = *doc->GetObject(doc->GetObjectCount() - 1);
  page::SView view;
  const platform::RECT window = ScrolledWindow(view, *doc, 0);
  view.Draw(nullptr, *doc, window, page::kDrawScreen);
  // A bone taken a third of the way along, as the rotation tool takes one
  // (outline points are pixels of the figure's picture).
  std::vector<platform::POINT> points;
  std::vector<int> kinds;
  FigureView(object).GetOutlineLines(points, kinds);
  page::SPoint grip(-1, -1);
  for (std::size_t i = 0; i + 1 < points.size() && grip.x < 0; i += 2) {
    const page::SPoint a(points[i].x, points[i].y), b(points[i + 1].x, points[i + 1].y);
    if (kinds[i / 2] == 0 && object.HitTestPose(a + (b - a) * 0.3, page::kToolPoseRotate) >= 3) grip = a + (b - a) * 0.3;
  }
  if (grip.x < 0 || object.BeginPoseDrag(grip, page::kToolPoseRotate) < 0) {
    state.SkipWithError("no bone to drag");
    return;
  }
  double steps = 0;
  int k = 0;
  for (auto _ : state) {
    // The window draws again what the figure covered and covers now, as
    // the pose tool has it drawn.
    const auto start = Clock::now();
    const platform::RECT before = view.WindowRectOf(object);
    object.DragPose(grip + page::SPoint(10.0 * ((k % 8) - 4), 0));
    view.DrawPart(nullptr, *doc, window, page::UnionOfRects(before, view.WindowRectOf(object)));
    steps += Seconds(start) * 1e3;
    ++k;
  }
  object.EndPoseDrag(grip);
  object.FinishPoseDrag();
  state.counters["step_ms"] = steps / static_cast<double>(state.iterations());
  const double scroll = ScrollMilliseconds(*doc, 100, 10);
  state.counters["scroll_ms"] = scroll;
  state.counters["step_vs_scroll"] = steps / static_cast<double>(state.iterations()) / scroll;
}
BENCHMARK(BM_PoseDragStep)
    ->ArgsProduct({{5}, {2, 0}})
    ->ArgNames({"figures", "threads"})
    ->Unit(benchmark::kMillisecond);

// The page of four panels of posed figures at 400 % against 100 %, in a
// 1280 × 1024 window: redrawn (scrolled:0), and scrolled 48 pixels further
// before each zoomed draw (scrolled:1, a strip not shown before each time).
void BM_ZoomedFigurePanels(benchmark::State& state) {
  const bool scrolled = state.range(0) != 0;
  pagebench::Side at100(OpenPage(pagebench::PanelFiguresPageFile()), 100);
  pagebench::Side zoomed(OpenPage(pagebench::PanelFiguresPageFile()), 400);
  if (scrolled) pagebench::ScrollOnEveryDraw(zoomed);
  pagebench::Compare(state, at100, zoomed);
}
BENCHMARK(BM_ZoomedFigurePanels)->ArgName("scrolled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// Its scrolled row run again as a new process, five rounds (FreshScrolls.h):
// the first scrolls a user meets (at most 1.5).
void BM_FigurePanelsFirstScrollsInFreshProcess(benchmark::State& state) {
  pagebench::CompareInFreshProcesses(state, "BM_ZoomedFigurePanels/scrolled:1");
}
BENCHMARK(BM_FigurePanelsFirstScrollsInFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same page at 400 % with the window at its lower right, where the
// first panel (top left) lies wholly outside it, against the page whose
// first panel holds no figure: the figure out of sight costs nothing
// (`figure_ms` the difference a draw).
void BM_FigureOutsideWindow(benchmark::State& state) {
  pagebench::Side without(OpenPage(pagebench::PanelFiguresPageFile(false)), 400);
  pagebench::Side with(OpenPage(pagebench::PanelFiguresPageFile()), 400);
  for (pagebench::Side* side : {&without, &with}) {
    if (!side->doc) continue;
    const platform::SIZE size = side->view.PagePixelSize(side->doc.get());
    side->window = {size.cx - pagebench::kWindowWidth, size.cy - pagebench::kWindowHeight, size.cx, size.cy};
  }
  pagebench::Compare(state, without, with);
  state.counters["figure_ms"] = state.counters["b_ms"] - state.counters["a_ms"];
}
BENCHMARK(BM_FigureOutsideWindow)->Unit(benchmark::kMillisecond)->Iterations(20);

// One export at 600 dpi of the page (drawn only) after it was opened and
// drawn on screen, then a second into the same picture; memory measured
// from before the first: its peak, and what stays once both are done and
// the page's picture (the caller's) is let go.
struct ExportFigures {
  double firstMs = 0, secondMs = 0, peakMB = 0, afterMB = 0;
};

ExportFigures ExportTwice(const std::string& path) {
  ExportFigures out;
  const int width = kPageWidth * 600 / 72, height = kPageHeight * 600 / 72;
  std::unique_ptr<page::SDoc> doc;
  page::SView screen;
  OpenAndDraw(path, doc, screen);
  if (!doc) return out;
  // From memory the allocator holds no more than it uses.
  platform::ReturnFreeMemory();
  const double base = ResidentMegabytes();
  ResetPeakMemory();
  page::SView view;
  out.firstMs = Milliseconds([&] { view.Draw(nullptr, *doc, {0, 0, width, height}, page::kDrawExport); });
  out.peakMB = PeakMegabytes() - base;
  // The next export draws into the picture the first one made: the first
  // pays the picture's new pages, the second only the drawing.
  out.secondMs = Milliseconds([&] { view.Draw(nullptr, *doc, {0, 0, width, height}, page::kDrawExport); });
  view.image.Destroy();
  out.afterMB = ResidentMegabytes() - base;
  return out;
}

void BM_ExportAt600Dpi(benchmark::State& state) {
  const int figures = static_cast<int>(state.range(0));
  ThreadsOfRun threads(static_cast<int>(state.range(1)));
  const std::string path = PageFileOf(figures), onePath = PageFileOf(1);
  ExportFigures sum, one;
  for (auto _ : state) {
    const ExportFigures e = ExportTwice(path);
    if (e.firstMs == 0) {
      state.SkipWithError("the page does not open");
      return;
    }
    sum.firstMs += e.firstMs, sum.secondMs += e.secondMs, sum.peakMB += e.peakMB, sum.afterMB += e.afterMB;
    state.PauseTiming();
    if (figures > 1) one.peakMB += ExportTwice(onePath).peakMB;
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_ms"] = sum.firstMs / n;
  state.counters["second_ms"] = sum.secondMs / n;
  state.counters["first_vs_second"] = sum.firstMs / sum.secondMs;
  state.counters["peak_MB"] = sum.peakMB / n;
  state.counters["after_MB"] = sum.afterMB / n;
  if (figures > 1) state.counters["growth_MB_per_figure"] = (sum.peakMB - one.peakMB) / n / (figures - 1);
}
BENCHMARK(BM_ExportAt600Dpi)
    ->ArgsProduct({{1, 5, 20}, {2, 0}})
    ->ArgNames({"figures", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
