// Pixel operations on a full A4 page at 600 dpi (4961 × 7016, 32 bits),
// measured against a plain copy of the same bytes. Each benchmark reports
// megapixels per second ("MP/s") and its speed as a fraction of the copy's
// ("x_memcpy": 1 is as fast as copying the page once). The operations run
// on two worker threads (the smallest machine the program is meant for), the
// copy on one; both write memory already written.
//   build/bench/imaging_bench [--benchmark_filter=Blur]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "imaging/BoxBlurWide.h"
#include "imaging/PixelOps.h"
#include "imaging/SoftEdges.h"
#include "platform/drawing/Blit.h"
#include "platform/process/Parallel.h"

namespace {

using imaging::Image;

constexpr int kWidth = 4961;
constexpr int kHeight = 7016;
constexpr double kMegapixels = kWidth * static_cast<double>(kHeight) / 1e6;
constexpr int kThreads = 2;

const Image& Page() {
  static const Image page = [] {
    Image image(kWidth, kHeight, 32, true);
    std::mt19937 random(1);
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* p = image.Row(y);
      for (int x = 0; x < kWidth; ++x, p += 4) {
        const auto alpha = static_cast<std::uint8_t>(random());
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(random() % (alpha + 1u));
        p[3] = alpha;
      }
    }
    return image;
  }();
  return page;
}

// Seconds to copy the page once (the best of a few runs).
double CopySeconds() {
  static const double seconds = [] {
    Image copy(kWidth, kHeight, 32, true);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
      const auto start = std::chrono::steady_clock::now();
      std::memcpy(copy.Bits(), Page().Bits(), Page().SizeBytes());
      benchmark::DoNotOptimize(copy.Bits());
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  }();
  return seconds;
}

// Times `run` per iteration and sets the counters from the page's size.
template <class Run>
void Measure(benchmark::State& state, Run run, int threads = kThreads) {
  CopySeconds();  // makes the page and times the copy before the clock runs
  platform::SetWorkerThreads(threads);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    run();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double perPage = total / static_cast<double>(state.iterations());
  state.counters["MP/s"] = kMegapixels / perPage;
  state.counters["x_memcpy"] = CopySeconds() / perPage;
  state.counters["threads"] = threads;
}

void BM_Memcpy(benchmark::State& state) {
  Image copy(kWidth, kHeight, 32, true);
  Measure(state, [&] {
    std::memcpy(copy.Bits(), Page().Bits(), Page().SizeBytes());
    benchmark::DoNotOptimize(copy.Bits());
  });
}

void BM_BoxBlur(benchmark::State& state) {
  Image out(kWidth, kHeight, 32, true);
  const int radius = static_cast<int>(state.range(0));
  Measure(state, [&] { benchmark::DoNotOptimize(imaging::PnUtilBoxBlur(Page(), out, radius)); });
}

// One core's speed: the same blur on the calling thread alone.
void BM_BoxBlurOneThread(benchmark::State& state) {
  Image out(kWidth, kHeight, 32, true);
  const int radius = static_cast<int>(state.range(0));
  Measure(
      state, [&] { benchmark::DoNotOptimize(imaging::PnUtilBoxBlur(Page(), out, radius)); }, 1);
}

#if defined(PENNET_BOX_BLUR_WIDE)
// The blur with its SSE2 loops only, as on processors without AVX2.
void BM_BoxBlurNarrowVectors(benchmark::State& state) {
  Image out(kWidth, kHeight, 32, true);
  const int radius = static_cast<int>(state.range(0));
  imaging::detail::AllowBoxBlurWideVectors(false);
  Measure(state, [&] { benchmark::DoNotOptimize(imaging::PnUtilBoxBlur(Page(), out, radius)); });
  imaging::detail::AllowBoxBlurWideVectors(true);
}
BENCHMARK(BM_BoxBlurNarrowVectors)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_BoxBlurInPlace(benchmark::State& state) {
  Image page(Page());
  const int radius = static_cast<int>(state.range(0));
  Measure(state, [&] { benchmark::DoNotOptimize(imaging::PnUtilBoxBlur(page, page, radius)); });
}

void BM_Shrink(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  Image out(kWidth / factor, kHeight / factor, 32, true);
  Measure(state, [&] { benchmark::DoNotOptimize(imaging::PnUtilShrinkImage(Page(), out)); });
}

void BM_Premultiply(benchmark::State& state) {
  Image page(Page());
  Measure(state, [&] {
    imaging::PnUtilPremultiplyAlpha(page);
    benchmark::DoNotOptimize(page.Bits());
  });
}

// A picture shape of the page, 40 × 34 points supersampled twice (666 ×
// 566), turned by 15 degrees and shrunk in one pass, as an export draws it
// on one thread: megapixels of the turned picture a second. A third of
// its pixels lie beside the turned picture.
void BM_RotateShrinkPlacedPicture(benchmark::State& state) {
  constexpr int kPictureWidth = 666, kPictureHeight = 566;
  constexpr double kAngle = 3.14159265358979 / 12;
  Image picture(kPictureWidth, kPictureHeight, 32, true);
  for (int y = 0; y < kPictureHeight; ++y)
    std::memcpy(picture.Row(y), Page().Row(y), static_cast<std::size_t>(kPictureWidth) * 4);
  const double sn = std::sin(kAngle), cs = std::cos(kAngle);
  const int width = static_cast<int>(std::ceil((kPictureWidth * cs + kPictureHeight * sn) / 2));
  const int height = static_cast<int>(std::ceil((kPictureWidth * sn + kPictureHeight * cs) / 2));
  Image out(width, height, 32, true);
  platform::SetWorkerThreads(1);
  for (auto _ : state)
    benchmark::DoNotOptimize(imaging::PnUtilRotateShrinkPlacedImage(
        picture, {0, 0}, {kPictureWidth, kPictureHeight}, out, kAngle, 2));
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(width) * height / 1e6 * state.iterations(),
                                              benchmark::Counter::kIsRate);
}

// An 800 × 600 picture of the page stretched to 7680 × 5760 (a picture
// shape of 480 × 360 points at 800 %, supersampled twice), turned by 20
// degrees and shrunk, of which the part in a 1280 × 1024 window across its
// middle is made straight from the picture, on one thread: megapixels of
// the part a second. With `canvas:1` the least work of it, beside: the
// same part turned from the canvas pixels it reads, stretched beforehand.
void BM_RotateShrinkStretchedPart(benchmark::State& state) {
  constexpr int kPictureWidth = 800, kPictureHeight = 600;
  constexpr platform::SIZE kCanvas{7680, 5760}, kPart{1280, 1024};
  constexpr double kAngle = 0.35;
  Image picture(kPictureWidth, kPictureHeight, 32, true);
  for (int y = 0; y < kPictureHeight; ++y)
    std::memcpy(picture.Row(y), Page().Row(y), static_cast<std::size_t>(kPictureWidth) * 4);
  const double sn = std::sin(kAngle), cs = std::cos(kAngle);
  const platform::SIZE whole{static_cast<int>(std::ceil((kCanvas.cx * cs + kCanvas.cy * sn) / 2)),
                             static_cast<int>(std::ceil((kCanvas.cx * sn + kCanvas.cy * cs) / 2))};
  const platform::POINT from{(whole.cx - kPart.cx) / 2, (whole.cy - kPart.cy) / 2};
  Image out(kPart.cx, kPart.cy, 32, true);
  // The canvas pixels the part reads, as the picture shape asks for them:
  // around its corners turned back, two to spare.
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (const platform::POINT corner : {from, platform::POINT{from.x + kPart.cx, from.y},
                                       platform::POINT{from.x, from.y + kPart.cy},
                                       platform::POINT{from.x + kPart.cx, from.y + kPart.cy}}) {
    const double dx = 2.0 * corner.x - whole.cx, dy = 2.0 * corner.y - whole.cy;
    const double u = kCanvas.cx / 2.0 + dx * cs + dy * sn, v = kCanvas.cy / 2.0 + dy * cs - dx * sn;
    left = std::min(left, u), right = std::max(right, u), top = std::min(top, v), bottom = std::max(bottom, v);
  }
  const platform::RECT reads{static_cast<int>(left) - 2, static_cast<int>(top) - 2, static_cast<int>(right) + 3,
                             static_cast<int>(bottom) + 3};
  const platform::RECT canvas{0, 0, kCanvas.cx, kCanvas.cy};
  if (state.range(0) != 0) {
    Image stretched(reads.Width(), reads.Height(), 32, true);
    platform::SetWorkerThreads(kThreads);
    platform::AlphaBlendBits(stretched, {-reads.left, -reads.top, kCanvas.cx - reads.left, kCanvas.cy - reads.top},
                             picture, {0, 0, kPictureWidth, kPictureHeight}, {255, true});
    platform::SetWorkerThreads(1);
    for (auto _ : state)
      benchmark::DoNotOptimize(imaging::PnUtilRotateShrinkPlacedPart(stretched, {reads.left, reads.top}, kCanvas, out,
                                                                     whole, from, kAngle, 2));
  } else {
    platform::SetWorkerThreads(1);
    for (auto _ : state)
      benchmark::DoNotOptimize(
          imaging::PnUtilRotateShrinkStretchedPart(picture, canvas, reads, kCanvas, out, whole, from, kAngle, 2));
  }
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kPart.cx) * kPart.cy / 1e6 * state.iterations(),
                                              benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotateShrinkPlacedPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotateShrinkStretchedPart)->ArgName("canvas")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxBlur)->Arg(2)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxBlurOneThread)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxBlurInPlace)->Arg(2)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Shrink)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Premultiply)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
