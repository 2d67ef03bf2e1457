#pragma once
// Two drawings of a window set side by side in one run: each side a page
// and its renderer at a zoom, the window in the middle of the page, drawn
// in turn on the same worker threads and memory state. Each comparison
// starts with the process's kept pictures put out, so that no row finds
// the pictures an earlier row made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Spread.h"
#include "imaging/ImageFiles.h"
#include "page/ProcessMemory.h"
#include "page/base/KeptPicture.h"
#include "page/model/FigureService.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "platform/process/Parallel.h"

namespace pagebench {

constexpr int kWindowWidth = 1280, kWindowHeight = 1024;

// One side of a comparison: a page, its renderer at a zoom, the window in
// the middle of the page.
struct Side {
  std::unique_ptr<page::SDoc> doc;
  page::SView view;
  platform::RECT window{};
  double seconds = 0;
  std::vector<double> drawSeconds;
  // The processor time of every thread of the process during each timed
  // draw: less moved by other programs than the time on a loaded machine.
  std::vector<double> drawCpuMs;
  // The kernel's share of it (pages mapped and zeroed at their first
  // touch, among others) and the page faults of each timed draw.
  std::vector<double> drawKernelMs, drawFaults;
  // The peak resident memory of its first draw above what the process held
  // before it; and what its drawings took at their peak (`tookMegabytes`):
  // what they left held (each draw's growth of the resident memory, first
  // draw included) and the most any draw took above that while it ran.
  double peakMegabytes = 0;
  double heldMegabytes = 0;
  double tookMegabytes = 0;
  // The process's own peak resident memory over this side's draws, what
  // the other side holds included.
  double processPeakMegabytes = 0;

  // Untimed, before each timed draw: a change of the view.
  std::function<void(Side&)> change;

  Side(std::unique_ptr<page::SDoc> page, int zoom) : doc(std::move(page)) { Zoom(zoom); }
  void Zoom(int zoom) {
    view.zoom = zoom;
    if (!doc) return;
    const platform::SIZE size = view.PagePixelSize(doc.get());
    const int left = std::max(0, (size.cx - kWindowWidth) / 2), top = std::max(0, (size.cy - kWindowHeight) / 2);
    window = {left, top, left + kWindowWidth, top + kWindowHeight};
  }
  bool Draw() { return doc && view.Draw(nullptr, *doc, window, page::kDrawScreen) == 0; }
  // A draw, its memory counted as this side's.
  bool MeasuredDraw(double* took) {
    ResetPeakMemory();
    const double before = StatusMegabytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const bool drawn = Draw();
    if (took != nullptr) *took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double processPeak = StatusMegabytes("VmHWM");
    processPeakMegabytes = std::max(processPeakMegabytes, processPeak);
    const double peak = processPeak - before;
    tookMegabytes = std::max(tookMegabytes, heldMegabytes + peak);
    heldMegabytes += StatusMegabytes("VmRSS") - before;
    return drawn;
  }
  bool Warm() {
    const bool drawn = MeasuredDraw(nullptr);
    peakMegabytes = tookMegabytes;
    return drawn;
  }
  bool TimedDraw() {
    if (change) change(*this);
    double took = 0;
    const double cpuBefore = ProcessCpuMs(), kernelBefore = KernelMs();
    const long faultsBefore = MinorFaults();
    const bool drawn = MeasuredDraw(&took);
    drawCpuMs.push_back(ProcessCpuMs() - cpuBefore);
    drawKernelMs.push_back(KernelMs() - kernelBefore);
    drawFaults.push_back(static_cast<double>(MinorFaults() - faultsBefore));
    seconds += took;
    drawSeconds.push_back(took);
    return drawn;
  }
};

// The process's kept pictures put out: a comparison finds only what its
// own drawings keep.
inline void FreshKeptPictures() { page::ForgetKeptPictures(); }

// The program starts its 3D side before any page is drawn, and with it the
// heap keeps the memory big buffers give back for the next ones: the
// benchmarks draw in that state too.
inline void StartAsTheProgramDoes() {
  static const bool started = page::StartFigureService() == 0;
  (void)started;
}

// Times the two sides in turn, both from a fresh store of kept pictures,
// and reports `b` against `a` (scaled by `per`, for sides of different
// sizes): the ratio of their totals and the least, median and largest of
// the draws' ratios (each of b's draws against the a draw beside it), the
// same of their processor times (`cpu_ratio_`: every thread's, steadier on
// a loaded machine), each
// side's milliseconds a draw, the peak memory of its first draw
// (`a_peak_MB`, `b_peak_MB`), what each side's draws took at their peak
// (`a_took_MB`, `b_took_MB`) and how much more b's took (`b_more_MB`), the
// process's peak over b's draws above what it held before either side drew
// (`b_whole_MB`: a's drawing's leftovers in it, so that memory a keeps and b
// reuses counts once, on whichever side), what both hold after their draws
// (`held_MB`), and the kernel's time and
// the page faults of each side's draws (`a_kernel_ms`, `b_faults`, ...).
inline void Compare(benchmark::State& state, Side& a, Side& b, double per = 1.0, int threads = 2) {
  StartAsTheProgramDoes();
  FreshKeptPictures();
  platform::SetWorkerThreads(threads);
  const double heldBefore = StatusMegabytes("VmRSS");
  if (!a.Warm() || !b.Warm()) state.SkipWithError("a page could not be made or drawn");
  bool turn = false;
  for (auto _ : state) {
    // Alternating which goes first, so neither always finds the caches warm.
    turn = !turn;
    Side& first = turn ? a : b;
    Side& second = turn ? b : a;
    if (!first.TimedDraw() || !second.TimedDraw()) state.SkipWithError("a draw failed");
  }
  // What the two sides' renderers hold after their drawings (work
  // pictures, masks, kept pictures), above the memory before them.
  state.counters["held_MB"] = StatusMegabytes("VmRSS") - heldBefore;
  // To look at what is measured: each side's window as last drawn, into the
  // folder named.
  if (const char* folder = std::getenv("PENNET_WINDOW_BENCH_PNG")) {
    static int compared = 0;
    const std::string name = "compare" + std::to_string(++compared) + "_zoom" + std::to_string(b.view.zoom);
    imaging::SavePngWithResolution(a.view.image, 72, std::string(folder) + "/" + name + "_a.png");
    imaging::SavePngWithResolution(b.view.image, 72, std::string(folder) + "/" + name + "_b.png");
  }
  platform::SetWorkerThreads(0);
  FreshKeptPictures();
  const auto n = static_cast<double>(state.iterations());
  state.counters["a_ms"] = a.seconds * 1e3 / n;
  state.counters["b_ms"] = b.seconds * 1e3 / n;
  state.counters["ratio"] = a.seconds > 0 ? b.seconds / a.seconds * per : 0;
  const auto ratios = [per](const std::vector<double>& as, const std::vector<double>& bs) {
    std::vector<double> out;
    for (std::size_t k = 0; k < std::min(as.size(), bs.size()); ++k)
      if (as[k] > 0) out.push_back(bs[k] / as[k] * per);
    return bench::SpreadOf(out);
  };
  const bench::Spread spread = ratios(a.drawSeconds, b.drawSeconds);
  state.counters["ratio_min"] = spread.min;
  state.counters["ratio_median"] = spread.median;
  state.counters["ratio_max"] = spread.max;
  const bench::Spread cpu = ratios(a.drawCpuMs, b.drawCpuMs);
  state.counters["cpu_ratio_min"] = cpu.min;
  state.counters["cpu_ratio_median"] = cpu.median;
  state.counters["cpu_ratio_max"] = cpu.max;
  // The kernel's milliseconds and the page faults of a draw (medians).
  state.counters["a_kernel_ms"] = bench::SpreadOf(a.drawKernelMs).median;
  state.counters["b_kernel_ms"] = bench::SpreadOf(b.drawKernelMs).median;
  state.counters["a_faults"] = bench::SpreadOf(a.drawFaults).median;
  state.counters["b_faults"] = bench::SpreadOf(b.drawFaults).median;
  state.counters["a_peak_MB"] = a.peakMegabytes;
  state.counters["b_peak_MB"] = b.peakMegabytes;
  state.counters["a_took_MB"] = a.tookMegabytes;
  state.counters["b_took_MB"] = b.tookMegabytes;
  state.counters["b_more_MB"] = b.tookMegabytes - a.tookMegabytes;
  state.counters["b_whole_MB"] = b.processPeakMegabytes - heldBefore;
}

// The window scrolled `step` pixels further down before each draw (over
// 32 places, then back to the first): every draw shows a strip not shown
// by the draw before, as a scroll does.
inline void ScrollOnEveryDraw(Side& side, int step = 48) {
  const platform::RECT first = side.window;
  auto at = std::make_shared<int>(0);
  side.change = [first, at, step](Side& s) {
    const int dy = step * (++*at % 32);
    s.window = {first.left, first.top + dy, first.right, first.bottom + dy};
  };
}

}  // namespace pagebench
